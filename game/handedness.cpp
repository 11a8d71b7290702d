#include "game/handedness.h"

#include "host/host_handles.h"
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

std::atomic<int32_t> LeftHandedMode{0};
std::atomic<int32_t> RightHandControllerCode{kFirstControllerCode};
std::atomic<int32_t> LeftHandControllerCode{kSecondControllerCode};
std::atomic<const char*> BowHoldEffect{kBowHoldRight};

void ReadLeftHandedMode() {
    // A missing setting reads as -1.0, which counts as left-handed.
    const int32_t mode = TruncateSettingToInt32(Host().GetIniSetting(kLeftHandedSetting));
    if (mode == LeftHandedMode.load()) {
        return;
    }
    LeftHandedMode.store(mode);
    if (mode != 0) {
        LeftHandControllerCode.store(kFirstControllerCode);
        RightHandControllerCode.store(kSecondControllerCode);
        BowHoldEffect.store(kBowHoldLeft);
    } else {
        LeftHandControllerCode.store(kSecondControllerCode);
        RightHandControllerCode.store(kFirstControllerCode);
        BowHoldEffect.store(kBowHoldRight);
    }
    LogMessage("Left Handed Mode is %s.", mode != 0 ? "ON" : "OFF");
}

}  // namespace SkyrimVR_Korvane
