// The simulated player's health, cell, water, movement and the game's active visual effects, as
// the background monitors read them.

#include "sim/host/sim_world.h"

namespace SkyrimVR_Korvane::sim {
namespace {

constexpr uint32_t kHealth = 24;

// Node positions are stored in world space, so shifting a parent does not carry its children
// along. The walk adds the same delta to each node below, and rotations stay as they are. A null
// node ends the walk, which covers a player without 3D.
void MoveTree(SimNode* node, Point3 delta) {
    if (node == nullptr) {
        return;
    }
    node->world.position.x += delta.x;
    node->world.position.y += delta.y;
    node->world.position.z += delta.z;
    for (SimNode* child : node->children) {
        MoveTree(child, delta);
    }
}

// The water manager and the process lists are one object each; their handles only need to be
// distinct and not null.
const char waterManagerObject = 0;
const char processListsObject = 0;

}  // namespace

void SimWorld::SetPlayerActorValueMaximum(uint32_t index, float value) {
    std::lock_guard<std::mutex> guard(lock_);
    playerActorValueMaximums_[index] = value;
}

// Both values change under one hold of the lock. The current value is not clamped, so a health
// above its maximum is stored as given.
void SimWorld::SetPlayerHealth(float current, float maximum) {
    std::lock_guard<std::mutex> guard(lock_);
    playerActorValues_[kHealth] = current;
    playerActorValueMaximums_[kHealth] = maximum;
}

void SimWorld::SetPlayerCell(FormId cell) {
    std::lock_guard<std::mutex> guard(lock_);
    // An unknown cell gets a form first, so that GetPlayerCell has a record to make a handle from.
    // Id 0 means the player is in no cell and creates nothing.
    if (cell != 0 && FindForm(cell) == nullptr) {
        FormRecord(cell, kCellFormType);
    }
    playerCell_ = cell;
}

// A reference of 0 is still listed, and GetCellReferences returns it as a null entry. Adding the
// same reference twice lists it twice.
void SimWorld::AddCellReference(FormId cell, FormId reference, FormId base, Point3 position) {
    std::lock_guard<std::mutex> guard(lock_);
    if (FindForm(cell) == nullptr) {
        FormRecord(cell, kCellFormType);
    }
    if (reference != 0) {
        // ReferenceRecord sets the type to a plain reference even if the id was an actor before,
        // so PlaceHumanoid places the root node and no body nodes.
        PlaceHumanoid(ReferenceRecord(reference, FormType::kReference), position, 0);
        referenceBases_[reference] = base;
    }
    cellReferences_[cell].push_back(reference);
}

// The model path goes on the form and the art type into its own table. GetArtObjectType needs both
// the form's type and the table entry.
void SimWorld::AddArtObject(FormId id, const std::string& modelPath, uint32_t artType) {
    std::lock_guard<std::mutex> guard(lock_);
    FormRecord(id, kArtObjectFormType).modelPath = modelPath;
    artTypes_[id] = artType;
}

// The water objects are kept while the manager is absent. They can be read again once it is
// present.
void SimWorld::SetWaterManagerPresent(bool present) {
    std::lock_guard<std::mutex> guard(lock_);
    waterManagerPresent_ = present;
}

// One call makes one water object holding all the given boxes; two calls with one box each make
// two objects.
void SimWorld::AddWaterObject(const std::vector<WaterBox>& boxes) {
    std::lock_guard<std::mutex> guard(lock_);
    waterObjects_.push_back({boxes});
}

void SimWorld::ClearWater() {
    std::lock_guard<std::mutex> guard(lock_);
    waterObjects_.clear();
}

void SimWorld::SetPlayerUnderwater(bool underwater) {
    std::lock_guard<std::mutex> guard(lock_);
    playerUnderwater_ = underwater;
}

void SimWorld::SetPlayerMovementState(uint32_t bits) {
    std::lock_guard<std::mutex> guard(lock_);
    playerMovementState_ = bits;
}

void SimWorld::SetPlayerControllerState(std::optional<uint32_t> state) {
    std::lock_guard<std::mutex> guard(lock_);
    playerControllerState_ = state;
}

void SimWorld::SetPlayerFurnitureBase(FormId base) {
    std::lock_guard<std::mutex> guard(lock_);
    if (base != 0 && FindForm(base) == nullptr) {
        FormRecord(base, kFurnitureFormType);
    }
    playerFurnitureBase_ = base;
}

// Shifts the player without turning. With the player placed at the origin at yaw 0, a delta of
// {10, 0, 0} takes the headset node from (0, 0, 120) to (10, 0, 120). Does nothing until the
// player has been placed.
void SimWorld::MovePlayerBy(Point3 delta) {
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = forms_.find(kPlayerFormId);
    if (found == forms_.end() || !found->second->reference) {
        return;
    }
    SimReference& player = *found->second->reference;
    player.position.x += delta.x;
    player.position.y += delta.y;
    player.position.z += delta.z;
    MoveTree(player.root, delta);
    // Rig nodes have no parent and lie outside the player's node tree, so MoveTree does not reach
    // them. An entry emptied by RemovePlayerRigNode is null and is skipped.
    for (auto& [entry, node] : rig_) {
        if (node != nullptr) {
            node->world.position.x += delta.x;
            node->world.position.y += delta.y;
            node->world.position.z += delta.z;
        }
    }
}

void SimWorld::SetProcessListsPresent(bool present) {
    std::lock_guard<std::mutex> guard(lock_);
    processListsPresent_ = present;
}

// The effect list has its own lock, apart from the world's. effects_ owns the records, while
// activeEffects_ points at those still running.
void SimWorld::AddVisualEffect(const VisualEffectSpec& effect) {
    std::lock_guard<std::mutex> guard(effectListLock_);
    effects_.push_back(std::make_unique<SimVisualEffect>());
    effects_.back()->spec = effect;
    activeEffects_.push_back(effects_.back().get());
    // The count is kept in an atomic beside the list, so GetActiveVisualEffectCount can poll it
    // without waiting for a scan to end. It must be stored again whenever the list changes.
    activeEffectCount_.store(static_cast<uint32_t>(activeEffects_.size()));
}

// Ends the first active effect with this id; a second one with the same id stays active until
// another call. The record stays in effects_, so a handle from an earlier scan can still be read
// and reports finished.
bool SimWorld::FinishVisualEffect(uint32_t effectId) {
    std::lock_guard<std::mutex> guard(effectListLock_);
    for (auto it = activeEffects_.begin(); it != activeEffects_.end(); ++it) {
        if ((*it)->spec.effectId == effectId) {
            (*it)->finished.store(true);
            // Erasing invalidates the iterator, so the function has to return from here and not
            // continue the loop.
            activeEffects_.erase(it);
            activeEffectCount_.store(static_cast<uint32_t>(activeEffects_.size()));
            return true;
        }
    }
    return false;
}

size_t SimWorld::VisualEffectScans() const {
    std::lock_guard<std::mutex> guard(effectListLock_);
    return visualEffectScans_;
}

float SimWorld::GetPlayerActorValueMaximum(uint32_t index) {
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = playerActorValueMaximums_.find(index);
    return found == playerActorValueMaximums_.end() ? 0.0f : found->second;
}

FormHandle SimWorld::GetPlayerCell() {
    std::lock_guard<std::mutex> guard(lock_);
    return playerCell_ == 0 ? nullptr : HandleOf(playerCell_);
}

// Returns the references in the order they were added, as a copy that the caller can walk without
// the lock. A null cell and a cell without references both give an empty list.
std::vector<FormHandle> SimWorld::GetCellReferences(FormHandle cell) {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<FormHandle> references;
    if (cell == nullptr) {
        return references;
    }
    const auto found = cellReferences_.find(FromHandle(cell)->id);
    if (found == cellReferences_.end()) {
        return references;
    }
    for (const FormId id : found->second) {
        references.push_back(id == 0 ? nullptr : HandleOf(id));
    }
    return references;
}

WaterManagerHandle SimWorld::GetWaterManager() {
    std::lock_guard<std::mutex> guard(lock_);
    return waterManagerPresent_ ? reinterpret_cast<WaterManagerHandle>(&waterManagerObject)
                                : nullptr;
}

std::vector<WaterObjectView> SimWorld::GetWaterObjects(WaterManagerHandle manager) {
    std::lock_guard<std::mutex> guard(lock_);
    // The null handle from an absent manager is what hides the water here; the presence flag
    // itself is not looked at again.
    if (manager == nullptr) {
        return {};
    }
    return waterObjects_;
}

bool SimWorld::IsPlayerUnderwater() {
    std::lock_guard<std::mutex> guard(lock_);
    return playerUnderwater_;
}

uint32_t SimWorld::GetPlayerMovementState() {
    std::lock_guard<std::mutex> guard(lock_);
    return playerMovementState_;
}

std::optional<uint32_t> SimWorld::GetPlayerControllerState() {
    std::lock_guard<std::mutex> guard(lock_);
    return playerControllerState_;
}

FormHandle SimWorld::GetPlayerFurnitureBase() {
    std::lock_guard<std::mutex> guard(lock_);
    return playerFurnitureBase_ == 0 ? nullptr : HandleOf(playerFurnitureBase_);
}

// Returns 0 when there is no player form. Real handles start above 0, so the two cannot be
// confused.
uint32_t SimWorld::GetPlayerReferenceHandle() {
    {
        // This scope must end before ReferenceHandleOf, which takes the same non-recursive mutex;
        // holding it across the call would deadlock.
        std::lock_guard<std::mutex> guard(lock_);
        if (FindForm(kPlayerFormId) == nullptr) {
            return 0;
        }
    }
    return ReferenceHandleOf(kPlayerFormId);
}

ProcessListsHandle SimWorld::GetProcessLists() {
    std::lock_guard<std::mutex> guard(lock_);
    return processListsPresent_ ? reinterpret_cast<ProcessListsHandle>(&processListsObject)
                                : nullptr;
}

uint32_t SimWorld::GetActiveVisualEffectCount(ProcessListsHandle lists) {
    return lists == nullptr ? 0 : activeEffectCount_.load();
}

// The visitor runs with the list's lock held. It must not add or finish effects, start another
// scan or ask for VisualEffectScans, which all take that lock. GetVisualEffect and
// IsVisualEffectFinished do not take it and may be called from the visitor.
uint32_t SimWorld::ScanActiveVisualEffects(ProcessListsHandle lists,
                                           const std::function<void(VisualEffectHandle)>& visit) {
    if (lists == nullptr) {
        return 0;
    }
    // A visitor that calls GetVisualEffect takes the world's lock inside this one. Code holding
    // the world's lock must therefore not wait for the effect list, or the two could deadlock.
    std::lock_guard<std::mutex> guard(effectListLock_);
    ++visualEffectScans_;
    for (SimVisualEffect* effect : activeEffects_) {
        visit(reinterpret_cast<VisualEffectHandle>(effect));
    }
    return static_cast<uint32_t>(activeEffects_.size());
}

std::optional<VisualEffectView> SimWorld::GetVisualEffect(VisualEffectHandle effect) {
    if (effect == nullptr) {
        return std::nullopt;
    }
    // The record's spec never changes after it is made, so it is read without the list's lock,
    // as feedback threads read the game's effect after the scan.
    const VisualEffectSpec& spec = reinterpret_cast<const SimVisualEffect*>(effect)->spec;
    VisualEffectView view;
    view.effectId = spec.effectId;
    view.isReferenceEffect = spec.referenceEffect;
    // The model flag counts only together with the reference flag. A spec with referenceEffect
    // false and modelReferenceEffect true yields false here, and its art object stays unset.
    view.isModelReferenceEffect = spec.referenceEffect && spec.modelReferenceEffect;
    {
        // The lock covers just the form lookup. It has to be released before the ReferenceHandleOf
        // calls below, which take it themselves.
        std::lock_guard<std::mutex> guard(lock_);
        if (view.isModelReferenceEffect && spec.artObject != 0) {
            view.artObject = HandleOf(spec.artObject);
        }
    }
    // A target of 0 keeps handle 0. Other targets are given a handle on first use, from the same
    // table that projectiles' shooters use.
    view.targetHandle = spec.target == 0 ? 0 : ReferenceHandleOf(spec.target);
    view.aimAtTargetHandle = spec.aimAtTarget == 0 ? 0 : ReferenceHandleOf(spec.aimAtTarget);
    return view;
}

// Reads the atomic flag without a lock. A null handle counts as not finished.
bool SimWorld::IsVisualEffectFinished(VisualEffectHandle effect) {
    return effect != nullptr && reinterpret_cast<const SimVisualEffect*>(effect)->finished.load();
}

// Empty for null, for a form of another type, and for an art object whose type was never stored.
std::optional<uint32_t> SimWorld::GetArtObjectType(FormHandle art) {
    std::lock_guard<std::mutex> guard(lock_);
    if (art == nullptr || FromHandle(art)->type != kArtObjectFormType) {
        return std::nullopt;
    }
    const auto found = artTypes_.find(FromHandle(art)->id);
    return found == artTypes_.end() ? std::nullopt : std::optional<uint32_t>(found->second);
}

}  // namespace SkyrimVR_Korvane::sim
