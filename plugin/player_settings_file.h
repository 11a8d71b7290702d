#pragma once

#include "host/loader_interface.h"

namespace SkyrimVR_Korvane {

// Reads the player's settings once, at load: SkyrimVR_Korvane.ini beside the plugin (or the file
// a simulated host names), one log line for each thing in it that could not be used, then
// publishes them in the game knowledge and has playback apply them from there.
void LoadPlayerSettings(const LoaderInterface* loader);

// Hands the link the reconnection the settings ask for; called before the link starts.
void ConfigureLinkFromSettings();

}  // namespace SkyrimVR_Korvane
