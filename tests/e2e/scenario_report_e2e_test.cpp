// A scenario played with the built plugin and the embedded player service, written as a report
// page and as JSON, and the page opened in a real browser.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "sim/host/scenario.h"
#include "sim/host/scenario_runner.h"
#include "tests/support/headless_browser.h"
#include "tests/support/log_capture.h"

namespace SkyrimVR_Korvane::sim {
namespace {

using nlohmann::json;

// Runs a short scenario with both report outputs switched on, then follows the result outward: the
// console line, the JSON file, the JSON embedded in the page, and the page drawn in a headless
// browser. The parsed JSON file is the reference for the page, so its contents are checked first.
// Effects point back into the timeline by index, which ties each one to the script call behind it.
TEST(ScenarioReport, ARunLeavesItsPageAndTheSameDataAsJson) {
    // Comes before the run because it changes the environment of the whole process; the last
    // argument, 1, overwrites a HOME that is already set.
    setenv("HOME", testing::MakeTemporaryFolder("korvane-home").c_str(), 1);
    const std::string folder = testing::MakeTemporaryFolder("korvane-report-run");
    const std::string scenarioPath = folder + "/tour.json";
    std::ofstream(scenarioPath) << R"({
        "description": "One fist from the left, then a name nobody knows",
        "setup": {"higgs": "absent"},
        "timeline": [
            {"action": "say", "text": "A fist from the left"},
            {"action": "PlayShock", "name": "MeleeFist", "angle": 90, "vertical": 0.05},
            {"action": "wait", "ms": 100},
            {"action": "PlayShock", "name": "NoSuchEffect", "angle": 0, "vertical": 0}
        ]})";
    RunOptions options;
    options.pluginPath = KORVANE_PLUGIN_PATH;
    options.libraryPath = std::string(KORVANE_SOURCE_DIR) + "/sim/service/effect_library.json";
    options.reportPath = folder + "/report.html";
    options.reportJsonPath = folder + "/report.json";
    std::ostringstream out;
    options.out = &out;
    ASSERT_EQ(RunScenario(LoadScenario(scenarioPath), options), 0);
    EXPECT_NE(out.str().find("== Wrote the report to " + options.reportPath + " (2 effects"),
              std::string::npos)
        << out.str();

    const json data = json::parse(testing::ReadFile(options.reportJsonPath));
    EXPECT_EQ(data["scenario"]["description"], "One fist from the left, then a name nobody knows");
    // A wrong count stops the test here: the elements are then read by index from a const json,
    // where an index past the end is undefined.
    ASSERT_EQ(data["effects"].size(), 2u);
    const json& fist = data["effects"][0];
    EXPECT_EQ(fist["name"], "MeleeFist");
    EXPECT_EQ(fist["played"]["how"], "directed");
    EXPECT_EQ(fist["played"]["angle"], 90.0);
    // The cause is a position in the timeline, so this looks up the call that played the effect.
    EXPECT_EQ(data["timeline"][fist["cause"].get<int>()]["text"],
              "PlayShock(\"MeleeFist\", 90, 0.05)");
    EXPECT_EQ(data["effects"][1]["status"], "empty");
    EXPECT_EQ(data["effects"][1]["name"], "NoSuchEffect");
    // Registration, the start-up fetch of 70 descriptions, and the fetch of the unknown name
    // the first time it was played.
    EXPECT_EQ(data["otherRequests"].size(), 72u);
    EXPECT_EQ(data["timeline"][0]["text"], "A fist from the left");
    for (const json& effect : data["effects"]) {
        EXPECT_EQ(effect["log"].size(), 4u) << effect.dump();
    }

    // The page carries exactly that data.
    const std::string page = testing::ReadFile(options.reportPath);
    const std::string open = "<script type=\"application/json\" id=\"report-data\">";
    const size_t start = page.find(open);
    ASSERT_NE(start, std::string::npos);
    const size_t end = page.find("</script>", start);
    // The opening tag is 49 characters long: with start at 1000 and end at 3049, the data begins
    // at 1049 and runs for 3049 - 1000 - 49 = 2000 characters.
    EXPECT_EQ(json::parse(page.substr(start + open.size(), end - start - open.size())), data);

    testing::HeadlessBrowser browser;
    browser.Open(testing::FileUrl(options.reportPath));
    // The page draws itself by script, so the promise looks every 10 ms and counts the cards only
    // once the state is "drawn"; counting right after opening could come too early.
    EXPECT_EQ(browser.Evaluate(R"JS(new Promise((done) => {
        const status = document.getElementById('report-status');
        const check = () => status.dataset.state === 'drawn'
            ? done(document.querySelectorAll('#rows .card').length) : setTimeout(check, 10);
        check();
    }))JS"),
              2);
    EXPECT_TRUE(browser.Exceptions().empty());
}

}  // namespace
}  // namespace SkyrimVR_Korvane::sim
