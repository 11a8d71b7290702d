#pragma once

// Arrows, bolts and spells reach the vest through the game's projectile-hit site: the plugin's
// hook stands where the game calls its impact routine, alone or chained after Locational
// Damage VR's own hook at the same place.

#include <atomic>
#include <cstdint>

#include "host/code_memory.h"
#include "runtime/platform.h"

namespace SkyrimVR_Korvane {

// A handler of the game's projectile-impact call: the routine's own six arguments (projectile,
// struck reference, impact position, the 12 bytes after it, an integer, a flag) in the game's
// calling convention; its result is the call's result.
using ProjectileImpactHandler = uint64_t(KORVANE_GAME_CALL*)(void* projectile, void* target,
                                                             const float* position,
                                                             const float* second, int32_t value,
                                                             bool flag);

// Where Locational Damage VR's branch at the site leads (directAddress); 0 until read at data
// load.
uintptr_t DirectAddress();

// Reads directAddress from the six-byte branch Locational Damage VR left at the site and logs it;
// 0 when the site holds no six-byte branch.
void ReadDirectAddress();

// Takes the two 256-byte pools: from the host's interface 7 when it offers it, else created near
// the image by the host kit. Logs which, or the fatal line of the step that failed; false then.
bool SetUpTrampolinePools();
// True once both pools were set up.
bool TrampolinePoolsReady();

// The two stubs, generated into `code`; each returns its address, or 0 when the pool has no room.
// The direct stub stands where the game's call stood: the site's six argument instructions, a
// call of `handler`, a jump to `resume`; it saves nothing. The chained stub saves the volatile
// registers, calls `handler` with the same six arguments, restores them and continues at
// `continuation` with rdx holding it and the stack as on entry.
uintptr_t EmitDirectStub(TrampolinePool& code, ProjectileImpactHandler handler, uintptr_t resume);
uintptr_t EmitChainedStub(TrampolinePool& code, ProjectileImpactHandler handler,
                          uintptr_t continuation);

// The data-loaded steps of the projectile hook, in order: directAddress when Locational Damage VR
// is installed, the pools, and the direct hook when it is not.
void InstallProjectileHookAtDataLoaded();

// Places the chained hook after Locational Damage VR's (called once, when the main menu first
// opens). Does nothing without Locational Damage VR; logs "g_trampolineInterface is null" on a
// legacy host; nothing when the pools were not set up or no branch of Locational Damage VR was
// found.
void PerformHooks();

}  // namespace SkyrimVR_Korvane
