// What the runner notes for a report while a scenario plays: log lines as they appear, only
// whole ones, with when they were first seen, and when each timeline action began.

#include "sim/host/run_recorder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/log_capture.h"

namespace SkyrimVR_Korvane::sim {
namespace {

using Lines = std::vector<std::string>;

// Creates the file if it is missing and otherwise adds to its end. Binary mode writes each newline
// as the single byte given, and the stream closes on return, so the text is on file before the
// recorder next reads.
void Append(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::app);
    file << text;
}

TEST(RunRecorder, ReadsOnlyWholeLinesAndNotesWhenItSawThem) {
    const std::string folder = testing::MakeTemporaryFolder("korvane-recorder");
    const std::string log = folder + "/plugin.log";
    const std::string scenario = folder + "/scenario.json";
    Append(scenario, R"({"description": "Two lines and a half", "timeline": []})");
    RunRecorder recorder(log, std::chrono::steady_clock::now());

    recorder.MarkLog();  // no log yet
    // "thi" has no newline yet, so the next two marks must count 2 lines, not 3.
    Append(log, "first\nsecond\nthi");
    recorder.MarkLog();
    recorder.ActionBegins(0, {{"action", "say"}, {"text", "now"}});
    // Completes "third" and adds an empty line, which counts as a whole line too: 2 + 2 = 4.
    Append(log, "rd\n\n");
    const RunRecord run = recorder.Finish(scenario, {}, true);

    EXPECT_EQ(run.logLines, (Lines{"first", "second", "third", ""}));
    std::vector<size_t> counts;
    for (const LogMark& mark : run.logMarks) {
        counts.push_back(mark.lines);
    }
    // Two direct MarkLog calls yet four marks: ActionBegins and Finish each add one, giving 0, 2,
    // 2, 4 in call order.
    EXPECT_EQ(counts, (std::vector<size_t>{0, 2, 2, 4}));
    for (size_t i = 1; i < run.logMarks.size(); ++i) {
        EXPECT_LE(run.logMarks[i - 1].milliseconds, run.logMarks[i].milliseconds);
    }
    ASSERT_EQ(run.actions.size(), 1u);
    EXPECT_EQ(run.actions[0].action["text"], "now");
    EXPECT_EQ(run.description, "Two lines and a half");
    EXPECT_EQ(run.scenarioPath, scenario);
    EXPECT_GE(run.endMilliseconds, run.actions[0].milliseconds);
}

TEST(RunRecorder, AScenarioWithoutADescriptionHasAnEmptyOne) {
    const std::string folder = testing::MakeTemporaryFolder("korvane-recorder");
    // No description, a description that is not a string and a missing file must all give an empty
    // string rather than throw.
    Append(folder + "/plain.json", R"({"timeline": []})");
    Append(folder + "/odd.json", R"({"description": 5})");
    EXPECT_EQ(ScenarioDescription(folder + "/plain.json"), "");
    EXPECT_EQ(ScenarioDescription(folder + "/odd.json"), "");
    EXPECT_EQ(ScenarioDescription(folder + "/missing.json"), "");
}

}  // namespace
}  // namespace SkyrimVR_Korvane::sim
