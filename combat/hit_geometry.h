#pragma once

#include <optional>

#include "host/host_views.h"

namespace SkyrimVR_Korvane {

// Where a blow or missile came from and how high it struck, as the angle and vertical arguments
// of the directed effects. Bearings are degrees in 0..360 relative to the player's facing: 0
// straight ahead, growing counter-clockwise seen from above (90 left, 180 behind, 270 right).
//
// The single- and double-precision steps below are deliberate: bearings feed the 45-degree
// sectors of the vest pattern, where one unit in the last place can pick the sector.

// Radians to degrees, applied in double precision; each result is then stored as a float.
inline constexpr double kRadiansToDegrees = 57.29577951308232;

// Euler angles of a rotation matrix, in single-precision radians. Only heading and attitude are
// used.
struct EulerAngles {
    float heading = 0;
    float attitude = 0;
    float bank = 0;
};
EulerAngles EulerAnglesOf(const Rotation3& rotation);

// The facing angle (0..360) that a root node rotation gives.
float YawOfRotation(const Rotation3& rotation);
// The bearing of `point` seen from `viewer`, before the viewer's facing is taken off.
float WorldBearing(Point3 viewer, Point3 point);
// A world bearing made relative to a facing angle, wrapped into 0..360.
float RelativeBearing(float worldBearing, float yaw);
// Which side of the attacker's body its hand lies on, from the bearings of body and hand:
// greater than 0 counter-clockwise (the player's left), -1 when the difference wraps past 180
// or is not a number.
int HandSideFromBearings(float bodyBearing, float handBearing);

// The player's facing angle. Callers check that the player's 3D is loaded; without it, 0.
float PlayerYaw();
// The bearing of a world point relative to the player's position and facing; the point's height
// plays no part. Without the player's 3D, 0.
float HitBearing(Point3 point);
// The side of the attacker's weapon hand as the player sees it: greater than 0 on the player's
// left, 0 or less on the right; -1 when the attacker has no 3D or no such hand node.
int AttackerHandSide(FormHandle attacker, bool rightHand);
// True when the target reference is nearer the player's left arm than the right arm (the VR
// rig's arm entries). Logs both squared distances.
bool IsNearerLeftHand(FormHandle target);

// The point an arrow's bearing is taken from: the impact's direction from the world origin,
// drawn toward the shooter's the nearer the shooter stood, at the shooter's distance from the
// origin. When shooter and impact coincide the pull has no finite weight; the impact point
// itself, the limit of the blend as the shooter closes in, is the answer then.
Point3 BlendImpactOrigin(Point3 impact, Point3 shooter);

// Where on the player's body an impact height lies, between the feet (the root node) and the
// head-mounted display.
enum class HeightBand { kLower, kTorso, kHead };
struct ImpactHeight {
    HeightBand band = HeightBand::kLower;
    // -0.5 in the lower band; -0.5 up to just under 0.5 through the torso; 0.5 in the head band
    // (the value spell impacts use there).
    float vertical = -0.5f;
};
ImpactHeight ImpactHeightOffset(float impactZ, float baseZ, float topZ);
// The same against the player's root node and display node; empty when either is missing.
std::optional<ImpactHeight> ImpactHeightOffset(float impactZ);

}  // namespace SkyrimVR_Korvane
