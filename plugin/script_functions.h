#pragma once

#include <string>

#include "host/script_registry.h"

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

// Registers PlayShock, then StopShock, with the script machine and logs that it did.
void RegisterScriptFunctions(ScriptRegistry* registry);

}  // namespace SkyrimVR_Korvane
