// The player feels the world's animations: spells leaving each hand, the cart of the opening
// ride, doors rumbling open nearby, a word wall teaching a word, the Greybeards' shouts, stone
// barriers, and dragons landing close by.

#include "feedback/animation_events.h"

#include <cmath>
#include <optional>
#include <string>

#include "feedback/spellcasting.h"
#include "game/text_match.h"
#include "host/animation_records.h"
#include "host/code_patches.h"
#include "host/game_addresses.h"
#include "host/host_context.h"
#include "link/effect_playback.h"
#include "runtime/diagnostic_log.h"
#include "runtime/platform.h"
#include "runtime/runtime.h"

namespace SkyrimVR_Korvane {

namespace {

// Constant-initialised: the slots may be called on game threads before anything else runs.
constinit AnimationEventHooks theHooks;

// --- Game data ---
constexpr FormId kRumblingDoor = 0x00052172;
constexpr FormId kDragonRace = 0x00012E82;

// --- Doors ---
constexpr int64_t kDoorRumbleDelayMs = 1000;
// With the pause before it, the rumble lasts about 12 seconds: 1000 ms, then 22 steps of 500 ms.
constexpr int kDoorRumbleSteps = 22;
constexpr int64_t kDoorRumbleStepMs = 500;
constexpr float kDoorFullRange = 300;  // full strength nearer than this
constexpr float kDoorFarRange = 1500;  // nothing farther than this

// --- Dragons ---
constexpr float kDragonFullRange = 1000;
// At exactly 5000 units the intensity is 1000 / 5000 = 0.2, still felt; just beyond, it drops
// straight to 0.
constexpr float kDragonFarRange = 5000;
constexpr uint32_t kVerticalLandingDelayMs = 1250;
constexpr uint32_t kLandingDelayMs = 2000;

// An intensity is felt above this.
constexpr float kFeltIntensity = 0.0001f;

// Activator animations felt by the model they play on: the event text (whole), a piece of the
// model path (any case) and what is played.
enum class ActivatorFeedback { kLearned, kGreybeardShout, kRumble };
struct ActivatorRow {
    std::string_view event;
    std::string_view model;  // lower case
    ActivatorFeedback feedback;
};
// The search ends at the first row whose event matches, whether or not the model does. An event
// text must therefore appear once; a second row with the same text would never be reached.
constexpr ActivatorRow kActivatorRows[] = {
    {"Learned", "powerword", ActivatorFeedback::kLearned},
    {"Play", "fxgreybeardshout", ActivatorFeedback::kGreybeardShout},
    {"Away", "fxgreybeardshout", ActivatorFeedback::kLearned},
    {"Open", "stonebarrier", ActivatorFeedback::kRumble},
};
constexpr uint32_t kGreybeardShoutIntervalMs = 900;
constexpr int32_t kGreybeardShoutPlays = 12;

// 1 nearer than `full`, 0 farther than `far`, else `full` / distance.
float IntensityAt(float distance, float full, float far) {
    // For a door, 200 units gives 1, 600 gives 300 / 600 = 0.5 and 1501 gives 0. Since `full` is
    // positive, the division is reached only with a distance above zero.
    if (distance < full) {
        return 1;
    }
    if (distance > far) {
        return 0;
    }
    return full / distance;
}

float Distance(Point3 a, Point3 b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Empty when the player's position cannot be read; callers treat that as nobody being there to
// feel anything.
std::optional<Point3> PlayerPosition() {
    return Host().GetReferencePosition(Host().LookupForm(kPlayerFormId));
}

void PlayActivatorFeedback(ActivatorFeedback feedback) {
    switch (feedback) {
        case ActivatorFeedback::kLearned:
            PlayEffect(FeltFeature::kWordWalls, "Learned");
            break;
        case ActivatorFeedback::kGreybeardShout:
            SpawnDetached([] {
                PlayEffectRepeated(FeltFeature::kShouts, "WordWall", kGreybeardShoutIntervalMs,
                                   kGreybeardShoutPlays);
            });
            break;
        case ActivatorFeedback::kRumble:
            PlayEffect(FeltFeature::kDoors, "EnvironmentRumble");
            break;
    }
}

void HandleDoorOpen(FormHandle door, FormHandle base, const std::string& text) {
    const FormId baseId = Host().GetFormId(base);
    if (baseId == kRumblingDoor) {
        if (const std::optional<Point3> position = Host().GetReferencePosition(door)) {
            // The worker receives a copy of the position, not the door's handle, so it does not
            // depend on the door staying loaded.
            SpawnDetached([at = *position] { DoorRumble(at); });
        }
    }
    // Written for each door that reaches this handler, not just the rumbling one.
    LogMessage("Door Open animation %s for %x - FormType: %d", text.c_str(), baseId,
               static_cast<int>(Host().GetFormType(base)));
}

void HandleActivator(FormHandle base, std::string_view text) {
    std::optional<std::string> lowered;  // read only when the event is one of the rows
    for (const ActivatorRow& row : kActivatorRows) {
        if (text != row.event) {
            continue;
        }
        if (!lowered) {
            // A missing model path becomes an empty text, which contains none of the row's model
            // pieces, so nothing is played.
            lowered = LowerCaseText(Host().GetModelPath(base).value_or(""));
        }
        if (lowered->find(row.model) != std::string::npos) {
            PlayActivatorFeedback(row.feedback);
        }
        // The event has been recognised, so the remaining rows cannot apply even if the model did
        // not match.
        return;
    }
}

// Runs the handling so that nothing it throws reaches the game's code, which called the receiver
// and cannot take an exception; the game's own receiver is called after it whatever happens.
template <class Handling>
void Guarded(Handling handling) {
    try {
        handling();
    } catch (...) {
    }
}

// Replaces the slot's routine by the receiver when the slot holds a routine (an address on an
// executable page); a slot holding anything else is not the design's table entry and is left as
// it is, with one line, and that kind of owner's animations stay silent.
void ReplaceSlot(uintptr_t offset, std::atomic<AnimationEventRoutine>& saved,
                 AnimationEventRoutine receiver, const char* owners) {
    const uintptr_t slot = GameAddress(offset);
    const uintptr_t routine = ReadSlot(slot);
    platform::PageAccess access = platform::PageAccess::kNone;
    if (routine == 0 ||
        !platform::QueryPageAccess(reinterpret_cast<const void*>(routine), access) ||
        (access != platform::PageAccess::kReadExecute &&
         access != platform::PageAccess::kReadWriteExecute)) {
        LogMessage(
            "Game memory: the animation slot of %s does not hold a routine; it is left "
            "out and their animations stay silent",
            owners);
        return;
    }
    saved.store(reinterpret_cast<AnimationEventRoutine>(routine));
    WriteSlot(slot, reinterpret_cast<uintptr_t>(receiver));
}

}  // namespace

void HandlePlayerAnimationEvent(std::string_view text) {
    const bool mounted = Host().IsPlayerMounted();
    // Casting events are offered first, and one that is handled there does not reach the cart
    // checks.
    if (HandleCastingEvent(text, mounted)) {
        return;
    }
    // The flag stays set between events, until one of the exit events below or Reset clears it.
    if (text == "IdleCartPrisonerCSway" || text == "IdleCartTravelPlayerEnter") {
        theHooks.SetCartRide(true);
    } else if (text == "IdleCartPrisonerCExit" || text == "IdleChairExitStart") {
        theHooks.SetCartRide(false);
    }
}

void HandleReferenceAnimationEvent(const void* object, std::string_view text) {
    const FormHandle reference = Host().GetAnimationEventOwner(object);
    if (reference == nullptr) {
        return;
    }
    const FormHandle base = Host().GetBaseObject(reference);
    if (base == nullptr) {
        return;
    }
    const FormType type = Host().GetFormType(base);
    // The door event must match whole, and only on a movable static; an activator goes by the rows
    // of the table instead.
    if (type == AnimationFormType::kMovableStatic && text == "FXDoorOpen") {
        HandleDoorOpen(reference, base, std::string(text));
    } else if (type == AnimationFormType::kActivator && Host().IsActivatorObject(base)) {
        HandleActivator(base, text);
    }
}

void HandleActorAnimationEvent(const void* object, std::string_view text) {
    const FormHandle actor = Host().GetAnimationEventOwner(object);
    if (actor == nullptr || !Host().IsActor(actor)) {
        return;
    }
    const FormHandle base = Host().GetActorBase(actor);
    if (base == nullptr || Host().GetFormId(Host().GetRace(actor)) != kDragonRace ||
        text.find("FlyStop") == std::string_view::npos) {
        return;
    }
    const std::optional<Point3> player = PlayerPosition();
    const std::optional<Point3> dragon = Host().GetReferencePosition(actor);
    if (!player || !dragon) {
        return;
    }
    const float distance = Distance(*player, *dragon);
    const float intensity = IntensityAt(distance, kDragonFullRange, kDragonFarRange);
    if (intensity > kFeltIntensity) {
        const uint32_t delay = text.find("Vertical") != std::string_view::npos
                                   ? kVerticalLandingDelayMs
                                   : kLandingDelayMs;
        SpawnDetached(
            [delay] { PlayEffectRepeated(FeltFeature::kDragons, "DragonLanding", delay, 1); });
    }
    const std::string eventText(text);
    const std::string name = Host().GetFullName(actor).value_or("null");
    LogMessage("Actor Animation Called %s for %x - %s - distance:%g intensity:%g",
               eventText.c_str(), Host().GetFormId(base), name.c_str(),
               static_cast<double>(distance), static_cast<double>(intensity));
}

void DoorRumble(Point3 doorPosition) {
    SleepMilliseconds(kDoorRumbleDelayMs);
    for (int step = 0; step < kDoorRumbleSteps; ++step) {
        // Without a player there is nobody to feel it.
        if (const std::optional<Point3> player = PlayerPosition()) {
            const float distance = Distance(*player, doorPosition);
            if (IntensityAt(distance, kDoorFullRange, kDoorFarRange) > kFeltIntensity) {
                PlayEffect(FeltFeature::kDoors, "EnvironmentRumble");
            }
        }
        SleepMilliseconds(kDoorRumbleStepMs);
    }
}

KORVANE_GAME_CALL uint64_t PlayerAnimationEvent(void* object, void* eventName) {
    Guarded([&] { HandlePlayerAnimationEvent(AnimationEventText(eventName)); });
    // Called with the original arguments after our handling, even if that threw, and its result is
    // what the game receives.
    return theHooks.SavedRoutine(AnimationSlot::kPlayer)(object, eventName);
}

KORVANE_GAME_CALL uint64_t ReferenceAnimationEvent(void* object, void* eventName) {
    Guarded([&] { HandleReferenceAnimationEvent(object, AnimationEventText(eventName)); });
    return theHooks.SavedRoutine(AnimationSlot::kReference)(object, eventName);
}

KORVANE_GAME_CALL uint64_t ActorAnimationEvent(void* object, void* eventName) {
    Guarded([&] { HandleActorAnimationEvent(object, AnimationEventText(eventName)); });
    return theHooks.SavedRoutine(AnimationSlot::kActor)(object, eventName);
}

void AnimationEventHooks::Install() {
    // Whether the jump could be written is not examined: the slots do not depend on it.
    WriteJump5(GameAddress(GameOffset::kJumpPatchSource),
               GameAddress(GameOffset::kJumpPatchTarget));
    ReplaceSlot(GameOffset::kPlayerAnimationSlot, SavedPlayerAnimationEvent, &PlayerAnimationEvent,
                "the player");
    ReplaceSlot(GameOffset::kReferenceAnimationSlot, SavedReferenceAnimationEvent,
                &ReferenceAnimationEvent, "world references");
    ReplaceSlot(GameOffset::kActorAnimationSlot, SavedActorAnimationEvent, &ActorAnimationEvent,
                "actors");
}

AnimationEventRoutine AnimationEventHooks::SavedRoutine(AnimationSlot slot) const {
    switch (slot) {
        case AnimationSlot::kPlayer:
            return SavedPlayerAnimationEvent.load();
        case AnimationSlot::kReference:
            return SavedReferenceAnimationEvent.load();
        case AnimationSlot::kActor:
            return SavedActorAnimationEvent.load();
    }
    // Reached only by a value outside the three slots; the receivers each pass a named one.
    return nullptr;
}

bool AnimationEventHooks::IsCartRide() const {
    return cartRide.load();
}

void AnimationEventHooks::SetCartRide(bool riding) {
    cartRide.store(riding);
}

void AnimationEventHooks::Reset() {
    // Only the ride is forgotten. The saved routines must stay, because the game's slots still
    // lead to the receivers that call them.
    cartRide.store(false);
}

AnimationEventHooks& AnimationHooks() {
    return theHooks;
}

void InstallAnimationEventHooks() {
    theHooks.Install();
}

}  // namespace SkyrimVR_Korvane
