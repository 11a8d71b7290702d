/*
 * Builds an effect description as a JSON library value, key by key, with each track written by
 * WriteEffectTrack and nested in an array. The name, uuid and stop name pass through CheckedText
 * before they are stored. A bad text therefore fails while the value is being built, where its
 * field is still known, and not in a later dump() of the whole.
 */
#include "tests/support/effect_json_oracle.h"

#include <string>

namespace SkyrimVR_Korvane::testing {
namespace {

using nlohmann::json;

// The JSON library only checks UTF-8 when it serialises, so a text is checked by serialising it
// alone.
const std::string& CheckedText(const std::string& text, const char* field) {
    // dump() is called for its exception alone: by default the library throws type_error on
    // invalid UTF-8. The text itself is returned by reference, so the check can wrap an
    // assignment.
    try {
        (void)json(text).dump();
    } catch (const json::type_error&) {
        throw EffectWriteError(std::string(field) + " is not valid UTF-8");
    }
    return text;
}

}  // namespace

json WriteEffectTrack(const EffectTrack& track) {
    json written = json::object();
    written["action_type"] = static_cast<int32_t>(track.actionType);
    written["intensity_mode"] = static_cast<int32_t>(track.intensityMode);
    written["once"] = track.once;
    written["stopName"] = CheckedText(track.stopName, "stop name");
    written["interval"] = track.interval;
    written["start_time"] = track.startTime;
    written["end_time"] = track.endTime;
    written["start_intensity"] = track.startIntensity;
    written["end_intensity"] = track.endIntensity;
    written["index"] = track.motorIndices;
    return written;
}

json WriteEffectDescription(const EffectDescription& description) {
    json written = json::object();
    written["name"] = CheckedText(description.name, "name");
    written["uuid"] = CheckedText(description.uuid, "uuid");
    written["keep"] = description.keep;
    if (!description.tracks.empty()) {
        json tracks = json::array();
        for (const EffectTrack& track : description.tracks) {
            tracks.push_back(WriteEffectTrack(track));
        }
        written["trackList"] = std::move(tracks);
    }
    return written;
}

}  // namespace SkyrimVR_Korvane::testing
