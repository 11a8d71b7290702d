#pragma once

// Arrows, crossbow bolts and spell projectiles are felt where they strike: the head, an arm, the
// shield or weapon in hand, or the body at the height of the impact, from the shooter's side.

#include <cstdint>
#include <optional>
#include <string_view>

#include "host/host_views.h"
#include "host/projectile_records.h"
#include "runtime/platform.h"

namespace SkyrimVR_Korvane {

// Which part of the player a projectile struck.
namespace ImpactLocation {
inline constexpr int32_t kHead = 0;
inline constexpr int32_t kLeftArm = 1;
inline constexpr int32_t kRightArm = 2;
inline constexpr int32_t kLeftHandItem = 3;   // shield or weapon in the left hand
inline constexpr int32_t kRightHandItem = 4;  // the item in the right hand
inline constexpr int32_t kBody = 5;           // spine, thighs, calves
inline constexpr int32_t kUndetermined = 6;   // the starting value
}  // namespace ImpactLocation

// The hook's handler for every projectile impact in the game: decides on the calling (game)
// thread whether the player was struck by an actor's arrow, bolt or spell and where, hands the
// effect to a detached worker, then calls the game's impact routine with the same six values and
// returns its result unchanged.
KORVANE_GAME_CALL uint64_t OnProjectileImpact(void* projectile, void* target, const float* position,
                                              const float* second, int32_t value, bool flag);

// The location a struck node's name gives, compared whole and case-sensitively; empty for a name
// the table does not know.
std::optional<int32_t> LocationOfStruckNode(std::string_view name);
// True for the materials of shields (and the forms their records name).
bool IsShieldMaterial(FormId material, FormId related);
// Works out where the player was struck from a projectile's first impact record, starting from
// `location`, and writes the lines the rules name. Reads the player's slots and hands.
int32_t DetermineImpactLocation(const ProjectileImpactView& impact, int32_t location);

// The player's node positions a worker needs, sampled on the game thread that saw the impact so
// the worker never reads the scene while the game changes it.
struct PlayerPoseSample {
    std::optional<NodeTransform> root;  // the root node: position (the feet) and facing
    std::optional<Point3> display;      // the head-mounted display node
    // Nodes the proximity rule measures, in its order: the rig's left and right nodes, the
    // skeleton's left and right forearms.
    std::optional<Point3> rigLeft;
    std::optional<Point3> rigRight;
    std::optional<Point3> skeletonLeftForearm;
    std::optional<Point3> skeletonRightForearm;
};
PlayerPoseSample SamplePlayerPose();

// Workers: each plays the one effect of an impact (or none without the display node).
void RangedImpactFeedback(Point3 shooterPosition, Point3 impactPosition, int32_t location,
                          const PlayerPoseSample& pose);
void SpellImpactFeedback(FormHandle spell, Point3 shooterPosition, Point3 impactPosition,
                         int32_t location, const PlayerPoseSample& pose);

}  // namespace SkyrimVR_Korvane
