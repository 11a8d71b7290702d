// Scenario files: what they can set up, and how a malformed one is refused before anything
// starts, naming the file and the place.

#include "sim/host/scenario.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "sim/host/scenario_runner.h"

namespace SkyrimVR_Korvane::sim {
namespace {

// Parses scenario texts and checks both what they set up and how they are refused. ParseScenario
// reads the JSON, the setup and the lists of actions; ValidateScenarioActions then looks into each
// action, so a scenario can pass the first step and fail the second. Errors arrive as
// ScenarioError with a text made of the file name, the place and the reason. Tests that compare
// with rfind(text, 0) == 0 fix only the beginning of that text, the others all of it.
TEST(Scenario, SetupReachesTheLoaderAndTheWorld) {
    const Scenario scenario = ParseScenario(R"({
        "setup": {"runtimeVersion": "0x010400F0", "editor": true, "trampolineInterface": false,
                  "scriptRegistration": false, "higgs": "silent", "vrTools": "nullData",
                  "vrRuntime": false, "locationalDamage": true,
                  "gameSettings": {"fActorSwimBreathBase": 20.0},
                  "iniSettings": {"bLeftHandedMode:VRInput": null}},
        "world": [{"action": "addPlugin", "file": "Dawnguard.esm", "index": 1}],
        "timeline": [{"action": "wait", "ms": 10}]})",
                                            "s.json");
    // The version is given as hexadecimal text here; a plain number is accepted too, as a later
    // test shows.
    EXPECT_EQ(scenario.loader.runtimeVersion, 0x010400F0u);
    EXPECT_TRUE(scenario.loader.editor);
    EXPECT_FALSE(scenario.loader.offersTrampolineInterface);
    EXPECT_FALSE(scenario.loader.acceptsScriptRegistration);
    EXPECT_EQ(scenario.loader.higgs, HiggsStandIn::Mode::kSilent);
    EXPECT_EQ(scenario.loader.vrTools, VRToolsStandIn::Mode::kNullData);
    EXPECT_FALSE(scenario.world.vrRuntime);
    EXPECT_TRUE(scenario.world.locationalDamage);
    EXPECT_EQ(scenario.world.gameSettings.at("fActorSwimBreathBase"), 20.0);
    // A null is kept as an entry without a value, not dropped: at() would throw if the key were
    // absent. Once applied to the world, the setting reads as -1.0.
    EXPECT_FALSE(scenario.world.iniSettings.at("bLeftHandedMode:VRInput").has_value());
    // Actions of the world list and of the timeline are kept in separate lists.
    EXPECT_EQ(scenario.worldActions.size(), 1u);
    EXPECT_EQ(scenario.timeline.size(), 1u);

    SimWorld world;
    ApplyWorldSetup(scenario.world, world, "");
    EXPECT_EQ(world.GetGameSetting("fActorSwimBreathBase"), 20.0);
    EXPECT_EQ(world.GetIniSetting("bLeftHandedMode:VRInput"), -1.0);
}

// The player's settings a scenario names (from its own folder) or carries as the file's text.
TEST(Scenario, SettingsAreAFileFromTheScenariosFolderOrTheTextOfOne) {
    const Scenario named =
        ParseScenario(R"({"setup": {"settings": "quiet.ini"}})", "runs/tour.json");
    EXPECT_EQ(named.settingsFile, (std::filesystem::path("runs") / "quiet.ini").string());
    EXPECT_FALSE(named.inlineSettings);
    const Scenario carried = ParseScenario(
        R"({"setup": {"settings": {"Features": {"Heartbeat": false},
                                    "Intensity": {"Blows": 0.5, "Overall": "loud"}}}})",
        "tour.json");
    EXPECT_TRUE(carried.settingsFile.empty());
    // Each member becomes one "key = value" line under its section, with texts unquoted. "loud" is
    // passed on although it is no number, so values are not judged at this stage.
    EXPECT_EQ(carried.inlineSettings,
              "[Features]\nHeartbeat = false\n[Intensity]\nBlows = 0.5\nOverall = loud\n");
    // Without settings the member stays unset, which differs from carrying an empty text.
    EXPECT_FALSE(ParseScenario("{}", "tour.json").inlineSettings);
}

TEST(Scenario, MalformedFilesAreRefusedWithTheirPlace) {
    // Places are written as dotted paths, or as a byte position when the JSON itself breaks off:
    // "{" is one byte long, so the error is at byte 2. The last two rows guard the settings text
    // built from these members, where an equals sign in a key would shift the value and a line
    // break in a value would open a new [Link] section.
    const struct {
        const char* text;
        const char* message;  // what the error must say, after "s.json: "
    } cases[] = {
        {"{", "byte 2: not valid JSON"},
        {"[]", "top level: expected an object"},
        {R"({"setpu": {}})", "top level: unknown member \"setpu\""},
        {R"({"setup": {"higgs": "sometimes"}})", "setup.higgs: expected one of"},
        {R"({"setup": {"editor": 1}})", "setup.editor: expected true or false"},
        {R"({"setup": {"runtimeVersion": "new"}})", "setup.runtimeVersion: expected a version"},
        {R"({"setup": {"gameSettings": {"x": "y"}}})", "setup.gameSettings.x: expected a number"},
        {R"({"timeline": {}})", "timeline: expected an array"},
        {R"({"world": 3})", "world: expected an array"},
        {R"({"setup": {"settings": 3}})", "setup.settings: expected a settings file's path"},
        {R"({"setup": {"settings": {"Features": true}}})",
         "setup.settings.Features: expected a section"},
        {R"({"setup": {"settings": {"Features": {"Heartbeat": [1]}}}})",
         "setup.settings.Features.Heartbeat: expected a boolean, a number or a string"},
        {R"({"setup": {"settings": {"Features": {"Heart=beat": true}}}})",
         "setup.settings.Features.Heart=beat: expected a key and a value of one line each"},
        {R"({"setup": {"settings": {"Features": {"Heartbeat": "x\n[Link]"}}}})",
         "setup.settings.Features.Heartbeat: expected a key and a value of one line each"},
    };
    for (const auto& c : cases) {
        try {
            // Only a ScenarioError counts as a refusal; another exception type passes the handler
            // and fails the test.
            ParseScenario(c.text, "s.json");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const ScenarioError& error) {
            // Compares the beginning only, because several of the expected messages stop before
            // the list of allowed values or the rest of the explanation.
            EXPECT_EQ(std::string(error.what()).rfind(std::string("s.json: ") + c.message, 0), 0u)
                << error.what();
        }
    }
}

TEST(Scenario, HostileFilesAreRefusedWithTheirPlaceInsteadOfCrashing) {
    // 200000 levels, so a parser that calls itself for each level could run out of stack. The
    // depth limit has to act before such a parser sees the text.
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    const std::string deepInObject = R"({"world": )" + deep + "}";
    // The 65th bracket is the first one too deep, hence byte 65. In the object the prefix takes 10
    // bytes and the object is itself a level, so the 64th bracket is too deep: 10 + 64 = 74. 1e400
    // exceeds the range of a double. 4294967296 is one more than 32 bits hold and would become 0
    // if it were merely cut down.
    const struct {
        std::string text;
        const char* message;
    } cases[] = {
        {R"({"setup": {"gameSettings": {"x": 1e400}}})", "s.json: top level: not valid JSON"},
        {R"({"timeline": [{"action": "wait", "ms": -1e400}]})",
         "s.json: top level: not valid JSON"},
        {deep, "s.json: byte 65: nested deeper than 64 levels"},
        {deepInObject, "s.json: byte 74: nested deeper than 64 levels"},
        {R"({"setup": {"runtimeVersion": 4294967296}})", "s.json: setup.runtimeVersion: expected"},
        {R"({"setup": {"runtimeVersion": 18446744073709551615}})",
         "s.json: setup.runtimeVersion: expected"},
    };
    for (const auto& c : cases) {
        // Shortened because two of the texts are about 400000 characters long.
        SCOPED_TRACE(c.text.substr(0, 80));
        try {
            ParseScenario(c.text, "s.json");
            ADD_FAILURE() << "accepted";
        } catch (const ScenarioError& error) {
            EXPECT_EQ(std::string(error.what()).rfind(c.message, 0), 0u) << error.what();
        }
    }
    // Brackets inside texts are no nesting, and the largest version still fits.
    const Scenario scenario = ParseScenario(R"({"description": ")" + std::string(100, '[') +
                                                R"(\"]", "setup": {"runtimeVersion": 4294967295}})",
                                            "s.json");
    EXPECT_EQ(scenario.loader.runtimeVersion, 4294967295u);
}

TEST(Scenario, FolderGivenAsTheScenarioSaysSo) {
    const std::string folder = std::string(KORVANE_SOURCE_DIR) + "/sim/scenarios";
    try {
        LoadScenario(folder);
        ADD_FAILURE() << "accepted a folder";
    } catch (const ScenarioError& error) {
        // The whole message is fixed: the path as it was given, then the reason, with no JSON
        // error from trying to read a folder.
        EXPECT_EQ(std::string(error.what()), folder + ": is a folder, not a scenario file");
    }
}

TEST(Scenario, MemberOfTheWrongTypeIsNotCalledMissing) {
    // A member that is present with the wrong type is named in the place, as in timeline[0].name.
    // An absent one leaves the place at the action, timeline[0], and is named in the reason.
    const struct {
        const char* timeline;
        const char* message;
    } cases[] = {
        {R"([{"action": "StopShock", "name": 5}])",
         "s.json: timeline[0].name: expected a text (wrong type)"},
        {R"([{"action": "say", "text": ["a"]}])",
         "s.json: timeline[0].text: expected a text (wrong type)"},
        {R"([{"action": "PlayShock", "name": "Bite", "angle": "x", "vertical": 0}])",
         "s.json: timeline[0].angle: expected a number (wrong type)"},
        {R"([{"action": "StopShock"}])", "s.json: timeline[0]: missing text \"name\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.timeline);
        // Stands outside the try, so a refusal by the parser would fail the test: these errors
        // must come from the validation.
        const Scenario scenario =
            ParseScenario(std::string(R"({"timeline": )") + c.timeline + "}", "s.json");
        try {
            ValidateScenarioActions(scenario);
            ADD_FAILURE() << "accepted";
        } catch (const ScenarioError& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

TEST(Scenario, ActionsThatCannotBePlayedAreRefusedBeforeAnythingStarts) {
    // Positions count from 0, so a fault in the second action is reported at timeline[1].
    const struct {
        const char* timeline;
        const char* message;
    } cases[] = {
        {R"([{"action": "Dance"}])", "s.json: timeline[0]: unknown action \"Dance\""},
        {R"([{"wait": 5}])", "s.json: timeline[0]: expected an object with an \"action\" text"},
        {R"([{"action": "wait", "ms": 1}, {"action": "PlayShock", "name": "Bite", "angle": 0}])",
         "s.json: timeline[1]: missing number \"vertical\""},
        {R"([{"action": "PlayShock", "name": "Bite", "angle": "ahead", "vertical": 0}])",
         "s.json: timeline[0].angle: expected a number"},
        {R"([{"action": "StopShock"}])", "s.json: timeline[0]: missing text \"name\""},
        {R"([{"action": "wait", "ms": -1}])", "s.json: timeline[0].ms: expected 0 to"},
        {R"([{"action": "openMenu"}])", "s.json: timeline[0]: "},
    };
    for (const auto& c : cases) {
        const Scenario scenario =
            ParseScenario(std::string(R"({"timeline": )") + c.timeline + "}", "s.json");
        try {
            ValidateScenarioActions(scenario);
            ADD_FAILURE() << "accepted: " << c.timeline;
        } catch (const ScenarioError& error) {
            // The openMenu row gives only the place, so just the beginning is compared.
            EXPECT_EQ(std::string(error.what()).rfind(c.message, 0), 0u) << error.what();
        }
    }
}

// A misspelt member would change nothing its author meant and the run would go on as if it
// were right: each action's unknown members are refused, naming the member, the action and its
// place, in the world list as in the timeline.
TEST(Scenario, UnknownMembersOfAnActionAreRefusedByName) {
    // The PlayShock and wait rows also hold the members those actions need, so the extra member
    // alone is the reason for refusing them. The second row shows the same check on the world
    // list, with its place given as world[0].
    const struct {
        const char* scenario;
        const char* message;
    } cases[] = {
        {R"({"timeline": [{"action": "wait", "ms": 1},
             {"action": "placeActor", "formId": "0xFF000200", "bearing": 0, "distance": 300,
              "hieght": 40}]})",
         "s.json: timeline[1]: placeActor: unknown member \"hieght\""},
        {R"({"world": [{"action": "addKeyword", "formId": "0x8CDED", "fromId": "0x8CDEE"}]})",
         "s.json: world[0]: addKeyword: unknown member \"fromId\""},
        {R"({"timeline": [{"action": "PlayShock", "name": "Bite", "angle": 0, "vertical": 0,
             "angel": 90}]})",
         "s.json: timeline[0]: PlayShock: unknown member \"angel\""},
        {R"({"timeline": [{"action": "wait", "ms": 1, "seconds": 2}]})",
         "s.json: timeline[0]: wait: unknown member \"seconds\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        try {
            // Parsing and validation share the try here, so the test does not fix which of the two
            // refuses the member.
            ValidateScenarioActions(ParseScenario(c.scenario, "s.json"));
            ADD_FAILURE() << "accepted";
        } catch (const ScenarioError& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

TEST(Scenario, ShippedScenariosAreValid) {
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(KORVANE_SOURCE_DIR) + "/sim/scenarios")) {
        if (entry.path().extension() != ".json") {
            continue;  // the folder's README
        }
        SCOPED_TRACE(entry.path().string());
        // A failure is recorded and the loop goes on, so one run reports each scenario that does
        // not hold up, with its path from the trace.
        EXPECT_NO_THROW(ValidateScenarioActions(LoadScenario(entry.path().string())));
    }
}

}  // namespace
}  // namespace SkyrimVR_Korvane::sim
