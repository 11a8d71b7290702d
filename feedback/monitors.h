#pragma once

namespace SkyrimVR_Korvane {

// The player feels lasting states for the whole run: low health, water, word walls, falling,
// riding and magic visuals, each watched by its own background monitor.

// Starts the four monitor threads, in this order: the effect monitor, then the health, word
// wall and swim monitors. They never end.
void StartMonitors();

}  // namespace SkyrimVR_Korvane
