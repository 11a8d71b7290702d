#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "link/effect_description.h"

namespace SkyrimVR_Korvane {

// The two JSON forms of an effect description: the form the player service writes (read here)
// and the text of the form the plugin sends back (written here, by hand, without building a
// tree). The only header of the plugin that brings in the JSON library.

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

// The written form as the text sent to the service: "stopName", "trackList" (only when there are
// tracks), booleans as JSON booleans, enumerations as numbers; compact, members in ascending byte
// order of their keys, UTF-8 left unescaped, byte for byte what the JSON library would dump for
// the same object. Throws EffectWriteError, naming the first text (name, uuid, then each stop
// name) that is not valid UTF-8.
std::string SerializeEffectDescription(const EffectDescription& description);

}  // namespace SkyrimVR_Korvane
