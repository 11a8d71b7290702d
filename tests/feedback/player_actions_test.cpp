// The player's actions: crossbow shots by handedness, shouts and powers in the voice slot with
// their follow-ups in virtual time, actions of others and malformed events, the dispatcher, and
// what a crossbow shot sends to a player service over loopback.

#include "feedback/player_actions.h"
#include "game/game_knowledge.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/handedness.h"
#include "link/service_link.h"
#include "sim/host/world_actions.h"
#include "sim/service/player_service.h"
#include "tests/support/equipment_world.h"

namespace SkyrimVR_Korvane {
namespace {

using testing::EquipmentWorld;
using testing::Lines;
using StringList = std::vector<std::string>;

// The constructor of the fixture gives each id its form. Only weapon types 9 and 19 are expected
// to play; types 7 (the bow) and 1 (the sword) are there to stay silent when released with the
// very same action.
constexpr FormId kCrossbow = 0x000F000D;
constexpr FormId kCrossbowAlt = 0x000F000E;  // weapon type 19
constexpr FormId kBow = 0x000F000F;
constexpr FormId kSword = 0x000F0010;
constexpr FormId kBareWeapon = 0x000F0011;  // weapon type without a weapon record

// Every test in the document runs on this fixture: it fills the world with the weapons and a
// second actor, a test raises an action with Act, and then compares what NewLines returns.
// NewLines gives only what was played since its last call, so each check also clears the ground
// for the next one.
class PlayerActions : public EquipmentWorld {
protected:
    PlayerActions() {
        world.AddRangedWeapon(kCrossbow, 9);
        world.AddRangedWeapon(kCrossbowAlt, 19);
        world.AddRangedWeapon(kBow, 7);
        world.AddRangedWeapon(kSword, 1);
        // AddForm sets just the form type. The id therefore passes a check for a weapon form and
        // can only be turned down where the weapon record is looked up.
        world.AddForm(kBareWeapon, FormType::kWeapon);
        // This actor is present in the world, so its actions are dropped because it is not the
        // player. The id 0x00BADBAD used further down is never placed and covers an actor that
        // cannot be found.
        world.PlaceReference(kOtherActor, {0, 100, 0}, 180, true);
    }

    // Raises the event and settles before returning, so a test can read NewLines straight
    // afterwards without advancing time. Follow-ups with a delay still need runtime.AdvanceBy.
    void Act(uint32_t type, FormId source, uint32_t slot, FormId actor = kPlayerFormId) {
        world.RaiseAction(type, actor, source, slot);
        Settle();
    }
};

// One row is one released, drawn or fired weapon. The expected effect names are built by appending
// hand, so "Left" gives PlayerCrossbowFireLeft and PlayerCrossbowKickbackLeft.
struct CrossbowCase {
    const char* name;
    FormId weapon;
    bool leftHanded;
    uint32_t type;
    FormId actor;
    const char* hand;  // null: nothing plays
};

// The silent rows mostly change one thing from the first row: the weapon, the action type or the
// actor. That way a row that starts to play points at the condition that was lost. Type 6 is the
// release; types 5 and 2 with the same crossbow must stay silent.
const CrossbowCase kCrossbowCases[] = {
    {.name = "a crossbow",
     .weapon = kCrossbow,
     .leftHanded = false,
     .type = 6,
     .actor = kPlayerFormId,
     .hand = "Right"},
    {.name = "a crossbow, left-handed",
     .weapon = kCrossbow,
     .leftHanded = true,
     .type = 6,
     .actor = kPlayerFormId,
     .hand = "Left"},
    {.name = "weapon type 19",
     .weapon = kCrossbowAlt,
     .leftHanded = false,
     .type = 6,
     .actor = kPlayerFormId,
     .hand = "Right"},
    {.name = "weapon type 19, left-handed",
     .weapon = kCrossbowAlt,
     .leftHanded = true,
     .type = 6,
     .actor = kPlayerFormId,
     .hand = "Left"},
    {.name = "a bow",
     .weapon = kBow,
     .leftHanded = false,
     .type = 6,
     .actor = kPlayerFormId,
     .hand = nullptr},
    {.name = "a sword released as a bow",
     .weapon = kSword,
     .leftHanded = false,
     .type = 6,
     .actor = kPlayerFormId,
     .hand = nullptr},
    {.name = "a weapon-typed form without a weapon record",
     .weapon = kBareWeapon,
     .leftHanded = false,
     .type = 6,
     .actor = kPlayerFormId,
     .hand = nullptr},
    {.name = "no source",
     .weapon = 0,
     .leftHanded = false,
     .type = 6,
     .actor = kPlayerFormId,
     .hand = nullptr},
    {.name = "a crossbow drawn, not released",
     .weapon = kCrossbow,
     .leftHanded = false,
     .type = 5,
     .actor = kPlayerFormId,
     .hand = nullptr},
    {.name = "a crossbow fired as a spell",
     .weapon = kCrossbow,
     .leftHanded = false,
     .type = 2,
     .actor = kPlayerFormId,
     .hand = nullptr},
    {.name = "another actor's crossbow",
     .weapon = kCrossbow,
     .leftHanded = false,
     .type = 6,
     .actor = EquipmentWorld::kOtherActor,
     .hand = nullptr},
    {.name = "an absent actor's crossbow",
     .weapon = kCrossbow,
     .leftHanded = false,
     .type = 6,
     .actor = 0x00BADBAD,
     .hand = nullptr},
};

TEST_F(PlayerActions, CrossbowShotAndKickBackOnTheHandThatHoldsIt) {
    for (const CrossbowCase& row : kCrossbowCases) {
        SCOPED_TRACE(row.name);
        // The setting outlives a row, so it is written for each one, also when it is 0. Otherwise
        // the row after a left-handed one would still be played on the left.
        UpdateKnowledge(
            [&](GameKnowledge& knowledge) { knowledge.LeftHandedMode = row.leftHanded ? 1 : 0; });
        // Both hand slots are tried with the same expectation, because the side comes from
        // LeftHandedMode and not from the slot of the event. With the mode at 1, slot 1 and slot 0
        // both give the Left effects.
        for (const uint32_t slot : {1u, 0u}) {
            Act(row.type, row.weapon, slot, row.actor);
            if (row.hand == nullptr) {
                EXPECT_EQ(NewLines(), StringList{});
            } else {
                // The comparison is of the whole list, so it fixes the order, shot before
                // kickback, and also rules out a third effect.
                EXPECT_EQ(NewLines(),
                          Lines({Played(std::string("PlayerCrossbowFire") + row.hand),
                                 Played(std::string("PlayerCrossbowKickback") + row.hand)}));
            }
        }
    }
    EXPECT_EQ(runtime.LiveThreads(), 0u);
}

// A scenario makes the crossbow with whichever world action it likes and releases it with the
// action event: the shot is felt each time, since the action sink reads the one weapon record.
TEST_F(PlayerActions, ACrossbowMadeByAnyWorldActionIsFeltWhenReleased) {
    // All three makers use the same id in one world that is not reset between rounds, so the
    // second and third act on a form that already exists. Each must leave weapon type 9 behind for
    // the release to be felt.
    const char* const makers[] = {
        R"({"action": "addWeapon", "formId": "0xF0020", "weaponType": 9, "name": "Crossbow"})",
        R"({"action": "addRangedWeapon", "formId": "0xF0020", "weaponType": 9})",
        R"({"action": "equipBow", "formId": "0xF0020", "weaponType": 9, "hand": "right"})",
    };
    // The source has to be the id the makers use. The type is the same 6 that Act passes in the
    // crossbow table.
    const char* const release =
        R"({"action": "raiseAction", "type": 6, "source": "0xF0020", "slot": "right"})";
    for (const char* maker : makers) {
        SCOPED_TRACE(maker);
        for (const char* action : {maker, release}) {
            // Declared anew for each action, so a failure prints the message of that action alone.
            // The assertion ends the whole test, since a release without its weapon would prove
            // nothing.
            std::string error;
            ASSERT_EQ(sim::ApplyWorldAction(nlohmann::json::parse(action), world, error),
                      sim::WorldActionResult::kApplied)
                << error;
        }
        // These events do not go through Act, so the settling has to be done here before the lines
        // are read.
        Settle();
        EXPECT_EQ(NewLines(), Lines({Played("PlayerCrossbowFireRight"),
                                     Played("PlayerCrossbowKickbackRight")}));
    }
}

// One row is one voice action with what it plays at once and what follows later. The test builds a
// new form from kind, spellType and fullName, then raises type and slot on it.
struct VoiceCase {
    const char* name;
    FormType kind;      // kShout or kSpell
    int32_t spellType;  // spells only
    // Without a value SetFullName is not called at all, which is how the nameless shout is made.
    std::optional<std::string> fullName;
    uint32_t type;
    uint32_t slot;
    std::vector<const char*> atOnce;  // played at once, in order
    const char* later;                // the follow-up; null: none
    // Read only when later is set, and then it must be at least 1: the test subtracts 1 from this
    // unsigned value, and 0 would wrap to a huge wait.
    uint32_t laterMs;
};

// The rows that play need slot 2 and type 1, 2 or 3. The form then decides: a shout or a spell of
// type 11 goes by its exact name, where only "Sprint" and "Bind" differ from the plain shout,
// while spell types 2 and 3 play the hands effect whatever the name. A spell of type 4 named
// "Bind" stays silent, so the name alone is not enough.
const VoiceCase kVoiceCases[] = {
    {.name = "a shout",
     .kind = FormType::kShout,
     .spellType = 0,
     .fullName = "Unrelenting Force",
     .type = 3,
     .slot = 2,
     .atOnce = {"PlayerShout"},
     .later = nullptr,
     .laterMs = 0},
    {.name = "the shout \"Sprint\"",
     .kind = FormType::kShout,
     .spellType = 0,
     .fullName = "Sprint",
     .type = 3,
     .slot = 2,
     .atOnce = {"PlayerShout"},
     .later = "TravelEffect",
     .laterMs = 800},
    {.name = "the shout \"Bind\"",
     .kind = FormType::kShout,
     .spellType = 0,
     .fullName = "Bind",
     .type = 3,
     .slot = 2,
     .atOnce = {"PlayerShoutBindVest"},
     .later = "PlayerShoutBindHands",
     .laterMs = 250},
    {.name = "a shout word's spell",
     .kind = FormType::kSpell,
     .spellType = 11,
     .fullName = "Fire Breath",
     .type = 3,
     .slot = 2,
     .atOnce = {"PlayerShout"},
     .later = nullptr,
     .laterMs = 0},
    {.name = "a shout word's spell \"Bind\"",
     .kind = FormType::kSpell,
     .spellType = 11,
     .fullName = "Bind",
     .type = 3,
     .slot = 2,
     .atOnce = {"PlayerShoutBindVest"},
     .later = "PlayerShoutBindHands",
     .laterMs = 250},
    {.name = "a shout word's spell \"Sprint\"",
     .kind = FormType::kSpell,
     .spellType = 11,
     .fullName = "Sprint",
     .type = 3,
     .slot = 2,
     .atOnce = {"PlayerShout"},
     .later = "TravelEffect",
     .laterMs = 800},
    {.name = "a power",
     .kind = FormType::kSpell,
     .spellType = 2,
     .fullName = "Beast Form",
     .type = 3,
     .slot = 2,
     .atOnce = {"PlayerShoutBindHands"},
     .later = nullptr,
     .laterMs = 0},
    {.name = "a lesser power",
     .kind = FormType::kSpell,
     .spellType = 3,
     .fullName = "Night Eye",
     .type = 3,
     .slot = 2,
     .atOnce = {"PlayerShoutBindHands"},
     .later = nullptr,
     .laterMs = 0},
    {.name = "a power cast",
     .kind = FormType::kSpell,
     .spellType = 2,
     .fullName = "Beast Form",
     .type = 1,
     .slot = 2,
     .atOnce = {"PlayerShoutBindHands"},
     .later = nullptr,
     .laterMs = 0},
    {.name = "a power fired",
     .kind = FormType::kSpell,
     .spellType = 2,
     .fullName = "Beast Form",
     .type = 2,
     .slot = 2,
     .atOnce = {"PlayerShoutBindHands"},
     .later = nullptr,
     .laterMs = 0},
    {.name = "a shout cast",
     .kind = FormType::kShout,
     .spellType = 0,
     .fullName = "Sprint",
     .type = 1,
     .slot = 2,
     .atOnce = {"PlayerShout"},
     .later = "TravelEffect",
     .laterMs = 800},
    {.name = "a shout fired",
     .kind = FormType::kShout,
     .spellType = 0,
     .fullName = "Bind",
     .type = 2,
     .slot = 2,
     .atOnce = {"PlayerShoutBindVest"},
     .later = "PlayerShoutBindHands",
     .laterMs = 250},
    {.name = "names compare whole and by case",
     .kind = FormType::kShout,
     .spellType = 0,
     .fullName = "bind",
     .type = 3,
     .slot = 2,
     .atOnce = {"PlayerShout"},
     .later = nullptr,
     .laterMs = 0},
    {.name = "a longer name",
     .kind = FormType::kShout,
     .spellType = 0,
     .fullName = "Bind ",
     .type = 3,
     .slot = 2,
     .atOnce = {"PlayerShout"},
     .later = nullptr,
     .laterMs = 0},
    {.name = "a shout without a name",
     .kind = FormType::kShout,
     .spellType = 0,
     .fullName = std::nullopt,
     .type = 3,
     .slot = 2,
     .atOnce = {"PlayerShout"},
     .later = nullptr,
     .laterMs = 0},
    // Plays nothing.
    {.name = "an ordinary spell in the voice slot",
     .kind = FormType::kSpell,
     .spellType = 0,
     .fullName = "Flames",
     .type = 3,
     .slot = 2,
     .atOnce = {},
     .later = nullptr,
     .laterMs = 0},
    {.name = "a spell of another type",
     .kind = FormType::kSpell,
     .spellType = 4,
     .fullName = "Bind",
     .type = 3,
     .slot = 2,
     .atOnce = {},
     .later = nullptr,
     .laterMs = 0},
    {.name = "a shout in the right hand",
     .kind = FormType::kShout,
     .spellType = 0,
     .fullName = "Bind",
     .type = 3,
     .slot = 1,
     .atOnce = {},
     .later = nullptr,
     .laterMs = 0},
    {.name = "a power in the left hand",
     .kind = FormType::kSpell,
     .spellType = 2,
     .fullName = "Beast Form",
     .type = 1,
     .slot = 0,
     .atOnce = {},
     .later = nullptr,
     .laterMs = 0},
    {.name = "a shout of another action",
     .kind = FormType::kShout,
     .spellType = 0,
     .fullName = "Bind",
     .type = 4,
     .slot = 2,
     .atOnce = {},
     .later = nullptr,
     .laterMs = 0},
    {.name = "a shout released as a bow",
     .kind = FormType::kShout,
     .spellType = 0,
     .fullName = "Bind",
     .type = 6,
     .slot = 2,
     .atOnce = {},
     .later = nullptr,
     .laterMs = 0},
    {.name = "a voice action of an unknown slot",
     .kind = FormType::kShout,
     .spellType = 0,
     .fullName = "Bind",
     .type = 3,
     .slot = 7,
     .atOnce = {},
     .later = nullptr,
     .laterMs = 0},
};

TEST_F(PlayerActions, ShoutsAndPowersInTheVoiceSlot) {
    FormId id = 0x00013E00;
    for (const VoiceCase& row : kVoiceCases) {
        SCOPED_TRACE(row.name);
        // A fresh id for each row, starting at 0x00013E01, keeps the name or spell record of one
        // row from reaching the next.
        ++id;
        if (row.kind == FormType::kShout) {
            world.AddForm(id, FormType::kShout);
        } else {
            sim::MagicItemSpec spell;
            spell.spellType = row.spellType;
            world.AddSpell(id, spell);
        }
        if (row.fullName) {
            world.SetFullName(id, *row.fullName);
        }

        Act(row.type, id, row.slot);
        StringList expected;
        for (const char* effect : row.atOnce) {
            // Appends one effect at a time, so the expected list keeps the order of atOnce; an
            // empty atOnce leaves it empty and means silence.
            expected = Lines({expected, Played(effect)});
        }
        EXPECT_EQ(NewLines(), expected);
        if (row.later != nullptr) {
            // Pins the delay to the millisecond. For "Bind" the clock goes 249 ms with nothing
            // heard, and the 1 ms after that must bring the follow-up at 250.
            runtime.AdvanceBy(row.laterMs - 1);
            EXPECT_EQ(NewLines(), StringList{});
            runtime.AdvanceBy(1);
            EXPECT_EQ(NewLines(), StringList{Repeated(row.later, row.laterMs, 1)});
        }
        // Longer than the longest delay of 800 ms, so a follow-up that a row should not have, or a
        // second one, would show here. The thread count then confirms that nothing is left running
        // into the next row.
        runtime.AdvanceBy(2000);
        EXPECT_EQ(NewLines(), StringList{});
        EXPECT_EQ(runtime.LiveThreads(), 0u);
    }
}

// Two overlapping shouts each keep their own follow-up. The first is at 0 ms and the second at
// 300, so the effects are due at 800 and 1100; the second shout neither cancels nor restarts the
// wait of the first.
TEST_F(PlayerActions, EveryShoutPlaysNoneIsSuppressed) {
    world.AddShout(0x00013E07, "Sprint");
    Act(3, 0x00013E07, 2);
    EXPECT_EQ(NewLines(), Played("PlayerShout"));
    runtime.AdvanceBy(300);
    Act(3, 0x00013E07, 2);
    EXPECT_EQ(NewLines(), Played("PlayerShout"));
    // 300 + 500 brings the clock to 800, where only the first follow-up is due. The 300 after that
    // reach 1100, which is 800 after the second shout.
    runtime.AdvanceBy(500);
    EXPECT_EQ(NewLines(), StringList{Repeated("TravelEffect", 800, 1)});
    runtime.AdvanceBy(300);
    EXPECT_EQ(NewLines(), StringList{Repeated("TravelEffect", 800, 1)});
}

// Type 3 and slot 2 are right in every case, so what stops the effect is the source or the actor.
TEST_F(PlayerActions, VoiceActionsThatPlayNothing) {
    world.AddForm(0x00013E10, FormType::kSpell);  // a spell-typed form without its record
    // The player would feel this shout at once and again 250 ms later, so silence in the last two
    // cases is down to the actor.
    world.AddShout(0x00013E11, "Bind");
    struct DropCase {
        const char* name;
        FormId actor;
        FormId source;
    };
    const DropCase cases[] = {
        {"no source", kPlayerFormId, 0},
        {"a weapon", kPlayerFormId, kCrossbow},
        {"a spell-typed form without a spell record", kPlayerFormId, 0x00013E10},
        {"another actor's shout", kOtherActor, 0x00013E11},
        {"an absent actor's shout", 0x00BADBAD, 0x00013E11},
    };
    for (const DropCase& row : cases) {
        SCOPED_TRACE(row.name);
        Act(3, row.source, 2, row.actor);
        // Passes both follow-up delays, 250 and 800 ms, before the single read, which thus covers
        // the immediate effects and the late ones.
        runtime.AdvanceBy(1000);
        EXPECT_EQ(NewLines(), StringList{});
    }
}

TEST_F(PlayerActions, TheSinkAnswersContinueSoOtherSinksSeeTheEvent) {
    // A sink added after the plugin's still receives the event.
    struct Counter {
        int seen = 0;
        EventResult ReceiveEvent(const SKSEActionEvent&, EventSource<SKSEActionEvent>*) {
            ++seen;
            return EventResult::kContinue;
        }
    } counter;
    // The sink refers to counter, and both are locals, while the dispatcher belongs to the world
    // of the fixture and outlives them. Hence the removal at the end of the test.
    GameEventSink<Counter> sink{counter};
    AddEventSink(*world.ActionDispatcher(), sink.Sink());
    // One event that plays and one that is dropped, with no source and an absent actor: the
    // plugin's sink has to let both go on, whichever way it leaves its handler.
    Act(6, kCrossbow, 1);
    Act(3, 0, 2, 0x00BADBAD);
    // An expectation and not an assertion, so the removal below still runs when the count is
    // wrong.
    EXPECT_EQ(counter.seen, 2);
    RemoveEventSink(*world.ActionDispatcher(), sink.Sink());
}

TEST_F(PlayerActions, InstallTakesTheDispatcherWhenThereIsOne) {
    // The fixture has already installed the sink once. Installing again must leave the count at 1,
    // as a second entry would play every effect twice.
    EXPECT_EQ(SinkCount(*world.ActionDispatcher()), 1u);
    InstallPlayerActions(&messaging);
    EXPECT_EQ(SinkCount(*world.ActionDispatcher()), 1u);

    // The three calls from here on have nothing to attach to: no messaging interface, an empty
    // one, and a real one whose dispatcher has been taken away. They only have to return without
    // failing.
    InstallPlayerActions(nullptr);
    MessagingInterface noDispatcher{};
    InstallPlayerActions(&noDispatcher);
    world.SetActionDispatcherPresent(false);
    InstallPlayerActions(&messaging);
    // Confirms that the step above really removed the dispatcher, so the last install did meet a
    // missing one.
    EXPECT_EQ(ActionEventDispatcher(&messaging), nullptr);
}

TEST_F(PlayerActions, ACrossbowShotSendsBothEffectsInOrder) {
    sim::PlayerService service;
    // The order matters: the service is started before its URL is read, the URL is replaced before
    // connecting, and the shot waits until the connection is there.
    ASSERT_TRUE(service.Start(0));
    ReplacePlayerServiceUrl(service.Url());
    ConnectToPlayerService();
    ASSERT_TRUE(service.WaitForConnections(1));

    Act(6, kCrossbow, 1);
    ASSERT_TRUE(testing::WriteUntilReceived(service, 2));
    const auto requests = service.Requests();
    // An assertion, because the lines below index both requests.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "play_effect_by_uuid");
    // The effect name after the semicolon is the one the in-process tests expect, and the shot
    // arrives before the kickback. This test leaves LeftHandedMode alone, so the right-hand
    // effects are expected.
    EXPECT_EQ(requests[0].body, "611670;PlayerCrossbowFireRight");
    EXPECT_EQ(requests[1].method, "play_effect_by_uuid");
    EXPECT_EQ(requests[1].body, "611670;PlayerCrossbowKickbackRight");
}

}  // namespace
}  // namespace SkyrimVR_Korvane
