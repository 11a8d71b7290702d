// The game's controller pulses, as SkyrimVRTools reports them through the callbacks start-up
// registered: strikes by hand and handedness, rumbles on both controllers, the bow draw that
// follows the string, the hold loop in virtual time, its three ways of ending, menus, the mount,
// what is no bow, and pulses from two threads at once.

#include "feedback/controller_pulses.h"
#include "game/game_knowledge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "feedback/spellcasting.h"
#include "game/handedness.h"
#include "sim/host/plugin_stand_ins.h"
#include "tests/support/equipment_world.h"

namespace SkyrimVR_Korvane {
namespace {

using testing::EquipmentWorld;
using testing::Lines;
using StringList = std::vector<std::string>;

constexpr FormId kBow = 0x00013985;
constexpr FormId kSword = 0x00012EB7;
constexpr FormId kCrossbow = 0x000F19F;
constexpr int32_t kFirst = 1;   // the right hand's controller in right-handed mode
constexpr int32_t kSecond = 2;  // the left hand's
const std::string kSeparator(49, '-');

struct Pulse {
    uint32_t duration;
    int32_t controller;
    uint32_t axis = 0;
};

// A right-handed player standing in a world whose SkyrimVRTools stand-in holds the callbacks the
// plugin registered on it; nothing pulsed yet.
class ControllerPulses : public EquipmentWorld {
protected:
    ControllerPulses() {
        uint32_t type = 0;
        void* data = nullptr;
        uint32_t length = 0;
        tools.InitMessage(&type, &data, &length);
        InstallControllerCallbacks(*static_cast<VRToolsApi*>(data));
        world.AttachVRTools(&tools);
        UpdateKnowledge([&](GameKnowledge& knowledge) { knowledge.LeftHandedMode = 0; });
        UpdateKnowledge(
            [&](GameKnowledge& knowledge) { knowledge.RightHandControllerCode = kFirst; });
        UpdateKnowledge(
            [&](GameKnowledge& knowledge) { knowledge.LeftHandControllerCode = kSecond; });
        UpdateKnowledge(
            [&](GameKnowledge& knowledge) { knowledge.BowHoldEffect = "PlayerBowHoldRight"; });
        world.AddRangedWeapon(kBow, 7);
        world.AddRangedWeapon(kCrossbow, 9);
        world.AddWeapon(kSword, 1);
    }
    ~ControllerPulses() override { world.AttachVRTools(nullptr); }

    // Between the rows of one test: the recogniser alone, the knowledge each row set stays.
    static void ClearRecogniser() { Pulses().Reset(); }

    void SetLeftHanded(bool left) {
        world.SetIniSetting("bLeftHandedMode:VRInput", left ? 1 : 0);
        ReadLeftHandedMode();
        NewLines();
    }

    void HoldBow() { world.SetPlayerEquippedObject(true, kBow); }

    void Raise(const std::vector<Pulse>& pulses) {
        for (const Pulse& pulse : pulses) {
            tools.RaiseHapticPulse(pulse.axis, pulse.duration, pulse.controller);
        }
        Settle();
    }

    // The lines of one directed play at angle 0, as playback writes them.
    StringList Directed(const std::string& name, const char* vertical) const {
        return {kSeparator,
                "[" + Stamp() + "]\tevent :" + name + " , angle :0.000000 , vertial :" + vertical};
    }
    StringList Directed(const std::string& name, float vertical) const {
        char text[32];
        std::snprintf(text, sizeof text, "%f", static_cast<double>(vertical));
        return Directed(name, text);
    }

    // The pull pair of a draw pulse: the bow hand's side against the draw, the other with it.
    StringList PullPair(uint32_t duration, bool leftHanded = false) const {
        const float p = static_cast<float>(duration) / 3199.0f - 0.5f;
        return leftHanded
                   ? Lines({Directed("PlayerBowPullRight", -p), Directed("PlayerBowPullLeft", p)})
                   : Lines({Directed("PlayerBowPullLeft", -p), Directed("PlayerBowPullRight", p)});
    }

    // Eleven growing draw pulses on the controller: the hold starts after the last.
    void DrawBow(int32_t controller = kFirst) {
        for (uint32_t duration = 1000; duration <= 2000; duration += 100) {
            tools.RaiseHapticPulse(0, duration, controller);
        }
        Settle();
        ASSERT_TRUE(Pulses().Read().BowPullActive);
        NewLines();
    }

    size_t Count(const StringList& lines, const std::string& fragment) const {
        return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const auto& line) {
            return line.find(fragment) != std::string::npos;
        }));
    }

    sim::VRToolsStandIn tools{sim::VRToolsStandIn::Mode::kWithData};
};

TEST_F(ControllerPulses, BothCallbacksAreRegistered) {
    EXPECT_EQ(tools.pulseCallback(), &OnHapticPulse);
    EXPECT_EQ(tools.buttonCallback(), &OnControllerButton);
}

// Without a bow in hand only strikes, rumbles and twins are recognised; the mount silences the
// rumbles and twins but not the strikes.
TEST_F(ControllerPulses, StrikesRumblesAndTwins) {
    struct Row {
        const char* name;
        bool leftHanded;
        bool mounted;
        bool holding;
        std::vector<Pulse> pulses;
        std::function<StringList()> expected;
        int32_t pendingAfter;
    };
    const auto none = [] { return StringList{}; };
    const auto rumble = [this](const char* duration) {
        return [this, duration] {
            return Lines(
                {{std::string("Both Controller Haptic Event detected: PulseDuration: ") + duration},
                 Played("EnvironmentRumble")});
        };
    };
    const Row rows[] = {
        {.name = "strike on controller 2, right-handed",
         .leftHanded = false,
         .mounted = false,
         .holding = false,
         .pulses = {{1199, kSecond}},
         .expected = [this] { return Played("PlayerAttackLeft"); },
         .pendingAfter = 0},
        {.name = "strike on controller 1, right-handed",
         .leftHanded = false,
         .mounted = false,
         .holding = false,
         .pulses = {{1199, kFirst}},
         .expected = [this] { return Played("PlayerAttackRight"); },
         .pendingAfter = 0},
        {.name = "strike on controller 2, left-handed",
         .leftHanded = true,
         .mounted = false,
         .holding = false,
         .pulses = {{1199, kSecond}},
         .expected = [this] { return Played("PlayerAttackRight"); },
         .pendingAfter = 0},
        {.name = "strike on controller 1, left-handed",
         .leftHanded = true,
         .mounted = false,
         .holding = false,
         .pulses = {{1199, kFirst}},
         .expected = [this] { return Played("PlayerAttackLeft"); },
         .pendingAfter = 0},
        {.name = "strike while mounted",
         .leftHanded = false,
         .mounted = true,
         .holding = false,
         .pulses = {{1199, kSecond}},
         .expected = [this] { return Played("PlayerAttackLeft"); },
         .pendingAfter = 0},
        {.name = "strike while a bow is held",
         .leftHanded = false,
         .mounted = false,
         .holding = true,
         .pulses = {{1199, kSecond}},
         .expected = none,
         .pendingAfter = 0},
        {.name = "strike on another axis",
         .leftHanded = false,
         .mounted = false,
         .holding = false,
         .pulses = {{1199, kSecond, 1}},
         .expected = none,
         .pendingAfter = 0},
        {.name = "strike on a third controller",
         .leftHanded = false,
         .mounted = false,
         .holding = false,
         .pulses = {{1199, 3}},
         .expected = none,
         .pendingAfter = 0},
        {.name = "rumble 239 on 1 then 2",
         .leftHanded = false,
         .mounted = false,
         .holding = false,
         .pulses = {{239, kFirst}, {239, kSecond}},
         .expected = rumble("239"),
         .pendingAfter = 0},
        {.name = "rumble 91 on 1 then 2",
         .leftHanded = false,
         .mounted = false,
         .holding = false,
         .pulses = {{91, kFirst}, {91, kSecond}},
         .expected = rumble("91"),
         .pendingAfter = 0},
        {.name = "rumble 92 on 2 then 1, left-handed",
         .leftHanded = true,
         .mounted = false,
         .holding = false,
         .pulses = {{92, kSecond}, {92, kFirst}},
         .expected = rumble("92"),
         .pendingAfter = 0},
        {.name = "rumble in the reverse order",
         .leftHanded = false,
         .mounted = false,
         .holding = false,
         .pulses = {{239, kSecond}, {239, kFirst}},
         .expected = none,
         .pendingAfter = 239},
        {.name = "rumble of two lengths",
         .leftHanded = false,
         .mounted = false,
         .holding = false,
         .pulses = {{239, kFirst}, {92, kSecond}},
         .expected = none,
         .pendingAfter = 0},
        {.name = "rumble while mounted",
         .leftHanded = false,
         .mounted = true,
         .holding = false,
         .pulses = {{239, kFirst}, {239, kSecond}},
         .expected = none,
         .pendingAfter = 0},
        {.name = "rumble while a bow is held",
         .leftHanded = false,
         .mounted = false,
         .holding = true,
         .pulses = {{239, kFirst}, {239, kSecond}},
         .expected = none,
         .pendingAfter = 0},
        {.name = "left-over twin",
         .leftHanded = false,
         .mounted = false,
         .holding = false,
         .pulses = {{0, kSecond}},
         .expected =
             [] {
                 return StringList{
                     "Possible unprocessed Both Controller Haptic Event detected: "
                     "PulseDuration: 0"};
             },
         .pendingAfter = 0},
        {.name = "left-over twin while mounted",
         .leftHanded = false,
         .mounted = true,
         .holding = false,
         .pulses = {{0, kSecond}},
         .expected = none,
         .pendingAfter = 0},
        {.name = "no twin for another length",
         .leftHanded = false,
         .mounted = false,
         .holding = false,
         .pulses = {{239, kFirst}, {500, kSecond}},
         .expected = none,
         .pendingAfter = 239},
        {.name = "no twin on the right-hand controller",
         .leftHanded = false,
         .mounted = false,
         .holding = false,
         .pulses = {{0, kFirst}},
         .expected = none,
         .pendingAfter = 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetLeftHanded(row.leftHanded);
        world.SetPlayerMounted(row.mounted);
        ClearRecogniser();
        Pulses().SetHolding(row.holding);
        Raise(row.pulses);
        EXPECT_EQ(NewLines(), row.expected());
        EXPECT_EQ(Pulses().Read().PendingPulseDuration, row.pendingAfter);
        EXPECT_EQ(runtime.LiveThreads(), 0u);
    }
}

// Eleven strictly growing pulses on a hand's controller: each plays the pull pair, and the
// eleventh starts the hold, whose first play follows at once.
TEST_F(ControllerPulses, ElevenGrowingPulsesStartTheHold) {
    struct Row {
        const char* name;
        bool leftHanded;
        int32_t controller;
        const char* hold;
    };
    const Row rows[] = {
        {"right-handed, right-hand controller", false, kFirst, "PlayerBowHoldRight"},
        {"right-handed, left-hand controller", false, kSecond, "PlayerBowHoldRight"},
        {"left-handed, right-hand controller", true, kSecond, "PlayerBowHoldLeft"},
    };
    const uint32_t draw[] = {400, 600, 800, 1000, 1300, 1599, 1800, 2100, 2400, 2800, 3100};
    HoldBow();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetLeftHanded(row.leftHanded);
        ClearRecogniser();
        for (size_t index = 0; index < std::size(draw); ++index) {
            SCOPED_TRACE(draw[index]);
            Raise({{draw[index], row.controller}});
            StringList expected = PullPair(draw[index], row.leftHanded);
            if (index + 1 == std::size(draw)) {
                expected = Lines({expected, {"Start bow pulling feedback."}, Played(row.hold)});
            }
            EXPECT_EQ(NewLines(), expected);
        }
        EXPECT_TRUE(Pulses().Read().BowPullActive);
        // A pulse that lowers nothing while holding still plays the pair; no second loop starts.
        Raise({{3100, row.controller}});
        EXPECT_EQ(NewLines(), PullPair(3100, row.leftHanded));
        EXPECT_EQ(runtime.LiveThreads(), 1u);
        OnControllerButton(3, 33, Knowledge().RightHandControllerCode);
        runtime.AdvanceBy(100);
        EXPECT_EQ(NewLines(), StringList{"End of bow pulling feedback."});
        EXPECT_EQ(runtime.LiveThreads(), 0u);
    }
}

// The string's height: the bow hand's side (left, right-handed) moves against the draw. A
// 1599 µs pulse is just short of half a full draw, so p is small and negative.
TEST_F(ControllerPulses, PullPairHeights) {
    struct Row {
        uint32_t duration;
        bool leftHanded;
        StringList expected;
    };
    HoldBow();
    const Row rows[] = {
        {1599, false,
         Lines({Directed("PlayerBowPullLeft", "0.000156"),
                Directed("PlayerBowPullRight", "-0.000156")})},
        {1599, true,
         Lines({Directed("PlayerBowPullRight", "0.000156"),
                Directed("PlayerBowPullLeft", "-0.000156")})},
        {1, false,
         Lines({Directed("PlayerBowPullLeft", "0.499687"),
                Directed("PlayerBowPullRight", "-0.499687")})},
        {3198, false,
         Lines({Directed("PlayerBowPullLeft", "-0.499687"),
                Directed("PlayerBowPullRight", "0.499687")})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.duration << (row.leftHanded ? " left" : ""));
        SetLeftHanded(row.leftHanded);
        ClearRecogniser();
        Raise({{row.duration, Knowledge().RightHandControllerCode}});
        EXPECT_EQ(NewLines(), row.expected);
    }
}

// Which pulses of a bow in hand count towards the draw, from idle.
TEST_F(ControllerPulses, WhatCountsTowardsTheDraw) {
    struct Row {
        const char* name;
        Pulse pulse;
        bool pair;
        int32_t rising;
        int32_t releases;
    };
    const Row rows[] = {
        {.name = "draw pulse, right-hand controller",
         .pulse = {1000, kFirst},
         .pair = true,
         .rising = 1,
         .releases = 0},
        {.name = "draw pulse, left-hand controller",
         .pulse = {1000, kSecond},
         .pair = true,
         .rising = 1,
         .releases = 0},
        {.name = "draw pulse, third controller",
         .pulse = {1000, 3},
         .pair = false,
         .rising = 0,
         .releases = 0},
        {.name = "draw pulse, other axis",
         .pulse = {1000, kFirst, 1},
         .pair = false,
         .rising = 0,
         .releases = 0},
        {.name = "599", .pulse = {599, kFirst}, .pair = false, .rising = 0, .releases = 0},
        {.name = "519", .pulse = {519, kFirst}, .pair = false, .rising = 0, .releases = 0},
        {.name = "749", .pulse = {749, kFirst}, .pair = false, .rising = 0, .releases = 0},
        {.name = "399", .pulse = {399, kSecond}, .pair = false, .rising = 0, .releases = 0},
        {.name = "full draw, left-hand controller",
         .pulse = {3199, kSecond},
         .pair = false,
         .rising = 0,
         .releases = 1},
        {.name = "full draw, right-hand controller",
         .pulse = {3199, kFirst},
         .pair = false,
         .rising = 0,
         .releases = 0},
        {.name = "beyond a full draw",
         .pulse = {5000, kSecond},
         .pair = false,
         .rising = 0,
         .releases = 0},
    };
    HoldBow();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ClearRecogniser();
        Raise({row.pulse});
        EXPECT_EQ(NewLines(), row.pair ? PullPair(row.pulse.duration) : StringList{});
        EXPECT_EQ(Pulses().Read().RisingPulseCount, row.rising);
        EXPECT_EQ(Pulses().Read().ReleasePulseCount, row.releases);
    }
    // Ten growing pulses are not yet a held bow; repeating the longest adds nothing.
    ClearRecogniser();
    for (uint32_t duration = 1000; duration < 2000; duration += 100) {
        Raise({{duration, kFirst}, {duration, kFirst}});
    }
    EXPECT_EQ(Pulses().Read().RisingPulseCount, 10);
    EXPECT_FALSE(Pulses().Read().BowPullActive);
    EXPECT_EQ(Count(NewLines(), "Start bow pulling feedback."), 0u);
}

// The hold plays every 100 ms of game time until the bow is let down, released or the trigger
// let go; the loop then ends within 100 ms and nothing is left running.
TEST_F(ControllerPulses, TheHoldAndItsEndings) {
    struct Row {
        const char* name;
        std::function<void()> act;
        bool stops;
    };
    const Row rows[] = {
        {"three falling pulses",
         [&] {
             Raise({{1900, kFirst}, {1800, kFirst}, {1700, kFirst}});
         },
         true},
        // The left-hand controller drew nothing, so it has nothing to fall from.
        {"one of three falling on the other controller",
         [&] {
             Raise({{1900, kFirst}, {1800, kSecond}, {1700, kFirst}});
         },
         false},
        {"two falling pulses",
         [&] {
             Raise({{1900, kFirst}, {1800, kFirst}});
         },
         false},
        {"trigger let go on the right-hand controller",
         [&] { tools.RaiseControllerButton(3, 33, 1); }, true},
        {"trigger on the left-hand controller", [&] { tools.RaiseControllerButton(3, 33, 2); },
         false},
        {"another button", [&] { tools.RaiseControllerButton(3, 32, 1); }, false},
        {"another kind", [&] { tools.RaiseControllerButton(2, 33, 1); }, false},
        {"two full draws on the left-hand controller",
         [&] {
             Raise({{3199, kSecond}, {3199, kSecond}});
         },
         true},
        {"one full draw",
         [&] {
             Raise({{3199, kSecond}});
         },
         false},
        {"two full draws on the right-hand controller",
         [&] {
             Raise({{3199, kFirst}, {3199, kFirst}});
         },
         false},
    };
    HoldBow();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ClearRecogniser();
        DrawBow();
        runtime.AdvanceBy(99);
        EXPECT_EQ(NewLines(), StringList{});
        runtime.AdvanceBy(1);
        EXPECT_EQ(NewLines(), Played("PlayerBowHoldRight"));
        runtime.AdvanceBy(100);
        EXPECT_EQ(NewLines(), Played("PlayerBowHoldRight"));

        row.act();
        EXPECT_EQ(Pulses().Read().BowPullActive, !row.stops);
        NewLines();
        runtime.AdvanceBy(100);
        const StringList next = NewLines();
        if (row.stops) {
            EXPECT_EQ(next, StringList{"End of bow pulling feedback."});
            EXPECT_EQ(runtime.LiveThreads(), 0u);
            EXPECT_EQ(Pulses().Read().RightPulseMax, 0u);
            EXPECT_EQ(Pulses().Read().LeftPulseMax, 0u);
            EXPECT_EQ(Pulses().Read().RisingPulseCount, 0);
        } else {
            EXPECT_EQ(next, Played("PlayerBowHoldRight"));
            OnControllerButton(3, 33, kFirst);
            runtime.AdvanceBy(100);
            EXPECT_EQ(NewLines(), StringList{"End of bow pulling feedback."});
        }
        EXPECT_EQ(runtime.LiveThreads(), 0u);
    }
}

// Let down and drawn again before the first loop wakes: the first loop ends, so the hold plays
// once per 100 ms, not twice.
TEST_F(ControllerPulses, AQuickRedrawKeepsOneHoldLoop) {
    HoldBow();
    DrawBow();
    runtime.AdvanceBy(50);
    tools.RaiseControllerButton(3, 33, kFirst);
    DrawBow();
    runtime.AdvanceBy(50);
    EXPECT_EQ(NewLines(), StringList{"End of bow pulling feedback."});
    EXPECT_EQ(runtime.LiveThreads(), 1u);
    runtime.AdvanceBy(50);
    EXPECT_EQ(NewLines(), Played("PlayerBowHoldRight"));
    runtime.AdvanceBy(100);
    EXPECT_EQ(NewLines(), Played("PlayerBowHoldRight"));
    tools.RaiseControllerButton(3, 33, kFirst);
    runtime.AdvanceBy(100);
    EXPECT_EQ(NewLines(), StringList{"End of bow pulling feedback."});
    EXPECT_EQ(runtime.LiveThreads(), 0u);
}

// The trigger let go resets the draw even before any hold: the next ten pulses do not start it.
TEST_F(ControllerPulses, TheTriggerResetsADrawInProgress) {
    HoldBow();
    for (uint32_t duration = 1000; duration < 1600; duration += 100) {
        Raise({{duration, kFirst}});
    }
    EXPECT_EQ(Pulses().Read().RisingPulseCount, 6);
    tools.RaiseControllerButton(3, 33, kFirst);
    EXPECT_EQ(Pulses().Read().RisingPulseCount, 0);
    EXPECT_EQ(Pulses().Read().RightPulseMax, 0u);
    for (uint32_t duration = 1600; duration < 2600; duration += 100) {
        Raise({{duration, kFirst}});
    }
    EXPECT_FALSE(Pulses().Read().BowPullActive);
}

// A pulse-blocking menu lets the bow down and says so, unless the right hand casts; strikes are
// felt whatever the menus.
TEST_F(ControllerPulses, MenusLetTheBowDown) {
    struct Row {
        const char* menu;
        bool CastingHandsState::*casting;  // a hand's casting flag to raise, or none
        bool blocked;
    };
    const Row rows[] = {
        {"InventoryMenu", nullptr, true},
        {"Dialogue Menu", nullptr, true},
        {"InventoryMenu", &CastingHandsState::leftCasting, true},
        {"InventoryMenu", &CastingHandsState::rightCasting, false},
        {"InventoryMenu", &CastingHandsState::dualCasting, false},
        {"HUD Menu", nullptr, false},
    };
    HoldBow();
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message()
                     << row.menu
                     << (row.casting == &CastingHandsState::leftCasting    ? ", left casting"
                         : row.casting == &CastingHandsState::rightCasting ? ", right casting"
                         : row.casting == &CastingHandsState::dualCasting  ? ", dual casting"
                                                                           : ""));
        ClearRecogniser();
        DrawBow();
        world.OpenMenu(row.menu);
        if (row.casting != nullptr) {
            CastingHandsState casting;
            casting.*row.casting = true;
            Casting().Restore(casting);
        }
        Raise({{1199, kSecond}, {2100, kFirst}});
        if (row.blocked) {
            EXPECT_EQ(NewLines(),
                      (StringList{"Menu is open. Skipping.", "Menu is open. Skipping."}));
            EXPECT_FALSE(Pulses().Read().BowPullActive);
            runtime.AdvanceBy(100);
            EXPECT_EQ(NewLines(), StringList{"End of bow pulling feedback."});
        } else {
            // No strike while holding, but the draw pulse plays its pair.
            EXPECT_EQ(NewLines(), PullPair(2100));
            EXPECT_TRUE(Pulses().Read().BowPullActive);
            OnControllerButton(3, 33, kFirst);
            runtime.AdvanceBy(100);
            EXPECT_EQ(Count(NewLines(), "End of bow pulling feedback."), 1u);
        }
        // A strike in the menu, the bow in hand but not drawn: felt, then the menu line.
        Raise({{1199, kSecond}});
        EXPECT_EQ(NewLines(), row.blocked
                                  ? Lines({Played("PlayerAttackLeft"), {"Menu is open. Skipping."}})
                                  : Played("PlayerAttackLeft"));
        if (row.casting != nullptr) {
            Casting().Reset();
        }
        world.CloseMenu(row.menu);
        EXPECT_EQ(runtime.LiveThreads(), 0u);
    }
}

// A menu that pauses the game sends no pulse, so nothing lets the bow down: the hold keeps quiet
// for as long as the menu is open and plays on, still drawn, once it closes.
TEST_F(ControllerPulses, TheHoldIsQuietWhileAPausingMenuIsOpen) {
    HoldBow();
    DrawBow();
    runtime.AdvanceBy(100);
    EXPECT_EQ(NewLines(), Played("PlayerBowHoldRight"));
    world.OpenMenu("Journal Menu");
    runtime.AdvanceBy(5000);
    EXPECT_EQ(NewLines(), StringList{});
    EXPECT_TRUE(Pulses().Read().BowPullActive);
    world.CloseMenu("Journal Menu");
    runtime.AdvanceBy(100);
    EXPECT_EQ(NewLines(), Played("PlayerBowHoldRight"));
    OnControllerButton(3, 33, kFirst);
    runtime.AdvanceBy(100);
    EXPECT_EQ(NewLines(), StringList{"End of bow pulling feedback."});
    EXPECT_EQ(runtime.LiveThreads(), 0u);
}

// Without a bow in the left hand no draw is followed and no menu line is written.
TEST_F(ControllerPulses, NoBowNoDraw) {
    struct Row {
        const char* name;
        FormId left;
        FormId right;
        bool draws;
    };
    const Row rows[] = {
        {"empty hands", 0, 0, false},
        {"sword in the left hand", kSword, 0, false},
        {"crossbow in the left hand", kCrossbow, 0, false},
        {"bow in the right hand only", 0, kBow, false},
        {"bow in the left hand", kBow, 0, true},
    };
    world.AddRangedWeapon(0x000A0001, 17);
    world.OpenMenu("Dialogue Menu");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ClearRecogniser();
        world.SetPlayerEquippedObject(true, row.left);
        world.SetPlayerEquippedObject(false, row.right);
        Raise({{1000, kFirst}});
        EXPECT_EQ(NewLines(), row.draws ? StringList{"Menu is open. Skipping."} : StringList{});
    }
    world.CloseMenu("Dialogue Menu");
    // Weapon type 17 is a bow too.
    world.SetPlayerEquippedObject(true, 0x000A0001);
    world.SetPlayerEquippedObject(false, 0);
    ClearRecogniser();
    Raise({{1000, kFirst}});
    EXPECT_EQ(NewLines(), PullPair(1000));
}

// SkyrimVRTools reports from several threads at once while hold loops run: every value stays
// whole, each loop that started ends once the trigger is let go, and none is left behind.
TEST_F(ControllerPulses, PulsesFromTwoThreadsWhileTheLoopRuns) {
    HoldBow();
    std::atomic<bool> go{false};
    auto pulses = [&](int32_t controller, uint32_t offset) {
        while (!go.load()) {
        }
        for (int round = 0; round < 20; ++round) {
            for (uint32_t duration = 400 + offset; duration < 3000; duration += 200) {
                tools.RaiseHapticPulse(0, duration, controller);
            }
            for (uint32_t duration = 2900; duration > 2000; duration -= 300) {
                tools.RaiseHapticPulse(0, duration, controller);
            }
            tools.RaiseHapticPulse(0, 239, kFirst);
            tools.RaiseHapticPulse(0, 239, kSecond);
            tools.RaiseHapticPulse(0, 1199, controller);
            if (round % 5 == 4) {
                tools.RaiseControllerButton(3, 33, kFirst);
            }
        }
    };
    std::thread first(pulses, kFirst, 0);
    std::thread second(pulses, kSecond, 50);
    go = true;
    first.join();
    second.join();
    tools.RaiseControllerButton(3, 33, kFirst);
    runtime.AdvanceBy(100);
    const StringList lines = NewLines();
    const size_t starts = Count(lines, "Start bow pulling feedback.");
    EXPECT_GT(starts, 0u);
    EXPECT_EQ(Count(lines, "End of bow pulling feedback."), starts);
    EXPECT_EQ(runtime.LiveThreads(), 0u);
    EXPECT_FALSE(Pulses().Read().BowPullActive);
}

}  // namespace
}  // namespace SkyrimVR_Korvane
