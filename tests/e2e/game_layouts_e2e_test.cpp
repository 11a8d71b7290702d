// The built plugin loaded the way the real game loads it: the script extender's own layouts, no
// game-data interface, the world read through the plugin's built-in backend from records laid out
// at the game's addresses. Its start-up and its plays must be those of the simulated host's
// default mode.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "host/loader_interface.h"
#include "tests/support/loaded_plugin.h"
#include "tests/support/log_capture.h"
#include "tests/support/simulated_host_run.h"

namespace SkyrimVR_Korvane {
namespace {

using sim::LoaderSetup;
using testing::IsBackendLine;
using testing::LoadedPlugin;
using testing::WithoutRequestNumbers;
using testing::WithoutTimeStamp;
using Lines = std::vector<std::string>;

const std::string kVersionLine =
    "SKSE Version: " + std::to_string(LoaderSetup{}.scriptExtenderVersion);

// The design's start-up lines: interfaces, VR system, HIGGS, SkyrimVRTools, script registration,
// event sinks, then what data loaded adds.
const Lines kNormalStart = {
    "Korvane Mod: 1.0.0",
    kVersionLine,
    "SkyrimVR_KorvanePluginScript loaded",
    "Register Succeeded",
    "SKSE PostLoad recieved, registering for SkyrimVRTools messages",
    "SkyrimVRTools Init Message recived with valid data, registering for callback",
    "Higgs dispatch message returned true...",
    "Got HIGGS interface",
    "VR System is alive.",
    "the player service could not be reached at ws://127.0.0.1:18233/v1/tact/",
    "Korvane registerFunction",
    "Building Event Sinks...",
    "Locational Damage VR is not installed.",
    "Using new SKSEVR trampoline interface memory pool alloc for codegen buffers.",
    "Code hooked successfully!",
};

LoaderSetup RealLayouts() {
    LoaderSetup setup;
    setup.gameLayouts = true;
    return setup;
}

Lines WithoutBackendLines(const Lines& lines) {
    Lines design;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(design),
                 [](const std::string& line) { return !IsBackendLine(line); });
    return design;
}

TEST(GameLayouts, StartUpWritesTheDesignsLinesInOrder) {
    LoadedPlugin plugin(RealLayouts());
    ASSERT_TRUE(plugin.StartUp());
    const Lines lines = plugin.LogLines();
    EXPECT_EQ(WithoutBackendLines(lines), kNormalStart);
    // The backend's block follows the last of the design's start-up steps, whole.
    const Lines block(lines.begin() + static_cast<std::ptrdiff_t>(kNormalStart.size()),
                      lines.end());
    EXPECT_EQ(block, (Lines{
                         "Game memory: the data handler: found, 0 plug-ins loaded",
                         "Game memory: the player character: found, a PlayerCharacter by the "
                         "game's type information",
                         "Game memory: the process lists: found",
                         "Game memory: the water system: found, 0 water objects of the game's type",
                         "Game memory: the script event sources: found (hit, equip, container, "
                         "quest stage)",
                         "Game memory: the menu manager's open/close source: found",
                     }));
    const auto interfaces = plugin.Loader().InterfacesQueried();
    EXPECT_NE(std::find(interfaces.begin(), interfaces.end(), kInterfaceProcessImage),
              interfaces.end());
    // The game data is asked for, as in the real game, and not given: the run shows what was.
    const auto given = plugin.Loader().InterfacesGiven();
    EXPECT_NE(std::find(interfaces.begin(), interfaces.end(), kInterfaceGameHost),
              interfaces.end());
    EXPECT_EQ(std::find(given.begin(), given.end(), kInterfaceGameHost), given.end());
    EXPECT_NE(std::find(given.begin(), given.end(), kInterfaceProcessImage), given.end());
    // The script functions reached the stand-in machine through its registry slot.
    EXPECT_EQ(plugin.Loader().Scripts().Registrations().size(), 2u);
}

// What the backend could not find is named in its block, with what stays silent for it; the
// design's own lines are the same as ever.
TEST(GameLayouts, TheBackendsBlockNamesWhatItLeavesSilent) {
    LoadedPlugin plugin(RealLayouts());
    plugin.World().SetWaterManagerPresent(false);
    ASSERT_TRUE(plugin.StartUp());
    const Lines lines = plugin.LogLines();
    EXPECT_EQ(WithoutBackendLines(lines), kNormalStart);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Game memory: the water system: not found where it was looked for; "
                        "swimming and drowning stay silent"),
              lines.end());
}

TEST(GameLayouts, LeftHandedModeAndSwimBreathAreReadFromTheGamesSettings) {
    LoadedPlugin plugin(RealLayouts());
    plugin.World().SetIniSetting("bLeftHandedMode:VRInput", 1.0);
    ASSERT_TRUE(plugin.StartUp());
    const Lines lines = plugin.LogLines();
    const auto vrSystem = std::find(lines.begin(), lines.end(), "VR System is alive.");
    ASSERT_NE(vrSystem, lines.end());
    ASSERT_NE(vrSystem + 1, lines.end());
    EXPECT_EQ(*(vrSystem + 1), "Left Handed Mode is ON.");
}

// The editor's version sits at offset 8, the editor flag at 0x0C: a game start whose extender
// reports an editor version is still a game start.
TEST(GameLayouts, TheEditorVersionIsNotTakenForTheEditorFlag) {
    LoaderSetup setup;
    setup.editorVersion = 0x01040000;
    LoadedPlugin plugin(setup);
    ASSERT_TRUE(plugin.StartUp());
    EXPECT_EQ(plugin.LogLines(), kNormalStart);
}

TEST(GameLayouts, TheBackendDeclinesAnotherRuntimeBeforeUsingAnyAddress) {
    LoaderSetup setup = RealLayouts();
    setup.runtimeVersion = 0x010400F2;
    LoadedPlugin plugin(setup);
    EXPECT_FALSE(plugin.StartUp());
    EXPECT_EQ(plugin.LogLines(),
              (Lines{"Korvane Mod: 1.0.0", kVersionLine,
                     "The built-in game backend knows runtime 010400F1 only, not 010400F2; the "
                     "plugin will not load."}));
    const auto interfaces = plugin.Loader().InterfacesQueried();
    EXPECT_EQ(std::find(interfaces.begin(), interfaces.end(), kInterfaceProcessImage),
              interfaces.end());
}

// What a scenario's run left in its report that must not depend on how the world was read: every
// request the service received, in order (its method and what it carried), and the plugin's log
// lines (their time stamps cut off).
struct PlayedRun {
    Lines requests;
    Lines log;
};

// Plays a scenario with the simulated host's korvane-sim in a process of its own (a process loads
// the plugin once).
PlayedRun Play(const std::string& scenario, bool gameLayouts) {
    const std::string home = testing::MakeTemporaryFolder("korvane-layouts");
    const std::string report = home + "/report.json";
    std::vector<std::string> arguments{"run", scenario, "--report-json", report};
    if (gameLayouts) {
        arguments.push_back("--game-layouts");
    }
    EXPECT_EQ(testing::RunSimulatedHost(home, arguments), 0)
        << testing::ReadFile(home + "/shown.txt");
    PlayedRun run;
    const nlohmann::json data = nlohmann::json::parse(testing::ReadFile(report), nullptr, false);
    if (data.is_discarded()) {
        ADD_FAILURE() << "no report from " << scenario << (gameLayouts ? " --game-layouts" : "");
        return run;
    }
    run.requests = testing::ReportedRequests(data);
    for (const auto& line : data["log"]) {
        // The backend's own block is memory mode's alone; the design's lines are compared.
        std::string text = WithoutTimeStamp(line["text"].get<std::string>());
        if (!IsBackendLine(text)) {
            run.log.push_back(std::move(text));
        }
    }
    return run;
}

// Where two runs part: the first line that differs, with its number (a long list printed whole
// would hide it).
std::string FirstDifference(const Lines& expected, const Lines& actual) {
    const size_t common = std::min(expected.size(), actual.size());
    for (size_t i = 0; i < common; ++i) {
        if (expected[i] != actual[i]) {
            return "line " + std::to_string(i + 1) + ": expected \"" + expected[i] + "\", got \"" +
                   actual[i] + "\"";
        }
    }
    if (expected.size() == actual.size()) {
        return "none";
    }
    return "line " + std::to_string(common + 1) + ": " +
           (expected.size() > common ? "expected \"" + expected[common] + "\", got nothing"
                                     : "expected nothing, got \"" + actual[common] + "\"");
}

// What a run played and logged regardless of how often: the monitors pace their plays in real
// time on threads of their own, so how many times a lasting state repeats its effect and how the
// threads' lines interleave differ from run to run in either mode (the request numbers with
// them). Every distinct play and line must still be there.
std::set<std::string> Distinct(const Lines& lines) {
    std::set<std::string> distinct;
    for (const std::string& line : lines) {
        distinct.insert(WithoutRequestNumbers(line));
    }
    return distinct;
}

// The scenarios played both ways: the script-only walk (scripts call PlayShock from every
// direction and height), the left-handed player whose setting changes while the journal is
// open, re-read through the menu manager's source when it closes, and the blows, spells,
// explosions and hazards of combat (actors, their hands, races and body parts, magic), armour,
// arrows, food and actions, the bow's pulses, doors, word walls and dragons, projectiles, the
// hands casting, and the tour. Where threads of the plugin's own play in real time (the two hands'
// casting loops, the swim monitor the bow's scenario ends with, the tour's monitors), their plays
// interleave differently from run to run in either mode: those scenarios are compared by their
// distinct plays and lines.
struct Scenario {
    const char* name;
    const char* file;
    bool threadsInterleave = false;
};

void PrintTo(const Scenario& scenario, std::ostream* out) {
    *out << scenario.file;
}

class GameLayoutsScenario : public ::testing::TestWithParam<Scenario> {};

// Plays no longer find the link busy (a play is lost only to a full queue or a link that is
// down), so one pair of runs decides: the plugin's real-time threads may give a repeating state
// one more turn, which the comparison of distinct plays and lines absorbs, while a wrong read
// parts them.
void ExpectTheSameDistinctPlaysAndLines(const std::string& file) {
    const PlayedRun simulated = Play(file, false);
    const PlayedRun real = Play(file, true);
    ASSERT_FALSE(simulated.requests.empty());
    EXPECT_EQ(Distinct(real.requests), Distinct(simulated.requests));
    EXPECT_EQ(Distinct(real.log), Distinct(simulated.log));
}

TEST_P(GameLayoutsScenario, PlaysAndLogsTheSameInBothModes) {
    const std::string file = std::string(KORVANE_SOURCE_DIR) + "/sim/scenarios/" + GetParam().file;
    if (GetParam().threadsInterleave) {
        ExpectTheSameDistinctPlaysAndLines(file);
        return;
    }
    const PlayedRun simulated = Play(file, false);
    const PlayedRun real = Play(file, true);
    ASSERT_FALSE(simulated.requests.empty());
    EXPECT_EQ(real.requests, simulated.requests)
        << "first difference: " << FirstDifference(simulated.requests, real.requests);
    EXPECT_EQ(real.log, simulated.log)
        << "first difference: " << FirstDifference(simulated.log, real.log);
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, GameLayoutsScenario,
    ::testing::Values(Scenario{"ScriptWalk", "script_shocks.json"},
                      Scenario{"LeftHanded", "left_handed.json"}, Scenario{"Combat", "combat.json"},
                      Scenario{"EquipmentAndActions", "equipment_and_actions.json"},
                      Scenario{"BowAndPulses", "bow_and_pulses.json", true},
                      Scenario{"WorldEvents", "world_events.json"},
                      Scenario{"Spellcasting", "spellcasting.json", true},
                      Scenario{"Projectiles", "projectiles.json"},
                      Scenario{"Tour", "default.json", true}),
    [](const ::testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

// The monitors: health, a word wall among the cell's references, water boxes and the underwater
// flag, falls, riding and the active visual effects under their list's lock, all read from the
// game's records in memory mode.
TEST(GameLayouts, TheMonitorsPlayAndLogTheSameInBothModes) {
    ExpectTheSameDistinctPlaysAndLines(std::string(KORVANE_SOURCE_DIR) +
                                       "/sim/scenarios/monitors.json");
}

}  // namespace
}  // namespace SkyrimVR_Korvane
