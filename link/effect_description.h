#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace SkyrimVR_Korvane {

// The player service's own definition of one named vest effect. The plugin fetches these, keeps
// them in its effect cache, changes copies of them for directed playback and sends the copies
// back. Plain value types: whoever holds one owns it.

enum class ActionType : int32_t { Shake = 0, Electrical = 1, Stop = 2 };

enum class IntensityMode : int32_t { Const = 0, Fade = 1, FadeInAndOut = 2 };

struct EffectTrack {
    ActionType actionType = ActionType::Shake;
    IntensityMode intensityMode = IntensityMode::Const;
    bool once = false;
    // The fields below are carried through unchanged: only the player service interprets them.
    std::string stopName;
    int32_t interval = 0;
    int32_t startTime = 0;
    int32_t endTime = 0;
    int32_t startIntensity = 0;
    int32_t endIntensity = 0;
    // The actuators the track drives; not validated when read.
    std::vector<int32_t> motorIndices;

    bool operator==(const EffectTrack&) const = default;
};

struct EffectDescription {
    std::string name;
    // The key under which the effect cache files a fetched description.
    std::string uuid;
    std::vector<EffectTrack> tracks;
    bool keep = false;

    bool operator==(const EffectDescription&) const = default;
};

// Motor indices: two grids of 4 columns by 5 rows, index = base + 4 * row + column, with base 0
// for the front grid and 100 for the back grid.
inline constexpr int32_t kFrontGridBase = 0;
inline constexpr int32_t kBackGridBase = 100;
inline constexpr int32_t kGridColumns = 4;
inline constexpr int32_t kGridRows = 5;
inline constexpr int32_t kMotorsPerGrid = kGridColumns * kGridRows;

// True exactly for 0..19 and 100..119.
constexpr bool IsValidMotorIndex(int32_t index) {
    return (index >= kFrontGridBase && index < kFrontGridBase + kMotorsPerGrid) ||
           (index >= kBackGridBase && index < kBackGridBase + kMotorsPerGrid);
}

}  // namespace SkyrimVR_Korvane
