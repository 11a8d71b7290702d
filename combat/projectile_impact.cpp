// Arrows, crossbow bolts and spell projectiles are felt where they strike: the head, an arm, the
// shield or weapon in hand, or the body at the height of the impact, from the shooter's side.

#include "combat/projectile_impact.h"

#include <cmath>
#include <string>

#include "combat/hit_geometry.h"
#include "combat/magic_classification.h"
#include "game/game_knowledge.h"
#include "game/resolved_forms.h"
#include "host/game_addresses.h"
#include "host/host_context.h"
#include "link/effect_playback.h"
#include "runtime/diagnostic_log.h"
#include "runtime/runtime.h"

namespace SkyrimVR_Korvane {
namespace {

using ImpactRoutine = uint64_t(KORVANE_GAME_CALL*)(void*, void*, const float*, const float*,
                                                   int32_t, bool);

// A spell cast with this source came from no hand (the game's instant casts), and spells of
// this type are shout words: neither is felt here.
constexpr int32_t kInstantCastingSource = 3;
constexpr int32_t kShoutSpellType = 11;
// Weapon-type codes 10 to 19 behave as 0 to 9.
constexpr uint8_t kBow = 7;
constexpr uint8_t kCrossbow = 9;
// The proximity rule's reach, in game units; exactly this far still counts.
constexpr float kProximity = 20.0f;

struct NodeLocation {
    const char* name;
    int32_t location;
};
// A node whose name is missing from this table leaves the location as it was, so a hit that
// started as kUndetermined goes on to the proximity and height rules. Spine, thighs and calves all
// share kBody because the height of the impact, not the bone, then picks the effect.
constexpr NodeLocation kStruckNodes[] = {
    {"NPC Head [Head]", ImpactLocation::kHead},
    {"NPC L UpperArm [LUar]", ImpactLocation::kLeftArm},
    {"NPC L Forearm [LLar]", ImpactLocation::kLeftArm},
    {"NPC L Hand [LHnd]", ImpactLocation::kLeftArm},
    {"NPC R UpperArm [RUar]", ImpactLocation::kRightArm},
    {"NPC R Forearm [RLar]", ImpactLocation::kRightArm},
    {"NPC R Hand [RHnd]", ImpactLocation::kRightArm},
    {"NPC Spine2 [Spn2]", ImpactLocation::kBody},
    {"NPC L Calf [LClf]", ImpactLocation::kBody},
    {"NPC R Calf [RClf]", ImpactLocation::kBody},
    {"NPC Spine1 [Spn1]", ImpactLocation::kBody},
    {"NPC L Thigh [LThg]", ImpactLocation::kBody},
    {"NPC R Thigh [RThg]", ImpactLocation::kBody},
    {"NPC Spine [Spn0]", ImpactLocation::kBody},
};

constexpr FormId kShieldMaterials[] = {0x00016978, 0x00016979};
// Compared with the id of the form the material's record names, not with the material's own id;
// the two lists are not interchangeable.
constexpr FormId kShieldMaterialRelatedForms[] = {0x000363AB, 0x000363AA};

// Compared with the name of the node two levels above a struck weapon to tell the left copy from
// the right.
constexpr const char* kLeftHandNode = "NPC L Hand [LHnd]";
// The two forearm names are searched for under the player's root node when the pose is sampled,
// and must match the skeleton's spelling.
constexpr const char* kLeftForearmNode = "NPC L Forearm [LLar]";
constexpr const char* kRightForearmNode = "NPC R Forearm [RLar]";

// An empty type, as for a projectile with no readable weapon type, counts as neither.
bool IsBowOrCrossbow(std::optional<uint8_t> weaponType) {
    if (!weaponType) {
        return false;
    }
    // Folds the second range onto the first: 17 becomes 7, a bow, and 19 becomes 9, a crossbow. A
    // code of 20 or more stays as it is and matches neither.
    const uint8_t kind = *weaponType >= 10 && *weaponType <= 19 ? *weaponType - 10 : *weaponType;
    return kind == kBow || kind == kCrossbow;
}

Point3 ToPoint(const float* values) {
    return {values[0], values[1], values[2]};
}

// Passes a missing transform on as an empty point, so that callers can tell an absent node from
// one at the origin.
std::optional<Point3> PositionOf(GameHost& host, NodeHandle node) {
    const std::optional<NodeTransform> transform = host.GetWorldTransform(node);
    return transform ? std::optional<Point3>(transform->position) : std::nullopt;
}

float Distance(Point3 a, Point3 b) {
    const float x = a.x - b.x;
    const float y = a.y - b.y;
    const float z = a.z - b.z;
    return std::sqrt(x * x + y * y + z * z);
}

// Direction of the point as seen from the player: the world bearing from the root node to the
// point, taken relative to the way the root faces. Without a root there is no facing to measure
// against and the bearing is 0.
float BearingFromPose(const PlayerPoseSample& pose, Point3 point) {
    if (!pose.root) {
        return 0.0f;
    }
    return RelativeBearing(WorldBearing(pose.root->position, point),
                           YawOfRotation(pose.root->rotation));
}

// The arm the proximity rule finds: true for the player's left, false for the right; empty when
// no node lies near enough.
std::optional<bool> NearArm(const PlayerPoseSample& pose, Point3 impact) {
    // Order decides, not closeness: the first node within reach wins. With the rig's left node 18
    // units away and its right node 5 units away, the answer is still left.
    const std::pair<const std::optional<Point3>*, bool> order[] = {
        {&pose.rigLeft, true},
        {&pose.rigRight, false},
        {&pose.skeletonLeftForearm, true},
        {&pose.skeletonRightForearm, false},
    };
    for (const auto& [node, left] : order) {
        // An empty position is skipped before it is read, so a node that could not be sampled
        // never matches.
        if (*node && Distance(**node, impact) <= kProximity) {
            return left;
        }
    }
    return std::nullopt;
}

// The game's left and right as the vest has them: swapped in left-handed mode.
bool SwapHands() {
    // The workers ask this when they play the effect, not when the impact is decided.
    return Knowledge().LeftHandedMode != 0;
}

// Decides on the game thread; starts a worker when the player was struck by an actor's arrow,
// bolt or spell.
void DecideProjectileImpact(void* projectileObject, void* targetObject, const float* position) {
    // Each early return below means nothing is felt; the caller runs the game's own routine either
    // way. No check may be moved behind the worker's start, because the worker plays without
    // repeating them.
    GameHost& host = Host();
    const auto projectile = static_cast<FormHandle>(projectileObject);
    const std::optional<ProjectileView> view = host.GetProjectile(projectile);
    if (!view) {
        return;
    }
    const FormHandle player = host.LookupForm(kPlayerFormId);
    if (player == nullptr || static_cast<FormHandle>(targetObject) != player) {
        return;
    }
    bool qualifyingSpell = false;
    // The casting source is tested first since it needs no lookup. A spell whose record cannot be
    // read does not qualify, as its type could not be ruled out as a shout.
    if (view->spell != nullptr && view->castingSource != kInstantCastingSource) {
        const std::optional<MagicItemView> spell = host.GetMagicItem(view->spell);
        qualifyingSpell = spell && spell->spellType != kShoutSpellType;
    }
    // Logged before the shooter is checked, so this line can appear for a hit that ends up playing
    // nothing.
    if (qualifyingSpell) {
        LogMessage("Spell hit on player. FormId: %x ShooterHandle:%x", host.GetFormId(view->spell),
                   view->shooterHandle);
    }
    if (view->shooterHandle == 0 || position == nullptr) {
        return;
    }
    const Point3 impact = ToPoint(position);
    const FormHandle shooter = host.LookupReferenceByHandle(view->shooterHandle);
    // Only another actor counts as a shooter: a projectile from a form that is not an actor, or
    // from the player, stops here.
    if (shooter == nullptr || host.GetFormType(shooter) != FormType::kActor || shooter == player) {
        return;
    }
    // Needs both a bow or crossbow type and an actual weapon form. When a projectile has these and
    // a qualifying spell as well, the ranged effect is the one played.
    const bool ranged = IsBowOrCrossbow(view->weaponType) && view->weapon != nullptr;
    if (!ranged && !qualifyingSpell) {
        return;
    }
    // Stays undetermined when the projectile has no impact record; the worker then tries the
    // nearest arm and after it the height.
    int32_t location = ImpactLocation::kUndetermined;
    if (view->firstImpact) {
        location = DetermineImpactLocation(*view->firstImpact, location);
        LogMessage("Impact Material FormId: %x hitLocation: %d",
                   host.GetFormId(view->firstImpact->material), location);
    }
    // If the shooter's position cannot be read, the impact point stands in for it, so the worker
    // always receives a usable point.
    const Point3 shooterPosition = host.GetReferencePosition(shooter).value_or(impact);
    const PlayerPoseSample pose = SamplePlayerPose();
    if (ranged) {
        // Captured by value because the worker is detached and may still run after this function
        // and its locals are gone.
        SpawnDetached([shooterPosition, impact, location, pose] {
            RangedImpactFeedback(shooterPosition, impact, location, pose);
        });
    } else {
        // Copied out of the view, which is a local and does not outlive this call.
        const FormHandle spell = view->spell;
        SpawnDetached([spell, shooterPosition, impact, location, pose] {
            SpellImpactFeedback(spell, shooterPosition, impact, location, pose);
        });
    }
}

}  // namespace

std::optional<int32_t> LocationOfStruckNode(std::string_view name) {
    for (const NodeLocation& node : kStruckNodes) {
        if (name == node.name) {
            return node.location;
        }
    }
    return std::nullopt;
}

// Either match is enough: the material in the first list or the related form in the second.
bool IsShieldMaterial(FormId material, FormId related) {
    for (FormId shield : kShieldMaterials) {
        if (material == shield) {
            return true;
        }
    }
    for (FormId shield : kShieldMaterialRelatedForms) {
        if (related == shield) {
            return true;
        }
    }
    return false;
}

// Tries the sources in a fixed order: without a node only the material can answer; otherwise the
// shield slot, then the node's name, then the weapon slots, whose answer replaces the name's.
// Whatever finds nothing keeps the location passed in.
int32_t DetermineImpactLocation(const ProjectileImpactView& impact, int32_t location) {
    GameHost& host = Host();
    const NodeHandle struck = impact.node;
    if (struck == nullptr) {
        if (impact.material != nullptr &&
            IsShieldMaterial(host.GetFormId(impact.material),
                             host.GetFormId(impact.materialRelated))) {
            LogMessage("Projectile hit on Shield");
            return ImpactLocation::kLeftHandItem;
        }
        return location;
    }

    const std::optional<BipedSlotView> shield = host.GetPlayerBipedSlot(BipedSlot::kShield);
    if (shield && shield->object != nullptr && shield->object == struck) {
        const FormHandle item = shield->item;
        // The object in the shield slot counts as a shield only if its item is armour, passes the
        // armour query and carries the shield keyword. Anything else there returns the starting
        // location, without trying the name or the weapon slots.
        if (item != nullptr && host.GetFormType(item) == FormType::kArmor &&
            host.PassesArmorQuery(item) && CarriesKeyword(item, Knowledge().ShieldKeyword)) {
            LogMessage("Projectile hit on Shield");
            return ImpactLocation::kLeftHandItem;
        }
        return location;
    }

    // Names with a quote or a path separator are not the skeleton's; they are not looked up.
    const std::optional<std::string> name = host.GetNodeName(struck);
    if (name && name->find('"') == std::string::npos && name->find('/') == std::string::npos) {
        LogMessage("Projectile hit on Node: %s", name->c_str());
        location = LocationOfStruckNode(*name).value_or(location);
    }

    // The last slot is included and the loop does not stop at a match, so if several slots held
    // the struck object, the last one that sets a location would decide.
    for (uint32_t index = BipedSlot::kFirstWeapon; index <= BipedSlot::kLastWeapon; ++index) {
        const std::optional<BipedSlotView> slot = host.GetPlayerBipedSlot(index);
        if (!slot || slot->object == nullptr || slot->object != struck || slot->item == nullptr ||
            host.GetFormType(slot->item) != FormType::kWeapon) {
            continue;
        }
        const FormId weapon = host.GetFormId(slot->item);
        const PlayerHandsView hands = host.GetPlayerHandsForImpact();
        // Compares form ids, so two copies of one weapon look the same here and both flags become
        // true. If neither hand holds the weapon, the location stays as the name left it.
        const bool inLeft = hands.left != nullptr && host.GetFormId(hands.left) == weapon;
        const bool inRight = hands.right != nullptr && host.GetFormId(hands.right) == weapon;
        if (inLeft && inRight) {
            // The same weapon in both hands: the hand this copy hangs under tells them apart.
            const NodeHandle hand = host.GetNodeParent(host.GetNodeParent(slot->object));
            const std::optional<std::string> handName =
                hand != nullptr ? host.GetNodeName(hand) : std::nullopt;
            // A hand node that is missing, unnamed or named otherwise counts as the right hand.
            location = handName && *handName == kLeftHandNode ? ImpactLocation::kLeftHandItem
                                                              : ImpactLocation::kRightHandItem;
        } else if (inRight) {
            location = ImpactLocation::kRightHandItem;
        } else if (inLeft) {
            location = ImpactLocation::kLeftHandItem;
        }
        // Only for the log; the location is already settled for this slot.
        if (host.GetNodeName(slot->object)) {
            const NodeHandle parent = host.GetNodeParent(slot->object);
            const std::optional<std::string> parentName =
                parent != nullptr ? host.GetNodeName(parent) : std::nullopt;
            LogMessage("Projectile hit on Weapon. Parent: %s",
                       parentName ? parentName->c_str() : "null");
        }
    }
    return location;
}

// Nodes that cannot be found leave their fields empty rather than failing the sample. The workers
// check for this: no display means no effect, no root means heading and base height of 0, and an
// empty arm node is skipped.
PlayerPoseSample SamplePlayerPose() {
    GameHost& host = Host();
    PlayerPoseSample pose;
    const NodeHandle root = host.GetRootNode(host.LookupForm(kPlayerFormId));
    pose.root = host.GetWorldTransform(root);
    pose.display = PositionOf(host, host.GetPlayerRigNode(RigNode::kHmd));
    pose.rigLeft = PositionOf(host, host.GetPlayerRigNode(RigNode::kLeftHand));
    pose.rigRight = PositionOf(host, host.GetPlayerRigNode(RigNode::kRightHand));
    if (root != nullptr) {
        pose.skeletonLeftForearm = PositionOf(host, host.FindNode(root, kLeftForearmNode));
        pose.skeletonRightForearm = PositionOf(host, host.FindNode(root, kRightForearmNode));
    }
    return pose;
}

namespace {

// What an arrow or a spell plays where it struck: the arms and the held items by their own
// effects, the rest of the body by height. Only a spell is turned towards where it struck the head.
struct ImpactEffects {
    // Also the effect for the head, so head and body differ only in direction and height.
    std::string body;
    // The caller has already exchanged the two arms for left-handed mode; exchanging them again
    // would undo it.
    std::string leftArm;
    std::string rightArm;
    bool headDirected;
};

// Plays one effect per call. The pose must have its display position, which the height rule reads
// unchecked; both callers return early without it.
void PlayImpactByLocation(const ImpactEffects& effects, int32_t location,
                          const PlayerPoseSample& pose, Point3 impactPosition, float heading,
                          float base, bool swap) {
    // Shared by the two ways to reach the head: a struck head node, and an impact whose height
    // falls in the head band.
    const auto playHead = [&] {
        if (effects.headDirected) {
            PlayEffectDirectional(FeltFeature::kArrowsAndSpells, effects.body, heading, 0.5f);
        } else {
            PlayEffect(FeltFeature::kArrowsAndSpells, effects.body);
        }
    };
    switch (location) {
        case ImpactLocation::kHead:
            playHead();
            return;
        case ImpactLocation::kLeftArm:
            PlayEffect(FeltFeature::kArrowsAndSpells, effects.leftArm);
            return;
        case ImpactLocation::kRightArm:
            PlayEffect(FeltFeature::kArrowsAndSpells, effects.rightArm);
            return;
        case ImpactLocation::kLeftHandItem:
            // Unlike the arm effects, the block effects are named here, so the swap is applied
            // here: in left-handed mode location 3 plays PlayerBlockRight.
            PlayEffect(FeltFeature::kArrowsAndSpells,
                       swap ? "PlayerBlockRight" : "PlayerBlockLeft");
            return;
        case ImpactLocation::kRightHandItem:
            PlayEffect(FeltFeature::kArrowsAndSpells,
                       swap ? "PlayerBlockLeft" : "PlayerBlockRight");
            return;
        case ImpactLocation::kBody:
            break;
        default:
            // Only an undetermined hit is measured against the arms. A struck spine or leg node
            // goes straight to the height rule, even with a hand within reach.
            if (const std::optional<bool> left = NearArm(pose, impactPosition)) {
                PlayEffect(FeltFeature::kArrowsAndSpells,
                           *left ? effects.leftArm : effects.rightArm);
                return;
            }
            break;
    }
    // Places the impact between the root's height and the display's. The lower band plays at a
    // fixed -0.5, the torso at the offset worked out here, and the head as a struck head node
    // would.
    const ImpactHeight height = ImpactHeightOffset(impactPosition.z, base, pose.display->z);
    switch (height.band) {
        case HeightBand::kLower:
            PlayEffectDirectional(FeltFeature::kArrowsAndSpells, effects.body, heading, -0.5f);
            break;
        case HeightBand::kTorso:
            PlayEffectDirectional(FeltFeature::kArrowsAndSpells, effects.body, heading,
                                  height.vertical);
            break;
        case HeightBand::kHead:
            playHead();
            break;
    }
}

}  // namespace

void RangedImpactFeedback(Point3 shooterPosition, Point3 impactPosition, int32_t location,
                          const PlayerPoseSample& pose) {
    if (!pose.display) {
        return;
    }
    // The blended point serves the heading only; the height and the proximity rule use the true
    // impact point. That is why the log line takes X and Y from one and Z from the other.
    const Point3 origin = BlendImpactOrigin(impactPosition, shooterPosition);
    const float heading = BearingFromPose(pose, origin);
    const float base = pose.root ? pose.root->position.z : 0.0f;
    LogMessage(
        "Player got hit with a projectile. Heading:%g Projectile X:%g Y:%g Z:%g PlayerHMD Z: %g "
        "PlayerBase Z: %g",
        heading, origin.x, origin.y, impactPosition.z, pose.display->z, base);
    const bool swap = SwapHands();
    // Only the arm names are exchanged here; the swap flag is passed on for the block effects.
    PlayImpactByLocation({"Ranged", swap ? "RangedRightArm" : "RangedLeftArm",
                          swap ? "RangedLeftArm" : "RangedRightArm", false},
                         location, pose, impactPosition, heading, base, swap);
}

void SpellImpactFeedback(FormHandle spell, Point3 shooterPosition, Point3 impactPosition,
                         int32_t location, const PlayerPoseSample& pose) {
    (void)shooterPosition;  // a spell's direction comes from where it struck
    if (!pose.display) {
        return;
    }
    const float heading = BearingFromPose(pose, impactPosition);
    const float base = pose.root ? pose.root->position.z : 0.0f;
    LogMessage(
        "Player got hit with a spell projectile. FormId: %x. Heading:%g Projectile X:%g Y:%g Z:%g "
        "PlayerHMD Z: %g PlayerBase Z: %g",
        Host().GetFormId(spell), heading, impactPosition.x, impactPosition.y, impactPosition.z,
        pose.display->z, base);
    const std::string name = MagicEffectNameForSpell(spell);
    const bool swap = SwapHands();
    // Both arm names are derived from the body effect's name, so the three belong to the same kind
    // of magic. The closing true gives a head hit its heading.
    PlayImpactByLocation({name, swap ? RightArmMagicName(name) : LeftArmMagicName(name),
                          swap ? LeftArmMagicName(name) : RightArmMagicName(name), true},
                         location, pose, impactPosition, heading, base, swap);
}

KORVANE_GAME_CALL uint64_t OnProjectileImpact(void* projectile, void* target, const float* position,
                                              const float* second, int32_t value, bool flag) {
    // Nothing may unwind into the game's code, which has no frames the unwinder knows.
    try {
        // Runs before the game's routine, so the projectile is read as it stands before that
        // routine handles the impact.
        DecideProjectileImpact(projectile, target, position);
    } catch (...) {
    }
    const auto routine =
        reinterpret_cast<ImpactRoutine>(GameAddress(GameOffset::kProjectileImpactRoutine));
    // Reached after a swallowed exception too, so a failure in the feedback never costs the game
    // its own handling of the impact.
    return routine(projectile, target, position, second, value, flag);
}

}  // namespace SkyrimVR_Korvane
