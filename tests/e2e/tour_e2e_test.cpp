// The tour `make run` plays (sim/scenarios/default.json), as korvane-sim plays it: the built
// plugin in the simulated host, the embedded player service on the fixed port. Each beat, opened
// by its caption, brings its effects in order; what reached the service is read from the run's
// report data. The report page is kept for the browser test, which looks at it as drawn.

#include "sim/host/scenario_runner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/log_capture.h"
#include "tests/support/tour_report.h"

namespace SkyrimVR_Korvane::sim {
namespace {

using nlohmann::json;

// A run of plays of one effect: between `least` and `most` in a row.
struct Run {
    std::string name;
    int least;
    int most;
};

// Every beat of the tour, by the start of its caption, and what reaches the vest during it, in
// order. The monitors and the door's rumble run in real time beside the timeline, so their counts
// are ranges: a heartbeat pass starts up to 3 s after health falls and plays four beats, the swim
// and drowning passes come every 300 ms, the door rumbles every 500 ms from 1 s after it opens.
// A send that finds the link busy is dropped, as in the game, so the burst may lose some; on a
// loaded machine the real-time passes may fall short of their counts.
const struct Beat {
    std::string caption;
    std::vector<Run> runs;
} kBeats[] = {
    {"Start-up is done", {}},
    {"A bandit swings his sword", {{"MeleeSwordLeft", 1, 1}}},
    {"He circles round", {{"MeleePowerAttack", 1, 1}}},
    {"A wolf bites from behind", {{"UnarmedWolf", 1, 1}}},
    {"An archer on the left", {{"RangedLeftArm", 1, 1}}},
    // Every 250 ms while held (1.5 s), then the release's burst of fifteen.
    {"The player readies a firebolt", {{"PlayerSpellFireRight", 16, 22}}},
    {"A healing potion", {{"ConsumableDrink", 1, 1}, {"EquipCuirass", 1, 1}}},
    {"A door 200 units away", {{"EnvironmentRumble", 3, 6}}},
    {"Low health", {{"HeartBeat", 4, 8}}},
    {"Into a lake", {{"Swimming100", 2, 7}, {"Drowning", 1, 6}}},
    {"Through HIGGS", {{"HiggsPullRight", 1, 1}, {"PlayerEnvironmentHitLeft", 1, 1}}},
    {"Last, a game script calls PlayShock", {{"MeleeFist", 8, 8}}},
};

// The names of a beat's plays, equal neighbours counted together.
std::vector<std::pair<std::string, int>> RunsOf(const std::vector<std::string>& names) {
    std::vector<std::pair<std::string, int>> runs;
    for (const std::string& name : names) {
        if (runs.empty() || runs.back().first != name) {
            runs.push_back({name, 0});
        }
        ++runs.back().second;
    }
    return runs;
}

class TourEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("HOME", testing::MakeTemporaryFolder("korvane-home").c_str(), 1);
        std::filesystem::create_directories(
            std::filesystem::path(testing::kTourReportPage).parent_path());
        std::filesystem::remove(testing::kTourReportPage);
        const std::string reportJson =
            testing::MakeTemporaryFolder("korvane-report") + "/tour.json";
        RunOptions options;
        options.pluginPath = KORVANE_PLUGIN_PATH;
        options.libraryPath = std::string(KORVANE_SOURCE_DIR) + "/sim/service/effect_library.json";
        options.out = &shown;
        options.reportPath = testing::kTourReportPage;
        options.reportJsonPath = reportJson;
        ASSERT_EQ(RunScenario(LoadScenario(testing::kTourScenario), options), 0) << shown.str();
        report = json::parse(testing::ReadFile(reportJson));
    }

    // The beat (by its place among the captions) a timeline index lies in; -1 before the first.
    int BeatOf(int index) const {
        int beat = -1;
        for (const json& action : report["timeline"]) {
            if (action["index"].get<int>() > index) {
                break;
            }
            beat += action["kind"] == "say" ? 1 : 0;
        }
        return beat;
    }

    std::ostringstream shown;
    json report;
};

TEST_F(TourEndToEnd, EachBeatBringsItsEffectsInOrder) {
    std::vector<std::string> captions;
    for (const json& action : report["timeline"]) {
        if (action["kind"] == "say") {
            captions.push_back(action["text"].get<std::string>());
        }
    }
    ASSERT_EQ(captions.size(), std::size(kBeats));
    std::vector<std::vector<std::string>> played(captions.size());
    std::vector<std::vector<json>> how(captions.size());  // how each was played
    for (const json& effect : report["effects"]) {
        const std::string name = effect["name"].get<std::string>();
        const int beat = BeatOf(effect["cause"].get<int>());
        ASSERT_GE(beat, 0) << name << " arrived before the first caption";
        EXPECT_EQ(effect["status"], "known") << name;
        played[static_cast<size_t>(beat)].push_back(name);
        how[static_cast<size_t>(beat)].push_back(effect["played"]);
    }

    for (size_t beat = 0; beat < captions.size(); ++beat) {
        const Beat& expected = kBeats[beat];
        SCOPED_TRACE(captions[beat]);
        EXPECT_EQ(captions[beat].rfind(expected.caption, 0), 0u) << "expected " << expected.caption;
        const auto runs = RunsOf(played[beat]);
        ASSERT_EQ(runs.size(), expected.runs.size()) << ::testing::PrintToString(played[beat]);
        for (size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].first, expected.runs[i].name);
            EXPECT_GE(runs[i].second, expected.runs[i].least) << runs[i].first;
            EXPECT_LE(runs[i].second, expected.runs[i].most) << runs[i].first;
        }
    }

    // The blows are turned toward their attackers: the bandit on the left, then behind, the
    // wolf behind and low.
    for (const auto& [beat, angle] : {std::pair{1, 90.0f}, {2, 180.0f}, {3, 180.0f}}) {
        SCOPED_TRACE(captions[beat]);
        ASSERT_EQ(how[beat].size(), 1u);
        EXPECT_EQ(how[beat][0]["how"], "directed");
        EXPECT_NEAR(how[beat][0]["angle"].get<float>(), angle, 0.01f);
    }
    EXPECT_LT(how[3][0]["vertical"].get<float>(), 0.0f);
    // The script's blow walks around the torso in steps of 45 degrees.
    const std::vector<json>& walk = how.back();
    ASSERT_EQ(walk.size(), 8u);
    for (size_t i = 0; i < walk.size(); ++i) {
        EXPECT_EQ(walk[i]["how"], "directed");
        EXPECT_FLOAT_EQ(walk[i]["angle"].get<float>(), 45.0f * static_cast<float>(i));
    }
}

}  // namespace
}  // namespace SkyrimVR_Korvane::sim
