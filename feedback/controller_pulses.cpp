#include "feedback/controller_pulses.h"

namespace SkyrimVR_Korvane {

void InstallControllerCallbacks(const VRToolsInterfaceSource& source) {
    if (!source) {
        return;
    }
    if (VRToolsInterface* tools = source()) {
        tools->RegisterControllerButtonCallback(OnControllerButton);
    }
    if (VRToolsInterface* tools = source()) {
        tools->RegisterHapticPulseCallback(OnHapticPulse);
    }
}

// Registered at start-up so SkyrimVRTools delivers from the first pulse on; recognising strikes,
// rumbles and bow draws from the pulses is not built yet, so they are accepted and ignored.
void OnHapticPulse(uint32_t /*axis*/, uint32_t /*duration*/, int32_t /*controller*/) {}

void OnControllerButton(int32_t /*kind*/, int32_t /*button*/, int32_t /*controller*/) {}

}  // namespace SkyrimVR_Korvane
