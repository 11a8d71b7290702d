// The hit event tree: blocked hits, hits by other actors (weapons by kind and hand, giants,
// creatures by body part data, spells held ready, shouts, the explosion gate), hits without a
// usable actor or cause, bad data from the game, and the player's own punches and bashes. Each
// row builds its world with the simulated host, raises the hit through the installed sink and
// compares the log: the tree's lines and the playback lines of every effect played.

#include "combat/hit_events.h"
#include "game/game_knowledge.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "combat/hit_geometry.h"
#include "game/handedness.h"
#include "game/resolved_forms.h"
#include "host/host_context.h"
#include "link/service_link.h"
#include "sim/host/scenario.h"
#include "sim/host/scenario_draws.h"
#include "sim/host/scenario_runner.h"
#include "sim/host/world_actions.h"
#include "sim/service/player_service.h"
#include "tests/support/hit_world.h"

namespace SkyrimVR_Korvane {
namespace {

using sim::ActorSpec;
using testing::ExpectedLines;
using Lines = std::vector<std::string>;

// Form ids shared by the tests. An id means something to the simulated world only once it is
// registered: the fixture's constructor registers the weapons, the shield and the flames spell,
// while the race and base are added by Creature() or by the test itself. Ids used by a single test
// are declared inside that test.
constexpr FormId kSword = 0x00012EB7;
constexpr FormId kDagger = 0x0001397E;
constexpr FormId kShield = 0x00012EB6;
constexpr FormId kBow = 0x0001397D;
constexpr FormId kCrossbow = 0x000F1AC1;
constexpr FormId kFlames = 0x00012FCD;
constexpr FormId kUnarmed = 0x000001F4;
constexpr FormId kRace = 0x00013746;
constexpr FormId kBodyParts = 0x00090000;
constexpr FormId kBase = 0x00023AB2;

// Form type the source line carries for a weapon. Other kinds are written as plain numbers in the
// same place, such as 22 for a spell or 87 for an explosion, and -1 where the source names no
// known form.
constexpr int kWeaponType = 41;

// Fixture for tests that follow one cycle: place the attacker, raise Hit(), then compare
// NewLines(), which holds only what was logged since it was last read. World state carries over
// between the rows of a test, so each row must place or equip again whatever it depends on.
class HitEvents : public testing::HitWorld {
protected:
    // The second argument of AddWeapon is the weapon type code tabulated in WeaponsByKindAndHand:
    // 1 is felt as a one-hand sword and 2 as a dagger, while 7 and 9 are left to the projectile
    // path. The shield is registered as armor, so in either hand it never counts as a weapon.
    HitEvents() {
        world.AddWeapon(kSword, 1);
        world.AddWeapon(kDagger, 2);
        world.AddWeapon(kBow, 7);
        world.AddWeapon(kCrossbow, 9);
        world.AddForm(kShield, FormType::kArmor);
        world.AddSpell(kFlames, {});
    }

    // The side the plugin computes for the attacker's hand (placed by PlaceAttacker).
    int Side(bool rightHand) { return AttackerHandSide(world.LookupForm(kAttacker), rightHand); }

    // An attacker whose race has body part data `bodyParts` with the given parts.
    ActorSpec Creature(FormId bodyParts, const sim::BodyPartsSpec& parts = {}) {
        world.AddBodyPartData(bodyParts, parts);
        // The race ties the actor to its body part data. Adding the same race id again repoints
        // it, which lets CreaturesByBodyPartData call this once per row with a new id and still
        // see the new creature each time.
        world.AddRace(kRace, bodyParts);
        ActorSpec actor;
        actor.race = kRace;
        actor.base = kBase;
        // The base's id is what the tree logs as the creature's formId: attackers built here show
        // 23ab2, while those made from a bare ActorSpec show 0.
        world.AddForm(kBase, kFormTypeNpc);
        return actor;
    }
};

// Fixes the sign of the side by itself. The other tests work out the expected Left or Right with
// this same function, so a sign flipped inside it could pass unnoticed there; here, at bearing 90,
// the right hand must come out positive and the left negative.
TEST_F(HitEvents, AnAttackerFacingThePlayerFromTheLeftHasItsRightHandOnThePlayersLeft) {
    PlaceAttacker({}, 90);
    EXPECT_GT(Side(true), 0);
    EXPECT_LT(Side(false), 0);
}

// Every weapon-type code swung in the right hand, then the same in the left hand.
TEST_F(HitEvents, WeaponsByKindAndHand) {
    // One weapon type code and what a swing with it logs and plays. A null text also means that no
    // line at all is expected, not even the source line.
    struct Row {
        uint8_t code;
        const char* text;  // null: the blow is left to the projectile path
        const char* left;
        const char* right;
    };
    // Codes 10 to 19 expect the same results as 0 to 9. Codes outside the known kinds (8, 18, 20,
    // 255) are still felt: they log the unknown-weapon text and fall back to the sword effects.
    // Fists play one effect whichever side they come from.
    const Row rows[] = {
        {0, "Hand to Hand", "MeleeFist", "MeleeFist"},
        {1, "One Hand Sword", "MeleeSwordLeft", "MeleeSwordRight"},
        {2, "One Hand Dagger", "MeleeDaggerLeft", "MeleeDaggerRight"},
        {3, "One Hand Axe", "MeleeAxeLeft", "MeleeAxeRight"},
        {4, "One Hand Mace", "MeleeMaceLeft", "MeleeMaceRight"},
        {5, "Two Hand Sword", "Melee2HSwordLeft", "Melee2HSwordRight"},
        {6, "Two Hand Axe", "Melee2HAxeLeft", "Melee2HAxeRight"},
        {7, nullptr, nullptr, nullptr},
        {8, "Some unknown weapon.", "MeleeSwordLeft", "MeleeSwordRight"},
        {9, nullptr, nullptr, nullptr},
        {10, "Hand to Hand", "MeleeFist", "MeleeFist"},
        {11, "One Hand Sword", "MeleeSwordLeft", "MeleeSwordRight"},
        {12, "One Hand Dagger", "MeleeDaggerLeft", "MeleeDaggerRight"},
        {13, "One Hand Axe", "MeleeAxeLeft", "MeleeAxeRight"},
        {14, "One Hand Mace", "MeleeMaceLeft", "MeleeMaceRight"},
        {15, "Two Hand Sword", "Melee2HSwordLeft", "Melee2HSwordRight"},
        {16, "Two Hand Axe", "Melee2HAxeLeft", "Melee2HAxeRight"},
        {17, nullptr, nullptr, nullptr},
        {18, "Some unknown weapon.", "MeleeSwordLeft", "MeleeSwordRight"},
        {19, nullptr, nullptr, nullptr},
        {20, "Some unknown weapon.", "MeleeSwordLeft", "MeleeSwordRight"},
        {255, "Some unknown weapon.", "MeleeSwordLeft", "MeleeSwordRight"},
    };
    // An id of its own, so that giving it a new type code in each row leaves the fixture's weapons
    // as they are.
    constexpr FormId kWeapon = 0x00100000;
    for (const Row& row : rows) {
        for (const bool leftHand : {false, true}) {
            SCOPED_TRACE(std::to_string(row.code) + (leftHand ? " in the left hand" : " right"));
            // Registers the same id again with this row's code; the new type takes the place of
            // the previous row's.
            world.AddWeapon(kWeapon, row.code);
            ActorSpec actor;
            (leftHand ? actor.leftHand : actor.rightHand) = kWeapon;
            const float bearing = PlaceAttacker(actor);
            // Fixes the head draw of an ordinary blow. Only a 10 adds the head effect, so 0 keeps
            // the expected lines down to the weapon's own effect.
            runtime.ScriptRandomDraws({0});
            Hit(kWeapon);
            ExpectedLines expected;
            if (row.text != nullptr) {
                // Side() asks whether the right hand struck, hence the negation. It reads the
                // attacker's current placement, so it must come after PlaceAttacker.
                const int side = Side(!leftHand);
                expected
                    .Source(kWeapon, kWeaponType, leftHand ? kWeapon : 0, leftHand ? 0 : kWeapon)
                    .Log("melee vibration on vest from:" + std::to_string(side))
                    .Log(row.text)
                    .Directed(side > 0 ? row.left : row.right, bearing, 0);
            }
            EXPECT_EQ(NewLines(), expected.Lines());
            // A felt blow takes exactly the one scripted draw, while a bow or crossbow code must
            // stop before drawing. This catches a projectile weapon that goes down the melee path
            // without logging anything.
            EXPECT_EQ(runtime.ScriptedDrawsLeft(), row.text != nullptr ? 0u : 1u);
            runtime.ScriptRandomDraws({});
            // Draws off anything the row left unused, as codes 7, 9, 17 and 19 do, so that the
            // next row starts with an empty script and its head draw is the value scripted for it.
            while (runtime.ScriptedDrawsLeft() > 0) {
                RandomInRange(0, 10);
            }
        }
    }
}

// Which hand swung: the source when held, else the right weapon, else the left; unarmed blows,
// bows swung in melee and empty hands go to the creature branch.
TEST_F(HitEvents, TheWeaponUsedAndItsHand) {
    // The forms in the attacker's hands, the source named by the hit, and a short code for the
    // outcome, which the loop below takes apart into expected lines.
    struct Row {
        const char* name;
        FormId source;
        FormId left;
        FormId right;
        // The code's start picks the weapon or branch and the word "right" picks the hand. The
        // ending "-nosource" makes the source line carry type -1. With "nothing", the source line
        // is still logged but no effect follows.
        const char* expected;  // "sword right"/"sword left"/"dagger right"/"unarmed"/"nothing"
    };
    // A bow or crossbow counts by the hand that holds it. A bow in the left hand silences the hit
    // even though the source is a sword held in the right, and a crossbow in the right does the
    // same, but a bow in the right hand falls through to the creature branch and bites. A source
    // held in neither hand is taken as a right-hand blow.
    const Row rows[] = {
        {.name = "source in the right hand",
         .source = kSword,
         .left = kDagger,
         .right = kSword,
         .expected = "sword right"},
        {.name = "source only in the left hand",
         .source = kSword,
         .left = kSword,
         .right = kDagger,
         .expected = "sword left"},
        {.name = "source in both hands",
         .source = kSword,
         .left = kSword,
         .right = kSword,
         .expected = "sword right"},
        {.name = "source held in no hand",
         .source = kDagger,
         .left = 0,
         .right = 0,
         .expected = "dagger right"},
        {.name = "no source, right weapon",
         .source = 0,
         .left = kDagger,
         .right = kSword,
         .expected = "sword right-nosource"},
        {.name = "no source, left weapon only",
         .source = 0,
         .left = kDagger,
         .right = kShield,
         .expected = "dagger left-nosource"},
        {.name = "unarmed source",
         .source = kUnarmed,
         .left = kDagger,
         .right = kSword,
         .expected = "unarmed"},
        {.name = "no source, empty hands",
         .source = 0,
         .left = 0,
         .right = 0,
         .expected = "unarmed-nosource"},
        {.name = "no source, a shield only",
         .source = 0,
         .left = kShield,
         .right = 0,
         .expected = "unarmed-nosource"},
        {.name = "a bow in the left hand",
         .source = kSword,
         .left = kBow,
         .right = kSword,
         .expected = "nothing"},
        {.name = "no source, crossbow in the right",
         .source = 0,
         .left = 0,
         .right = kCrossbow,
         .expected = "nothing-nosource"},
        {.name = "no source, bow swung in the right",
         .source = 0,
         .left = 0,
         .right = kBow,
         .expected = "unarmed-nosource"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ActorSpec actor;
        actor.leftHand = row.left;
        actor.rightHand = row.right;
        // The attacker has neither race nor base here, which is why the unarmed rows below expect
        // formId 0, body part data 0 and the Bite effect.
        const float bearing = PlaceAttacker(actor);
        runtime.ScriptRandomDraws({0});
        Hit(row.source);
        const std::string expected = row.expected;
        const bool noSource = expected.find("-nosource") != std::string::npos;
        ExpectedLines lines;
        // The unarmed form is no form this world knows: its type reads as none.
        lines.Source(row.source, noSource || row.source == kUnarmed ? -1 : kWeaponType, row.left,
                     row.right);
        // rfind with position 0 can only match at the very start, so this is a starts-with test:
        // "sword right-nosource" passes as a sword, while "unarmed" and "nothing" do not.
        if (expected.rfind("sword", 0) == 0 || expected.rfind("dagger", 0) == 0) {
            const bool sword = expected.rfind("sword", 0) == 0;
            const bool right = expected.find("right") != std::string::npos;
            // The hand named in the code, not the hand that really holds the form, feeds the side.
            // For the dagger held in no hand this asks for the side of the right hand, although
            // the source line shows both hands as 0.
            const int side = Side(right);
            lines.Log("melee vibration on vest from:" + std::to_string(side))
                .Log(sword ? "One Hand Sword" : "One Hand Dagger");
            const std::string kind = sword ? "MeleeSword" : "MeleeDagger";
            lines.Directed(kind + (side > 0 ? "Left" : "Right"), bearing, 0);
        } else if (expected.rfind("unarmed", 0) == 0) {
            lines.Log("Unarmed effect from formId: 0 BodypartData:0").Directed("Bite", bearing, 0);
        }
        EXPECT_EQ(NewLines(), lines.Lines());
        runtime.ScriptRandomDraws({});
        while (runtime.ScriptedDrawsLeft() > 0) {
            RandomInRange(0, 10);
        }
    }
}

// Power attacks and bashes name their own effect; the head follows on a 1-in-2 draw for a
// power attack and a 1-in-11 draw otherwise.
TEST_F(HitEvents, PowerAttacksBashesAndHeadHits) {
    // One combination of hit flags and one scripted head draw. A null line stands for an ordinary
    // blow, whose log line and effect depend on the weapon and side and are therefore built in the
    // loop.
    struct Row {
        const char* name;
        uint32_t flags;
        int32_t draw;
        const char* line;
        const char* effect;
        bool head;
    };
    // The draw's meaning depends on the flags. For a power attack 1 already means a head hit, but
    // a plain bash with the same 1 has none, because there only 10 counts. With both flags set,
    // the power attack wins: its line, its effect and its draw range are used.
    const Row rows[] = {
        {.name = "power attack, draw 1",
         .flags = HitFlag::kPowerAttack,
         .draw = 1,
         .line = "power attack vibration on vest",
         .effect = "MeleePowerAttack",
         .head = true},
        {.name = "power attack, draw 0",
         .flags = HitFlag::kPowerAttack,
         .draw = 0,
         .line = "power attack vibration on vest",
         .effect = "MeleePowerAttack",
         .head = false},
        {.name = "power bash",
         .flags = HitFlag::kPowerAttack | HitFlag::kBash,
         .draw = 1,
         .line = "power attack vibration on vest",
         .effect = "MeleePowerAttack",
         .head = true},
        {.name = "bash, draw 10",
         .flags = HitFlag::kBash,
         .draw = 10,
         .line = "melee bash vibration on vest",
         .effect = "MeleeBash",
         .head = true},
        {.name = "bash, draw 1",
         .flags = HitFlag::kBash,
         .draw = 1,
         .line = "melee bash vibration on vest",
         .effect = "MeleeBash",
         .head = false},
        {.name = "blow, draw 10",
         .flags = 0,
         .draw = 10,
         .line = nullptr,
         .effect = nullptr,
         .head = true},
        {.name = "blow, draw 9",
         .flags = 0,
         .draw = 9,
         .line = nullptr,
         .effect = nullptr,
         .head = false},
    };
    ActorSpec actor;
    actor.rightHand = kSword;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // From behind: the head hit is turned too.
        const float bearing = PlaceAttacker(actor, 180);
        // A power attack drawing over 0..10 would throw on the scripted 10.
        runtime.ScriptRandomDraws({row.draw});
        Hit(kSword, row.flags);
        ExpectedLines expected;
        // The source line comes first whatever the flags are; a power attack or bash replaces only
        // the side line, the weapon text and the weapon's effect.
        expected.Source(kSword, kWeaponType, 0, kSword);
        if (row.line != nullptr) {
            expected.Log(row.line).Directed(row.effect, bearing, 0);
        } else {
            const int side = Side(true);
            expected.Log("melee vibration on vest from:" + std::to_string(side))
                .Log("One Hand Sword")
                .Directed(side > 0 ? "MeleeSwordLeft" : "MeleeSwordRight", bearing, 0);
        }
        // The head effect is played after the blow's own effect and with the same bearing, so the
        // order of these expected lines matters.
        if (row.head) {
            expected.Directed("MeleeHead", bearing, 0);
        }
        EXPECT_EQ(NewLines(), expected.Lines());
        // The head draw is taken in every row, also where no head hit results. A value left over
        // would mean that the branch never drew.
        EXPECT_EQ(runtime.ScriptedDrawsLeft(), 0u);
    }
}

// For an attacker with the giant's body part data the source form decides. The club plays its own
// effect by side, any other weapon logs only its source line, and the stomp plays the same effect
// name down one of two branches, depending on the explosion gate.
TEST_F(HitEvents, GiantsClubAndStomp) {
    constexpr FormId kClub = 0x000C334F;
    constexpr FormId kStomp = 0x00104D46;
    // The club has type 6, which would be felt as a two-hand axe in other hands. The rows expect
    // neither that text nor the melee line, so they also show that the club is picked out before
    // the weapon kinds are looked at.
    world.AddWeapon(kClub, 6);
    world.AddExplosion(kStomp, {});
    struct Row {
        const char* name;
        FormId source;
        bool leftHand;
        bool gate;
        bool playsClub;
    };
    const Row rows[] = {
        {.name = "club in the right hand",
         .source = kClub,
         .leftHand = false,
         .gate = true,
         .playsClub = true},
        {.name = "club in the left hand",
         .source = kClub,
         .leftHand = true,
         .gate = true,
         .playsClub = true},
        {.name = "another weapon",
         .source = kSword,
         .leftHand = false,
         .gate = true,
         .playsClub = false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ActorSpec actor = Creature(0x000517AB);
        (row.leftHand ? actor.leftHand : actor.rightHand) = row.source;
        const float bearing = PlaceAttacker(actor, 45);
        Hit(row.source);
        ExpectedLines expected;
        expected.Source(row.source, kWeaponType, row.leftHand ? row.source : 0,
                        row.leftHand ? 0 : row.source);
        // Without the club nothing is added, so for the sword row the source line must stand
        // alone: a giant's other weapons are not felt as ordinary blows.
        if (row.playsClub) {
            expected.Directed(Side(!row.leftHand) > 0 ? "GiantClubLeft" : "GiantClubRight", bearing,
                              0);
        }
        EXPECT_EQ(NewLines(), expected.Lines());
    }

    SCOPED_TRACE("stomp, the gate closed: the creature table");
    const float bearing = PlaceAttacker(Creature(0x000517AB), 45);
    // Set after the placement, because the ActorSpec passed to PlaceAttacker has an explosionGate
    // of its own.
    world.SetExplosionGate(kAttacker, false);
    Hit(kStomp);
    // With the gate closed the hit is handled as a creature's blow: it logs the base and body part
    // ids and plays the stomp towards the attacker's bearing. The source form overrides the
    // giant's usual UnarmedGiant effect.
    EXPECT_EQ(NewLines(), ExpectedLines()
                              .Source(kStomp, 87, 0, 0)
                              .Log("Unarmed effect from formId: 23ab2 BodypartData:517ab")
                              .Directed("GiantStomp", bearing, 0)
                              .Lines());
    // Both traces live until the end of the test, so a failure from here on prints this label
    // first and the closed-gate label after it.
    SCOPED_TRACE("stomp, the gate open: the explosion branch");
    world.SetExplosionGate(kAttacker, true);
    Hit(kStomp);
    // The effect keeps its name but goes out through Play, without bearing or height, and the
    // explosion line replaces the creature line. Apart from the gate, nothing in the world has
    // changed since the hit before.
    EXPECT_EQ(NewLines(), ExpectedLines()
                              .Source(kStomp, 87, 0, 0)
                              .Log("Explosion effect on player. FormID: 104d46 ")
                              .Play("GiantStomp")
                              .Lines());
}

// Every row of the creature table, in its order, and what falls through it.
TEST_F(HitEvents, CreaturesByBodyPartData) {
    struct Row {
        FormId bodyParts;
        const char* effect;
    };
    // Ids must match exactly: 0004FBF6, one past the wolf's, gets only the Bite fallback. The top
    // byte is the plug-in's load index, so the rows starting with 02 and 04 hold for the indexes
    // in force before any load order is resolved.
    const Row rows[] = {
        {0x0000001D, "UnarmedDefault"},
        {0x00013492, "UnarmedDragon"},
        {0x0401BC4A, "UnarmedDragon"},
        {0x00017929, "UnarmedFrostbiteSpider"},
        {0x00020E26, "UnarmedSabreCat"},
        {0x000264EF, "UnarmedSkeever"},
        {0x00040C6A, "UnarmedSlaughterfish"},
        {0x00042529, "UnarmedWisp"},
        {0x00043592, "UnarmedDragonPriest"},
        {0x00048C13, "UnarmedDraugr"},
        {0x0004FBF5, "UnarmedWolf"},
        {0x000517AB, "UnarmedGiant"},
        {0x000538F9, "UnarmedIceWraith"},
        {0x00059060, "UnarmedChaurus"},
        {0x00059255, "UnarmedMammoth"},
        {0x0005B2E9, "UnarmedFrostAtronach"},
        {0x0005DDA2, "UnarmedFalmer"},
        {0x00060716, "UnarmedHorse"},
        {0x0006B7C9, "UnarmedStormAtronach"},
        {0x00076B30, "UnarmedElk"},
        {0x0007874D, "UnarmedDwarvenSphere"},
        {0x000800EC, "UnarmedDwarvenSteam"},
        {0x00081C7A, "UnarmedDwarvenSpider"},
        {0x000868FC, "UnarmedBear"},
        {0x0008691C, "UnarmedFlameAtronach"},
        {0x00086F43, "UnarmedWitchlight"},
        {0x0008CA6B, "UnarmedHorker"},
        {0x00092C93, "UnarmedTroll"},
        {0x00097242, "UnarmedHagraven"},
        {0x000A0420, "UnarmedSpriggan"},
        {0x000BA549, "UnarmedMudcrab"},
        {0x000CDD85, "UnarmedWerewolf"},
        {0x02005205, "UnarmedChaurusFlyer"},
        {0x0200A2C7, "UnarmedGargoyle"},
        {0x0200283A, "UnarmedGargoyle"},
        {0x04017F53, "UnarmedRiekling"},
        {0x04019AD2, "UnarmedScrib"},
        {0x0401DCBC, "UnarmedSeeker"},
        {0x0401E2A3, "UnarmedMountedRiekling"},
        {0x0401FEB9, "UnarmedNetch"},
        {0x04028537, "UnarmedBenthicLurker"},
        {0x0004FBF6, "Bite"},
        {0x0301BC4A, "Bite"},  // Dragonborn's number under another plug-in's index
    };
    for (const Row& row : rows) {
        char name[32];
        std::snprintf(name, sizeof name, "%08X", row.bodyParts);
        SCOPED_TRACE(name);
        const float bearing = PlaceAttacker(Creature(row.bodyParts), 200);
        Hit(kUnarmed);
        char unarmedLine[96];
        // The log prints ids in lower-case hex without leading zeros: 0x0000001D ends this line in
        // 1d, whereas the trace label above shows it padded as 0000001D.
        std::snprintf(unarmedLine, sizeof unarmedLine,
                      "Unarmed effect from formId: 23ab2 BodypartData:%x", row.bodyParts);
        EXPECT_EQ(NewLines(), ExpectedLines()
                                  .Source(kUnarmed, -1, 0, 0)
                                  .Log(unarmedLine)
                                  .Directed(row.effect, bearing, 0)
                                  .Lines());
    }
}

// Once a load order is resolved, the plug-in creatures move to the indexes found there and their
// former ids stop matching. With the two plug-ins at 1 and 3, the gargoyle answers to 0100A2C7 and
// the id that worked before, 0200A2C7, bites.
TEST_F(HitEvents, PlugInCreaturesFollowTheResolvedLoadIndexes) {
    world.AddPlugin("Dawnguard.esm", 1);
    world.AddPlugin("Dragonborn.esm", 3);
    // Must follow both AddPlugin calls, since the indexes are worked out from the plug-ins present
    // at this point.
    ResolveGameForms();
    for (const auto& [bodyParts, effect] :
         std::vector<std::pair<FormId, const char*>>{{0x0100A2C7, "UnarmedGargoyle"},
                                                     {0x0200A2C7, "Bite"},
                                                     {0x0301BC4A, "UnarmedDragon"},
                                                     {0x0401BC4A, "Bite"}}) {
        SCOPED_TRACE(effect);
        // Asks the creature table directly, without placing an actor or raising a hit, so a
        // failure here points at the lookup and not at the event tree.
        EXPECT_STREQ(CreatureEffectName(bodyParts, kUnarmed), effect);
    }
}

// How high a creature strikes: its root over the player's feet, or its head part's node.
TEST_F(HitEvents, CreatureHeightsAndHeadHits) {
    // The wolf's id, so that each row plays the same UnarmedWolf effect and only the height and
    // the extra head effect vary.
    constexpr FormId kWolfParts = 0x0004FBF5;
    // A part is a name and the skeleton node it sits on. The tree looks for the name "Head" and
    // then measures the node, so a part called "Head" may well point at the spine, as the last
    // row's does.
    const sim::BodyPartSpec head{"Head", "NPC Head [Head]"};
    const sim::BodyPartSpec torso{"Torso", "NPC Spine2 [Spn2]"};
    // One skeleton and where it stands. The expected vertical is the root's height divided by 50
    // when no usable head part exists, and the head node's height divided by 80 when one does.
    struct Row {
        const char* name;
        sim::BodyPartsSpec parts;
        float rootHeight;
        float headNodeHeight;  // NaN: leave the skeleton's own head node
        float vertical;
        bool headHit;
    };
    const float keep = std::numeric_limits<float>::quiet_NaN();
    // A head node at 41 gives 41 / 80 = 0.5125 and adds the head effect; at 39 it gives 0.4875 and
    // does not. A head part whose node is empty or missing, or whose name is not spelled exactly
    // "Head", falls back to the root: 10 / 50 = 0.2. When two parts are named "Head" the later one
    // counts, so the last row measures the spine at 100, giving 1.25, and not the head at 120,
    // which would give 1.5.
    const Row rows[] = {
        {.name = "no parts: the root, below",
         .parts = {},
         .rootHeight = -20,
         .headNodeHeight = keep,
         .vertical = -20.0f / 50,
         .headHit = false},
        {.name = "no parts: the root, level",
         .parts = {},
         .rootHeight = 0,
         .headNodeHeight = keep,
         .vertical = 0,
         .headHit = false},
        {.name = "head 41 above the feet",
         .parts = {torso, head},
         .rootHeight = 0,
         .headNodeHeight = 41,
         .vertical = 41.0f / 80,
         .headHit = true},
        {.name = "head 39 above the feet",
         .parts = {head},
         .rootHeight = 0,
         .headNodeHeight = 39,
         .vertical = 39.0f / 80,
         .headHit = false},
        {.name = "the skeleton's own head at 120",
         .parts = {std::nullopt, head},
         .rootHeight = 0,
         .headNodeHeight = keep,
         .vertical = 120.0f / 80,
         .headHit = true},
        {.name = "a head part whose node is missing",
         .parts = {sim::BodyPartSpec{"Head", "No Such Node"}},
         .rootHeight = 10,
         .headNodeHeight = keep,
         .vertical = 10.0f / 50,
         .headHit = false},
        {.name = "a head part without a node",
         .parts = {sim::BodyPartSpec{"Head", ""}},
         .rootHeight = 10,
         .headNodeHeight = keep,
         .vertical = 10.0f / 50,
         .headHit = false},
        {.name = "a part named in lower case",
         .parts = {sim::BodyPartSpec{"head", "NPC Head [Head]"}},
         .rootHeight = 10,
         .headNodeHeight = keep,
         .vertical = 10.0f / 50,
         .headHit = false},
        {.name = "the last head part decides",
         .parts = {head, torso, torso, torso, sim::BodyPartSpec{"Head", "NPC Spine2 [Spn2]"}},
         .rootHeight = 0,
         .headNodeHeight = keep,
         .vertical = 100.0f / 80,
         .headHit = true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const float bearing = PlaceAttacker(Creature(kWolfParts, row.parts), 135, row.rootHeight);
        // NaN compares unequal even to itself, so a plain comparison with the marker would never
        // recognise it.
        if (!std::isnan(row.headNodeHeight)) {
            // Must come after PlaceAttacker, which puts the skeleton's own nodes back. That is
            // also why the later rows find the head at 120 again after this line moved it to 41
            // and 39.
            world.SetNode(kAttacker, "NPC Head [Head]",
                          {0, 0, row.headNodeHeight});  // only its height matters
        }
        Hit(kUnarmed);
        ExpectedLines expected;
        expected.Source(kUnarmed, -1, 0, 0)
            .Log("Unarmed effect from formId: 23ab2 BodypartData:4fbf5")
            .Directed("UnarmedWolf", bearing, row.vertical);
        // The head effect repeats the bearing and height of the creature's own effect and follows
        // it.
        if (row.headHit) {
            expected.Directed("UnarmedHead", bearing, row.vertical);
        }
        EXPECT_EQ(NewLines(), expected.Lines());
    }
}

// Covers the two ways of having no body part data: no race at all, and a race whose data id is 0.
// Both log zeros and bite. The height still counts: a root at 25 gives 25 / 50 = 0.5, and no head
// effect follows.
TEST_F(HitEvents, AttackersWithoutRaceOrBodyPartDataBite) {
    world.AddRace(kRace, 0);
    ActorSpec noBodyParts;
    noBodyParts.race = kRace;
    for (const ActorSpec& actor : {ActorSpec{}, noBodyParts}) {
        const float bearing = PlaceAttacker(actor, 300, 25);
        Hit(kUnarmed);
        EXPECT_EQ(NewLines(), ExpectedLines()
                                  .Source(kUnarmed, -1, 0, 0)
                                  .Log("Unarmed effect from formId: 0 BodypartData:0")
                                  .Directed("Bite", bearing, 0.5f)
                                  .Lines());
    }
}

// Spells: held ready they are the projectile path's; shouts by their name; others are blows.
TEST_F(HitEvents, SpellsAndShouts) {
    constexpr FormId kShout = 0x00013E07;
    constexpr FormId kUnnamedShout = 0x00013E08;
    sim::MagicItemSpec shout;
    // This spell type is what makes the tree treat the form as a shout; the fixture's flames
    // spell, added with an empty spec, goes down the ordinary spell path.
    shout.spellType = 11;
    shout.fullName = "Fire Breath";
    world.AddSpell(kShout, shout);
    // Takes the name away and reuses the rest of the spec, so the second shout differs from the
    // first only in having none.
    shout.fullName.reset();
    world.AddSpell(kUnnamedShout, shout);
    struct Row {
        const char* name;
        FormId source;
        FormId leftSpell;
        FormId rightSpell;
        Lines after;  // lines after the source line; the bite is added for "bite"
        bool bite;
    };
    // The order of the checks shows in these rows. A shout is recognised before the hands are
    // looked at, so holding it ready does not silence it as it does the flames spell. The shout's
    // name picks the effect: "Fire Breath" plays ShoutFire, and a missing name plays the general
    // Shout and leaves the end of the log line blank.
    const Row rows[] = {
        {.name = "ready in the left hand",
         .source = kFlames,
         .leftSpell = kFlames,
         .rightSpell = 0,
         .after = {},
         .bite = false},
        {.name = "ready in the right hand",
         .source = kFlames,
         .leftSpell = 0,
         .rightSpell = kFlames,
         .after = {},
         .bite = false},
        {.name = "not held: a blow",
         .source = kFlames,
         .leftSpell = 0,
         .rightSpell = 0,
         .after = {},
         .bite = true},
        {.name = "a named shout",
         .source = kShout,
         .leftSpell = 0,
         .rightSpell = 0,
         .after = {"shout vibration on vest formId: 13e07 - Name: Fire Breath",
                   std::string(49, '-'), "[2026-01-01 00:00:00.000]\tevent :ShoutFire"},
         .bite = false},
        {.name = "a shout held ready is still a shout",
         .source = kShout,
         .leftSpell = kShout,
         .rightSpell = 0,
         .after = {"shout vibration on vest formId: 13e07 - Name: Fire Breath",
                   std::string(49, '-'), "[2026-01-01 00:00:00.000]\tevent :ShoutFire"},
         .bite = false},
        {.name = "a shout without a name",
         .source = kUnnamedShout,
         .leftSpell = 0,
         .rightSpell = 0,
         .after = {"shout vibration on vest formId: 13e08 - Name: ", std::string(49, '-'),
                   "[2026-01-01 00:00:00.000]\tevent :Shout"},
         .bite = false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ActorSpec actor;
        actor.leftSpell = row.leftSpell;
        actor.rightSpell = row.rightSpell;
        const float bearing = PlaceAttacker(actor, 10);
        Hit(row.source);
        ExpectedLines expected;
        // Both hands read 0 here even with a spell held ready, because leftSpell and rightSpell
        // are kept apart from the leftHand and rightHand that the source line reports.
        expected.Source(row.source, 22, 0, 0);
        for (const std::string& line : row.after) {
            expected.Log(line);
        }
        if (row.bite) {
            expected.Log("Unarmed effect from formId: 0 BodypartData:0")
                .Directed("Bite", bearing, 0);
        }
        EXPECT_EQ(NewLines(), expected.Lines());
    }
}

// Explosions go to the element branch only through the open gate; hazards and enchantments
// always; a kind whose view fails falls through to the blow.
TEST_F(HitEvents, TheExplosionGateAndMagicSources) {
    constexpr FormId kFireImpact = 0x00026113;
    constexpr FormId kExplosion = 0x00100001;
    constexpr FormId kHazard = 0x00100002;
    constexpr FormId kEnchantment = 0x00100003;
    constexpr FormId kBareExplosionType = 0x00100004;
    world.AddImpactDataSet(kFireImpact);
    // The impact data set is what turns this explosion, and the hazard below, into fire: both lead
    // to EnvironmentalFire although their own ids are made up for the test.
    world.AddExplosion(kExplosion, {0, 10, kFireImpact, 0, 0});
    world.AddHazard(kHazard, {0, kFireImpact});
    world.AddEnchantment(kEnchantment, {});
    // Gives the form the explosion type but no explosion data behind it. The source line can still
    // report type 87, yet reading it as an explosion fails, and the hit must then end as a blow
    // even with the gate open.
    world.AddForm(kBareExplosionType, FormType::kExplosion);
    // One magic source and the gate it meets. An empty lines member does not mean silence: the
    // loop then expects the bite of an attacker without body part data.
    struct Row {
        const char* name;
        FormId source;
        bool gate;
        int type;
        Lines lines;  // after the source line; empty: the blow (a bite here)
    };
    const std::string sep(49, '-');
    // The enchantment row expects its caster line and no effect, which is different from falling
    // through: once a source is recognised as an enchantment, the blow is not tried.
    const Row rows[] = {
        {.name = "explosion, gate open",
         .source = kExplosion,
         .gate = true,
         .type = 87,
         .lines = {"Explosion effect on player. FormID: 100001 ", "directed", sep,
                   "[2026-01-01 00:00:00.000]\tevent :EnvironmentalFire"}},
        {.name = "explosion, gate closed",
         .source = kExplosion,
         .gate = false,
         .type = 87,
         .lines = {}},
        {.name = "hazard, gate closed",
         .source = kHazard,
         .gate = false,
         .type = 51,
         .lines = {"Caster is a hazard. FormID: 100002 ", sep,
                   "[2026-01-01 00:00:00.000]\tevent :EnvironmentalFire"}},
        {.name = "enchantment without effects",
         .source = kEnchantment,
         .gate = true,
         .type = 21,
         .lines = {"Caster is an enchantmentItem. FormID: 100003 "}},
        {.name = "an explosion-typed form without explosion data",
         .source = kBareExplosionType,
         .gate = true,
         .type = 87,
         .lines = {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ActorSpec actor;
        actor.explosionGate = row.gate;
        const float bearing = PlaceAttacker(actor, 270);
        Hit(row.source);
        ExpectedLines expected;
        expected.Source(row.source, row.type, 0, 0);
        if (row.lines.empty()) {
            expected.Log("Unarmed effect from formId: 0 BodypartData:0")
                .Directed("Bite", bearing, 0);
        }
        for (const std::string& line : row.lines) {
            // The word "directed" is a placeholder for the Explosion effect's lines. They contain
            // the bearing, which is known only after the attacker has been placed.
            if (line == "directed") {
                expected.Directed("Explosion", bearing, 0);
            } else {
                expected.Log(line);
            }
        }
        EXPECT_EQ(NewLines(), expected.Lines());
    }
}

// A blocked hit is felt on the arm by what the player's left hand holds; arrows, bolts and
// anything that is no weapon are not felt here.
TEST_F(HitEvents, BlockedHits) {
    // A hit the player blocks. The expected lines are complete as they stand, since this branch
    // logs no source line and its effects carry no direction.
    struct Row {
        const char* name;
        FormId source;
        FormId playerLeft;
        Lines lines;
    };
    const std::string sep(49, '-');
    const std::string event = "[2026-01-01 00:00:00.000]\tevent :";
    // What the left hand holds picks the outcome: a shield or a spell gives one arm, a weapon or
    // an empty hand the other. The weapon that struck only decides whether anything is felt, so a
    // sword and a dagger give the same lines, and a bow, a crossbow, a spell or no source give
    // none.
    const Row rows[] = {
        {"a shield in the left hand",
         kSword,
         kShield,
         {"Play blocked vibration on left arm", sep, event + "PlayerBlockRight"}},
        {"a spell in the left hand",
         kSword,
         kFlames,
         {"Play blocked vibration on left arm", sep, event + "PlayerBlockRight"}},
        {"a weapon in the left hand",
         kSword,
         kDagger,
         {"Play blocked vibration on right arm", sep, event + "PlayerBlockLeft"}},
        {"an empty left hand",
         kDagger,
         0,
         {"Play blocked vibration on right arm", sep, event + "PlayerBlockLeft"}},
        {"an arrow", kBow, kShield, {}},
        {"a bolt", kCrossbow, kShield, {}},
        {"a spell", kFlames, kShield, {}},
        {"no source", 0, kShield, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PlaceAttacker({});
        // The flag true means the left hand. Every row sets it, also with 0, because the form
        // equipped by the row before would otherwise still be held.
        world.Equip(kPlayerFormId, true, row.playerLeft);
        Hit(row.source, HitFlag::kBlocked);
        EXPECT_EQ(NewLines(), row.lines);
        // Blocked counts even without a cause.
        Hit(row.source, HitFlag::kBlocked | HitFlag::kPowerAttack, 0);
        EXPECT_EQ(NewLines(), row.lines);
    }
}

// Hits the tree cannot tie to a usable actor, and data from the game that makes no sense: no
// effect is ever played from it.
TEST_F(HitEvents, NoUsableActorAndBadData) {
    constexpr FormId kTrap = 0x000B0001;
    constexpr FormId kStranger = 0x000B0002;
    const std::string sep(49, '-');
    const std::string event = "[2026-01-01 00:00:00.000]\tevent :";
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One broken situation. The build step spoils a world that has just been set up correctly, so
    // the hit differs from a normal sword blow only in what the row names.
    struct Row {
        const char* name;
        std::function<void()> build;
        FormId source;
        FormId cause;
        FormId target;
        std::vector<int32_t> draws;
        Lines lines;
    };
    // Two outcomes are told apart. A missing cause, or one that is no actor, is still felt through
    // the Default effect. An actor that cannot be placed, or a target other than the player,
    // leaves the log empty. A draw of 10 adds DefaultHead, which here comes before Default, unlike
    // the melee head effect that follows its blow.
    const Row rows[] = {
        {.name = "no cause, no source",
         .build = [] {},
         .source = 0,
         .cause = 0,
         .target = kPlayerFormId,
         .draws = {3},
         .lines = {"player attacked by other stuff", sep, event + "Default"}},
        {.name = "no cause, a source naming nothing, head draw",
         .build = [] {},
         .source = 0x00ABCDEF,
         .cause = 0,
         .target = kPlayerFormId,
         .draws = {10},
         .lines = {"player attacked by other stuff", sep, event + "DefaultHead", sep,
                   event + "Default"}},
        {.name = "a trap: an object as cause",
         .build =
             [&] {
                 // The last argument tells whether the reference is an actor. With false the trap
                 // has a place in the world but cannot be the attacker, so the hit is logged with
                 // its id and felt without direction.
                 world.PlaceReference(kTrap, {0, 50, 0}, 0, false);
             },
         .source = kSword,
         .cause = kTrap,
         .target = kPlayerFormId,
         .draws = {0},
         .lines = {"Caster is not another npc. FormID: b0001", sep, event + "Default"}},
        {.name = "a cause that names a weapon",
         .build = [] {},
         .source = kSword,
         .cause = kDagger,
         .target = kPlayerFormId,
         .draws = {10},
         .lines = {"Caster is not another npc. FormID: 1397e", sep, event + "DefaultHead", sep,
                   event + "Default"}},
        {.name = "the attacker's 3D unloaded",
         .build = [&] { world.Unload3D(kAttacker); },
         .source = kSword,
         .cause = kAttacker,
         .target = kPlayerFormId,
         .draws = {},
         .lines = {}},
        {.name = "the player hits the player",
         .build = [] {},
         .source = kSword,
         .cause = kPlayerFormId,
         .target = kPlayerFormId,
         .draws = {},
         .lines = {}},
        {.name = "the player's 3D unloaded",
         .build = [&] { world.Unload3D(kPlayerFormId); },
         .source = kSword,
         .cause = kAttacker,
         .target = kPlayerFormId,
         .draws = {},
         .lines = {}},
        {.name = "the attacker at no real place",
         .build =
             [&] {
                 // Places the attacker again with a NaN coordinate. No bearing can be worked out
                 // from it, and the hit must be dropped before anything is logged or played.
                 world.PlaceActor(kAttacker, {nan, 100, 0}, 0, {});
             },
         .source = kSword,
         .cause = kAttacker,
         .target = kPlayerFormId,
         .draws = {},
         .lines = {}},
        {.name = "the player at no real place",
         .build =
             [&] {
                 world.PlacePlayer({0, nan, 0}, 0);
             },
         .source = kSword,
         .cause = kAttacker,
         .target = kPlayerFormId,
         .draws = {},
         .lines = {}},
        {.name = "the player turned by no real angle",
         .build =
             [&] {
                 world.PlacePlayer({0, 0, 0}, nan);
             },
         .source = kSword,
         .cause = kAttacker,
         .target = kPlayerFormId,
         .draws = {},
         .lines = {}},
        {.name = "a target that is nobody",
         .build = [] {},
         .source = kSword,
         .cause = kAttacker,
         .target = 0,
         .draws = {},
         .lines = {}},
        {.name = "a target that is another actor",
         .build = [&] { world.PlaceReference(kStranger, {}, 0, true); },
         .source = kSword,
         .cause = kAttacker,
         .target = kStranger,
         .draws = {},
         .lines = {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Puts the player back before each row, since an earlier one may have left its position or
        // angle as NaN.
        world.PlacePlayer({0, 0, 0}, 0);
        ActorSpec actor;
        actor.rightHand = kSword;
        PlaceAttacker(actor);
        // Has to run after both placements, which would otherwise undo what it changes, and before
        // the hit is raised.
        row.build();
        runtime.ScriptRandomDraws(row.draws);
        // Cause and target are passed explicitly here; the shorter calls elsewhere leave them out
        // and mean the placed attacker hitting the player.
        Hit(row.source, 0, row.cause, row.target);
        EXPECT_EQ(NewLines(), row.lines);
        // Where a draw is scripted, it must have been used: the head draw is taken on the Default
        // path too, even when it adds nothing.
        EXPECT_EQ(runtime.ScriptedDrawsLeft(), 0u);
    }
}

TEST_F(HitEvents, AHandAtNoRealPlaceCountsAsTheRightSide) {
    ActorSpec actor;
    actor.rightHand = kSword;
    const float bearing = PlaceAttacker(actor);
    // Spoils only the hand's node, after the placement so that it stays spoiled. The actor's own
    // position is still real, so the bearing can be computed and the blow is felt, with the side
    // settled as -1; a NaN in the actor's position would have silenced the hit.
    world.SetNode(kAttacker, "NPC R Hand [RHnd]", {std::numeric_limits<float>::quiet_NaN(), 0, 0});
    runtime.ScriptRandomDraws({0});
    Hit(kSword);
    EXPECT_EQ(NewLines(), ExpectedLines()
                              .Source(kSword, kWeaponType, 0, kSword)
                              .Log("melee vibration on vest from:-1")
                              .Log("One Hand Sword")
                              .Directed("MeleeSwordRight", bearing, 0)
                              .Lines());
}

// The player's own hits: punches on the arm of the fist that struck, shield bashes on the
// shield arm; weapons and other sources are felt elsewhere.
TEST_F(HitEvents, ThePlayersOwnPunchesAndBashes) {
    constexpr FormId kTarget = 0x000C0001;
    const std::string sep(49, '-');
    const std::string event = "[2026-01-01 00:00:00.000]\tevent :";
    // A hit by the player on another actor: what the player holds, what the hit names as its
    // source, and where the struck actor stands, which matters only when both hands are full.
    struct Row {
        const char* name;
        FormId source;
        FormId left;
        FormId right;
        uint32_t flags;
        Point3 target;  // the struck actor's place
        Lines lines;
    };
    // The rig's arms are at (-20, 0, 100) and (20, 0, 100).
    const Point3 nearLeft{-40, 20, 100};
    // The distances in the log are squared. From this point to the right arm the offset is (20,
    // 20, 0), giving 400 + 400 = 800, and to the left arm (60, 20, 0), giving 3600 + 400 = 4000.
    // The other point mirrors it.
    const Point3 nearRight{40, 20, 100};
    // The striking fist is the free one, and the right when both hands are empty, even for a
    // target near the left arm. With both hands full the nearer arm counts, and then the form in
    // that hand is checked: a dagger still gives a bash, a bow gives nothing after the distances.
    // A sword as the source stops after the equipped lines, and a shield bash is recognised before
    // any of them are logged.
    const Row rows[] = {
        {.name = "a punch with empty hands",
         .source = kUnarmed,
         .left = 0,
         .right = 0,
         .flags = 0,
         .target = nearLeft,
         .lines = {"attacked using right hand...", "melee vibration on right arm", sep,
                   event + "PlayerAttackRight"}},
        {.name = "a power punch",
         .source = kUnarmed,
         .left = 0,
         .right = 0,
         .flags = HitFlag::kPowerAttack,
         .target = nearLeft,
         .lines = {"attacked using right hand...", "power attack vibration on right arm", sep,
                   event + "PlayerPowerAttackRight"}},
        {.name = "a bash with the right fist",
         .source = kUnarmed,
         .left = 0,
         .right = 0,
         .flags = HitFlag::kBash,
         .target = nearLeft,
         .lines = {"attacked using right hand...", "melee bash vibration on right arm", sep,
                   event + "PlayerBashRight"}},
        {.name = "only the right hand holds: the left fist",
         .source = kUnarmed,
         .left = 0,
         .right = kFlames,
         .flags = 0,
         .target = nearRight,
         .lines = {"rightEquippedObject: 00012fcd", "...using left hand...",
                   "melee vibration on left arm", sep, event + "PlayerAttackLeft"}},
        {.name = "only the left hand holds: the right fist",
         .source = kUnarmed,
         .left = kFlames,
         .right = 0,
         .flags = HitFlag::kBash,
         .target = nearLeft,
         .lines = {"leftEquippedObject: 00012fcd", "attacked using right hand...",
                   "melee bash vibration on right arm", sep, event + "PlayerBashRight"}},
        {.name = "both hold spells, target near the left arm",
         .source = kUnarmed,
         .left = kFlames,
         .right = kFlames,
         .flags = HitFlag::kPowerAttack,
         .target = nearLeft,
         .lines = {"rightEquippedObject: 00012fcd", "leftEquippedObject: 00012fcd",
                   "Left Arm Distance: 800 - Right Arm Distance: 4000", "...using left hand...",
                   "power attack vibration on left arm", sep, event + "PlayerPowerAttackLeft"}},
        {.name = "both hold, target near the right arm",
         .source = kUnarmed,
         .left = kShield,
         .right = kDagger,
         .flags = HitFlag::kBash,
         .target = nearRight,
         .lines = {"rightEquippedObject: 0001397e", "leftEquippedObject: 00012eb6",
                   "Left Arm Distance: 4000 - Right Arm Distance: 800", "rightWeapon: 0001397e",
                   "attacked using right hand...", "melee bash vibration on right arm", sep,
                   event + "PlayerBashRight"}},
        {.name = "a bow in the right hand",
         .source = kUnarmed,
         .left = kShield,
         .right = kBow,
         .flags = 0,
         .target = nearRight,
         .lines = {"rightEquippedObject: 0001397d", "leftEquippedObject: 00012eb6",
                   "Left Arm Distance: 4000 - Right Arm Distance: 800"}},
        {.name = "a sword blow",
         .source = kSword,
         .left = kShield,
         .right = kSword,
         .flags = 0,
         .target = nearRight,
         .lines = {"rightEquippedObject: 00012eb7", "leftEquippedObject: 00012eb6"}},
        {.name = "a shield bash",
         .source = kShield,
         .left = kShield,
         .right = kSword,
         .flags = HitFlag::kBash,
         .target = nearRight,
         .lines = {"Player attacked with shield.", sep, event + "PlayerBashLeft"}},
        {.name = "a spell",
         .source = kFlames,
         .left = kFlames,
         .right = 0,
         .flags = 0,
         .target = nearRight,
         .lines = {}},
        {.name = "a source naming nothing",
         .source = 0x00ABCDEF,
         .left = 0,
         .right = 0,
         .flags = 0,
         .target = nearRight,
         .lines = {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        world.PlaceReference(kTarget, row.target, 0, true);
        // Both hands are set in every row, with 0 for empty, so that nothing held in the previous
        // row affects which fist is chosen.
        world.Equip(kPlayerFormId, true, row.left);
        world.Equip(kPlayerFormId, false, row.right);
        Hit(row.source, row.flags, kPlayerFormId, kTarget);
        EXPECT_EQ(NewLines(), row.lines);
    }

    SCOPED_TRACE("left-handed shield bash");
    UpdateKnowledge([&](GameKnowledge& knowledge) { knowledge.LeftHandedMode = 1; });
    // Left-handed mode moves the shield bash to the other arm. The last row left both hands empty,
    // so this also shows that the hit's source alone, not the equipped form, marks a shield bash.
    Hit(kShield, HitFlag::kBash, kPlayerFormId, kTarget);
    EXPECT_EQ(NewLines(), (Lines{"Player attacked with shield.", sep, event + "PlayerBashRight"}));
    UpdateKnowledge([&](GameKnowledge& knowledge) { knowledge.LeftHandedMode = 0; });

    SCOPED_TRACE("someone else's hit on someone else");
    PlaceAttacker({});
    // Neither hit involves the player, so both must stay silent. The second has no cause at all,
    // which would play the Default effect if the player were the target.
    Hit(kUnarmed, 0, kAttacker, kTarget);
    Hit(kUnarmed, 0, 0, kTarget);
    EXPECT_EQ(NewLines(), Lines{});
}

TEST_F(HitEvents, TheThrowingModsWeaponsAreIgnoredButOne) {
    // Forms whose top byte equals this index count as the throwing mod's. With 5 set, both
    // 05000801 and 0509EF6B belong to it.
    UpdateKnowledge([&](GameKnowledge& knowledge) {
        knowledge.ThrowingModIndex = 5;
    });  // as resolved from "WeaponThrowVR.esp"
    constexpr FormId kThrown = 0x05000801;
    constexpr FormId kThrowable = 0x0509EF6B;
    world.AddWeapon(kThrown, 1);
    world.AddWeapon(kThrowable, 1);
    // Gives the right hand something to report: the equipped line is the visible sign that a hit
    // got past the throwing mod check.
    world.Equip(kPlayerFormId, false, kSword);
    world.PlaceReference(0x000C0001, {0, 50, 0}, 0, true);
    Hit(kThrown, 0, kPlayerFormId, 0x000C0001);
    EXPECT_EQ(NewLines(), Lines{});
    // The one exempt weapon takes the same path as the sword blow in
    // ThePlayersOwnPunchesAndBashes: the equipped form is logged and no effect is played.
    Hit(kThrowable, 0, kPlayerFormId, 0x000C0001);
    EXPECT_EQ(NewLines(), Lines{"rightEquippedObject: 00012eb7"});
    // No form id can carry 999 in its top byte, so after this no weapon matches the throwing mod.
    UpdateKnowledge([&](GameKnowledge& knowledge) { knowledge.ThrowingModIndex = 999; });
}

TEST_F(HitEvents, TheSinkAnswersContinueAndIsAddedOnce) {
    HitEventHandler handler;
    // An empty event and a null event source must be answered like any other; kContinue lets the
    // sinks after this one receive the event as well.
    EXPECT_EQ(handler.ReceiveEvent(TESHitEvent{}, nullptr), EventResult::kContinue);
    // Installs over a sink that is already there. The count has to stay at 1, because a second
    // sink would log and play every hit twice.
    InstallHitEvents(world.EventSources());
    EXPECT_EQ(SinkCount(*world.EventSources().hit), 1u);
}

// Scenario actions build the same attackers and raise the same hits as the world's own API.
TEST_F(HitEvents, WorldActionsBuildAnAttackerAndRaiseItsHit) {
    // Applied in order, each step building on the ones before: body parts, the race that uses
    // them, the base, the actor made of both, then its hit. The null leaves the first part slot
    // empty, so the head is found in the second. The hit gives neither target nor flags and comes
    // out as a plain hit on the player.
    const char* actions[] = {
        R"({"action": "addBodyPartData", "formId": "0x4FBF5",
            "parts": [null, {"name": "Head", "node": "NPC Head [Head]"}]})",
        R"({"action": "addRace", "formId": "0x13746", "bodyPartData": "0x4FBF5"})",
        R"({"action": "addForm", "formId": "0x23AB2", "formType": 43})",
        R"({"action": "placeActor", "formId": "0xA2C94", "bearing": 180, "distance": 150,
            "height": -30, "race": "0x13746", "base": "0x23AB2"})",
        R"({"action": "raiseHit", "cause": "0xA2C94", "source": "0x1F4"})",
    };
    for (const char* action : actions) {
        std::string error;
        // Stops at the first action that is refused, since the later ones depend on it, and prints
        // the action with the parser's message.
        ASSERT_EQ(sim::ApplyWorldAction(nlohmann::json::parse(action), world, error),
                  sim::WorldActionResult::kApplied)
            << action << ": " << error;
    }
    // Behind the player, its head 120 - 30 = 90 over the player's feet.
    EXPECT_EQ(NewLines(), ExpectedLines()
                              .Source(kUnarmed, -1, 0, 0)
                              .Log("Unarmed effect from formId: 23ab2 BodypartData:4fbf5")
                              .Directed("UnarmedWolf", 180, 90.0f / 80)
                              .Directed("UnarmedHead", 180, 90.0f / 80)
                              .Lines());
}

TEST_F(HitEvents, WorldActionsNameTheMemberAtFault) {
    struct Row {
        const char* action;
        const char* error;
    };
    // Each action has one bad member: missing, not allowed, too long, of the wrong type, or out of
    // range. The hex id 0x14 is refused because it is the player's, six parts exceed the five
    // slots, and 256 is one more than a weapon type can be.
    const Row rows[] = {
        {R"({"action": "placeActor", "formId": "0xA2C94", "distance": 100})",
         "placeActor: member \"bearing\": expected a number (missing)"},
        {R"({"action": "placeActor", "formId": "0x14", "bearing": 0, "distance": 1})",
         "placeActor: member \"formId\": expected an actor other than the player (use "
         "placePlayer)"},
        {R"({"action": "equip", "hand": "middle", "object": "0x12EB7"})",
         "equip: member \"hand\": expected \"left\" or \"right\""},
        {R"({"action": "addBodyPartData", "formId": 1, "parts": [null, null, null, null, null,
            null]})",
         "addBodyPartData: member \"parts\": expected up to five parts, each null or {\"name\": "
         "..., \"node\": ...}"},
        {R"({"action": "raiseHit", "cause": "0xA2C94", "flags": "power"})",
         "raiseHit: member \"flags\": expected a whole number"},
        {R"({"action": "addWeapon", "formId": "0x1", "weaponType": 256})",
         "addWeapon: member \"weaponType\": expected a whole number from 0 to 255"},
        {R"({"action": "addExplosion", "formId": "0x1", "sounds": [1, 2, 3]})",
         "addExplosion: member \"sounds\": expected at most two form identifiers"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.action);
        std::string error;
        EXPECT_EQ(sim::ApplyWorldAction(nlohmann::json::parse(row.action), world, error),
                  sim::WorldActionResult::kMalformed);
        // The message is compared word for word, so changing its wording in the parser means
        // changing this table too.
        EXPECT_EQ(error, row.error);
    }
}

// Two runtimes get the same seed and script. Only the first has its scripted values checked; the
// second shows that the draws after the script depend on the seed alone.
TEST(ScenarioDraws, ScriptedValuesThenASeededEngine) {
    sim::DrawScriptRuntime first;
    sim::DrawScriptRuntime second;
    for (sim::DrawScriptRuntime* draws : {&first, &second}) {
        draws->Seed(7);
        draws->ScriptDraws({10, 1, 25, -4});
    }
    // Scripted values are given out in order and held to the range asked for: 25 becomes 10 and -4
    // becomes 0 when drawing from 0 to 10.
    EXPECT_EQ(first.RandomInRange(0, 10), 10);
    EXPECT_EQ(first.RandomInRange(0, 1), 1);
    EXPECT_EQ(first.RandomInRange(0, 10), 10);  // clamped
    EXPECT_EQ(first.RandomInRange(0, 10), 0);   // clamped
    EXPECT_EQ(first.ScriptedDrawsLeft(), 0u);
    // Uses up the second runtime's four scripted values, or the comparison below would set its
    // script against the first one's engine. It asks for 0 to 10 each time where the first once
    // asked for 0 to 1, so the range of a scripted draw must not affect what follows.
    for (int i = 0; i < 4; ++i) {
        second.RandomInRange(0, 10);
    }
    for (int i = 0; i < 20; ++i) {
        const int32_t value = first.RandomInRange(0, 10);
        EXPECT_EQ(value, second.RandomInRange(0, 10));
        EXPECT_GE(value, 0);
        EXPECT_LE(value, 10);
    }
}

TEST(ScenarioDraws, AScenarioFixesTheDraws) {
    // Seed and sequence can be given together: the sequence supplies the first draws and the seed
    // fixes the ones after it.
    const sim::Scenario scenario = sim::ParseScenario(
        R"({"setup": {"randomDraws": {"seed": 42, "sequence": [10, 0]}}})", "draws.json");
    EXPECT_EQ(scenario.drawSeed, 42u);
    EXPECT_EQ(scenario.drawSequence, (std::vector<int32_t>{10, 0}));
    // A negative seed, a fraction in the sequence and an unknown member are refused while parsing,
    // so a mistyped scenario fails at once and does not run with other draws than intended.
    for (const char* bad : {R"({"setup": {"randomDraws": {"seed": -1}}})",
                            R"({"setup": {"randomDraws": {"sequence": [0.5]}}})",
                            R"({"setup": {"randomDraws": {"order": []}}})"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(sim::ParseScenario(bad, "draws.json"), sim::ScenarioError);
    }
}

TEST(ScenarioDraws, TheCombatTourIsPlayable) {
    // Reads the real scenario from the source tree. Its actions are validated but not run, and the
    // seed is pinned, so changing the seed in the JSON file needs a change here as well.
    const sim::Scenario tour =
        sim::LoadScenario(std::string(KORVANE_SOURCE_DIR) + "/sim/scenarios/combat.json");
    EXPECT_NO_THROW(sim::ValidateScenarioActions(tour));
    EXPECT_EQ(tour.drawSeed, 11u);
}

// Hits raised from several threads at once while their effects go out over a real connection:
// every hit is decided and logged whole, and nothing shared is torn.
TEST(HitEventThreads, ConcurrentHitsWhileEffectsPlay) {
    // Declared first so that it outlives the host scope, the log capture and the service below,
    // which are destroyed in reverse order and may still use it.
    sim::SimWorld world;
    ScopedGameHost useWorld{world};
    testing::LogCapture log;
    world.PlacePlayer({0, 0, 0}, 0);
    world.AddWeapon(kSword, 1);
    sim::ActorSpec actor;
    actor.rightHand = kSword;
    world.PlaceActorAroundPlayer(testing::HitWorld::kAttacker, 45, 100, 0, actor);
    InstallHitEvents(world.EventSources());

    // The link is brought up in full before any hit is raised: the service starts, the plugin is
    // pointed at its URL and connects, and the wait ends once that connection is there. Hits
    // raised earlier could play with nobody to send to.
    sim::PlayerService service;
    ASSERT_TRUE(service.Start(0));
    ReplacePlayerServiceUrl(service.Url());
    ConnectToPlayerService();
    ASSERT_TRUE(service.WaitForConnections(1));

    constexpr int kThreads = 4;
    constexpr int kHitsEach = 50;
    // Start signal. Every thread spins on it until all of them exist, so the hits and the polling
    // really overlap.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value, since the loop changes t while the threads are
        // already running.
        threads.emplace_back([&, t] {
            while (!go.load()) {
            }
            for (int i = 0; i < kHitsEach; ++i) {
                // Every third hit is a power attack, shifted by the thread number, so that at any
                // one step the threads raise a mix of both kinds.
                const uint32_t flags = (i + t) % 3 == 0 ? HitFlag::kPowerAttack : 0;
                world.RaiseHit(
                    sim::HitSpec{kPlayerFormId, testing::HitWorld::kAttacker, kSword, flags});
            }
        });
    }
    // Polls the link while the hits come in, so sending runs at the same time as the threads that
    // queue new effects.
    std::thread poller([&] {
        while (!go.load()) {
        }
        for (int i = 0; i < 200; ++i) {
            PollLink();
        }
    });
    go = true;
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Only after the hitting threads and the poller have ended is the log complete and still
    // enough to be counted.
    poller.join();

    size_t swords = 0;
    size_t sent = 0;
    // Each hit plays either a sword effect or the power attack effect, so together these must
    // number 4 * 50 = 200. Head effects have other names and are not counted, because their draws
    // are not scripted here.
    for (const std::string& line : log.Lines()) {
        swords += line.find("event :MeleeSword") != std::string::npos ||
                          line.find("event :MeleePowerAttack") != std::string::npos
                      ? 1
                      : 0;
        sent += line == "request" ? 1 : 0;
    }
    EXPECT_EQ(swords, static_cast<size_t>(kThreads * kHitsEach));
    // Every play was handed over, and all arrive whole.
    EXPECT_GE(sent, static_cast<size_t>(kThreads * kHitsEach));
    // Keeps the link writing until the service has received as many requests as were logged, so
    // the loop below looks at all of them.
    ASSERT_TRUE(testing::WriteUntilReceived(service, sent));
    // Besides the plays, a name played before it was ever fetched is asked for once.
    for (const sim::ReceivedRequest& request : service.Requests()) {
        EXPECT_TRUE(request.method == "play_effect_by_content" || request.method == "seek_by_uuid")
            << request.method;
    }
}

}  // namespace
}  // namespace SkyrimVR_Korvane
