// Hit direction and height: the player's facing, bearings of world points, the side of an
// attacker's weapon hand, the nearer player arm, the arrow origin blend and the height bands.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "combat/hit_geometry.h"
#include "host/host_context.h"
#include "sim/host/sim_world.h"
#include "tests/support/log_capture.h"

namespace SkyrimVR_Korvane {
namespace {

using testing::LogCapture;

// Places a player, attackers and targets in a simulated world and checks the angles, sides and
// height bands that the combat geometry reads back. Angles are degrees that grow
// counter-clockwise: yaw 0 faces +y, yaw 90 faces -x, and a bearing of 90 is the player's left.
// The fixture installs the world as the host, so PlayerYaw or HitBearing take no world argument
// and see the latest placement, which must therefore come first. Functions such as RelativeBearing
// and BlendImpactOrigin work on their arguments alone and are checked from plain tables.
constexpr FormId kAttacker = 0x000A2C94;
constexpr FormId kTarget = 0x000A2C95;

// Quarter turns are exact, with the sign of zero kept: a heading of -180 has sine -0.
void SineCosine(float degrees, float& sine, float& cosine) {
    if (degrees == 0) {
        sine = 0.0f, cosine = 1.0f;
    } else if (degrees == 180) {
        sine = 0.0f, cosine = -1.0f;
    } else if (degrees == -180) {
        // The sign of this zero reaches m[0][2], where atan2(-0, -1) is -180 degrees and atan2(+0,
        // -1) is +180. With a plain 0 the heading -180 rows would build the same matrix as heading
        // +180 and could not expect a reversed attitude.
        sine = -0.0f, cosine = -1.0f;
    } else {
        const double radians = degrees * 3.14159265358979323846 / 180.0;
        sine = static_cast<float>(std::sin(radians));
        cosine = static_cast<float>(std::cos(radians));
    }
}

// The rotation whose Euler angles are this heading and attitude (bank 0).
Rotation3 RotationFromHeadingAttitude(float headingDegrees, float attitudeDegrees) {
    float sh = 0, ch = 0, sa = 0, ca = 0;
    SineCosine(headingDegrees, sh, ch);
    SineCosine(attitudeDegrees, sa, ca);
    Rotation3 r;
    r.m[0][0] = ch * ca, r.m[0][1] = -ch * sa, r.m[0][2] = sh;
    r.m[1][0] = sa, r.m[1][1] = ca, r.m[1][2] = 0;
    r.m[2][0] = -sh * ca, r.m[2][1] = sh * sa, r.m[2][2] = ch;
    return r;
}

// A rotation tipped so far that its m[1][0] is `m10`, heading 0.
Rotation3 RotationWithM10(float m10) {
    // Starts from the default rotation, the identity, and rewrites only the upper left 2x2 block.
    // The square root keeps its columns at unit length, pairing 0.998 with about 0.063, and needs
    // m10 within -1 to 1.
    Rotation3 r;
    r.m[1][0] = m10;
    r.m[0][0] = std::sqrt(1 - m10 * m10);
    r.m[0][1] = -m10;
    r.m[1][1] = r.m[0][0];
    return r;
}

// Googletest builds a new fixture for each test, so placements and log lines do not carry over
// between tests, though they do between the rows of one table. useWorld_ must stay below world_:
// it is constructed from it and, in reverse order, destroyed before it.
class HitGeometry : public ::testing::Test {
protected:
    sim::SimWorld world_;
    ScopedGameHost useWorld_{world_};
    LogCapture log_;
};

// Heading and attitude combine into one yaw from 0 to 360: attitude -30 alone reads as 330, and at
// heading -180 an attitude of 30 reads as 180 - 30 = 150. Past the gimbal limit the yaw snaps to
// 90 or 270, while 0.997 still yields its own angle, since asin(0.997) is about 85.56 degrees.
TEST_F(HitGeometry, PlayerYawFromHeadingAndAttitude) {
    struct Case {
        const char* name;
        Rotation3 rotation;
        float yaw;
        bool exact;
    };
    const Case cases[] = {
        {"heading -180, attitude 30", RotationFromHeadingAttitude(-180, 30), 150, true},
        {"heading -180, attitude -30", RotationFromHeadingAttitude(-180, -30), 210, true},
        // Only an exact -180 reverses the attitude; +180 reads as the attitude alone.
        {"heading +180, attitude 30", RotationFromHeadingAttitude(180, 30), 30, true},
        {"heading 0, attitude -30", RotationFromHeadingAttitude(0, -30), 330, true},
        {"heading 0, attitude 30", RotationFromHeadingAttitude(0, 30), 30, true},
        {"identity", Rotation3{}, 0, true},
        {"heading 0, attitude 60", RotationFromHeadingAttitude(0, 60), 60, false},
        {"heading -180, attitude 80", RotationFromHeadingAttitude(-180, 80), 100, false},
        // The gimbal limit is compared in double: 0.998f is a little above 0.998.
        {"m[1][0] = 0.998f", RotationWithM10(0.998f), 90, true},
        {"m[1][0] = -0.999f", RotationWithM10(-0.999f), 270, true},
        {"m[1][0] = 0.997f", RotationWithM10(0.997f), 85.56076049804688f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world_.PlacePlayer({0, 0, 0}, 0);
        // Comes after the placement, which sets a facing of its own. If the rotation were refused,
        // the yaw read below would belong to the placement, so the test stops here.
        ASSERT_TRUE(world_.SetRootRotation(kPlayerFormId, c.rotation));
        if (c.exact) {
            EXPECT_EQ(PlayerYaw(), c.yaw);
        } else {
            EXPECT_NEAR(PlayerYaw(), c.yaw, 1e-3);
        }
        EXPECT_EQ(YawOfRotation(c.rotation), PlayerYaw());
    }
}

TEST_F(HitGeometry, PlacingThePlayerTurnsItsFacing) {
    for (float yaw : {0.0f, 30.0f, 90.0f, 150.0f, 180.0f, 210.0f, 270.0f, 330.0f, 359.0f}) {
        SCOPED_TRACE(yaw);
        world_.PlacePlayer({10, 20, 30}, yaw);
        EXPECT_NEAR(PlayerYaw(), yaw, 1e-3);
    }
}

// Bearings start at the player's position, are relative to its yaw and ignore height: raising the
// point ahead to z 500 changes nothing. From (1000, -500) with yaw 90, the point (900, -500) lies
// along -x and reads 0. The float nearest pi/2 is about 90.0000025 degrees, which less 90 leaves
// the 2.5e-6 expected straight ahead.
TEST_F(HitGeometry, BearingsAroundThePlayer) {
    struct Case {
        const char* name;
        Point3 player;
        float playerYaw;
        Point3 point;
        float bearing;
        bool exact;
    };
    // Exact values follow from the single-precision atan2 widened to double: straight ahead is
    // a hair above 0, and the left a hair above 90.
    const Case cases[] = {
        {.name = "ahead",
         .player = {0, 0, 0},
         .playerYaw = 0,
         .point = {0, 100, 0},
         .bearing = 2.5044780613825424e-06f,
         .exact = true},
        {.name = "left",
         .player = {0, 0, 0},
         .playerYaw = 0,
         .point = {-100, 0, 0},
         .bearing = 90.00000762939453f,
         .exact = true},
        {.name = "behind",
         .player = {0, 0, 0},
         .playerYaw = 0,
         .point = {0, -100, 0},
         .bearing = 180,
         .exact = true},
        {.name = "right",
         .player = {0, 0, 0},
         .playerYaw = 0,
         .point = {100, 0, 0},
         .bearing = 270,
         .exact = true},
        {.name = "ahead and high up",
         .player = {0, 0, 0},
         .playerYaw = 0,
         .point = {0, 100, 500},
         .bearing = 2.5044780613825424e-06f,
         .exact = true},
        {.name = "ahead left",
         .player = {0, 0, 0},
         .playerYaw = 0,
         .point = {-100, 100, 0},
         .bearing = 45,
         .exact = false},
        {.name = "ahead right",
         .player = {0, 0, 0},
         .playerYaw = 0,
         .point = {100, 100, 0},
         .bearing = 315,
         .exact = false},
        {.name = "turned left: ahead",
         .player = {1000, -500, 30},
         .playerYaw = 90,
         .point = {900, -500, 0},
         .bearing = 0,
         .exact = false},
        {.name = "turned left: left",
         .player = {1000, -500, 30},
         .playerYaw = 90,
         .point = {1000, -600, 0},
         .bearing = 90,
         .exact = false},
        {.name = "turned left: behind",
         .player = {1000, -500, 30},
         .playerYaw = 90,
         .point = {1100, -500, 0},
         .bearing = 180,
         .exact = false},
        {.name = "turned left: right",
         .player = {1000, -500, 30},
         .playerYaw = 90,
         .point = {1000, -400, 0},
         .bearing = 270,
         .exact = false},
        {.name = "turned around: ahead",
         .player = {0, 0, 0},
         .playerYaw = 180,
         .point = {0, -100, 0},
         .bearing = 0,
         .exact = false},
        {.name = "turned around: left",
         .player = {0, 0, 0},
         .playerYaw = 180,
         .point = {100, 0, 0},
         .bearing = 90,
         .exact = false},
        {.name = "just right of ahead",
         .player = {0, 0, 0},
         .playerYaw = 0,
         .point = {0.001f, 100, 0},
         .bearing = 359.99943f,
         .exact = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world_.PlacePlayer(c.player, c.playerYaw);
        const float bearing = HitBearing(c.point);
        if (c.exact) {
            EXPECT_EQ(bearing, c.bearing);
        } else {
            EXPECT_NEAR(bearing, c.bearing, 1e-3);
        }
        EXPECT_GE(bearing, 0.0f);
        // 360 itself is allowed, because a value a hair below it in double can round up to 360.0f.
        // The last row, 0.001 to the right at distance 100, stays about 0.00057 degrees short of a
        // full turn.
        EXPECT_LE(bearing, 360.0f);
    }
}

// A negative difference gets a full turn added: 90 - 110 = -20 becomes 340, and 0 - 270 becomes
// 90. Equal angles give 0, not 360.
TEST_F(HitGeometry, RelativeBearingWraps) {
    struct Case {
        float world, yaw, relative;
    };
    const Case cases[] = {
        {90, 110, 340}, {359.5f, 0, 359.5f}, {10, 10, 0}, {0, 270, 90}, {300, 20, 280},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.world << " - " << c.yaw);
        EXPECT_EQ(RelativeBearing(c.world, c.yaw), c.relative);
    }
}

// The side is hand minus body in whole degrees, positive when the hand is counter-clockwise of the
// body, further to the player's left. Beyond half a turn only a direction is returned, -340 giving
// 1 and 340 giving -1, whereas exactly 180 and -180 pass through as they are.
TEST_F(HitGeometry, HandSideFromBearings) {
    struct Case {
        float body, hand;
        int side;
    };
    const Case cases[] = {
        {350, 10, 1},   // -340 wraps: counter-clockwise
        {10, 350, -1},  // 340 wraps: cannot be told
        {100, 114.7f, 14}, {100, 99.5f, 0},
        {100, 100.9f, 0},  {100, 85.2f, -14},  // truncated toward zero
        {0, 180, 180},     {180, 0, -180},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.body << " -> " << c.hand);
        EXPECT_EQ(HandSideFromBearings(c.body, c.hand), c.side);
    }
}

// Compares the player's bearing of the attacker's body with that of one hand. On the left the body
// is at 90, so the hands differ by a plain 7 and -7. Straight ahead the body is near 0 and the
// left hand near 353, a difference beyond half a turn, which leaves only -1.
TEST_F(HitGeometry, AttackerHandSideSeenFromThePlayer) {
    world_.PlacePlayer({0, 0, 0}, 0);
    struct Case {
        const char* name;
        Point3 attacker;
        float attackerYaw;
        bool rightHand;
        int side;
    };
    const Case cases[] = {
        // Face to face, the attacker's right hand is on the player's left.
        {.name = "ahead, right hand",
         .attacker = {0, 200, 0},
         .attackerYaw = 180,
         .rightHand = true,
         .side = 7},
        // Its left hand lies just clockwise of straight ahead: the difference wraps.
        {.name = "ahead, left hand",
         .attacker = {0, 200, 0},
         .attackerYaw = 180,
         .rightHand = false,
         .side = -1},
        {.name = "on the left, right hand",
         .attacker = {-200, 0, 0},
         .attackerYaw = 270,
         .rightHand = true,
         .side = 7},
        {.name = "on the left, left hand",
         .attacker = {-200, 0, 0},
         .attackerYaw = 270,
         .rightHand = false,
         .side = -7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world_.PlaceReference(kAttacker, c.attacker, c.attackerYaw, true);
        EXPECT_EQ(AttackerHandSide(world_.LookupForm(kAttacker), c.rightHand), c.side);
    }
}

// The attacker stands where its right hand gave 7 in the previous test, so the -1 comes from the
// unloaded nodes and not from the position.
TEST_F(HitGeometry, AttackerHandSideCannotBeToldWithoutItsNodes) {
    world_.PlacePlayer({0, 0, 0}, 0);
    world_.PlaceReference(kAttacker, {0, 200, 0}, 180, true);
    world_.Unload3D(kAttacker);
    EXPECT_EQ(AttackerHandSide(world_.LookupForm(kAttacker), true), -1);

    // An object has a root but no hands.
    world_.PlaceReference(kTarget, {-200, 10, 0}, 0, false);
    EXPECT_EQ(AttackerHandSide(world_.LookupForm(kTarget), true), -1);
    EXPECT_EQ(AttackerHandSide(nullptr, false), -1);
}

// The logged distances are squared: the target (-20, 0, 110) is 10 from the left arm, giving 100,
// and 40 across and 10 up from the right arm, giving 1600 + 100 = 1700. A missing arm counts as
// 99999 instead of dropping out, so it still beats an arm 400 away, whose square is 160000. The
// left arm must be strictly nearer, so a tie returns false.
TEST_F(HitGeometry, NearerArmOfThePlayer) {
    struct Case {
        const char* name;
        std::optional<Point3> leftArm, rightArm;
        Point3 target;
        bool nearerLeft;
        const char* line;
    };
    const Point3 left{-20, 0, 100};
    const Point3 right{20, 0, 100};
    const Case cases[] = {
        {"left",
         left,
         right,
         {-20, 0, 110},
         true,
         "Left Arm Distance: 100 - Right Arm Distance: 1700"},
        {"right",
         left,
         right,
         {30, 0, 100},
         false,
         "Left Arm Distance: 2500 - Right Arm Distance: 100"},
        {"tie",
         left,
         right,
         {0, 40, 100},
         false,
         "Left Arm Distance: 2000 - Right Arm Distance: 2000"},
        {"left arm missing",
         {},
         right,
         {-20, 0, 110},
         false,
         "Left Arm Distance: 99999 - Right Arm Distance: 1700"},
        {"left arm missing, right far",
         {},
         right,
         {420, 0, 100},
         true,
         "Left Arm Distance: 99999 - Right Arm Distance: 160000"},
        {"both missing",
         {},
         {},
         {0, 0, 0},
         false,
         "Left Arm Distance: 99999 - Right Arm Distance: 99999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world_.PlacePlayer({0, 0, 0}, 0);
        if (c.leftArm) {
            world_.SetPlayerRigNode(RigNode::kLeftArm, *c.leftArm);
        } else {
            world_.RemovePlayerRigNode(RigNode::kLeftArm);
        }
        if (c.rightArm) {
            world_.SetPlayerRigNode(RigNode::kRightArm, *c.rightArm);
        } else {
            world_.RemovePlayerRigNode(RigNode::kRightArm);
        }
        world_.PlaceReference(kTarget, c.target, 0, true);
        EXPECT_EQ(IsNearerLeftHand(world_.LookupForm(kTarget)), c.nearerLeft);
        ASSERT_FALSE(log_.Lines().empty());
        EXPECT_EQ(log_.Lines().back(), c.line);
    }
}

// False is also the answer for a nearer right arm or a tie. The empty log is what shows that the
// function returned before comparing distances.
TEST_F(HitGeometry, NoNearerArmWithoutThePlayers3D) {
    world_.PlacePlayer({0, 0, 0}, 0);
    world_.PlaceReference(kTarget, {-20, 0, 100}, 0, true);
    world_.Unload3D(kPlayerFormId);
    EXPECT_FALSE(IsNearerLeftHand(world_.LookupForm(kTarget)));
    EXPECT_TRUE(log_.Lines().empty());
}

// Inside the torso, vertical is the distance from its middle at 90 divided by its height of
// 39.984, so it runs from -0.5 to just under 0.5. The lower edge belongs to the torso, the upper
// edge to the head. Outside, the value is held at -0.5 or 0.5 however far the hit lies.
TEST_F(HitGeometry, HeightBandsOfTheBody) {
    struct Case {
        float z;
        HeightBand band;
        float vertical;
        float tolerance;
    };
    // Feet at 0, display at 120: the torso runs from 70.008 to 109.992.
    const float low = 70.00800323486328f;
    const float high = 109.99199676513672f;
    const Case cases[] = {
        {60, HeightBand::kLower, -0.5f, 0},
        {std::nextafter(low, 0.0f), HeightBand::kLower, -0.5f, 0},
        {low, HeightBand::kTorso, -0.5f, 0},
        {90, HeightBand::kTorso, 0, 1e-6f},
        {std::nextafter(high, 0.0f), HeightBand::kTorso, 0.5f, 1e-5f},
        {high, HeightBand::kHead, 0.5f, 0},
        {115, HeightBand::kHead, 0.5f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.z);
        const ImpactHeight height = ImpactHeightOffset(c.z, 0, 120);
        EXPECT_EQ(height.band, c.band);
        EXPECT_NEAR(height.vertical, c.vertical, c.tolerance);
        // The tolerance of the row just under the upper edge would let 0.5 through, so this bound
        // keeps torso hits strictly below it. Head hits sit at exactly 0.5 and need the wider
        // limit.
        EXPECT_LT(height.vertical, c.band == HeightBand::kTorso ? 0.5f : 0.51f);
    }
}

// Takes the feet from the player's position and the top from the display node: 130 - 10 = 120, the
// body of the previous test raised by 10. Height 100 is thus the middle, 70 falls below the torso
// and 125 in the head band.
TEST_F(HitGeometry, HeightBandsFromThePlayersNodes) {
    world_.PlacePlayer({0, 0, 10}, 0);
    world_.SetPlayerRigNode(RigNode::kHmd, {0, 0, 130});
    const std::optional<ImpactHeight> middle = ImpactHeightOffset(100);
    ASSERT_TRUE(middle);
    EXPECT_EQ(middle->band, HeightBand::kTorso);
    EXPECT_NEAR(middle->vertical, 0, 1e-5);
    EXPECT_EQ(ImpactHeightOffset(70)->band, HeightBand::kLower);
    EXPECT_EQ(ImpactHeightOffset(125)->band, HeightBand::kHead);

    world_.RemovePlayerRigNode(RigNode::kHmd);
    // Without the display node there is no body height to divide, so the result is empty and
    // callers must check it before use.
    EXPECT_FALSE(ImpactHeightOffset(100));
}

// The blended point keeps the shooter's distance from the world origin and takes a direction
// between impact and shooter. In the near row both shooter and result are about 191.4 from the
// origin, with the direction close to the impact's.
TEST_F(HitGeometry, ArrowOriginBlend) {
    struct Case {
        const char* name;
        Point3 impact, shooter, origin;
        float tolerance;
    };
    const Case cases[] = {
        // From afar the origin keeps the impact's direction, at the shooter's distance.
        {.name = "far shooter",
         .impact = {1000, 0, 0},
         .shooter = {0, 5000, 0},
         .origin = {5000, 0.2941915f, 0},
         .tolerance = 1e-2f},
        {.name = "near shooter",
         .impact = {120, 40, 100},
         .shooter = {150, 45, 110},
         .origin = {142.49757f, 47.452336f, 118.60741f},
         .tolerance = 1e-3f},
        // The weight has no finite value; the impact itself is the answer.
        {.name = "coinciding",
         .impact = {100, 200, 50},
         .shooter = {100, 200, 50},
         .origin = {100, 200, 50},
         .tolerance = 0},
        // The world origin has no direction: only the shooter's is left.
        {.name = "impact at the origin",
         .impact = {0, 0, 0},
         .shooter = {3, 4, 0},
         .origin = {3, 4, 0},
         .tolerance = 1e-5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Point3 origin = BlendImpactOrigin(c.impact, c.shooter);
        // A NaN coordinate fails these comparisons and a tolerance of 0 demands equality, so the
        // coinciding row also proves that the non-finite weight does not reach the result.
        EXPECT_NEAR(origin.x, c.origin.x, c.tolerance);
        EXPECT_NEAR(origin.y, c.origin.y, c.tolerance);
        EXPECT_NEAR(origin.z, c.origin.z, c.tolerance);
    }
}

}  // namespace
}  // namespace SkyrimVR_Korvane
