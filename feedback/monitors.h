#pragma once

#include <functional>

namespace SkyrimVR_Korvane {

// The player feels lasting states for the whole run: low health, water, word walls, falling,
// riding and magic visuals, each watched by its own background monitor.

// Starts the four monitor threads, in this order: the effect monitor, then the health, word
// wall and swim monitors. They never end. The effect monitor calls `requestHooks` (the code
// hooks that wait for the main menu) once, when it first sees "Main Menu" open.
void StartMonitors(std::function<void()> requestHooks);

}  // namespace SkyrimVR_Korvane
