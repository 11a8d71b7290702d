// The game's animation notifications (the player's spell and action events, doors, word walls,
// dragons landing) reach the plugin through three routine slots of the game's tables.

#include "feedback/animation_events.h"

#include "host/code_patches.h"
#include "host/game_addresses.h"

namespace SkyrimVR_Korvane {

std::atomic<AnimationEventRoutine> SavedPlayerAnimationEvent{nullptr};
std::atomic<AnimationEventRoutine> SavedReferenceAnimationEvent{nullptr};
std::atomic<AnimationEventRoutine> SavedActorAnimationEvent{nullptr};
std::atomic<bool> cartRide{false};

namespace {

// Handling of each kind of event comes before the saved call, in these three functions; for now
// the events only pass through. Nothing here may wait: it runs on the game's thread.
void HandlePlayerAnimationEvent(void* /*object*/, void* /*eventName*/) {}
void HandleReferenceAnimationEvent(void* /*object*/, void* /*eventName*/) {}
void HandleActorAnimationEvent(void* /*object*/, void* /*eventName*/) {}

void ReplaceSlot(uintptr_t offset, std::atomic<AnimationEventRoutine>& saved,
                 AnimationEventRoutine receiver) {
    const uintptr_t slot = GameAddress(offset);
    saved.store(reinterpret_cast<AnimationEventRoutine>(ReadSlot(slot)));
    WriteSlot(slot, reinterpret_cast<uintptr_t>(receiver));
}

}  // namespace

KORVANE_GAME_CALL uint64_t PlayerAnimationEvent(void* object, void* eventName) {
    HandlePlayerAnimationEvent(object, eventName);
    return SavedPlayerAnimationEvent.load()(object, eventName);
}

KORVANE_GAME_CALL uint64_t ReferenceAnimationEvent(void* object, void* eventName) {
    HandleReferenceAnimationEvent(object, eventName);
    return SavedReferenceAnimationEvent.load()(object, eventName);
}

KORVANE_GAME_CALL uint64_t ActorAnimationEvent(void* object, void* eventName) {
    HandleActorAnimationEvent(object, eventName);
    return SavedActorAnimationEvent.load()(object, eventName);
}

void InstallAnimationEventHooks() {
    // Whether the jump could be written is not examined: the slots do not depend on it.
    WriteJump5(GameAddress(GameOffset::kJumpPatchSource),
               GameAddress(GameOffset::kJumpPatchTarget));
    ReplaceSlot(GameOffset::kPlayerAnimationSlot, SavedPlayerAnimationEvent, &PlayerAnimationEvent);
    ReplaceSlot(GameOffset::kReferenceAnimationSlot, SavedReferenceAnimationEvent,
                &ReferenceAnimationEvent);
    ReplaceSlot(GameOffset::kActorAnimationSlot, SavedActorAnimationEvent, &ActorAnimationEvent);
}

}  // namespace SkyrimVR_Korvane
