// The world's animations felt through the three receivers: every event is sent as the game sends
// it, through the routine its slot in the fake game image holds, so the plugin's receiver runs
// and hands the event on to the game's own routine. Timing runs in virtual time; plays are read
// back from the effect lines playback writes, whose time stamps carry the virtual time.

#include "feedback/animation_events.h"
#include "game/game_knowledge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "feedback/spellcasting.h"
#include "game/menu_state.h"
#include "game/startup_state.h"
#include "host/animation_records.h"
#include "host/code_patches.h"
#include "host/game_addresses.h"
#include "host/host_context.h"
#include "link/service_link.h"
#include "runtime/virtual_runtime.h"
#include "sim/host/sim_world.h"
#include "sim/service/player_service.h"
#include "tests/support/log_capture.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/timed_plays.h"

namespace SkyrimVR_Korvane {
namespace {

using sim::AnimationSlot;
using testing::Every;
using testing::Times;

// Sends animation events through the slots of the fake game image and checks what the plugin
// plays, logs and hands on. The fixture puts the player at the origin, registers two door bases,
// two races and three spells, and installs the hooks; a test then places what it needs, sends
// event texts and moves the virtual clock. Loops, rumbles and delayed plays run on the runtime's
// threads, so Send waits until they are quiet, and teardown runs them out. Expected times are
// virtual milliseconds.
constexpr FormId kDoorBase = 0x00052172;  // the door that rumbles
constexpr FormId kOtherDoorBase = 0x00052173;
constexpr FormId kDoor = 0x0010D900;
constexpr FormId kWallBase = 0x00020000;
constexpr FormId kWall = 0x0010D901;
constexpr FormId kDragonRace = 0x00012E82;
constexpr FormId kWolfRace = 0x0001320A;
constexpr FormId kDragonBase = 0x0002C5F0;
constexpr FormId kDragon = 0x000F0001;
constexpr FormId kNobody = 0x00BAD000;  // names no form

constexpr FormType kMovableStatic = AnimationFormType::kMovableStatic;
constexpr FormType kActivator = AnimationFormType::kActivator;

// Spells of the casting cases.
constexpr FormId kFireDamage = 0x100;
constexpr FormId kHeal = 0x101;
constexpr FormId kFlames = 0x200;    // fire, concentration, aimed
constexpr FormId kFirebolt = 0x201;  // fire, fire and forget, aimed
constexpr FormId kHealing = 0x202;   // restoration, concentration, self

// Only its address is used, as a VR system handle that isn't null. It sits at namespace scope so
// that the pointer in the shared knowledge stays valid between tests.
int dummyVRSystem = 0;

using testing::Play;
using testing::PlaysIn;

class AnimationEvents : public testing::SimFixture {
protected:
    void SetUp() override {
        UpdateKnowledge(
            [&](GameKnowledge& knowledge) { knowledge.VRSystemHandle = &dummyVRSystem; });

        // With the player at the origin, an object placed at {0, d, 0} is exactly d units away, so
        // the distances in the cases can be read directly.
        world.PlacePlayer({0, 0, 0}, 0);
        world.AddBaseObject(kDoorBase, kMovableStatic, "Dungeons/Nordic/NorDoorSm01.nif");
        world.AddBaseObject(kOtherDoorBase, kMovableStatic, "Dungeons/Nordic/NorDoorBig01.nif");
        // The two races are added alike and differ in nothing but their id, so the case with the
        // wolf tests the check of the race itself.
        world.AddRace(kDragonRace, 0);
        world.AddRace(kWolfRace, 0);
        world.AddForm(kDragonBase, static_cast<FormType>(43));
        world.AddMagicEffect(kFireDamage, {.magicSkill = 20, .resistanceValue = 41});
        world.AddMagicEffect(kHeal, {.magicSkill = 22, .primaryValue = 24});
        // Flames and Firebolt share one magic effect, so both play the fire effects; what sets
        // them apart is the casting type, 2 for concentration and 1 for fire and forget.
        world.AddSpell(
            kFlames,
            {.castingType = 2, .delivery = 1, .fullName = "Flames", .effects = {kFireDamage}});
        world.AddSpell(
            kFirebolt,
            {.castingType = 1, .delivery = 1, .fullName = "Firebolt", .effects = {kFireDamage}});
        world.AddSpell(
            kHealing, {.castingType = 2, .delivery = 0, .fullName = "Healing", .effects = {kHeal}});
        InstallAnimationEventHooks();
    }

    void TearDown() override {
        // Every loop sees its hand stop, every rumble and delayed play ends: nothing may outlive
        // the world it reads.
        Casting().Reset();
        // The longest activity in these tests is a door's rumble, whose last step comes 11.5 s
        // after the opening, so 20 s ends even one started just before teardown. The hands are
        // stopped first because a casting loop goes on until its hand stops.
        runtime.AdvanceBy(20000);
        EXPECT_EQ(runtime.LiveThreads(), 0u);
    }

    // The game sends one event and returns; threads it started have run to their first sleep.
    uint64_t Send(AnimationSlot slot, FormId owner, const char* text) {
        // Without the wait a test could move the clock before a new thread had played at time 0 or
        // gone to sleep, and the play times would vary from run to run.
        const uint64_t result = world.SendAnimationEvent(slot, owner, text);
        runtime.WaitUntilQuiet();
        return result;
    }
    uint64_t Player(const char* text) { return Send(AnimationSlot::kPlayer, kPlayerFormId, text); }

    void PlaceDoor(FormId base, float distance) {
        world.PlaceReference(kDoor, {0, distance, 0}, 0, false);
        world.SetReferenceBase(kDoor, base);
    }
    // The wall stands 300 units away in each case. Adding kWallBase again under the same id
    // replaces its type and model, which lets one reference serve for the whole table of
    // activators.
    void PlaceWall(FormType type, const std::string& model, bool accepted = true) {
        world.AddBaseObject(kWallBase, type, model);
        world.SetActivatorAccepted(kWallBase, accepted);
        world.PlaceReference(kWall, {0, 300, 0}, 0, false);
        world.SetReferenceBase(kWall, kWallBase);
    }
    void PlaceDragon(float distance, FormId race = kDragonRace, const char* name = "Mirmulnir",
                     FormId base = kDragonBase) {
        world.AddForm(kDragon, FormType::kNone);  // afresh, without the name of an earlier one
        sim::ActorSpec dragon;
        dragon.race = race;
        dragon.base = base;
        world.PlaceActor(kDragon, {0, distance, 0}, 180, dragon);
        if (name != nullptr) {
            world.SetFullName(kDragon, name);
        }
    }
};

// --- Every event reaches the game's own receiver ---

// The game's own receivers as the plugin finds them in the slots: each notes what the plugin had
// done by the time it was called, then runs the fake image's recording routine.
testing::LogCapture* g_log = nullptr;
// What the log and the cart ride looked like at the moment the game's routine was entered.
// Handling that ran after that call would be missing here, which is how the test tells the order.
struct SeenByGame {
    std::vector<std::string> logLines;
    bool cartRide = false;
};
// Indexed, like g_recording, by the numeric value of AnimationSlot, in the order player,
// reference, actor.
SeenByGame g_seen[3];
uintptr_t g_recording[3] = {};

// A slot holds a bare function pointer, which can carry no captured state, so each slot gets its
// own instance with its index compiled in. The signature and calling convention must match
// AnimationEventRoutine, since the address is taken as that type.
template <int kSlot>
KORVANE_GAME_CALL uint64_t GameReceiver(void* object, void* event) {
    g_seen[kSlot] = {g_log->Lines(), AnimationHooks().IsCartRide()};
    return reinterpret_cast<AnimationEventRoutine>(g_recording[kSlot])(object, event);
}

// Looks for a piece because the logged lines go on with details: "Actor Animation Called
// FlyStopVertical" matches a line that continues with the base id, name and distance.
bool AnyLineHas(const std::vector<std::string>& lines, const std::string& piece) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(piece) != std::string::npos;
    });
}

// An event here passes through three routines: the plugin's receiver from the slot, then
// GameReceiver, then the image's recording routine. Each case checks that the last one was called
// once with the same object and event, that its result came back to the sender, and that the
// handling was finished when GameReceiver ran.
TEST_F(AnimationEvents, EveryEventReachesTheGamesReceiverOnceAfterTheHandlingWithItsResult) {
    // Start-up again, with the game's receivers in front of the recording routines.
    const uintptr_t offsets[3] = {GameOffset::kPlayerAnimationSlot,
                                  GameOffset::kReferenceAnimationSlot,
                                  GameOffset::kActorAnimationSlot};
    const AnimationEventRoutine receivers[3] = {&GameReceiver<0>, &GameReceiver<1>,
                                                &GameReceiver<2>};
    for (int slot = 0; slot < 3; ++slot) {
        g_recording[slot] = world.Image().SlotStandIn(slot);
        WriteSlot(GameAddress(offsets[slot]), reinterpret_cast<uintptr_t>(receivers[slot]));
    }
    // SetUp has already installed the hooks, and the loop has just overwritten them. Installing
    // again makes the plugin take the GameReceiver instances for the game's routines; without this
    // the events would go straight to them and pass the plugin by.
    InstallAnimationEventHooks();
    g_log = &log;

    PlaceDoor(kDoorBase, 200);
    PlaceWall(kActivator, "Dungeons/PowerWordWall.nif");
    PlaceDragon(800);
    world.PutSpellInHand(false, kFirebolt);

    const AnimationGraphEvent noText{nullptr, nullptr, nullptr};
    enum class Argument { kEvent, kEventWithoutText, kNullEvent };
    constexpr Argument kEvent = Argument::kEvent;
    struct Case {
        const char* what;
        AnimationSlot slot;
        FormId owner;  // 0: a null object
        const char* text;
        Argument argument;
        const char* handledLine;  // a piece of a line the handling writes; null: it writes none
        bool ownerLookupThrows;
        bool cartRideAfter;
    };
    const AnimationSlot kPlayer = AnimationSlot::kPlayer;
    const AnimationSlot kReference = AnimationSlot::kReference;
    const AnimationSlot kActor = AnimationSlot::kActor;
    // The order of the rows matters, because the ride carries over. The cart row sets it, the next
    // three leave it set, and the exit sent with a null object clears it, so moving a row means
    // checking its cartRideAfter again.
    const Case cases[] = {
        {.what = "a right-hand cast",
         .slot = kPlayer,
         .owner = kPlayerFormId,
         .text = "MRh_SpellAimedStart",
         .argument = kEvent,
         .handledLine = "Start right spell feedback.",
         .ownerLookupThrows = false,
         .cartRideAfter = false},
        {.what = "the cart",
         .slot = kPlayer,
         .owner = kPlayerFormId,
         .text = "IdleCartTravelPlayerEnter",
         .argument = kEvent,
         .handledLine = nullptr,
         .ownerLookupThrows = false,
         .cartRideAfter = true},
        {.what = "a text the player ignores",
         .slot = kPlayer,
         .owner = kPlayerFormId,
         .text = "JumpUp",
         .argument = kEvent,
         .handledLine = nullptr,
         .ownerLookupThrows = false,
         .cartRideAfter = true},
        {.what = "a player event without text",
         .slot = kPlayer,
         .owner = kPlayerFormId,
         .text = nullptr,
         .argument = Argument::kEventWithoutText,
         .handledLine = nullptr,
         .ownerLookupThrows = false,
         .cartRideAfter = true},
        {.what = "a null player event",
         .slot = kPlayer,
         .owner = kPlayerFormId,
         .text = nullptr,
         .argument = Argument::kNullEvent,
         .handledLine = nullptr,
         .ownerLookupThrows = false,
         .cartRideAfter = true},
        {.what = "a null player object",
         .slot = kPlayer,
         .owner = 0,
         .text = "IdleCartPrisonerCExit",
         .argument = kEvent,
         .handledLine = nullptr,
         .ownerLookupThrows = false,
         .cartRideAfter = false},
        {.what = "a door",
         .slot = kReference,
         .owner = kDoor,
         .text = "FXDoorOpen",
         .argument = kEvent,
         .handledLine = "Door Open animation FXDoorOpen for 52172 - FormType: 36",
         .ownerLookupThrows = false,
         .cartRideAfter = false},
        {.what = "a word wall",
         .slot = kReference,
         .owner = kWall,
         .text = "Learned",
         .argument = kEvent,
         .handledLine = "\tevent :Learned",
         .ownerLookupThrows = false,
         .cartRideAfter = false},
        {.what = "a door's other event",
         .slot = kReference,
         .owner = kDoor,
         .text = "FXDoorClose",
         .argument = kEvent,
         .handledLine = nullptr,
         .ownerLookupThrows = false,
         .cartRideAfter = false},
        {.what = "a missing reference",
         .slot = kReference,
         .owner = kNobody,
         .text = "FXDoorOpen",
         .argument = kEvent,
         .handledLine = nullptr,
         .ownerLookupThrows = false,
         .cartRideAfter = false},
        {.what = "a null reference",
         .slot = kReference,
         .owner = 0,
         .text = "FXDoorOpen",
         .argument = kEvent,
         .handledLine = nullptr,
         .ownerLookupThrows = false,
         .cartRideAfter = false},
        {.what = "a null reference event",
         .slot = kReference,
         .owner = kDoor,
         .text = nullptr,
         .argument = Argument::kNullEvent,
         .handledLine = nullptr,
         .ownerLookupThrows = false,
         .cartRideAfter = false},
        {.what = "a host that throws",
         .slot = kReference,
         .owner = kDoor,
         .text = "FXDoorOpen",
         .argument = kEvent,
         .handledLine = nullptr,
         .ownerLookupThrows = true,
         .cartRideAfter = false},
        {.what = "a dragon landing",
         .slot = kActor,
         .owner = kDragon,
         .text = "FlyStopVertical",
         .argument = kEvent,
         .handledLine = "Actor Animation Called FlyStopVertical",
         .ownerLookupThrows = false,
         .cartRideAfter = false},
        {.what = "a reference that is no actor",
         .slot = kActor,
         .owner = kDoor,
         .text = "FlyStop",
         .argument = kEvent,
         .handledLine = nullptr,
         .ownerLookupThrows = false,
         .cartRideAfter = false},
        {.what = "a missing actor",
         .slot = kActor,
         .owner = kNobody,
         .text = "FlyStop",
         .argument = kEvent,
         .handledLine = nullptr,
         .ownerLookupThrows = false,
         .cartRideAfter = false},
        {.what = "an actor event without text",
         .slot = kActor,
         .owner = kDragon,
         .text = nullptr,
         .argument = Argument::kEventWithoutText,
         .handledLine = nullptr,
         .ownerLookupThrows = false,
         .cartRideAfter = false},
        {.what = "an actor host that throws",
         .slot = kActor,
         .owner = kDragon,
         .text = "FlyStop",
         .argument = kEvent,
         .handledLine = nullptr,
         .ownerLookupThrows = true,
         .cartRideAfter = false},
    };
    // Raised before each use, so the first case returns 0x5151 and the next 0x5152. A result left
    // over from an earlier case would not match.
    uint64_t result = 0x5150;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int slot = static_cast<int>(c.slot);
        // A reference, so that after the send it shows the new call. The counts run on across the
        // cases, which is why they are compared with the values noted before.
        sim::SlotRoutineRecord& recording = world.Image().SlotRoutine(slot);
        recording.result = ++result;
        const uint64_t callsBefore = recording.calls;
        const size_t linesBefore = log.Lines().size();
        // An exception from the host's owner lookup must stay inside the plugin: the game's
        // routine is still expected to run and its result to come back. The switch is turned off
        // again right after the event.
        world.SetAnimationOwnerLookupThrows(c.ownerLookupThrows);

        const AnimationGraphEvent event{c.text, nullptr, nullptr};
        const void* eventArgument = c.argument == Argument::kNullEvent          ? nullptr
                                    : c.argument == Argument::kEventWithoutText ? &noText
                                                                                : &event;
        const void* object = c.owner == 0 ? nullptr : world.AnimationGraphOf(c.owner);
        EXPECT_EQ(world.SendAnimationEvent(c.slot, object, eventArgument), result);
        runtime.WaitUntilQuiet();
        world.SetAnimationOwnerLookupThrows(false);

        EXPECT_EQ(recording.calls, callsBefore + 1);
        EXPECT_EQ(recording.object, reinterpret_cast<uint64_t>(object));
        // Compares the event pointer itself, not the text, so an event the plugin had copied would
        // fail.
        EXPECT_EQ(recording.eventName, reinterpret_cast<uint64_t>(eventArgument));
        // The handling had done its part by the time the game's receiver ran.
        if (c.handledLine != nullptr) {
            // The captured log grows through the cases and isn't cleared, so a piece has to be one
            // that no earlier case writes. The pieces in the table all differ.
            EXPECT_TRUE(AnyLineHas(g_seen[slot].logLines, c.handledLine));
        } else {
            // The right-hand loop from the first case is still running, but the virtual clock
            // stands still in this test, so the loop stays asleep and adds no line between the two
            // counts.
            EXPECT_EQ(log.Lines().size(), linesBefore);
        }
        EXPECT_EQ(g_seen[slot].cartRide, c.cartRideAfter);
        EXPECT_EQ(AnimationHooks().IsCartRide(), c.cartRideAfter);
    }
    g_log = nullptr;
}

// --- The player ---

TEST_F(AnimationEvents, TheCartEventsSetAndClearTheCartRide) {
    struct Case {
        std::vector<const char*> events;
        bool riding;
    };
    // Two texts start the ride, IdleCartTravelPlayerEnter and IdleCartPrisonerCSway, and two end
    // it, IdleCartPrisonerCExit and IdleChairExitStart. The last of these to arrive decides, so an
    // exit followed by a sway leaves the player riding.
    const Case cases[] = {
        {{"IdleCartTravelPlayerEnter"}, true},
        {{"IdleCartPrisonerCSway"}, true},
        {{"IdleCartTravelPlayerEnter", "IdleCartPrisonerCExit"}, false},
        {{"IdleCartPrisonerCSway", "IdleChairExitStart"}, false},
        {{"IdleCartPrisonerCExit", "IdleCartPrisonerCSway"}, true},
        // Other events, casting ones included, leave the ride as it is.
        {{"IdleCartTravelPlayerEnter", "MRh_Equipped_Event", "JumpUp", nullptr}, true},
        // Whole and case-sensitive.
        {{"idlecartprisonercsway"}, false},
        {{"IdleCartTravelPlayerEnter", "IdleCartPrisonerCExitNow"}, true},
        {{"IdleCartPrisonerCSway", "IdleCartPrisonerCExit", "IdleCartPrisonerCSway"}, true},
    };
    for (const Case& c : cases) {
        std::string trace;
        for (const char* event : c.events) {
            trace += std::string(event == nullptr ? "(no text)" : event) + " ";
        }
        SCOPED_TRACE(trace);
        AnimationHooks().SetCartRide(false);
        for (const char* event : c.events) {
            Player(event);
        }
        EXPECT_EQ(AnimationHooks().IsCartRide(), c.riding);
    }
}

TEST_F(AnimationEvents, AHandLoopThroughTheReceiverPlaysEvery250MsUntilTheStopEvent) {
    // The first argument picks the hand: false is the right one, true the left.
    world.PutSpellInHand(false, kFlames);
    Player("MRh_SpellAimedConcentrationStart");
    AdvanceTo(1100);
    Player("MRh_Equipped_Event");  // the hand stops casting between two plays
    AdvanceTo(3000);
    // Plays at 0, 250, 500, 750 and 1000; the stop at 1100 comes before the one due at 1250.
    EXPECT_EQ(TimesOf("PlayerSpellFireRight"), Every(0, 250, 1000));
    EXPECT_FALSE(Casting().Read().rightLoopRunning);
}

TEST_F(AnimationEvents, AReleaseThroughTheReceiverEndsTheLoopWithABurst) {
    world.PutSpellInHand(true, kFirebolt);
    Player("MLh_SpellAimedStart");
    AdvanceTo(600);
    Player("MLH_SpellRelease_event");
    AdvanceTo(2000);
    // The loop's plays every 250 ms, then fifteen burst plays 4 ms apart after 100 ms.
    Times expected = Every(0, 250, 500);
    // From 700 to 756 in steps of 4 makes fifteen plays. Together with those at 0, 250 and 500
    // that is eighteen, and the loop's play due at 750 is missing because the release at 600 has
    // ended it.
    const Times burst = Every(700, 4, 756);
    expected.insert(expected.end(), burst.begin(), burst.end());
    EXPECT_EQ(TimesOf("PlayerSpellFireLeft"), expected);
    EXPECT_EQ(LinesEqualTo("Release burst left"), 1u);
}

// The receiver hands the release the host's mount state: mounted, a left release ends a
// concentration spell's loop; on foot it flows on.
TEST_F(AnimationEvents, ALeftReleaseEndsConcentrationOnlyWhenMounted) {
    world.PutSpellInHand(true, kFlames);
    for (const bool mounted : {true, false}) {
        SCOPED_TRACE(mounted ? "mounted" : "on foot");
        // A capture for each round, together with times counted from start, keeps the first
        // round's plays and clock out of the second.
        testing::LogCapture own;
        const int64_t start = runtime.Now();
        world.SetPlayerMounted(mounted);
        Player("MLh_SpellAimedConcentrationStart");
        AdvanceTo(start + 600);
        Player("MLH_SpellRelease_event");
        AdvanceTo(start + 1600);
        EXPECT_EQ(Casting().Read().leftCasting, !mounted);
        Times times;
        for (const Play& play : PlaysIn(own.Lines())) {
            EXPECT_EQ(play.name, "PlayerSpellFireLeft");
            times.push_back(play.at - start);
        }
        // Mounted, the release at 600 ends the loop after three plays and no burst follows. On
        // foot the plays go on to 1500, the last one due before the clock stops at 1600.
        EXPECT_EQ(times, mounted ? Every(0, 250, 500) : Every(0, 250, 1500));
        // Stops the loop that still runs in the round on foot, and the time added after it lets
        // the thread end before the capture goes away.
        Player("MLh_Equipped_Event");
        AdvanceTo(start + 3000);
    }
}

TEST_F(AnimationEvents, SelfCastHealingThroughTheReceiverFlowsWithItsHandLoop) {
    world.PutSpellInHand(false, kHealing);
    Player("MRh_SpellSelfConcentrationStart");
    AdvanceTo(4500);
    Player("MRh_Equipped_Event");
    AdvanceTo(9000);
    // Two rhythms run side by side: the healing flow every 2000 ms and the hand loop every 250 ms.
    // The clock reaches 4500 before the stop event is sent, so the hand's play due at exactly 4500
    // is counted, while the flow's next one at 6000 does not come.
    EXPECT_EQ(TimesOf("MagicRestoration"), (Times{0, 2000, 4000}));
    EXPECT_EQ(TimesOf("PlayerSpellRestorationRight"), Every(0, 250, 4500));
    EXPECT_EQ(LinesEqualTo("Start Healing Effect"), 1u);
}

// --- World references ---

TEST_F(AnimationEvents, ADoorRumblesByTheDistanceToThePlayer) {
    struct Case {
        const char* what;
        FormId base;
        float distance;
        const char* text;
        Times rumbles;
        size_t doorLines;
    };
    const Times all = Every(1000, 500, 11500);  // 22 steps, the first after a second
    // The distances mark the limit of the range: 1500 still rumbles, 1600 doesn't. A door too far
    // away and one of another base are logged all the same, so doorLines is 1 there though no
    // rumble is expected; another text, or the same in lower case, isn't handled at all.
    const Case cases[] = {
        {.what = "near",
         .base = kDoorBase,
         .distance = 200,
         .text = "FXDoorOpen",
         .rumbles = all,
         .doorLines = 1},
        {.what = "within full strength",
         .base = kDoorBase,
         .distance = 299,
         .text = "FXDoorOpen",
         .rumbles = all,
         .doorLines = 1},
        {.what = "at the far edge",
         .base = kDoorBase,
         .distance = 1500,
         .text = "FXDoorOpen",
         .rumbles = all,
         .doorLines = 1},
        {.what = "too far",
         .base = kDoorBase,
         .distance = 1600,
         .text = "FXDoorOpen",
         .rumbles = {},
         .doorLines = 1},
        {.what = "another door",
         .base = kOtherDoorBase,
         .distance = 200,
         .text = "FXDoorOpen",
         .rumbles = {},
         .doorLines = 1},
        {.what = "another event",
         .base = kDoorBase,
         .distance = 200,
         .text = "FXDoorClose",
         .rumbles = {},
         .doorLines = 0},
        {.what = "another case",
         .base = kDoorBase,
         .distance = 200,
         .text = "fxdooropen",
         .rumbles = {},
         .doorLines = 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::LogCapture own;
        PlaceDoor(c.base, c.distance);
        const int64_t start = runtime.Now();
        Send(AnimationSlot::kReference, kDoor, c.text);
        AdvanceTo(start + 15000);
        Times rumbles;
        for (const Play& play : PlaysIn(own.Lines())) {
            EXPECT_EQ(play.name, "EnvironmentRumble");
            rumbles.push_back(play.at - start);
        }
        EXPECT_EQ(rumbles, c.rumbles);
        const std::vector<std::string> lines = own.Lines();
        char doorLine[96];
        // The id is printed in hexadecimal, lower case and without leading zeros, so 0x00052172
        // appears as 52172. The other door's line differs in its last digit, which is why the line
        // is built from the case.
        std::snprintf(doorLine, sizeof doorLine,
                      "Door Open animation FXDoorOpen for %x - FormType: 36", c.base);
        EXPECT_EQ(static_cast<size_t>(std::count(lines.begin(), lines.end(), doorLine)),
                  c.doorLines);
    }
}

TEST_F(AnimationEvents, ARumbleStaysWhereTheDoorOpenedAndFollowsThePlayer) {
    PlaceDoor(kDoorBase, 200);
    Send(AnimationSlot::kReference, kDoor, "FXDoorOpen");
    // The door is moved away at once: the rumble keeps the place it opened at.
    world.PlaceReference(kDoor, {0, 5000, 0}, 0, false);
    AdvanceTo(3100);
    // The player walks 1600 units away, then comes back within range.
    world.PlacePlayer({0, 1800, 0}, 0);
    // With the player 1600 units from the opening, the six steps from 3500 to 6000 stay silent.
    AdvanceTo(6100);
    // Now 800 units from the place of opening but 4000 from where the door has gone. Plays from
    // here on show that the place was kept.
    world.PlacePlayer({0, 1000, 0}, 0);
    AdvanceTo(15000);
    Times expected = Every(1000, 500, 3000);
    // The steps keep their schedule through the silence: the first after the return at 6100 is the
    // one due at 6500, and the last still comes at 11500 rather than six steps later.
    const Times back = Every(6500, 500, 11500);
    expected.insert(expected.end(), back.begin(), back.end());
    EXPECT_EQ(TimesOf("EnvironmentRumble"), expected);
}

TEST_F(AnimationEvents, ActivatorsPlayByTheirEventAndModel) {
    struct Case {
        const char* what;
        FormType type;
        const char* model;
        bool accepted;
        const char* text;
        const char* effect;  // null: nothing plays
        Times times;
    };
    // The model is matched by a piece of its path in any mix of capitals, and fx/PoWeRwOrD.nif
    // shows that no more than that word is needed; the event text has to match exactly. The
    // Greybeards' twelve plays run from 900 to 10800, 900 apart, while the other effects play once
    // at the event.
    const Case cases[] = {
        {.what = "a word wall",
         .type = kActivator,
         .model = "Dungeons/Nordic/PowerWordWall01.nif",
         .accepted = true,
         .text = "Learned",
         .effect = "Learned",
         .times = {0}},
        {.what = "a word wall in capitals",
         .type = kActivator,
         .model = "DUNGEONS\\POWERWORDWALL.NIF",
         .accepted = true,
         .text = "Learned",
         .effect = "Learned",
         .times = {0}},
        {.what = "a word wall in mixed case",
         .type = kActivator,
         .model = "fx/PoWeRwOrD.nif",
         .accepted = true,
         .text = "Learned",
         .effect = "Learned",
         .times = {0}},
        {.what = "the Greybeards",
         .type = kActivator,
         .model = "Effects/FXGreybeardShout01.nif",
         .accepted = true,
         .text = "Play",
         .effect = "WordWall",
         .times = Every(900, 900, 10800)},
        {.what = "the Greybeards done",
         .type = kActivator,
         .model = "Effects/fxgreybeardshout01.nif",
         .accepted = true,
         .text = "Away",
         .effect = "Learned",
         .times = {0}},
        {.what = "a stone barrier",
         .type = kActivator,
         .model = "Dungeons/StoneBarrier01.nif",
         .accepted = true,
         .text = "Open",
         .effect = "EnvironmentRumble",
         .times = {0}},
        {.what = "a stone barrier in lower case",
         .type = kActivator,
         .model = "dungeons/stonebarrier01.nif",
         .accepted = true,
         .text = "Open",
         .effect = "EnvironmentRumble",
         .times = {0}},
        {.what = "a word wall's other event",
         .type = kActivator,
         .model = "PowerWordWall.nif",
         .accepted = true,
         .text = "Play",
         .effect = nullptr,
         .times = {}},
        {.what = "a barrier's event on a word wall",
         .type = kActivator,
         .model = "PowerWordWall.nif",
         .accepted = true,
         .text = "Open",
         .effect = nullptr,
         .times = {}},
        {.what = "an event in the wrong case",
         .type = kActivator,
         .model = "PowerWordWall.nif",
         .accepted = true,
         .text = "learned",
         .effect = nullptr,
         .times = {}},
        {.what = "no model",
         .type = kActivator,
         .model = "",
         .accepted = true,
         .text = "Learned",
         .effect = nullptr,
         .times = {}},
        {.what = "not accepted as an activator",
         .type = kActivator,
         .model = "PowerWordWall.nif",
         .accepted = false,
         .text = "Learned",
         .effect = nullptr,
         .times = {}},
        {.what = "a movable static",
         .type = kMovableStatic,
         .model = "PowerWordWall.nif",
         .accepted = true,
         .text = "Learned",
         .effect = nullptr,
         .times = {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::LogCapture own;
        PlaceWall(c.type, c.model, c.accepted);
        const int64_t start = runtime.Now();
        Send(AnimationSlot::kReference, kWall, c.text);
        // Covers the last of the Greybeards' plays at 10800, so none is left to spill into the
        // next case.
        AdvanceTo(start + 12000);
        const std::vector<Play> plays = PlaysIn(own.Lines());
        Times times;
        for (const Play& play : plays) {
            EXPECT_EQ(play.name, c.effect);
            times.push_back(play.at - start);
        }
        EXPECT_EQ(times, c.times);
    }
}

// --- Actors ---

TEST_F(AnimationEvents, ADragonLandingNearbyIsFeltAfterItsDelay) {
    struct Case {
        const char* what;
        FormId race;
        float distance;
        const char* name;  // null: the dragon has none
        const char* text;
        std::vector<int64_t> landing;  // when "DragonLanding" plays, from the event
        const char* line;              // null: no line
    };
    // The expected lines fit an intensity of 1000 divided by the distance, held at 1 when nearer:
    // 800 gives 1, 3000 gives 0.333333 and 5000 gives 0.2. At 6000 it is 0, and the line is
    // written though nothing plays. FlyStopVertical is felt after 1250 ms, FlyStop and
    // FlyStopHover after 2000.
    const Case cases[] = {
        {.what = "vertical, near",
         .race = kDragonRace,
         .distance = 800,
         .name = "Mirmulnir",
         .text = "FlyStopVertical",
         .landing = {1250},
         .line = "Actor Animation Called FlyStopVertical for 2c5f0 - Mirmulnir - distance:800 "
                 "intensity:1"},
        {.what = "level, nearer",
         .race = kDragonRace,
         .distance = 3000,
         .name = "Mirmulnir",
         .text = "FlyStop",
         .landing = {2000},
         .line = "Actor Animation Called FlyStop for 2c5f0 - Mirmulnir - distance:3000 "
                 "intensity:0.333333"},
        {.what = "at the far edge",
         .race = kDragonRace,
         .distance = 5000,
         .name = "Mirmulnir",
         .text = "FlyStopHover",
         .landing = {2000},
         .line = "Actor Animation Called FlyStopHover for 2c5f0 - Mirmulnir - distance:5000 "
                 "intensity:0.2"},
        {.what = "far",
         .race = kDragonRace,
         .distance = 6000,
         .name = "Mirmulnir",
         .text = "FlyStopVertical",
         .landing = {},
         .line = "Actor Animation Called FlyStopVertical for 2c5f0 - Mirmulnir - distance:6000 "
                 "intensity:0"},
        {.what = "without a name",
         .race = kDragonRace,
         .distance = 800,
         .name = nullptr,
         .text = "FlyStop",
         .landing = {2000},
         .line = "Actor Animation Called FlyStop for 2c5f0 - null - distance:800 intensity:1"},
        {.what = "another race",
         .race = kWolfRace,
         .distance = 800,
         .name = "Wolf",
         .text = "FlyStop",
         .landing = {},
         .line = nullptr},
        {.what = "another event",
         .race = kDragonRace,
         .distance = 800,
         .name = "Mirmulnir",
         .text = "FlyStart",
         .landing = {},
         .line = nullptr},
        {.what = "another case",
         .race = kDragonRace,
         .distance = 800,
         .name = "Mirmulnir",
         .text = "flystop",
         .landing = {},
         .line = nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::LogCapture own;
        PlaceDragon(c.distance, c.race, c.name);
        const int64_t start = runtime.Now();
        Send(AnimationSlot::kActor, kDragon, c.text);
        AdvanceTo(start + 5000);
        Times landing;
        for (const Play& play : PlaysIn(own.Lines())) {
            EXPECT_EQ(play.name, "DragonLanding");
            landing.push_back(play.at - start);
        }
        EXPECT_EQ(landing, c.landing);
        std::vector<std::string> lines;
        for (const std::string& line : own.Lines()) {
            // Called with position 0, rfind tests just the start of the line. The capture also
            // holds the lines playback writes, which are left out here.
            if (line.rfind("Actor Animation Called", 0) == 0) {
                lines.push_back(line);
            }
        }
        EXPECT_EQ(lines, c.line == nullptr ? std::vector<std::string>{}
                                           : std::vector<std::string>{c.line});
    }
}

TEST_F(AnimationEvents, AnActorWithoutABaseObjectIsNotHandled) {
    // Apart from the base of 0 this is the near vertical landing that plays after 1250 ms in the
    // table above. Here even the line is missing, so the actor is turned away before anything is
    // logged.
    PlaceDragon(800, kDragonRace, "Mirmulnir", 0);
    Send(AnimationSlot::kActor, kDragon, "FlyStopVertical");
    AdvanceTo(5000);
    EXPECT_EQ(PlayCount(), 0u);
    EXPECT_EQ(log.Lines().size(), 0u);
}

// --- Many events ---

// A long burst of events of every kind through the real slots: every one reaches the game's
// receiver, and once time has passed no thread the handling started is left.
TEST_F(AnimationEvents, ABurstOfTenThousandEventsLeavesNoThreadBehind) {
    PlaceDoor(kDoorBase, 1600);  // opens out of reach: logs, rumbles for nothing
    PlaceWall(kActivator, "PowerWordWall.nif");
    PlaceDragon(6000);
    const size_t threadsBefore = runtime.LiveThreads();
    struct Event {
        AnimationSlot slot;
        FormId owner;
        const char* text;
    };
    const Event events[] = {
        {AnimationSlot::kPlayer, kPlayerFormId, "IdleCartTravelPlayerEnter"},
        {AnimationSlot::kPlayer, kPlayerFormId, "IdleCartPrisonerCExit"},
        {AnimationSlot::kPlayer, kPlayerFormId, "JumpUp"},
        {AnimationSlot::kReference, kWall, "Learned"},
        {AnimationSlot::kReference, kNobody, "FXDoorOpen"},
        {AnimationSlot::kActor, kDragon, "FlyStop"},
        {AnimationSlot::kActor, kDoor, "FlyStop"},
        {AnimationSlot::kPlayer, kPlayerFormId, nullptr},
    };
    constexpr int kEvents = 10000;
    for (int i = 0; i < kEvents; ++i) {
        // True for 99, 199 and so on up to 9999, which makes 100 doors. These numbers leave 3 or 7
        // when divided by 8, so a door replaces the word wall or the event without text, and each
        // cart entry is still followed by its exit.
        if (i % 100 == 99) {
            // Now and then a door opens: a detached rumble per door.
            world.SendAnimationEvent(AnimationSlot::kReference, kDoor, "FXDoorOpen");
        } else {
            const Event& event = events[static_cast<size_t>(i) % std::size(events)];
            // Sent without waiting and without moving the clock, so the rumbles of the doors pile
            // up instead of ending one by one.
            world.SendAnimationEvent(event.slot, event.owner, event.text);
        }
    }
    runtime.WaitUntilQuiet();
    uint64_t calls = 0;
    for (int slot = 0; slot < 3; ++slot) {
        calls += world.Image().SlotRoutine(slot).calls;
    }
    EXPECT_EQ(calls, static_cast<uint64_t>(kEvents));
    // One rumble per door opened, as far as the bound on the plugin's threads at once allows.
    EXPECT_EQ(runtime.LiveThreads(),
              threadsBefore + std::min<size_t>(100, kMaxPluginThreads - threadsBefore));
    // Goes past the last rumble step at 11500, the point at which a rumble thread has nothing more
    // to do.
    runtime.AdvanceBy(12500);
    EXPECT_EQ(runtime.LiveThreads(), threadsBefore);
    EXPECT_EQ(TimesOf("EnvironmentRumble"), Times{});
    EXPECT_FALSE(AnimationHooks().IsCartRide());
}

// Game threads send casting, cart, door and dragon events through the slots at once while time
// moves and every play goes over a real loopback link: nothing is torn, every event reaches the
// game's receiver, and no thread is left once the hands stop.
TEST_F(AnimationEvents, ManyThreadsSendEventsWhileLoopsPlay) {
    sim::PlayerService service;
    ASSERT_TRUE(service.Start(0));
    // The service has to be started first, because its address is read from it; the link connects
    // to that address next, and the wait makes sure that the first plays find a connection.
    ReplacePlayerServiceUrl(service.Url());
    ConnectToPlayerService();
    ASSERT_TRUE(service.WaitForConnections(1));

    world.PutSpellInHand(true, kHealing);
    world.PutSpellInHand(false, kFirebolt);
    PlaceDoor(kDoorBase, 200);
    PlaceDragon(800);
    struct Event {
        AnimationSlot slot;
        FormId owner;
        const char* text;
    };
    const std::vector<Event> events = {
        {AnimationSlot::kPlayer, kPlayerFormId, "MRh_SpellAimedConcentrationStart"},
        {AnimationSlot::kPlayer, kPlayerFormId, "MLh_SpellSelfConcentrationStart"},
        {AnimationSlot::kPlayer, kPlayerFormId, "DualMagic_SpellAimedStart"},
        {AnimationSlot::kPlayer, kPlayerFormId, "MRh_SpellAimedStart"},
        {AnimationSlot::kPlayer, kPlayerFormId, "MRh_SpellRelease_Event"},
        {AnimationSlot::kPlayer, kPlayerFormId, "MLH_SpellRelease_event"},
        {AnimationSlot::kPlayer, kPlayerFormId, "MRh_Equipped_Event"},
        {AnimationSlot::kPlayer, kPlayerFormId, "MLh_Equipped_Event"},
        {AnimationSlot::kPlayer, kPlayerFormId, "IdleCartTravelPlayerEnter"},
        {AnimationSlot::kPlayer, kPlayerFormId, "IdleCartPrisonerCExit"},
        {AnimationSlot::kReference, kDoor, "FXDoorOpen"},
        {AnimationSlot::kActor, kDragon, "FlyStopVertical"},
    };
    constexpr int kGameThreads = 4;
    constexpr int kEventsPerThread = 60;
    std::atomic<int> finished{0};
    std::vector<std::thread> gameThreads;
    for (int thread = 0; thread < kGameThreads; ++thread) {
        gameThreads.emplace_back([&, thread] {
            for (int i = 0; i < kEventsPerThread; ++i) {
                // Steps of 7 through a table of 12 reach each entry once in twelve sends, since
                // the two numbers share no factor, so 60 sends make five rounds. The offset of 5
                // per thread has the threads send different events at the same i.
                const Event& event =
                    events[static_cast<size_t>(thread * 5 + i * 7) % events.size()];
                world.SendAnimationEvent(event.slot, event.owner, event.text);
                std::this_thread::yield();
            }
            // Counted after the last send, so the loop below keeps the clock moving as long as a
            // worker may still send.
            finished.fetch_add(1);
        });
    }
    while (finished.load() < kGameThreads) {
        // The main thread moves the clock while the others send, so sleeping loops wake in the
        // middle of new events.
        runtime.AdvanceBy(25);
    }
    for (std::thread& thread : gameThreads) {
        thread.join();
    }
    // Sent after the join, when no worker can start a hand again. Both stops are needed, as either
    // hand may have been left casting.
    Player("MRh_Equipped_Event");
    Player("MLh_Equipped_Event");
    runtime.AdvanceBy(15000);
    EXPECT_EQ(runtime.LiveThreads(), 0u);
    uint64_t calls = 0;
    for (int slot = 0; slot < 3; ++slot) {
        calls += world.Image().SlotRoutine(slot).calls;
    }
    EXPECT_EQ(calls, static_cast<uint64_t>(kGameThreads * kEventsPerThread + 2));

    // Every request the link sent arrives whole, naming an effect these events play.
    const std::vector<std::string> lines = log.Lines();
    // One log line reading "request" is counted for each play the link sends, and their number
    // tells how many the service should receive.
    const size_t sent =
        static_cast<size_t>(std::count(lines.begin(), lines.end(), std::string("request")));
    EXPECT_GT(sent, 0u);
    // The requests cross a real socket in real time, so moving the virtual clock doesn't bring
    // them in; the test has to wait for the count.
    ASSERT_TRUE(testing::WriteUntilReceived(service, sent));
    const std::vector<std::string> known = {"PlayerSpellRestorationLeft",
                                            "PlayerSpellRestorationRight",
                                            "PlayerSpellFireLeft",
                                            "PlayerSpellFireRight",
                                            "MagicRestoration",
                                            "PlayerSpellOtherLeft",
                                            "PlayerSpellOtherRight",
                                            "EnvironmentRumble",
                                            "DragonLanding"};
    for (const sim::ReceivedRequest& request : service.Requests()) {
        EXPECT_EQ(request.method, "play_effect_by_uuid");
        // The name is what follows the first semicolon. In a body without one, find gives npos,
        // adding 1 wraps to 0, and the whole body is looked up in the list instead.
        const std::string name = request.body.substr(request.body.find(';') + 1);
        EXPECT_NE(std::find(known.begin(), known.end(), name), known.end()) << request.body;
    }
}

}  // namespace
}  // namespace SkyrimVR_Korvane
