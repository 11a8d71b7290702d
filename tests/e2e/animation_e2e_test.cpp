// From the game's animation slots to the player service: the built plugin library, started by the
// simulated script extender in virtual time, has its receivers in the fake game image's slots; a
// scenario's casting events are sent through them, and the hands' effects arrive at the simulated
// service on the fixed port as their requests, in order.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "runtime/virtual_runtime.h"
#include "sim/host/scenario.h"
#include "sim/host/world_actions.h"
#include "sim/service/player_service.h"
#include "tests/support/loaded_plugin.h"

namespace SkyrimVR_Korvane {
namespace {

using nlohmann::json;
using sim::PlayerService;
using sim::ReceivedRequest;
using testing::LoadedPlugin;

constexpr size_t kStartUpRequests = 71;  // the registration and the 70 fetches

// The plugin's threads run in this time for the rest of the process.
VirtualRuntime& PluginTime() {
    static VirtualRuntime* const runtime = new VirtualRuntime();
    return *runtime;
}

sim::LoaderSetup InVirtualTime() {
    sim::LoaderSetup setup;
    setup.runtime = &PluginTime();
    return setup;
}

const char* const kCasting = R"({
  "world": [
    {"action": "addMagicEffect", "formId": "0x13CA9", "magicSkill": 20, "resistance": 41},
    {"action": "addSpell", "formId": "0x12FCD", "castingType": 2, "name": "Flames",
     "effects": ["0x13CA9"]},
    {"action": "addSpell", "formId": "0x1C789", "castingType": 1, "name": "Firebolt",
     "effects": ["0x13CA9"]},
    {"action": "placePlayer", "position": [0, 0, 0]},
    {"action": "putSpellInHand", "hand": "right", "spell": "0x12FCD"}
  ],
  "timeline": [
    {"action": "playerAnimationEvent", "event": "MRh_SpellAimedConcentrationStart"},
    {"action": "wait", "ms": 1000},
    {"action": "playerAnimationEvent", "event": "MRh_Equipped_Event"},
    {"action": "wait", "ms": 1000},
    {"action": "putSpellInHand", "hand": "left", "spell": "0x1C789"},
    {"action": "playerAnimationEvent", "event": "MLh_SpellAimedStart"},
    {"action": "wait", "ms": 600},
    {"action": "playerAnimationEvent", "event": "MLH_SpellRelease_event"},
    {"action": "wait", "ms": 1000}
  ]})";

class AnimationEndToEnd : public ::testing::Test {
protected:
    AnimationEndToEnd() : plugin(InVirtualTime()) {}

    void SetUp() override {
        scenario = sim::ParseScenario(kCasting, "casting.json");
        for (const json& action : scenario.worldActions) {
            Apply(action);
        }
        std::string error;
        ASSERT_TRUE(service.Start(PlayerService::kDefaultPort, &error)) << error;
        ASSERT_TRUE(plugin.StartUp());
        ASSERT_TRUE(service.WaitForConnections(1));
        // What start-up queued goes out as the link thread pumps the connection, in the
        // plugin's time; the service answers in real time.
        bool arrived = false;
        for (int pass = 0; pass < 60 && !arrived; ++pass) {
            PluginTime().AdvanceBy(1000);
            arrived = service.WaitForRequests(kStartUpRequests, std::chrono::milliseconds(500));
        }
        ASSERT_TRUE(arrived) << service.Requests().size() << " requests";
        // A few more passes read the service's answers, so that none arrives mid-timeline.
        PluginTime().AdvanceBy(5000);
        startUpThreads = PluginTime().LiveThreads();
    }

    void Apply(const json& action) {
        std::string error;
        ASSERT_EQ(sim::ApplyWorldAction(action, plugin.World(), error),
                  sim::WorldActionResult::kApplied)
            << action.dump() << ": " << error;
    }

    // The timeline as the game plays it: a wait passes virtual time, every other action happens
    // on this thread, which stands in for the game's.
    void PlayTimeline() {
        for (const json& action : scenario.timeline) {
            if (action["action"] == "wait") {
                PluginTime().AdvanceBy(action["ms"].get<int64_t>());
            } else {
                Apply(action);
                PluginTime().WaitUntilQuiet();
            }
        }
    }

    sim::Scenario scenario;
    size_t startUpThreads = 0;  // the link thread and whatever else start-up left running
    PlayerService service;
    LoadedPlugin plugin;
};

TEST_F(AnimationEndToEnd, ACastingStartWaitAndStopArriveAsTheirRequests) {
    PlayTimeline();
    // Flames: the right hand every 250 ms from the start to the stop (0 to 1000 ms). Firebolt:
    // the left hand at 0, 250 and 500 ms, then the release's fifteen plays.
    std::vector<std::string> expected(5, "PlayerSpellFireRight");
    expected.insert(expected.end(), 3 + 15, "PlayerSpellFireLeft");
    ASSERT_TRUE(service.WaitForRequests(kStartUpRequests + expected.size()));
    const std::vector<ReceivedRequest> requests = service.Requests();
    std::vector<std::string> played;
    for (size_t index = kStartUpRequests; index < requests.size(); ++index) {
        EXPECT_EQ(requests[index].method, "play_effect_by_uuid");
        const std::string& body = requests[index].body;
        played.push_back(body.substr(body.find(';') + 1));
    }
    EXPECT_EQ(played, expected);
    // The receivers stand in the slots and hand every event on to the game's routines.
    EXPECT_EQ(plugin.World().Image().SlotRoutine(0).calls, 4u);
    // Both hands stopped: once their loops have ended, no thread of theirs is left.
    PluginTime().AdvanceBy(1000);
    EXPECT_EQ(PluginTime().LiveThreads(), startUpThreads);
}

}  // namespace
}  // namespace SkyrimVR_Korvane
