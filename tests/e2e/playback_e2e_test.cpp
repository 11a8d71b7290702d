// From a game script to the player service: the built plugin library, started by the simulated
// script extender, talks to the simulated service on the fixed port, as it would in the game.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "link/effect_description.h"
#include "link/effect_direction.h"
#include "link/effect_json.h"
#include "link/effect_playback.h"
#include "sim/service/effect_library.h"
#include "sim/service/player_service.h"
#include "tests/support/loaded_plugin.h"

namespace SkyrimVR_Korvane {
namespace {

using nlohmann::json;
using sim::EffectLibrary;
using sim::PlayerService;
using sim::ReceivedRequest;
using testing::LoadedPlugin;

const std::string kLibraryPath =
    std::string(KORVANE_SOURCE_DIR) + "/sim/service/effect_library.json";

class PlaybackEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        library = EffectLibrary::FromFile(kLibraryPath);
        service = std::make_unique<PlayerService>(library);
        std::string error;
        ASSERT_TRUE(service->Start(PlayerService::kDefaultPort, &error)) << error;
        ASSERT_TRUE(plugin.StartUp());
        ASSERT_TRUE(service->WaitForConnections(1));
    }

    // Calls PlayShock as a game script would, again if need be: a request is lost only to a full
    // queue or a link that is down, and the plugin logs "request" only for what it handed over.
    bool PlayShock(const std::string& name, float angle, float vertical) {
        for (int attempt = 0; attempt < 50; ++attempt) {
            if (!plugin.Loader().Scripts().Call("Korvnae_PluginScript", "PlayShock",
                                                {name, angle, vertical, 1.0f, true})) {
                return false;
            }
            const auto lines = plugin.LogLines();
            if (lines.size() >= 2 && lines[lines.size() - 2] == "request") {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // The first play request the service receives after the `seen` requests it had; the
    // start-up's seek requests may still be arriving in between.
    ReceivedRequest NextPlayRequest(size_t seen) {
        for (size_t index = seen;; ++index) {
            if (!service->WaitForRequests(index + 1)) {
                ADD_FAILURE() << "no play request arrived";
                return {};
            }
            ReceivedRequest request = service->Requests().at(index);
            if (request.method.rfind("play_", 0) == 0) {
                return request;
            }
        }
    }

    // The plugin reads the service's answers on its link thread about once a second; until it
    // has, a directed effect is sent empty. Once the service has answered every start-up request,
    // plays now and then (as a game would) until the description has arrived.
    ReceivedRequest PlayShockOnceDescribed(const std::string& name, float angle, float vertical) {
        EXPECT_TRUE(service->WaitForRequests(1 + std::size(kFetchedEffectNames)));
        EXPECT_TRUE(service->WaitUntilSent());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;; std::this_thread::sleep_for(std::chrono::milliseconds(100))) {
            const size_t seen = service->Requests().size();
            EXPECT_TRUE(PlayShock(name, angle, vertical));
            ReceivedRequest request = NextPlayRequest(seen);
            if (request.method != "play_effect_by_content" ||
                json::parse(request.body).contains("trackList") ||
                std::chrono::steady_clock::now() > deadline) {
                return request;
            }
        }
    }

    LoadedPlugin plugin;
    EffectLibrary library;
    std::unique_ptr<PlayerService> service;
};

TEST_F(PlaybackEndToEnd, StartUpRegistersAndFetchesEveryDescription) {
    ASSERT_TRUE(service->WaitForRequests(71));
    const auto requests = service->Requests();
    EXPECT_EQ(requests[0].method, "register_app");
    EXPECT_EQ(requests[0].body, "611670;Skyrim VR");
    std::vector<std::string> asked;
    for (size_t i = 1; i < 71; ++i) {
        EXPECT_EQ(requests[i].method, "seek_by_uuid");
        asked.push_back(requests[i].body.substr(requests[i].body.find(';') + 1));
    }
    std::vector<std::string> expected(std::begin(kFetchedEffectNames),
                                      std::end(kFetchedEffectNames));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(asked, expected);
}

TEST_F(PlaybackEndToEnd, PlayShockReachesTheServiceTurnedAndShifted) {
    const ReceivedRequest request = PlayShockOnceDescribed("MeleeSwordRight", 90.0f, 0.3f);
    ASSERT_EQ(request.method, "play_effect_by_content");
    const EffectDescription stored = ReadEffectDescription(*library.Find("MeleeSwordRight"));
    EXPECT_EQ(request.body, SerializeEffectDescription(DirectEffect(stored, 90.0f, 0.3f)));
    EXPECT_NE(request.body, SerializeEffectDescription(stored));
}

TEST_F(PlaybackEndToEnd, StopShockSendsAndLogsNothing) {
    // Both descriptions are read before the stop: the link reads the start-up's answers a bounded
    // amount per pass, so one described name says nothing of another.
    PlayShockOnceDescribed("Explosion", 0.0f, 0.0f);
    PlayShockOnceDescribed("MeleeFist", 0.0f, 0.0f);
    const size_t seen = service->Requests().size();
    const size_t logLines = plugin.LogLines().size();
    EXPECT_TRUE(plugin.Loader().Scripts().Call("Kovrane_PluginScript", "StopShock",
                                               {std::string("Explosion")}));
    EXPECT_EQ(plugin.LogLines().size(), logLines);
    // The next request to arrive is the one played after it.
    ASSERT_TRUE(PlayShock("MeleeFist", 0.0f, 0.0f));
    const ReceivedRequest next = NextPlayRequest(seen);
    EXPECT_EQ(json::parse(next.body).value("name", ""), "MeleeFist");
}

TEST_F(PlaybackEndToEnd, UnknownNameSendsAnEmptyDescription) {
    PlayShockOnceDescribed("Explosion", 0.0f, 0.0f);  // the answers have been read by now
    const size_t seen = service->Requests().size();
    ASSERT_TRUE(PlayShock("NeverDescribed", 45.0f, 0.0f));
    const ReceivedRequest request = NextPlayRequest(seen);
    EXPECT_EQ(request.method, "play_effect_by_content");
    EXPECT_EQ(request.body, R"({"keep":false,"name":"","uuid":""})");
}

TEST_F(PlaybackEndToEnd, NameNotFetchedAtStartIsPlayedDirectedOnceTheServiceAnswered) {
    // A dragon's bite: played directed by the game, but not among the names fetched at start.
    ASSERT_EQ(std::count(std::begin(kFetchedEffectNames), std::end(kFetchedEffectNames),
                         std::string("UnarmedDragon")),
              0);
    const ReceivedRequest request = PlayShockOnceDescribed("UnarmedDragon", 135.0f, -0.2f);
    ASSERT_EQ(request.method, "play_effect_by_content");
    const EffectDescription stored = ReadEffectDescription(*library.Find("UnarmedDragon"));
    EXPECT_EQ(request.body, SerializeEffectDescription(DirectEffect(stored, 135.0f, -0.2f)));
    size_t asked = 0;
    for (const ReceivedRequest& sent : service->Requests()) {
        asked += sent.method == "seek_by_uuid" && sent.body == "611670;UnarmedDragon" ? 1 : 0;
    }
    EXPECT_EQ(asked, 1u);
}

TEST_F(PlaybackEndToEnd, NamesAreMatchedWithTheirCase) {
    // "UnarmedDragon" is in the library but not fetched at start; its lower-case spelling is
    // asked for as it stands, the library answers nothing, and it stays empty.
    PlayShockOnceDescribed("Explosion", 0.0f, 0.0f);
    size_t seen = service->Requests().size();
    ASSERT_TRUE(PlayShock("unarmeddragon", 45.0f, 0.0f));
    EXPECT_EQ(NextPlayRequest(seen).body, R"({"keep":false,"name":"","uuid":""})");
    // Once the right spelling, asked for after it, has been described, the service's answer
    // to the lower-case one has been read too.
    const ReceivedRequest described = PlayShockOnceDescribed("UnarmedDragon", 45.0f, 0.0f);
    ASSERT_TRUE(json::parse(described.body).contains("trackList"));
    seen = service->Requests().size();
    ASSERT_TRUE(PlayShock("unarmeddragon", 45.0f, 0.0f));
    EXPECT_EQ(NextPlayRequest(seen).body, R"({"keep":false,"name":"","uuid":""})");
    size_t asked = 0;
    for (const ReceivedRequest& sent : service->Requests()) {
        asked += sent.method == "seek_by_uuid" && sent.body == "611670;unarmeddragon" ? 1 : 0;
    }
    EXPECT_EQ(asked, 1u);
}

}  // namespace
}  // namespace SkyrimVR_Korvane
