// Start-up steps whose effect is inside the plugin (handedness values, cached interfaces, the
// swim-breath limit), driven directly against a simulated world.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/game_knowledge.h"
#include "game/handedness.h"
#include "host/host_context.h"
#include "link/service_link.h"
#include "plugin/plugin_entry.h"
#include "runtime/virtual_runtime.h"
#include "sim/host/plugin_stand_ins.h"
#include "sim/host/script_machine.h"
#include "sim/host/sim_world.h"
#include "tests/support/log_capture.h"
#include "tests/support/sim_fixture.h"

namespace SkyrimVR_Korvane {
namespace {

using testing::LogCapture;

// Members are destroyed in reverse order, so each scoped guard ends before the runtime or world it
// was given. Keep every guard below its object.
class StartupState : public ::testing::Test {
protected:
    void SetUp() override {
        testing::ResetFeatures();
        // Nothing listens on this port: the vest link stays down, and its thread sleeps in
        // virtual time.
        ReplacePlayerServiceUrl("ws://127.0.0.1:1/v1/tact/");
    }

    VirtualRuntime runtime_;
    ScopedRuntime useVirtualTime_{runtime_};
    sim::SimWorld world_;
    ScopedGameHost useWorld_{world_};
    LogCapture log_;
};

// The setting is cut towards zero to give the mode: 1.9 becomes 1 and 0.7 becomes 0. A missing
// setting gives -1, and 1e300 is held at INT32_MAX instead of overflowing. Any mode other than 0
// counts as left-handed, which swaps the controller codes 1 and 2 and selects the left bow hold.
TEST_F(StartupState, HandednessValuesFollowTheSetting) {
    struct Case {
        double setting;
        bool present;
        int32_t mode, rightCode, leftCode;
        const char* bowHold;
        // The line follows a change of mode, not of handedness. From 1.0 to 1.9 the mode stays 1
        // and nothing is logged, but from -1 to INT32_MAX the "ON" line is written again although
        // both are left-handed.
        const char* line;  // null when nothing is logged
    };
    // Applied in order: each case starts from the state the previous one left.
    const Case cases[] = {
        {.setting = 0.0,
         .present = true,
         .mode = 0,
         .rightCode = 1,
         .leftCode = 2,
         .bowHold = "PlayerBowHoldRight",
         .line = nullptr},
        {.setting = 1.0,
         .present = true,
         .mode = 1,
         .rightCode = 2,
         .leftCode = 1,
         .bowHold = "PlayerBowHoldLeft",
         .line = "Left Handed Mode is ON."},
        {.setting = 1.9,
         .present = true,
         .mode = 1,
         .rightCode = 2,
         .leftCode = 1,
         .bowHold = "PlayerBowHoldLeft",
         .line = nullptr},
        {.setting = 0.7,
         .present = true,
         .mode = 0,
         .rightCode = 1,
         .leftCode = 2,
         .bowHold = "PlayerBowHoldRight",
         .line = "Left Handed Mode is OFF."},
        {.setting = 0.0,
         .present = false,
         .mode = -1,
         .rightCode = 2,
         .leftCode = 1,
         .bowHold = "PlayerBowHoldLeft",
         .line = "Left Handed Mode is ON."},
        {.setting = 1e300,
         .present = true,
         .mode = INT32_MAX,
         .rightCode = 2,
         .leftCode = 1,
         .bowHold = "PlayerBowHoldLeft",
         .line = "Left Handed Mode is ON."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        if (c.present) {
            world_.SetIniSetting("bLeftHandedMode:VRInput", c.setting);
        } else {
            world_.RemoveIniSetting("bLeftHandedMode:VRInput");
        }
        // The capture accumulates over all cases, so each case is judged by the lines added since
        // this count.
        const size_t before = log_.Lines().size();
        ReadLeftHandedMode();
        EXPECT_EQ(Knowledge().LeftHandedMode, c.mode);
        EXPECT_EQ(Knowledge().RightHandControllerCode, c.rightCode);
        EXPECT_EQ(Knowledge().LeftHandControllerCode, c.leftCode);
        EXPECT_STREQ(Knowledge().BowHoldEffect, c.bowHold);
        const auto lines = log_.Lines();
        if (c.line == nullptr) {
            EXPECT_EQ(lines.size(), before);
        } else {
            ASSERT_EQ(lines.size(), before + 1);
            EXPECT_EQ(lines.back(), c.line);
        }
    }
}

TEST_F(StartupState, SwimBreathLimitIsTheSettingPlusTwelve) {
    // Must be set before StartPlugin, since the limit is worked out during start-up: 20 + 12 = 32.
    world_.SetGameSetting("fActorSwimBreathBase", 20.0);
    sim::ScriptMachine scripts;
    EXPECT_TRUE(StartPlugin(scripts.Registry()));
    // The monitors it started run their first passes; they sleep before the world goes.
    runtime_.WaitUntilQuiet();
    EXPECT_DOUBLE_EQ(Knowledge().SwimBreathLimit, 32.0);
}

TEST_F(StartupState, MissingSwimBreathSettingKeepsTheDefault) {
    world_.RemoveGameSetting("fActorSwimBreathBase");
    sim::ScriptMachine scripts;
    EXPECT_TRUE(StartPlugin(scripts.Registry()));
    // The monitors it started run their first passes; they sleep before the world goes.
    runtime_.WaitUntilQuiet();
    // A missing setting is not treated as zero, which would give 0 + 12 = 12; the limit stays at
    // 22.
    EXPECT_DOUBLE_EQ(Knowledge().SwimBreathLimit, 22.0);
}

TEST_F(StartupState, VRSystemIsAskedAgainOnlyWhenTheRuntimeRestarted) {
    sim::VRRuntimeStandIn runtime(true);
    world_.SetVRRuntime(&runtime);
    // The first call requests the interface and the second reuses the handle, so the count below
    // is 1. Only the restart makes the third call request it again.
    CheckVRSystem();
    CheckVRSystem();
    EXPECT_EQ(runtime.InterfaceRequests(), 1);
    EXPECT_NE(Knowledge().VRSystemHandle, nullptr);
    runtime.Restart();
    CheckVRSystem();
    EXPECT_EQ(runtime.InterfaceRequests(), 2);
    // All three calls log the line, including the one that made no request.
    EXPECT_EQ(log_.Lines(), (std::vector<std::string>(3, "VR System is alive.")));
}

// A messaging interface that counts what is sent to HIGGS and answers like HIGGS would.
int g_dispatches = 0;
sim::HiggsStandIn* g_higgs = nullptr;

bool CountingDispatch(PluginHandle, uint32_t type, void* data, uint32_t length,
                      const char* receiver) {
    ++g_dispatches;
    return std::strcmp(receiver, "HIGGS") == 0 && g_higgs->Receive(type, data, length);
}

TEST_F(StartupState, HiggsInterfaceIsCachedAfterTheFirstAnswer) {
    sim::HiggsStandIn higgs(sim::HiggsStandIn::Mode::kAnswering);
    g_higgs = &higgs;
    g_dispatches = 0;
    // Value-initialised, so every slot except Dispatch is null, and acquiring the interface has to
    // manage with that slot alone.
    MessagingInterface messaging{};
    messaging.Dispatch = CountingDispatch;

    HiggsInterface* first = AcquireHiggsInterface(7, &messaging);
    HiggsInterface* second = AcquireHiggsInterface(7, &messaging);
    EXPECT_EQ(first, higgs.Interface());
    EXPECT_EQ(second, first);
    // Two calls but one dispatch: the second result comes from the cache.
    EXPECT_EQ(g_dispatches, 1);
    EXPECT_EQ(log_.Lines(), (std::vector<std::string>{"Higgs dispatch message returned true..."}));
}

TEST_F(StartupState, HiggsIsAskedAgainWhileItHasNotAnswered) {
    sim::HiggsStandIn higgs(sim::HiggsStandIn::Mode::kSilent);
    g_higgs = &higgs;
    g_dispatches = 0;
    MessagingInterface messaging{};
    messaging.Dispatch = CountingDispatch;

    // This relies on an empty cache at the start. An interface kept from an earlier test would be
    // returned without any dispatch, and both the null results and the count of 2 would fail. A
    // null result is not cached, so the second call asks again.
    EXPECT_EQ(AcquireHiggsInterface(7, &messaging), nullptr);
    EXPECT_EQ(AcquireHiggsInterface(7, &messaging), nullptr);
    EXPECT_EQ(g_dispatches, 2);
}

}  // namespace
}  // namespace SkyrimVR_Korvane
