// The effect monitor, run pass after pass on a runtime thread against timelines of the simulated
// world in virtual time: the hook request, the pause, falling, riding and the magic visuals with
// their feedback threads. Plays are read back from the effect lines that playback writes.

#include "feedback/effect_monitor.h"
#include "game/game_knowledge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "feedback/animation_events.h"
#include "feedback/monitors.h"
#include "feedback/vital_monitors.h"
#include "game/handedness.h"
#include "game/menu_state.h"
#include "host/host_context.h"
#include "runtime/virtual_runtime.h"
#include "sim/host/sim_world.h"
#include "tests/support/log_capture.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/timed_plays.h"

namespace SkyrimVR_Korvane {
namespace {

using testing::Every;
using testing::Play;
using testing::Plays;
using testing::Step;

// Gives one play of the same name at each listed time, in the order given. Times are milliseconds
// of virtual time, so At("FallEffect", {3000, 3100}) expects two plays 100 ms apart.
Plays At(const std::string& name, std::vector<int64_t> times) {
    Plays plays;
    for (const int64_t t : times) {
        plays.push_back({t, name});
    }
    return plays;
}

constexpr FormId kHorse = 0xFF000200;
constexpr FormId kBandit = 0xFF000201;
constexpr FormId kCart = 0x00103445;
constexpr FormId kChair = 0x000A0F2C;

// Puts the player at the origin and a second actor 300 units away, and runs one monitor on the
// fixture's virtual clock. The tests with a table of cases build their own world, log and runtime
// per row instead, so that nothing a row leaves behind reaches the next one.
class EffectMonitorTest : public testing::SimFixture {
protected:
    void SetUp() override {
        // Handedness is shared knowledge that lives outside the fixture's world, so it is set here
        // rather than inherited from whichever test ran before.
        UpdateKnowledge([&](GameKnowledge& knowledge) { knowledge.LeftHandedMode = 0; });
        world.PlacePlayer({0, 0, 0}, 0);
        world.PlaceReference(kBandit, {0, 300, 0}, 180, true);
    }

    // Starts the monitor (its passes for ever, hooks counted) at the current virtual time.
    void StartMonitor() {
        // The thread gets its own copy of the shared pointer instead of a reference to the
        // fixture. The detached loop never returns, so the counter has to stay alive for as long
        // as that thread may still use it.
        auto requests = hookRequests;
        runtime.SpawnDetached([requests] {
            EffectWatch watch([requests] { requests->fetch_add(1); });
            // The loop has neither an exit nor a wait of its own. The waiting happens inside Pass,
            // which is what lets WaitUntilQuiet return and makes AdvanceBy drive the passes,
            // normally 100 ms apart.
            for (;;) {
                watch.Pass();
            }
        });
        // Lets the first pass run to its wait before the test goes on. Tests rely on this: they
        // may check results of the pass at time 0 without advancing the clock.
        runtime.WaitUntilQuiet();
    }

    // Moves the player by `delta` halfway between passes, from `from` until `until`.
    static std::vector<Step> Moving(Point3 delta, int64_t from, int64_t until) {
        std::vector<Step> steps;
        for (int64_t t = from; t < until; t += 100) {
            steps.push_back({t, [delta](sim::SimWorld& w) { w.MovePlayerBy(delta); }});
        }
        return steps;
    }

    // Reads the plays back out of the log instead of intercepting them. A line "[2026-01-01
    // 00:00:01.100]\tevent :FallEffect" becomes {1100, "FallEffect"}. The hour is a literal 00 in
    // the pattern, so plays after the first virtual hour would not be found.
    Plays PlaysSoFar() const {
        Plays plays;
        for (const std::string& line : log.Lines()) {
            int minute = 0, second = 0, milli = 0, used = 0;
            // sscanf does not count %n in its result, and returns 3 as soon as the three numbers
            // are read, even if the text after them differs. Only when "event :" has matched too
            // is `used` written, so a value above 0 is what separates effect lines from other
            // timestamped lines.
            if (std::sscanf(line.c_str(), "[2026-01-01 00:%d:%d.%d]\tevent :%n", &minute, &second,
                            &milli, &used) == 3 &&
                used > 0) {
                // `used` is the offset just behind the colon, so the rest of the line is the
                // effect's name.
                plays.push_back({minute * 60000 + second * 1000 + milli, line.substr(used)});
            }
        }
        return plays;
    }

    // Atomic because the monitor's thread increments it while the test's thread reads it, and
    // shared because that thread keeps its own reference.
    std::shared_ptr<std::atomic<int>> hookRequests = std::make_shared<std::atomic<int>>(0);
};

// --- Hooks and the pause ---

TEST_F(EffectMonitorTest, HooksAreRequestedOnceAtTheFirstMainMenu) {
    // The monitor starts with the main menu closed, so ten passes go by without a request. The
    // menu opens at 1000 after that time's pass, and the pass by 1100 makes the request.
    StartMonitor();
    RunTimeline({{1000, [](sim::SimWorld&) {}}}, 1000);
    EXPECT_EQ(hookRequests->load(), 0);
    MenuStates.at("Main Menu").open.store(true);
    RunTimeline({}, 1100);
    EXPECT_EQ(hookRequests->load(), 1);
    // Closing and reopening the menu must not bring a second request: the watch remembers that it
    // has asked. The run goes on to 9000 so that many passes see the reopened menu.
    RunTimeline({{3000, [](sim::SimWorld&) { MenuStates.at("Main Menu").open.store(false); }},
                 {5000, [](sim::SimWorld&) { MenuStates.at("Main Menu").open.store(true); }}},
                9000);
    EXPECT_EQ(hookRequests->load(), 1);
}

TEST_F(EffectMonitorTest, HooksAreRequestedEvenWithoutAPlayer) {
    // Without the player's 3D a pass stops early and pauses. The request therefore has to be made
    // before that check, and already in the very first pass, since the clock is not advanced
    // before the count is read.
    world.Unload3D(kPlayerFormId);
    MenuStates.at("Main Menu").open.store(true);
    StartMonitor();
    EXPECT_EQ(hookRequests->load(), 1);
}

TEST_F(EffectMonitorTest, PauseMenusAndAMissingPlayerPauseForASecond) {
    // Standing 150 below the start's ground height: a fall on every pass that runs.
    world.PlacePlayer({0, 0, -150}, 0);
    // In the air the remembered ground height does not follow the player, so it stays at 0 and the
    // player stays 150 below it. Each pass that isn't paused then leaves a play, which makes the
    // plays a record of which passes ran.
    world.SetPlayerControllerState(ControllerState::kInAir);
    MenuStates.at("InventoryMenu").open.store(true);
    StartMonitor();
    RunTimeline(
        {
            {2500, [](sim::SimWorld&) { MenuStates.at("InventoryMenu").open.store(false); }},
            {3250, [](sim::SimWorld& w) { w.Unload3D(kPlayerFormId); }},
            {3750,
             [](sim::SimWorld& w) {
                 // The same height as before, so that the fall goes on once the player is back.
                 // Coming back at 3750 does not shorten the pause begun at 3300.
                 w.PlacePlayer({0, 0, -150}, 0);
             }},
            // "Dialogue Menu" does not pause the monitor.
            {5000, [](sim::SimWorld&) { MenuStates.at("Dialogue Menu").open.store(true); }},
        },
        5200);
    // Paused at 0, 1000, 2000; passes 3000, 3100, 3200; no 3D at 3300; passes from 4300.
    const Plays expected = [] {
        // A pause lasts its full second and is not cut short when its cause ends. The pass at 2000
        // still sees the menu and sleeps until 3000, although the menu closes at 2500. The missing
        // 3D seen at 3300 likewise delays the next pass to 4300.
        Plays plays = At("FallEffect", {3000, 3100, 3200});
        const Plays later = Every("FallEffect", 4300, 100, 5200);
        plays.insert(plays.end(), later.begin(), later.end());
        return plays;
    }();
    // The plays at 5100 and 5200 are the ones that show the dialogue menu, opened at 5000, being
    // ignored.
    EXPECT_EQ(PlaysSoFar(), expected);
}

// --- Falling ---

TEST_F(EffectMonitorTest, FallingPastAHundredUnits) {
    // `drop` is how far the player sinks at 1050, `extra` holds further changes that are merged
    // into the timeline, and `plays` is the full expected list up to 2500.
    struct Case {
        const char* name;
        float drop;
        std::vector<Step> extra;
        Plays plays;
    };
    // A landing between the passes at 1500 and 1600. The pass at 1600 still plays because it
    // compares the player's height with the old ground height before it takes over the new one;
    // from 1700 on the difference is 0.
    const auto landing = Step{
        1550, [](sim::SimWorld& w) { w.SetPlayerControllerState(ControllerState::kOnGround); }};
    // The rows at 101 and 100 fix the limit as strictly more than 100 units. In the loading row
    // the passes at 1100, 1200 and 1300 are silent while the flag is set, yet the ground height is
    // kept, so the fall is felt from 1400. Without a controller the pass at 1100 plays once, then
    // takes the new height as ground, so 1200 has nothing to report.
    const Case cases[] = {
        // Airborne from 1050: every pass from 1100 to the landing pass at 1600 plays.
        {"a drop of 150 until landing", 150, {landing}, Every("FallEffect", 1100, 100, 1600)},
        {"a drop of 101", 101, {landing}, Every("FallEffect", 1100, 100, 1600)},
        {"a drop of 100 is not a fall", 100, {landing}, {}},
        {"a drop of 90", 90, {landing}, {}},
        {"not in the two seconds after loading",
         150,
         {{1050, [](sim::SimWorld&) { Loading().Set(true); }},
          {1350, [](sim::SimWorld&) { Loading().Set(false); }},
          landing},
         Every("FallEffect", 1400, 100, 1600)},
        // Without a controller the player counts as standing: the ground follows the player.
        {"no controller",
         150,
         {{1050, [](sim::SimWorld& w) { w.SetPlayerControllerState(std::nullopt); }}},
         At("FallEffect", {1100})},
        {"jumping keeps the ground height too",
         150,
         {{1050, [](sim::SimWorld& w) { w.SetPlayerControllerState(ControllerState::kJumping); }},
          landing},
         Every("FallEffect", 1100, 100, 1600)},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Locals are destroyed in reverse order, so the runtime goes before the log, the host and
        // the world that its thread works with. Keep this order of declarations when adding to the
        // row's setup.
        sim::SimWorld rowWorld;
        rowWorld.PlacePlayer({0, 0, 0}, 0);
        ScopedGameHost useRowWorld{rowWorld};
        // The loading flag is not part of the row's world, so it has to be cleared by hand for
        // every row.
        Loading().Set(false);
        testing::LogCapture rowLog;
        VirtualRuntime rowRuntime;
        ScopedRuntime useRowTime{rowRuntime};
        rowRuntime.SpawnDetached([] {
            EffectWatch watch([] {});
            for (;;) {
                watch.Pass();
            }
        });
        rowRuntime.WaitUntilQuiet();
        // The drop is one step, state and movement together, so no pass can see the player lowered
        // but still standing. `drop` is copied into the closure, which runs later in the timeline.
        std::vector<Step> steps = {{1050, [drop = row.drop](sim::SimWorld& w) {
                                        w.SetPlayerControllerState(ControllerState::kInAir);
                                        w.MovePlayerBy({0, 0, -drop});
                                    }}};
        steps.insert(steps.end(), row.extra.begin(), row.extra.end());
        // The sort has to be stable: some extra steps share the time 1050 with the drop and must
        // come after it. In the row without a controller, the other order would let the drop set
        // the player in the air again and undo the step under test.
        std::stable_sort(steps.begin(), steps.end(),
                         [](const Step& a, const Step& b) { return a.at < b.at; });
        for (const Step& step : steps) {
            // AdvanceBy takes a length, not a point in time. The steps are sorted, so the
            // difference from the current time is never negative. Steps at 50 past the hundred
            // fall between two passes, which leaves no doubt about which pass sees them first.
            rowRuntime.AdvanceBy(step.at - rowRuntime.Now());
            step.change(rowWorld);
        }
        // Runs on well past the landing, so that plays which fail to stop would show up in the
        // list.
        rowRuntime.AdvanceBy(2500 - rowRuntime.Now());
        Plays plays;
        for (const std::string& line : rowLog.Lines()) {
            // The same reading as in PlaysSoFar, but from the row's own log.
            int minute = 0, second = 0, milli = 0, used = 0;
            if (std::sscanf(line.c_str(), "[2026-01-01 00:%d:%d.%d]\tevent :%n", &minute, &second,
                            &milli, &used) == 3 &&
                used > 0) {
                plays.push_back({minute * 60000 + second * 1000 + milli, line.substr(used)});
            }
        }
        EXPECT_EQ(plays, row.plays);
    }
}

TEST_F(EffectMonitorTest, TheFirstPassMeasuresFromGroundHeightZero) {
    // No ground height has been remembered before the first pass, and it counts as 0. A player who
    // starts at -200 therefore gets one play at 0, after which the ground height is the player's
    // own and the later passes stay silent.
    world.PlacePlayer({0, 0, -200}, 0);
    StartMonitor();
    RunTimeline({}, 500);
    EXPECT_EQ(PlaysSoFar(), At("FallEffect", {0}));
}

// --- Riding ---

TEST_F(EffectMonitorTest, RidingRhythmFollowsTheSpeed) {
    // `step` is the distance moved between two passes, `movement` the state word set before the
    // monitor starts, and `draws` the random numbers handed out first. `ride` is applied at 1000,
    // and the movement begins at 1050.
    struct Case {
        const char* name;
        float step;  // units per pass
        uint32_t movement;
        std::function<void(sim::SimWorld&)> ride;  // how the player rides, from 1000
        std::vector<int32_t> draws;
        Plays plays;  // up to 8000
    };
    auto mount = [](sim::SimWorld& w) { w.SetPlayerMounted(true); };
    auto cartFurniture = [](sim::SimWorld& w) { w.SetPlayerFurnitureBase(kCart); };
    auto chair = [](sim::SimWorld& w) { w.SetPlayerFurnitureBase(kChair); };
    // Sits the player in furniture that is not the cart, so that only the cart ride flag can make
    // this count as riding. The row with the chair alone is the counterpart without the flag.
    auto cartFlag = [](sim::SimWorld& w) {
        w.SetPlayerFurnitureBase(kChair);
        AnimationHooks().SetCartRide(true);
    };
    // The cart rows need this state as well as the furniture or the flag: the row that has the
    // cart's furniture but a movement word of 0 plays nothing.
    const uint32_t seated = MovementState::kSeated;
    // Moving from 1050 on; the pass at 1200 is the first whose history shows it.
    const Case cases[] = {
        // 30 / (70 / 35) = 15 passes to skip: every 16th pass.
        {.name = "slow at 70",
         .step = 70,
         .movement = MovementState::kRunning,
         .ride = mount,
         .draws = {},
         .plays = Every("HorseRidingSlow", 1200, 1600, 8000)},
        {.name = "slow at 35",
         .step = 35,
         .movement = 0,
         .ride = mount,
         .draws = {},
         .plays = Every("HorseRidingSlow", 1200, 3100, 8000)},
        // (3000 + 0) div 100 = 30, then (3000 + 150) div 100 = 31 passes to skip.
        {.name = "sprinting at 35",
         .step = 35,
         .movement = MovementState::kSprinting,
         .ride = mount,
         .draws = {0, 150},
         .plays = At("HorseRiding", {1200, 4300, 7500})},
        {.name = "sprinting at 70",
         .step = 70,
         .movement = MovementState::kSprinting,
         .ride = mount,
         .draws = {99, 100},
         .plays = At("HorseRiding", {1200, 2800, 4400, 6000, 7600})},
        // A gallop as the game sets it: sprinting is bit 8 of its word (commonlibvr
        // A/ActorState.h), running bit 7.
        {.name = "galloping as the game sets its bit 8",
         .step = 70,
         .movement = 1u << 8,
         .ride = mount,
         .draws = {99, 100},
         .plays = At("HorseRiding", {1200, 2800, 4400, 6000, 7600})},
        {.name = "running as the game sets its bit 7",
         .step = 70,
         .movement = 1u << 7,
         .ride = mount,
         .draws = {},
         .plays = Every("HorseRidingSlow", 1200, 1600, 8000)},
        {.name = "a step of 9 is too slow",
         .step = 9,
         .movement = MovementState::kRunning,
         .ride = mount,
         .draws = {},
         .plays = {}},
        {.name = "not mounted",
         .step = 70,
         .movement = MovementState::kRunning,
         .ride = [](sim::SimWorld&) {},
         .draws = {},
         .plays = {}},
        {.name = "the opening scene's cart",
         .step = 70,
         .movement = seated,
         .ride = cartFurniture,
         .draws = {},
         .plays = Every("HorseRidingSlow", 1200, 1600, 8000)},
        {.name = "seated while the cart animation runs",
         .step = 70,
         .movement = seated,
         .ride = cartFlag,
         .draws = {},
         .plays = Every("HorseRidingSlow", 1200, 1600, 8000)},
        {.name = "seated in other furniture",
         .step = 70,
         .movement = seated,
         .ride = chair,
         .draws = {},
         .plays = {}},
        {.name = "in the cart's furniture without sitting",
         .step = 70,
         .movement = 0,
         .ride = cartFurniture,
         .draws = {},
         .plays = {}},
        {.name = "through water",
         .step = 70,
         .movement = MovementState::kRunning,
         .ride =
             [](sim::SimWorld& w) {
                 w.SetPlayerMounted(true);
                 Water().Restore(true, false);
             },
         .draws = {},
         .plays = {}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        sim::SimWorld rowWorld;
        rowWorld.PlacePlayer({0, 0, 0}, 0);
        rowWorld.PlaceReference(kHorse, {0, 0, 0}, 0, true);
        // Set before the monitor starts and left alone, so the rows differ in the state word from
        // the first pass on, while the ride itself begins only at 1000.
        rowWorld.SetPlayerMovementState(row.movement);
        ScopedGameHost useRowWorld{rowWorld};
        // The cart ride flag and the water state live outside the row's world. The rows that set
        // them would otherwise change the outcome of the rows that follow.
        AnimationHooks().SetCartRide(false);
        Water().Restore(false, false);
        testing::LogCapture rowLog;
        VirtualRuntime rowRuntime;
        ScopedRuntime useRowTime{rowRuntime};
        // Scripted before the thread is spawned, so that the monitor's first draw already comes
        // from the row's list.
        rowRuntime.ScriptRandomDraws(row.draws);
        rowRuntime.SpawnDetached([] {
            EffectWatch watch([] {});
            for (;;) {
                watch.Pass();
            }
        });
        rowRuntime.WaitUntilQuiet();
        // The first ten passes see a player who neither moves nor rides. That fills the position
        // history with a standing player, so the first play depends on the row's movement and not
        // on the default used while the history is short.
        rowRuntime.AdvanceBy(1000);
        row.ride(rowWorld);
        // Moves at 1050, 1150 and so on up to 7950, halfway between passes. Every pass from 1100
        // on thus sees exactly one more step, and the speed stays constant.
        for (int64_t t = 1050; t < 8000; t += 100) {
            rowRuntime.AdvanceBy(t - rowRuntime.Now());
            rowWorld.MovePlayerBy({0, row.step, 0});
        }
        rowRuntime.AdvanceBy(8000 - rowRuntime.Now());
        Plays plays;
        for (const std::string& line : rowLog.Lines()) {
            int minute = 0, second = 0, milli = 0, used = 0;
            if (std::sscanf(line.c_str(), "[2026-01-01 00:%d:%d.%d]\tevent :%n", &minute, &second,
                            &milli, &used) == 3 &&
                used > 0) {
                plays.push_back({minute * 60000 + second * 1000 + milli, line.substr(used)});
            }
        }
        EXPECT_EQ(plays, row.plays);
        // Also proves that the sprinting rows really drew their numbers: a rhythm that came out
        // right without using the draws would leave some of the script over.
        EXPECT_EQ(rowRuntime.ScriptedDrawsLeft(), 0u);
    }
}

TEST_F(EffectMonitorTest, AStandingRiderFeelsNothingOnceTheHistoryIsStill) {
    // Mounted but never moved, so the only possible source of a play is the default step used
    // before the history is full.
    world.SetPlayerMounted(true);
    StartMonitor();
    // The first passes lack a full history and count as moving at the default step 25: one
    // slow play at 0, then about 42 passes to skip, by which time the history shows the player
    // standing still.
    RunTimeline({}, 10000);
    // 30 / (25 / 35) gives 42 passes to skip, so a second play would be due at about 4300. Running
    // to 10000 covers that point with room to spare.
    EXPECT_EQ(PlaysSoFar(), At("HorseRidingSlow", {0}));
}

// --- Magic visuals ---

constexpr FormId kHealArt = 0x600;
// The ids are arbitrary, since the feedback is chosen by model path, but the log prints them in
// hexadecimal and one expected line below spells out 603.
constexpr FormId kFireCloakArt = 0x601;
constexpr FormId kSwordFireArt = 0x602;
constexpr FormId kGreybeardArt = 0x603;
constexpr FormId kTravelArt = 0x604;
constexpr FormId kShaderArt = 0x605;
constexpr FormId kFrostArt = 0x606;

// The art objects of the visuals below.
void AddArts(sim::SimWorld& world) {
    // The last argument is the art's type. Type 1 is what the monitor accepts as a magic hit
    // effect.
    world.AddArtObject(kHealArt, "Magic\\HealTargetFX.nif", 1);
    // Blanks, a tab and capitals are deliberate: the path has to be trimmed and put in lower case
    // before it is matched, and comes out as "magic\flamecloak01.nif".
    world.AddArtObject(kFireCloakArt, "  Magic\\FlameCloak01.NIF\t", 1);
    world.AddArtObject(kSwordFireArt, "Weapons\\SwordFireEnchant.nif", 1);
    world.AddArtObject(kGreybeardArt, "Magic\\GreybeardPowerAbsorb.nif", 1);
    world.AddArtObject(kTravelArt, "Magic\\TravelFX.nif", 1);
    // Type 0 with a path that would otherwise be matched as frost, so a silent result can come
    // only from the type.
    world.AddArtObject(kShaderArt, "Magic\\FrostShader.nif", 0);
    world.AddArtObject(kFrostArt, "Magic\\FrostBodyFX.nif", 1);
}

// Adds the art objects and a running monitor to the fixture, plus builders for timeline steps. The
// art objects are registered before the monitor starts, so a visual can be looked up as soon as it
// is added.
class MagicVisuals : public EffectMonitorTest {
protected:
    void SetUp() override {
        EffectMonitorTest::SetUp();
        AddArts(world);
        StartMonitor();
    }

    static std::function<void(sim::SimWorld&)> Add(uint32_t effectId, FormId art,
                                                   FormId target = kPlayerFormId,
                                                   FormId aimAt = 0) {
        // Captures by value, because the step runs long after this call and its parameters are
        // gone.
        return [=](sim::SimWorld& w) {
            w.AddVisualEffect(
                {.effectId = effectId, .artObject = art, .target = target, .aimAtTarget = aimAt});
        };
    }
    static std::function<void(sim::SimWorld&)> Finish(uint32_t effectId) {
        return [=](sim::SimWorld& w) { w.FinishVisualEffect(effectId); };
    }
    // One visual ends and another begins between two passes: the list keeps its length.
    static std::function<void(sim::SimWorld&)> Replace(uint32_t finished, uint32_t effectId,
                                                       FormId art) {
        // Both changes happen in one step, so no pass sees the shorter list between them. A
        // monitor that compared only the length of the list would miss the new visual.
        return [=](sim::SimWorld& w) {
            w.FinishVisualEffect(finished);
            w.AddVisualEffect({.effectId = effectId, .artObject = art, .target = kPlayerFormId});
        };
    }

    // Builds the expected log line for a visual that is on the player or aimed at the player.
    // `target` and `aimAt` are reference handles, not form ids, and the model path is expected as
    // registered, not in its trimmed lower case form.
    std::string OnPlayerLine(uint32_t effectId, FormId art, const char* model, uint32_t target,
                             uint32_t aimAt) {
        char text[512];
        std::snprintf(text, sizeof text,
                      "ON PLAYER: Currently active magic effectId: %x ArtObjectFormID: %x Model: "
                      "%s - TargetRef:%x AimAtTargetRef:%x PlayerHandle:%x",
                      effectId, art, model, target, aimAt, world.ReferenceHandleOf(kPlayerFormId));
        return text;
    }
};

// A feedback thread plays, waits its pause, then checks that the visual is still there before it
// plays again. The rows follow this through the log, with a world and a monitor of their own; the
// fixture's own clock is not advanced here.
TEST_F(MagicVisuals, AVisualEffectsThreadPlaysWhileTheVisualLasts) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        Plays plays;
        std::vector<std::string> processing;  // "Processing Visual Effect: ..." paths
    };
    // Healing that lasts stops after three plays, with none at 3100. Finished at 900, it fails the
    // check at 1100 and has played once; finished at 1500, it passes that check and fails the one
    // at 2100. In the replacement row the change at 250 is found by the pass at 300, so the heal
    // plays at 300, 1300 and 2300.
    const Case cases[] = {
        // Scanned at 100; healing pauses 1000 ms.
        {"healing that lasts",
         {{50, Add(1, kHealArt)}},
         At("MagicRestoration", {100, 1100, 2100}),
         {"magic\\healtargetfx.nif"}},
        {"healing finished by the first check",
         {{50, Add(1, kHealArt)}, {900, Finish(1)}},
         At("MagicRestoration", {100}),
         {"magic\\healtargetfx.nif"}},
        {"healing finished before the third play",
         {{50, Add(1, kHealArt)}, {1500, Finish(1)}},
         At("MagicRestoration", {100, 1100}),
         {"magic\\healtargetfx.nif"}},
        // A trimmed path with "flam" and "cloak"; 500 ms apart.
        {"a fire cloak",
         {{50, Add(1, kFireCloakArt)}},
         At("EnvironmentalFireCloak", {100, 600, 1100}),
         {"magic\\flamecloak01.nif"}},
        {"aimed at the player",
         {{50, Add(1, kFrostArt, kBandit, kPlayerFormId)}},
         At("EnvironmentalFrost", {100, 600, 1100}),
         {"magic\\frostbodyfx.nif"}},
        {"travel plays once",
         {{50, Add(1, kTravelArt)}},
         At("TravelEffect", {100}),
         {"magic\\travelfx.nif"}},
        {"a sword that burns is ignored", {{50, Add(1, kSwordFireArt)}}, {}, {}},
        {"on another actor", {{50, Add(1, kFireCloakArt, kBandit)}}, {}, {}},
        {"Greybeard power absorbed anywhere",
         {{50, Add(1, kGreybeardArt, kBandit)}},
         At("GreybeardPowerAbsorb", {100, 600, 1100}),
         {"magic\\greybeardpowerabsorb.nif"}},
        {"an art that is no magic hit effect", {{50, Add(1, kShaderArt)}}, {}, {}},
        {"seen once, even when the list changes",
         {{50, Add(1, kTravelArt)}, {250, Add(2, kTravelArt, kBandit)}, {450, Finish(2)}},
         At("TravelEffect", {100}),
         {"magic\\travelfx.nif"}},
        // The list empties and grows back to the count of the last scan: still seen.
        {"a second visual after the first ended",
         {{50, Add(1, kTravelArt)}, {250, Finish(1)}, {450, Add(2, kTravelArt)}},
         At("TravelEffect", {100, 500}),
         {"magic\\travelfx.nif", "magic\\travelfx.nif"}},
        // Same length, other entries: the heal that took the travel's place is felt.
        {"a visual replacing another between two passes",
         {{50, Add(1, kTravelArt)}, {250, Replace(1, 2, kHealArt)}},
         testing::Join({At("TravelEffect", {100}), At("MagicRestoration", {300, 1300, 2300})}),
         {"magic\\travelfx.nif", "magic\\healtargetfx.nif"}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        sim::SimWorld rowWorld;
        rowWorld.PlacePlayer({0, 0, 0}, 0);
        // The second actor is placed before any visual is added, so that visuals on it have a
        // reference to point to.
        rowWorld.PlaceReference(kBandit, {0, 300, 0}, 180, true);
        AddArts(rowWorld);
        ScopedGameHost useRowWorld{rowWorld};
        testing::LogCapture rowLog;
        VirtualRuntime rowRuntime;
        ScopedRuntime useRowTime{rowRuntime};
        rowRuntime.SpawnDetached([] {
            EffectWatch watch([] {});
            for (;;) {
                watch.Pass();
            }
        });
        rowRuntime.WaitUntilQuiet();
        // These steps are not sorted, unlike those of the falling test, so a row must list them in
        // rising time.
        for (const Step& step : row.steps) {
            rowRuntime.AdvanceBy(step.at - rowRuntime.Now());
            step.change(rowWorld);
        }
        // The latest play of any row is at 2300, and its pause is over at 3300. By 5000 the
        // feedback threads have had time to end, which the thread count below depends on.
        rowRuntime.AdvanceBy(5000 - rowRuntime.Now());
        Plays plays;
        std::vector<std::string> processing;
        for (const std::string& line : rowLog.Lines()) {
            int minute = 0, second = 0, milli = 0, used = 0;
            if (std::sscanf(line.c_str(), "[2026-01-01 00:%d:%d.%d]\tevent :%n", &minute, &second,
                            &milli, &used) == 3 &&
                used > 0) {
                plays.push_back({minute * 60000 + second * 1000 + milli, line.substr(used)});
            }
            const std::string prefix = "Processing Visual Effect: ";
            // Searching backwards from position 0 can match only at the start of the line, so this
            // is a test for the prefix. These lines carry no timestamp in front, unlike the effect
            // lines.
            if (line.rfind(prefix, 0) == 0) {
                processing.push_back(line.substr(prefix.size()));
            }
        }
        EXPECT_EQ(plays, row.plays);
        EXPECT_EQ(processing, row.processing);
        // Every feedback thread has ended; only the monitor is left.
        EXPECT_EQ(rowRuntime.LiveThreads(), 1u);
    }
}

TEST_F(MagicVisuals, TheScanLogsWhatItStartsAndRunsEveryPassWhileTheListHoldsAny) {
    // The log shows reference handles rather than form ids, so they are looked up here for the
    // expected lines.
    const uint32_t banditHandle = world.ReferenceHandleOf(kBandit);
    const uint32_t playerHandle = world.ReferenceHandleOf(kPlayerFormId);
    // The visuals arrive 100 ms apart, each between two passes, so each is new to a different
    // scan. All of them last to the end, and the list is never empty again after 50.
    RunTimeline(
        {
            {50, Add(1, kSwordFireArt)},
            {150, Add(2, kGreybeardArt, kBandit)},
            {250, Add(3, kFireCloakArt, kBandit)},  // another actor's cloak: no line
            {350, Add(4, kFrostArt, kBandit, kPlayerFormId)},
        },
        3000);
    char environment[512];
    std::snprintf(environment, sizeof environment,
                  "Environment: currently active magic effectId: 2 ArtObjectFormID: 603 Model: "
                  "Magic\\GreybeardPowerAbsorb.nif - TargetRef:%x AimAtTargetRef:0",
                  banditHandle);
    // The burning sword is logged as being on the player but has no processing line, because its
    // path is ignored. The Greybeard visual is on the other actor and gets an environment line
    // instead, and still starts its feedback.
    const std::vector<std::string> expected = {
        OnPlayerLine(1, kSwordFireArt, "Weapons\\SwordFireEnchant.nif", playerHandle, 0),
        environment,
        "Processing Visual Effect: magic\\greybeardpowerabsorb.nif",
        OnPlayerLine(4, kFrostArt, "Magic\\FrostBodyFX.nif", banditHandle, playerHandle),
        "Processing Visual Effect: magic\\frostbodyfx.nif",
    };
    // A feedback thread logs beside the monitor, so only the set of lines is fixed.
    std::vector<std::string> lines = OwnLines();
    std::vector<std::string> sortedExpected = expected;
    std::sort(lines.begin(), lines.end());
    std::sort(sortedExpected.begin(), sortedExpected.end());
    EXPECT_EQ(lines, sortedExpected);
    // One scan per pass while the list holds anything (from 100 to 3000), none before: the
    // processed identifiers, not the scans, keep each visual to one start.
    EXPECT_EQ(world.VisualEffectScans(), 30u);
}

TEST_F(MagicVisuals, EntriesTheCastsRefusePlayNothing) {
    RunTimeline(
        {{50,
          [](sim::SimWorld& w) {
              // Two entries that can't be used: one is no model reference effect, the other has no
              // art object. Skipping them must not end the scan, or the valid visual added later
              // behind them would never be reached.
              w.AddVisualEffect({.effectId = 1,
                                 .artObject = kTravelArt,
                                 .target = kPlayerFormId,
                                 .modelReferenceEffect = false});
              w.AddVisualEffect({.effectId = 2, .artObject = 0, .target = kPlayerFormId});
          }},
         // Every pass tries the refused entries again, and plays the third once it is there.
         {250, Add(3, kTravelArt)}},
        1000);
    // The third visual has the same art as the first refused one, so the single play at 300 also
    // shows that refusal depends on the entry and not on its art.
    EXPECT_EQ(PlaysSoFar(), At("TravelEffect", {300}));
    // The refused entries stay in the list and keep it from being empty, so each pass from 100 to
    // 1000 scans it: ten in all.
    EXPECT_EQ(world.VisualEffectScans(), 10u);
}

TEST(VisualEffectClassification, TheTableByModelPath) {
    // `ignored` and an empty `name` are different results: an ignored path is rejected outright,
    // while a path that matches nothing is not ignored but has no feedback. Both have 0 plays and
    // no pause. Where there is a name, `plays` is the most a feedback thread plays and `pauseMs`
    // the wait between plays.
    struct Case {
        const char* path;  // trimmed, lower case
        bool leftHanded;
        bool ignored;
        const char* name;
        int plays;
        int64_t pauseMs;
    };
    // Many paths contain several matching words, and these rows fix which one wins. "weaponfire"
    // is ignored before fire is considered, "travelfire" and "summonfire" go by their first word,
    // and "firecloak" is a cloak and not plain fire. "campfire01" and "cookfire" get nothing,
    // while "campfireburning" counts as fire. In left-handed mode the "handl" and "handr" models
    // swap sides.
    const Case cases[] = {
        {.path = "magic\\po3_fire.nif",
         .leftHanded = false,
         .ignored = true,
         .name = "",
         .plays = 0,
         .pauseMs = 0},
        {.path = "magic\\vibrantfire.nif",
         .leftHanded = false,
         .ignored = true,
         .name = "",
         .plays = 0,
         .pauseMs = 0},
        {.path = "magic\\conduitshock.nif",
         .leftHanded = false,
         .ignored = true,
         .name = "",
         .plays = 0,
         .pauseMs = 0},
        {.path = "magic\\cste_frost.nif",
         .leftHanded = false,
         .ignored = true,
         .name = "",
         .plays = 0,
         .pauseMs = 0},
        {.path = "magic\\weaponfire.nif",
         .leftHanded = false,
         .ignored = true,
         .name = "",
         .plays = 0,
         .pauseMs = 0},
        {.path = "magic\\axeflame.nif",
         .leftHanded = false,
         .ignored = true,
         .name = "",
         .plays = 0,
         .pauseMs = 0},
        {.path = "magic\\swordfire.nif",
         .leftHanded = false,
         .ignored = true,
         .name = "",
         .plays = 0,
         .pauseMs = 0},
        {.path = "magic\\daggerpoison.nif",
         .leftHanded = false,
         .ignored = true,
         .name = "",
         .plays = 0,
         .pauseMs = 0},
        {.path = "magic\\macefrost.nif",
         .leftHanded = false,
         .ignored = true,
         .name = "",
         .plays = 0,
         .pauseMs = 0},
        {.path = "dlc01\\dlc1snowelftelekinesishandl.nif",
         .leftHanded = false,
         .ignored = false,
         .name = "PlayerSpellWardLeft",
         .plays = 3,
         .pauseMs = 500},
        {.path = "dlc01\\dlc1snowelftelekinesishandl.nif",
         .leftHanded = true,
         .ignored = false,
         .name = "PlayerSpellWardRight",
         .plays = 3,
         .pauseMs = 500},
        {.path = "dlc01\\dlc1snowelftelekinesishandr.nif",
         .leftHanded = false,
         .ignored = false,
         .name = "PlayerSpellWardRight",
         .plays = 3,
         .pauseMs = 500},
        {.path = "dlc01\\dlc1snowelftelekinesishandr.nif",
         .leftHanded = true,
         .ignored = false,
         .name = "PlayerSpellWardLeft",
         .plays = 3,
         .pauseMs = 500},
        {.path = "magic\\healtargetfx.nif",
         .leftHanded = false,
         .ignored = false,
         .name = "MagicRestoration",
         .plays = 3,
         .pauseMs = 1000},
        {.path = "magic\\healcontargetfx.nif",
         .leftHanded = false,
         .ignored = false,
         .name = "MagicRestoration",
         .plays = 3,
         .pauseMs = 1000},
        {.path = "magic\\greybeardpowerabsorb.nif",
         .leftHanded = false,
         .ignored = false,
         .name = "GreybeardPowerAbsorb",
         .plays = 3,
         .pauseMs = 500},
        {.path = "magic\\dragonpowerabsorb.nif",
         .leftHanded = false,
         .ignored = false,
         .name = "DragonSoul",
         .plays = 3,
         .pauseMs = 500},
        {.path = "magic\\travelfire.nif",
         .leftHanded = false,
         .ignored = false,
         .name = "TravelEffect",
         .plays = 1,
         .pauseMs = 0},
        {.path = "magic\\summonfire.nif",
         .leftHanded = false,
         .ignored = false,
         .name = "Teleport",
         .plays = 1,
         .pauseMs = 0},
        {.path = "magic\\firecloak.nif",
         .leftHanded = false,
         .ignored = false,
         .name = "EnvironmentalFireCloak",
         .plays = 3,
         .pauseMs = 500},
        {.path = "magic\\flamecastbodyfx.nif",
         .leftHanded = false,
         .ignored = false,
         .name = "EnvironmentalFireCloak",
         .plays = 3,
         .pauseMs = 500},
        {.path = "magic\\fireball.nif",
         .leftHanded = false,
         .ignored = false,
         .name = "EnvironmentalFire",
         .plays = 3,
         .pauseMs = 500},
        {.path = "effects\\campfire01.nif",
         .leftHanded = false,
         .ignored = false,
         .name = "",
         .plays = 0,
         .pauseMs = 0},
        {.path = "effects\\cookfire.nif",
         .leftHanded = false,
         .ignored = false,
         .name = "",
         .plays = 0,
         .pauseMs = 0},
        {.path = "effects\\campfireburning.nif",
         .leftHanded = false,
         .ignored = false,
         .name = "EnvironmentalFire",
         .plays = 3,
         .pauseMs = 500},
        {.path = "magic\\flames.nif",
         .leftHanded = false,
         .ignored = false,
         .name = "EnvironmentalFire",
         .plays = 3,
         .pauseMs = 500},
        {.path = "magic\\frostcloak.nif",
         .leftHanded = false,
         .ignored = false,
         .name = "EnvironmentalFrostCloak",
         .plays = 3,
         .pauseMs = 500},
        {.path = "magic\\icespike.nif",
         .leftHanded = false,
         .ignored = false,
         .name = "EnvironmentalFrost",
         .plays = 3,
         .pauseMs = 500},
        {.path = "magic\\freezing.nif",
         .leftHanded = false,
         .ignored = false,
         .name = "EnvironmentalFrost",
         .plays = 3,
         .pauseMs = 500},
        {.path = "magic\\shockcloak.nif",
         .leftHanded = false,
         .ignored = false,
         .name = "EnvironmentalElectricCloak",
         .plays = 3,
         .pauseMs = 500},
        {.path = "magic\\electricbody.nif",
         .leftHanded = false,
         .ignored = false,
         .name = "EnvironmentalElectric",
         .plays = 3,
         .pauseMs = 500},
        {.path = "magic\\lightningbolt.nif",
         .leftHanded = false,
         .ignored = false,
         .name = "EnvironmentalElectric",
         .plays = 3,
         .pauseMs = 500},
        {.path = "magic\\poisoncloak.nif",
         .leftHanded = false,
         .ignored = false,
         .name = "EnvironmentalPoison",
         .plays = 3,
         .pauseMs = 500},
        {.path = "magic\\paralyze.nif",
         .leftHanded = false,
         .ignored = false,
         .name = "",
         .plays = 0,
         .pauseMs = 0},
    };
    for (const Case& row : cases) {
        // The hand models are listed twice with the same path, so the trace needs the handedness
        // to tell the rows apart.
        SCOPED_TRACE(std::string(row.path) + (row.leftHanded ? " left-handed" : ""));
        const VisualFeedbackChoice choice = ClassifyVisualEffect(row.path, row.leftHanded);
        EXPECT_EQ(choice.ignored, row.ignored);
        EXPECT_EQ(choice.name, row.name);
        EXPECT_EQ(choice.plays, row.plays);
        EXPECT_EQ(choice.pauseMs, row.pauseMs);
    }
}

// --- All four monitors, with the world changing under them ---

TEST(Monitors, ManyPassesWhileAnotherThreadChangesTheWorld) {
    // The menu flags are shared by all tests in the process. One left open by an earlier test
    // could keep the effect monitor paused and make this run prove little.
    for (const auto& [name, flag] : MenuStates) {
        flag.open.store(false);
    }
    sim::SimWorld world;
    world.PlacePlayer({0, 0, 0}, 0);
    world.AddArtObject(kHealArt, "Magic\\HealTargetFX.nif", 1);
    // A wall, a stretch of water, a healing art and a mount give the monitors something to find,
    // so that the changes below reach more than their early exits.
    world.AddStatic(0x301, "PowerWordWall.nif");
    world.AddCellReference(0xC1, 0xFF000100, 0x301, {0, 600, 0});
    world.SetPlayerCell(0xC1);
    world.AddWaterObject({{{0, 0, 95}, {1000, 1000, 5}}});
    world.SetPlayerMounted(true);
    ScopedGameHost useWorld{world};
    testing::LogCapture log;
    VirtualRuntime runtime;
    ScopedRuntime useVirtualTime{runtime};
    StartMonitors([] {});
    runtime.WaitUntilQuiet();
    EXPECT_EQ(runtime.LiveThreads(), 4u);

    // The game's own thread changes everything the monitors read while they run.
    std::atomic<bool> stop{false};
    // A real thread, not one of the virtual runtime, so its changes truly overlap with the passes
    // and are not lined up with virtual time. It uses the test's locals by reference, so it has to
    // be joined before they go out of scope.
    std::thread game([&] {
        uint32_t effectId = 1;
        for (int i = 0; !stop.load(); ++i) {
            world.SetPlayerHealth(static_cast<float>(i % 30), 100);
            // The player swings 40 units back and forth, and on every seventh round drops another
            // 150 that is never taken back. That leaves both movement and falls to be noticed.
            world.MovePlayerBy({0, (i % 2) ? 40.0f : -40.0f, (i % 7) ? 0.0f : -150.0f});
            world.SetPlayerMovementState(i % 3 ? MovementState::kRunning : 0);
            world.SetPlayerUnderwater(i % 5 == 0);
            world.SetPlayerControllerState(i % 4 ? ControllerState::kOnGround
                                                 : ControllerState::kInAir);
            // Every eleventh round moves the player to a cell in which nothing has been placed,
            // then back to the one with the wall.
            world.SetPlayerCell(i % 11 ? 0xC1 : 0xC2);
            // Capped at 40 visuals, because the number of rounds depends on the machine's speed.
            // Without a limit the list, and the feedback threads started from it, could grow with
            // every round.
            if (i % 3 == 0 && effectId <= 40) {
                world.AddVisualEffect(
                    {.effectId = effectId++, .artObject = kHealArt, .target = kPlayerFormId});
            }
            // Ends the newest visual, which may be one that has already ended: once the cap is
            // reached, id 40 is finished over and over. Others, such as id 3, are never finished,
            // so the list holds both short and lasting visuals.
            if (i % 5 == 0) {
                world.FinishVisualEffect(effectId - 1);
            }
            std::this_thread::yield();
        }
    });
    // One virtual minute in steps of 100 ms, so that the passes are spread between the other
    // thread's changes rather than run off in one long advance.
    for (int i = 0; i < 600; ++i) {
        runtime.AdvanceBy(100);
    }
    // The world has to stop changing before the last advance, or new visuals could still start
    // feedback threads and upset the final count. Joining is also required before the thread
    // object is destroyed, since destroying a joinable std::thread ends the program.
    stop.store(true);
    game.join();
    // Every feedback thread ends within its three plays; then only the four monitors are left.
    runtime.AdvanceBy(5000);
    EXPECT_EQ(runtime.LiveThreads(), 4u);
    // Which effects are played depends on how the threads happen to interleave, so the test asks
    // only that something was logged.
    EXPECT_FALSE(log.Lines().empty());
}

}  // namespace
}  // namespace SkyrimVR_Korvane
