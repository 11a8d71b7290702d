// The player feels lasting states: the monitors that watch them start here, once.

#include "feedback/monitors.h"

#include "feedback/effect_monitor.h"
#include "feedback/vital_monitors.h"
#include "runtime/runtime.h"

namespace SkyrimVR_Korvane {

void StartMonitors(std::function<void()> requestHooks) {
    SpawnDetached([requestHooks = std::move(requestHooks)] { EffectMonitor(requestHooks); });
    SpawnDetached(HealthMonitor);
    SpawnDetached(WordWallMonitor);
    SpawnDetached(SwimMonitor);
}

}  // namespace SkyrimVR_Korvane
