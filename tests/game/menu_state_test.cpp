// Menu state fed by the menu manager's open/close events: the tracked names, the two list
// answers, the handedness re-read, and the marked time after a loading screen.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "game/game_knowledge.h"
#include "game/handedness.h"
#include "game/menu_state.h"
#include "host/host_context.h"
#include "plugin/plugin_entry.h"
#include "runtime/virtual_runtime.h"
#include "sim/host/sim_world.h"
#include "tests/support/log_capture.h"
#include "tests/support/sim_fixture.h"

namespace SkyrimVR_Korvane {
namespace {

using testing::LogCapture;

constexpr const char* kLeftHandedSetting = "bLeftHandedMode:VRInput";

// SetUp runs after the members are built, so the simulated world is already the game host when the
// event sinks are attached to its menu manager. Members are destroyed in reverse order, so each
// scope object ends before the world or runtime it refers to. The tests then raise open and close
// events on the world and read the answers through the free functions.
class MenuState : public ::testing::Test {
protected:
    void SetUp() override {
        testing::ResetFeatures();
        BuildEventSinks();
    }

    // Clears the flags directly instead of sending close events. Events would have side effects:
    // closing the journal or console reads the handedness setting again, and closing the loading
    // menu starts its timer.
    static void CloseEverything() {
        for (const auto& [name, flag] : MenuStates) {
            flag.open.store(false);
        }
    }

    LogCapture log_;
    sim::SimWorld world_;
    ScopedGameHost useWorld_{world_};
    VirtualRuntime runtime_;
    ScopedRuntime scope_{runtime_};
};

TEST_F(MenuState, TracksTheFortyTwoMenusAndBothListsAreAmongThem) {
    const std::set<std::string> expected = {
        "BarterMenu",
        "Book Menu",
        "Console",
        "Native UI Menu",
        "ContainerMenu",
        "Dialogue Menu",
        "Crafting Menu",
        "Credits Menu",
        "Cursor Menu",
        "Debug Text Menu",
        "Fader Menu",
        "FavoritesMenu",
        "GiftMenu",
        "HUD Menu",
        "InventoryMenu",
        "Journal Menu",
        "Kinect Menu",
        "Loading Menu",
        "Lockpicking Menu",
        "MagicMenu",
        "Main Menu",
        "MapMarkerText3D",
        "MapMenu",
        "MessageBoxMenu",
        "Mist Menu",
        "Overlay Interaction Menu",
        "Overlay Menu",
        "Quantity Menu",
        "RaceSex Menu",
        "Sleep/Wait Menu",
        "StatsMenu",
        "StatsMenuPerks",
        "StatsMenuSkillRing",
        "TitleSequence Menu",
        "Top Menu",
        "Training Menu",
        "Tutorial Menu",
        "TweenMenu",
        "WSEnemyMeters",
        "WSDebugOverlay",
        "WSActivateRollover",
        "LoadWaitSpinner",
    };
    // Collecting the names into a set makes the comparison below fail both for a missing menu and
    // for an extra one.
    std::set<std::string> tracked;
    for (const auto& [name, flag] : MenuStates) {
        tracked.insert(name);
        EXPECT_FALSE(flag.open.load()) << name;
    }
    EXPECT_EQ(tracked, expected);

    // Both list answers depend on flags in the table, so a listed name without an entry could
    // never be seen as open.
    for (std::string_view name : PulseBlockingMenus) {
        EXPECT_EQ(MenuStates.count(name), 1u) << name;
    }
    // The pulse list is the pause list with "Dialogue Menu" after "ContainerMenu".
    std::vector<std::string_view> pause(MonitorPauseMenus.begin(), MonitorPauseMenus.end());
    // The insertion point is one past "ContainerMenu", so a pause list of ContainerMenu, X becomes
    // ContainerMenu, Dialogue Menu, X. The vectors are then compared element by element, so the
    // order of the two lists has to match as well as their contents.
    pause.insert(std::find(pause.begin(), pause.end(), "ContainerMenu") + 1, "Dialogue Menu");
    EXPECT_EQ(pause,
              std::vector<std::string_view>(PulseBlockingMenus.begin(), PulseBlockingMenus.end()));
}

TEST_F(MenuState, EventSequencesGiveTheThreeAnswers) {
    struct Step {
        const char* menu;
        bool opening;
    };
    // One row is a sequence of events and the state expected after the last of them; nothing is
    // checked between the events.
    struct Case {
        const char* name;
        std::vector<Step> events;
        bool pulseBlocking;
        bool monitorPause;
        const char* asked;  // a name asked of IsMenuOpen
        bool askedOpen;
    };
    // The flags are plain on/off values, not counters, so one close undoes two opens of MapMenu.
    // The list answers hold while at least one listed menu is open: with Dialogue Menu and Console
    // opened and Dialogue Menu closed, Console alone still keeps both true.
    const Case cases[] = {
        {.name = "nothing happened",
         .events = {},
         .pulseBlocking = false,
         .monitorPause = false,
         .asked = "InventoryMenu",
         .askedOpen = false},
        {.name = "inventory open",
         .events = {{"InventoryMenu", true}},
         .pulseBlocking = true,
         .monitorPause = true,
         .asked = "InventoryMenu",
         .askedOpen = true},
        {.name = "inventory closed again",
         .events = {{"InventoryMenu", true}, {"InventoryMenu", false}},
         .pulseBlocking = false,
         .monitorPause = false,
         .asked = "InventoryMenu",
         .askedOpen = false},
        {.name = "dialogue open",
         .events = {{"Dialogue Menu", true}},
         .pulseBlocking = true,
         .monitorPause = false,
         .asked = "Dialogue Menu",
         .askedOpen = true},
        {.name = "HUD open",
         .events = {{"HUD Menu", true}},
         .pulseBlocking = false,
         .monitorPause = false,
         .asked = "HUD Menu",
         .askedOpen = true},
        {.name = "fader open",
         .events = {{"Fader Menu", true}},
         .pulseBlocking = false,
         .monitorPause = false,
         .asked = "Fader Menu",
         .askedOpen = true},
        {.name = "unknown menu",
         .events = {{"Bestiary Menu", true}},
         .pulseBlocking = false,
         .monitorPause = false,
         .asked = "Bestiary Menu",
         .askedOpen = false},
        {.name = "names are case-sensitive",
         .events = {{"inventorymenu", true}},
         .pulseBlocking = false,
         .monitorPause = false,
         .asked = "InventoryMenu",
         .askedOpen = false},
        {.name = "close without open",
         .events = {{"MagicMenu", false}},
         .pulseBlocking = false,
         .monitorPause = false,
         .asked = "MagicMenu",
         .askedOpen = false},
        {.name = "two opens need one close",
         .events = {{"MapMenu", true}, {"MapMenu", true}, {"MapMenu", false}},
         .pulseBlocking = false,
         .monitorPause = false,
         .asked = "MapMenu",
         .askedOpen = false},
        {.name = "main menu",
         .events = {{"Main Menu", true}},
         .pulseBlocking = true,
         .monitorPause = true,
         .asked = "Main Menu",
         .askedOpen = true},
        {.name = "one of two menus still open",
         .events = {{"Dialogue Menu", true}, {"Console", true}, {"Dialogue Menu", false}},
         .pulseBlocking = true,
         .monitorPause = true,
         .asked = "Console",
         .askedOpen = true},
        {.name = "unknown close leaves others",
         .events = {{"TweenMenu", true}, {"Bestiary Menu", false}},
         .pulseBlocking = true,
         .monitorPause = true,
         .asked = "TweenMenu",
         .askedOpen = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows share one fixture and the menu table outlives each row. Without this, the
        // Dialogue Menu left open by its own row would make the HUD row report a pulse-blocking
        // menu.
        CloseEverything();
        for (const Step& step : c.events) {
            if (step.opening) {
                world_.OpenMenu(step.menu);
            } else {
                world_.CloseMenu(step.menu);
            }
        }
        EXPECT_EQ(IsPulseBlockingMenuOpen(), c.pulseBlocking);
        EXPECT_EQ(IsMonitorPauseMenuOpen(), c.monitorPause);
        // Asking for a name outside the table is allowed and answers false, even straight after an
        // open event for that name.
        EXPECT_EQ(IsMenuOpen(c.asked), c.askedOpen);
    }
}

TEST_F(MenuState, EachListedMenuAloneGivesItsAnswers) {
    // Walking the pulse list covers the pause list too, because the two differ only by Dialogue
    // Menu.
    for (std::string_view name : PulseBlockingMenus) {
        SCOPED_TRACE(std::string(name));
        CloseEverything();
        world_.OpenMenu(std::string(name));
        EXPECT_TRUE(IsPulseBlockingMenuOpen());
        // Dialogue Menu is the one entry that blocks pulses without pausing the monitor.
        EXPECT_EQ(IsMonitorPauseMenuOpen(), name != "Dialogue Menu");
        world_.CloseMenu(std::string(name));
        EXPECT_FALSE(IsPulseBlockingMenuOpen());
        EXPECT_FALSE(IsMonitorPauseMenuOpen());
    }
}

TEST_F(MenuState, LeavingTheJournalOrConsoleRereadsHandedness) {
    // The new setting is not noticed by itself; the mode stays 0 until an event causes a read.
    world_.SetIniSetting(kLeftHandedSetting, 1);

    // Neither closing another menu nor opening the journal may trigger the read. Only the
    // journal's close does, once the player may have changed the setting there.
    world_.CloseMenu("InventoryMenu");
    world_.OpenMenu("Journal Menu");
    EXPECT_EQ(Knowledge().LeftHandedMode, 0);

    world_.CloseMenu("Journal Menu");
    EXPECT_EQ(Knowledge().LeftHandedMode, 1);
    EXPECT_STREQ(Knowledge().BowHoldEffect, "PlayerBowHoldLeft");

    world_.SetIniSetting(kLeftHandedSetting, 0);
    // The console was never opened here, so the read hangs on the close event itself and not on a
    // change of the flag.
    world_.CloseMenu("Console");
    EXPECT_EQ(Knowledge().LeftHandedMode, 0);

    // The first line comes from SetUp. The exact list also shows that the two events before the
    // journal closed logged nothing.
    EXPECT_EQ(log_.Lines(),
              (std::vector<std::string>{"Building Event Sinks...", "Left Handed Mode is ON.",
                                        "Left Handed Mode is OFF."}));
}

TEST_F(MenuState, LoadingJustEndedLastsTwoSecondsAfterTheLoadingMenuCloses) {
    // Opening the loading menu does not start the marked time; only its close does.
    world_.OpenMenu("Loading Menu");
    EXPECT_FALSE(Loading().IsActive());

    world_.CloseMenu("Loading Menu");
    EXPECT_TRUE(Loading().IsActive());
    EXPECT_FALSE(IsMenuOpen("Loading Menu"));

    // The edge is exact: still active at 1999 ms and over at 2000 ms. The runtime's clock is
    // virtual, so the test does not wait for real.
    runtime_.AdvanceBy(1999);
    EXPECT_TRUE(Loading().IsActive());
    runtime_.AdvanceBy(1);
    EXPECT_FALSE(Loading().IsActive());
    // The timer's thread must finish along with the marked time and not linger.
    EXPECT_EQ(runtime_.LiveThreads(), 0u);
}

// Each close starts its own timer and does not cancel the earlier one. With closes at 0 and 1500
// ms the timers end at 2000 and 3500 ms, and the first to end clears the shared mark, only 500 ms
// after the second close.
TEST_F(MenuState, ASecondLoadingCloseIsCutShortByTheFirstTimer) {
    world_.CloseMenu("Loading Menu");
    runtime_.AdvanceBy(1500);
    world_.CloseMenu("Loading Menu");
    EXPECT_TRUE(Loading().IsActive());

    runtime_.AdvanceBy(500);  // 2000 ms after the first close
    EXPECT_FALSE(Loading().IsActive());
    // The second timer is still asleep with 1500 ms to go.
    EXPECT_EQ(runtime_.SleepingThreads(), 1u);

    runtime_.AdvanceBy(1500);  // the second timer ends too, and changes nothing
    EXPECT_FALSE(Loading().IsActive());
    EXPECT_EQ(runtime_.LiveThreads(), 0u);
}

TEST_F(MenuState, NoMenuManagerMeansNoSink) {
    sim::SimWorld bare;
    bare.SetMenuManagerPresent(false);
    // Makes the bare world the current host for the rest of this test, so the next call looks for
    // a menu manager there and finds none.
    ScopedGameHost useBare{bare};
    BuildEventSinks();

    // The manager is switched on only after the sinks were built, so its source can be inspected:
    // a count of 0 shows that nothing was attached earlier or later.
    bare.SetMenuManagerPresent(true);
    ASSERT_NE(bare.GetMenuOpenCloseSource(), nullptr);
    EXPECT_EQ(SinkCount(*bare.GetMenuOpenCloseSource()), 0u);
    bare.OpenMenu("InventoryMenu");
    EXPECT_FALSE(IsMenuOpen("InventoryMenu"));
}

TEST_F(MenuState, EventsFromTheGameThreadWhileOtherThreadsAsk) {
    world_.SetIniSetting(kLeftHandedSetting, 1);
    std::atomic<bool> stop{false};
    std::vector<std::thread> askers;
    std::atomic<long> answers{0};
    for (int i = 0; i < 3; ++i) {
        askers.emplace_back([&] {
            while (!stop.load()) {
                // The sum only gives each answer a use; it is never checked. What matters is that
                // the reads overlap the game thread's changes.
                answers += IsPulseBlockingMenuOpen() + IsMonitorPauseMenuOpen() +
                           IsMenuOpen("Main Menu") + Loading().IsActive() +
                           (Knowledge().LeftHandedMode != 0);
            }
        });
    }
    std::thread game([&] {
        const char* menus[] = {"InventoryMenu", "Dialogue Menu", "Journal Menu", "Loading Menu",
                               "Main Menu",     "Console",       "HUD Menu"};
        // Every round opens all seven menus before closing them, so the askers meet many
        // combinations, and each round ends with all of them closed.
        for (int round = 0; round < 200; ++round) {
            for (const char* menu : menus) {
                world_.OpenMenu(menu);
            }
            for (const char* menu : menus) {
                world_.CloseMenu(menu);
            }
        }
        // Leaves a known final state: Dialogue Menu alone, which gives true for pulses and false
        // for the monitor pause.
        world_.OpenMenu("Dialogue Menu");
    });
    // The game thread is joined before the askers are told to stop, so they keep asking until its
    // last event.
    game.join();
    stop.store(true);
    for (std::thread& asker : askers) {
        asker.join();
    }

    EXPECT_TRUE(IsPulseBlockingMenuOpen());
    EXPECT_FALSE(IsMonitorPauseMenuOpen());
    // The virtual clock has not moved during the rounds, so none of the timers from the 200 closes
    // has run out. One step of 2000 ms then ends the marked time.
    EXPECT_TRUE(Loading().IsActive());
    EXPECT_EQ(Knowledge().LeftHandedMode, 1);
    runtime_.AdvanceBy(2000);
    EXPECT_FALSE(Loading().IsActive());
}

}  // namespace
}  // namespace SkyrimVR_Korvane
