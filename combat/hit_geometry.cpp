/*
 * Turns world positions and node rotations into the angles, sides and heights that directed
 * effects take. Bearings are built in steps: the player root's rotation becomes a yaw, a point
 * becomes a world bearing, and the second less the first is the relative bearing. Hand sides
 * compare two such bearings, while arm nearness and impact height work on positions directly. The
 * pure functions take plain numbers; their host-reading counterparts fetch the transforms on each
 * call and keep nothing, so a missing node ends in a fixed fallback or an empty result.
 */
#include "combat/hit_geometry.h"

#include <cmath>
#include <numbers>

#include "host/host_context.h"
#include "runtime/diagnostic_log.h"

namespace SkyrimVR_Korvane {
namespace {

constexpr float kHalfPi = std::numbers::pi_v<float> / 2;
// Beyond this the rotation is taken as turned a quarter about the vertical; compared in double.
constexpr double kGimbalLimit = 0.998;

constexpr const char* kRightHandNode = "NPC R Hand [RHnd]";
constexpr const char* kLeftHandNode = "NPC L Hand [LHnd]";
// The squared distance used for an arm node the rig does not have.
constexpr float kMissingArmDistance = 99999.0f;
// The arrow blend's two weights add up to this.
constexpr float kBlendTotal = 100.0f;
// Divided by the shooter's distance to give the shooter's weight: 1 of 100 at distance 30, 10 of
// 100 at distance 3.
constexpr float kBlendPull = 30.0f;

// Fractions of the height from root node to display, not of the whole body: the head band starts
// below the display itself.
constexpr double kTorsoBottom = 0.5834;
constexpr double kTorsoTop = 0.9166;

// The float nearest -pi comes out near -180.000005 and rounds to exactly -180.0f, which the
// equality test in YawOfRotation depends on.
float ToDegrees(float radians) {
    return static_cast<float>(static_cast<double>(radians) * kRadiansToDegrees);
}

Point3 operator-(Point3 a, Point3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Point3 operator+(Point3 a, Point3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Point3 operator*(Point3 a, float factor) {
    return {a.x * factor, a.y * factor, a.z * factor};
}
float SquaredLength(Point3 a) {
    return a.x * a.x + a.y * a.y + a.z * a.z;
}
float Length(Point3 a) {
    return std::sqrt(SquaredLength(a));
}
// A zero vector has no direction; it stays zero instead of turning into NaN.
Point3 Normalise(Point3 a) {
    const float length = Length(a);
    return length == 0 ? Point3{} : Point3{a.x / length, a.y / length, a.z / length};
}

std::optional<NodeTransform> PlayerRootTransform(GameHost& host) {
    return host.GetWorldTransform(host.GetRootNode(host.LookupForm(kPlayerFormId)));
}

// Squared distances are enough here, because the result is only compared with another one.
float ArmDistance(GameHost& host, uint32_t entry, Point3 target) {
    const std::optional<NodeTransform> arm = host.GetWorldTransform(host.GetPlayerRigNode(entry));
    return arm ? SquaredLength(arm->position - target) : kMissingArmDistance;
}

}  // namespace

EulerAngles EulerAnglesOf(const Rotation3& rotation) {
    const auto& m = rotation.m;
    EulerAngles angles;
    if (static_cast<double>(m[1][0]) > kGimbalLimit) {
        // Near a quarter turn m[2][0] and m[0][0] both approach zero and their ratio carries no
        // usable angle, so heading comes from the third column and bank stays 0.
        angles.heading = std::atan2(m[0][2], m[2][2]);
        angles.attitude = kHalfPi;
    } else if (static_cast<double>(m[1][0]) < -kGimbalLimit) {
        angles.heading = std::atan2(m[0][2], m[2][2]);
        angles.attitude = -kHalfPi;
    } else {
        // For a turn purely about the vertical, m[2][0] is 0 and its negation is -0, so the sign
        // of m[0][0] picks the heading: -0 when positive, -pi when negative.
        angles.heading = std::atan2(-m[2][0], m[0][0]);
        angles.bank = std::atan2(-m[1][2], m[1][1]);
        angles.attitude = std::asin(m[1][0]);
    }
    return angles;
}

float YawOfRotation(const Rotation3& rotation) {
    const EulerAngles angles = EulerAnglesOf(rotation);
    const float heading = ToDegrees(angles.heading);
    const float attitude = ToDegrees(angles.attitude);
    // A heading of exactly -180 means the matrix is turned more than a quarter from +y; any
    // other heading, however close, is read as the attitude alone.
    if (heading == -180.0f) {
        // The arcsine only covers -90 to 90, so the rear half is mirrored back: a turn of 120
        // gives attitude 60 and 180 - 60 = 120; a turn of 240 gives attitude -60 and 180 + 60 =
        // 240.
        return 180.0f - attitude;
    }
    return attitude < 0 ? attitude + 360.0f : attitude;
}

float WorldBearing(Point3 viewer, Point3 point) {
    const float angle = std::atan2(point.y - viewer.y, point.x - viewer.x);
    // atan2 counts from +x, but bearing 0 is +y, hence the quarter turn taken off. A point
    // straight along +x gives 0 - 90 = -90, wrapped to 270.
    float bearing =
        static_cast<float>((static_cast<double>(angle) - std::atan2(1.0, 0.0)) * kRadiansToDegrees);
    if (bearing < 0) {
        bearing += 360.0f;
    }
    return bearing;
}

// One wrap is enough as long as both inputs lie in 0..360: bearing 10 with yaw 350 gives -340,
// then 20. An exact 360 is left as it is.
float RelativeBearing(float worldBearing, float yaw) {
    float relative = worldBearing - yaw;
    if (relative < 0) {
        relative += 360.0f;
    } else if (relative > 360.0f) {
        relative -= 360.0f;
    }
    return relative;
}

int HandSideFromBearings(float bodyBearing, float handBearing) {
    const float difference = handBearing - bodyBearing;
    // A hand or body at no real place gives no side; converting it to a whole number would be
    // undefined.
    if (std::isnan(difference)) {
        return -1;
    }
    // A gap above 180 means the short way round crosses zero, so the sign flips: body 10 and hand
    // 350 differ by 340, yet the hand is 20 degrees clockwise.
    if (difference > 180.0f) {
        return -1;
    }
    if (difference < -180.0f) {
        return 1;
    }
    // The fraction is cut toward zero, so a hand less than one degree to the left yields 0 and
    // counts as right.
    return static_cast<int>(difference);
}

float PlayerYaw() {
    const std::optional<NodeTransform> root = PlayerRootTransform(Host());
    return root ? YawOfRotation(root->rotation) : 0.0f;
}

float HitBearing(Point3 point) {
    const std::optional<NodeTransform> root = PlayerRootTransform(Host());
    if (!root) {
        return 0.0f;
    }
    return RelativeBearing(WorldBearing(root->position, point), YawOfRotation(root->rotation));
}

int AttackerHandSide(FormHandle attacker, bool rightHand) {
    GameHost& host = Host();
    const NodeHandle root = host.GetRootNode(attacker);
    if (root == nullptr) {
        return -1;
    }
    const std::optional<NodeTransform> hand =
        host.GetWorldTransform(host.FindNode(root, rightHand ? kRightHandNode : kLeftHandNode));
    if (!hand) {
        return -1;
    }
    const std::optional<NodeTransform> body = host.GetWorldTransform(root);
    // Both bearings are taken from the player's position, so the side is the one the player sees,
    // not the attacker's own left or right.
    return HandSideFromBearings(HitBearing(body->position), HitBearing(hand->position));
}

bool IsNearerLeftHand(FormHandle target) {
    GameHost& host = Host();
    if (host.GetRootNode(host.LookupForm(kPlayerFormId)) == nullptr) {
        return false;
    }
    // A target that is no reference has no place to measure from; neither arm is nearer.
    const std::optional<Point3> position = host.GetReferencePosition(target);
    if (!position) {
        return false;
    }
    const float left = ArmDistance(host, RigNode::kLeftArm, *position);
    const float right = ArmDistance(host, RigNode::kRightArm, *position);
    LogMessage("Left Arm Distance: %g - Right Arm Distance: %g", left, right);
    // A tie, including both arm nodes missing, counts as not left.
    return left < right;
}

Point3 BlendImpactOrigin(Point3 impact, Point3 shooter) {
    const float distance = Length(shooter - impact);
    if (distance == 0) {
        return impact;
    }
    const float pull = kBlendPull / distance;
    const Point3 blended = Normalise(impact) * (kBlendTotal - pull) + Normalise(shooter) * pull;
    // Normalising drops the blended length, so only the ratio of the weights matters; the
    // shooter's distance from the world origin is then put back.
    return Normalise(blended) * Length(shooter);
}

ImpactHeight ImpactHeightOffset(float impactZ, float baseZ, float topZ) {
    const float height = topZ - baseZ;
    const float low = static_cast<float>(baseZ + height * kTorsoBottom);
    const float high = static_cast<float>(baseZ + height * kTorsoTop);
    if (impactZ < low) {
        return {HeightBand::kLower, -0.5f};
    }
    if (impactZ < high) {
        // Reached only when low <= impactZ < high, so the divisor is above zero even if base and
        // top coincide. With base 0 and top 120 the torso runs from about 70 to 110, and an impact
        // at 100 gives 0.75 - 0.5 = 0.25.
        return {HeightBand::kTorso, static_cast<float>((impactZ - low) / (high - low) - 0.5)};
    }
    return {HeightBand::kHead, 0.5f};
}

std::optional<ImpactHeight> ImpactHeightOffset(float impactZ) {
    GameHost& host = Host();
    const std::optional<NodeTransform> root = PlayerRootTransform(host);
    const std::optional<NodeTransform> display =
        host.GetWorldTransform(host.GetPlayerRigNode(RigNode::kHmd));
    if (!root || !display) {
        return std::nullopt;
    }
    return ImpactHeightOffset(impactZ, root->position.z, display->position.z);
}

}  // namespace SkyrimVR_Korvane
