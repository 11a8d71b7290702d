#pragma once

#include <cstddef>
#include <cstdint>

#include "link/effect_description.h"

namespace SkyrimVR_Korvane {

// Turning a stored effect towards where a blow came from and how high it struck. Used by directed
// playback; the steps are declared one by one for the link and its tests.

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

// One key per distinct turning: every angle and height that turn a description the same way give
// the same key, 0 to kDirectionKeys - 1. From sector 9 on nothing differs, and a height gives one
// of three row shifts.
inline constexpr size_t kDirectionKeys = 27;
size_t DirectionKey(float angle, float vertical);

}  // namespace SkyrimVR_Korvane
