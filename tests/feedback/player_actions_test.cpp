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

constexpr FormId kCrossbow = 0x000F000D;
constexpr FormId kCrossbowAlt = 0x000F000E;  // weapon type 19
constexpr FormId kBow = 0x000F000F;
constexpr FormId kSword = 0x000F0010;
constexpr FormId kBareWeapon = 0x000F0011;  // weapon type without a weapon record

class PlayerActions : public EquipmentWorld {
protected:
    PlayerActions() {
        world.AddRangedWeapon(kCrossbow, 9);
        world.AddRangedWeapon(kCrossbowAlt, 19);
        world.AddRangedWeapon(kBow, 7);
        world.AddRangedWeapon(kSword, 1);
        world.AddForm(kBareWeapon, FormType::kWeapon);
        world.PlaceReference(kOtherActor, {0, 100, 0}, 180, true);
    }

    void Act(uint32_t type, FormId source, uint32_t slot, FormId actor = kPlayerFormId) {
        world.RaiseAction(type, actor, source, slot);
        Settle();
    }
};

struct CrossbowCase {
    const char* name;
    FormId weapon;
    bool leftHanded;
    uint32_t type;
    FormId actor;
    const char* hand;  // null: nothing plays
};

const CrossbowCase kCrossbowCases[] = {
    {"a crossbow", kCrossbow, false, 6, kPlayerFormId, "Right"},
    {"a crossbow, left-handed", kCrossbow, true, 6, kPlayerFormId, "Left"},
    {"weapon type 19", kCrossbowAlt, false, 6, kPlayerFormId, "Right"},
    {"weapon type 19, left-handed", kCrossbowAlt, true, 6, kPlayerFormId, "Left"},
    {"a bow", kBow, false, 6, kPlayerFormId, nullptr},
    {"a sword released as a bow", kSword, false, 6, kPlayerFormId, nullptr},
    {"a weapon-typed form without a weapon record", kBareWeapon, false, 6, kPlayerFormId, nullptr},
    {"no source", 0, false, 6, kPlayerFormId, nullptr},
    {"a crossbow drawn, not released", kCrossbow, false, 5, kPlayerFormId, nullptr},
    {"a crossbow fired as a spell", kCrossbow, false, 2, kPlayerFormId, nullptr},
    {"another actor's crossbow", kCrossbow, false, 6, EquipmentWorld::kOtherActor, nullptr},
    {"an absent actor's crossbow", kCrossbow, false, 6, 0x00BADBAD, nullptr},
};

TEST_F(PlayerActions, CrossbowShotAndKickBackOnTheHandThatHoldsIt) {
    for (const CrossbowCase& row : kCrossbowCases) {
        SCOPED_TRACE(row.name);
        UpdateKnowledge(
            [&](GameKnowledge& knowledge) { knowledge.LeftHandedMode = row.leftHanded ? 1 : 0; });
        for (const uint32_t slot : {1u, 0u}) {
            Act(row.type, row.weapon, slot, row.actor);
            if (row.hand == nullptr) {
                EXPECT_EQ(NewLines(), StringList{});
            } else {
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
    const char* const makers[] = {
        R"({"action": "addWeapon", "formId": "0xF0020", "weaponType": 9, "name": "Crossbow"})",
        R"({"action": "addRangedWeapon", "formId": "0xF0020", "weaponType": 9})",
        R"({"action": "equipBow", "formId": "0xF0020", "weaponType": 9, "hand": "right"})",
    };
    const char* const release =
        R"({"action": "raiseAction", "type": 6, "source": "0xF0020", "slot": "right"})";
    for (const char* maker : makers) {
        SCOPED_TRACE(maker);
        for (const char* action : {maker, release}) {
            std::string error;
            ASSERT_EQ(sim::ApplyWorldAction(nlohmann::json::parse(action), world, error),
                      sim::WorldActionResult::kApplied)
                << error;
        }
        Settle();
        EXPECT_EQ(NewLines(), Lines({Played("PlayerCrossbowFireRight"),
                                     Played("PlayerCrossbowKickbackRight")}));
    }
}

struct VoiceCase {
    const char* name;
    FormType kind;      // kShout or kSpell
    int32_t spellType;  // spells only
    std::optional<std::string> fullName;
    uint32_t type;
    uint32_t slot;
    std::vector<const char*> atOnce;  // played at once, in order
    const char* later;                // the follow-up; null: none
    uint32_t laterMs;
};

const VoiceCase kVoiceCases[] = {
    {"a shout", FormType::kShout, 0, "Unrelenting Force", 3, 2, {"PlayerShout"}, nullptr, 0},
    {"the shout \"Sprint\"",
     FormType::kShout,
     0,
     "Sprint",
     3,
     2,
     {"PlayerShout"},
     "TravelEffect",
     800},
    {"the shout \"Bind\"",
     FormType::kShout,
     0,
     "Bind",
     3,
     2,
     {"PlayerShoutBindVest"},
     "PlayerShoutBindHands",
     250},
    {"a shout word's spell",
     FormType::kSpell,
     11,
     "Fire Breath",
     3,
     2,
     {"PlayerShout"},
     nullptr,
     0},
    {"a shout word's spell \"Bind\"",
     FormType::kSpell,
     11,
     "Bind",
     3,
     2,
     {"PlayerShoutBindVest"},
     "PlayerShoutBindHands",
     250},
    {"a shout word's spell \"Sprint\"",
     FormType::kSpell,
     11,
     "Sprint",
     3,
     2,
     {"PlayerShout"},
     "TravelEffect",
     800},
    {"a power", FormType::kSpell, 2, "Beast Form", 3, 2, {"PlayerShoutBindHands"}, nullptr, 0},
    {"a lesser power",
     FormType::kSpell,
     3,
     "Night Eye",
     3,
     2,
     {"PlayerShoutBindHands"},
     nullptr,
     0},
    {"a power cast", FormType::kSpell, 2, "Beast Form", 1, 2, {"PlayerShoutBindHands"}, nullptr, 0},
    {"a power fired",
     FormType::kSpell,
     2,
     "Beast Form",
     2,
     2,
     {"PlayerShoutBindHands"},
     nullptr,
     0},
    {"a shout cast", FormType::kShout, 0, "Sprint", 1, 2, {"PlayerShout"}, "TravelEffect", 800},
    {"a shout fired",
     FormType::kShout,
     0,
     "Bind",
     2,
     2,
     {"PlayerShoutBindVest"},
     "PlayerShoutBindHands",
     250},
    {"names compare whole and by case",
     FormType::kShout,
     0,
     "bind",
     3,
     2,
     {"PlayerShout"},
     nullptr,
     0},
    {"a longer name", FormType::kShout, 0, "Bind ", 3, 2, {"PlayerShout"}, nullptr, 0},
    {"a shout without a name",
     FormType::kShout,
     0,
     std::nullopt,
     3,
     2,
     {"PlayerShout"},
     nullptr,
     0},
    // Plays nothing.
    {"an ordinary spell in the voice slot", FormType::kSpell, 0, "Flames", 3, 2, {}, nullptr, 0},
    {"a spell of another type", FormType::kSpell, 4, "Bind", 3, 2, {}, nullptr, 0},
    {"a shout in the right hand", FormType::kShout, 0, "Bind", 3, 1, {}, nullptr, 0},
    {"a power in the left hand", FormType::kSpell, 2, "Beast Form", 1, 0, {}, nullptr, 0},
    {"a shout of another action", FormType::kShout, 0, "Bind", 4, 2, {}, nullptr, 0},
    {"a shout released as a bow", FormType::kShout, 0, "Bind", 6, 2, {}, nullptr, 0},
    {"a voice action of an unknown slot", FormType::kShout, 0, "Bind", 3, 7, {}, nullptr, 0},
};

TEST_F(PlayerActions, ShoutsAndPowersInTheVoiceSlot) {
    FormId id = 0x00013E00;
    for (const VoiceCase& row : kVoiceCases) {
        SCOPED_TRACE(row.name);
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
            expected = Lines({expected, Played(effect)});
        }
        EXPECT_EQ(NewLines(), expected);
        if (row.later != nullptr) {
            runtime.AdvanceBy(row.laterMs - 1);
            EXPECT_EQ(NewLines(), StringList{});
            runtime.AdvanceBy(1);
            EXPECT_EQ(NewLines(), StringList{Repeated(row.later, row.laterMs, 1)});
        }
        runtime.AdvanceBy(2000);
        EXPECT_EQ(NewLines(), StringList{});
        EXPECT_EQ(runtime.LiveThreads(), 0u);
    }
}

TEST_F(PlayerActions, EveryShoutPlaysNoneIsSuppressed) {
    world.AddShout(0x00013E07, "Sprint");
    Act(3, 0x00013E07, 2);
    EXPECT_EQ(NewLines(), Played("PlayerShout"));
    runtime.AdvanceBy(300);
    Act(3, 0x00013E07, 2);
    EXPECT_EQ(NewLines(), Played("PlayerShout"));
    runtime.AdvanceBy(500);
    EXPECT_EQ(NewLines(), StringList{Repeated("TravelEffect", 800, 1)});
    runtime.AdvanceBy(300);
    EXPECT_EQ(NewLines(), StringList{Repeated("TravelEffect", 800, 1)});
}

TEST_F(PlayerActions, VoiceActionsThatPlayNothing) {
    world.AddForm(0x00013E10, FormType::kSpell);  // a spell-typed form without its record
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
    GameEventSink<Counter> sink{counter};
    AddEventSink(*world.ActionDispatcher(), sink.Sink());
    Act(6, kCrossbow, 1);
    Act(3, 0, 2, 0x00BADBAD);
    EXPECT_EQ(counter.seen, 2);
    RemoveEventSink(*world.ActionDispatcher(), sink.Sink());
}

TEST_F(PlayerActions, InstallTakesTheDispatcherWhenThereIsOne) {
    EXPECT_EQ(SinkCount(*world.ActionDispatcher()), 1u);
    InstallPlayerActions(&messaging);
    EXPECT_EQ(SinkCount(*world.ActionDispatcher()), 1u);

    InstallPlayerActions(nullptr);
    MessagingInterface noDispatcher{};
    InstallPlayerActions(&noDispatcher);
    world.SetActionDispatcherPresent(false);
    InstallPlayerActions(&messaging);
    EXPECT_EQ(ActionEventDispatcher(&messaging), nullptr);
}

TEST_F(PlayerActions, ACrossbowShotSendsBothEffectsInOrder) {
    sim::PlayerService service;
    ASSERT_TRUE(service.Start(0));
    ReplacePlayerServiceUrl(service.Url());
    ConnectToPlayerService();
    ASSERT_TRUE(service.WaitForConnections(1));

    Act(6, kCrossbow, 1);
    ASSERT_TRUE(service.WaitForRequests(2));
    const auto requests = service.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "play_effect_by_uuid");
    EXPECT_EQ(requests[0].body, "611670;PlayerCrossbowFireRight");
    EXPECT_EQ(requests[1].method, "play_effect_by_uuid");
    EXPECT_EQ(requests[1].body, "611670;PlayerCrossbowKickbackRight");
}

}  // namespace
}  // namespace SkyrimVR_Korvane
