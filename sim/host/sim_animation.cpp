// The simulated game's world objects that own animation graphs, and the animation-graph events
// it sends through the slots of its fake image, so whatever receiver stands there runs for real.

#include <cstring>
#include <stdexcept>

#include "host/animation_records.h"
#include "host/game_addresses.h"
#include "runtime/platform.h"
#include "sim/host/sim_world.h"

namespace SkyrimVR_Korvane::sim {
namespace {

using SlotRoutine = uint64_t(KORVANE_GAME_CALL*)(const void* object, const void* event);

// Indexed by the value of AnimationSlot, so the order must stay player, reference, actor.
constexpr uintptr_t kSlotOffsets[3] = {GameOffset::kPlayerAnimationSlot,
                                       GameOffset::kReferenceAnimationSlot,
                                       GameOffset::kActorAnimationSlot};

}  // namespace

// An empty name leaves the form's present name alone, while the model path is overwritten even by
// an empty one.
void SimWorld::AddBaseObject(FormId id, FormType type, const std::string& modelPath,
                             const std::string& name) {
    std::lock_guard<std::mutex> guard(lock_);
    SimForm& form = FormRecord(id, type);
    form.modelPath = modelPath;
    if (!name.empty()) {
        form.fullName = name;
    }
}

// Only the identifiers are kept; GetBaseObject looks the base form up when asked, so the base may
// be added later.
void SimWorld::SetReferenceBase(FormId reference, FormId base) {
    std::lock_guard<std::mutex> guard(lock_);
    referenceBases_[reference] = base;
}

// A form without an entry counts as accepted, so this is needed only to refuse one or to take a
// refusal back.
void SimWorld::SetActivatorAccepted(FormId form, bool accepted) {
    std::lock_guard<std::mutex> guard(lock_);
    activatorAccepted_[form] = accepted;
}

// The first request makes the graph and later ones return the same address. The reverse entry in
// graphOwners_ is what lets GetAnimationEventOwner get from that address back to the owner.
const void* SimWorld::AnimationGraphOf(FormId owner) {
    std::lock_guard<std::mutex> guard(lock_);
    std::unique_ptr<AnimationGraph>& graph = animationGraphs_[owner];
    if (!graph) {
        graph = std::make_unique<AnimationGraph>();
        graph->owner = owner;
        graphOwners_[graph.get()] = owner;
    }
    return graph.get();
}

uint64_t SimWorld::SendAnimationEvent(AnimationSlot slot, FormId owner, const char* text) {
    // The event lives on this call's stack, so a receiver must not keep its address.
    const AnimationGraphEvent event{text, nullptr, ""};
    // In memory mode the receivers run on the owner's record, as the game runs them.
    WorldMemoryWriter* memory = GameMemory();
    const void* object =
        memory != nullptr ? memory->AnimationEventSinkOf(owner) : AnimationGraphOf(owner);
    return SendAnimationEvent(slot, object, &event);
}

uint64_t SimWorld::SendAnimationEvent(AnimationSlot slot, const void* object, const void* event) {
    // The game reads the slot each time, so a receiver written there since is the one called.
    const uintptr_t address = Image().Address(kSlotOffsets[static_cast<int>(slot)]);
    uintptr_t routine = 0;
    // The slot holds a routine's address as raw bytes, so it is copied into an integer before it
    // is turned into a callable pointer.
    std::memcpy(&routine, reinterpret_cast<const void*>(address), sizeof routine);
    return reinterpret_cast<SlotRoutine>(routine)(object, event);
}

void SimWorld::SetAnimationOwnerLookupThrows(bool throws) {
    std::lock_guard<std::mutex> guard(lock_);
    ownerLookupThrows_ = throws;
}

// Answers null for an address that did not come from AnimationGraphOf, and also for a known graph
// whose owner has no form or is not a reference.
FormHandle SimWorld::GetAnimationEventOwner(const void* object) {
    std::lock_guard<std::mutex> guard(lock_);
    if (ownerLookupThrows_) {
        throw std::runtime_error("owner lookup failed");
    }
    const auto found = graphOwners_.find(object);
    if (found == graphOwners_.end()) {
        return nullptr;
    }
    const SimForm* form = FindForm(found->second);
    return form != nullptr && form->reference ? ToHandle(form) : nullptr;
}

FormHandle SimWorld::GetBaseObject(FormHandle reference) {
    std::lock_guard<std::mutex> guard(lock_);
    if (reference == nullptr || !FromHandle(reference)->reference) {
        return nullptr;
    }
    const FormId id = FromHandle(reference)->id;
    // A base set by SetReferenceBase wins over the one in the actor's spec: with 7 set here and 9
    // in the spec, the form of 7 is returned. The actor's base is not tried even when 7 names no
    // form.
    if (const auto base = referenceBases_.find(id); base != referenceBases_.end()) {
        return HandleOf(base->second);
    }
    if (const auto actor = actors_.find(id); actor != actors_.end()) {
        return HandleOf(actor->second.base);
    }
    return nullptr;
}

bool SimWorld::IsActivatorObject(FormHandle form) {
    std::lock_guard<std::mutex> guard(lock_);
    if (form == nullptr || FromHandle(form)->type != AnimationFormType::kActivator) {
        return false;
    }
    const auto answer = activatorAccepted_.find(FromHandle(form)->id);
    // No entry means yes; only a stored false refuses an activator.
    return answer == activatorAccepted_.end() || answer->second;
}

}  // namespace SkyrimVR_Korvane::sim
