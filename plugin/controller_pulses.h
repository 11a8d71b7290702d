#pragma once

#include <cstdint>

namespace SkyrimVR_Korvane {

// SkyrimVRTools reports every controller pulse the game requests and every button event here.
void OnHapticPulse(uint32_t axis, uint32_t duration, int32_t controller);
void OnControllerButton(int32_t kind, int32_t button, int32_t controller);

}  // namespace SkyrimVR_Korvane
