#pragma once

#include <cstdint>

#include "host/host_handles.h"

namespace SkyrimVR_Korvane {

// Where the plugin changes the game's code, as offsets into the game executable's image of the
// supported runtime (older runtimes are refused at the query). The host reports the image base.
namespace GameOffset {
// The 27 bytes that prepare the six arguments of the projectile-impact call and make it.
inline constexpr uintptr_t kProjectileHitSite = 0x777E2A;
inline constexpr uintptr_t kProjectileHitSiteLength = 0x1B;
// The first instruction after that call.
inline constexpr uintptr_t kProjectileHitResume = kProjectileHitSite + kProjectileHitSiteLength;
// The game's projectile-impact routine, which the site calls.
inline constexpr uintptr_t kProjectileImpactRoutine = 0x77E4E0;
// Routine slots of the animation-event receivers.
inline constexpr uintptr_t kPlayerAnimationSlot = 0x16E2BF8;     // slot A
inline constexpr uintptr_t kReferenceAnimationSlot = 0x15E1D50;  // slot B
inline constexpr uintptr_t kActorAnimationSlot = 0x16D7780;      // slot C
// A game routine whose 50 bytes from +0x38D are jumped over.
inline constexpr uintptr_t kJumpPatchRoutine = 0x127B460;
inline constexpr uintptr_t kJumpPatchSource = kJumpPatchRoutine + 0x38D;
inline constexpr uintptr_t kJumpPatchTarget = kJumpPatchRoutine + 0x3BF;

// The game's event sources: the routine that answers the script event source holder (commonlibvr
// Offsets_VR.h ScriptEventSourceHolder::GetSingleton; sksevr GameEvents.cpp
// GetEventDispatcherList) and the cell holding the menu manager (commonlibvr Offsets_VR.h
// UI::Singleton; sksevr GameMenus.h g_menuManager).
inline constexpr uintptr_t kScriptEventSourceHolderGetSingleton = 0x1964C0;
inline constexpr uintptr_t kMenuManagerSingleton = 0x1F83200;
// The game's heap, on which the sources' sink arrays grow (commonlibvr Offsets_VR.h
// MemoryManager::GetSingleton, Allocate, Deallocate).
inline constexpr uintptr_t kMemoryManagerGetSingleton = 0x10D590;
inline constexpr uintptr_t kMemoryManagerAllocate = 0xC3D0E0;
inline constexpr uintptr_t kMemoryManagerDeallocate = 0xC3D3E0;
}  // namespace GameOffset

// The address of a game location in this run: the image base plus its offset.
inline uintptr_t GameAddress(uintptr_t offset) {
    return Host().GetImageBase() + offset;
}

}  // namespace SkyrimVR_Korvane
