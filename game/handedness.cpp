#include "game/handedness.h"

#include <cstdint>

#include "game/game_knowledge.h"
#include "host/host_context.h"
#include "runtime/diagnostic_log.h"

namespace SkyrimVR_Korvane {
namespace {

constexpr const char* kLeftHandedSetting = "bLeftHandedMode:VRInput";
constexpr int32_t kFirstControllerCode = 1;
constexpr int32_t kSecondControllerCode = 2;
constexpr const char* kBowHoldRight = "PlayerBowHoldRight";
constexpr const char* kBowHoldLeft = "PlayerBowHoldLeft";

// The setting is a number; cut it toward zero, saturating at the integer's range (and reading
// a value that is not a number as 0) instead of letting an odd setting overflow the conversion.
int32_t TruncateSettingToInt32(double value) {
    if (value != value) {
        return 0;
    }
    if (value <= static_cast<double>(INT32_MIN)) {
        return INT32_MIN;
    }
    if (value >= static_cast<double>(INT32_MAX)) {
        return INT32_MAX;
    }
    return static_cast<int32_t>(value);
}

}  // namespace

void ReadLeftHandedMode() {
    // A missing setting reads as -1.0, which counts as left-handed.
    const int32_t mode = TruncateSettingToInt32(Host().GetIniSetting(kLeftHandedSetting));
    const bool changed = UpdateKnowledge([mode](GameKnowledge& knowledge) {
        if (mode == knowledge.LeftHandedMode) {
            return false;
        }
        knowledge.LeftHandedMode = mode;
        const bool left = mode != 0;
        knowledge.LeftHandControllerCode = left ? kFirstControllerCode : kSecondControllerCode;
        knowledge.RightHandControllerCode = left ? kSecondControllerCode : kFirstControllerCode;
        knowledge.BowHoldEffect = left ? kBowHoldLeft : kBowHoldRight;
        return true;
    });
    if (!changed) {
        return;
    }
    LogMessage("Left Handed Mode is %s.", mode != 0 ? "ON" : "OFF");
}

}  // namespace SkyrimVR_Korvane
