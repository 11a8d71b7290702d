// Hands that cast: the casting events and their flags, the spell kinds, the hand loops, the
// healing loop, the release burst and the armour check, in virtual time. Plays are read back
// from the effect lines that playback writes, whose time stamps carry the virtual time.

#include "feedback/spellcasting.h"
#include "game/game_knowledge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "game/handedness.h"
#include "game/menu_state.h"
#include "game/resolved_forms.h"
#include "game/startup_state.h"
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

using sim::MagicEffectSpec;
using sim::MagicItemSpec;
using testing::Every;
using testing::Times;

// Casting types and deliveries of the test's spells.
constexpr int32_t kFireAndForget = 1;
// The casting type and the delivery are both plain int32_t, and kFireAndForget and kAimed share
// the value 1, so arguments passed to Spell in the wrong order still compile. The casting type
// comes first.
constexpr int32_t kConcentration = 2;
constexpr int32_t kSelf = 0;
constexpr int32_t kAimed = 1;

// Base magic effects.
constexpr FormId kFireDamage = 0x100;
constexpr FormId kFrostDamage = 0x101;
constexpr FormId kShockDamage = 0x102;
constexpr FormId kPoisonDamage = 0x103;  // Destruction with poison resistance
constexpr FormId kTransmute = 0x104;     // Alteration
constexpr FormId kCandle = 0x105;        // Alteration, light archetype
constexpr FormId kRaise = 0x106;         // Conjuration
constexpr FormId kCalm = 0x107;          // Illusion
constexpr FormId kHeal = 0x108;          // Restoration
constexpr FormId kWardEffect = 0x109;    // Restoration, ward power
constexpr FormId kOakflesh = 0x10A;      // Alteration, armour spell keyword
constexpr FormId kNoSchool = 0x10B;      // fire resistance, but no magic school
// Zero is no form. It stands in effect lists for an entry without a base effect, and rows with two
// hands also use a plain 0 to mean an empty hand.
constexpr FormId kNoBaseEffect = 0;

// SetUp registers the keyword under this id, but the code under test reaches it only through
// GameKnowledge::ArmorSpellKeyword. A test that wants the armour check to find it must first put
// the looked-up form there.
constexpr FormId kArmorKeywordId = 0x0001EA72;

// Spells, staves and displays.
constexpr FormId kFlames = 0x200;         // fire, concentration
constexpr FormId kFirebolt = 0x201;       // fire, fire and forget
constexpr FormId kFrostbite = 0x202;      // frost, concentration
constexpr FormId kIceSpike = 0x203;       // frost, fire and forget
constexpr FormId kHealing = 0x204;        // restoration, self, concentration
constexpr FormId kHealOther = 0x205;      // restoration, aimed, concentration
constexpr FormId kFastHealing = 0x206;    // restoration, self, fire and forget
constexpr FormId kLesserWard = 0x207;     // ward, self, concentration
constexpr FormId kCandlelight = 0x208;    // light, self, fire and forget
constexpr FormId kOakfleshSpell = 0x209;  // armour, self, fire and forget
constexpr FormId kSparks = 0x20A;         // shock, concentration
// The staff test also borrows this id for the spell that its staff casts.
constexpr FormId kClassified = 0x2FF;     // rebuilt for each classification row
constexpr FormId kStaff = 0x400;
// One static form serves every row that has a model path. The row adds it again with its own path
// just before the spell that refers to it.
constexpr FormId kDisplay = 0x500;

// Only the address is used, as a handle that is not null. With a null handle a release logs an
// extra line, which would upset the tests that compare the whole list of lines.
int dummyVRSystem = 0;

using testing::Play;
using testing::PlaysIn;

// A copy of the casting state without the two loop flags. Loop threads raise and lower those in
// their own time, so leaving them out lets a test compare exactly what an event did to the other
// seven.
struct CastingFlags {
    bool rightConcentration = false;
    bool rightCasting = false;
    bool rightFireAndForget = false;
    bool leftCasting = false;
    bool leftFireAndForget = false;
    bool dualCasting = false;
    bool dualFireAndForget = false;

    // The defaulted comparison covers every member, so a flag added to the struct is compared
    // without further work. Now, Store and the printer each list the flags by hand and must be
    // extended as well.
    friend bool operator==(const CastingFlags&, const CastingFlags&) = default;
    // GoogleTest finds this operator when an expectation on two CastingFlags fails, and
    // PrintToString uses it for trace messages. Without it a failure would show raw bytes instead
    // of named flags.
    friend std::ostream& operator<<(std::ostream& out, const CastingFlags& f) {
        return out << "{rConc " << f.rightConcentration << ", rCast " << f.rightCasting << ", rFF "
                   << f.rightFireAndForget << ", lCast " << f.leftCasting << ", lFF "
                   << f.leftFireAndForget << ", dual " << f.dualCasting << ", dualFF "
                   << f.dualFireAndForget << "}";
    }

    // The braces fill the members by position, so their order must follow the declarations above.
    // All seven are bool, and a swapped pair would compile and quietly compare the wrong flags.
    static CastingFlags Now() {
        const CastingHandsState now = Casting().Read();
        return {now.rightConcentration, now.rightCasting, now.rightFireAndForget, now.leftCasting,
                now.leftFireAndForget,  now.dualCasting,  now.dualFireAndForget};
    }
    // The seven flags; the loop flags stay as they are.
    void Store() const {
        // Reading first is what carries the loop flags over into the state written back. The read
        // and the write are two steps, so a loop flag that a thread changed in between would be
        // overwritten; use this while the loop threads sleep or are gone.
        CastingHandsState state = Casting().Read();
        state.rightConcentration = rightConcentration;
        state.rightCasting = rightCasting;
        state.rightFireAndForget = rightFireAndForget;
        state.leftCasting = leftCasting;
        state.leftFireAndForget = leftFireAndForget;
        state.dualCasting = dualCasting;
        state.dualFireAndForget = dualFireAndForget;
        Casting().Restore(state);
    }
};

// The base fixture supplies the simulated world, the virtual clock and the log. A test fills the
// hands, delivers animation texts, moves the clock and then reads times out of the log. Neither
// the clock nor the log restarts between the rows of a table, so such tests note a start time or a
// count before each row and compare differences.
class Spellcasting : public testing::SimFixture {
protected:
    void SetUp() override {
        // With no keyword known, an Oakflesh cast adds no armour effect. Only the armour test sets
        // the pointer, row by row.
        UpdateKnowledge([&](GameKnowledge& knowledge) { knowledge.ArmorSpellKeyword = nullptr; });
        UpdateKnowledge([&](GameKnowledge& knowledge) { knowledge.LeftHandedMode = 0; });
        // See dummyVRSystem: this keeps the warning about the VR tools out of the log unless a
        // test asks for it.
        UpdateKnowledge(
            [&](GameKnowledge& knowledge) { knowledge.VRSystemHandle = &dummyVRSystem; });

        world.PlacePlayer({0, 0, 0}, 0);
        // The constants above name what these numbers select: skill 18 is Alteration, 19
        // Conjuration, 20 Destruction, 21 Illusion and 22 Restoration. Within Destruction the
        // resistance picks the element: 41 fire, 42 shock, 43 frost. Value 40, poison, belongs to
        // none of the three, so such a spell has to be classified by name.
        world.AddMagicEffect(kFireDamage, {.magicSkill = 20, .resistanceValue = 41});
        world.AddMagicEffect(kFrostDamage, {.magicSkill = 20, .resistanceValue = 43});
        world.AddMagicEffect(kShockDamage, {.magicSkill = 20, .resistanceValue = 42});
        world.AddMagicEffect(kPoisonDamage, {.magicSkill = 20, .resistanceValue = 40});
        world.AddMagicEffect(kTransmute, {.magicSkill = 18});
        // Same school as kTransmute; only the archetype tells light apart from other Alteration,
        // so dropping it would turn the light rows into alteration rows.
        world.AddMagicEffect(kCandle, {.magicSkill = 18, .archetype = 12});
        world.AddMagicEffect(kRaise, {.magicSkill = 19});
        world.AddMagicEffect(kCalm, {.magicSkill = 21});
        world.AddMagicEffect(kHeal, {.magicSkill = 22, .primaryValue = 24});
        // Healing and wards share skill 22 and differ in the primary value, 24 against 63. The
        // healing loop depends on that difference too: a self-cast concentration ward must not
        // heal.
        world.AddMagicEffect(kWardEffect, {.magicSkill = 22, .primaryValue = 63});
        // Once registered, LookupForm(kArmorKeywordId) yields the pointer that the armour test
        // stores as the known keyword. The effect below carries the same id in its list.
        world.AddKeyword(kArmorKeywordId);
        world.AddMagicEffect(kOakflesh, {.magicSkill = 18, .keywords = {kArmorKeywordId}});
        // It has the fire resistance of kFireDamage but a skill of -1. A classifier that looked at
        // the resistance without checking the school would call it fire; the row with
        // FrostCloak.nif expects ice.
        world.AddMagicEffect(kNoSchool, {.magicSkill = -1, .resistanceValue = 41});

        // None of these has a menu display object, so their kinds in the loop tests come from
        // their effects alone. The full names here show up in the "Name of the ... Spell" lines.
        Spell(kFlames, kConcentration, kAimed, {kFireDamage}, "Flames");
        Spell(kFirebolt, kFireAndForget, kAimed, {kFireDamage}, "Firebolt");
        Spell(kFrostbite, kConcentration, kAimed, {kFrostDamage}, "Frostbite");
        Spell(kIceSpike, kFireAndForget, kAimed, {kFrostDamage}, "Ice Spike");
        Spell(kHealing, kConcentration, kSelf, {kHeal}, "Healing");
        Spell(kHealOther, kConcentration, kAimed, {kHeal}, "Heal Other");
        Spell(kFastHealing, kFireAndForget, kSelf, {kHeal}, "Fast Healing");
        Spell(kLesserWard, kConcentration, kSelf, {kWardEffect}, "Lesser Ward");
        Spell(kCandlelight, kFireAndForget, kSelf, {kCandle}, "Candlelight");
        Spell(kOakfleshSpell, kFireAndForget, kSelf, {kOakflesh}, "Oakflesh");
        Spell(kSparks, kConcentration, kAimed, {kShockDamage}, "Sparks");
    }

    // The order matters: the flags go down first, then the clock moves, since a sleeping loop
    // notices a lowered flag only when it wakes. The longest pause seen in these tests is the
    // healing loop's 2000 ms, so 5000 ms leaves time for each thread to wake and finish before the
    // count is checked.
    void TearDown() override {
        // Let every loop see its hand stop and end, so no thread outlives the world it reads.
        CastingFlags{}.Store();
        runtime.AdvanceBy(5000);
        EXPECT_EQ(runtime.LiveThreads(), 0u);
        // The menu states are shared by name outside the fixture, so an InventoryMenu left open
        // here would mute the loops of the next test.
        MenuStates.at("InventoryMenu").open.store(false);
    }

    // Adds a spell, or puts a new definition in place of an old one when the id is used again, as
    // the armour rows do with kOakfleshSpell. When display stays 0 the spell has no model path to
    // be classified by.
    void Spell(FormId id, int32_t castingType, int32_t delivery, std::vector<FormId> effects,
               std::string name, FormId display = 0) {
        world.AddSpell(id, {.castingType = castingType,
                            .delivery = delivery,
                            .fullName = std::move(name),
                            .effects = std::move(effects),
                            .menuDisplayObject = display});
    }

    // The game's thread delivers one animation event of the player; returns when every thread
    // it started has run to its first sleep.
    bool Event(const char* text) {
        // The mounted state comes from the fixture's own world. Tables that state it per row, or
        // that install a fresh world, call HandleCastingEvent directly so that the row's value
        // counts. The wait afterwards matters because log lines and first plays come from started
        // threads; without it a check right after the event could run too early.
        const bool matched = HandleCastingEvent(text, world.IsPlayerMounted());
        runtime.WaitUntilQuiet();
        return matched;
    }

    // Parses the whole log again at each call and so returns every play since the test began, not
    // only new ones. Row tests remember the size beforehand and start from that index.
    std::vector<Play> Plays() const { return PlaysIn(log.Lines()); }
};

// --- Casting events ---

TEST_F(Spellcasting, CastingEventsSetAndClearTheirFlags) {
    // The equip rows start from all flags up, which shows what they leave alone as well as what
    // they clear; the start rows begin with none up for the opposite reason.
    CastingFlags all;
    all.rightConcentration = all.rightCasting = all.rightFireAndForget = all.leftCasting =
        all.leftFireAndForget = all.dualCasting = all.dualFireAndForget = true;
    const CastingFlags none;
    // Takes the flags by value and returns the changed copy, so calls can be nested and neither
    // all nor none is altered. For example with(with(none, A, true), B, true) gives a set with
    // just A and B up.
    auto with = [](CastingFlags flags, bool CastingFlags::*member, bool value) {
        flags.*member = value;
        return flags;
    };
    using F = CastingFlags;
    // One event applied to one starting set of flags. The mounted state is part of the case
    // because the same release text can have a different result on horseback.
    struct Case {
        const char* text;
        CastingFlags before;
        bool mounted;
        CastingFlags after;
        const char* burst;  // the release burst line expected, or null for none
    };
    // Two contrasts carry the release rows. Off the horse a release acts only if a fire-and-forget
    // flag is up, and then it bursts: attackReleaseR with just rightCasting up changes nothing.
    // Mounted, the same text and flags lower rightCasting but give no burst. Only the right hand
    // has a concentration flag, so the left rows have nothing like the mounted right release that
    // changes nothing. If the dual fire-and-forget flag is up, a release text of either hand ends
    // the dual cast.
    const Case cases[] = {
        {.text = "MRh_Equipped_Event",
         .before = all,
         .mounted = false,
         .after = with(with(with(all, &F::rightConcentration, false), &F::rightCasting, false),
                       &F::dualCasting, false),
         .burst = nullptr},
        {.text = "MLh_Equipped_Event",
         .before = all,
         .mounted = false,
         .after = with(with(all, &F::leftCasting, false), &F::dualCasting, false),
         .burst = nullptr},
        {.text = "DualMagic_SpellAimedConcentrationStart",
         .before = none,
         .mounted = false,
         .after = with(none, &F::dualCasting, true),
         .burst = nullptr},
        {.text = "DualMagic_SpellSelfConcentrationStart",
         .before = none,
         .mounted = false,
         .after = with(none, &F::dualCasting, true),
         .burst = nullptr},
        {.text = "RitualSpellAimConcentrationStart",
         .before = none,
         .mounted = false,
         .after = with(none, &F::dualCasting, true),
         .burst = nullptr},
        {.text = "MRh_SpellAimedConcentrationStart",
         .before = none,
         .mounted = false,
         .after = with(with(none, &F::rightConcentration, true), &F::rightCasting, true),
         .burst = nullptr},
        {.text = "MRh_SpellSelfConcentrationStart",
         .before = none,
         .mounted = false,
         .after = with(with(none, &F::rightConcentration, true), &F::rightCasting, true),
         .burst = nullptr},
        {.text = "MRh_SpellTelekinesisStart",
         .before = none,
         .mounted = false,
         .after = with(with(none, &F::rightConcentration, true), &F::rightCasting, true),
         .burst = nullptr},
        {.text = "MRh_WardStart",
         .before = none,
         .mounted = false,
         .after = with(with(none, &F::rightConcentration, true), &F::rightCasting, true),
         .burst = nullptr},
        {.text = "MLh_SpellAimedConcentrationStart",
         .before = none,
         .mounted = false,
         .after = with(none, &F::leftCasting, true),
         .burst = nullptr},
        {.text = "MLh_SpellSelfConcentrationStart",
         .before = none,
         .mounted = false,
         .after = with(none, &F::leftCasting, true),
         .burst = nullptr},
        {.text = "MLh_SpellTelekinesisStart",
         .before = none,
         .mounted = false,
         .after = with(none, &F::leftCasting, true),
         .burst = nullptr},
        {.text = "MLh_WardStart",
         .before = none,
         .mounted = false,
         .after = with(none, &F::leftCasting, true),
         .burst = nullptr},
        {.text = "MLh_SpellAimedStart",
         .before = none,
         .mounted = false,
         .after = with(with(none, &F::leftFireAndForget, true), &F::leftCasting, true),
         .burst = nullptr},
        {.text = "MLh_SpellSelfStart",
         .before = none,
         .mounted = false,
         .after = with(with(none, &F::leftFireAndForget, true), &F::leftCasting, true),
         .burst = nullptr},
        {.text = "MRh_SpellAimedStart",
         .before = none,
         .mounted = false,
         .after = with(with(none, &F::rightFireAndForget, true), &F::rightCasting, true),
         .burst = nullptr},
        {.text = "MRh_SpellSelfStart",
         .before = none,
         .mounted = false,
         .after = with(with(none, &F::rightFireAndForget, true), &F::rightCasting, true),
         .burst = nullptr},
        {.text = "DualMagic_SpellAimedStart",
         .before = none,
         .mounted = false,
         .after = with(with(none, &F::dualFireAndForget, true), &F::dualCasting, true),
         .burst = nullptr},
        {.text = "DualMagic_SpellSelfStart",
         .before = none,
         .mounted = false,
         .after = with(with(none, &F::dualFireAndForget, true), &F::dualCasting, true),
         .burst = nullptr},
        {.text = "RitualSpellStart",
         .before = none,
         .mounted = false,
         .after = with(with(none, &F::dualFireAndForget, true), &F::dualCasting, true),
         .burst = nullptr},
        // A ritual ends with a dual burst when either dual flag is up.
        {.text = "RitualSpellOut",
         .before = with(none, &F::dualCasting, true),
         .mounted = false,
         .after = none,
         .burst = "Release burst dual"},
        {.text = "RitualSpellOut",
         .before = with(none, &F::dualFireAndForget, true),
         .mounted = false,
         .after = none,
         .burst = "Release burst dual"},
        {.text = "RitualSpellOut",
         .before = with(none, &F::rightCasting, true),
         .mounted = false,
         .after = with(none, &F::rightCasting, true),
         .burst = nullptr},
        // Right release, step by step.
        {.text = "MRh_SpellRelease_Event",
         .before = with(all, &F::leftCasting, false),
         .mounted = true,
         .after = with(all, &F::leftCasting, false),
         .burst = nullptr},
        {.text = "MRh_SpellRelease_Event",
         .before = with(with(none, &F::rightFireAndForget, true), &F::rightCasting, true),
         .mounted = false,
         .after = none,
         .burst = "Release burst right"},
        {.text = "attackReleaseR",
         .before = with(with(none, &F::rightFireAndForget, true), &F::rightCasting, true),
         .mounted = true,
         .after = none,
         .burst = "Release burst right"},
        {.text = "attackReleaseR",
         .before = with(none, &F::rightCasting, true),
         .mounted = true,
         .after = none,
         .burst = nullptr},
        // Only a mounted release is held by the concentration flag.
        {.text = "MRh_SpellRelease_Event",
         .before =
             with(with(with(none, &F::rightConcentration, true), &F::rightFireAndForget, true),
                  &F::rightCasting, true),
         .mounted = false,
         .after = with(none, &F::rightConcentration, true),
         .burst = "Release burst right"},
        {.text = "attackReleaseR",
         .before = with(none, &F::rightCasting, true),
         .mounted = false,
         .after = with(none, &F::rightCasting, true),
         .burst = nullptr},
        {.text = "MRh_SpellRelease_Event",
         .before = with(with(none, &F::dualFireAndForget, true), &F::dualCasting, true),
         .mounted = false,
         .after = none,
         .burst = "Release burst dual"},
        {.text = "MRh_SpellRelease_Event",
         .before = with(none, &F::dualCasting, true),
         .mounted = false,
         .after = with(none, &F::dualCasting, true),
         .burst = nullptr},
        // Left release: no concentration flag holds it while mounted.
        {.text = "MLH_SpellRelease_event",
         .before = with(with(none, &F::leftFireAndForget, true), &F::leftCasting, true),
         .mounted = false,
         .after = none,
         .burst = "Release burst left"},
        {.text = "attackReleaseL",
         .before = with(none, &F::leftCasting, true),
         .mounted = true,
         .after = none,
         .burst = nullptr},
        {.text = "attackReleaseL",
         .before = with(none, &F::leftCasting, true),
         .mounted = false,
         .after = with(none, &F::leftCasting, true),
         .burst = nullptr},
        {.text = "attackReleaseL",
         .before = with(with(none, &F::dualFireAndForget, true), &F::dualCasting, true),
         .mounted = false,
         .after = none,
         .burst = "Release burst dual"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.mounted ? ", mounted" : ""));
        c.before.Store();
        // The same burst line can already be in the log from an earlier row, so the row is judged
        // by the increase. A row without a burst skips this and is covered by the total after the
        // loop.
        const size_t burstsBefore = c.burst ? LinesEqualTo(c.burst) : 0;
        EXPECT_TRUE(HandleCastingEvent(c.text, c.mounted));
        // The flags are read before waiting for any thread, which pins that the handler changes
        // them itself before it returns and does not leave that to a thread.
        EXPECT_EQ(CastingFlags::Now(), c.after);
        // The burst line is written by a thread that the release starts, so it can be counted only
        // after that thread has had its turn. Both hands are empty in this test, so the start rows
        // add no hand loops.
        runtime.WaitUntilQuiet();
        if (c.burst) {
            EXPECT_EQ(LinesEqualTo(c.burst), burstsBefore + 1);
        }
        // A burst waits 100 ms and plays until 156 ms after the release. Clearing the flags and
        // moving on 1000 ms puts it well behind, so that it cannot reach into the next row.
        CastingFlags{}.Store();
        runtime.AdvanceBy(1000);
    }
    // Bursts only where a row expects one.
    const std::vector<std::string> lines = OwnLines();
    // Eight rows name a burst line, so exactly eight lines may begin with "Release burst". This
    // catches a burst in a row that expects none, and one that logs a second line for another
    // hand.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("Release burst", 0) == 0; }),
              std::count_if(std::begin(cases), std::end(cases),
                            [](const Case& c) { return c.burst != nullptr; }));
}

TEST_F(Spellcasting, OtherTextsMatchNoCastingEventAndChangeNothing) {
    CastingFlags some;
    // Some flags up and some down, in both hands and the dual set, so that a text wrongly accepted
    // as a start or as a release has something to change.
    some.rightCasting = some.leftFireAndForget = some.dualFireAndForget = true;
    // Texts must match whole and with exact case. The two release texts differ in spelling between
    // the hands, MRh_SpellRelease_Event and MLH_SpellRelease_event, and giving one hand the
    // other's spelling must fail. Leading or trailing spaces, a cut-off end and an added letter
    // fail too.
    for (const char* text : {"", "mrh_equipped_event", "MRh_Equipped_Event ", " MRh_WardStart",
                             "MLh_SpellRelease_Event", "MRh_SpellRelease_event", "attackRelease",
                             "RitualSpellOutX", "IdleCartPrisonerCSway", "MRh_SpellAimedStar"}) {
        SCOPED_TRACE(std::string("\"") + text + "\"");
        // Stored again for each text, so that one wrong match does not make all the following
        // texts fail with it.
        some.Store();
        EXPECT_FALSE(HandleCastingEvent(text, false));
        EXPECT_FALSE(HandleCastingEvent(text, true));
        EXPECT_EQ(CastingFlags::Now(), some);
    }
    // A wrongly started thread might not have logged yet, so the checks for no threads and no
    // lines come only after the runtime has settled.
    runtime.WaitUntilQuiet();
    EXPECT_EQ(runtime.LiveThreads(), 0u);
    EXPECT_TRUE(OwnLines().empty());
}

TEST_F(Spellcasting, AHandCastsWhileItsFlagOrTheDualFlagIsUp) {
    struct Case {
        CastingFlags flags;
        bool left;
        bool right;
    };
    CastingFlags leftOnly, rightOnly, dualOnly, fireAndForgetOnly;
    leftOnly.leftCasting = true;
    rightOnly.rightCasting = true;
    dualOnly.dualCasting = true;
    // Every flag that does not count by itself is up here: the three fire-and-forget flags and the
    // right concentration flag. Neither hand may count as casting, because a loop lives by the
    // casting flags alone.
    fireAndForgetOnly.rightFireAndForget = fireAndForgetOnly.leftFireAndForget =
        fireAndForgetOnly.dualFireAndForget = fireAndForgetOnly.rightConcentration = true;
    const Case cases[] = {{CastingFlags{}, false, false},
                          {leftOnly, true, false},
                          {rightOnly, false, true},
                          {dualOnly, true, true},
                          {fireAndForgetOnly, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.flags));
        c.flags.Store();
        // The argument means the left hand when true, as it does for PutSpellInHand. A dual cast
        // must answer true for both hands even though neither hand's own flag is up.
        EXPECT_EQ(IsHandCasting(true), c.left);
        EXPECT_EQ(IsHandCasting(false), c.right);
    }
}

// --- Hand loops ---

TEST_F(Spellcasting, HandLoopPlaysEvery250MsWhileCastingAndStopsWithinOnePeriod) {
    // The first argument picks the hand: true is left, false is right.
    world.PutSpellInHand(false, kFlames);
    ASSERT_TRUE(Event("MRh_SpellAimedConcentrationStart"));
    // The three lines also fix the order of work: the spell is named, then classified, then its
    // loop is announced. A concentration spell logs "fire"; a fire-and-forget one would log
    // "fireReady".
    EXPECT_EQ(OwnLines(),
              (std::vector<std::string>{"Name of the Right Spell: Flames", "fire spell selected",
                                        "Start right spell feedback."}));
    EXPECT_TRUE(Casting().Read().rightLoopRunning);

    // Steps fall at 0, 250, 500, 750 and 1000. The hand stops at 1100, the loop wakes at 1250,
    // finds the flag down and does not play, and its running flag falls 50 ms later, at 1300. The
    // next two checks stand on either side of that moment.
    AdvanceTo(1100);
    ASSERT_TRUE(Event("MRh_Equipped_Event"));
    AdvanceTo(1299);
    EXPECT_TRUE(Casting().Read().rightLoopRunning) << "the flag outlives the last step by 50 ms";
    AdvanceTo(1300);
    EXPECT_FALSE(Casting().Read().rightLoopRunning);
    EXPECT_EQ(runtime.LiveThreads(), 0u);
    AdvanceTo(5000);

    // Every takes the first time, the step and the last time, the last one included, so this is
    // five plays.
    EXPECT_EQ(TimesOf("PlayerSpellFireRight"), Every(0, 250, 1000));
    // The total as well as the named times, so that a play under some other name would not go
    // unnoticed.
    EXPECT_EQ(PlayCount(), 5u);
}

TEST_F(Spellcasting, LeftHandLoopPlaysTheLeftNameUntilTheLeftHandIsEquipped) {
    world.PutSpellInHand(true, kFrostbite);
    // The right hand holds a different spell on purpose. Had the left start also begun a right
    // loop, fire plays would push the total above four.
    world.PutSpellInHand(false, kFlames);
    ASSERT_TRUE(Event("MLh_SpellAimedConcentrationStart"));
    EXPECT_EQ(OwnLines(),
              (std::vector<std::string>{"Name of the Left Spell: Frostbite", "ice spell selected",
                                        "Start left spell feedback."}));
    AdvanceTo(600);
    // The right hand's equip event leaves the left hand casting.
    ASSERT_TRUE(Event("MRh_Equipped_Event"));
    // Steps ran at 0, 250, 500 and 750. The left equip at 900 comes before the step due at 1000,
    // which therefore does not play.
    AdvanceTo(900);
    ASSERT_TRUE(Event("MLh_Equipped_Event"));
    AdvanceTo(3000);
    EXPECT_EQ(TimesOf("PlayerSpellIceLeft"), Every(0, 250, 750));
    EXPECT_EQ(PlayCount(), 4u);
    EXPECT_FALSE(Casting().Read().leftLoopRunning);
}

TEST_F(Spellcasting, ALoopEndsWithoutMagickaOrWhenBlockingButAStaffNeedsNoMagicka) {
    // One change in the middle of a running loop, and the plays expected from the start of the
    // row. A row that goes on to 2000 shows that its change does not end the loop.
    struct Case {
        const char* name;
        bool staff;
        std::function<void(sim::SimWorld&)> change;  // at 600 ms
        Times plays;
    };
    // The change falls between the steps at 500 and 750, so a loop that reacts plays at 0, 250 and
    // 500 only. The staff appears twice for a reason: it keeps going without Magicka, yet still
    // stops when the player blocks. The IsAttacking row makes sure that IsBlocking is tested by
    // name, and not just any variable that turns true.
    const Case cases[] = {
        {"Magicka runs out", false, [](sim::SimWorld& w) { w.SetPlayerMagicka(0); },
         Every(0, 250, 500)},
        {"a staff without Magicka", true, [](sim::SimWorld& w) { w.SetPlayerMagicka(0); },
         Every(0, 250, 2000)},
        {"the player wants to block", false, [](sim::SimWorld& w) { w.SetPlayerBlockWanted(true); },
         Every(0, 250, 500)},
        {"the graph says blocking", true,
         [](sim::SimWorld& w) { w.SetPlayerAnimationVariable("IsBlocking", true); },
         Every(0, 250, 500)},
        {"the player's 3D unloads", false, [](sim::SimWorld& w) { w.Unload3D(kPlayerFormId); },
         Every(0, 250, 500)},
        {"another animation variable", false,
         [](sim::SimWorld& w) { w.SetPlayerAnimationVariable("IsAttacking", true); },
         Every(0, 250, 2000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own world because the changes, such as unloading the player or
        // draining Magicka, would otherwise last into the next row. The host object is declared
        // after the world, so it is destroyed first and never refers to a world that is gone.
        sim::SimWorld fresh;
        ScopedGameHost useRowWorld{fresh};
        fresh.PlacePlayer({0, 0, 0}, 0);
        fresh.AddMagicEffect(kFireDamage, {.magicSkill = 20, .resistanceValue = 41});
        fresh.AddSpell(kFlames, {.castingType = kConcentration, .effects = {kFireDamage}});
        if (c.staff) {
            fresh.EquipStaff(false, kStaff, kFlames);
        } else {
            fresh.PutSpellInHand(false, kFlames);
        }
        // The virtual clock runs on from row to row, so times are taken relative to this moment
        // and plays from the index noted below.
        const int64_t start = runtime.Now();
        const size_t before = Plays().size();
        ASSERT_TRUE(HandleCastingEvent("MRh_SpellAimedConcentrationStart", false));
        runtime.AdvanceBy(600);
        c.change(fresh);
        // The clock now stands at exactly 2000 ms after the start, with the step due then already
        // played. The equip that follows therefore ends a surviving loop after nine plays, 0 to
        // 2000.
        runtime.AdvanceBy(1400);  // up to 2000 ms after the start
        ASSERT_TRUE(HandleCastingEvent("MRh_Equipped_Event", false));
        // The loop has to wake, see the flag and finish before this row's world goes out of scope,
        // as it asks that world about the player at its steps.
        runtime.AdvanceBy(1000);
        EXPECT_EQ(runtime.LiveThreads(), 0u);
        Times times;
        const std::vector<Play> plays = Plays();
        for (size_t i = before; i < plays.size(); ++i) {
            EXPECT_EQ(plays[i].name, "PlayerSpellFireRight");
            times.push_back(plays[i].at - start);
        }
        EXPECT_EQ(times, c.plays);
    }
}

TEST_F(Spellcasting, AnOpenMenuMutesTheLoopFromTheNextTenthStepOn) {
    struct Case {
        const char* name;
        FormId spell;
        int64_t openAt;   // -1: open before the start
        int64_t closeAt;  // -1: stays open
        int64_t stopAt;
        Times plays;
    };
    // Step k (from 1) plays at (k - 1) * 250 ms. The counter wraps to 0 at N - 1 (fire: 37,
    // light: 26), and the menu is read when the raised counter is a multiple of ten.
    Times fireReopened = Every(0, 250, 2000);  // steps 1 to 9, then muted from step 10
    for (int64_t t : Every(4750, 250, 5750)) {
        fireReopened.push_back(t);  // noticed closed at step 20
    }
    // The menu opens at 4800, just after step 20 has read it as closed. The light cycle is 27
    // steps, so the counter is back at ten on step 27 + 10 = 37, at 9000 ms, and the last play is
    // at 8750. A counter that did not wrap would mute already at step 30, at 7250 ms.
    Times lightWrapped = Every(0, 250, 8750);  // steps 1 to 36; step 37 is the next tenth
    // In the last row the menu is open only from 2300 to 4700, between the readings at 2250 and
    // 4750, so it goes unnoticed and all 24 steps play.
    const Case cases[] = {
        {.name = "open from the start, closed after step 13",
         .spell = kFlames,
         .openAt = -1,
         .closeAt = 3100,
         .stopAt = 5900,
         .plays = fireReopened},
        {.name = "opened after step 20 of a light spell",
         .spell = kCandlelight,
         .openAt = 4800,
         .closeAt = -1,
         .stopAt = 9900,
         .plays = lightWrapped},
        {.name = "opened and closed between two tenth steps",
         .spell = kFlames,
         .openAt = 2300,
         .closeAt = 4700,
         .stopAt = 5900,
         .plays = Every(0, 250, 5750)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Candlelight is a fire-and-forget spell, yet the row starts it with a concentration text.
        // The text decides which flags go up; the spell decides the effect name and the cycle
        // length, and here only the cycle matters.
        world.PutSpellInHand(false, c.spell);
        MenuStates.at("InventoryMenu").open.store(c.openAt < 0);
        const int64_t start = runtime.Now();
        const size_t before = Plays().size();
        ASSERT_TRUE(HandleCastingEvent("MRh_SpellAimedConcentrationStart", false));
        if (c.openAt >= 0) {
            AdvanceTo(start + c.openAt);
            MenuStates.at("InventoryMenu").open.store(true);
        }
        if (c.closeAt >= 0) {
            AdvanceTo(start + c.closeAt);
            MenuStates.at("InventoryMenu").open.store(false);
        }
        AdvanceTo(start + c.stopAt);
        // A muted loop keeps its running flag and goes on counting steps. That is what lets it
        // come back by itself when the menu closes, with no new start event.
        EXPECT_TRUE(Casting().Read().rightLoopRunning) << "muted, not ended";
        ASSERT_TRUE(HandleCastingEvent("MRh_Equipped_Event", false));
        // The row is over once the loop has woken and ended. If it lived on, its steps would mix
        // with those of the next row.
        AdvanceTo(runtime.Now() + 1000);
        // The light row leaves the menu open, and the next row has to begin with it closed.
        MenuStates.at("InventoryMenu").open.store(false);
        Times times;
        const std::vector<Play> plays = Plays();
        for (size_t i = before; i < plays.size(); ++i) {
            times.push_back(plays[i].at - start);
        }
        EXPECT_EQ(times, c.plays);
    }
}

TEST_F(Spellcasting, TwoStartsForTheSameHandRunTwoLoopsUntilTheHandStops) {
    // A second start for one hand does not replace the first loop and is not refused; both run on
    // their own 250 ms beat, here 100 ms apart.
    world.PutSpellInHand(false, kSparks);
    ASSERT_TRUE(Event("MRh_SpellAimedConcentrationStart"));
    AdvanceTo(100);
    ASSERT_TRUE(Event("MRh_SpellAimedConcentrationStart"));
    // AdvanceTo also runs the steps due at the target time, so the second loop still plays at 1100
    // before the equip event arrives. That gives five plays from each loop.
    AdvanceTo(1100);
    ASSERT_TRUE(Event("MRh_Equipped_Event"));
    AdvanceTo(3000);
    Times expected = Every(0, 250, 1000);
    for (int64_t t : Every(100, 250, 1100)) {
        expected.push_back(t);
    }
    // The log holds the plays in order of time, with the two beats interleaved: 0, 100, 250, 350
    // and so on. The expected times were listed loop by loop and need the same order.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(TimesOf("PlayerSpellShockRight"), expected);
    EXPECT_EQ(PlayCount(), expected.size());
    EXPECT_EQ(LinesEqualTo("Start right spell feedback."), 2u);
    // The two loops share one running flag. This checks it after both have ended, when it must be
    // down.
    EXPECT_FALSE(Casting().Read().rightLoopRunning);
}

TEST_F(Spellcasting, AMountedReleaseKeepsAConcentrationSpellFlowing) {
    world.PutSpellInHand(false, kFlames);
    // Event passes this state on to the handler, which is what makes the release below a mounted
    // one.
    world.SetPlayerMounted(true);
    ASSERT_TRUE(Event("MRh_SpellAimedConcentrationStart"));
    AdvanceTo(300);
    // The concentration flag raised by the start holds the release off, so rightCasting stays up
    // and no step is lost. The flow stops only with the equip event at 1100, after the step at
    // 1000.
    ASSERT_TRUE(Event("MRh_SpellRelease_Event"));
    EXPECT_TRUE(Casting().Read().rightCasting);
    AdvanceTo(1100);
    ASSERT_TRUE(Event("MRh_Equipped_Event"));
    AdvanceTo(2000);
    EXPECT_EQ(TimesOf("PlayerSpellFireRight"), Every(0, 250, 1000));
    EXPECT_EQ(LinesEqualTo("Release burst right"), 0u);
}

TEST_F(Spellcasting, AStartWithoutAPlayerOrWithEmptyHandsStartsNothing) {
    // Each row removes one of the things a start needs: a selected spell, an equipped object, or a
    // player form that is an actor.
    struct Case {
        const char* name;
        std::function<void(sim::SimWorld&)> set;
    };
    const Case cases[] = {
        {"empty hands", [](sim::SimWorld&) {}},
        {"a spell selected but nothing equipped",
         [](sim::SimWorld& w) {
             // Selecting and equipping are separate in the world, and a start needs both. This row
             // has the first without the second, the next row the reverse; PutSpellInHand is the
             // usual way to satisfy both.
             w.SetPlayerSelectedSpell(true, kFlames);
             w.SetPlayerSelectedSpell(false, kFlames);
         }},
        {"something equipped but no spell selected",
         [](sim::SimWorld& w) {
             w.SetPlayerEquippedObject(true, kFlames);
             w.SetPlayerEquippedObject(false, kFlames);
         }},
        {"no player actor",
         [](sim::SimWorld& w) {
             w.PutSpellInHand(true, kFlames);
             w.PutSpellInHand(false, kFlames);
             // The player's id now names a static form. A lookup still finds something, so a start
             // has to check that the form is an actor and not merely that it exists. Both hands
             // were filled first, to leave this as the only reason for silence.
             w.AddForm(kPlayerFormId, FormType::kStatic);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::SimWorld fresh;
        ScopedGameHost useRowWorld{fresh};
        fresh.PlacePlayer({0, 0, 0}, 0);
        fresh.AddMagicEffect(kFireDamage, {.magicSkill = 20, .resistanceValue = 41});
        fresh.AddSpell(kFlames, {.castingType = kConcentration, .effects = {kFireDamage}});
        c.set(fresh);
        for (const char* start :
             {"DualMagic_SpellAimedConcentrationStart", "MRh_SpellAimedConcentrationStart",
              "MLh_SpellAimedConcentrationStart"}) {
            // The event is still recognised and returns true. Only the loops fail to appear, so
            // the return value says nothing about whether feedback started.
            ASSERT_TRUE(HandleCastingEvent(start, false));
        }
        runtime.WaitUntilQuiet();
        EXPECT_EQ(runtime.LiveThreads(), 0u);
        // The log is not cleared between rows, so an empty result also covers the rows before. Not
        // even the line with the spell's name may appear.
        EXPECT_TRUE(OwnLines().empty());
        // The starts raise casting flags whether or not a loop follows, so they are lowered here
        // before the next row.
        CastingFlags{}.Store();
    }
    EXPECT_EQ(PlayCount(), 0u);
}

// --- Dual casts ---

TEST_F(Spellcasting, ADualCastGivesTheLeftSpellRightHandNamesAndMirrorsThemOnTheRight) {
    // Different elements in the two hands make it visible which loop a play came from: ice belongs
    // to the left spell, fire to the right one.
    world.PutSpellInHand(true, kIceSpike);
    world.PutSpellInHand(false, kFirebolt);
    ASSERT_TRUE(Event("DualMagic_SpellAimedStart"));
    // Three loops run, but there are only two groups of lines: the mirrored loop neither names nor
    // classifies its spell again. The left hand is handled before the right.
    EXPECT_EQ(OwnLines(), (std::vector<std::string>{
                              "Name of the Left Spell: Ice Spike", "iceReady spell selected",
                              "Start left spell feedback.", "Name of the Right Spell: Firebolt",
                              "fireReady spell selected", "Start right spell feedback."}));
    AdvanceTo(600);
    // The right hand's release text ends the dual cast because the dual fire-and-forget flag is
    // up. It lowers the dual casting flag too, which is all that kept these loops going, since
    // neither hand's own flag was raised.
    ASSERT_TRUE(Event("MRh_SpellRelease_Event"));
    EXPECT_FALSE(Casting().Read().dualCasting);
    AdvanceTo(3000);

    // Three loops: the left hand's with the right-hand ice name, the mirrored one on the right,
    // and the right hand's own; each plays at 0, 250 and 500 and ends at 750.
    EXPECT_EQ(TimesOf("PlayerSpellIceRight"), Every(0, 250, 500));
    EXPECT_EQ(TimesOf("PlayerSpellIceLeft"), Every(0, 250, 500));
    // The right hand's loop, then the dual burst of both fire names from the right-hand spell.
    Times fireRight = Every(0, 250, 500);
    // The burst begins 100 ms after the release at 600 and plays fifteen times, 4 ms apart, so the
    // last is at 700 + 14 * 4 = 756. These times come after the loop's last play at 500, so the
    // list is already in order.
    for (int64_t t : Every(700, 4, 756)) {
        fireRight.push_back(t);
    }
    EXPECT_EQ(TimesOf("PlayerSpellFireRight"), fireRight);
    EXPECT_EQ(TimesOf("PlayerSpellFireLeft"), Every(700, 4, 756));
    EXPECT_EQ(LinesEqualTo("Release burst dual"), 1u);
}

TEST_F(Spellcasting, ADualCastAddsNoMirroredLoopWhileARightLoopRuns) {
    world.PutSpellInHand(true, kFrostbite);
    world.PutSpellInHand(false, kFlames);
    ASSERT_TRUE(Event("MRh_SpellAimedConcentrationStart"));
    AdvanceTo(100);
    // The right loop from the first start is still running, and its flag is what keeps the
    // mirrored loop away. The dual start still adds a left-hand loop and one more loop for the
    // right hand.
    ASSERT_TRUE(Event("DualMagic_SpellAimedConcentrationStart"));
    AdvanceTo(1100);
    // The right equip event lowers the dual flag along with the right hand's own, so it ends the
    // left-hand loop as well. That loop has played ice at 100, 350, 600, 850 and 1100 by then.
    ASSERT_TRUE(Event("MRh_Equipped_Event"));
    AdvanceTo(3000);
    EXPECT_EQ(TimesOf("PlayerSpellIceRight"), Every(100, 250, 1100));
    EXPECT_TRUE(TimesOf("PlayerSpellIceLeft").empty());
    // Five plays from the first right loop, at 0 to 1000, and five from the one that the dual
    // start added, at 100 to 1100.
    EXPECT_EQ(TimesOf("PlayerSpellFireRight").size(), 5u + 5u);
}

TEST_F(Spellcasting, ARitualEndsInADualBurst) {
    // The same ward in both hands puts plays from different loops under one name, so the test
    // counts plays instead of listing times.
    world.PutSpellInHand(true, kLesserWard);
    world.PutSpellInHand(false, kLesserWard);
    ASSERT_TRUE(Event("RitualSpellStart"));
    AdvanceTo(300);
    ASSERT_TRUE(Event("RitualSpellOut"));
    EXPECT_FALSE(Casting().Read().dualCasting);
    EXPECT_FALSE(Casting().Read().dualFireAndForget);
    AdvanceTo(2000);
    // Before the end at 300 each of three loops plays at 0 and 250. The left name comes from the
    // mirrored loop alone, which gives 2; the right name comes from the left-hand loop and the
    // right hand's own, which gives 4. The dual burst adds 15 to each.
    EXPECT_EQ(TimesOf("PlayerSpellWardLeft").size(), 2u + 15u);
    EXPECT_EQ(TimesOf("PlayerSpellWardRight").size(), 4u + 15u);
    EXPECT_EQ(LinesEqualTo("Release burst dual"), 1u);
}

// --- Release burst ---

TEST_F(Spellcasting, AFireAndForgetReleaseBurstsFifteenTimesAfter100Ms) {
    world.PutSpellInHand(false, kFirebolt);
    ASSERT_TRUE(Event("MRh_SpellAimedStart"));
    AdvanceTo(300);
    ASSERT_TRUE(Event("MRh_SpellRelease_Event"));
    AdvanceTo(2000);
    // The loop plays at 0 and 250 and is due again at 500. The release at 300 lowers the flag
    // before that, so from 400 on only the burst is heard.
    Times expected = {0, 250};
    for (int64_t t : Every(400, 4, 456)) {
        expected.push_back(t);
    }
    EXPECT_EQ(TimesOf("PlayerSpellFireRight"), expected);
    EXPECT_EQ(PlayCount(), expected.size());
    // The selected line appears twice because the burst classifies the hand's spell again instead
    // of taking the name from the loop.
    EXPECT_EQ(OwnLines(),
              (std::vector<std::string>{"Name of the Right Spell: Firebolt",
                                        "fireReady spell selected", "Start right spell feedback.",
                                        "Release burst right", "fireReady spell selected"}));
}

TEST_F(Spellcasting, ABurstWithoutASpellInTheHandPlaysTheHandsOtherName) {
    // Nothing is placed in either hand, so no loop runs and every play belongs to the burst. The
    // second row pairs a start with attackReleaseR off the horse, which works because the
    // fire-and-forget flag is up.
    struct Case {
        const char* start;
        const char* release;
        const char* name;
        const char* line;
    };
    const Case cases[] = {
        {"MLh_SpellAimedStart", "MLH_SpellRelease_event", "PlayerSpellOtherLeft",
         "Release burst left"},
        {"MRh_SpellSelfStart", "attackReleaseR", "PlayerSpellOtherRight", "Release burst right"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        const int64_t start = runtime.Now();
        ASSERT_TRUE(HandleCastingEvent(c.start, false));
        // The release comes at the same virtual moment as the start, so the burst runs from 100 to
        // 156 ms after it.
        ASSERT_TRUE(HandleCastingEvent(c.release, false));
        runtime.AdvanceBy(1000);
        Times times;
        // No filter by start time is needed, since each row expects a different effect name and
        // cannot pick up the plays of the other.
        for (int64_t t : TimesOf(c.name)) {
            times.push_back(t - start);
        }
        EXPECT_EQ(times, Every(100, 4, 156));
        EXPECT_EQ(LinesEqualTo(c.line), 1u);
    }
    // Fifteen plays for each of the two rows and nothing else, so an empty hand gave no loop play
    // either.
    EXPECT_EQ(PlayCount(), 30u);
}

TEST_F(Spellcasting, AMissingVRSystemIsOnlyALogLine) {
    UpdateKnowledge([&](GameKnowledge& knowledge) { knowledge.VRSystemHandle = nullptr; });
    world.PutSpellInHand(true, kIceSpike);
    ASSERT_TRUE(Event("MLh_SpellSelfStart"));
    // Start and release come without any time between them. The loop plays its first step at 0 and
    // ends at 250, which is the single play added to the fifteen of the burst in the last check.
    ASSERT_TRUE(Event("attackReleaseL"));
    AdvanceTo(1000);
    const std::vector<std::string> lines = OwnLines();
    const auto missing =
        std::find(lines.begin(), lines.end(), "You are missing skyrimvrtools.dll!!!!!!!!");
    // These two are assertions because the next line reads the element after the one found. Going
    // on with either at the end of the list would be undefined behaviour.
    ASSERT_NE(missing, lines.end());
    ASSERT_NE(missing + 1, lines.end());
    // The burst's own line comes straight after the warning, so the null handle does not keep the
    // release from playing.
    EXPECT_EQ(*(missing + 1), "Release burst left");
    EXPECT_EQ(TimesOf("PlayerSpellIceLeft").size(), 1u + 15u);
}

TEST_F(Spellcasting, ABurstEndsEarlyWithoutAPlayer) {
    world.AddForm(kPlayerFormId, FormType::kStatic);
    // The flag is set directly, so the release finds a fire-and-forget cast in progress with no
    // start event, no loop and no other line in the log.
    Casting().Restore({.rightFireAndForget = true});
    ASSERT_TRUE(Event("MRh_SpellRelease_Event"));
    AdvanceTo(1000);
    // The burst logs its line before it finds that there is no player actor. The line therefore
    // means that a burst was begun, not that it played.
    EXPECT_EQ(OwnLines(), (std::vector<std::string>{"Release burst right"}));
    EXPECT_EQ(PlayCount(), 0u);
}

// --- Healing loop ---

TEST_F(Spellcasting, SelfCastHealingFlowsEveryTwoSecondsAndStopsWithItsHandLoop) {
    world.PutSpellInHand(false, kHealing);
    ASSERT_TRUE(Event("MRh_SpellSelfConcentrationStart"));
    // The hand loop's step at 4500 has run when the equip arrives, so its plays go from 0 to 4500.
    // It wakes at 4750 and lowers its running flag at 4800.
    AdvanceTo(4500);
    ASSERT_TRUE(Event("MRh_Equipped_Event"));
    AdvanceTo(4799);
    // Two threads are alive: the hand loop in its last 50 ms, and the healing loop asleep since
    // its play at 4000.
    EXPECT_EQ(runtime.LiveThreads(), 2u);
    // The healing loop wakes at 6000, sees that the hand loop's flag is down and ends without a
    // play. It can therefore outlive the hand loop by up to two seconds, and a test has to move
    // the clock that far before it counts threads.
    AdvanceTo(6000);
    EXPECT_EQ(runtime.LiveThreads(), 0u);
    EXPECT_EQ(TimesOf("MagicRestoration"), (Times{0, 2000, 4000}));
    EXPECT_EQ(TimesOf("PlayerSpellRestorationRight"), Every(0, 250, 4500));
    EXPECT_EQ(LinesEqualTo("Start Healing Effect"), 1u);
    EXPECT_EQ(LinesEqualTo("restoration spell selected"), 1u);
}

TEST_F(Spellcasting, HealingStopsWhenMagickaRunsOut) {
    world.PutSpellInHand(true, kHealing);
    ASSERT_TRUE(Event("MLh_SpellSelfConcentrationStart"));
    // Magicka runs out after the second healing play, at 2000. The hand loop ends at its wake at
    // 2250; the healing loop notices at 4000 and does not play a third time. No equip event is
    // needed.
    AdvanceTo(2100);
    world.SetPlayerMagicka(0);
    AdvanceTo(6000);
    EXPECT_EQ(runtime.LiveThreads(), 0u);
    EXPECT_EQ(TimesOf("MagicRestoration"), (Times{0, 2000}));
    EXPECT_EQ(TimesOf("PlayerSpellRestorationLeft"), Every(0, 250, 2000));
}

// Each row that must not heal breaks one condition: one hand only, self delivery, concentration,
// or an effect that heals and is not a ward.
TEST_F(Spellcasting, OnlyASingleHandSelfCastRestorationConcentrationSpellHeals) {
    struct Case {
        const char* name;
        FormId left;
        FormId right;
        const char* event;
        bool heals;
    };
    const Case cases[] = {
        {.name = "right hand, self, concentration",
         .left = 0,
         .right = kHealing,
         .event = "MRh_SpellSelfConcentrationStart",
         .heals = true},
        {.name = "left hand, self, concentration",
         .left = kHealing,
         .right = 0,
         .event = "MLh_SpellSelfConcentrationStart",
         .heals = true},
        {.name = "dual",
         .left = kHealing,
         .right = kHealing,
         .event = "DualMagic_SpellSelfConcentrationStart",
         .heals = false},
        {.name = "aimed at another",
         .left = 0,
         .right = kHealOther,
         .event = "MRh_SpellAimedConcentrationStart",
         .heals = false},
        {.name = "fire and forget",
         .left = kFastHealing,
         .right = 0,
         .event = "MLh_SpellSelfStart",
         .heals = false},
        {.name = "a ward",
         .left = 0,
         .right = kLesserWard,
         .event = "MRh_WardStart",
         .heals = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share the fixture's world, so a spell of the row before would remain in a hand
        // that the new row wants empty.
        world.EmptyHand(true);
        world.EmptyHand(false);
        if (c.left != 0) {
            world.PutSpellInHand(true, c.left);
        }
        if (c.right != 0) {
            world.PutSpellInHand(false, c.right);
        }
        const size_t healingLines = LinesEqualTo("Start Healing Effect");
        const size_t restorations = TimesOf("MagicRestoration").size();
        ASSERT_TRUE(HandleCastingEvent(c.event, false));
        runtime.AdvanceBy(1000);
        // The flags fall at 1000, before the healing loop's second play would be due at 2000. A
        // healing row thus adds exactly one MagicRestoration, and the following 3000 ms let the
        // healing thread wake and end.
        CastingFlags{}.Store();
        runtime.AdvanceBy(3000);
        EXPECT_EQ(runtime.LiveThreads(), 0u);
        EXPECT_EQ(LinesEqualTo("Start Healing Effect"), healingLines + (c.heals ? 1 : 0));
        EXPECT_EQ(TimesOf("MagicRestoration").size(), restorations + (c.heals ? 1 : 0));
    }
}

// --- Armour check ---

TEST_F(Spellcasting, AReleasedSelfCastSpellWithTheArmourKeywordShimmersOnce) {
    // The spell is built from each row's delivery and effects. The resolved field says whether the
    // keyword is known at all, which is a separate condition from any effect carrying it.
    struct Case {
        const char* name;
        bool resolved;
        int32_t delivery;
        std::vector<FormId> effects;
        size_t shimmers;
    };
    const Case cases[] = {
        {.name = "self, keyword on the second effect",
         .resolved = true,
         .delivery = kSelf,
         .effects = {kTransmute, kOakflesh},
         .shimmers = 1},
        {.name = "self, keyword on two effects",
         .resolved = true,
         .delivery = kSelf,
         .effects = {kOakflesh, kOakflesh},
         .shimmers = 1},
        {.name = "aimed",
         .resolved = true,
         .delivery = kAimed,
         .effects = {kOakflesh},
         .shimmers = 0},
        {.name = "no effect carries the keyword",
         .resolved = true,
         .delivery = kSelf,
         .effects = {kTransmute},
         .shimmers = 0},
        {.name = "an entry without a base effect",
         .resolved = true,
         .delivery = kSelf,
         .effects = {kNoBaseEffect},
         .shimmers = 0},
        {.name = "no effects", .resolved = true, .delivery = kSelf, .effects = {}, .shimmers = 0},
        {.name = "keyword missing from the game data",
         .resolved = false,
         .delivery = kSelf,
         .effects = {kOakflesh},
         .shimmers = 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateKnowledge([&](GameKnowledge& knowledge) {
            // Null stands for a keyword that the game data did not supply. The effect still lists
            // it in that row, so the row shows that an unknown keyword matches nothing.
            knowledge.ArmorSpellKeyword = c.resolved ? world.LookupForm(kArmorKeywordId) : nullptr;
        });
        Spell(kOakfleshSpell, kFireAndForget, c.delivery, c.effects, "Oakflesh");
        world.PutSpellInHand(false, kOakfleshSpell);
        const int64_t start = runtime.Now();
        // The start text is the self-cast one even in the aimed row. The delivery is therefore
        // taken from the spell and not from the event that started it.
        ASSERT_TRUE(HandleCastingEvent("MRh_SpellSelfStart", false));
        runtime.AdvanceBy(100);
        ASSERT_TRUE(HandleCastingEvent("MRh_SpellRelease_Event", false));
        runtime.AdvanceBy(1000);
        Times times;
        for (int64_t t : TimesOf("MagicArmorSpell")) {
            // The log still holds the shimmers of earlier rows under the same name, and this drops
            // them.
            if (t >= start) {
                times.push_back(t - start);
            }
        }
        // The release comes at 100 and the shimmer 100 ms after it, at 200. The list comparison
        // also fails on a second entry, so a keyword on two effects must not shimmer twice. The
        // count in the row is used only as zero or not zero.
        EXPECT_EQ(times, c.shimmers ? Times{200} : Times{});
    }
}

// --- Classification ---

TEST_F(Spellcasting, SpellKindsByEffectsThenByNameForEachHand) {
    // The inputs of one SelectSpellKind call and its three results: the effect name written to the
    // string, the cycle length returned and the line logged.
    struct Case {
        const char* name;
        int32_t castingType;
        std::vector<FormId> effects;
        const char* fullName;
        const char* modelPath;  // of the menu display object; null: none
        bool useFullName;
        bool leftHand;
        int32_t leftHandedMode;
        const char* effect;
        // This is the N in the menu test's step counting, so a change here also moves the step at
        // which a running loop next looks at the menu.
        int32_t cycle;
        const char* line;
    };
    const int32_t ff = kFireAndForget;
    const int32_t conc = kConcentration;
    // Some rows exist for the order of tests. With {kPoisonDamage, kFireDamage} the first effect
    // has a school but no element, so the search ends there and fire is never reached; the model
    // path SparksHand then gives shock, and the full name "Fire Poison" is ignored because
    // useFullName is false. LightningBolt contains the word light too, so shock has to be tried
    // first. Likewise "Frost Flame" is fire although frost comes first in the text.
    const Case cases[] = {
        // Pass 1: the first effect of a magic school decides.
        {.name = "fire, fire and forget",
         .castingType = ff,
         .effects = {kFireDamage},
         .fullName = "",
         .modelPath = nullptr,
         .useFullName = false,
         .leftHand = true,
         .leftHandedMode = 0,
         .effect = "PlayerSpellFireLeft",
         .cycle = 39,
         .line = "fireReady spell selected"},
        {.name = "fire, concentration",
         .castingType = conc,
         .effects = {kFireDamage},
         .fullName = "",
         .modelPath = nullptr,
         .useFullName = false,
         .leftHand = false,
         .leftHandedMode = 0,
         .effect = "PlayerSpellFireRight",
         .cycle = 38,
         .line = "fire spell selected"},
        {.name = "frost, fire and forget",
         .castingType = ff,
         .effects = {kFrostDamage},
         .fullName = "",
         .modelPath = nullptr,
         .useFullName = false,
         .leftHand = false,
         .leftHandedMode = 0,
         .effect = "PlayerSpellIceRight",
         .cycle = 38,
         .line = "iceReady spell selected"},
        {.name = "frost, concentration",
         .castingType = conc,
         .effects = {kFrostDamage},
         .fullName = "",
         .modelPath = nullptr,
         .useFullName = false,
         .leftHand = true,
         .leftHandedMode = 0,
         .effect = "PlayerSpellIceLeft",
         .cycle = 47,
         .line = "ice spell selected"},
        {.name = "shock, fire and forget",
         .castingType = ff,
         .effects = {kShockDamage},
         .fullName = "",
         .modelPath = nullptr,
         .useFullName = false,
         .leftHand = true,
         .leftHandedMode = 0,
         .effect = "PlayerSpellShockLeft",
         .cycle = 56,
         .line = "shockReady spell selected"},
        {.name = "shock, concentration",
         .castingType = conc,
         .effects = {kShockDamage},
         .fullName = "",
         .modelPath = nullptr,
         .useFullName = false,
         .leftHand = false,
         .leftHandedMode = 0,
         .effect = "PlayerSpellShockRight",
         .cycle = 62,
         .line = "shock spell selected"},
        {.name = "alteration, fire and forget",
         .castingType = ff,
         .effects = {kTransmute},
         .fullName = "",
         .modelPath = nullptr,
         .useFullName = false,
         .leftHand = true,
         .leftHandedMode = 0,
         .effect = "PlayerSpellAlterationLeft",
         .cycle = 47,
         .line = "alterationReady spell selected"},
        {.name = "alteration, constant",
         .castingType = 0,
         .effects = {kTransmute},
         .fullName = "",
         .modelPath = nullptr,
         .useFullName = false,
         .leftHand = false,
         .leftHandedMode = 0,
         .effect = "PlayerSpellAlterationRight",
         .cycle = 47,
         .line = "alteration spell selected"},
        {.name = "light, fire and forget",
         .castingType = ff,
         .effects = {kCandle},
         .fullName = "",
         .modelPath = nullptr,
         .useFullName = false,
         .leftHand = false,
         .leftHandedMode = 0,
         .effect = "PlayerSpellLightRight",
         .cycle = 27,
         .line = "lightReady spell selected"},
        {.name = "light, concentration",
         .castingType = conc,
         .effects = {kCandle},
         .fullName = "",
         .modelPath = nullptr,
         .useFullName = false,
         .leftHand = true,
         .leftHandedMode = 0,
         .effect = "PlayerSpellLightLeft",
         .cycle = 27,
         .line = "lightReady spell selected"},
        {.name = "conjuration, fire and forget",
         .castingType = ff,
         .effects = {kRaise},
         .fullName = "",
         .modelPath = nullptr,
         .useFullName = false,
         .leftHand = true,
         .leftHandedMode = 0,
         .effect = "PlayerSpellConjurationLeft",
         .cycle = 54,
         .line = "conjurationReady spell selected"},
        {.name = "conjuration, concentration",
         .castingType = conc,
         .effects = {kRaise},
         .fullName = "",
         .modelPath = nullptr,
         .useFullName = false,
         .leftHand = false,
         .leftHandedMode = 0,
         .effect = "PlayerSpellConjurationRight",
         .cycle = 54,
         .line = "conjurationReady spell selected"},
        {.name = "illusion, fire and forget",
         .castingType = ff,
         .effects = {kCalm},
         .fullName = "",
         .modelPath = nullptr,
         .useFullName = false,
         .leftHand = false,
         .leftHandedMode = 0,
         .effect = "PlayerSpellIllusionRight",
         .cycle = 48,
         .line = "illusionReady spell selected"},
        {.name = "illusion, concentration",
         .castingType = conc,
         .effects = {kCalm},
         .fullName = "",
         .modelPath = nullptr,
         .useFullName = false,
         .leftHand = true,
         .leftHandedMode = 0,
         .effect = "PlayerSpellIllusionLeft",
         .cycle = 110,
         .line = "illusion spell selected"},
        {.name = "restoration, fire and forget",
         .castingType = ff,
         .effects = {kHeal},
         .fullName = "",
         .modelPath = nullptr,
         .useFullName = false,
         .leftHand = false,
         .leftHandedMode = 0,
         .effect = "PlayerSpellRestorationRight",
         .cycle = 36,
         .line = "restorationReady spell selected"},
        {.name = "restoration, concentration",
         .castingType = conc,
         .effects = {kHeal},
         .fullName = "",
         .modelPath = nullptr,
         .useFullName = false,
         .leftHand = true,
         .leftHandedMode = 0,
         .effect = "PlayerSpellRestorationLeft",
         .cycle = 94,
         .line = "restoration spell selected"},
        {.name = "ward, concentration",
         .castingType = conc,
         .effects = {kWardEffect},
         .fullName = "",
         .modelPath = nullptr,
         .useFullName = false,
         .leftHand = false,
         .leftHandedMode = 0,
         .effect = "PlayerSpellWardRight",
         .cycle = 44,
         .line = "ward spell selected"},
        {.name = "ward, fire and forget",
         .castingType = ff,
         .effects = {kWardEffect},
         .fullName = "",
         .modelPath = nullptr,
         .useFullName = false,
         .leftHand = true,
         .leftHandedMode = 0,
         .effect = "PlayerSpellWardLeft",
         .cycle = 44,
         .line = "ward spell selected"},
        {.name = "effects decide before the name",
         .castingType = ff,
         .effects = {kFrostDamage},
         .fullName = "Fireball",
         .modelPath = "fire.nif",
         .useFullName = true,
         .leftHand = true,
         .leftHandedMode = 0,
         .effect = "PlayerSpellIceLeft",
         .cycle = 38,
         .line = "iceReady spell selected"},
        {.name = "entries without a base effect or a school are skipped",
         .castingType = conc,
         .effects = {kNoBaseEffect, kNoSchool, kCalm},
         .fullName = "",
         .modelPath = nullptr,
         .useFullName = false,
         .leftHand = false,
         .leftHandedMode = 0,
         .effect = "PlayerSpellIllusionRight",
         .cycle = 110,
         .line = "illusion spell selected"},
        // Pass 2: a Destruction effect of no element, or no school at all, leaves it to the name.
        {.name = "poison Destruction by its model path",
         .castingType = ff,
         .effects = {kPoisonDamage, kFireDamage},
         .fullName = "Fire Poison",
         .modelPath = "Magic/SparksHand.nif",
         .useFullName = false,
         .leftHand = false,
         .leftHandedMode = 0,
         .effect = "PlayerSpellShockRight",
         .cycle = 56,
         .line = "shockReady spell selected"},
        {.name = "no school, by model path",
         .castingType = conc,
         .effects = {kNoSchool},
         .fullName = "",
         .modelPath = "magic/FrostCloak.nif",
         .useFullName = false,
         .leftHand = true,
         .leftHandedMode = 0,
         .effect = "PlayerSpellIceLeft",
         .cycle = 47,
         .line = "ice spell selected"},
        {.name = "flame and frost: the fire row first",
         .castingType = conc,
         .effects = {},
         .fullName = "",
         .modelPath = "Frost Flame.nif",
         .useFullName = false,
         .leftHand = false,
         .leftHandedMode = 0,
         .effect = "PlayerSpellFireRight",
         .cycle = 38,
         .line = "fire spell selected"},
        {.name = "lightning is shock before light",
         .castingType = ff,
         .effects = {},
         .fullName = "",
         .modelPath = "LightningBolt.nif",
         .useFullName = false,
         .leftHand = false,
         .leftHandedMode = 0,
         .effect = "PlayerSpellShockRight",
         .cycle = 56,
         .line = "shockReady spell selected"},
        {.name = "a word in upper case",
         .castingType = conc,
         .effects = {},
         .fullName = "",
         .modelPath = "HEALHANDS.NIF",
         .useFullName = false,
         .leftHand = true,
         .leftHandedMode = 0,
         .effect = "PlayerSpellRestorationLeft",
         .cycle = 94,
         .line = "restoration spell selected"},
        {.name = "protect",
         .castingType = conc,
         .effects = {},
         .fullName = "",
         .modelPath = "protectionCloak.nif",
         .useFullName = false,
         .leftHand = false,
         .leftHandedMode = 0,
         .effect = "PlayerSpellWardRight",
         .cycle = 44,
         .line = "ward spell selected"},
        {.name = "summon",
         .castingType = ff,
         .effects = {},
         .fullName = "",
         .modelPath = "SummonPortal.nif",
         .useFullName = false,
         .leftHand = true,
         .leftHandedMode = 0,
         .effect = "PlayerSpellConjurationLeft",
         .cycle = 54,
         .line = "conjurationReady spell selected"},
        {.name = "detect",
         .castingType = conc,
         .effects = {},
         .fullName = "",
         .modelPath = "DetectLife.nif",
         .useFullName = false,
         .leftHand = false,
         .leftHandedMode = 0,
         .effect = "PlayerSpellAlterationRight",
         .cycle = 47,
         .line = "alteration spell selected"},
        {.name = "invisibility",
         .castingType = ff,
         .effects = {},
         .fullName = "",
         .modelPath = "Invisibility.nif",
         .useFullName = false,
         .leftHand = false,
         .leftHandedMode = 0,
         .effect = "PlayerSpellIllusionRight",
         .cycle = 48,
         .line = "illusionReady spell selected"},
        {.name = "candlelight",
         .castingType = ff,
         .effects = {},
         .fullName = "",
         .modelPath = "candlelight.nif",
         .useFullName = false,
         .leftHand = true,
         .leftHandedMode = 0,
         .effect = "PlayerSpellLightLeft",
         .cycle = 27,
         .line = "lightReady spell selected"},
        {.name = "no menu display object: Other, fire and forget",
         .castingType = ff,
         .effects = {kPoisonDamage},
         .fullName = "Fireball",
         .modelPath = nullptr,
         .useFullName = false,
         .leftHand = true,
         .leftHandedMode = 0,
         .effect = "PlayerSpellOtherLeft",
         .cycle = 56,
         .line = "defaultType fire and forget spell selected"},
        {.name = "no known word: Other, concentration",
         .castingType = conc,
         .effects = {},
         .fullName = "",
         .modelPath = "Magic/Glow.nif",
         .useFullName = false,
         .leftHand = false,
         .leftHandedMode = 0,
         .effect = "PlayerSpellOtherRight",
         .cycle = 62,
         .line = "defaultType concentration spell selected"},
        // A staff: the name tested is the spell's full name, not the model path.
        {.name = "staff by full name",
         .castingType = ff,
         .effects = {},
         .fullName = "Frostbite",
         .modelPath = "Magic/FireHand.nif",
         .useFullName = true,
         .leftHand = false,
         .leftHandedMode = 0,
         .effect = "PlayerSpellIceRight",
         .cycle = 38,
         .line = "iceReady spell selected"},
        {.name = "staff whose spell has no name",
         .castingType = ff,
         .effects = {},
         .fullName = nullptr,
         .modelPath = "Magic/FireHand.nif",
         .useFullName = true,
         .leftHand = true,
         .leftHandedMode = 0,
         .effect = "PlayerSpellOtherLeft",
         .cycle = 56,
         .line = "defaultType fire and forget spell selected"},
        // Left-handed mode changes nothing: names follow the game's hands.
        {.name = "left-handed, left hand",
         .castingType = conc,
         .effects = {kFireDamage},
         .fullName = "",
         .modelPath = nullptr,
         .useFullName = false,
         .leftHand = true,
         .leftHandedMode = 1,
         .effect = "PlayerSpellFireLeft",
         .cycle = 38,
         .line = "fire spell selected"},
        {.name = "left-handed, right hand",
         .castingType = ff,
         .effects = {},
         .fullName = "",
         .modelPath = "Magic/Ward.nif",
         .useFullName = false,
         .leftHand = false,
         .leftHandedMode = 1,
         .effect = "PlayerSpellWardRight",
         .cycle = 44,
         .line = "ward spell selected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The mode is set in each row, so the two left-handed rows at the end depend on nothing
        // before them. Their results match the hand that was passed in, unswapped.
        UpdateKnowledge(
            [&](GameKnowledge& knowledge) { knowledge.LeftHandedMode = c.leftHandedMode; });
        if (c.modelPath != nullptr) {
            world.AddStatic(kDisplay, c.modelPath);
        }
        // A row without a model path points the spell at no display object. The kDisplay form of
        // an earlier row may still be in the world, and this keeps its path from being used.
        MagicItemSpec spell{.castingType = c.castingType,
                            .effects = c.effects,
                            .menuDisplayObject = c.modelPath != nullptr ? kDisplay : 0};
        // A null name leaves the spell's full name unset, which is a different case from an empty
        // text. A staff spell without one falls to the Other kind, even though its model path says
        // fire.
        if (c.fullName != nullptr) {
            spell.fullName = c.fullName;
        }
        world.AddSpell(kClassified, spell);
        // The name is an output of the call. It starts as a valid value, so a row expecting
        // PlayerSpellOtherLeft is really decided by its cycle and log line.
        std::string name = "PlayerSpellOtherLeft";
        const size_t lineCount = LinesEqualTo(c.line);
        EXPECT_EQ(SelectSpellKind(world.LookupForm(kClassified), c.useFullName, c.leftHand, name),
                  c.cycle);
        EXPECT_EQ(name, c.effect);
        // Several rows share a line, so it is the increase that counts. One classification logs
        // exactly one line.
        EXPECT_EQ(LinesEqualTo(c.line), lineCount + 1);
    }
    // One line per row and no others, which also rules out an extra line with a different text
    // that the check inside the loop would miss.
    EXPECT_EQ(OwnLines().size(), std::size(cases));
}

TEST_F(Spellcasting, AFormThatIsNoSpellIsClassifiedByItsFullName) {
    world.AddForm(kStaff, FormType::kWeapon);
    world.SetFullName(kStaff, "Staff of Sparks");
    std::string name;
    // A weapon form has no casting type and no effects. Its name still gives shock through the
    // word Sparks, with 62, the cycle of the shock rows that are not fire and forget.
    EXPECT_EQ(SelectSpellKind(world.LookupForm(kStaff), true, true, name), 62);
    EXPECT_EQ(name, "PlayerSpellShockLeft");
    // The same form without the full name has no model path to fall back on, so it becomes Other.
    // The string still holds the shock name from the call above, which shows that the fallback
    // overwrites it.
    EXPECT_EQ(SelectSpellKind(world.LookupForm(kStaff), false, true, name), 62);
    EXPECT_EQ(name, "PlayerSpellOtherLeft");
}

TEST_F(Spellcasting, AStaffCastsItsSpellByTheSpellsFullName) {
    // Poison has no element, which leaves the kind to a name. The spell is called Ice Storm and
    // the staff Staff of Flames, so ice plays prove that the spell's own name is the one tested.
    Spell(kClassified, kConcentration, kAimed, {kPoisonDamage}, "Ice Storm");
    world.EquipStaff(true, kStaff, kClassified);
    world.SetFullName(kStaff, "Staff of Flames");
    ASSERT_TRUE(Event("MLh_SpellAimedConcentrationStart"));
    AdvanceTo(300);
    // The stop at 300 falls after the steps at 0 and 250, so the expected list holds just those
    // two.
    ASSERT_TRUE(Event("MLh_Equipped_Event"));
    AdvanceTo(1000);
    EXPECT_EQ(TimesOf("PlayerSpellIceLeft"), Every(0, 250, 250));
    EXPECT_EQ(LinesEqualTo("Name of the Left Spell: Ice Storm"), 1u);
}

TEST_F(Spellcasting, MirrorSwapsTheHandOfEveryKindAndSendsAnythingElseToOtherLeft) {
    const char* kinds[] = {"Fire",        "Ice",  "Shock",       "Alteration", "Illusion",
                           "Restoration", "Ward", "Conjuration", "Light",      "Other"};
    for (const char* kind : kinds) {
        SCOPED_TRACE(kind);
        const std::string left = std::string("PlayerSpell") + kind + "Left";
        const std::string right = std::string("PlayerSpell") + kind + "Right";
        // Both directions are checked, so mirroring twice leads back to the same name for every
        // kind.
        EXPECT_EQ(MirrorHandEffect(left), right);
        EXPECT_EQ(MirrorHandEffect(right), left);
    }
    // Names have to match as a whole and with exact case. PlayerBowHoldRight ends in a hand as
    // well, but it is not a spell effect, so it is not turned into a left-hand version.
    for (const char* other : {"", "MagicFire", "playerspellfireleft", "PlayerSpellFire",
                              "PlayerSpellFireLeft ", "PlayerBowHoldRight"}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(MirrorHandEffect(other), "PlayerSpellOtherLeft");
    }
}

// --- Player predicates ---

TEST_F(Spellcasting, MagickaNeedsTheLoadedPlayerAndAValueAboveZero) {
    EXPECT_TRUE(PlayerHasMagicka());
    // A fraction still counts: the value is compared with zero and not first cut to a whole
    // number.
    world.SetPlayerMagicka(0.25f);
    EXPECT_TRUE(PlayerHasMagicka());
    world.SetPlayerMagicka(0);
    EXPECT_FALSE(PlayerHasMagicka());
    world.SetPlayerMagicka(-5);
    EXPECT_FALSE(PlayerHasMagicka());
    // The Magicka is put back before the 3D is unloaded, so the next false can only come from the
    // unloaded player.
    world.SetPlayerMagicka(50);
    world.Unload3D(kPlayerFormId);
    EXPECT_FALSE(PlayerHasMagicka());
    world.PlacePlayer({0, 0, 0}, 0);
    EXPECT_TRUE(PlayerHasMagicka());
    // With a form that is no actor both questions answer false; neither may treat it as a player.
    world.AddForm(kPlayerFormId, FormType::kStatic);
    EXPECT_FALSE(PlayerHasMagicka());
    EXPECT_FALSE(PlayerIsBlocking());
}

TEST_F(Spellcasting, TheMagickaIndexIsKeptOnceKnown) {
    // This first question has to come before the renumbering, as it is the one that looks the
    // index up and keeps it.
    ASSERT_TRUE(PlayerHasMagicka());
    // The game renumbering its actor values later is not followed: the first answer stays.
    world.SetActorValueIndex("Magicka", 30);
    // Index 30 now holds zero. Had the index been looked up again, the answer would be false, so
    // true shows that the earlier index is still read.
    world.SetPlayerActorValue(30, 0);
    EXPECT_TRUE(PlayerHasMagicka());
}

TEST_F(Spellcasting, BlockingByActorStateOrByAnimationVariable) {
    struct Case {
        bool blockWanted;
        bool isBlocking;
        bool blocking;
    };
    // Either sign is enough by itself, and the pair with both set makes sure that they do not
    // cancel each other.
    for (const Case& c : {Case{false, false, false}, Case{true, false, true},
                          Case{false, true, true}, Case{true, true, true}}) {
        SCOPED_TRACE(::testing::Message()
                     << "block wanted " << c.blockWanted << ", IsBlocking " << c.isBlocking);
        world.SetPlayerBlockWanted(c.blockWanted);
        world.SetPlayerAnimationVariable("IsBlocking", c.isBlocking);
        EXPECT_EQ(PlayerIsBlocking(), c.blocking);
    }
}

// --- Many threads ---

// Game threads deliver starts, releases and equips for both hands at once while time moves and
// every play goes over a real loopback link. Nothing may be left running, and every request the
// service receives names a whole hand effect.
TEST_F(Spellcasting, ManyLoopsStartingAndStoppingFromSeveralThreads) {
    sim::PlayerService service;
    ASSERT_TRUE(service.Start(0));
    // The address is known only after the service has started, and it has to be in place before
    // the connection is made. Waiting for the connection keeps the first plays from being sent
    // before anyone is there to receive them.
    ReplacePlayerServiceUrl(service.Url());
    ConnectToPlayerService();
    ASSERT_TRUE(service.WaitForConnections(1));

    world.PutSpellInHand(true, kHealing);
    world.PutSpellInHand(false, kFirebolt);
    const std::vector<const char*> events = {"MRh_SpellAimedConcentrationStart",
                                             "MLh_SpellSelfConcentrationStart",
                                             "DualMagic_SpellAimedStart",
                                             "MRh_SpellAimedStart",
                                             "MLh_SpellSelfStart",
                                             "MRh_SpellRelease_Event",
                                             "MLH_SpellRelease_event",
                                             "RitualSpellOut",
                                             "MRh_Equipped_Event",
                                             "MLh_Equipped_Event",
                                             "DualMagic_SpellSelfConcentrationStart"};
    constexpr int kGameThreads = 4;
    constexpr int kEventsPerThread = 60;
    std::atomic<int> finished{0};
    std::vector<std::thread> gameThreads;
    for (int thread = 0; thread < kGameThreads; ++thread) {
        gameThreads.emplace_back([&, thread] {
            for (int i = 0; i < kEventsPerThread; ++i) {
                // Steps of 3 through eleven events reach each of them once in eleven turns, since
                // 3 and 11 share no factor. The term thread * 7 starts the four threads at entries
                // 0, 7, 3 and 10, so they work on different events at the same moment.
                const char* event = events[static_cast<size_t>(thread * 7 + i * 3) % events.size()];
                // Every fifth turn is mounted. As 5 and 11 share no factor either, 55 turns bring
                // each text up both mounted and on foot, and each thread makes 60.
                HandleCastingEvent(event, (i % 5) == 0);
                std::this_thread::yield();
            }
            finished.fetch_add(1);
        });
    }
    // The game threads do not move the clock themselves. Only this loop does, in steps much
    // shorter than the 250 ms beat, so loops wake and end while events are still coming in.
    while (finished.load() < kGameThreads) {
        runtime.AdvanceBy(25);
    }
    for (std::thread& thread : gameThreads) {
        thread.join();
    }
    // These come after the joins, when no thread can raise a flag again. Together the two events
    // lower both hands' casting flags and the dual flag, so no loop has a reason to go on.
    // Fire-and-forget flags may still be up, but loops do not live by them.
    ASSERT_TRUE(HandleCastingEvent("MRh_Equipped_Event", false));
    ASSERT_TRUE(HandleCastingEvent("MLh_Equipped_Event", false));
    // Long enough for a healing loop in its two-second sleep to wake and end before the threads
    // are counted.
    runtime.AdvanceBy(5000);
    EXPECT_EQ(runtime.LiveThreads(), 0u);
    EXPECT_FALSE(Casting().Read().rightLoopRunning);
    EXPECT_FALSE(Casting().Read().leftLoopRunning);

    // Left Healing and right Firebolt can give only these. Both hands of each kind are listed
    // because dual casts play a spell under the other hand's name too.
    const std::set<std::string> known = {
        "PlayerSpellRestorationLeft", "PlayerSpellRestorationRight",
        "PlayerSpellFireLeft",        "PlayerSpellFireRight",
        "MagicRestoration",           "PlayerSpellOtherLeft",
        "PlayerSpellOtherRight"};
    const std::vector<Play> plays = Plays();
    EXPECT_FALSE(plays.empty());
    for (const Play& play : plays) {
        // An unknown name ends the test at once, with the name in the message, so that a fault
        // does not repeat itself for each of the many plays.
        ASSERT_TRUE(known.count(play.name)) << play.name;
    }
    // Every request the link sent arrives whole.
    const std::vector<std::string> lines = log.Lines();
    // The link logs one "request" line for each request sent, and that count is what the service
    // has to reach. The check below that it is above zero keeps the later comparisons from passing
    // on nothing.
    const size_t sent =
        static_cast<size_t>(std::count(lines.begin(), lines.end(), std::string("request")));
    EXPECT_GT(sent, 0u);
    ASSERT_TRUE(testing::WriteUntilReceived(service, sent));
    const std::vector<sim::ReceivedRequest> received = service.Requests();
    // Equality and not a minimum: a request delivered twice would be as wrong as a lost one.
    EXPECT_EQ(received.size(), sent);
    for (const sim::ReceivedRequest& request : received) {
        EXPECT_EQ(request.method, "play_effect_by_uuid");
        // The effect name is what follows the first semicolon of the body. Comparing it with the
        // known names shows that parallel senders did not mix or cut their texts; the part before
        // the semicolon is not checked.
        const size_t separator = request.body.find(';');
        ASSERT_NE(separator, std::string::npos) << request.body;
        EXPECT_TRUE(known.count(request.body.substr(separator + 1))) << request.body;
    }
}

}  // namespace
}  // namespace SkyrimVR_Korvane
