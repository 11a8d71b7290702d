/*
 * Turns the service's JSON into effect descriptions and descriptions back into JSON text. Reading
 * walks a parsed tree: each field goes through a helper that finds the member, checks its type and
 * throws EffectReadError on a mismatch, so a caller gets a complete description or none. Writing
 * appends straight to a string and throws EffectWriteError when a text is not valid UTF-8. The two
 * forms differ: reading expects booleans and enums as texts and the list under "tracks", while
 * writing gives true or false, enum numbers and "trackList", so written text cannot be read back
 * here.
 */
#include "link/effect_json.h"

#include <cmath>
#include <limits>

#include "link/json_text.h"

namespace SkyrimVR_Korvane {
namespace {

using nlohmann::json;

// The service's texts for the two booleans: only this exact text means true.
constexpr std::string_view kTrueText = "True";

// Finds `key` in `object`, else the key with its first character upper-cased (ASCII only).
const json& Member(const json& object, const std::string& key) {
    // ReadEffectDescription makes no object check of its own and relies on this one.
    if (!object.is_object()) {
        throw EffectReadError("expected an object holding \"" + key + "\"");
    }
    auto found = object.find(key);
    if (found != object.end()) {
        return *found;
    }
    // Tried second, so an object holding both "name" and "Name" yields "name". Only the first
    // letter changes: "stop_name" is also found as "Stop_name", but not as "StopName".
    std::string capitalised = key;
    if (!capitalised.empty() && capitalised[0] >= 'a' && capitalised[0] <= 'z') {
        capitalised[0] = static_cast<char>(capitalised[0] - 'a' + 'A');
    }
    found = object.find(capitalised);
    if (found != object.end()) {
        return *found;
    }
    throw EffectReadError("missing key \"" + key + "\"");
}

// The result refers into the JSON tree, so it must be copied before that tree goes away.
const std::string& TextMember(const json& object, const std::string& key) {
    const json& value = Member(object, key);
    if (!value.is_string()) {
        throw EffectReadError("\"" + key + "\" is not a string");
    }
    return value.get_ref<const std::string&>();
}

// A text that is kept in the description: bounded in length.
const std::string& KeptTextMember(const json& object, const std::string& key) {
    const std::string& text = TextMember(object, key);
    if (text.size() > kMaxDescriptionTextBytes) {
        throw EffectReadError("\"" + key + "\" is longer than " +
                              std::to_string(kMaxDescriptionTextBytes) + " bytes");
    }
    return text;
}

// Another text, such as "true", counts as false, but a JSON boolean is not a string and fails the
// read.
bool TrueTextMember(const json& object, const std::string& key) {
    return TextMember(object, key) == kTrueText;
}

// A number or boolean as a 32-bit integer: fractions cut towards zero, true 1, false 0. A value
// outside the 32-bit range cannot be represented and fails the read rather than wrap.
int32_t IntegerValue(const json& value, const std::string& what) {
    // A double holds both 32-bit limits exactly, so the comparisons below involve no rounding.
    constexpr auto kLowest = static_cast<double>(std::numeric_limits<int32_t>::min());
    constexpr auto kHighest = static_cast<double>(std::numeric_limits<int32_t>::max());
    if (value.is_boolean()) {
        return value.get<bool>() ? 1 : 0;
    }
    // The library reports unsigned numbers as integers too, so they are excluded here and left to
    // the next branch.
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        const auto number = value.get<int64_t>();
        if (number >= std::numeric_limits<int32_t>::min() &&
            number <= std::numeric_limits<int32_t>::max()) {
            return static_cast<int32_t>(number);
        }
    } else if (value.is_number_unsigned()) {
        // Read as 64-bit unsigned so that a huge value is compared as it is and rejected, instead
        // of turning negative first.
        const auto number = value.get<uint64_t>();
        if (number <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
            return static_cast<int32_t>(number);
        }
    } else if (value.is_number_float()) {
        // Cut before the range check, so 2147483647.9 is accepted as 2147483647. Not-a-number
        // fails both comparisons and ends at the last throw.
        const double truncated = std::trunc(value.get<double>());
        if (truncated >= kLowest && truncated <= kHighest) {
            return static_cast<int32_t>(truncated);
        }
    } else {
        throw EffectReadError("\"" + what + "\" is neither a number nor a boolean");
    }
    throw EffectReadError("\"" + what + "\" is outside the 32-bit range");
}

int32_t IntegerMember(const json& object, const std::string& key) {
    return IntegerValue(Member(object, key), key);
}

const json& ArrayMember(const json& object, const std::string& key) {
    const json& value = Member(object, key);
    if (!value.is_array()) {
        throw EffectReadError("\"" + key + "\" is not an array");
    }
    return value;
}

// nlohmann only checks UTF-8 when it serialises, so a text is checked by serialising it alone.
const std::string& CheckedText(const std::string& text, const char* field) {
    // The library's default dump throws type_error on invalid UTF-8; the serialised text itself is
    // not needed.
    try {
        (void)json(text).dump();
    } catch (const json::type_error&) {
        throw EffectWriteError(std::string(field) + " is not valid UTF-8");
    }
    return text;
}

// One track of the written form, members in ascending byte order of their keys, preceded by a
// comma unless it is the first. False when the stop name is not valid UTF-8.
bool AppendTrackText(std::string& text, const EffectTrack& track, bool afterAnother) {
    // The action type goes out as its enum number, so the enumerators' values are part of the sent
    // format.
    text += afterAnother ? ",{\"action_type\":" : "{\"action_type\":";
    AppendJsonInteger(text, static_cast<int32_t>(track.actionType));
    text += ",\"end_intensity\":";
    AppendJsonInteger(text, track.endIntensity);
    text += ",\"end_time\":";
    AppendJsonInteger(text, track.endTime);
    text += ",\"index\":[";
    for (size_t position = 0; position < track.motorIndices.size(); ++position) {
        if (position > 0) {
            text += ',';
        }
        AppendJsonInteger(text, track.motorIndices[position]);
    }
    text += "],\"intensity_mode\":";
    AppendJsonInteger(text, static_cast<int32_t>(track.intensityMode));
    text += ",\"interval\":";
    AppendJsonInteger(text, track.interval);
    text +=
        track.once ? ",\"once\":true,\"start_intensity\":" : ",\"once\":false,\"start_intensity\":";
    AppendJsonInteger(text, track.startIntensity);
    text += ",\"start_time\":";
    AppendJsonInteger(text, track.startTime);
    text += ",\"stopName\":";
    // On failure the text is left with an unfinished track, which the caller must discard.
    if (!AppendJsonString(text, track.stopName)) {
        return false;
    }
    text += '}';
    return true;
}

}  // namespace

// Matching is exact and never fails: an unknown or differently cased text becomes Shake.
ActionType ParseActionType(std::string_view text) {
    if (text == "Electrical") {
        return ActionType::Electrical;
    }
    if (text == "Stop") {
        return ActionType::Stop;
    }
    return ActionType::Shake;
}

// As with action types, an unknown text is accepted and becomes Const.
IntensityMode ParseIntensityMode(std::string_view text) {
    if (text == "Fade") {
        return IntensityMode::Fade;
    }
    if (text == "FadeInAndOut") {
        return IntensityMode::FadeInAndOut;
    }
    return IntensityMode::Const;
}

EffectTrack ReadEffectTrack(const json& value) {
    if (!value.is_object()) {
        throw EffectReadError("a track is not an object");
    }
    EffectTrack track;
    track.once = TrueTextMember(value, "once");
    track.stopName = KeptTextMember(value, "stop_name");
    track.actionType = ParseActionType(TextMember(value, "action_type"));
    track.intensityMode = ParseIntensityMode(TextMember(value, "intensity_mode"));
    track.interval = IntegerMember(value, "interval");
    track.startTime = IntegerMember(value, "start_time");
    track.endTime = IntegerMember(value, "end_time");
    track.startIntensity = IntegerMember(value, "start_intensity");
    track.endIntensity = IntegerMember(value, "end_intensity");
    const json& indices = ArrayMember(value, "index");
    // Checked before the reserve, so an oversized array is refused before memory is set aside for
    // it.
    if (indices.size() > kMaxMotorIndicesPerDescription) {
        throw EffectReadError("\"index\" holds more than " +
                              std::to_string(kMaxMotorIndicesPerDescription) + " entries");
    }
    track.motorIndices.reserve(indices.size());
    for (const json& element : indices) {
        track.motorIndices.push_back(IntegerValue(element, "index"));
    }
    return track;
}

EffectDescription ReadEffectDescription(const json& value) {
    EffectDescription description;
    description.keep = TrueTextMember(value, "keep");
    description.name = KeptTextMember(value, "name");
    description.uuid = KeptTextMember(value, "uuid");
    const json& tracks = ArrayMember(value, "tracks");
    if (tracks.size() > kMaxTracksPerDescription) {
        throw EffectReadError("\"tracks\" holds more than " +
                              std::to_string(kMaxTracksPerDescription) + " tracks");
    }
    // The limit holds for the whole description as well as for each track: two tracks that pass on
    // their own still fail here if their sum exceeds it.
    size_t indices = 0;
    for (const json& element : tracks) {
        description.tracks.push_back(ReadEffectTrack(element));
        indices += description.tracks.back().motorIndices.size();
        if (indices > kMaxMotorIndicesPerDescription) {
            throw EffectReadError("the tracks hold more than " +
                                  std::to_string(kMaxMotorIndicesPerDescription) +
                                  " motor indices");
        }
    }
    return description;
}

std::string SerializeEffectDescription(const EffectDescription& description) {
    // Written directly in the order the JSON library's sorted objects would give (keys in
    // ascending byte order), which spares building and sorting a tree on every directed play.
    std::string text;
    // Only an estimate to save reallocations; the string still grows when the tracks need more.
    text.reserve(64 + description.name.size() + description.uuid.size() +
                 description.tracks.size() * 256);
    text += description.keep ? "{\"keep\":true,\"name\":" : "{\"keep\":false,\"name\":";
    bool valid = AppendJsonString(text, description.name);
    // Without tracks the "trackList" key is left out altogether, not written as an empty array.
    if (!description.tracks.empty()) {
        text += ",\"trackList\":[";
        // Stops at the first track that fails, since the text is then thrown away.
        for (size_t position = 0; position < description.tracks.size() && valid; ++position) {
            valid = AppendTrackText(text, description.tracks[position], position > 0);
        }
        text += ']';
    }
    text += ",\"uuid\":";
    // Skipped after an earlier failure, so one flag covers the name, the tracks and the uuid.
    valid = valid && AppendJsonString(text, description.uuid);
    text += '}';
    // Only a failed write pays for these checks, which serialise the texts again one by one to
    // find which field to name in the error.
    if (!valid) {
        // Named in the order the texts are written: name, uuid, then each track's stop name.
        CheckedText(description.name, "name");
        CheckedText(description.uuid, "uuid");
        for (const EffectTrack& track : description.tracks) {
            CheckedText(track.stopName, "stop name");
        }
        // Reached only if the library accepts each text that the direct writer refused, so a
        // broken text is never returned.
        throw EffectWriteError("a text is not valid UTF-8");
    }
    return text;
}

}  // namespace SkyrimVR_Korvane
