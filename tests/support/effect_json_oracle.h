#pragma once

#include <nlohmann/json.hpp>

#include "link/effect_description.h"
#include "link/effect_json.h"

namespace SkyrimVR_Korvane::testing {

// The plugin's written form of a description built with the JSON library, key by key: the
// oracle the hand-written serialiser (SerializeEffectDescription) is held to by the tests and
// the round-trip fuzz target; its dump() is the text the service must receive. "stopName",
// "trackList" (only when there are tracks), booleans as JSON booleans, enumerations as numbers.
// Throws EffectWriteError, naming the text, when a text is not valid UTF-8.
nlohmann::json WriteEffectTrack(const EffectTrack& track);
nlohmann::json WriteEffectDescription(const EffectDescription& description);

}  // namespace SkyrimVR_Korvane::testing
