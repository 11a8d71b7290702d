#pragma once

#include <atomic>

#include "host/other_plugins.h"

namespace SkyrimVR_Korvane {

// Start-up state many features read; each is written once at start-up, before its readers.
// Atomics because threads started at script registration may read them while a later host
// message writes them.
extern std::atomic<void*> VRSystemHandle;              // "IVRSystem_019", or null
extern std::atomic<double> SwimBreathLimit;            // "fActorSwimBreathBase" + 12, default 22
extern std::atomic<HiggsInterface*> g_higgsInterface;  // cached on the first success
extern std::atomic<const VRToolsApi*> VRToolsSource;
extern std::atomic<bool> LocationalDamageInstalled;

// Asks the VR runtime for "IVRSystem_019" (again only when its initialisation token changed),
// stores it as VRSystemHandle and logs whether the VR system is alive.
void CheckVRSystem();

// SwimBreathLimit = "fActorSwimBreathBase" + 12 when the game has the setting.
void ReadSwimBreathLimit();

// Sets LocationalDamageInstalled from the Locational Damage VR plug-in file beside the game and
// logs it; skipped without a line when the game folder is unknown.
void DetectLocationalDamage();

}  // namespace SkyrimVR_Korvane
