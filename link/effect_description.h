#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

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

// Raised when a JSON value does not have the form the player service delivers; the text names
// the key or the type at fault.
class EffectReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Raised when a description cannot be written: one of its texts is not valid UTF-8.
class EffectWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What one description read from the service may hold. Directed playback copies, turns and
// writes the whole description on the calling game thread, so its size bounds that cost: the
// largest admitted description still plays well under a millisecond (bench/link_limits_bench).
// A description past any of these is a read error, as a malformed one is.
inline constexpr size_t kMaxTracksPerDescription = 64;
inline constexpr size_t kMaxMotorIndicesPerDescription = 1024;
inline constexpr size_t kMaxDescriptionTextBytes = 256;  // name, uuid, each stop name

// Enumeration names as the player service writes them; unknown texts give Shake / Const.
ActionType ParseActionType(std::string_view text);
IntensityMode ParseIntensityMode(std::string_view text);

// Read form: the service's keys ("stop_name", "tracks", "once" as the text "True", enumerations by
// name). Each key is also found with its first character upper-cased. Throws EffectReadError;
// nothing partly read escapes.
EffectTrack ReadEffectTrack(const nlohmann::json& value);
EffectDescription ReadEffectDescription(const nlohmann::json& value);

// Written form: "stopName", "trackList" (only when there are tracks), booleans as JSON booleans,
// enumerations as numbers. Throws EffectWriteError when a text is not valid UTF-8.
nlohmann::json WriteEffectTrack(const EffectTrack& track);
nlohmann::json WriteEffectDescription(const EffectDescription& description);

// The written form as the text sent to the service: compact, members in ascending byte order of
// their keys, UTF-8 left unescaped; byte for byte WriteEffectDescription(description).dump().
// Throws EffectWriteError like WriteEffectDescription.
std::string SerializeEffectDescription(const EffectDescription& description);

}  // namespace SkyrimVR_Korvane
