#pragma once

// The player feels the world's animations: spells leaving each hand, the cart of the opening
// ride, doors rumbling open nearby, a word wall teaching a word, the Greybeards' shouts, stone
// barriers, and dragons landing close by. They reach the plugin through three routine slots of
// the game's tables.

#include <atomic>
#include <cstdint>
#include <string_view>

#include "host/host_views.h"
#include "runtime/platform.h"

namespace SkyrimVR_Korvane {

// A routine of one of the three slots: the object it runs on and the address of the event (whose
// first field points at its zero-terminated name), in the game's calling convention.
using AnimationEventRoutine = uint64_t(KORVANE_GAME_CALL*)(void* object, void* eventName);

// The three routine slots: A the player's, B a world reference's, C an actor's.
enum class AnimationSlot { kPlayer, kReference, kActor };

// The one owner of the animation events' state: what each slot held before the plugin's
// receiver replaced it, and the cart ride. Nothing here waits.
class AnimationEventHooks {
public:
    // The five-byte jump, then each slot's old routine saved before the slot changes.
    void Install();
    // What the slot held before; read on every call of its receiver.
    AnimationEventRoutine SavedRoutine(AnimationSlot slot) const;

    // True while the player rides in the cart of the opening scene: set and cleared by the
    // player's cart animation events, read by the riding feedback of the effect monitor.
    bool IsCartRide() const;
    void SetCartRide(bool riding);

    // Back to no cart ride. The saved routines stay: the slots still lead to the receivers,
    // which must go on calling what the game had there.
    void Reset();

private:
    std::atomic<AnimationEventRoutine> SavedPlayerAnimationEvent{nullptr};     // slot A
    std::atomic<AnimationEventRoutine> SavedReferenceAnimationEvent{nullptr};  // slot B
    std::atomic<AnimationEventRoutine> SavedActorAnimationEvent{nullptr};      // slot C
    std::atomic<bool> cartRide{false};
};

// The one instance the receivers and the effect monitor share.
AnimationEventHooks& AnimationHooks();

// The receivers. Each hands the event's text and owner to the plugin's handling, then calls its
// saved routine with the same two arguments and returns that routine's result unchanged, on
// every path (an exception in the handling included). None of them waits.
KORVANE_GAME_CALL uint64_t PlayerAnimationEvent(void* object, void* eventName);
KORVANE_GAME_CALL uint64_t ReferenceAnimationEvent(void* object, void* eventName);
KORVANE_GAME_CALL uint64_t ActorAnimationEvent(void* object, void* eventName);

// The plugin's handling of one event, as the receivers call it with the event's text (empty for
// a missing event or text) and the object the slot's routine runs on. Return at once.
//
// The player: the casting events (the player's mount state asked once), else the cart events.
void HandlePlayerAnimationEvent(std::string_view text);
// A world reference: doors ("FXDoorOpen" on a movable static), word walls ("Learned"), the
// Greybeards ("Play", "Away") and stone barriers ("Open") by their activator's model path.
void HandleReferenceAnimationEvent(const void* object, std::string_view text);
// An actor: a dragon's "FlyStop" within 5000 units plays "DragonLanding" after 1250 ms (a
// vertical landing) or 2000 ms.
void HandleActorAnimationEvent(const void* object, std::string_view text);

// Body of a detached thread: after 1000 ms, 22 steps 500 ms apart, each rumbling while the player
// stands within 1500 units of `doorPosition` (the door's place when it opened).
void DoorRumble(Point3 doorPosition);

// The start-up changes of the game's code: the five-byte jump over 50 bytes of the jump-patch
// routine, then slots A, B and C pointed at the receivers, each old routine saved first.
void InstallAnimationEventHooks();

}  // namespace SkyrimVR_Korvane
