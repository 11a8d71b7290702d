// Scenario actions of the player's outfit, inventory, quests, actions and HIGGS hands: the game
// data they make, the events they raise with their members, HIGGS reached through the callbacks
// registered on it, and the errors that name the member at fault.

#include "sim/host/world_actions_equipment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/action_records.h"
#include "host/equipment_records.h"
#include "host/host_context.h"
#include "host/other_plugins.h"
#include "sim/host/plugin_stand_ins.h"
#include "sim/host/world_actions.h"

namespace SkyrimVR_Korvane {
namespace {

using nlohmann::json;
using sim::ApplyWorldAction;
using sim::WorldActionResult;

// The type parameter lets one class serve the four event kinds of the test below. Events are
// stored by value, so a test can read them after the action that raised them has returned. Handles
// inside an event, such as the actor, are copied as handles and are compared with what the world
// looks up.
template <class Event>
class Recorder final {
public:
    EventResult ReceiveEvent(const Event& event, EventSource<Event>*) {
        events.push_back(event);
        return EventResult::kContinue;
    }
    std::vector<Event> events;
};

// What the HIGGS stand-in's callbacks were called with, as text.
std::vector<std::string> g_higgsCalls;

// Goes through Host(), so it works on whichever world the fixture has made current and must run
// while that scope lives. Ids come out in decimal because of std::to_string: the form 0x51000 in
// the left hand gives "left 331776", and a null handle gives "none".
std::string Describe(bool isLeft, FormHandle form) {
    return std::string(isLeft ? "left " : "right ") +
           (form == nullptr ? "none" : std::to_string(Host().GetFormId(form)));
}

// The four Record functions are plain functions that get no context pointer from the caller, which
// is why they write to a global list instead of to the fixture.
void RecordPulled(bool isLeft, FormHandle form) {
    g_higgsCalls.push_back("pulled " + Describe(isLeft, form));
}
void RecordStashed(bool isLeft, FormHandle form) {
    g_higgsCalls.push_back("stashed " + Describe(isLeft, form));
}
void RecordConsumed(bool isLeft, FormHandle form) {
    g_higgsCalls.push_back("consumed " + Describe(isLeft, form));
}
// std::to_string prints six decimals, so 12.5 becomes "12.500000". Test values should be exact in
// binary, as 12.5 and -3 are, or the text comparison would depend on rounding.
void RecordCollision(bool isLeft, float mass, float velocity) {
    g_higgsCalls.push_back(std::string("collision ") + (isLeft ? "left " : "right ") +
                           std::to_string(mass) + " " + std::to_string(velocity));
}

class EquipmentWorldActions : public ::testing::Test {
protected:
    // The list is a global and outlives each fixture, so without this a test could see calls left
    // by an earlier one in the same process.
    void SetUp() override { g_higgsCalls.clear(); }

    // An ASSERT leaves just the function it stands in. After a failure here the calling test goes
    // on with its next line, so later failures may only be consequences of the first one reported.
    void Apply(const char* text) {
        std::string error;
        ASSERT_EQ(ApplyWorldAction(json::parse(text), world_, error), WorldActionResult::kApplied)
            << text << ": " << error;
    }

    // The order of these two members matters: the world is built before the scope that makes it
    // the current host, and is destroyed after that scope has ended.
    sim::SimWorld world_;
    ScopedGameHost useWorld_{world_};
};

TEST_F(EquipmentWorldActions, GameData) {
    Apply(R"({"action": "addKeyword", "formId": "0x6C0EE"})");
    Apply(R"({"action": "addApparel", "formId": "0x12E4D", "slotMask": 2049,
              "keywords": ["0x6C0EE"], "name": "Iron Helmet"})");
    Apply(R"({"action": "addApparel", "formId": "0x12E4E"})");
    Apply(R"({"action": "addAmmo", "formId": "0x1397D", "name": "Iron Arrow"})");
    Apply(R"({"action": "addPotion", "formId": "0x64B3F", "food": true, "name": "Apple"})");
    // Named flags and raw flags are combined: 65536 is 0x10000, and the value read back below is
    // the poison bit or-ed with it. The keyword 0x8CDED is not added as a form in this test, and
    // the action is still expected to apply.
    Apply(R"({"action": "addPotion", "formId": "0x3A5A4", "poison": true, "flags": 65536,
              "keywords": ["0x8CDED"]})");
    Apply(R"({"action": "addPotion", "formId": "0x34C5E"})");
    Apply(R"({"action": "addRangedWeapon", "formId": "0xF000D", "weaponType": 9})");

    const FormHandle helmet = world_.LookupForm(0x12E4D);
    EXPECT_EQ(world_.GetFormType(helmet), FormType::kArmor);
    // The mask 2049 given in decimal above is 0x801, that is bits 11 and 0 (2048 + 1), so an
    // apparel can cover several slots at once.
    EXPECT_EQ(world_.GetArmorSlotMask(helmet), 0x801u);
    EXPECT_TRUE(world_.HasKeyword(helmet, world_.LookupForm(0x6C0EE)));
    EXPECT_EQ(world_.GetFullName(helmet), "Iron Helmet");
    EXPECT_EQ(world_.GetArmorSlotMask(world_.LookupForm(0x12E4E)), 0u);

    EXPECT_TRUE(world_.IsAmmoObject(world_.LookupForm(0x1397D)));
    EXPECT_EQ(world_.GetFormType(world_.LookupForm(0x1397D)), FormType::kAmmo);
    EXPECT_EQ(world_.GetPotionFlags(world_.LookupForm(0x64B3F)), PotionFlag::kFood);
    EXPECT_EQ(world_.GetPotionFlags(world_.LookupForm(0x3A5A4)), PotionFlag::kPoison | 0x10000);
    EXPECT_EQ(world_.GetPotionFlags(world_.LookupForm(0x34C5E)), 0u);
    EXPECT_EQ(world_.GetFormType(world_.LookupForm(0x34C5E)), FormType::kPotion);
    EXPECT_EQ(world_.GetWeaponTypeOf(world_.LookupForm(0xF000D)), 9);

    // Each view answers only for its own kind of form, and not once the form is replaced.
    EXPECT_FALSE(world_.GetArmorSlotMask(world_.LookupForm(0x1397D)));
    EXPECT_FALSE(world_.IsAmmoObject(helmet));
    EXPECT_FALSE(world_.GetPotionFlags(helmet));
    EXPECT_FALSE(world_.GetWeaponTypeOf(helmet));
    EXPECT_FALSE(world_.GetArmorSlotMask(nullptr));
    // Makes the same id again as a bare weapon form. The old handle is used on purpose afterwards:
    // the armour data must be gone for it, and a weapon made this way has no weapon type.
    Apply(R"({"action": "addForm", "formId": "0x12E4D", "formType": 41})");
    EXPECT_FALSE(world_.GetArmorSlotMask(helmet));
    EXPECT_FALSE(world_.GetWeaponTypeOf(helmet));
}

TEST_F(EquipmentWorldActions, EventsAreRaisedWithTheirMembers) {
    // The recorders are declared before the sinks that refer to them, so they are destroyed after
    // them.
    Recorder<TESEquipEvent> equips;
    Recorder<TESContainerChangedEvent> containers;
    Recorder<TESQuestStageEvent> stages;
    Recorder<SKSEActionEvent> actions;
    GameEventSink<Recorder<TESEquipEvent>> equipSink{equips};
    GameEventSink<Recorder<TESContainerChangedEvent>> containerSink{containers};
    GameEventSink<Recorder<TESQuestStageEvent>> stageSink{stages};
    GameEventSink<Recorder<SKSEActionEvent>> actionSink{actions};
    AddEventSink(*world_.EventSources().equip, equipSink.Sink());
    AddEventSink(*world_.EventSources().containerChanged, containerSink.Sink());
    AddEventSink(*world_.EventSources().questStage, stageSink.Sink());
    AddEventSink(*world_.ActionDispatcher(), actionSink.Sink());
    Apply(R"({"action": "addShout", "formId": "0x13E07", "name": "Sprint"})");

    // With the optional members left out, the actor is the player and the event is an equip, not
    // an unequip. The object travels as a bare id, so it needs no form behind it; none is made for
    // 0x12E4D in this test.
    Apply(R"({"action": "raiseEquip", "object": "0x12E4D"})");
    // No form has the id 0xBADBAD. An unknown actor is not an error: the event is raised with a
    // null actor, which lets a scenario play that case.
    Apply(R"({"action": "raiseEquip", "object": "0x12E4D", "equipped": false,
              "actor": "0xBADBAD"})");
    ASSERT_EQ(equips.events.size(), 2u);
    EXPECT_EQ(equips.events[0].actor, world_.LookupForm(kPlayerFormId));
    EXPECT_EQ(equips.events[0].baseObject, 0x12E4Du);
    EXPECT_TRUE(equips.events[0].equipped);
    EXPECT_EQ(equips.events[1].actor, nullptr);
    EXPECT_FALSE(equips.events[1].equipped);

    // The defaults describe the player using up one item: from the player, to container 0, count
    // 1, with the two remaining members zero. The second action sets each member, and its count of
    // -2 must come through with its sign.
    Apply(R"({"action": "raiseContainerChanged", "item": "0x64B3F"})");
    Apply(R"({"action": "raiseContainerChanged", "item": "0x64B3F", "from": "0x1A66B",
              "to": "0x14", "count": -2, "reference": "0xFF001", "unk14": "0xBEEF"})");
    ASSERT_EQ(containers.events.size(), 2u);
    const TESContainerChangedEvent& eaten = containers.events[0];
    EXPECT_EQ(eaten.oldContainer, kPlayerFormId);
    EXPECT_EQ(eaten.newContainer, 0u);
    EXPECT_EQ(eaten.baseObject, 0x64B3Fu);
    EXPECT_EQ(eaten.itemCount, 1);
    EXPECT_EQ(eaten.reference, 0u);
    EXPECT_EQ(eaten.unk14, 0u);
    const TESContainerChangedEvent& moved = containers.events[1];
    EXPECT_EQ(moved.oldContainer, 0x1A66Bu);
    EXPECT_EQ(moved.newContainer, kPlayerFormId);
    EXPECT_EQ(moved.itemCount, -2);
    EXPECT_EQ(moved.reference, 0xFF001u);
    EXPECT_EQ(moved.unk14, 0xBEEFu);

    // 65535 is the largest stage accepted; 65536 is refused in the table of malformed actions
    // below.
    Apply(R"({"action": "raiseQuestStage", "quest": "0x242BA", "stage": 65535})");
    ASSERT_EQ(stages.events.size(), 1u);
    EXPECT_EQ(stages.events[0].quest, 0x242BAu);
    EXPECT_EQ(stages.events[0].stage, 65535);

    // The source is carried as a handle, unlike the ids in the events above. The shout was
    // therefore added first: without it both sides of the comparison for the first event could be
    // null and the check would prove nothing.
    Apply(R"({"action": "raiseAction", "type": 3, "source": "0x13E07", "slot": "voice"})");
    Apply(R"({"action": "raiseAction", "type": 6, "slot": "left", "actor": "0xBADBAD"})");
    Apply(R"({"action": "raiseAction", "type": 1, "source": "0xBADBAD", "slot": "right"})");
    ASSERT_EQ(actions.events.size(), 3u);
    EXPECT_EQ(actions.events[0].type, 3u);
    EXPECT_EQ(actions.events[0].actor, world_.LookupForm(kPlayerFormId));
    EXPECT_EQ(actions.events[0].sourceForm, world_.LookupForm(0x13E07));
    EXPECT_EQ(actions.events[0].slot, ActionEventSlot::kVoice);
    EXPECT_EQ(actions.events[1].actor, nullptr);
    EXPECT_EQ(actions.events[1].sourceForm, nullptr);
    EXPECT_EQ(actions.events[1].slot, ActionEventSlot::kLeftHand);
    EXPECT_EQ(actions.events[2].sourceForm, nullptr);
    EXPECT_EQ(actions.events[2].slot, ActionEventSlot::kRightHand);
}

TEST_F(EquipmentWorldActions, HiggsActionsReachTheCallbacksRegisteredOnIt) {
    const char* actions[] = {
        R"({"action": "higgsPull", "hand": "left", "reference": "0x51000"})",
        R"({"action": "higgsPull", "hand": "right"})",
        R"({"action": "higgsStash", "hand": "right", "form": "0x1397D"})",
        R"({"action": "higgsConsume", "hand": "left", "form": "0x64B3F"})",
        R"({"action": "higgsCollide", "hand": "right", "mass": 12.5, "velocity": -3})",
    };
    // Without HIGGS the actions are played and nothing happens.
    for (const char* action : actions) {
        Apply(action);
    }
    EXPECT_TRUE(g_higgsCalls.empty());

    sim::HiggsStandIn higgs;
    world_.AttachHiggs(&higgs);
    // HIGGS is attached now but has no callbacks yet, so this pull must leave no record. The final
    // comparison proves it: "pulled left" appears there once, from the later round.
    Apply(actions[0]);  // nothing registered yet
    // Registered as the plugin registers them: through the interface's slots.
    HiggsInterface* face = higgs.Interface();
    // The slots are entries of a function table, so the interface pointer is passed by hand as the
    // first argument, as a C++ object pointer would be.
    face->table->AddPulledCallback(face, RecordPulled);
    face->table->AddStashedCallback(face, RecordStashed);
    face->table->AddConsumedCallback(face, RecordConsumed);
    face->table->AddCollisionCallback(face, RecordCollision);
    // The expected texts contain ids, and Describe prints an id only for a handle that is not
    // null, so the three forms must exist before the second round.
    world_.AddForm(0x51000, FormType::kReference);
    world_.AddAmmo(0x1397D);
    world_.AddPotion(0x64B3F, PotionFlag::kFood);
    for (const char* action : actions) {
        Apply(action);
    }
    world_.AttachHiggs(nullptr);
    EXPECT_EQ(g_higgsCalls, (std::vector<std::string>{"pulled left " + std::to_string(0x51000),
                                                      "pulled right none",
                                                      "stashed right " + std::to_string(0x1397D),
                                                      "consumed left " + std::to_string(0x64B3F),
                                                      "collision right 12.500000 -3.000000"}));
}

TEST_F(EquipmentWorldActions, MalformedActionsNameTheMember) {
    struct Case {
        const char* action;
        const char* error;
    };
    // The texts follow one pattern: action, member, what was expected, and "(missing)" only if the
    // member is absent, not if it has a wrong value. Numbers are not rounded or cut to fit: a
    // count of 1.5 is refused, and so is a mass of 1e300, which is valid JSON but beyond the range
    // of a float.
    const Case cases[] = {
        {R"({"action": "addApparel", "formId": "0x1", "slotMask": -1})",
         "addApparel: member \"slotMask\": expected a whole number from 0 to 4294967295"},
        {R"({"action": "addApparel", "formId": "0x1", "keywords": "0x6C0EE"})",
         "addApparel: member \"keywords\": expected an array of form identifiers"},
        {R"({"action": "addPotion", "formId": "0x1", "food": 1})",
         "addPotion: member \"food\": expected true or false"},
        {R"({"action": "addRangedWeapon", "formId": "0x1", "weaponType": 256})",
         "addRangedWeapon: member \"weaponType\": expected a whole number from 0 to 255"},
        {R"({"action": "addAmmo"})",
         "addAmmo: member \"formId\": expected a form identifier such as \"0x0008CDED\" "
         "(missing)"},
        {R"({"action": "raiseEquip", "equipped": true})",
         "raiseEquip: member \"object\": expected a form identifier such as \"0x0008CDED\" "
         "(missing)"},
        {R"({"action": "raiseEquip", "object": "0x1", "equipped": "yes"})",
         "raiseEquip: member \"equipped\": expected true or false"},
        {R"({"action": "raiseContainerChanged", "item": "0x1", "count": 1.5})",
         "raiseContainerChanged: member \"count\": expected a whole number"},
        {R"({"action": "raiseQuestStage", "quest": "0x242BA", "stage": 65536})",
         "raiseQuestStage: member \"stage\": expected a whole number from 0 to 65535"},
        {R"({"action": "raiseAction", "type": 3, "slot": "mouth"})",
         "raiseAction: member \"slot\": expected \"left\", \"right\" or \"voice\""},
        {R"({"action": "raiseAction", "slot": "voice"})",
         "raiseAction: member \"type\": expected a whole number from 0 to 4294967295 (missing)"},
        {R"({"action": "higgsPull", "hand": "both"})",
         "higgsPull: member \"hand\": expected \"left\" or \"right\""},
        {R"({"action": "higgsConsume", "hand": "left"})",
         "higgsConsume: member \"form\": expected a form identifier such as \"0x0008CDED\" "
         "(missing)"},
        {R"({"action": "higgsCollide", "hand": "left", "mass": 1})",
         "higgsCollide: member \"velocity\": expected a number (missing)"},
        {R"({"action": "higgsCollide", "hand": "left", "mass": 1e300, "velocity": 1})",
         "higgsCollide: member \"mass\": expected a number"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.action);
        // A new string for each row, so a message from the row before cannot make this one pass.
        std::string error;
        EXPECT_EQ(ApplyWorldAction(json::parse(row.action), world_, error),
                  WorldActionResult::kMalformed);
        EXPECT_EQ(error, row.error);
    }
}

}  // namespace
}  // namespace SkyrimVR_Korvane
