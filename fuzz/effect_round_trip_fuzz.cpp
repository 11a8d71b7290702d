// Fuzz target: a description in the service's read form is read, written as the plugin sends it,
// turned back into the read form and read again; both reads must agree, and the sent text must be
// byte for byte what the JSON library writes for the written form.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "link/effect_description.h"
#include "link/effect_json.h"
#include "tests/support/effect_json_oracle.h"

namespace {

using nlohmann::json;

const char* const kActionNames[] = {"Shake", "Electrical", "Stop"};
const char* const kModeNames[] = {"Const", "Fade", "FadeInAndOut"};

// The written form back in the read form: the keys and value types the service uses.
json ReadFormOf(const json& written) {
    json read = json::object();
    read["keep"] = written.at("keep").get<bool>() ? "True" : "False";
    read["name"] = written.at("name");
    read["uuid"] = written.at("uuid");
    read["tracks"] = json::array();
    if (written.contains("trackList")) {
        for (const json& track : written.at("trackList")) {
            json readTrack = json::object();
            readTrack["once"] = track.at("once").get<bool>() ? "True" : "False";
            readTrack["stop_name"] = track.at("stopName");
            readTrack["action_type"] = kActionNames[track.at("action_type").get<int>()];
            readTrack["intensity_mode"] = kModeNames[track.at("intensity_mode").get<int>()];
            for (const char* key : {"interval", "start_time", "end_time", "start_intensity",
                                    "end_intensity", "index"}) {
                readTrack[key] = track.at(key);
            }
            read["tracks"].push_back(readTrack);
        }
    }
    return read;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace SkyrimVR_Korvane;
    const json value = json::parse(data, data + size, nullptr, false);
    if (value.is_discarded()) {
        return 0;
    }
    EffectDescription first;
    try {
        first = ReadEffectDescription(value);
    } catch (const EffectReadError&) {
        return 0;
    }
    std::string sent;
    try {
        sent = SerializeEffectDescription(first);
    } catch (const EffectWriteError&) {
        return 0;  // a text that is not UTF-8: the caller plays by name instead
    }
    const json written = testing::WriteEffectDescription(first);
    if (sent != written.dump()) {
        std::abort();
    }
    const json parsed = json::parse(sent, nullptr, false);
    if (parsed != written) {
        std::abort();
    }
    if (ReadEffectDescription(ReadFormOf(parsed)) != first) {
        std::abort();
    }
    return 0;
}
