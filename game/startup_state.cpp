/*
 * Finds out three start-up facts through the host and the platform layer and hands each to
 * UpdateKnowledge in a small lambda that sets one field. The functions do not depend on one
 * another's results; only CheckVRSystem keeps something between calls. It publishes a null handle
 * when it finds no system, while the other two leave their field untouched when they have no
 * answer.
 */
#include "game/startup_state.h"

#include <cstdint>
#include <string>

#include "game/game_knowledge.h"
#include "host/host_context.h"
#include "host/other_plugins.h"
#include "runtime/diagnostic_log.h"
#include "runtime/platform.h"

namespace SkyrimVR_Korvane {
namespace {

constexpr const char* kSwimBreathSetting = "fActorSwimBreathBase";
constexpr double kSwimBreathAllowance = 12.0;
// The answer from GetGameSetting that is taken to mean the game has no such setting.
constexpr double kMissingSetting = -1.0;

}  // namespace

void CheckVRSystem() {
    static uint32_t cachedToken = 0;
    static void* cachedSystem = nullptr;
    void* system = nullptr;
    const VRRuntimeEntries* runtime = Host().GetVRRuntime();
    if (runtime != nullptr && runtime->GetInitToken != nullptr &&
        runtime->GetGenericInterface != nullptr) {
        const uint32_t token = runtime->GetInitToken();
        // A null handle is never treated as cached, so a failed lookup is tried again on the next
        // call even under the same token.
        if (token != cachedToken || cachedSystem == nullptr) {
            int32_t error = 0;
            cachedSystem = runtime->GetGenericInterface(kVRSystemInterfaceVersion, &error);
            cachedToken = token;
        }
        system = cachedSystem;
    }
    // Published even when null, so a handle from an earlier call does not linger.
    UpdateKnowledge([system](GameKnowledge& knowledge) { knowledge.VRSystemHandle = system; });
    LogMessage(system != nullptr ? "VR System is alive." : "No VR System found.");
}

void ReadSwimBreathLimit() {
    const double swimBreathBase = Host().GetGameSetting(kSwimBreathSetting);
    if (swimBreathBase != kMissingSetting) {
        UpdateKnowledge([swimBreathBase](GameKnowledge& knowledge) {
            // A base of 10 gives a limit of 22.
            knowledge.SwimBreathLimit = swimBreathBase + kSwimBreathAllowance;
        });
    }
}

void DetectLocationalDamage() {
    const std::string gameFolder = Host().GameFolder();
    if (gameFolder.empty()) {
        return;
    }
    const std::string locationalDamagePath =
        gameFolder + platform::JoinPath({"Data", "SKSE", "Plugins", "LocationalDamageSKSEVR.dll"});
    const bool installed = platform::FileExists(locationalDamagePath);
    UpdateKnowledge(
        [installed](GameKnowledge& knowledge) { knowledge.LocationalDamageInstalled = installed; });
    LogMessage("Locational Damage VR is %s.", installed ? "installed" : "not installed");
}

}  // namespace SkyrimVR_Korvane
