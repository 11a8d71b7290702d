// Every blow on the player is felt from where it came: a sword from the left on the left, a
// wolf's bite from behind on the back, a giant's club, a shout; and the player's own punches and
// shield bashes on the arms.

#include "combat/hit_events.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <string>

#include "combat/element_hits.h"
#include "combat/hit_geometry.h"
#include "combat/magic_classification.h"
#include "game/game_knowledge.h"
#include "game/resolved_forms.h"
#include "host/host_context.h"
#include "link/effect_playback.h"
#include "runtime/diagnostic_log.h"
#include "runtime/runtime.h"

namespace SkyrimVR_Korvane {
namespace {

// The game's weapon-type byte; codes 10 to 19 mean the same as 0 to 9.
[[maybe_unused]] constexpr uint8_t kHandToHand = 0;  // named for the table it starts
// These codes are compared after taking the remainder by kWeaponKinds, so 7 and 17 are both bows.
constexpr uint8_t kBow = 7;
constexpr uint8_t kStaff = 8;
constexpr uint8_t kCrossbow = 9;
// Serves as the size of kMeleeKinds and as the divisor that folds the second run of codes onto it,
// so the two must change together.
constexpr uint8_t kWeaponKinds = 10;

// The text goes to the log. The left or right name is picked by the sign that AttackerHandSide
// returns, positive for left, and not directly by the hand that held the weapon.
struct MeleeKind {
    const char* text;
    const char* left;
    const char* right;
};

// By weapon type 0 to 9. Bows and crossbows never reach this table; their rows are the staff's.
constexpr MeleeKind kMeleeKinds[kWeaponKinds] = {
    {"Hand to Hand", "MeleeFist", "MeleeFist"},
    {"One Hand Sword", "MeleeSwordLeft", "MeleeSwordRight"},
    {"One Hand Dagger", "MeleeDaggerLeft", "MeleeDaggerRight"},
    {"One Hand Axe", "MeleeAxeLeft", "MeleeAxeRight"},
    {"One Hand Mace", "MeleeMaceLeft", "MeleeMaceRight"},
    {"Two Hand Sword", "Melee2HSwordLeft", "Melee2HSwordRight"},
    {"Two Hand Axe", "Melee2HAxeLeft", "Melee2HAxeRight"},
    {"Some unknown weapon.", "MeleeSwordLeft", "MeleeSwordRight"},
    {"Some unknown weapon.", "MeleeSwordLeft", "MeleeSwordRight"},
    {"Some unknown weapon.", "MeleeSwordLeft", "MeleeSwordRight"},
};

// Compared with the event's source identifier. A giant's blow with a weapon that is not listed
// here plays nothing.
constexpr FormId kGiantClubs[] = {0x000461DA, 0x000C334F, 0x000CDEC9};
// Used twice: as the giant's row in the creature table, and in PlayMeleeHit to tell a giant from
// other armed attackers.
constexpr FormId kGiantBodyPartData = 0x000517AB;

// Where a creature row's identifier lives.
enum class Plugin { kBase, kDragonborn, kDawnguard };

// Identifiers from the two add-ons depend on the load order and cannot be constants, so a row
// stores the plugin and the local part, and CreatureRowId completes it at each lookup.
struct CreatureRow {
    Plugin plugin;
    uint32_t id;  // the whole identifier for the base game, the lower 24 bits otherwise
    const char* effect;
};

// Tested in this order, first match wins. The giant's row is decided by the source (below).
constexpr CreatureRow kCreatures[] = {
    {Plugin::kBase, 0x0000001D, "UnarmedDefault"},
    {Plugin::kBase, 0x00013492, "UnarmedDragon"},
    {Plugin::kDragonborn, 0x01BC4A, "UnarmedDragon"},
    {Plugin::kBase, 0x00017929, "UnarmedFrostbiteSpider"},
    {Plugin::kBase, 0x00020E26, "UnarmedSabreCat"},
    {Plugin::kBase, 0x000264EF, "UnarmedSkeever"},
    {Plugin::kBase, 0x00040C6A, "UnarmedSlaughterfish"},
    {Plugin::kBase, 0x00042529, "UnarmedWisp"},
    {Plugin::kBase, 0x00043592, "UnarmedDragonPriest"},
    {Plugin::kBase, 0x00048C13, "UnarmedDraugr"},
    {Plugin::kBase, 0x0004FBF5, "UnarmedWolf"},
    {Plugin::kBase, kGiantBodyPartData, "UnarmedGiant"},
    {Plugin::kBase, 0x000538F9, "UnarmedIceWraith"},
    {Plugin::kBase, 0x00059060, "UnarmedChaurus"},
    {Plugin::kBase, 0x00059255, "UnarmedMammoth"},
    {Plugin::kBase, 0x0005B2E9, "UnarmedFrostAtronach"},
    {Plugin::kBase, 0x0005DDA2, "UnarmedFalmer"},
    {Plugin::kBase, 0x00060716, "UnarmedHorse"},
    {Plugin::kBase, 0x0006B7C9, "UnarmedStormAtronach"},
    {Plugin::kBase, 0x00076B30, "UnarmedElk"},
    {Plugin::kBase, 0x0007874D, "UnarmedDwarvenSphere"},
    {Plugin::kBase, 0x000800EC, "UnarmedDwarvenSteam"},
    {Plugin::kBase, 0x00081C7A, "UnarmedDwarvenSpider"},
    {Plugin::kBase, 0x000868FC, "UnarmedBear"},
    {Plugin::kBase, 0x0008691C, "UnarmedFlameAtronach"},
    {Plugin::kBase, 0x00086F43, "UnarmedWitchlight"},
    {Plugin::kBase, 0x0008CA6B, "UnarmedHorker"},
    {Plugin::kBase, 0x00092C93, "UnarmedTroll"},
    {Plugin::kBase, 0x00097242, "UnarmedHagraven"},
    {Plugin::kBase, 0x000A0420, "UnarmedSpriggan"},
    {Plugin::kBase, 0x000BA549, "UnarmedMudcrab"},
    {Plugin::kBase, 0x000CDD85, "UnarmedWerewolf"},
    {Plugin::kDawnguard, 0x005205, "UnarmedChaurusFlyer"},
    {Plugin::kDawnguard, 0x00A2C7, "UnarmedGargoyle"},
    {Plugin::kDawnguard, 0x00283A, "UnarmedGargoyle"},
    {Plugin::kDragonborn, 0x017F53, "UnarmedRiekling"},
    {Plugin::kDragonborn, 0x019AD2, "UnarmedScrib"},
    {Plugin::kDragonborn, 0x01DCBC, "UnarmedSeeker"},
    {Plugin::kDragonborn, 0x01E2A3, "UnarmedMountedRiekling"},
    {Plugin::kDragonborn, 0x01FEB9, "UnarmedNetch"},
    {Plugin::kDragonborn, 0x028537, "UnarmedBenthicLurker"},
};

// A shout word's spell.
constexpr int32_t kShoutSpellType = 11;
// The one weapon of the throwing mod that is felt like any other.
constexpr uint32_t kThrowableWeapon = 0x09EF6B;

// Creature blows: height over the player's feet per unit of vertical offset, from the attacker's
// root or from its head node; above this offset the head is struck too.
constexpr float kRootHeightScale = 50.0f;
constexpr float kHeadHeightScale = 80.0f;
constexpr float kHeadHitOffset = 0.495f;
constexpr const char* kHeadPartName = "Head";

// The remainder alone would take 27 for a bow, so the second test limits it to codes below 20,
// which leaves 7 and 17.
bool IsBow(const WeaponView& weapon) {
    return weapon.weaponType % kWeaponKinds == kBow && weapon.weaponType < 2 * kWeaponKinds;
}
// True for 9 and 19, by the same two tests as IsBow.
bool IsCrossbow(const WeaponView& weapon) {
    return weapon.weaponType % kWeaponKinds == kCrossbow && weapon.weaponType < 2 * kWeaponKinds;
}

// Codes of 20 and above have no meaning here and get the staff's row, so the index stays within
// the table. Code 13 becomes row 3, the one-hand axe.
const MeleeKind& MeleeKindOf(const WeaponView& weapon) {
    if (weapon.weaponType >= 2 * kWeaponKinds) {
        return kMeleeKinds[kStaff];
    }
    return kMeleeKinds[weapon.weaponType % kWeaponKinds];
}

FormId CreatureRowId(const CreatureRow& row) {
    // There is no default case, so a compiler that warns about unhandled enumerators can point
    // here when a plugin is added.
    switch (row.plugin) {
        case Plugin::kDragonborn:
            return DragonbornFormId(row.id);
        case Plugin::kDawnguard:
            return DawnguardFormId(row.id);
        case Plugin::kBase:
            break;
    }
    return row.id;
}

// Rejects infinities as well as values that are not numbers; either would spread into the bearing
// and the vertical offset.
bool IsFinite(Point3 point) {
    return std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z);
}

bool IsFinite(const Rotation3& rotation) {
    for (const auto& row : rotation.m) {
        for (const float value : row) {
            if (!std::isfinite(value)) {
                return false;
            }
        }
    }
    return true;
}

// Where a reference's loaded 3D stands; empty without 3D. A root at a place that is not a number
// counts as no 3D: nothing could be turned toward it.
std::optional<Point3> RootPosition(GameHost& host, FormHandle reference) {
    const std::optional<NodeTransform> root = host.GetWorldTransform(host.GetRootNode(reference));
    // The rotation is checked although only the position is returned, so a broken rotation also
    // makes PlayHitOnPlayer treat the attacker as unusable.
    if (!root || !IsFinite(root->position) || !IsFinite(root->rotation)) {
        return std::nullopt;
    }
    return root->position;
}

// A null form gives an empty view without asking the host, so the result of a failed lookup or an
// empty hand can be passed in directly.
std::optional<WeaponView> WeaponOf(GameHost& host, FormHandle form) {
    return form == nullptr ? std::nullopt : host.GetWeapon(form);
}

// Everything the branches of one hit on the player by another actor share.
struct ActorHit {
    // A reference to the event being handled, so this struct must not outlive the handler's call.
    const TESHitEvent& event;
    FormHandle player;
    FormHandle attacker;
    // PlayHitOnPlayer fills this struct by position. The two roots have the same type, so swapping
    // them here or there would still compile and would turn every height upside down.
    Point3 playerRoot;
    Point3 attackerRoot;
    // Worked out once from the attacker's root and shared by the directed effects of this hit.
    float bearing;
};

void PlayBlocked(GameHost& host, FormHandle player) {
    const FormHandle left = host.GetEquippedObject(player, true);
    if (left != nullptr && !host.GetWeapon(left)) {
        LogMessage("Play blocked vibration on left arm");
        PlayEffect(FeltFeature::kBlows, "PlayerBlockRight");
        return;
    }
    LogMessage("Play blocked vibration on right arm");
    PlayEffect(FeltFeature::kBlows, "PlayerBlockLeft");
}

// U: claws, teeth and fists, felt at the height of the attacker's head when it has one.
void PlayUnarmedHit(GameHost& host, const ActorHit& hit) {
    const FormHandle race = host.GetRace(hit.attacker);
    const FormHandle bodyParts = race == nullptr ? nullptr : host.GetBodyPartData(race);
    LogMessage("Unarmed effect from formId: %x BodypartData:%x",
               host.GetFormId(host.GetActorBase(hit.attacker)), host.GetFormId(bodyParts));
    // The fallback height, taken between the two roots: an attacker standing 25 units higher gives
    // 0.5, one standing lower gives a negative value. It stays in force unless a usable head node
    // is found below.
    float vertical = (hit.attackerRoot.z - hit.playerRoot.z) / kRootHeightScale;
    // Without body part data there is neither a head node nor a creature row to look up. The
    // return also skips the extra head effect, however high the attacker stands.
    if (bodyParts == nullptr) {
        PlayEffectDirectional(FeltFeature::kBlows, "Bite", hit.bearing, vertical);
        return;
    }
    const NodeHandle root = host.GetRootNode(hit.attacker);
    // The loop runs on after a match, so if several parts qualify, the last one with a usable
    // height decides.
    for (uint32_t index = 0; index < kBodyPartCount; ++index) {
        const std::optional<BodyPartView> part = host.GetBodyPart(bodyParts, index);
        // Empty slots, other parts and a head without a node name are passed over; the last would
        // leave nothing to search for in the attacker's 3D.
        if (!part || part->name != kHeadPartName || part->nodeName.empty()) {
            continue;
        }
        const std::optional<NodeTransform> head =
            host.GetWorldTransform(host.FindNode(root, part->nodeName.c_str()));
        // A head at no real height tells nothing; the root's height stands.
        if (head && std::isfinite(head->position.z)) {
            vertical = (head->position.z - hit.playerRoot.z) / kHeadHeightScale;
        }
    }
    // The source goes along with the body part data because a giant's row depends on both: its
    // stomp arrives as an explosion.
    PlayEffectDirectional(FeltFeature::kBlows,
                          CreatureEffectName(host.GetFormId(bodyParts), hit.event.source),
                          hit.bearing, vertical);
    // Added to the creature's own effect, with the same bearing and height. An offset of exactly
    // 0.495 does not count.
    if (vertical > kHeadHitOffset) {
        PlayEffectDirectional(FeltFeature::kBlows, "UnarmedHead", hit.bearing, vertical);
    }
}

// M: a weapon blow, by the kind of weapon and the side of the hand that swung it.
void PlayMeleeHit(GameHost& host, const ActorHit& hit, FormHandle source,
                  const std::optional<WeaponView>& sourceWeapon, FormHandle right,
                  FormHandle left) {
    const std::optional<WeaponView> rightWeapon = WeaponOf(host, right);
    const std::optional<WeaponView> leftWeapon = WeaponOf(host, left);
    // Comes before the source is considered, so an attacker with a bow in the left hand plays
    // nothing here, not even for an unarmed blow.
    if (leftWeapon && IsBow(*leftWeapon)) {
        return;
    }
    // The source decides if it is a weapon, then the right hand, then the left. It stays empty
    // when none of them holds a weapon, which the unarmed test below relies on.
    std::optional<WeaponView> used;
    bool rightHand = true;
    if (sourceWeapon) {
        used = sourceWeapon;
        // The left hand is chosen only if the source is the left hand's weapon and not also the
        // right hand's. With the same weapon form in both hands the two cannot be told apart, and
        // the right is assumed.
        rightHand = !(source != right && source == left && leftWeapon);
    } else if (rightWeapon) {
        used = rightWeapon;
    } else if (leftWeapon) {
        used = leftWeapon;
        rightHand = false;
    }
    const uint32_t flags = hit.event.flags;
    // An unarmed source wins over the equipped weapon, so a kick or bite from an armed attacker is
    // still felt as unarmed. The second test also guards the uses of the weapon further down.
    if (hit.event.source == kUnarmedFormId || !used) {
        PlayUnarmedHit(host, hit);
        return;
    }
    // A crossbow as the source was already turned away in PlayActorHit, so this catches one that
    // was picked from the attacker's hands.
    if (IsCrossbow(*used)) {
        return;
    }
    // Only a bow in the right hand can still get here, since PlayActorHit returns for a bow as the
    // source and the test above for one in the left hand. The blow is then felt as unarmed.
    if (IsBow(*used)) {
        PlayUnarmedHit(host, hit);
        return;
    }
    const FormHandle race = host.GetRace(hit.attacker);
    // Ends a giant's armed blow before the flags are read, so power attacks and bashes by giants
    // do not get the general names.
    if (race != nullptr && host.GetFormId(host.GetBodyPartData(race)) == kGiantBodyPartData) {
        if (std::find(std::begin(kGiantClubs), std::end(kGiantClubs), hit.event.source) !=
            std::end(kGiantClubs)) {
            const int side = AttackerHandSide(hit.attacker, rightHand);
            PlayEffectDirectional(FeltFeature::kBlows,
                                  side > 0 ? "GiantClubLeft" : "GiantClubRight", hit.bearing, 0);
        }
        return;
    }
    const char* name = nullptr;
    // The power attack is tested first, so a hit that carries both flags is a power attack.
    // Neither name has a side, which is why the attacker's hand is worked out only in the last
    // branch.
    if ((flags & HitFlag::kPowerAttack) != 0) {
        LogMessage("power attack vibration on vest");
        name = "MeleePowerAttack";
    } else if ((flags & HitFlag::kBash) != 0) {
        LogMessage("melee bash vibration on vest");
        name = "MeleeBash";
    } else {
        const int side = AttackerHandSide(hit.attacker, rightHand);
        LogMessage("melee vibration on vest from:%d", side);
        const MeleeKind& kind = MeleeKindOf(*used);
        LogMessage("%s", kind.text);
        name = side > 0 ? kind.left : kind.right;
    }
    PlayEffectDirectional(FeltFeature::kBlows, name, hit.bearing, 0);
    // Evens for a power attack and one in eleven for the rest, bashes included. Both draws need
    // the upper bound to be included.
    const bool headHit = (flags & HitFlag::kPowerAttack) != 0 ? RandomInRange(0, 1) == 1
                                                              : RandomInRange(0, 10) == 10;
    if (headHit) {
        PlayEffectDirectional(FeltFeature::kBlows, "MeleeHead", hit.bearing, 0);
    }
}

// C: another actor with loaded 3D struck the player.
void PlayActorHit(GameHost& host, const ActorHit& hit) {
    // Asked on every hit by another actor with loaded 3D, before any early return, although the
    // answer matters only for explosions further down.
    const bool gate = host.ExplosionGate(hit.player, hit.attacker);
    const FormHandle source = host.LookupForm(hit.event.source);
    const std::optional<WeaponView> sourceWeapon = WeaponOf(host, source);
    // Has to come before the equipped objects are read: a bow or crossbow as the source must not
    // be felt a second time as a blow.
    if (sourceWeapon && (IsBow(*sourceWeapon) || IsCrossbow(*sourceWeapon))) {
        return;  // felt where the arrow or bolt strikes
    }
    const FormHandle right = host.GetEquippedObject(hit.attacker, false);
    const FormHandle left = host.GetEquippedObject(hit.attacker, true);
    const FormType sourceType = host.GetFormType(source);
    // A source that cannot be looked up is logged with type -1, which sets it apart from real form
    // types.
    LogMessage("SourceForm:%x SourceType:%d - LeftEquippedObject:%x RightEquippedObject:%x",
               hit.event.source, source == nullptr ? -1 : static_cast<int>(sourceType),
               host.GetFormId(left), host.GetFormId(right));
    if (source != nullptr) {
        const std::optional<MagicItemView> spell =
            sourceType == FormType::kSpell ? host.GetMagicItem(source) : std::nullopt;
        // The spell must be ready in one of the attacker's hands to count as cast by projectile.
        // Any other spell that is not a shout goes on to PlayMeleeHit, where the equipped weapons
        // decide.
        if (spell && spell->spellType != kShoutSpellType &&
            (source == host.GetReadySpell(hit.attacker, true) ||
             source == host.GetReadySpell(hit.attacker, false))) {
            return;  // felt where the spell's projectile strikes
        }
        if (spell && spell->spellType == kShoutSpellType) {
            const std::optional<std::string> name = host.GetFullName(source);
            LogMessage("shout vibration on vest formId: %x - Name: %s", host.GetFormId(source),
                       name ? name->c_str() : "");
            // A shout without a readable name still plays the general effect. Shouts are not
            // directed, so the bearing is unused.
            PlayEffect(FeltFeature::kShouts, name ? ShoutEffectName(*name) : "Shout");
            return;
        }
        // With the gate closed, or no view of the explosion, the hit is not dropped: it goes on to
        // PlayMeleeHit and is judged by what the attacker holds.
        if (gate && sourceType == FormType::kExplosion) {
            if (const std::optional<ExplosionView> explosion = host.GetExplosion(source)) {
                ExplosionHitFromActor(source, *explosion, hit.bearing);
                return;
            }
        }
        // Hazards and enchantments do not ask the gate. As with explosions, the branch returns
        // only when the host can view the form.
        if (sourceType == FormType::kHazard) {
            if (const std::optional<HazardView> hazard = host.GetHazard(source)) {
                HazardHitFromActor(source, *hazard);
                return;
            }
        }
        if (sourceType == FormType::kEnchantment) {
            if (const std::optional<MagicItemView> enchantment = host.GetMagicItem(source)) {
                EnchantmentHitFromActor(source, *enchantment);
                return;
            }
        }
    }
    // The fallback for sources that are weapons, unknown or not claimed above. A missing source
    // arrives as null, and PlayMeleeHit then goes by the attacker's hands.
    PlayMeleeHit(host, hit, source, sourceWeapon, right, left);
}

// A: the player was struck.
void PlayHitOnPlayer(GameHost& host, const TESHitEvent& event, FormHandle player) {
    // A blocked hit ends here in every case, so it is not also felt on the body. Only one with a
    // melee weapon or staff as its source is felt on the arms; blocked arrows and spells play
    // nothing.
    if ((event.flags & HitFlag::kBlocked) != 0) {
        const std::optional<WeaponView> weapon = WeaponOf(host, host.LookupForm(event.source));
        if (weapon && !IsBow(*weapon) && !IsCrossbow(*weapon)) {
            PlayBlocked(host, player);
        }
        return;
    }
    // Must come before the actor test, so that the host is not asked about a null cause.
    if (event.cause == nullptr) {
        HitWithoutCause(event.source);
        return;
    }
    const FormHandle attacker = host.IsActor(event.cause) ? event.cause : nullptr;
    // A hit the player caused on themselves is not treated as an attack from outside; it goes to
    // HitWithoutUsableActor, which plays nothing for an actor.
    if (attacker != nullptr && attacker != player) {
        const std::optional<Point3> attackerRoot = RootPosition(host, attacker);
        const std::optional<Point3> playerRoot = RootPosition(host, player);
        // Both roots are needed, the attacker's for the bearing and the two together for the
        // height. If either is missing, the hit is handled without direction.
        if (attackerRoot && playerRoot) {
            PlayActorHit(host, {event, player, attacker, *playerRoot, *attackerRoot,
                                HitBearing(*attackerRoot)});
            return;
        }
    }
    HitWithoutUsableActor(event.cause);
}

// P: the player struck someone: bare fists and shield bashes are felt on the arms.
void PlayPlayersOwnHit(GameHost& host, const TESHitEvent& event, FormHandle player) {
    // Leaves hits between other actors alone. The target is needed later, when its nearness to the
    // left hand picks the fist.
    if (event.cause != player || event.target == nullptr) {
        return;
    }
    const FormHandle source = host.LookupForm(event.source);
    // Passes weapons and bare fists on. Of the remaining sources only armour, the shield of a
    // bash, is felt.
    if (!WeaponOf(host, source) && event.source != kUnarmedFormId) {
        if (source != nullptr && host.GetFormType(source) == FormType::kArmor) {
            LogMessage("Player attacked with shield.");
            PlayEffect(FeltFeature::kBlows,
                       Knowledge().LeftHandedMode != 0 ? "PlayerBashRight" : "PlayerBashLeft");
        }
        return;
    }
    // The top byte of a form identifier is the plugin's place in the load order and the lower 24
    // bits are its own number. With the mod at index 5, a source of 0x0509EF6B goes on and every
    // other 0x05 source stops here.
    if (static_cast<int32_t>(event.source >> 24) == Knowledge().ThrowingModIndex &&
        (event.source & 0x00FFFFFF) != kThrowableWeapon) {
        return;
    }
    const FormHandle right = host.GetEquippedObject(player, false);
    const FormHandle left = host.GetEquippedObject(player, true);
    if (right != nullptr) {
        LogMessage("rightEquippedObject: %08x", host.GetFormId(right));
    }
    if (left != nullptr) {
        LogMessage("leftEquippedObject: %08x", host.GetFormId(left));
    }
    if (event.source != kUnarmedFormId) {
        return;  // the player's own weapons are felt through the controllers
    }
    // The right fist is the default. A filled right hand with an empty left one means the left
    // fist; with both filled, the target's nearness decides; with both empty, or only the left
    // filled, it stays the right.
    bool leftFist = false;
    if (right != nullptr && left != nullptr) {
        leftFist = IsNearerLeftHand(event.target);
    } else if (right != nullptr) {
        leftFist = true;
    }
    // A bow in either hand silences the punch, after the fist has been chosen but before any
    // effect is played.
    if (const std::optional<WeaponView> weapon = WeaponOf(host, right)) {
        if (IsBow(*weapon)) {
            return;
        }
        LogMessage("rightWeapon: %08x", host.GetFormId(right));
    }
    if (const std::optional<WeaponView> weapon = WeaponOf(host, left)) {
        if (IsBow(*weapon)) {
            return;
        }
        LogMessage("leftWeapon: %08x", host.GetFormId(left));
    }
    const uint32_t flags = event.flags;
    // As in PlayMeleeHit, the power attack is tested before the bash, and the left arm below keeps
    // the same order. A hit with both flags plays one effect, not two.
    if (!leftFist) {
        LogMessage("attacked using right hand...");
        if ((flags & HitFlag::kPowerAttack) != 0) {
            LogMessage("power attack vibration on right arm");
            PlayEffect(FeltFeature::kBlows, "PlayerPowerAttackRight");
        } else if ((flags & HitFlag::kBash) != 0) {
            LogMessage("melee bash vibration on right arm");
            PlayEffect(FeltFeature::kBlows, "PlayerBashRight");
        } else {
            LogMessage("melee vibration on right arm");
            PlayEffect(FeltFeature::kBlows, "PlayerAttackRight");
        }
        return;
    }
    LogMessage("...using left hand...");
    if ((flags & HitFlag::kPowerAttack) != 0) {
        LogMessage("power attack vibration on left arm");
        PlayEffect(FeltFeature::kBlows, "PlayerPowerAttackLeft");
    } else if ((flags & HitFlag::kBash) != 0) {
        LogMessage("melee bash vibration on left arm");
        PlayEffect(FeltFeature::kBlows, "PlayerBashLeft");
    } else {
        LogMessage("melee vibration on left arm");
        PlayEffect(FeltFeature::kBlows, "PlayerAttackLeft");
    }
}

}  // namespace

// Add-on identifiers are completed row by row during the search, which stops at the first match.
// Body part data without a row, such as that of a creature from another mod, gets the bite.
const char* CreatureEffectName(FormId bodyPartData, FormId source) {
    for (const CreatureRow& row : kCreatures) {
        if (CreatureRowId(row) != bodyPartData) {
            continue;
        }
        // Comparing the stored number is enough because the giant's row belongs to the base game,
        // where it is the whole identifier. The stomp replaces the giant's usual effect and is not
        // added to it.
        if (row.id == kGiantBodyPartData && IsGiantStompExplosion(source)) {
            return "GiantStomp";
        }
        return row.effect;
    }
    return "Bite";
}

void HandleHitEvent(const TESHitEvent& event) {
    GameHost& host = Host();
    const FormHandle player = host.LookupForm(kPlayerFormId);
    // The null test matters: if the player could not be looked up, an event without a target would
    // otherwise compare equal and be taken for a hit on the player.
    if (event.target != nullptr && event.target == player) {
        PlayHitOnPlayer(host, event, player);
    } else {
        // Takes every other hit in the game; PlayPlayersOwnHit then keeps only those the player
        // caused.
        PlayPlayersOwnHit(host, event, player);
    }
}

EventResult HitEventHandler::ReceiveEvent(const TESHitEvent& event,
                                          EventSource<TESHitEvent>* /*source*/) {
    HandleHitEvent(event);
    // Returned whatever was played, so handling a hit here does not stop the event from going on.
    return EventResult::kContinue;
}

void InstallHitEvents(GameEventSources& sources) {
    // Both objects are static because the event source keeps using the sink after this function
    // has returned. The handler is declared first since the sink is built on it.
    static HitEventHandler hitEventHandler;
    static GameEventSink<HitEventHandler> hitSink{hitEventHandler};
    // Without a hit source nothing is registered, and blows are then not felt at all.
    if (sources.hit != nullptr) {
        AddEventSink(*sources.hit, hitSink.Sink());
    }
}

}  // namespace SkyrimVR_Korvane
