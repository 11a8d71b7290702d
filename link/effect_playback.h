#pragma once

#include <cstdint>
#include <string>

#include "link/effect_description.h"

namespace SkyrimVR_Korvane {

// The three ways every piece of feedback reaches the vest, and the start routine of the link.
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

// The 45-degree sector an angle falls in: 1 to 8 around the torso, 9 and more at the edges of
// the angle range (0, below 0, from 382.5 up). Angles that are not finite, or so large that the
// sector would not fit, give 9: the pattern keeps its columns, as for an angle of 0.
int32_t SectorForAngle(float angle);

// Rows to move a pattern by for a height offset: -4 (one row up) above 0.1, +8 (two rows down)
// below 0, otherwise 0.
int32_t RowShiftForVertical(float vertical);

// Where one Shake motor entry goes for a sector, after the row shift was added to it. The result
// may fall off the grids; callers drop such entries.
int64_t ApplyColumnRule(int64_t shiftedIndex, int32_t sector);

// Turns and shifts a description as directed playback does: Shake entries walk around the torso
// and move by rows (entries that leave the grids are dropped), Electrical tracks switch between
// the first front and the first back motor, Stop tracks stay as they are.
EffectDescription DirectEffect(EffectDescription description, float angle, float vertical);

// The effect lines' time stamp, "2024-05-01 13:45:07.042", from the runtime's local time.
std::string EffectTimestamp();

// The names StartVestLink seeds the effect cache with, in seeding order.
extern const char* const kFetchedEffectNames[70];

}  // namespace SkyrimVR_Korvane
