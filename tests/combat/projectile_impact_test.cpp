// Where an arrow, bolt or spell is felt: the impact-location rules on the game thread, the
// workers in virtual time, and the game's routine always called with the same six values.

#include "combat/projectile_impact.h"
#include "game/game_knowledge.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "combat/hit_geometry.h"
#include "game/handedness.h"
#include "game/resolved_forms.h"
#include "host/game_addresses.h"
#include "host/host_context.h"
#include "runtime/virtual_runtime.h"
#include "sim/host/sim_world.h"
#include "tests/support/log_capture.h"

namespace SkyrimVR_Korvane {
namespace {

using Lines = std::vector<std::string>;

constexpr FormId kArcher = 0x000A2C94;
constexpr FormId kChest = 0x000A2C95;  // an object, not an actor
constexpr FormId kHuntingBow = 0x00013985;
constexpr FormId kSteelCrossbow = 0x000F1AC1;
constexpr FormId kIronSword = 0x00012EB7;
constexpr FormId kIronShield = 0x00012EB6;
constexpr FormId kShieldKeywordId = 0x000965B2;
constexpr FormId kFireEffect = 0x00012FCD;
constexpr FormId kFirebolt = 0x0001C789;
constexpr FormId kShoutWord = 0x00013E07;
// The handler's log prints form ids in hex without leading zeros, so the rows below expect this
// one as 12345.
constexpr FormId kOtherMaterial = 0x00012345;

// One world for the whole program: the resolved shield keyword is taken from it once.
sim::SimWorld& World() {
    // Built on first use and kept through a pointer that is not deleted, so the world lasts until
    // the process ends. State set by one test therefore stays until something resets it, which is
    // what the fixture's SetUp is for.
    static sim::SimWorld* world = [] {
        auto* made = new sim::SimWorld();
        made->AddKeyword(kShieldKeywordId);
        made->AddForm(kIronShield, FormType::kArmor);
        // The keyword and the shield must both exist before they are joined, and the join must
        // come before ResolveGameForms below, since the forms are resolved from the world as it
        // stands then.
        made->AddKeywordTo(kIronShield, kShieldKeywordId);
        made->AddForm(kIronSword, FormType::kWeapon);
        made->AddMagicEffect(kFireEffect, {.flags = 5,
                                           .magicSkill = ActorValue::kDestruction,
                                           .resistanceValue = ActorValue::kFireResist});
        made->AddSpell(kFirebolt, {.castingType = 1, .effects = {kFireEffect}});
        // Carries the same magic effect and casting type as the fire bolt, so the spell type is
        // what sets the two apart in the shout row.
        made->AddSpell(kShoutWord, {.castingType = 1, .spellType = 11, .effects = {kFireEffect}});
        // Makes the new world the current host while the game's forms are resolved. The scope ends
        // with this lambda, so each fixture installs the world again for itself.
        ScopedGameHost useMade{*made};
        ResolveGameForms();
        return made;
    }();
    return *world;
}

// The effects played, from their log lines, without the time stamp: "Ranged" or
// "Ranged , angle :0.000000 , vertial :0.000000".
Lines Played(const Lines& lines) {
    Lines played;
    for (const std::string& line : lines) {
        // The marker is nine characters long: the bracket, the tab and the seven of "event :".
        // Skipping nine leaves the effect's name and, for a directed play, its angle and height.
        // Other log lines lack the marker and are passed over.
        const size_t at = line.find("]\tevent :");
        if (at != std::string::npos) {
            played.push_back(line.substr(at + 9));
        }
    }
    return played;
}

// Builds the text the log shows for a directed play, which is compared character by character. The
// spelling "vertial", the blanks around the commas and the six decimals of %f must all match:
// Directed("Ranged", 0, -0.5f) gives "Ranged , angle :0.000000 , vertial :-0.500000".
std::string Directed(const std::string& name, float angle, float vertical) {
    char text[160];
    std::snprintf(text, sizeof text, "%s , angle :%f , vertial :%f", name.c_str(),
                  static_cast<double>(angle), static_cast<double>(vertical));
    return text;
}

// Runs the impact code against the shared world, with virtual time for its workers and a capture
// of its log. A test changes the world, strikes, lets the workers finish and then reads the
// captured lines.
class ProjectileImpactTest : public ::testing::Test {
protected:
    // Puts back whatever a case may have changed in the shared world or in the game knowledge. The
    // location test also calls it before each row, so anything a new row's arrange step alters
    // should be restored here.
    void SetUp() override {
        UpdateKnowledge([&](GameKnowledge& knowledge) { knowledge.LeftHandedMode = 0; });
        world->PlacePlayer({0, 0, 0}, 0);
        world->PlaceReference(kArcher, {0, 1000, 100}, 180, true);
        world->PlaceReference(kChest, {0, 500, 0}, 0, false);
        // Empties slots 0 to 41, which covers the shield slot and the slots 33 to 35 used for
        // swords, so no 3D from an earlier row can be matched by name.
        for (uint32_t slot = 0; slot < 42; ++slot) {
            world->ClearPlayerBipedSlot(slot);
        }
        world->SetPlayerHand(true, 0);
        world->SetPlayerHand(false, 0);
        // One row makes this query fail for the shield; without the reset the failure would carry
        // over into later rows that need a real shield.
        world->SetArmorQueryAnswer(kIronShield, true);
    }
    // The handedness is kept outside the fixture, so a test that ends left-handed would otherwise
    // swap the sides for whatever runs next.
    void TearDown() override {
        UpdateKnowledge([&](GameKnowledge& knowledge) { knowledge.LeftHandedMode = 0; });
    }

    // A hit that counts unless the caller alters a field: a bow as the weapon and the archer as
    // the shooter. Passing std::nullopt as the node means the impact names no struck node, which
    // leaves the material or the position to decide the location.
    static sim::ProjectileSpec Arrow(Point3 impact, std::optional<std::string> node) {
        sim::ProjectileSpec arrow;
        arrow.weapon = kHuntingBow;
        arrow.weaponType = 7;
        arrow.shooter = kArcher;
        arrow.impact = impact;
        arrow.node = std::move(node);
        return arrow;
    }
    // The spell counterpart of Arrow. It names a spell and a casting source instead of a weapon,
    // and its projectile type is the missile one.
    static sim::ProjectileSpec Firebolt(Point3 impact, std::optional<std::string> node) {
        sim::ProjectileSpec bolt;
        bolt.type = kFormTypeMissileProjectile;
        bolt.spell = kFirebolt;
        bolt.castingSource = 1;
        bolt.shooter = kArcher;
        bolt.impact = impact;
        bolt.node = std::move(node);
        return bolt;
    }

    // Lets the projectile strike as the hook would call the handler, runs the workers, and
    // checks that the game's routine got the same six values and its result came back.
    void Strike(const sim::ProjectileSpec& spec) {
        const FormHandle projectile = world->AddProjectile(spec);
        // The first three floats are the point of impact. The last three are a second vector with
        // arbitrary values, as the checks below look only at the address that is handed on.
        float position[6] = {spec.impact.x, spec.impact.y, spec.impact.z, 1, 2, 3};
        sim::ImpactRoutineRecord& routine = world->Image().ImpactRoutine();
        // An arbitrary marker. Getting it back from the handler shows that the game routine's own
        // result is returned and not one the handler made up.
        routine.result = 0x600D;
        // The record belongs to the shared world and its count keeps growing over rows and tests,
        // so the check compares with the count before this strike.
        const uint64_t calls = routine.calls;
        void* target = const_cast<HostFormTag*>(world->LookupForm(spec.target));
        const uint64_t result = OnProjectileImpact(const_cast<HostFormTag*>(projectile), target,
                                                   position, position + 3, 0x2A, false);
        // These checks come before the workers are run: the game's routine must already have been
        // called, exactly once and with unchanged arguments, when the handler returns. That holds
        // for ignored projectiles too, since the rejected rows also pass through here.
        EXPECT_EQ(result, 0x600Du);
        EXPECT_EQ(routine.calls, calls + 1);
        EXPECT_EQ(routine.projectile, reinterpret_cast<uint64_t>(projectile));
        EXPECT_EQ(routine.target, reinterpret_cast<uint64_t>(target));
        EXPECT_EQ(routine.position, reinterpret_cast<uint64_t>(position));
        EXPECT_EQ(routine.second, reinterpret_cast<uint64_t>(position + 3));
        EXPECT_EQ(routine.value, 0x2Au);
        EXPECT_EQ(routine.flag, 0u);
        // The feedback is left to workers, so its log lines are complete only after this wait. A
        // caller that read the log without it could miss the effect.
        runtime.WaitUntilQuiet();
    }

    // The order of these members matters. The world must exist before it is installed as host, and
    // the runtime before it is made current; destruction runs the other way, so the runtime is
    // withdrawn before it is destroyed.
    sim::SimWorld* world = &World();
    ScopedGameHost useWorld{*world};
    VirtualRuntime runtime;
    ScopedRuntime scopedRuntime{runtime};
    testing::LogCapture log;
};

// Headings as the player at the origin facing +y sees them: an arrow's from its blended origin
// toward the archer, a spell's from where it struck.
constexpr Point3 kArcherAt{0, 1000, 100};
float ArrowHeading(Point3 impact) {
    // The bearing is taken to the blended origin and not to the impact itself, so an expected
    // arrow heading depends on where the archer stands as well as on the struck point.
    return WorldBearing({0, 0, 0}, BlendImpactOrigin(impact, kArcherAt));
}
float SpellHeading(Point3 impact) {
    return WorldBearing({0, 0, 0}, impact);
}
// Formats as %g does, without trailing zeros, so that a number joined into an expected line reads
// the same as in the log.
std::string FormatG(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}
// X and Y come from the blended origin but Z from the impact itself. The fixed 120 and 0 are the
// display and base heights of a player placed at the origin, so moving the player in SetUp would
// mean changing this text as well.
std::string ArrowLine(Point3 impact) {
    const Point3 origin = BlendImpactOrigin(impact, kArcherAt);
    char text[256];
    std::snprintf(text, sizeof text,
                  "Player got hit with a projectile. Heading:%g Projectile X:%g Y:%g Z:%g "
                  "PlayerHMD Z: 120 PlayerBase Z: 0",
                  static_cast<double>(ArrowHeading(impact)), static_cast<double>(origin.x),
                  static_cast<double>(origin.y), static_cast<double>(impact.z));
    return text;
}

// The torso offset at z 90 for a player of 120 units to the display.
float TorsoOffset(float z) {
    // Takes the base at 0 and the display at 120, as the fixture's player has them. Using the
    // production function keeps the expected text equal to the last decimal.
    return ImpactHeightOffset(z, 0, 120).vertical;
}

// One row of the location table. The effects in played must match exactly, so an empty list
// demands that nothing is played, while an empty logged list demands nothing of the log.
struct ImpactCase {
    const char* what;
    std::function<void(sim::SimWorld&)> arrange;
    sim::ProjectileSpec projectile;
    bool leftHanded;
    Lines played;
    Lines logged;  // lines that must appear, in this order (others may come between)
};

// Walks the lines once and moves on to the next wanted line at each match. With A and B wanted,
// the lines A, X, B take next from 0 to 2 and pass, while B, A stops at 1 and fails. An empty
// wanted list passes.
bool ContainsInOrder(const Lines& lines, const Lines& wanted) {
    size_t next = 0;
    for (const std::string& line : lines) {
        if (next < wanted.size() && line == wanted[next]) {
            ++next;
        }
    }
    return next == wanted.size();
}

// Sets both the biped slot, which carries the 3D name an arrow can strike, and the left hand,
// which is the one that true selects in SetPlayerHand.
void EquipShield(sim::SimWorld& world) {
    world.SetPlayerBipedSlot(BipedSlot::kShield, kIronShield, "Iron Shield", "NPC L Forearm [LLar]",
                             {-30, 10, 95});
    world.SetPlayerHand(true, kIronShield);
}

void SwordInRightHand(sim::SimWorld& world) {
    world.SetPlayerBipedSlot(33, kIronSword, "Iron Sword", "NPC R Hand [RHnd]", {30, 20, 85});
    world.SetPlayerHand(false, kIronSword);
}

// Both hands hold the same form, so the form alone cannot tell which side was struck. The 3D hangs
// under "WEAPON L", a node placed under the left hand, and that parent is what the row expects to
// settle the side.
void SwordInBothHands(sim::SimWorld& world) {
    world.SetNode(kPlayerFormId, "WEAPON L", {-25, 12, 85}, "NPC L Hand [LHnd]");
    world.SetPlayerBipedSlot(34, kIronSword, "Iron Sword L", "WEAPON L", {-30, 20, 85});
    world.SetPlayerHand(true, kIronSword);
    world.SetPlayerHand(false, kIronSword);
}

TEST_F(ProjectileImpactTest, LocationRulesAndWhatIsFelt) {
    const auto nothing = [](sim::SimWorld&) {};
    // The variants aimed at the head copy a hit that plays "Ranged" in the table's first row and
    // change what their case is about. If a rejected variant plays nothing, the changed field is
    // the reason and not the place of impact.
    sim::ProjectileSpec crossbow = Arrow({0, 10, 125}, "NPC Head [Head]");
    crossbow.weapon = kSteelCrossbow;
    crossbow.weaponType = 19;
    sim::ProjectileSpec sword = Arrow({0, 10, 125}, "NPC Head [Head]");
    sword.weaponType = 1;
    sim::ProjectileSpec unshot = Arrow({0, 10, 125}, "NPC Head [Head]");
    unshot.shooter = 0;
    sim::ProjectileSpec byPlayer = Arrow({0, 10, 125}, "NPC Head [Head]");
    byPlayer.shooter = kPlayerFormId;
    sim::ProjectileSpec byChest = Arrow({0, 10, 125}, "NPC Head [Head]");
    byChest.shooter = kChest;
    sim::ProjectileSpec unknownHandle = Arrow({0, 10, 125}, "NPC Head [Head]");
    unknownHandle.shooterHandle = 0x00FFFFFF;
    sim::ProjectileSpec atChest = Arrow({0, 10, 125}, "NPC Head [Head]");
    atChest.target = kChest;
    // Without a node name the material has to identify the shield. The world holds no equipped
    // shield in this row, so neither a slot nor a hand can supply the answer.
    sim::ProjectileSpec shieldMaterial = Arrow({-30, 10, 95}, std::nullopt);
    shieldMaterial.material = 0x00016979;
    sim::ProjectileSpec shieldRelated = Arrow({-30, 10, 95}, std::nullopt);
    // The material itself is not a shield's; only the related form makes it one. The log still
    // names the material, 12345, and not the form that decided the case.
    shieldRelated.material = kOtherMaterial;
    shieldRelated.materialRelated = 0x000363AA;
    sim::ProjectileSpec otherMaterial = Arrow({0, 10, 90}, std::nullopt);
    otherMaterial.material = kOtherMaterial;
    // Strikes the same point as otherMaterial and must feel the same; what differs is that there
    // is no impact record to read a material from.
    sim::ProjectileSpec noRecord = Arrow({0, 10, 90}, std::nullopt);
    noRecord.hasImpactRecord = false;
    sim::ProjectileSpec shout = Firebolt({0, 10, 125}, "NPC Head [Head]");
    shout.spell = kShoutWord;
    sim::ProjectileSpec instant = Firebolt({0, 10, 125}, "NPC Head [Head]");
    instant.castingSource = 3;

    // The logged hitLocation numbers run 0 head, 1 left arm, 2 right arm, 3 left block, 4 right
    // block, 5 body and 6 undetermined. In left-handed mode the effect names change sides. Heights
    // show in undirected or directed plays: an arrow to the body plays plain "Ranged" at z 115,
    // with a computed offset at 90 and with -0.5 at 40.
    const ImpactCase cases[] = {
        {"arrow to the head",
         nothing,
         Arrow({0, 10, 125}, "NPC Head [Head]"),
         false,
         {"Ranged"},
         {"Projectile hit on Node: NPC Head [Head]", "Impact Material FormId: 0 hitLocation: 0"}},
        {"arrow to the left forearm",
         nothing,
         Arrow({-22, 5, 95}, "NPC L Forearm [LLar]"),
         false,
         {"RangedLeftArm"},
         {"Impact Material FormId: 0 hitLocation: 1"}},
        {"the same, left-handed",
         nothing,
         Arrow({-22, 5, 95}, "NPC L Forearm [LLar]"),
         true,
         {"RangedRightArm"},
         {}},
        {"arrow to the right upper arm",
         nothing,
         Arrow({20, 0, 100}, "NPC R UpperArm [RUar]"),
         false,
         {"RangedRightArm"},
         {"Impact Material FormId: 0 hitLocation: 2"}},
        {"arrow to the chest in the torso band",
         nothing,
         Arrow({0, 10, 90}, "NPC Spine2 [Spn2]"),
         false,
         {Directed("Ranged", ArrowHeading({0, 10, 90}), TorsoOffset(90))},
         {"Impact Material FormId: 0 hitLocation: 5", ArrowLine({0, 10, 90})}},
        {"arrow to the chest above the torso band",
         nothing,
         Arrow({0, 10, 115}, "NPC Spine2 [Spn2]"),
         false,
         {"Ranged"},
         {}},
        {"arrow to a thigh, below the torso band",
         nothing,
         Arrow({0, 10, 40}, "NPC L Thigh [LThg]"),
         false,
         {Directed("Ranged", ArrowHeading({0, 10, 40}), -0.5f)},
         {}},
        {"arrow to the shield",
         EquipShield,
         Arrow({-30, 10, 95}, "Iron Shield"),
         false,
         {"PlayerBlockLeft"},
         {"Projectile hit on Shield", "Impact Material FormId: 0 hitLocation: 3"}},
        {"arrow to the shield, left-handed",
         EquipShield,
         Arrow({-30, 10, 95}, "Iron Shield"),
         true,
         {"PlayerBlockRight"},
         {}},
        {"shield slot whose armour fails the query: the proximity rule",
         [](sim::SimWorld& world) {
             EquipShield(world);
             // Has to follow EquipShield, and SetUp sets the answer back to true for the next row.
             // The name still matches the slot's 3D, but the location is logged as 6; the arm
             // effect is then found from the position alone.
             world.SetArmorQueryAnswer(kIronShield, false);
         },
         Arrow({-25, 15, 90}, "Iron Shield"),
         false,
         {"RangedLeftArm"},
         {"Impact Material FormId: 0 hitLocation: 6"}},
        {"no node, shield material",
         nothing,
         shieldMaterial,
         false,
         {"PlayerBlockLeft"},
         {"Projectile hit on Shield", "Impact Material FormId: 16979 hitLocation: 3"}},
        {"no node, the material names a shield form",
         nothing,
         shieldRelated,
         false,
         {"PlayerBlockLeft"},
         {"Impact Material FormId: 12345 hitLocation: 3"}},
        {"no node, another material: the height rule",
         nothing,
         otherMaterial,
         false,
         {Directed("Ranged", ArrowHeading({0, 10, 90}), TorsoOffset(90))},
         {"Impact Material FormId: 12345 hitLocation: 6"}},
        {"no impact record: no material line, the height rule",
         nothing,
         noRecord,
         false,
         {Directed("Ranged", ArrowHeading({0, 10, 90}), TorsoOffset(90))},
         {}},
        {"a held one-handed sword in the right hand",
         SwordInRightHand,
         Arrow({30, 20, 85}, "Iron Sword"),
         false,
         {"PlayerBlockRight"},
         {"Projectile hit on Node: Iron Sword",
          "Projectile hit on Weapon. Parent: NPC R Hand [RHnd]",
          "Impact Material FormId: 0 hitLocation: 4"}},
        {"the same sword in both hands, struck under the left hand",
         SwordInBothHands,
         Arrow({-30, 20, 85}, "Iron Sword L"),
         false,
         {"PlayerBlockLeft"},
         {"Projectile hit on Weapon. Parent: WEAPON L",
          "Impact Material FormId: 0 hitLocation: 3"}},
        {"a node name with a slash is not looked up",
         nothing,
         Arrow({0, 10, 125}, "NPC Head [Head]/arrow"),
         false,
         {"Ranged"},
         {"Impact Material FormId: 0 hitLocation: 6"}},
        {"a node name with a quote is not looked up",
         nothing,
         Arrow({0, 10, 40}, "NPC \"Spine2\""),
         false,
         {Directed("Ranged", ArrowHeading({0, 10, 40}), -0.5f)},
         {"Impact Material FormId: 0 hitLocation: 6"}},
        {"a slash name that is a held weapon's 3D still gives the hand",
         [](sim::SimWorld& world) {
             // A name with a slash is not looked up as a node, as an earlier row shows, yet it is
             // still compared with the 3D of held weapons. The match leads to the parent node, and
             // from there to the left hand.
             world.SetPlayerBipedSlot(35, kIronSword, "Weapons/Sword.nif", "NPC L Hand [LHnd]",
                                      {-30, 20, 85});
             world.SetPlayerHand(true, kIronSword);
         },
         Arrow({-30, 20, 85}, "Weapons/Sword.nif"),
         false,
         {"PlayerBlockLeft"},
         {"Projectile hit on Weapon. Parent: NPC L Hand [LHnd]",
          "Impact Material FormId: 0 hitLocation: 3"}},
        {"a crossbow bolt (weapon type 19)", nothing, crossbow, false, {"Ranged"}, {}},
        {"fired by a sword: not a ranged hit", nothing, sword, false, {}, {}},
        {"no shooter", nothing, unshot, false, {}, {}},
        {"shot by the player", nothing, byPlayer, false, {}, {}},
        {"shot by an object", nothing, byChest, false, {}, {}},
        {"a handle that names nothing", nothing, unknownHandle, false, {}, {}},
        {"striking something else", nothing, atChest, false, {}, {}},
        {"fire bolt to the head",
         nothing,
         Firebolt({0, 10, 125}, "NPC Head [Head]"),
         false,
         {Directed("MagicFire", SpellHeading({0, 10, 125}), 0.5f)},
         {"Spell hit on player. FormId: 1c789 ShooterHandle:100001",
          "Impact Material FormId: 0 hitLocation: 0",
          "Player got hit with a spell projectile. FormId: 1c789. Heading:" +
              FormatG(SpellHeading({0, 10, 125})) +
              " Projectile X:0 Y:10 Z:125 PlayerHMD Z: 120 PlayerBase Z: 0"}},
        {"fire bolt to the left arm",
         nothing,
         Firebolt({-22, 5, 95}, "NPC L Forearm [LLar]"),
         false,
         {"MagicLeftArmFire"},
         {}},
        {"fire bolt to the left arm, left-handed",
         nothing,
         Firebolt({-22, 5, 95}, "NPC L Forearm [LLar]"),
         true,
         {"MagicRightArmFire"},
         {}},
        {"fire bolt to the chest",
         nothing,
         Firebolt({0, 10, 90}, "NPC Spine2 [Spn2]"),
         false,
         {Directed("MagicFire", SpellHeading({0, 10, 90}), TorsoOffset(90))},
         {}},
        {"a shout's projectile", nothing, shout, false, {}, {}},
        {"an instant cast", nothing, instant, false, {}, {}},
    };
    for (const ImpactCase& row : cases) {
        SCOPED_TRACE(row.what);
        // The framework calls this only once for the whole test, so each row calls it again to
        // start without the shield, swords or query answer of the row before.
        SetUp();
        row.arrange(*world);
        // Must come after SetUp, which sets the mode back to right-handed.
        UpdateKnowledge(
            [&](GameKnowledge& knowledge) { knowledge.LeftHandedMode = row.leftHanded ? 1 : 0; });
        // The capture collects lines for the whole test; remembering its size lets the row judge
        // only what its own strike added.
        const size_t before = log.Lines().size();
        Strike(row.projectile);
        const Lines all = log.Lines();
        // Both ends are taken from the one local copy, since iterators from two separate calls
        // might not belong to the same vector.
        const Lines lines(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
        EXPECT_EQ(Played(lines), row.played);
        EXPECT_TRUE(ContainsInOrder(lines, row.logged)) << ::testing::PrintToString(lines);
        // Playing no effect would not show how far the shout got. It must not even be logged as a
        // spell that hit the player.
        if (row.projectile.spell == kShoutWord) {
            for (const std::string& line : lines) {
                EXPECT_EQ(line.find("Spell hit on player"), std::string::npos);
            }
        }
    }
}

// The workers alone, from a sampled pose: the proximity rule's order and its 20-unit reach, and
// no effect without the display node.
TEST_F(ProjectileImpactTest, ProximityRuleBoundaryAndOrder) {
    PlayerPoseSample pose;
    pose.root = NodeTransform{};
    // With the root at its default and the display at 120, the impacts at z 60 lie low enough for
    // the height rule to give -0.5.
    pose.display = Point3{0, 0, 120};
    pose.rigLeft = Point3{0, 0, 60};
    pose.rigRight = Point3{0, 0, 60};  // the same place: the left one comes first
    // Far from both rig points, so the last case can be decided only by this forearm: an impact at
    // {100, 0, 75} is 15 units from it but about 101 from the rig points.
    pose.skeletonRightForearm = Point3{100, 0, 60};
    struct Case {
        const char* what;
        Point3 impact;
        bool leftHanded;
        Lines played;
    };
    // The second case is also exactly 20 units from both rig points. The left one is chosen first
    // and left-handed mode then turns it into the right arm's effect, so the swap comes after the
    // choice of side.
    const Case cases[] = {
        {"exactly 20 units still counts", {20, 0, 60}, false, {"RangedLeftArm"}},
        {"left-handed", {0, 20, 60}, true, {"RangedRightArm"}},
        {"just beyond: the height rule",
         {20.01f, 0, 60},
         false,
         {Directed("Ranged", WorldBearing({}, BlendImpactOrigin({20.01f, 0, 60}, {0, 1000, 60})),
                   -0.5f)}},
        {"the skeleton's right forearm", {100, 0, 75}, false, {"RangedRightArm"}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        UpdateKnowledge(
            [&](GameKnowledge& knowledge) { knowledge.LeftHandedMode = row.leftHanded ? 1 : 0; });
        const size_t before = log.Lines().size();
        // Runs the feedback as a worker of the virtual runtime. It captures by reference, so the
        // wait below has to finish it before row goes out of scope.
        SpawnDetached([&] {
            // An undetermined location is what sends the feedback to the proximity rule; a
            // location already known would settle the effect by itself.
            RangedImpactFeedback({0, 1000, 60}, row.impact, ImpactLocation::kUndetermined, pose);
        });
        runtime.WaitUntilQuiet();
        const Lines all = log.Lines();
        EXPECT_EQ(Played(Lines(all.begin() + static_cast<std::ptrdiff_t>(before), all.end())),
                  row.played);
    }
    PlayerPoseSample blind = pose;
    blind.display.reset();
    const size_t before = log.Lines().size();
    // The head location and a point right at the rig positions would each be enough for an effect,
    // so silence here can come only from the absent display.
    RangedImpactFeedback({0, 1000, 60}, {0, 0, 60}, ImpactLocation::kHead, blind);
    SpellImpactFeedback(world->LookupForm(kFirebolt), {0, 1000, 60}, {0, 0, 60},
                        ImpactLocation::kHead, blind);
    // Compares the total number of lines, so a line from either the arrow or the spell call would
    // fail the check.
    EXPECT_EQ(log.Lines().size(), before) << "no display node: no line, no effect";
}

}  // namespace
}  // namespace SkyrimVR_Korvane
