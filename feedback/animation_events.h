#pragma once

// The game's animation notifications (the player's spell and action events, doors, word walls,
// dragons landing) reach the plugin through three routine slots of the game's tables.

#include <atomic>
#include <cstdint>

#include "runtime/platform.h"

namespace SkyrimVR_Korvane {

// A routine of one of the three slots: the object it runs on and the address of the event-name
// text (a host string), in the game's calling convention.
using AnimationEventRoutine = uint64_t(KORVANE_GAME_CALL*)(void* object, void* eventName);

// What each slot held before the plugin's receiver replaced it. Written once, before the slot
// changes; read on every call.
extern std::atomic<AnimationEventRoutine> SavedPlayerAnimationEvent;     // slot A
extern std::atomic<AnimationEventRoutine> SavedReferenceAnimationEvent;  // slot B
extern std::atomic<AnimationEventRoutine> SavedActorAnimationEvent;      // slot C

// True while the player rides in the cart of the opening scene: set and cleared by the player's
// cart animation events, read by the riding feedback of the effect monitor.
extern std::atomic<bool> cartRide;

// The receivers. Each hands the event to the plugin's handling, then calls its saved routine with
// the same two arguments and returns that routine's result unchanged, on every path.
KORVANE_GAME_CALL uint64_t PlayerAnimationEvent(void* object, void* eventName);
KORVANE_GAME_CALL uint64_t ReferenceAnimationEvent(void* object, void* eventName);
KORVANE_GAME_CALL uint64_t ActorAnimationEvent(void* object, void* eventName);

// The start-up changes of the game's code: the five-byte jump over 50 bytes of the jump-patch
// routine, then slots A, B and C pointed at the receivers, each old routine saved first.
void InstallAnimationEventHooks();

}  // namespace SkyrimVR_Korvane
