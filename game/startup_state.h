#pragma once

namespace SkyrimVR_Korvane {

// Start-up facts many features read. Each is published in the knowledge snapshot
// (game/game_knowledge.h) once at start-up, before its readers need it.

// Asks the VR runtime for "IVRSystem_019" (again only when its initialisation token changed),
// publishes it as VRSystemHandle and logs whether the VR system is alive.
void CheckVRSystem();

// SwimBreathLimit = "fActorSwimBreathBase" + 12 when the game has the setting.
void ReadSwimBreathLimit();

// Sets LocationalDamageInstalled from the Locational Damage VR plug-in file beside the game and
// logs it; skipped without a line when the game folder is unknown.
void DetectLocationalDamage();

}  // namespace SkyrimVR_Korvane
