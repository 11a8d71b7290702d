#pragma once

#include <cstdint>

#include "host/other_plugins.h"

namespace SkyrimVR_Korvane {

// Registers the button callback, then (fetching the interface again) the pulse callback with
// SkyrimVRTools through the callable its start-up message carries. An empty callable registers
// nothing: calling it would throw out of the host's message loop.
void InstallControllerCallbacks(const VRToolsInterfaceSource& source);

// SkyrimVRTools reports every controller pulse the game requests and every button event here.
void OnHapticPulse(uint32_t axis, uint32_t duration, int32_t controller);
void OnControllerButton(int32_t kind, int32_t button, int32_t controller);

}  // namespace SkyrimVR_Korvane
