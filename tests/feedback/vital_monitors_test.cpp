// The heartbeat, word wall and swim monitors, run as the plugin runs them (their endless thread
// bodies on runtime threads) against timelines of the simulated world, in virtual time. Plays are
// read back from the effect lines that playback writes, whose time stamps carry the virtual time.

#include "feedback/vital_monitors.h"
#include "game/game_knowledge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "game/startup_state.h"
#include "host/host_context.h"
#include "runtime/virtual_runtime.h"
#include "sim/host/sim_world.h"
#include "tests/support/log_capture.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/timed_plays.h"

namespace SkyrimVR_Korvane {
namespace {

using testing::Every;
using testing::Join;
using testing::Play;
using testing::Plays;
using testing::Step;

// The ids fall into cells, base objects and placed references. A word wall is told by its base, so
// the tests always name a reference by kWall, kRock or kLateWall and give it one of the two bases
// separately.
constexpr FormId kCell = 0xC1;
constexpr FormId kOtherCell = 0xC2;
constexpr FormId kWallBase = 0x301;
constexpr FormId kRockBase = 0x302;
constexpr FormId kWall = 0xFF000100;
constexpr FormId kRock = 0xFF000101;
constexpr FormId kLateWall = 0xFF000102;

// The fixture shared by all three monitors. Tests start a monitor with Run, change the world at
// set times, then compare the log as a list of (time, name) pairs.
class VitalMonitors : public testing::SimFixture {
protected:
    void SetUp() override {
        // With 22 s of breath the drowning effect is due once more than 20 s have passed under
        // water. The drowning test overwrites this for each of its rows.
        UpdateKnowledge([&](GameKnowledge& knowledge) { knowledge.SwimBreathLimit = 22.0; });
        // The player's feet at z 0 and the display at z 120 (the standard rig).
        world.PlacePlayer({0, 0, 0}, 0);
    }

    // Starts `body` on a runtime thread at the current virtual time, plays `steps` (times
    // absolute) and runs on to `end`.
    void Run(void (*body)(), const std::vector<Step>& steps, int64_t end) {
        // The monitor body never returns, so it is started detached and nothing joins it.
        runtime.SpawnDetached(body);
        // Lets the monitor finish its first pass before the clock moves. That is why the tests can
        // expect plays at time 0, and why the first step cannot slip in ahead of that pass.
        runtime.WaitUntilQuiet();
        RunTimeline(steps, end);
    }

    // Every play line of the log: "[2026-01-01 HH:MM:SS.mmm]\tevent :NAME".
    Plays PlaysSoFar() const {
        Plays plays;
        for (const std::string& line : log.Lines()) {
            int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, milli = 0;
            int used = 0;
            // sscanf leaves %n out of its return value, and it already returns 7 once the time
            // stamp has matched. Only a non-zero `used` proves that "event :" matched too, so both
            // conditions are needed to reject other stamped lines.
            if (std::sscanf(line.c_str(), "[%d-%d-%d %d:%d:%d.%d]\tevent :%n", &year, &month, &day,
                            &hour, &minute, &second, &milli, &used) == 7 &&
                used > 0) {
                // Milliseconds since the start of the month: "[2026-01-01 00:00:03.428]" gives 3 *
                // 1000 + 428 = 3428. Year and month are read only to get past them. The cast comes
                // first so that the whole sum is done in 64 bits.
                const int64_t at =
                    ((static_cast<int64_t>(day - 1) * 24 + hour) * 60 + minute) * 60000 +
                    second * 1000 + milli;
                // `used` is the offset just after "event :", so the rest of the line is the
                // effect's name.
                plays.push_back({at, line.substr(static_cast<size_t>(used))});
            }
        }
        return plays;
    }
};

// --- Heartbeat ---

TEST_F(VitalMonitors, HeartbeatFollowsTheHealthThresholds) {
    using Lines = std::vector<std::string>;
    // One health reading with what the monitor must do with it: the timed plays, and the other log
    // lines, one for each series begun.
    struct Case {
        const char* name;
        float current;
        float maximum;
        Plays plays;  // before 5990 ms
        Lines lines;
    };
    // The limits are strict: 20 of 100 is not under a fifth and stays silent, and 50 of 500 is not
    // under a tenth and keeps the slow beat. Every includes its end time when a beat falls on it,
    // so 0 to 2568 in steps of 428 is 7 beats. The next series follows one beat later, at 7 * 428
    // = 2996.
    const Case cases[] = {
        {.name = "full", .current = 100, .maximum = 100, .plays = {}, .lines = {}},
        {.name = "exactly a fifth", .current = 20, .maximum = 100, .plays = {}, .lines = {}},
        {.name = "19 percent: 4 beats 750 ms apart, series after series",
         .current = 19,
         .maximum = 100,
         .plays = Every("HeartBeat", 0, 750, 5990),
         .lines = {"Low Health Effect", "Low Health Effect"}},
        {.name = "exactly a tenth is still the slow beat",
         .current = 50,
         .maximum = 500,
         .plays = Every("HeartBeat", 0, 750, 5990),
         .lines = {"Low Health Effect", "Low Health Effect"}},
        {.name = "9 percent: 7 beats 428 ms apart, series after series",
         .current = 9,
         .maximum = 100,
         .plays =
             Join({Every("HeartBeatFast", 0, 428, 2568), Every("HeartBeatFast", 2996, 428, 5564)}),
         .lines = {"Very Low Health Effect", "Very Low Health Effect"}},
        {.name = "no maximum plays nothing", .current = 0, .maximum = 0, .plays = {}, .lines = {}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Each row has its own world, log and runtime, so its clock starts at 0 and no monitor of
        // an earlier row can add plays. The world is declared first and so destroyed last, after
        // the runtime whose thread reads it.
        sim::SimWorld rowWorld;
        rowWorld.PlacePlayer({0, 0, 0}, 0);
        rowWorld.SetPlayerHealth(row.current, row.maximum);
        // From here to the end of the row the monitor sees rowWorld in place of the fixture's
        // world.
        ScopedGameHost useRowWorld{rowWorld};
        testing::LogCapture rowLog;
        VirtualRuntime rowRuntime;
        ScopedRuntime useRowTime{rowRuntime};
        rowRuntime.SpawnDetached(HealthMonitor);
        // 5990 ms holds exactly two series at either speed: a third would start at 2 * 3000 = 6000
        // for the slow beat and at 2 * 2996 = 5992 for the fast one.
        rowRuntime.AdvanceBy(5990);
        // Read back through a log of this row alone.
        Plays plays;
        Lines lines;
        for (const std::string& line : rowLog.Lines()) {
            int used = 0, second = 0, milli = 0, minute = 0;
            // The date and the hour are fixed text here, as a row lasts under six seconds, so only
            // three conversions count. As in PlaysSoFar, `used` shows that the text after the
            // stamp matched.
            if (std::sscanf(line.c_str(), "[2026-01-01 00:%d:%d.%d]\tevent :%n", &minute, &second,
                            &milli, &used) == 3 &&
                used > 0) {
                plays.push_back({minute * 60000 + second * 1000 + milli, line.substr(used)});
            } else if (line.find_first_not_of('-') != std::string::npos) {
                lines.push_back(line);
            }
        }
        EXPECT_EQ(plays, row.plays);
        EXPECT_EQ(lines, row.lines);
    }
}

TEST_F(VitalMonitors, HealthIsCheckedEveryThreeSecondsAndNotWithoutThePlayer) {
    // A change takes effect only at the next check. One check follows another by 3000 ms when
    // healthy or without 3D, and by the length of the series when one plays: 7 * 428 = 2996, hence
    // 3000 to 5996.
    Run(HealthMonitor,
        {
            // Noticed at the next check, at 3000.
            {1000, [](sim::SimWorld& w) { w.SetPlayerHealth(5, 100); }},
            // The series under way finishes; the check after it finds health restored.
            {4000, [](sim::SimWorld& w) { w.SetPlayerHealth(100, 100); }},
            // Without 3D nothing plays, whatever the health.
            {9000,
             [](sim::SimWorld& w) {
                 // Set just after the check at 8996, so the one at 11996 is the first to meet low
                 // health, and it finds no 3D.
                 w.SetPlayerHealth(5, 100);
                 w.Unload3D(kPlayerFormId);
             }},
            {13000,
             [](sim::SimWorld& w) {
                 // Placing the player brings the 3D back while health is still 5 of 100. The check
                 // at 14996 therefore plays, and only one beat fits before 15000, the next being
                 // due at 15424.
                 w.PlacePlayer({0, 0, 0}, 0);
             }},
        },
        15000);
    // Checks at 0 (healthy), 3000 (a fast series to 5996), 5996 (healthy), 8996 (healthy),
    // 11996 (no 3D), 14996 (a fast series).
    EXPECT_EQ(PlaysSoFar(), Join({Every("HeartBeatFast", 3000, 428, 3000 + 6 * 428),
                                  Every("HeartBeatFast", 14996, 428, 15000)}));
}

// --- Word walls ---

class WordWalls : public VitalMonitors {
protected:
    void SetUp() override {
        VitalMonitors::SetUp();
        world.AddStatic(kWallBase, "Architecture\\WordWalls\\PowerWordWall01.NIF");
        world.AddStatic(kRockBase, "Landscape\\Rocks\\Rock01.nif");
        world.SetPlayerCell(kCell);
        // The scan has to step over this null entry and go on, or it would never reach the wall
        // behind it.
        world.AddCellReference(kCell, 0, 0, {});  // an emptied slot comes first
        // The rock is nearer than the wall, 200 units against 1000, so taking it for a wall would
        // show up as a wrong distance in the log.
        world.AddCellReference(kCell, kRock, kRockBase, {0, 200, 0});
        world.AddCellReference(kCell, kWall, kWallBase, {0, 1000, 0});
        world.SetPlayerCell(kOtherCell);
        // This cell holds no wall at first, so a monitor that enters it has nothing to play for.
        world.AddCellReference(kOtherCell, kRock, kRockBase, {0, 200, 0});
        // The tests start in the cell with the wall; without this the first pass would scan the
        // other one.
        world.SetPlayerCell(kCell);
    }
};

TEST_F(WordWalls, IsWordWallReadsTheBaseObjectsModelPath) {
    // The reference itself was given no model path, so a true result can only come by way of its
    // base object.
    EXPECT_TRUE(IsWordWall(world.LookupForm(kWall)));
    EXPECT_FALSE(IsWordWall(world.LookupForm(kRock)));
    // Null is a valid argument and is no wall, which the empty slot in the cell depends on.
    EXPECT_FALSE(IsWordWall(nullptr));
    // The reference's own model does not count: only its base object's.
    world.SetModelPath(kRock, "PowerWordWall.nif");
    EXPECT_FALSE(IsWordWall(world.LookupForm(kRock)));
}

TEST_F(WordWalls, ApproachAndStop) {
    // `y` is captured by value because the step runs long after placeAt has returned. With the
    // wall at y 1000, placeAt(701) leaves 299 units to it.
    auto placeAt = [](float y) { return [y](sim::SimWorld& w) { w.PlacePlayer({0, y, 0}, 0); }; };
    // Getting close ends the approach with three plays, and then the monitor stays silent in this
    // cell, even when the player walks off and returns at 12000. Only leaving the cell and
    // entering it again, at 21000 and 28000, starts it afresh.
    Run(WordWallMonitor,
        {
            // 1000 units away: every 900 ms.
            {2000, placeAt(701)},  // 299 units: the pass at 2700 plays the last three
            {6000, placeAt(0)},    // far again, but stopped
            {12000, placeAt(701)},
            {21000, [](sim::SimWorld& w) { w.SetPlayerCell(kOtherCell); }},
            {28000, [](sim::SimWorld& w) { w.SetPlayerCell(kCell); }},
        },
        31000);
    // Passes: 0, 900, 1800 approach; 2700, 3600, 4500 the last three; from 5400 every 5000 ms
    // (10400, 15400, 20400 stopped; 25400 in the other cell); 30400 back in the wall's cell,
    // rescanned, the player close: three more.
    EXPECT_EQ(PlaysSoFar(),
              Join({Every("WordWall", 0, 900, 4500), Every("WordWall", 30400, 900, 31000)}));
    const std::vector<std::string> lines = OwnLines();
    // An assertion that ends the test, since the lines below index the vector and would read past
    // its end if it were shorter.
    ASSERT_EQ(lines.size(), 5u);
    // The log gives the squared distance: 1000 * 1000 = 1e+06. One such line is written for each
    // of the three approach passes.
    EXPECT_EQ(lines[0], "Word Wall Effect intensity:1.2 distance^2:1e+06");
    EXPECT_EQ(lines[1], lines[0]);
    EXPECT_EQ(lines[2], lines[0]);
    // 299 * 299 = 89401. The line appears once for each group of three plays, not once for each
    // play: first at 2700, then at 30400.
    EXPECT_EQ(lines[3], "Just a little word wall effect, then stop 89401");
    EXPECT_EQ(lines[4], "Just a little word wall effect, then stop 89401");
}

TEST_F(WordWalls, FarWallsWaitAndCellsAreScannedOnlyWhenEntered) {
    // sqrt(1 200 000) is about 1095.4: 1100 units away the monitor waits 2000 ms a pass.
    world.PlacePlayer({0, -100, 0}, 0);
    // The wait after a pass depends on what it found: 2000 ms for a wall too far off, 900 ms after
    // a play, 5000 ms with no wall. At the start the squared distance is 1100 * 1100 = 1 210 000,
    // just over the limit.
    Run(WordWallMonitor,
        {
            {3000,
             [](sim::SimWorld& w) {
                 // Now 1000 units away, 1 000 000 squared and inside the limit, so the pass at
                 // 4000 plays and the next comes 900 ms later.
                 w.PlacePlayer({0, 0, 0}, 0);
             }},                                                            // seen at 4000
            {4500, [](sim::SimWorld& w) { w.SetPlayerCell(kOtherCell); }},  // seen at 4900
            // A wall added to a cell already scanned is not seen while the player stays.
            {5000,
             [](sim::SimWorld& w) {
                 // The late wall stands 1000 units from the player, well within range. The silence
                 // at 9900 and 14900 can thus only come from the cell not being scanned again.
                 w.AddCellReference(kOtherCell, kLateWall, kWallBase, {0, 1000, 0});
             }},
            {15000, [](sim::SimWorld& w) { w.SetPlayerCell(kCell); }},       // seen at 19900
            {20000, [](sim::SimWorld& w) { w.SetPlayerCell(kOtherCell); }},  // seen at 20800
        },
        21000);
    // Passes: 0 and 2000 far; 4000 plays; 4900 the other cell without a wall, then every
    // 5000 ms (9900, 14900) without a rescan; 19900 the wall's cell again; 20800 the other cell
    // rescanned, with its late wall.
    EXPECT_EQ(PlaysSoFar(), (Plays{{4000, "WordWall"}, {19900, "WordWall"}, {20800, "WordWall"}}));
}

// --- Swimming and drowning ---

class Swimming : public VitalMonitors {
protected:
    // Water whose surface is at `surface`, 1000 units each way around the origin.
    static WaterBox Water(float surface, float halfHeight = 5) {
        // A box is a centre and half extents, so the centre lies halfHeight under the surface:
        // Water(110) is centred at z 105 and reaches from 100 to 110.
        return {{0, 0, surface - halfHeight}, {1000, 1000, halfHeight}};
    }
    static constexpr uint32_t kRunning = MovementState::kRunning;
};

TEST_F(Swimming, OnePassByDepthBand) {
    // Feet at 0 and display at 120: the probe at 54, bands at 66, 78, 90 and 102.
    struct Case {
        const char* name;
        // The outer list holds the water objects, each inner list the boxes of one object.
        std::vector<std::vector<WaterBox>> waters;
        // The raw movement word, so that rows can also set bits for which there is no named
        // constant.
        uint32_t movement;
        std::vector<std::string> lines;  // the pass's own lines
        Plays plays;
        // Kept apart from the plays, as the player can be in water with no effect due, when
        // standing still or only wading.
        bool inWater;
    };
    // The surface picks the effect by the highest band it is strictly above: 95 is over 90 but not
    // over 102 and gives Swimming80, and so does 102 itself. Water(-46) has its surface 54 + 46 =
    // 100 below the probe and must not count. In the row with two objects the first is out of
    // reach, and the second gives 60 from its first box though its other box would give 100.
    const Case cases[] = {
        {.name = "over the top band",
         .waters = {{Water(110)}},
         .movement = kRunning,
         .lines = {"Moving inside the body of water 0 - 100 percent"},
         .plays = {{0, "Swimming100"}},
         .inWater = true},
        {.name = "between bands 3 and 4",
         .waters = {{Water(95)}},
         .movement = MovementState::kWalking,
         .lines = {"Moving inside the body of water 0 - 80 percent"},
         .plays = {{0, "Swimming80"}},
         .inWater = true},
        {.name = "between bands 2 and 3",
         .waters = {{Water(85)}},
         .movement = MovementState::kSprinting,
         .lines = {"Moving inside the body of water 0 - 60 percent"},
         .plays = {{0, "Swimming60"}},
         .inWater = true},
        // The game's word as it sets it (commonlibvr A/ActorState.h): sprinting is bit 8, and
        // bits 4 and 5 are no movement.
        {.name = "sprinting as the game sets its bit 8",
         .waters = {{Water(85)}},
         .movement = 1u << 8,
         .lines = {"Moving inside the body of water 0 - 60 percent"},
         .plays = {{0, "Swimming60"}},
         .inWater = true},
        {.name = "the game's bits 4 and 5 are no movement",
         .waters = {{Water(85)}},
         .movement = 0x30,
         .lines = {},
         .plays = {},
         .inWater = true},
        {.name = "between bands 1 and 2",
         .waters = {{Water(70)}},
         .movement = kRunning,
         .lines = {"Moving inside the body of water 0 - 40 percent"},
         .plays = {{0, "Swimming40"}},
         .inWater = true},
        {.name = "just over the probe",
         .waters = {{Water(60)}},
         .movement = kRunning,
         .lines = {"Moving inside the body of water 0 - 20 percent"},
         .plays = {{0, "Swimming20"}},
         .inWater = true},
        {.name = "exactly at band 4 is the next band down",
         .waters = {{Water(102)}},
         .movement = kRunning,
         .lines = {"Moving inside the body of water 0 - 80 percent"},
         .plays = {{0, "Swimming80"}},
         .inWater = true},
        {.name = "standing still plays nothing",
         .waters = {{Water(110)}},
         .movement = 0,
         .lines = {},
         .plays = {},
         .inWater = true},
        {.name = "seated is no movement",
         .waters = {{Water(110)}},
         .movement = MovementState::kSeated,
         .lines = {},
         .plays = {},
         .inWater = true},
        {.name = "wading below the probe: in water, no swimming",
         .waters = {{Water(50)}},
         .movement = kRunning,
         .lines = {},
         .plays = {},
         .inWater = true},
        {.name = "water more than 100 under the probe is not water",
         .waters = {{Water(-46)}},
         .movement = kRunning,
         .lines = {},
         .plays = {},
         .inWater = false},
        {.name = "a box taller than 10 does not count",
         .waters = {{Water(110, 11)}},
         .movement = kRunning,
         .lines = {},
         .plays = {},
         .inWater = false},
        {.name = "a box of half-height 10 does",
         .waters = {{Water(110, 10)}},
         .movement = kRunning,
         .lines = {"Moving inside the body of water 0 - 100 percent"},
         .plays = {{0, "Swimming100"}},
         .inWater = true},
        {.name = "not over the box",
         .waters = {{{{5000, 0, 100}, {1000, 1000, 5}}}},
         .movement = kRunning,
         .lines = {},
         .plays = {},
         .inWater = false},
        {.name = "the number is the water object's index, and only the first box plays",
         .waters = {{{{5000, 0, 100}, {1000, 1000, 5}}}, {Water(85), Water(110)}},
         .movement = kRunning,
         .lines = {"Moving inside the body of water 1 - 60 percent"},
         .plays = {{0, "Swimming60"}},
         .inWater = true},
        {.name = "no water",
         .waters = {},
         .movement = kRunning,
         .lines = {},
         .plays = {},
         .inWater = false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        testing::LogCapture rowLog;
        // The world is shared by the rows here, so the water of the row before has to go first.
        world.ClearWater();
        for (const std::vector<WaterBox>& water : row.waters) {
            world.AddWaterObject(water);
        }
        world.SetPlayerMovementState(row.movement);
        // The flag is preset to the opposite of the expected value, so the check below passes only
        // if the pass itself wrote it. The full qualifier is needed because the fixture's own
        // Water, which builds a box, hides the function of that name in the namespace.
        SkyrimVR_Korvane::Water().Restore(!row.inWater, false);
        // One pass called directly, without the monitor's thread or its waits.
        SwimPass(world.GetWaterManager());
        EXPECT_EQ(SkyrimVR_Korvane::Water().IsPlayerInWater(), row.inWater);
        EXPECT_FALSE(SkyrimVR_Korvane::Water().IsPlayerUnderwater());
        Plays plays;
        std::vector<std::string> lines;
        for (const std::string& line : rowLog.Lines()) {
            const size_t event = line.find("]\tevent :");
            if (event != std::string::npos) {
                // 9 is the length of "]\tevent :", the tab counting as one character. The time is
                // set to 0 because a single pass takes none.
                plays.push_back({0, line.substr(event + 9)});
            } else if (line.find_first_not_of('-') != std::string::npos) {
                lines.push_back(line);
            }
        }
        EXPECT_EQ(lines, row.lines);
        EXPECT_EQ(plays, row.plays);
    }
}

TEST_F(Swimming, WithoutTheDisplayNodeThePassChangesNothing) {
    world.AddWaterObject({Water(110)});
    world.SetPlayerUnderwater(true);
    world.RemovePlayerRigNode(RigNode::kHmd);
    // Water(110) covers the probe, so a completed pass would turn the first flag to true. A pass
    // that cleared its state for want of the node would turn the second to false. Both must stay
    // as set here.
    SkyrimVR_Korvane::Water().Restore(false, true);
    SwimPass(world.GetWaterManager());
    EXPECT_FALSE(SkyrimVR_Korvane::Water().IsPlayerInWater());
    EXPECT_TRUE(SkyrimVR_Korvane::Water().IsPlayerUnderwater());
    EXPECT_EQ(OwnLines(), std::vector<std::string>{});
}

// The passes come every 300 ms, so drowning starts at the first multiple of 300 that is strictly
// past the limit, and then plays on each pass.
TEST_F(Swimming, DrowningAfterTheBreathLimitLessTwoSeconds) {
    struct Case {
        const char* name;
        double breathLimit;
        float waterBreathing;
        uint32_t movement;
        std::vector<Step> steps;
        Plays plays;  // up to 22 000
        // How often "Head is inside water." is logged: once for each time the head goes under, not
        // once a pass.
        size_t headLines;
    };
    auto surface = [](sim::SimWorld& w) { w.SetPlayerUnderwater(false); };
    auto dive = [](sim::SimWorld& w) { w.SetPlayerUnderwater(true); };
    // In the surfacing row the pass at 3000 finds the head out and the one at 3300 finds it under
    // again. The limit is 20 - 2 = 18 s from there, first exceeded at 3300 + 18300 = 21600, so two
    // plays fit before 22000.
    const Case cases[] = {
        // Passes every 300 ms from 0; more than 20 s have passed at 20100, not at 19800.
        {.name = "22 s of breath",
         .breathLimit = 22.0,
         .waterBreathing = 0,
         .movement = 0,
         .steps = {},
         .plays = Every("Drowning", 20100, 300, 22000),
         .headLines = 1},
        // 18 000 is exactly 18 s: not more than the limit yet.
        {.name = "20 s of breath: not at exactly 18 s",
         .breathLimit = 20.0,
         .waterBreathing = 0,
         .movement = 0,
         .steps = {},
         .plays = Every("Drowning", 18300, 300, 22000),
         .headLines = 1},
        {.name = "water breathing",
         .breathLimit = 22.0,
         .waterBreathing = 1,
         .movement = 0,
         .steps = {},
         .plays = {},
         .headLines = 0},
        {.name = "a trace of water breathing is none",
         .breathLimit = 22.0,
         .waterBreathing = 0.000001f,
         .movement = 0,
         .steps = {},
         .plays = Every("Drowning", 20100, 300, 22000),
         .headLines = 1},
        // Up for the pass at 3000, under again from 3300: the timer restarts there.
        {.name = "surfacing for one pass",
         .breathLimit = 20.0,
         .waterBreathing = 0,
         .movement = 0,
         .steps = {{2900, surface}, {3100, dive}},
         .plays = Every("Drowning", 3300 + 18300, 300, 22000),
         .headLines = 2},
        {.name = "a moving swimmer drowns and swims",
         .breathLimit = 22.0,
         .waterBreathing = 0,
         .movement = kRunning,
         .steps = {},
         .plays = Join({Every("Drowning", 20100, 300, 22000), Every("Swimming100", 0, 300, 22000)}),
         .headLines = 1},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        sim::SimWorld rowWorld;
        rowWorld.PlacePlayer({0, 0, 0}, 0);
        // The surface at 200 is far over the display at 120, so a moving swimmer gets the top
        // band, Swimming100.
        rowWorld.AddWaterObject({Water(200)});
        rowWorld.SetPlayerUnderwater(true);
        rowWorld.SetPlayerActorValue(VitalMonitorLimits::kWaterBreathingActorValue,
                                     row.waterBreathing);
        rowWorld.SetPlayerMovementState(row.movement);
        ScopedGameHost useRowWorld{rowWorld};
        // Set before the monitor starts, so that its first pass already works with the row's
        // limit.
        UpdateKnowledge(
            [&](GameKnowledge& knowledge) { knowledge.SwimBreathLimit = row.breathLimit; });
        // The water state outlives a row. Clearing the underwater flag makes each row begin with
        // the head out, so that its first dive is noticed and logged; the in-water flag is passed
        // back unchanged.
        SkyrimVR_Korvane::Water().Restore(SkyrimVR_Korvane::Water().IsPlayerInWater(), false);
        testing::LogCapture rowLog;
        VirtualRuntime rowRuntime;
        ScopedRuntime useRowTime{rowRuntime};
        rowRuntime.SpawnDetached(SwimMonitor);
        rowRuntime.WaitUntilQuiet();
        for (const Step& step : row.steps) {
            // Step times are absolute but AdvanceBy takes a span, so the steps must be listed in
            // rising order.
            rowRuntime.AdvanceBy(step.at - rowRuntime.Now());
            // Applied between two passes: the change at 2900 is first seen by the pass at 3000.
            step.change(rowWorld);
        }
        rowRuntime.AdvanceBy(22000 - rowRuntime.Now());
        Plays plays;
        size_t headLines = 0;
        for (const std::string& line : rowLog.Lines()) {
            int used = 0, second = 0, milli = 0, minute = 0;
            if (std::sscanf(line.c_str(), "[2026-01-01 00:%d:%d.%d]\tevent :%n", &minute, &second,
                            &milli, &used) == 3 &&
                used > 0) {
                plays.push_back({minute * 60000 + second * 1000 + milli, line.substr(used)});
            }
            headLines += line == "Head is inside water." ? 1 : 0;
        }
        EXPECT_EQ(plays, row.plays);
        EXPECT_EQ(headLines, row.headLines);
        // Water breathing keeps the flag false even though the world has the head under water.
        // Values below 0.00001 count as none, so the row with 0.000001 expects true. Every row
        // ends submerged, which lets one condition serve them all.
        EXPECT_EQ(SkyrimVR_Korvane::Water().IsPlayerUnderwater(), row.waterBreathing < 0.00001f);
        EXPECT_TRUE(SkyrimVR_Korvane::Water().IsPlayerInWater());
    }
}

TEST_F(Swimming, TheMonitorWaitsForThePlayerAndTheWaterManager) {
    world.AddWaterObject({Water(110)});
    world.SetPlayerMovementState(kRunning);
    // Both things the monitor needs are missing at the start, and they come back one at a time to
    // show the two different waits.
    world.SetWaterManagerPresent(false);
    world.Unload3D(kPlayerFormId);
    Run(SwimMonitor,
        {
            // Without 3D the monitor sleeps 5000 ms a pass: the pass at 5000 finds the player.
            {1000,
             [](sim::SimWorld& w) {
                 // Placing the player loads the 3D again, but the monitor is asleep from 0 to 5000
                 // and notices only then.
                 w.PlacePlayer({0, 0, 0}, 0);
             }},
            // No water manager yet: asked again every 300 ms.
            {6000, [](sim::SimWorld& w) { w.SetWaterManagerPresent(true); }},
        },
        6600);
    // From 5000 the manager is asked for at 5300, 5600, 5900 and 6200. It is there from 6000, so
    // 6200 is the first pass to play, and 6500 is the last before the end at 6600.
    EXPECT_EQ(PlaysSoFar(), Every("Swimming100", 6200, 300, 6600));
}

}  // namespace
}  // namespace SkyrimVR_Korvane
