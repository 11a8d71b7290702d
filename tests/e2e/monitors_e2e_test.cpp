// The monitors' scenario played as a newcomer plays it (korvane-sim's run): the built plugin,
// started by the simulated script extender, watches the simulated world from its monitor threads
// in real time and its effects reach the embedded player service on the fixed port.

#include "sim/host/scenario_runner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "sim/host/scenario.h"
#include "tests/support/log_capture.h"

namespace SkyrimVR_Korvane::sim {
namespace {

// The run's closing summary, "  Name: N via method", as counts by name.
std::map<std::string, int> PlayedByName(const std::string& shown) {
    std::map<std::string, int> played;
    const size_t summary = shown.rfind("\nPlayed ");
    if (summary == std::string::npos) {
        return played;
    }
    std::istringstream lines(shown.substr(summary + 1));
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line) && line.rfind("  ", 0) == 0) {
        const size_t colon = line.find(':');
        std::istringstream counts(line.substr(colon + 1));
        int count = 0;
        std::string via, method;
        while (counts >> count >> via >> method) {
            played[line.substr(2, colon - 2)] += count;
        }
    }
    return played;
}

TEST(MonitorsEndToEnd, TheScenarioReachesTheServiceAsTheMonitorsSeeIt) {
    const std::string home = testing::MakeTemporaryFolder("korvane-home");
    setenv("HOME", home.c_str(), 1);
    const Scenario scenario =
        LoadScenario(std::string(KORVANE_SOURCE_DIR) + "/sim/scenarios/monitors.json");
    RunOptions options;
    options.pluginPath = KORVANE_PLUGIN_PATH;
    options.libraryPath = std::string(KORVANE_SOURCE_DIR) + "/sim/service/effect_library.json";
    std::ostringstream out;
    options.out = &out;
    ASSERT_EQ(RunScenario(scenario, options), 0);

    // The monitors run in real time here, so counts are ranges around what the timeline's
    // waits give.
    struct Expectation {
        const char* name;
        int atLeast;
        int atMost;
    };
    const Expectation expectations[] = {
        {"HeartBeat", 1, 12},        // 15 %: series of 4 while it lasts
        {"HeartBeatFast", 1, 14},    // 8 %: series of 7
        {"Swimming100", 2, 5},       // running in water over the head, every 300 ms for 1 s
        {"Drowning", 1, 6},          // a 3 s breath limit: drowning after 1 s under water
        {"WordWall", 4, 8},          // the pull 1000 units away, then the last three
        {"FallEffect", 2, 6},        // airborne 150 below the ground for 400 ms
        {"HorseRidingSlow", 1, 4},   // 70 units a pass: every 16th pass
        {"MagicRestoration", 2, 3},  // the healing visual on the player, 1000 ms apart
        {"GreybeardPowerAbsorb", 2, 3},
        {"EnvironmentalFireCloak", 0, 0},  // on the bandit: not felt
        {"HorseRiding", 0, 0},             // never sprinting
    };
    const std::map<std::string, int> played = PlayedByName(out.str());
    for (const Expectation& expected : expectations) {
        SCOPED_TRACE(expected.name);
        const auto found = played.find(expected.name);
        const int count = found == played.end() ? 0 : found->second;
        EXPECT_GE(count, expected.atLeast);
        EXPECT_LE(count, expected.atMost);
    }
    // The plugin's own diagnostic log.
    const std::string written =
        testing::ReadFile(home + "/Documents/My Games/Skyrim VR/SKSE/SkyrimVR_KorvanePlugin.log");
    for (const char* line : {"Low Health Effect", "Very Low Health Effect", "Head is inside water.",
                             "Word Wall Effect intensity:1.2 distance^2:1e+06",
                             "Just a little word wall effect, then stop 62500",
                             "Processing Visual Effect: magic\\healtargetfx.nif"}) {
        EXPECT_NE(written.find(std::string(line) + "\n"), std::string::npos)
            << "missing log line: " << line;
    }
}

}  // namespace
}  // namespace SkyrimVR_Korvane::sim
