#include "link/effect_direction.h"

#include <algorithm>
#include <vector>

namespace SkyrimVR_Korvane {
namespace {

// Sector 9: the edges of the angle range, where a pattern keeps its columns.
constexpr int32_t kEdgeSector = 9;
// From this sector on the column rule leaves entries where they are.
constexpr int32_t kFirstUnturnedSector = 8;

// Heights are compared in single precision: the offset arrives as a float, and 0.1 itself must
// give no shift.
constexpr float kRaiseThreshold = 0.1f;
constexpr int32_t kRaiseRows = -4;
constexpr int32_t kLowerRows = 8;

constexpr int32_t kFirstFrontMotor = 0;
constexpr int32_t kFirstBackMotor = 100;
// Entries below this sit on the front grid (or below it), the others on the back grid.
constexpr int64_t kBackGridThreshold = 50;

void TurnShakeTrack(EffectTrack& track, int32_t sector, int32_t rowShift) {
    // In place: the entries that stay on the grids move to the front, in order.
    std::vector<int32_t>& indices = track.motorIndices;
    size_t kept = 0;
    for (const int32_t index : indices) {
        // 64 bits: indices come from the service unchecked, and the walk must not overflow.
        const int64_t result = ApplyColumnRule(static_cast<int64_t>(index) + rowShift, sector);
        if (result >= INT32_MIN && result <= INT32_MAX &&
            IsValidMotorIndex(static_cast<int32_t>(result))) {
            indices[kept++] = static_cast<int32_t>(result);
        }
    }
    indices.resize(kept);
}

void TurnElectricalTrack(EffectTrack& track, int32_t sector) {
    const int32_t motor = sector <= 4 ? kFirstFrontMotor : kFirstBackMotor;
    std::fill(track.motorIndices.begin(), track.motorIndices.end(), motor);
    if (sector == 1 || sector == 4 || sector == 5 || sector == 8) {
        track.motorIndices = {kFirstFrontMotor, kFirstBackMotor};
    }
}

}  // namespace

int32_t SectorForAngle(float angle) {
    const float past = angle - 22.5f;
    const float width = past > 0.0f ? past : 360.0f - angle;
    const float sectors = width / 45.0f;
    // Not a number, infinite, or too large for the sector to fit: treat as the edge sector.
    if (!(sectors >= 0.0f) || !(sectors < 2147483520.0f)) {
        return kEdgeSector;
    }
    return static_cast<int32_t>(sectors) + 1;
}

int32_t RowShiftForVertical(float vertical) {
    if (vertical > kRaiseThreshold) {
        return kRaiseRows;
    }
    if (vertical < 0.0f) {
        return kLowerRows;
    }
    return 0;
}

int64_t ApplyColumnRule(int64_t v, int32_t s) {
    if (s >= kFirstUnturnedSector) {
        return v;
    }
    const int64_t r = v % 4;  // truncating: keeps the sign of v
    if (v < kBackGridThreshold) {
        if (s <= r) {
            return v - s;
        }
        if (s <= r + 4) {
            return v + s - 2 * r + 99;
        }
        return v + 2;
    }
    const int64_t q = 3 - r;
    if (s <= q) {
        return v + s;
    }
    if (s <= q + 4) {
        return v + 2 * q - s - 99;
    }
    return v - 2;
}

EffectDescription DirectEffect(EffectDescription description, float angle, float vertical) {
    const int32_t rowShift = RowShiftForVertical(vertical);
    const int32_t sector = SectorForAngle(angle);
    for (EffectTrack& track : description.tracks) {
        switch (track.actionType) {
            case ActionType::Shake:
                TurnShakeTrack(track, sector, rowShift);
                break;
            case ActionType::Electrical:
                TurnElectricalTrack(track, sector);
                break;
            case ActionType::Stop:
                break;
        }
    }
    return description;
}

size_t DirectionKey(float angle, float vertical) {
    const int32_t sector = std::min(SectorForAngle(angle), kEdgeSector);
    const int32_t rowShift = RowShiftForVertical(vertical);
    const size_t row = rowShift == kRaiseRows ? 0 : rowShift == 0 ? 1 : 2;
    return static_cast<size_t>(sector - 1) * 3 + row;
}

}  // namespace SkyrimVR_Korvane
