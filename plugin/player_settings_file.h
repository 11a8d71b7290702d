#pragma once

#include "host/loader_interface.h"

namespace SkyrimVR_Korvane {

// Finds where the player's settings are, at the query: SkyrimVR_Korvane.ini beside the plugin,
// or the file a simulated host names (asked of the loader here, so the load asks the extender
// for nothing more than its own two interfaces).
void FindPlayerSettingsFile(const LoaderInterface* loader);

// Reads the player's settings once, at load: one log line for each thing in the file that could
// not be used, then publishes them in the game knowledge and has playback apply them from there.
void LoadPlayerSettings();

// Hands the link the reconnection the settings ask for; called before the link starts.
void ConfigureLinkFromSettings();

}  // namespace SkyrimVR_Korvane
