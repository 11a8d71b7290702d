// Scenario actions of the game's controller pulses and buttons, raised through the callbacks
// registered on the SkyrimVRTools stand-in; the bow draw's series; the bow put in hand; and the
// errors that name the member at fault.

#include "sim/host/world_actions_controllers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/host_views.h"
#include "host/other_plugins.h"
#include "sim/host/plugin_stand_ins.h"
#include "sim/host/world_actions.h"

namespace SkyrimVR_Korvane {
namespace {

using nlohmann::json;
using sim::ApplyWorldAction;
using sim::WorldActionResult;

// What the stand-in's callbacks were called with, as text.
std::vector<std::string> g_calls;

// A free function, because the listeners are registered as plain function pointers and can carry
// no state; hence the global list. The order is axis, duration, controller, so "pulse 0 1199 2" is
// controller 2.
void RecordPulse(uint32_t axis, uint32_t duration, int32_t controller) {
    g_calls.push_back("pulse " + std::to_string(axis) + " " + std::to_string(duration) + " " +
                      std::to_string(controller));
}
// Writes kind, button and controller in that order.
void RecordButton(int32_t kind, int32_t button, int32_t controller) {
    g_calls.push_back("button " + std::to_string(kind) + " " + std::to_string(button) + " " +
                      std::to_string(controller));
}

class ControllerWorldActions : public ::testing::Test {
protected:
    // The list is global and outlives the fixture, so calls recorded by an earlier test are
    // dropped here.
    ControllerWorldActions() { g_calls.clear(); }

    void Apply(const char* action) {
        std::string error;
        // A failed ASSERT leaves this helper but not the test that called it, so the test's later
        // steps still run.
        ASSERT_EQ(ApplyWorldAction(json::parse(action), world_, error), WorldActionResult::kApplied)
            << action << ": " << error;
    }

    sim::SimWorld world_;
};

TEST_F(ControllerWorldActions, PulsesAndButtonsReachTheCallbacksRegisteredOnIt) {
    const char* actions[] = {
        R"({"action": "controllerPulse", "controller": 2, "duration": 1199})",
        R"({"action": "controllerPulse", "controller": 1, "durations": [239, 4294967295], "axis": 1})",
        R"({"action": "controllerButton", "controller": -1, "kind": 3, "button": 33})",
        R"({"action": "bowDraw", "controller": 2, "pulses": 3, "from": 1000, "to": 2000})",
        R"({"action": "bowRelease"})",
    };
    // Without SkyrimVRTools the actions are played and nothing happens.
    for (const char* action : actions) {
        Apply(action);
    }
    EXPECT_TRUE(g_calls.empty());

    sim::VRToolsStandIn tools;
    world_.AttachVRTools(&tools);
    // Played between attaching and registering. It must leave no trace: the expected list below
    // starts with a single "pulse 0 1199 2".
    Apply(actions[0]);  // nothing registered yet
    // Registered as the plugin registers them: through the interface's slots.
    uint32_t type = 0;
    void* data = nullptr;
    uint32_t length = 0;
    // Takes the same path as a plugin: the message hands out the API, its getter returns the
    // interface, and the listeners are then set through the interface's function table.
    ASSERT_TRUE(tools.InitMessage(&type, &data, &length));
    VRToolsInterface* face = CallVRManagerGetter(*static_cast<const VRToolsApi*>(data));
    ASSERT_NE(face, nullptr);
    // The interface is passed as the first argument explicitly, because the table holds plain
    // functions that do not receive the object by themselves.
    face->table->RegisterVRHapticListener(face, RecordPulse);
    face->table->RegisterVRButtonListener(face, RecordButton);
    for (const char* action : actions) {
        Apply(action);
    }
    world_.AttachVRTools(nullptr);
    // Five actions make eight calls: durations gives one pulse per entry, and bowDraw spreads
    // three pulses evenly as 1000, 1500 and 2000. The axis is 0 unless given, and a bare
    // bowRelease raises button 33 of kind 3 on controller 1.
    EXPECT_EQ(g_calls,
              (std::vector<std::string>{"pulse 0 1199 2", "pulse 1 239 1", "pulse 1 4294967295 1",
                                        "button 3 33 -1", "pulse 0 1000 2", "pulse 0 1500 2",
                                        "pulse 0 2000 2", "button 3 33 1"}));
}

// The draw's series grows strictly, stays below a full draw and steps past the game's other
// pulse durations; members that leave no room give none.
TEST(BowDrawDurations, GrowPastTheOtherPulses) {
    struct Row {
        uint32_t pulses;
        uint32_t from;
        uint32_t to;
        std::vector<uint32_t> expected;
    };
    // The first row steps by (3000 - 400) / 10 = 260. From 598 to 600 the even series would be
    // 598, 599, 600, but 599 is passed over to 600, which pushes the last value to 601. Four
    // values from 3196 would not stay below 3199, so the answer is empty and not shortened.
    const Row rows[] = {
        {11, 400, 3000, {400, 660, 920, 1180, 1440, 1700, 1960, 2220, 2480, 2740, 3000}},
        {4, 91, 94, {93, 94, 95, 96}},
        {3, 598, 600, {598, 600, 601}},
        {2, 1198, 1199, {1198, 1200}},
        {1, 239, 239, {240}},
        {4, 3196, 3198, {}},
        {2, 3000, 3199, {}},
        {0, 400, 3000, {}},
        {3, 0, 3000, {}},
        {3, 2000, 1000, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message()
                     << row.pulses << " from " << row.from << " to " << row.to);
        // Durations are compared in order, so this checks both the values and their strict growth.
        EXPECT_EQ(sim::BowDrawDurations(row.pulses, row.from, row.to), row.expected);
    }
}

TEST_F(ControllerWorldActions, EquipBowPutsItInTheHand) {
    Apply(R"({"action": "equipBow"})");
    // The argument true means the left hand, which is also where equipBow puts the bow when no
    // hand is named.
    const FormHandle bow = world_.GetPlayerEquippedObject(true);
    ASSERT_NE(bow, nullptr);
    // The identifier, and the weapon type 7 below, are what the action uses when it is given
    // neither.
    EXPECT_EQ(world_.GetFormId(bow), 0x00013985u);
    EXPECT_EQ(world_.GetFormType(bow), FormType::kWeapon);
    EXPECT_EQ(world_.GetWeaponTypeOf(bow), 7);
    EXPECT_EQ(world_.GetPlayerEquippedObject(false), nullptr);

    Apply(R"({"action": "equipBow", "formId": "0x200", "weaponType": 9, "hand": "right"})");
    EXPECT_EQ(world_.GetWeaponTypeOf(world_.GetPlayerEquippedObject(false)), 9);
    // Form identifier 0 empties the hand instead of equipping something; with no hand named, that
    // is again the left one.
    Apply(R"({"action": "equipBow", "formId": 0})");
    EXPECT_EQ(world_.GetPlayerEquippedObject(true), nullptr);
}

TEST_F(ControllerWorldActions, MalformedActionsNameTheMember) {
    struct Case {
        const char* action;
        const char* error;
    };
    // A duration of -1 must be refused and not wrapped to 4294967295, which is itself a valid
    // duration. In the bowDraw row, 3000 to 3198 offers 199 different values, too few for 300
    // pulses. One fractional entry is enough to refuse a whole durations array.
    const Case cases[] = {
        {R"({"action": "controllerPulse", "duration": 1199})",
         "controllerPulse: member \"controller\": expected a controller code such as 1 or 2 "
         "(missing)"},
        {R"({"action": "controllerPulse", "controller": 1})",
         "controllerPulse: member \"duration\": expected a whole number, or \"durations\": an "
         "array of them (not both)"},
        {R"({"action": "controllerPulse", "controller": 1, "duration": 1, "durations": [1]})",
         "controllerPulse: member \"duration\": expected a whole number, or \"durations\": an "
         "array of them (not both)"},
        {R"({"action": "controllerPulse", "controller": 1, "duration": -1})",
         "controllerPulse: member \"duration\": expected a whole number from 0 to 4294967295"},
        {R"({"action": "controllerPulse", "controller": 1, "durations": [1, 2.5]})",
         "controllerPulse: member \"durations\": expected an array of whole numbers from 0 to "
         "4294967295"},
        {R"({"action": "controllerButton", "controller": 1, "kind": 3})",
         "controllerButton: member \"button\": expected a whole number (missing)"},
        {R"({"action": "bowDraw", "pulses": 300, "from": 3000})",
         "bowDraw: member \"pulses\": expected room for that many growing durations from "
         "\"from\" (at least 1) to \"to\" (below 3199)"},
        {R"({"action": "bowRelease", "controller": "right"})",
         "bowRelease: member \"controller\": expected a whole number"},
        {R"({"action": "equipBow", "hand": "both"})",
         "equipBow: member \"hand\": expected \"left\" or \"right\""},
        {R"({"action": "equipBow", "weaponType": 300})",
         "equipBow: member \"weaponType\": expected a weapon-type byte from 0 to 255"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.action);
        std::string error;
        // Calls ApplyWorldAction directly, because the fixture's Apply takes any result but
        // kApplied as a failure.
        EXPECT_EQ(ApplyWorldAction(json::parse(row.action), world_, error),
                  WorldActionResult::kMalformed);
        EXPECT_EQ(error, row.error);
    }
}

}  // namespace
}  // namespace SkyrimVR_Korvane
