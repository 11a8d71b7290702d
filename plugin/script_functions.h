#pragma once

#include <string>

#include "host/loader_interface.h"

namespace SkyrimVR_Korvane {

// Native functions game scripts call. Their two script classes are spelled differently on
// purpose: scripts compiled against them use exactly these names.
inline constexpr const char* kPlayShockClass = "Korvnae_PluginScript";
inline constexpr const char* kStopShockClass = "Kovrane_PluginScript";

// Plays the named effect turned towards `angle` and moved by `vertical`; the last two
// arguments are accepted and not used.
void PlayShock(std::string name, float angle, float vertical, float extraValue, bool extraFlag);
// Accepts a name and does nothing.
void StopShock(std::string name);

// Registers PlayShock, then StopShock, with the game's script machine as function objects in
// the game's layout, and logs that it did.
void RegisterScriptFunctions(GameScriptRegistry* registry);

}  // namespace SkyrimVR_Korvane
