// The scenario of the game's controller pulses, played as korvane-sim plays it: the built plugin
// in the simulated host, SkyrimVRTools raising the pulses and the trigger, the embedded player
// service on the fixed port. What reaches the service is read from the run's report data,
// section by section of the scenario's captions.

#include "sim/host/scenario_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/log_capture.h"

namespace SkyrimVR_Korvane::sim {
namespace {

using nlohmann::json;

const std::string kScenario =
    std::string(KORVANE_SOURCE_DIR) + "/sim/scenarios/bow_and_pulses.json";

// How often an effect arrives in a section, played by name or directed.
struct Arrival {
    std::string name;
    std::string how;
    int least;
    int most;
};

// Every section of the scenario (by the caption that opens it) and all that reaches the vest
// during it; a section not listed must bring nothing. The hold loop runs in real time here, so
// its count is a range around one play every 100 ms of the hold; a loaded machine stretches the
// scenario's waits and with them the hold, so the upper bounds leave room for a few more (a hold
// that never ended would still bring plays into the sections after it). A send that finds the
// link busy (the link thread reading the service's answers) is dropped, as in the game, so one
// play of a draw's eleven may be missing.
const std::map<std::string, std::vector<Arrival>> kExpected = {
    {"Strikes: the left hand, then the right hand",
     {{"PlayerAttackLeft", "byName", 1, 1}, {"PlayerAttackRight", "byName", 1, 1}}},
    {"The ground rumbles under both controllers", {{"EnvironmentRumble", "byName", 1, 1}}},
    {"A bow drawn, held half a second and let go",
     {{"PlayerBowPullLeft", "directed", 10, 11},
      {"PlayerBowPullRight", "directed", 10, 11},
      {"PlayerBowHoldRight", "byName", 3, 9}}},
    {"Drawn again to a full draw: the arrow flies",
     {{"PlayerBowPullLeft", "directed", 10, 11},
      {"PlayerBowPullRight", "directed", 10, 11},
      {"PlayerBowHoldRight", "byName", 1, 8}}},
    // The swim monitor's 300 ms passes over the second of running in the water (or more, as
    // above, when the machine stretches that second).
    {"A swim across the lake with the water over the head", {{"Swimming100", "byName", 2, 7}}},
};

class BowAndPulsesEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("HOME", testing::MakeTemporaryFolder("korvane-home").c_str(), 1);
        const std::string reportJson = testing::MakeTemporaryFolder("korvane-report") + "/run.json";
        RunOptions options;
        options.pluginPath = KORVANE_PLUGIN_PATH;
        options.libraryPath = std::string(KORVANE_SOURCE_DIR) + "/sim/service/effect_library.json";
        options.out = &shown;
        options.reportJsonPath = reportJson;
        ASSERT_EQ(RunScenario(LoadScenario(kScenario), options), 0) << shown.str();
        report = json::parse(testing::ReadFile(reportJson));
    }

    // The caption of the section a timeline index lies in; empty before the first.
    std::string SectionOf(int index) const {
        std::string caption;
        for (const json& action : report["timeline"]) {
            if (action["index"].get<int>() > index) {
                break;
            }
            if (action["kind"] == "say") {
                caption = action["text"].get<std::string>();
            }
        }
        return caption;
    }

    std::ostringstream shown;
    json report;
};

TEST_F(BowAndPulsesEndToEnd, EachSectionBringsItsEffectsAndLogLines) {
    // section -> "name how" -> count
    std::map<std::string, std::map<std::string, int>> arrived;
    std::map<std::string, std::vector<float>> pullHeights;  // by name, in arrival order
    for (const json& effect : report["effects"]) {
        const std::string section = SectionOf(effect["cause"].get<int>());
        const std::string name = effect["name"].get<std::string>();
        const std::string how = effect["played"]["how"].get<std::string>();
        EXPECT_EQ(effect["status"], "known") << name;
        ++arrived[section][name + " " + how];
        if (how == "directed") {
            EXPECT_EQ(effect["played"]["angle"], 0.0) << name;
            pullHeights[section + "/" + name].push_back(effect["played"]["vertical"].get<float>());
        }
    }
    for (const auto& [section, effects] : arrived) {
        SCOPED_TRACE(section);
        const auto expected = kExpected.find(section);
        ASSERT_NE(expected, kExpected.end()) << "nothing should arrive in this section";
        for (const auto& [key, count] : effects) {
            bool listed = false;
            for (const Arrival& arrival : expected->second) {
                listed = listed || arrival.name + " " + arrival.how == key;
            }
            EXPECT_TRUE(listed) << key << " arrived " << count << " times";
        }
    }
    for (const auto& [section, arrivals] : kExpected) {
        SCOPED_TRACE(section);
        for (const Arrival& arrival : arrivals) {
            const int count = arrived[section][arrival.name + " " + arrival.how];
            EXPECT_GE(count, arrival.least) << arrival.name;
            EXPECT_LE(count, arrival.most) << arrival.name;
        }
    }

    // The bow hand's side (left) moves against the draw, the other with it: as the string comes
    // back the left falls from above the middle and the right rises past it.
    for (const char* section : {"A bow drawn, held half a second and let go",
                                "Drawn again to a full draw: the arrow flies"}) {
        SCOPED_TRACE(section);
        const std::vector<float>& left = pullHeights[std::string(section) + "/PlayerBowPullLeft"];
        const std::vector<float>& right = pullHeights[std::string(section) + "/PlayerBowPullRight"];
        for (size_t i = 1; i < right.size(); ++i) {
            EXPECT_LT(right[i - 1], right[i]) << i;
        }
        // Each pair's two heights mirror each other (one partner may have been dropped).
        const auto mirrored = std::count_if(left.begin(), left.end(), [&](float height) {
            return std::find(right.begin(), right.end(), -height) != right.end();
        });
        EXPECT_GE(mirrored + 1, static_cast<std::ptrdiff_t>(std::max(left.size(), right.size())));
        for (size_t i = 1; i < left.size(); ++i) {
            EXPECT_GT(left[i - 1], left[i]) << i;
        }
    }
    const std::vector<float>& firstDraw =
        pullHeights["A bow drawn, held half a second and let go/PlayerBowPullRight"];
    ASSERT_FALSE(firstDraw.empty());
    EXPECT_LT(firstDraw.front(), -0.3f);
    EXPECT_GT(firstDraw.back(), 0.4f);

    // The log tells the rumble and each hold's start and end.
    std::vector<std::string> lines;
    for (const json& line : report["log"]) {
        lines.push_back(line["text"].get<std::string>());
    }
    auto count = [&](const std::string& text) {
        return std::count(lines.begin(), lines.end(), text);
    };
    EXPECT_EQ(count("Both Controller Haptic Event detected: PulseDuration: 239"), 1);
    EXPECT_EQ(count("Start bow pulling feedback."), 2);
    EXPECT_EQ(count("End of bow pulling feedback."), 2);
    EXPECT_EQ(count("Menu is open. Skipping."), 0);
}

}  // namespace
}  // namespace SkyrimVR_Korvane::sim
