// From the game's equipment, inventory, quest and action events and HIGGS's hands to the player
// service: the built plugin library, started by the simulated script extender, hears each raised
// by a scenario world action and sends its effect to the simulated service on the fixed port.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/host/world_actions.h"
#include "sim/service/player_service.h"
#include "tests/support/loaded_plugin.h"

namespace SkyrimVR_Korvane {
namespace {

using nlohmann::json;
using sim::ApplyWorldAction;
using sim::PlayerService;
using sim::ReceivedRequest;
using sim::WorldActionResult;
using testing::LoadedPlugin;

class EquipmentAndActionsEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* action : {
                 R"({"action": "addKeyword", "formId": "0x6C0EE"})",
                 R"({"action": "addApparel", "formId": "0x12E4D", "slotMask": 1,
                     "keywords": ["0x6C0EE"]})",
                 R"({"action": "addPotion", "formId": "0x64B3F", "food": true})",
                 R"({"action": "addPotion", "formId": "0x34C5E"})",
                 R"({"action": "addRangedWeapon", "formId": "0x200F19F", "weaponType": 9})",
                 R"({"action": "addPlugin", "file": "Dawnguard.esm", "index": 1})",
                 R"({"action": "placePlayer", "position": [0, 0, 0]})",
             }) {
            Apply(json::parse(action));
        }
        std::string error;
        ASSERT_TRUE(service.Start(PlayerService::kDefaultPort, &error)) << error;
        ASSERT_TRUE(plugin.StartUp());
        ASSERT_TRUE(service.WaitForConnections(1));
        // The start-up's registration and fetches come first.
        ASSERT_TRUE(service.WaitForRequests(71));
    }

    void Apply(const json& action) {
        std::string error;
        ASSERT_EQ(ApplyWorldAction(action, plugin.World(), error), WorldActionResult::kApplied)
            << action.dump() << ": " << error;
    }

    // True when every one of `names` arrives as a play request after the first `seen` requests
    // within `wait`.
    bool Arrived(const std::vector<std::string>& names, size_t seen,
                 std::chrono::milliseconds wait) {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        for (;;) {
            std::vector<std::string> missing = names;
            const std::vector<ReceivedRequest> requests = service.Requests();
            for (size_t index = seen; index < requests.size(); ++index) {
                if (requests[index].method != "play_effect_by_uuid") {
                    continue;
                }
                std::erase(missing,
                           requests[index].body.substr(requests[index].body.find(';') + 1));
                EXPECT_EQ(requests[index].body.rfind("611670;", 0), 0u);
            }
            if (missing.empty()) {
                return true;
            }
            const size_t next = requests.size() + 1;
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline ||
                !service.WaitForRequests(
                    next, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now))) {
                return false;
            }
        }
    }

    // Raises the event until its effects reach the service: a send that finds the link busy
    // with the service's answers is dropped, as it is in the game.
    void RaiseUntilFelt(const char* action, const std::vector<std::string>& names) {
        SCOPED_TRACE(action);
        for (int attempt = 0; attempt < 20; ++attempt) {
            const size_t seen = service.Requests().size();
            Apply(json::parse(action));
            if (Arrived(names, seen, std::chrono::milliseconds(1500))) {
                return;
            }
        }
        ADD_FAILURE() << "never reached the service";
    }

    PlayerService service;
    LoadedPlugin plugin;
};

TEST_F(EquipmentAndActionsEndToEnd, EachEventReachesTheServiceAsItsEffect) {
    RaiseUntilFelt(R"({"action": "raiseEquip", "object": "0x12E4D", "equipped": false})",
                   {"UnequipHelmet"});
    RaiseUntilFelt(R"({"action": "raiseEquip", "object": "0x12E4D"})", {"EquipHelmet"});
    RaiseUntilFelt(R"({"action": "raiseContainerChanged", "item": "0x64B3F"})", {"ConsumableFood"});
    // Dawnguard sits at index 1 in this game.
    RaiseUntilFelt(R"({"action": "raiseQuestStage", "quest": "0x1004C3D", "stage": 65})",
                   {"EnvironmentRumble"});
    RaiseUntilFelt(R"({"action": "raiseAction", "type": 6, "source": "0x200F19F",
                       "slot": "right"})",
                   {"PlayerCrossbowFireRight", "PlayerCrossbowKickbackRight"});
    RaiseUntilFelt(R"({"action": "higgsPull", "hand": "left"})", {"HiggsPullLeft"});
    RaiseUntilFelt(R"({"action": "higgsStash", "hand": "right"})", {"BackpackStoreRight"});
    RaiseUntilFelt(R"({"action": "higgsConsume", "hand": "left", "form": "0x34C5E"})",
                   {"ConsumableDrink"});
    RaiseUntilFelt(R"({"action": "higgsCollide", "hand": "right", "mass": 3, "velocity": 2})",
                   {"PlayerEnvironmentHitRight"});
}

TEST_F(EquipmentAndActionsEndToEnd, TheSinksSitOnTheirSources) {
    EXPECT_EQ(SinkCount(*plugin.World().EventSources().equip), 1u);
    EXPECT_EQ(SinkCount(*plugin.World().EventSources().containerChanged), 1u);
    EXPECT_EQ(SinkCount(*plugin.World().EventSources().questStage), 1u);
    EXPECT_EQ(SinkCount(*plugin.World().ActionDispatcher()), 1u);
    EXPECT_EQ(plugin.Loader().Higgs().RegistrationCount(), 4);
}

// Without the game's list of event sources the three game sinks are skipped; without the action
// dispatcher, the action sink. Start-up goes on either way.
TEST(EquipmentAndActionsStartUp, MissingSourcesAreSkipped) {
    LoadedPlugin plugin;
    plugin.World().SetEventSourcesPresent(false);
    plugin.World().SetActionDispatcherPresent(false);
    ASSERT_TRUE(plugin.StartUp());
    plugin.World().SetActionDispatcherPresent(true);
    EXPECT_EQ(SinkCount(*plugin.World().EventSources().equip), 0u);
    EXPECT_EQ(SinkCount(*plugin.World().EventSources().containerChanged), 0u);
    EXPECT_EQ(SinkCount(*plugin.World().EventSources().questStage), 0u);
    EXPECT_EQ(SinkCount(*plugin.World().ActionDispatcher()), 0u);
    EXPECT_EQ(SinkCount(*plugin.World().GetMenuOpenCloseSource()), 1u);
    const std::vector<std::string> lines = plugin.LogLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Building Event Sinks..."), lines.end());
}

}  // namespace
}  // namespace SkyrimVR_Korvane
