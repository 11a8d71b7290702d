/*
 * Turns the game's menu open and close events into atomic flags that other threads can read
 * without a lock. The event handler stores the state of a tracked menu, and the query functions
 * look the flags up by name. A close can do more: two menus cause the handedness to be read again,
 * and the loading menu starts a timer thread that later clears the aftermath mark.
 */
#include "game/menu_state.h"

#include <algorithm>

#include "game/handedness.h"
#include "host/host_context.h"
#include "runtime/runtime.h"

namespace SkyrimVR_Korvane {
namespace {

constexpr std::string_view kLoadingMenu = "Loading Menu";
constexpr int64_t kLoadingAftermathMs = 2000;

constexpr std::string_view kTrackedMenus[] = {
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

std::map<std::string, MenuOpenFlag, std::less<>> BuildMenuStates() {
    std::map<std::string, MenuOpenFlag, std::less<>> states;
    for (std::string_view name : kTrackedMenus) {
        // Built in place from the key alone, since the flag holds an atomic, which can be neither
        // copied nor moved.
        states.try_emplace(std::string(name));
    }
    return states;
}

template <size_t N>
bool AnyOpen(const std::array<std::string_view, N>& menus) {
    // The flags are loaded one after another, not as one snapshot, so a menu that opens just after
    // its turn is missed until the next call.
    for (std::string_view name : menus) {
        if (IsMenuOpen(name)) {
            return true;
        }
    }
    return false;
}

// Constant-initialised: the effect monitor may ask before any menu event arrives.
constinit LoadingAftermath theLoading;

}  // namespace

void LoadingAftermath::Start() {
    // Set before the timer thread exists, so the timer's clear can't come first and leave the mark
    // on for good.
    LoadingJustEnded.exchange(true);
    // The thread uses this object after Start has returned, so the object must outlive the sleep;
    // theLoading does, having static storage. With closes at 0 and 1500 ms, the first timer clears
    // the mark at 2000 ms, not 3500.
    SpawnDetached([this] {
        SleepMilliseconds(kLoadingAftermathMs);
        LoadingJustEnded.exchange(false);
    });
}

bool LoadingAftermath::IsActive() const {
    return LoadingJustEnded.load();
}

void LoadingAftermath::Set(bool active) {
    LoadingJustEnded.exchange(active);
}

void LoadingAftermath::Reset() {
    Set(false);
}

LoadingAftermath& Loading() {
    return theLoading;
}

// Never destroyed: the plugin's monitor threads ask it until the process has ended.
const std::map<std::string, MenuOpenFlag, std::less<>>& MenuStates =
    *new std::map<std::string, MenuOpenFlag, std::less<>>(BuildMenuStates());

void ResetMenuStates() {
    for (const auto& [name, flag] : MenuStates) {
        flag.open.store(false);
    }
    theLoading.Reset();
}

void InstallMenuTracking() {
    // Static because events reach the handler and its sink long after this function has returned.
    static AllMenuEventHandler menuEventHandler;
    static GameEventSink<AllMenuEventHandler> menuSink{menuEventHandler};
    if (EventSource<MenuOpenCloseEvent>* menus = Host().GetMenuOpenCloseSource()) {
        AddEventSink(*menus, menuSink.Sink());
    }
}

bool IsMenuOpen(std::string_view name) {
    // The map's transparent comparison lets a string_view be looked up without building a string.
    const auto found = MenuStates.find(name);
    return found != MenuStates.end() && found->second.open.load();
}

bool IsPulseBlockingMenuOpen() {
    return AnyOpen(PulseBlockingMenus);
}

bool IsMonitorPauseMenuOpen() {
    return AnyOpen(MonitorPauseMenus);
}

EventResult AllMenuEventHandler::ReceiveEvent(const MenuOpenCloseEvent& event,
                                              EventSource<MenuOpenCloseEvent>* /*source*/) {
    // The game's fixed string: its characters, or none for the empty string.
    const std::string_view menuName = event.menuName != nullptr ? event.menuName : "";
    // A name missing from kTrackedMenus stops here, so a menu with a close action below must also
    // be in that table.
    const auto found = MenuStates.find(menuName);
    if (found == MenuStates.end()) {
        return EventResult::kContinue;
    }
    // Stored before the close actions, so whatever they start already sees the menu as closed.
    found->second.open.store(event.opening);
    if (event.opening) {
        return EventResult::kContinue;
    }
    if (std::find(HandednessMenus.begin(), HandednessMenus.end(), menuName) !=
        HandednessMenus.end()) {
        ReadLeftHandedMode();
    }
    if (menuName == kLoadingMenu) {
        theLoading.Start();
    }
    return EventResult::kContinue;
}

}  // namespace SkyrimVR_Korvane
