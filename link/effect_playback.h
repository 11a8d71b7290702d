#pragma once

#include <cstdint>
#include <string>

#include "runtime/player_settings.h"

namespace SkyrimVR_Korvane {

// The three ways every piece of feedback reaches the vest, and the start routine of the link.
// Names and texts only: how a description is stored, turned or written stays inside the link.
// None of them reports success: a request that cannot be sent is lost, and only its log lines
// remain.
//
// Every play names the felt feature it belongs to, and the player's settings are applied here,
// once for all features: a feature turned off plays nothing and writes none of its effect lines;
// a feature whose scale (overall times its kind) is not 1 plays its description with every
// motor's intensity scaled. With the settings as designed every request and line is unchanged.

// Connects to the player service, seeds the effect cache with the names whose descriptions
// directed playback works on, and registers the application. Runs once per process.
void StartVestLink();

// Where playback finds the settings in use: a function that returns the current ones (start-up
// hands it the game knowledge's). Until one is given, or after null, the design's defaults.
using PlayerSettingsSource = const PlayerSettings& (*)();
void ReadPlaybackSettingsFrom(PlayerSettingsSource source);

// Plays the named effect as the service stores it. At a scale other than 1, the fetched
// description scaled (by name while none has been fetched).
void PlayEffect(FeltFeature feature, std::string name);

// Plays a copy of the named effect turned towards `angle` (degrees, 0 straight ahead, growing
// counter-clockwise seen from above) and moved up or down by `vertical` (larger is higher).
void PlayEffectDirectional(FeltFeature feature, std::string name, float angle, float vertical);

// Plays the named effect `count` times, sleeping `interval` milliseconds before each play. It
// blocks its thread for the whole series: callers run it on a thread of its own. A feature
// turned off still sleeps the series through, silently, so its caller's pace stays the same.
void PlayEffectRepeated(FeltFeature feature, std::string name, uint32_t interval, int32_t count);

// The effect lines' time stamp, "2024-05-01 13:45:07.042", from the runtime's local time.
std::string EffectTimestamp();

// The names StartVestLink seeds the effect cache with, in seeding order.
extern const char* const kFetchedEffectNames[70];

}  // namespace SkyrimVR_Korvane
