// The built plugin library in the simulated host follows the game's menus raised by scenario
// actions: its menu sink is on the menu manager's source after start-up, and leaving the journal
// re-reads the handedness setting while leaving the inventory does not.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/host/world_actions.h"
#include "tests/support/loaded_plugin.h"

namespace SkyrimVR_Korvane {
namespace {

using nlohmann::json;
using sim::ApplyWorldAction;
using sim::WorldActionResult;
using testing::LoadedPlugin;

TEST(GameKnowledge, TheBuiltPluginFollowsMenuActions) {
    LoadedPlugin plugin;
    ASSERT_TRUE(plugin.StartUp());
    ASSERT_NE(plugin.World().GetMenuOpenCloseSource(), nullptr);
    EXPECT_EQ(SinkCount(*plugin.World().GetMenuOpenCloseSource()), 1u);

    auto apply = [&](const json& action) {
        std::string error;
        ASSERT_EQ(ApplyWorldAction(action, plugin.World(), error), WorldActionResult::kApplied)
            << error;
    };
    apply({{"action", "setIniSetting"}, {"name", "bLeftHandedMode:VRInput"}, {"value", 1}});
    apply({{"action", "openMenu"}, {"menu", "InventoryMenu"}});
    apply({{"action", "closeMenu"}, {"menu", "InventoryMenu"}});
    const size_t before = plugin.LogLines().size();

    apply({{"action", "closeMenu"}, {"menu", "Journal Menu"}});
    const std::vector<std::string> lines = plugin.LogLines();
    ASSERT_EQ(lines.size(), before + 1);
    EXPECT_EQ(lines.back(), "Left Handed Mode is ON.");
}

TEST(GameKnowledge, NoMenuManagerLeavesTheMenusUnwatched) {
    LoadedPlugin plugin;
    plugin.World().SetMenuManagerPresent(false);
    ASSERT_TRUE(plugin.StartUp());
    plugin.World().SetMenuManagerPresent(true);
    EXPECT_EQ(SinkCount(*plugin.World().GetMenuOpenCloseSource()), 0u);
}

}  // namespace
}  // namespace SkyrimVR_Korvane
