#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "host/game_events.h"

namespace SkyrimVR_Korvane {

// Whether each game menu the plugin cares about is open, fed by the game's menu open/close
// events. Feedback pauses while certain menus are open; the handedness setting is re-read when
// the player leaves the console or the journal; and the two seconds after a loading screen are
// marked, so that the drop onto the ground after loading is not felt as a fall.

// One tracked menu's state. The map below is const, so its keys can never change after start;
// only these flags do, and readers on any thread need no lock.
struct MenuOpenFlag {
    mutable std::atomic<bool> open{false};
};

// The 42 tracked menus by exact, case-sensitive name; all closed at start.
extern const std::map<std::string, MenuOpenFlag, std::less<>>& MenuStates;

// Closing one of these re-reads the left-handed mode: the game's settings may have changed.
inline constexpr std::array<std::string_view, 2> HandednessMenus = {"Console", "Journal Menu"};

// While one of these is open the magic visual monitor pauses.
inline constexpr std::array<std::string_view, 30> MonitorPauseMenus = {
    "BarterMenu",         "Book Menu",      "Console",       "Native UI Menu",  "ContainerMenu",
    "Crafting Menu",      "Credits Menu",   "Cursor Menu",   "Debug Text Menu", "FavoritesMenu",
    "GiftMenu",           "InventoryMenu",  "Journal Menu",  "Kinect Menu",     "Loading Menu",
    "Lockpicking Menu",   "MagicMenu",      "Main Menu",     "MapMarkerText3D", "MapMenu",
    "MessageBoxMenu",     "Mist Menu",      "Quantity Menu", "RaceSex Menu",    "Sleep/Wait Menu",
    "StatsMenuSkillRing", "StatsMenuPerks", "Training Menu", "Tutorial Menu",   "TweenMenu",
};

// While one of these is open, controller pulses, the bow's hold, hand loops and arrow equips play
// nothing: the pause list with "Dialogue Menu" after "ContainerMenu".
inline constexpr std::array<std::string_view, 31> PulseBlockingMenus = {
    "BarterMenu",      "Book Menu",          "Console",        "Native UI Menu", "ContainerMenu",
    "Dialogue Menu",   "Crafting Menu",      "Credits Menu",   "Cursor Menu",    "Debug Text Menu",
    "FavoritesMenu",   "GiftMenu",           "InventoryMenu",  "Journal Menu",   "Kinect Menu",
    "Loading Menu",    "Lockpicking Menu",   "MagicMenu",      "Main Menu",      "MapMarkerText3D",
    "MapMenu",         "MessageBoxMenu",     "Mist Menu",      "Quantity Menu",  "RaceSex Menu",
    "Sleep/Wait Menu", "StatsMenuSkillRing", "StatsMenuPerks", "Training Menu",  "Tutorial Menu",
    "TweenMenu",
};

// The two seconds after a loading screen, with one owner. Nothing here waits.
class LoadingAftermath {
public:
    // A close of "Loading Menu": marks the aftermath and starts its own timer, which clears the
    // mark 2000 ms later (so a second close is cut short by the first close's timer).
    void Start();
    // True from each close of "Loading Menu" until a timer clears it.
    bool IsActive() const;
    // Sets the mark without a timer, for tests that look at what it mutes.
    void Set(bool active);
    // No mark, as at start; a timer still running clears it again when it ends.
    void Reset();

private:
    std::atomic<bool> LoadingJustEnded{false};
};

// The one instance the menu sink marks and the effect monitor reads.
LoadingAftermath& Loading();

// Every tracked menu closed and no loading mark, as at start.
void ResetMenuStates();

// Adds the one menu sink to the menu manager's open/close source, when the host has one.
void InstallMenuTracking();

bool IsPulseBlockingMenuOpen();
bool IsMonitorPauseMenuOpen();
// One tracked menu's state; false for a name that is not tracked.
bool IsMenuOpen(std::string_view name);

// The sink of the menu manager's open/close events; answers continue to every event.
class AllMenuEventHandler {
public:
    EventResult ReceiveEvent(const MenuOpenCloseEvent& event,
                             EventSource<MenuOpenCloseEvent>* source);
};

}  // namespace SkyrimVR_Korvane
