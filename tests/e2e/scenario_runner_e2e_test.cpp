// The main job: a scenario played by the simulated host with the built plugin and the embedded
// player service, shown as a newcomer sees it.

#include "sim/host/scenario_runner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "tests/support/log_capture.h"

namespace SkyrimVR_Korvane::sim {
namespace {

TEST(ScenarioRunner, PlaysTheTimelineAndDrawsWhatReachesTheVest) {
    setenv("HOME", testing::MakeTemporaryFolder("korvane-home").c_str(), 1);
    const Scenario scenario = ParseScenario(R"({
        "setup": {"higgs": "absent"},
        "timeline": [
            {"action": "say", "text": "A fist from the left"},
            {"action": "PlayShock", "name": "MeleeFist", "angle": 90, "vertical": 0.05},
            {"action": "wait", "ms": 100},
            {"action": "StopShock", "name": "MeleeFist"},
            {"action": "openMenu", "menu": "InventoryMenu"}
        ]})",
                                            "tour.json");
    RunOptions options;
    options.pluginPath = KORVANE_PLUGIN_PATH;
    options.libraryPath = std::string(KORVANE_SOURCE_DIR) + "/sim/service/effect_library.json";
    std::ostringstream out;
    options.out = &out;
    ASSERT_EQ(RunScenario(scenario, options), 0);

    const std::string shown = out.str();
    for (const char* expected : {
             "== Plugin answered: SkyrimVR_Korvane, version 0x10000",
             "== Script functions: Korvnae_PluginScript.PlayShock Kovrane_PluginScript.StopShock",
             "   Did not get HIGGS interface\n",
             "the plugin then fetched 70 effect descriptions",
             "== A fist from the left",
             "-- script: PlayShock(\"MeleeFist\", 90, 0.05)",
             // Sector 2 walks the two chest motors over the wearer's left.
             "MeleeFist  via play_effect_by_content\n"
             "      FRONT        BACK      (# shake, * electrical; left column = wearer's left)\n"
             "     . . . .     . . . .\n"
             "     . . . .     . . . .\n"
             "     # . . .     # . . .\n",
             "-- script: StopShock(\"MeleeFist\")",
             "-- world: {\"action\":\"openMenu\",\"menu\":\"InventoryMenu\"}",
             "Played 1 effect:\n  MeleeFist: 1 via play_effect_by_content\n",
         }) {
        EXPECT_NE(shown.find(expected), std::string::npos) << "missing: " << expected << "\n"
                                                           << shown;
    }
}

// A world action is shown before anything it makes the plugin play. A series of strike pulses
// paced half a second apart keeps the action running while its first plays reach the vest.
TEST(ScenarioRunner, ShowsAWorldActionBeforeThePlaysItCauses) {
    setenv("HOME", testing::MakeTemporaryFolder("korvane-home").c_str(), 1);
    const Scenario scenario = ParseScenario(R"({
        "setup": {"higgs": "absent", "vrTools": "withData"},
        "timeline": [
            {"action": "say", "text": "Three strikes of the right hand"},
            {"action": "controllerPulse", "controller": 1, "durations": [1199, 1199, 1199],
             "everyMs": 500}
        ]})",
                                            "strikes.json");
    RunOptions options;
    options.pluginPath = KORVANE_PLUGIN_PATH;
    options.libraryPath = std::string(KORVANE_SOURCE_DIR) + "/sim/service/effect_library.json";
    std::ostringstream out;
    options.out = &out;
    ASSERT_EQ(RunScenario(scenario, options), 0);

    const std::string shown = out.str();
    const size_t action = shown.find("-- world: {\"action\":\"controllerPulse\"");
    const size_t firstPlay = shown.find("] PlayerAttackRight  via ");
    ASSERT_NE(action, std::string::npos) << shown;
    ASSERT_NE(firstPlay, std::string::npos) << shown;
    EXPECT_LT(action, firstPlay) << shown;
}

}  // namespace
}  // namespace SkyrimVR_Korvane::sim
