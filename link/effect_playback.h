#pragma once

#include <cstdint>
#include <string>

namespace SkyrimVR_Korvane {

// The three ways every piece of feedback reaches the vest, and the start routine of the link.
// Names and texts only: how a description is stored, turned or written stays inside the link.
// None of them reports success: a request that cannot be sent is lost, and only its log lines
// remain.

// Connects to the player service, seeds the effect cache with the names whose descriptions
// directed playback works on, and registers the application. Runs once per process.
void StartVestLink();

// Plays the named effect as the service stores it.
void PlayEffect(std::string name);

// Plays a copy of the named effect turned towards `angle` (degrees, 0 straight ahead, growing
// counter-clockwise seen from above) and moved up or down by `vertical` (larger is higher).
void PlayEffectDirectional(std::string name, float angle, float vertical);

// Plays the named effect `count` times, sleeping `interval` milliseconds before each play. It
// blocks its thread for the whole series: callers run it on a thread of its own.
void PlayEffectRepeated(std::string name, uint32_t interval, int32_t count);

// The effect lines' time stamp, "2024-05-01 13:45:07.042", from the runtime's local time.
std::string EffectTimestamp();

// The names StartVestLink seeds the effect cache with, in seeding order.
extern const char* const kFetchedEffectNames[70];

}  // namespace SkyrimVR_Korvane
