// The directed-effect transformation: how a stored pattern is turned around the torso and moved
// up or down for the direction and height of a blow.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "link/effect_direction.h"
#include "link/effect_playback.h"

namespace SkyrimVR_Korvane {
namespace {

EffectTrack Track(ActionType type, std::vector<int32_t> indices) {
    EffectTrack track;
    track.actionType = type;
    track.motorIndices = std::move(indices);
    return track;
}

// One Shake entry through the whole transformation; nullopt when it is dropped.
std::optional<int32_t> DirectOne(int32_t index, float angle, float vertical) {
    EffectDescription description;
    description.tracks.push_back(Track(ActionType::Shake, {index}));
    const EffectDescription directed = DirectEffect(description, angle, vertical);
    const auto& indices = directed.tracks.at(0).motorIndices;
    // A dropped entry leaves its track in place with an empty list, so the empty list is what
    // signals the drop.
    if (indices.empty()) {
        return std::nullopt;
    }
    EXPECT_EQ(indices.size(), 1u);
    return indices[0];
}

// Lies outside the motor numbers in the table below, 0 to 3 and 100 to 103.
constexpr int kRemoved = -1000;  // table marker for an entry that is dropped

// The walk moves one column per sector: front motor 3 passes 2, 1 and 0 in sectors 1 to 3, crosses
// to back motor 100 in sector 4 and reaches 103 in sector 7. Sectors 8 and 9 leave both rows as
// they are. Height 0 shifts no row, so the results show the turning alone.
TEST(EffectDirection, RowZeroOfBothGridsWalksAroundTheTorso) {
    // Angles in the middle of sectors 1 to 8, then 0 (sector 9).
    const float angles[9] = {45, 90, 135, 180, 225, 270, 315, 350, 0};
    struct Row {
        int32_t index;
        int expected[9];
    };
    const Row rows[] = {
        {0, {100, 101, 102, 103, 2, 2, 2, 0, 0}},
        {1, {0, 100, 101, 102, 103, 3, 3, 1, 1}},
        {2, {1, 0, 100, 101, 102, 103, 4, 2, 2}},
        {3, {2, 1, 0, 100, 101, 102, 103, 3, 3}},
        {100, {101, 102, 103, 3, 2, 1, 0, 100, 100}},
        {101, {102, 103, 3, 2, 1, 0, kRemoved, 101, 101}},
        {102, {103, 3, 2, 1, 0, 100, 100, 102, 102}},
        {103, {3, 2, 1, 0, 101, 101, 101, 103, 103}},
    };
    for (const Row& row : rows) {
        for (int s = 0; s < 9; ++s) {
            SCOPED_TRACE(::testing::Message() << "index " << row.index << " sector " << s + 1);
            const auto result = DirectOne(row.index, angles[s], 0.0f);
            if (row.expected[s] == kRemoved) {
                EXPECT_FALSE(result.has_value());
            } else {
                EXPECT_EQ(result, row.expected[s]);
            }
        }
    }
}

// Height moves motor 5 by whole rows of four: 0.05 keeps it, 0.3 takes 4 off and -0.2 adds 8. At
// 90 degrees the same heights give 104, 100 and 112, so turning keeps the row and shifting keeps
// the column.
TEST(EffectDirection, FrontIndexFiveUnderHeightsAndAngles) {
    const float angles[5] = {0, 45, 90, 180, 270};
    struct Row {
        float vertical;
        int expected[5];
    };
    const Row rows[] = {
        {0.05f, {5, 4, 104, 106, 7}},
        {0.3f, {1, 0, 100, 102, 3}},
        {-0.2f, {13, 12, 112, 114, 15}},
    };
    for (const Row& row : rows) {
        for (int a = 0; a < 5; ++a) {
            SCOPED_TRACE(::testing::Message()
                         << "vertical " << row.vertical << " angle " << angles[a]);
            EXPECT_EQ(DirectOne(5, angles[a], row.vertical), row.expected[a]);
        }
    }
}

TEST(EffectDirection, SectorEdges) {
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float angle;
        int32_t sector;
    } cases[] = {
        {22.5f, 8},
        {22.6f, 1},
        {67.5f, 2},
        {67.4f, 1},
        {112.5f, 3},
        {337.5f, 8},
        {337.4f, 7},
        {10.0f, 8},
        {0.0f, 9},
        {382.5f, 9},
        {382.4f, 8},
        {-10.0f, 9},
        {1000.0f, 22},
        // Not finite or too large to fit: the edge sector, never an overflow.
        {std::nanf(""), 9},
        {inf, 9},
        {-inf, 9},
        {1e30f, 9},
        {-1e30f, 9},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SectorForAngle(c.angle), c.sector) << "angle " << c.angle;
    }
}

// From 0 to 0.1 inclusive the row stays, above that it goes up one (-4), and the slightest
// negative height takes it down two (+8). 0.1f is a little larger than the double 0.1, so
// comparing with a double constant would break the first case.
TEST(EffectDirection, RowShiftEdges) {
    const struct {
        float vertical;
        int32_t shift;
    } cases[] = {
        {0.1f, 0},  {0.0f, 0},     {0.05f, 0}, {0.1001f, -4},
        {0.5f, -4}, {-0.0001f, 8}, {-0.5f, 8}, {std::nanf(""), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RowShiftForVertical(c.vertical), c.shift) << "vertical " << c.vertical;
    }
}

// The height shift comes before the turn. Motor 1 becomes -3, which sector 1 puts on 103, the last
// back column; sector 2 would carry it past that column, so it is dropped. Motor 17 becomes 25,
// beyond the last front motor, 19.
TEST(EffectDirection, EntriesThatLeaveTheGridsAreDropped) {
    EXPECT_EQ(DirectOne(1, 45.0f, 0.3f), 103);  // -3 walks onto the back grid
    EXPECT_FALSE(DirectOne(1, 90.0f, 0.3f).has_value());
    for (const float angle : {0.0f, 45.0f, 90.0f, 180.0f, 270.0f, 315.0f}) {
        EXPECT_FALSE(DirectOne(17, angle, -0.2f).has_value()) << angle;  // row 6 does not exist
    }
    EXPECT_FALSE(DirectOne(101, 315.0f, 0.0f).has_value());  // 99
}

// Adding 8 to INT32_MAX - 3, or taking 4 from INT32_MIN + 3, does not fit in 32 bits, and signed
// overflow is undefined. The offsets of 3 catch a guard that looks for the two extremes alone.
TEST(EffectDirection, ExtremeIndicesFromTheServiceDoNotOverflow) {
    for (const int32_t index : {INT32_MAX, INT32_MIN, INT32_MAX - 3, INT32_MIN + 3}) {
        for (const float angle : {0.0f, 45.0f, 135.0f, 270.0f}) {
            for (const float vertical : {-0.2f, 0.0f, 0.3f}) {
                EXPECT_FALSE(DirectOne(index, angle, vertical).has_value());
            }
        }
    }
}

// The stored motor numbers do not show in the result, but their count can: the uniform results
// have one entry per stored one, three here, while sectors 1, 4, 5 and 8 give the fixed pair 0 and
// 100. The height of 0.3 changes nothing for this type.
TEST(EffectDirection, ElectricalTracksSwitchBetweenTheFirstFrontAndBackMotors) {
    const struct {
        float angle;
        std::vector<int32_t> expected;
    } cases[] = {
        {45, {0, 100}},         {180, {0, 100}},        {225, {0, 100}},
        {350, {0, 100}},        {90, {0, 0, 0}},        {135, {0, 0, 0}},
        {270, {100, 100, 100}}, {315, {100, 100, 100}}, {0, {100, 100, 100}},
        {-10, {100, 100, 100}},
    };
    for (const auto& c : cases) {
        EffectDescription description;
        description.tracks.push_back(Track(ActionType::Electrical, {5, 17, 103}));
        EXPECT_EQ(DirectEffect(description, c.angle, 0.3f).tracks[0].motorIndices, c.expected)
            << "angle " << c.angle;
    }
}

TEST(EffectDirection, StopTracksAndEveryOtherFieldPassThrough) {
    EffectDescription description;
    description.name = "MeleeSwordRight";
    description.uuid = "MeleeSwordRight";
    description.keep = true;
    EffectTrack shake = Track(ActionType::Shake, {5, 17});
    shake.intensityMode = IntensityMode::FadeInAndOut;
    shake.once = true;
    shake.stopName = "stop";
    shake.interval = 3;
    shake.startTime = 10;
    shake.endTime = 200;
    shake.startIntensity = 40;
    shake.endIntensity = 90;
    description.tracks.push_back(shake);
    // 250 and -7 lie on neither grid, so a Stop track sent through the motor mapping would lose
    // them.
    description.tracks.push_back(Track(ActionType::Stop, {5, 250, -7}));

    const EffectDescription directed = DirectEffect(description, 90.0f, 0.0f);
    EffectDescription expected = description;
    expected.tracks[0].motorIndices = {104, 116};
    EXPECT_EQ(directed, expected);
}

// Directed plays keep one text per key, so angles and heights that share a key must turn every
// motor the same way; and keys that differ must stand for different turnings.
TEST(EffectDirection, AnglesAndHeightsWithOneKeyTurnAlike) {
    EffectDescription every;
    std::vector<int32_t> allMotors;
    for (int32_t index = 0; index < 20; ++index) {
        allMotors.push_back(index);
        allMotors.push_back(100 + index);
    }
    // The Electrical track is needed to tell sectors 8 and 9 apart: both leave the Shake motors
    // where they are, but the pair 0, 100 stays so in sector 8 and becomes 100, 100 in sector 9.
    every.tracks = {Track(ActionType::Shake, allMotors), Track(ActionType::Electrical, {0, 100})};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    std::vector<float> angles = {nan, infinity, -infinity, 1e30f, -1e30f, 22.5f, 22.5001f};
    // Half a degree is exact in binary, so the sums gather no rounding error and the sweep lands
    // exactly on edges such as 22.5 and 67.5.
    for (float angle = -400.0f; angle <= 800.0f; angle += 0.5f) {
        angles.push_back(angle);
    }
    const float verticals[] = {nan, -1.0f, -0.0001f, 0.0f, 0.05f, 0.1f, 0.1001f, 0.5f, infinity};
    std::vector<std::optional<EffectDescription>> byKey(kDirectionKeys);
    for (const float angle : angles) {
        for (const float vertical : verticals) {
            const size_t key = DirectionKey(angle, vertical);
            ASSERT_LT(key, kDirectionKeys);
            const EffectDescription turned = DirectEffect(every, angle, vertical);
            if (!byKey[key]) {
                byKey[key] = turned;
            }
            ASSERT_EQ(*byKey[key], turned) << "angle " << angle << ", vertical " << vertical;
        }
    }
    for (size_t key = 0; key < kDirectionKeys; ++key) {
        // Lower keys have already passed this check, so both sides of the comparison below hold a
        // value.
        ASSERT_TRUE(byKey[key]) << key;
        for (size_t other = 0; other < key; ++other) {
            EXPECT_NE(*byKey[key], *byKey[other]) << key << " and " << other;
        }
    }
}

}  // namespace
}  // namespace SkyrimVR_Korvane
