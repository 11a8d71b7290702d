// The player's settings file read by the built plugin as korvane-sim loads it: the shipped file
// and an empty one change no request and no log line; a file that turns a feature off and halves
// a kind does exactly that to the run, and its bad lines are named in the log and skipped.
// (Each name played at a new strength for the first time is asked of the service then, so these
// runs compare plays and lines, not the other requests.)

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "link/effect_playback.h"
#include "tests/support/log_capture.h"
#include "tests/support/simulated_host_run.h"

namespace SkyrimVR_Korvane {
namespace {

using nlohmann::json;
using Lines = std::vector<std::string>;

const std::string kCombat = std::string(KORVANE_SOURCE_DIR) + "/sim/scenarios/combat.json";
const std::string kShippedFile = std::string(KORVANE_SOURCE_DIR) + "/plugin/SkyrimVR_Korvane.ini";

// What one run of the combat scenario left in its report.
struct PlayedRun {
    json effects = json::array();  // {"name", "tracks"} of each play, in arrival order
    Lines requests;                // each request's method and what it carried
    Lines log;                     // without time stamps
    json settings;
};

// Plays the combat scenario in a process of its own (a process loads the plugin once), with the
// settings file `settings` when one is given.
PlayedRun Play(const std::string& settings = "") {
    const std::string home = testing::MakeTemporaryFolder("korvane-settings-run");
    const std::string report = home + "/report.json";
    std::vector<std::string> arguments{"run", kCombat, "--report-json", report};
    if (!settings.empty()) {
        arguments.insert(arguments.end(), {"--settings", settings});
    }
    EXPECT_EQ(testing::RunSimulatedHost(home, arguments), 0)
        << testing::ReadFile(home + "/shown.txt");
    PlayedRun run;
    const json data = json::parse(testing::ReadFile(report), nullptr, false);
    if (data.is_discarded()) {
        ADD_FAILURE() << "no report for the run with settings " << settings;
        return run;
    }
    for (const json& effect : data["effects"]) {
        run.effects.push_back({{"name", effect["name"]}, {"tracks", effect["tracks"]}});
    }
    run.requests = testing::ReportedRequests(data);
    for (const json& line : data["log"]) {
        run.log.push_back(testing::WithoutTimeStamp(line["text"].get<std::string>()));
    }
    run.settings = data["settings"];
    return run;
}

std::string WriteSettings(const std::string& text) {
    const std::string path =
        testing::MakeTemporaryFolder("korvane-settings-file") + "/SkyrimVR_Korvane.ini";
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// The simulated host plays a scenario only once the plugin holds the descriptions it fetches at
// start, so two runs of the same file play and log alike: one pair decides.
TEST(SettingsEndToEnd, TheShippedFileAndAnEmptyOneChangeNoRequestAndNoLine) {
    const std::string empty = WriteSettings("");
    for (const std::string& file : {kShippedFile, empty}) {
        const PlayedRun without = Play();
        const PlayedRun with = Play(file);
        ASSERT_FALSE(without.requests.empty());
        EXPECT_EQ(with.requests, without.requests) << file;
        EXPECT_EQ(with.log, without.log) << file;
        EXPECT_EQ(with.settings["problems"], json::array()) << file;
        EXPECT_EQ(with.settings["features"], without.settings["features"]) << file;
        EXPECT_EQ(with.settings["intensity"], without.settings["intensity"]) << file;
    }
}

// Blows played at half strength: every intensity of their tracks halved, rounded.
json Halved(json tracks) {
    for (json& track : tracks) {
        if (track["type"] != "stop") {
            for (const char* key : {"from", "to"}) {
                track[key] = static_cast<int>(std::round(track[key].get<double>() * 0.5));
            }
        }
    }
    return tracks;
}

// A name the plugin fetches at start: a blow by any other name is played by name the first time
// (there is nothing to scale yet) and asked of the service for the plays after it.
bool FetchedAtStart(const std::string& name) {
    return std::find(std::begin(kFetchedEffectNames), std::end(kFetchedEffectNames), name) !=
           std::end(kFetchedEffectNames);
}

bool IsBlow(const std::string& name) {
    for (const char* start : {"Melee", "Unarmed", "GiantClub", "GiantStomp", "Bite", "PlayerBlock",
                              "PlayerBash", "PlayerAttack"}) {
        if (name.rfind(start, 0) == 0) {
            return true;
        }
    }
    return false;
}

TEST(SettingsEndToEnd, AFileTurnsShoutsOffHalvesBlowsAndNamesItsBadLines) {
    const std::string file = WriteSettings(
        "[Features]\nShouts = false\nHeartBeat = maybe\n[Intensity]\nBlows = 0.5\n"
        "Overall = 9\n[Sound]\nVolume = 1\n");
    const Lines problems = {
        "Settings file \"" + file +
            "\" line 3: [Features] HeartBeat = \"maybe\" is not true or false; using true.",
        "Settings file \"" + file +
            "\" line 6: [Intensity] Overall = \"9\" is out of range 0.0 to 2.0; using 1.0.",
        "Settings file \"" + file + "\" line 7: unknown section [Sound]; its keys are ignored.",
    };
    const PlayedRun without = Play();
    const PlayedRun with = Play(file);
    json expected = json::array();
    for (const json& effect : without.effects) {
        const std::string name = effect["name"].get<std::string>();
        if (name.rfind("Shout", 0) == 0) {
            continue;
        }
        expected.push_back(
            {{"name", name},
             {"tracks",
              IsBlow(name) && FetchedAtStart(name) ? Halved(effect["tracks"]) : effect["tracks"]}});
    }
    ASSERT_EQ(with.effects, expected);
    // The lines about the file come at the load, before anything else is registered.
    const auto loaded =
        std::find(with.log.begin(), with.log.end(), "SkyrimVR_KorvanePluginScript loaded");
    ASSERT_NE(loaded, with.log.end());
    EXPECT_EQ(Lines(loaded + 1, loaded + 1 + static_cast<long>(problems.size())), problems);
    // The shouts' own lines stay, so the log still tells the game; their effect lines do not.
    size_t shoutLines = 0;
    for (const std::string& line : with.log) {
        EXPECT_EQ(line.rfind("event :Shout", 0), std::string::npos) << line;
        shoutLines += line.rfind("shout vibration on vest", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(shoutLines, 2u);
    EXPECT_EQ(with.settings["file"], file);
    EXPECT_EQ(with.settings["features"]["Shouts"], false);
    EXPECT_EQ(with.settings["intensity"]["Blows"], 0.5);
    EXPECT_EQ(with.settings["problems"], json(problems));
}

}  // namespace
}  // namespace SkyrimVR_Korvane
