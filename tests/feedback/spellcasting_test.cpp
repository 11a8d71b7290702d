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
#include "tests/support/timed_plays.h"

namespace SkyrimVR_Korvane {
namespace {

using sim::MagicEffectSpec;
using sim::MagicItemSpec;
using Times = std::vector<int64_t>;

// Casting types and deliveries of the test's spells.
constexpr int32_t kFireAndForget = 1;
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
constexpr FormId kNoBaseEffect = 0;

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
constexpr FormId kClassified = 0x2FF;     // rebuilt for each classification row
constexpr FormId kStaff = 0x400;
constexpr FormId kDisplay = 0x500;

const std::string kHyphens(49, '-');

int dummyVRSystem = 0;

using testing::Play;
using testing::PlaysIn;

// t, t + step, ... up to and including `last`.
Times Every(int64_t first, int64_t step, int64_t last) {
    Times times;
    for (int64_t t = first; t <= last; t += step) {
        times.push_back(t);
    }
    return times;
}

struct CastingFlags {
    bool rightConcentration = false;
    bool rightCasting = false;
    bool rightFireAndForget = false;
    bool leftCasting = false;
    bool leftFireAndForget = false;
    bool dualCasting = false;
    bool dualFireAndForget = false;

    friend bool operator==(const CastingFlags&, const CastingFlags&) = default;
    friend std::ostream& operator<<(std::ostream& out, const CastingFlags& f) {
        return out << "{rConc " << f.rightConcentration << ", rCast " << f.rightCasting << ", rFF "
                   << f.rightFireAndForget << ", lCast " << f.leftCasting << ", lFF "
                   << f.leftFireAndForget << ", dual " << f.dualCasting << ", dualFF "
                   << f.dualFireAndForget << "}";
    }

    static CastingFlags Now() {
        const CastingHandsState now = Casting().Read();
        return {now.rightConcentration, now.rightCasting, now.rightFireAndForget, now.leftCasting,
                now.leftFireAndForget,  now.dualCasting,  now.dualFireAndForget};
    }
    // The seven flags; the loop flags stay as they are.
    void Store() const {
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

class Spellcasting : public ::testing::Test {
protected:
    void SetUp() override {
        // The process-wide state starts as at start-up, whatever ran before in this process.
        Casting().Reset();
        UpdateKnowledge([&](GameKnowledge& knowledge) { knowledge.ArmorSpellKeyword = nullptr; });
        UpdateKnowledge([&](GameKnowledge& knowledge) { knowledge.LeftHandedMode = 0; });
        UpdateKnowledge(
            [&](GameKnowledge& knowledge) { knowledge.VRSystemHandle = &dummyVRSystem; });
        MenuStates.at("InventoryMenu").open.store(false);

        world.PlacePlayer({0, 0, 0}, 0);
        world.AddMagicEffect(kFireDamage, {.magicSkill = 20, .resistanceValue = 41});
        world.AddMagicEffect(kFrostDamage, {.magicSkill = 20, .resistanceValue = 43});
        world.AddMagicEffect(kShockDamage, {.magicSkill = 20, .resistanceValue = 42});
        world.AddMagicEffect(kPoisonDamage, {.magicSkill = 20, .resistanceValue = 40});
        world.AddMagicEffect(kTransmute, {.magicSkill = 18});
        world.AddMagicEffect(kCandle, {.magicSkill = 18, .archetype = 12});
        world.AddMagicEffect(kRaise, {.magicSkill = 19});
        world.AddMagicEffect(kCalm, {.magicSkill = 21});
        world.AddMagicEffect(kHeal, {.magicSkill = 22, .primaryValue = 24});
        world.AddMagicEffect(kWardEffect, {.magicSkill = 22, .primaryValue = 63});
        world.AddKeyword(kArmorKeywordId);
        world.AddMagicEffect(kOakflesh, {.magicSkill = 18, .keywords = {kArmorKeywordId}});
        world.AddMagicEffect(kNoSchool, {.magicSkill = -1, .resistanceValue = 41});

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

    void TearDown() override {
        // Let every loop see its hand stop and end, so no thread outlives the world it reads.
        CastingFlags{}.Store();
        runtime.AdvanceBy(5000);
        EXPECT_EQ(runtime.LiveThreads(), 0u);
        MenuStates.at("InventoryMenu").open.store(false);
    }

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
        const bool matched = HandleCastingEvent(text, world.IsPlayerMounted());
        runtime.WaitUntilQuiet();
        return matched;
    }

    // Moves virtual time to `at` (absolute).
    void AdvanceTo(int64_t at) { runtime.AdvanceBy(at - runtime.Now()); }

    std::vector<Play> Plays() const { return PlaysIn(log.Lines()); }

    Times TimesOf(const std::string& name) const {
        Times times;
        for (const Play& play : Plays()) {
            if (play.name == name) {
                times.push_back(play.at);
            }
        }
        return times;
    }

    size_t PlayCount() const { return Plays().size(); }

    // The log without the effect lines: what the casting code itself wrote.
    std::vector<std::string> OwnLines() const {
        std::vector<std::string> own;
        for (const std::string& line : log.Lines()) {
            if (line != kHyphens && line.find("]\tevent :") == std::string::npos) {
                own.push_back(line);
            }
        }
        return own;
    }

    size_t LinesEqualTo(const std::string& text) const {
        const std::vector<std::string> lines = log.Lines();
        return static_cast<size_t>(std::count(lines.begin(), lines.end(), text));
    }

    sim::SimWorld world;
    ScopedGameHost useWorld{world};
    testing::LogCapture log;
    VirtualRuntime runtime;
    ScopedRuntime useVirtualTime{runtime};
};

// --- Casting events ---

TEST_F(Spellcasting, CastingEventsSetAndClearTheirFlags) {
    CastingFlags all;
    all.rightConcentration = all.rightCasting = all.rightFireAndForget = all.leftCasting =
        all.leftFireAndForget = all.dualCasting = all.dualFireAndForget = true;
    const CastingFlags none;
    auto with = [](CastingFlags flags, bool CastingFlags::*member, bool value) {
        flags.*member = value;
        return flags;
    };
    using F = CastingFlags;
    struct Case {
        const char* text;
        CastingFlags before;
        bool mounted;
        CastingFlags after;
        const char* burst;  // the release burst line expected, or null for none
    };
    const Case cases[] = {
        {"MRh_Equipped_Event", all, false,
         with(with(with(all, &F::rightConcentration, false), &F::rightCasting, false),
              &F::dualCasting, false),
         nullptr},
        {"MLh_Equipped_Event", all, false,
         with(with(all, &F::leftCasting, false), &F::dualCasting, false), nullptr},
        {"DualMagic_SpellAimedConcentrationStart", none, false, with(none, &F::dualCasting, true),
         nullptr},
        {"DualMagic_SpellSelfConcentrationStart", none, false, with(none, &F::dualCasting, true),
         nullptr},
        {"RitualSpellAimConcentrationStart", none, false, with(none, &F::dualCasting, true),
         nullptr},
        {"MRh_SpellAimedConcentrationStart", none, false,
         with(with(none, &F::rightConcentration, true), &F::rightCasting, true), nullptr},
        {"MRh_SpellSelfConcentrationStart", none, false,
         with(with(none, &F::rightConcentration, true), &F::rightCasting, true), nullptr},
        {"MRh_SpellTelekinesisStart", none, false,
         with(with(none, &F::rightConcentration, true), &F::rightCasting, true), nullptr},
        {"MRh_WardStart", none, false,
         with(with(none, &F::rightConcentration, true), &F::rightCasting, true), nullptr},
        {"MLh_SpellAimedConcentrationStart", none, false, with(none, &F::leftCasting, true),
         nullptr},
        {"MLh_SpellSelfConcentrationStart", none, false, with(none, &F::leftCasting, true),
         nullptr},
        {"MLh_SpellTelekinesisStart", none, false, with(none, &F::leftCasting, true), nullptr},
        {"MLh_WardStart", none, false, with(none, &F::leftCasting, true), nullptr},
        {"MLh_SpellAimedStart", none, false,
         with(with(none, &F::leftFireAndForget, true), &F::leftCasting, true), nullptr},
        {"MLh_SpellSelfStart", none, false,
         with(with(none, &F::leftFireAndForget, true), &F::leftCasting, true), nullptr},
        {"MRh_SpellAimedStart", none, false,
         with(with(none, &F::rightFireAndForget, true), &F::rightCasting, true), nullptr},
        {"MRh_SpellSelfStart", none, false,
         with(with(none, &F::rightFireAndForget, true), &F::rightCasting, true), nullptr},
        {"DualMagic_SpellAimedStart", none, false,
         with(with(none, &F::dualFireAndForget, true), &F::dualCasting, true), nullptr},
        {"DualMagic_SpellSelfStart", none, false,
         with(with(none, &F::dualFireAndForget, true), &F::dualCasting, true), nullptr},
        {"RitualSpellStart", none, false,
         with(with(none, &F::dualFireAndForget, true), &F::dualCasting, true), nullptr},
        // A ritual ends with a dual burst when either dual flag is up.
        {"RitualSpellOut", with(none, &F::dualCasting, true), false, none, "Release burst dual"},
        {"RitualSpellOut", with(none, &F::dualFireAndForget, true), false, none,
         "Release burst dual"},
        {"RitualSpellOut", with(none, &F::rightCasting, true), false,
         with(none, &F::rightCasting, true), nullptr},
        // Right release, step by step.
        {"MRh_SpellRelease_Event", with(all, &F::leftCasting, false), true,
         with(all, &F::leftCasting, false), nullptr},
        {"MRh_SpellRelease_Event",
         with(with(none, &F::rightFireAndForget, true), &F::rightCasting, true), false, none,
         "Release burst right"},
        {"attackReleaseR", with(with(none, &F::rightFireAndForget, true), &F::rightCasting, true),
         true, none, "Release burst right"},
        {"attackReleaseR", with(none, &F::rightCasting, true), true, none, nullptr},
        // Only a mounted release is held by the concentration flag.
        {"MRh_SpellRelease_Event",
         with(with(with(none, &F::rightConcentration, true), &F::rightFireAndForget, true),
              &F::rightCasting, true),
         false, with(none, &F::rightConcentration, true), "Release burst right"},
        {"attackReleaseR", with(none, &F::rightCasting, true), false,
         with(none, &F::rightCasting, true), nullptr},
        {"MRh_SpellRelease_Event",
         with(with(none, &F::dualFireAndForget, true), &F::dualCasting, true), false, none,
         "Release burst dual"},
        {"MRh_SpellRelease_Event", with(none, &F::dualCasting, true), false,
         with(none, &F::dualCasting, true), nullptr},
        // Left release: no concentration flag holds it while mounted.
        {"MLH_SpellRelease_event",
         with(with(none, &F::leftFireAndForget, true), &F::leftCasting, true), false, none,
         "Release burst left"},
        {"attackReleaseL", with(none, &F::leftCasting, true), true, none, nullptr},
        {"attackReleaseL", with(none, &F::leftCasting, true), false,
         with(none, &F::leftCasting, true), nullptr},
        {"attackReleaseL", with(with(none, &F::dualFireAndForget, true), &F::dualCasting, true),
         false, none, "Release burst dual"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.mounted ? ", mounted" : ""));
        c.before.Store();
        const size_t burstsBefore = c.burst ? LinesEqualTo(c.burst) : 0;
        EXPECT_TRUE(HandleCastingEvent(c.text, c.mounted));
        EXPECT_EQ(CastingFlags::Now(), c.after);
        runtime.WaitUntilQuiet();
        if (c.burst) {
            EXPECT_EQ(LinesEqualTo(c.burst), burstsBefore + 1);
        }
        CastingFlags{}.Store();
        runtime.AdvanceBy(1000);
    }
    // Bursts only where a row expects one.
    const std::vector<std::string> lines = OwnLines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("Release burst", 0) == 0; }),
              std::count_if(std::begin(cases), std::end(cases),
                            [](const Case& c) { return c.burst != nullptr; }));
}

TEST_F(Spellcasting, OtherTextsMatchNoCastingEventAndChangeNothing) {
    CastingFlags some;
    some.rightCasting = some.leftFireAndForget = some.dualFireAndForget = true;
    for (const char* text : {"", "mrh_equipped_event", "MRh_Equipped_Event ", " MRh_WardStart",
                             "MLh_SpellRelease_Event", "MRh_SpellRelease_event", "attackRelease",
                             "RitualSpellOutX", "IdleCartPrisonerCSway", "MRh_SpellAimedStar"}) {
        SCOPED_TRACE(std::string("\"") + text + "\"");
        some.Store();
        EXPECT_FALSE(HandleCastingEvent(text, false));
        EXPECT_FALSE(HandleCastingEvent(text, true));
        EXPECT_EQ(CastingFlags::Now(), some);
    }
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
        EXPECT_EQ(IsHandCasting(true), c.left);
        EXPECT_EQ(IsHandCasting(false), c.right);
    }
}

// --- Hand loops ---

TEST_F(Spellcasting, HandLoopPlaysEvery250MsWhileCastingAndStopsWithinOnePeriod) {
    world.PutSpellInHand(false, kFlames);
    ASSERT_TRUE(Event("MRh_SpellAimedConcentrationStart"));
    EXPECT_EQ(OwnLines(),
              (std::vector<std::string>{"Name of the Right Spell: Flames", "fire spell selected",
                                        "Start right spell feedback."}));
    EXPECT_TRUE(Casting().Read().rightLoopRunning);

    AdvanceTo(1100);
    ASSERT_TRUE(Event("MRh_Equipped_Event"));
    AdvanceTo(1299);
    EXPECT_TRUE(Casting().Read().rightLoopRunning) << "the flag outlives the last step by 50 ms";
    AdvanceTo(1300);
    EXPECT_FALSE(Casting().Read().rightLoopRunning);
    EXPECT_EQ(runtime.LiveThreads(), 0u);
    AdvanceTo(5000);

    EXPECT_EQ(TimesOf("PlayerSpellFireRight"), Every(0, 250, 1000));
    EXPECT_EQ(PlayCount(), 5u);
}

TEST_F(Spellcasting, LeftHandLoopPlaysTheLeftNameUntilTheLeftHandIsEquipped) {
    world.PutSpellInHand(true, kFrostbite);
    world.PutSpellInHand(false, kFlames);
    ASSERT_TRUE(Event("MLh_SpellAimedConcentrationStart"));
    EXPECT_EQ(OwnLines(),
              (std::vector<std::string>{"Name of the Left Spell: Frostbite", "ice spell selected",
                                        "Start left spell feedback."}));
    AdvanceTo(600);
    // The right hand's equip event leaves the left hand casting.
    ASSERT_TRUE(Event("MRh_Equipped_Event"));
    AdvanceTo(900);
    ASSERT_TRUE(Event("MLh_Equipped_Event"));
    AdvanceTo(3000);
    EXPECT_EQ(TimesOf("PlayerSpellIceLeft"), Every(0, 250, 750));
    EXPECT_EQ(PlayCount(), 4u);
    EXPECT_FALSE(Casting().Read().leftLoopRunning);
}

TEST_F(Spellcasting, ALoopEndsWithoutMagickaOrWhenBlockingButAStaffNeedsNoMagicka) {
    struct Case {
        const char* name;
        bool staff;
        std::function<void(sim::SimWorld&)> change;  // at 600 ms
        Times plays;
    };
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
        const int64_t start = runtime.Now();
        const size_t before = Plays().size();
        ASSERT_TRUE(HandleCastingEvent("MRh_SpellAimedConcentrationStart", false));
        runtime.AdvanceBy(600);
        c.change(fresh);
        runtime.AdvanceBy(1400);  // up to 2000 ms after the start
        ASSERT_TRUE(HandleCastingEvent("MRh_Equipped_Event", false));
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
    Times lightWrapped = Every(0, 250, 8750);  // steps 1 to 36; step 37 is the next tenth
    const Case cases[] = {
        {"open from the start, closed after step 13", kFlames, -1, 3100, 5900, fireReopened},
        {"opened after step 20 of a light spell", kCandlelight, 4800, -1, 9900, lightWrapped},
        {"opened and closed between two tenth steps", kFlames, 2300, 4700, 5900,
         Every(0, 250, 5750)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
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
        EXPECT_TRUE(Casting().Read().rightLoopRunning) << "muted, not ended";
        ASSERT_TRUE(HandleCastingEvent("MRh_Equipped_Event", false));
        AdvanceTo(runtime.Now() + 1000);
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
    world.PutSpellInHand(false, kSparks);
    ASSERT_TRUE(Event("MRh_SpellAimedConcentrationStart"));
    AdvanceTo(100);
    ASSERT_TRUE(Event("MRh_SpellAimedConcentrationStart"));
    AdvanceTo(1100);
    ASSERT_TRUE(Event("MRh_Equipped_Event"));
    AdvanceTo(3000);
    Times expected = Every(0, 250, 1000);
    for (int64_t t : Every(100, 250, 1100)) {
        expected.push_back(t);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(TimesOf("PlayerSpellShockRight"), expected);
    EXPECT_EQ(PlayCount(), expected.size());
    EXPECT_EQ(LinesEqualTo("Start right spell feedback."), 2u);
    EXPECT_FALSE(Casting().Read().rightLoopRunning);
}

TEST_F(Spellcasting, AMountedReleaseKeepsAConcentrationSpellFlowing) {
    world.PutSpellInHand(false, kFlames);
    world.SetPlayerMounted(true);
    ASSERT_TRUE(Event("MRh_SpellAimedConcentrationStart"));
    AdvanceTo(300);
    ASSERT_TRUE(Event("MRh_SpellRelease_Event"));
    EXPECT_TRUE(Casting().Read().rightCasting);
    AdvanceTo(1100);
    ASSERT_TRUE(Event("MRh_Equipped_Event"));
    AdvanceTo(2000);
    EXPECT_EQ(TimesOf("PlayerSpellFireRight"), Every(0, 250, 1000));
    EXPECT_EQ(LinesEqualTo("Release burst right"), 0u);
}

TEST_F(Spellcasting, AStartWithoutAPlayerOrWithEmptyHandsStartsNothing) {
    struct Case {
        const char* name;
        std::function<void(sim::SimWorld&)> set;
    };
    const Case cases[] = {
        {"empty hands", [](sim::SimWorld&) {}},
        {"a spell selected but nothing equipped",
         [](sim::SimWorld& w) {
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
            ASSERT_TRUE(HandleCastingEvent(start, false));
        }
        runtime.WaitUntilQuiet();
        EXPECT_EQ(runtime.LiveThreads(), 0u);
        EXPECT_TRUE(OwnLines().empty());
        CastingFlags{}.Store();
    }
    EXPECT_EQ(PlayCount(), 0u);
}

// --- Dual casts ---

TEST_F(Spellcasting, ADualCastGivesTheLeftSpellRightHandNamesAndMirrorsThemOnTheRight) {
    world.PutSpellInHand(true, kIceSpike);
    world.PutSpellInHand(false, kFirebolt);
    ASSERT_TRUE(Event("DualMagic_SpellAimedStart"));
    EXPECT_EQ(OwnLines(), (std::vector<std::string>{
                              "Name of the Left Spell: Ice Spike", "iceReady spell selected",
                              "Start left spell feedback.", "Name of the Right Spell: Firebolt",
                              "fireReady spell selected", "Start right spell feedback."}));
    AdvanceTo(600);
    ASSERT_TRUE(Event("MRh_SpellRelease_Event"));
    EXPECT_FALSE(Casting().Read().dualCasting);
    AdvanceTo(3000);

    // Three loops: the left hand's with the right-hand ice name, the mirrored one on the right,
    // and the right hand's own; each plays at 0, 250 and 500 and ends at 750.
    EXPECT_EQ(TimesOf("PlayerSpellIceRight"), Every(0, 250, 500));
    EXPECT_EQ(TimesOf("PlayerSpellIceLeft"), Every(0, 250, 500));
    // The right hand's loop, then the dual burst of both fire names from the right-hand spell.
    Times fireRight = Every(0, 250, 500);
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
    ASSERT_TRUE(Event("DualMagic_SpellAimedConcentrationStart"));
    AdvanceTo(1100);
    ASSERT_TRUE(Event("MRh_Equipped_Event"));
    AdvanceTo(3000);
    EXPECT_EQ(TimesOf("PlayerSpellIceRight"), Every(100, 250, 1100));
    EXPECT_TRUE(TimesOf("PlayerSpellIceLeft").empty());
    EXPECT_EQ(TimesOf("PlayerSpellFireRight").size(), 5u + 5u);
}

TEST_F(Spellcasting, ARitualEndsInADualBurst) {
    world.PutSpellInHand(true, kLesserWard);
    world.PutSpellInHand(false, kLesserWard);
    ASSERT_TRUE(Event("RitualSpellStart"));
    AdvanceTo(300);
    ASSERT_TRUE(Event("RitualSpellOut"));
    EXPECT_FALSE(Casting().Read().dualCasting);
    EXPECT_FALSE(Casting().Read().dualFireAndForget);
    AdvanceTo(2000);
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
    Times expected = {0, 250};
    for (int64_t t : Every(400, 4, 456)) {
        expected.push_back(t);
    }
    EXPECT_EQ(TimesOf("PlayerSpellFireRight"), expected);
    EXPECT_EQ(PlayCount(), expected.size());
    EXPECT_EQ(OwnLines(),
              (std::vector<std::string>{"Name of the Right Spell: Firebolt",
                                        "fireReady spell selected", "Start right spell feedback.",
                                        "Release burst right", "fireReady spell selected"}));
}

TEST_F(Spellcasting, ABurstWithoutASpellInTheHandPlaysTheHandsOtherName) {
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
        ASSERT_TRUE(HandleCastingEvent(c.release, false));
        runtime.AdvanceBy(1000);
        Times times;
        for (int64_t t : TimesOf(c.name)) {
            times.push_back(t - start);
        }
        EXPECT_EQ(times, Every(100, 4, 156));
        EXPECT_EQ(LinesEqualTo(c.line), 1u);
    }
    EXPECT_EQ(PlayCount(), 30u);
}

TEST_F(Spellcasting, AMissingVRSystemIsOnlyALogLine) {
    UpdateKnowledge([&](GameKnowledge& knowledge) { knowledge.VRSystemHandle = nullptr; });
    world.PutSpellInHand(true, kIceSpike);
    ASSERT_TRUE(Event("MLh_SpellSelfStart"));
    ASSERT_TRUE(Event("attackReleaseL"));
    AdvanceTo(1000);
    const std::vector<std::string> lines = OwnLines();
    const auto missing =
        std::find(lines.begin(), lines.end(), "You are missing skyrimvrtools.dll!!!!!!!!");
    ASSERT_NE(missing, lines.end());
    ASSERT_NE(missing + 1, lines.end());
    EXPECT_EQ(*(missing + 1), "Release burst left");
    EXPECT_EQ(TimesOf("PlayerSpellIceLeft").size(), 1u + 15u);
}

TEST_F(Spellcasting, ABurstEndsEarlyWithoutAPlayer) {
    world.AddForm(kPlayerFormId, FormType::kStatic);
    Casting().Restore({.rightFireAndForget = true});
    ASSERT_TRUE(Event("MRh_SpellRelease_Event"));
    AdvanceTo(1000);
    EXPECT_EQ(OwnLines(), (std::vector<std::string>{"Release burst right"}));
    EXPECT_EQ(PlayCount(), 0u);
}

// --- Healing loop ---

TEST_F(Spellcasting, SelfCastHealingFlowsEveryTwoSecondsAndStopsWithItsHandLoop) {
    world.PutSpellInHand(false, kHealing);
    ASSERT_TRUE(Event("MRh_SpellSelfConcentrationStart"));
    AdvanceTo(4500);
    ASSERT_TRUE(Event("MRh_Equipped_Event"));
    AdvanceTo(4799);
    EXPECT_EQ(runtime.LiveThreads(), 2u);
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
    AdvanceTo(2100);
    world.SetPlayerMagicka(0);
    AdvanceTo(6000);
    EXPECT_EQ(runtime.LiveThreads(), 0u);
    EXPECT_EQ(TimesOf("MagicRestoration"), (Times{0, 2000}));
    EXPECT_EQ(TimesOf("PlayerSpellRestorationLeft"), Every(0, 250, 2000));
}

TEST_F(Spellcasting, OnlyASingleHandSelfCastRestorationConcentrationSpellHeals) {
    struct Case {
        const char* name;
        FormId left;
        FormId right;
        const char* event;
        bool heals;
    };
    const Case cases[] = {
        {"right hand, self, concentration", 0, kHealing, "MRh_SpellSelfConcentrationStart", true},
        {"left hand, self, concentration", kHealing, 0, "MLh_SpellSelfConcentrationStart", true},
        {"dual", kHealing, kHealing, "DualMagic_SpellSelfConcentrationStart", false},
        {"aimed at another", 0, kHealOther, "MRh_SpellAimedConcentrationStart", false},
        {"fire and forget", kFastHealing, 0, "MLh_SpellSelfStart", false},
        {"a ward", 0, kLesserWard, "MRh_WardStart", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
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
        CastingFlags{}.Store();
        runtime.AdvanceBy(3000);
        EXPECT_EQ(runtime.LiveThreads(), 0u);
        EXPECT_EQ(LinesEqualTo("Start Healing Effect"), healingLines + (c.heals ? 1 : 0));
        EXPECT_EQ(TimesOf("MagicRestoration").size(), restorations + (c.heals ? 1 : 0));
    }
}

// --- Armour check ---

TEST_F(Spellcasting, AReleasedSelfCastSpellWithTheArmourKeywordShimmersOnce) {
    struct Case {
        const char* name;
        bool resolved;
        int32_t delivery;
        std::vector<FormId> effects;
        size_t shimmers;
    };
    const Case cases[] = {
        {"self, keyword on the second effect", true, kSelf, {kTransmute, kOakflesh}, 1},
        {"self, keyword on two effects", true, kSelf, {kOakflesh, kOakflesh}, 1},
        {"aimed", true, kAimed, {kOakflesh}, 0},
        {"no effect carries the keyword", true, kSelf, {kTransmute}, 0},
        {"an entry without a base effect", true, kSelf, {kNoBaseEffect}, 0},
        {"no effects", true, kSelf, {}, 0},
        {"keyword missing from the game data", false, kSelf, {kOakflesh}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateKnowledge([&](GameKnowledge& knowledge) {
            knowledge.ArmorSpellKeyword = c.resolved ? world.LookupForm(kArmorKeywordId) : nullptr;
        });
        Spell(kOakfleshSpell, kFireAndForget, c.delivery, c.effects, "Oakflesh");
        world.PutSpellInHand(false, kOakfleshSpell);
        const int64_t start = runtime.Now();
        ASSERT_TRUE(HandleCastingEvent("MRh_SpellSelfStart", false));
        runtime.AdvanceBy(100);
        ASSERT_TRUE(HandleCastingEvent("MRh_SpellRelease_Event", false));
        runtime.AdvanceBy(1000);
        Times times;
        for (int64_t t : TimesOf("MagicArmorSpell")) {
            if (t >= start) {
                times.push_back(t - start);
            }
        }
        EXPECT_EQ(times, c.shimmers ? Times{200} : Times{});
    }
}

// --- Classification ---

TEST_F(Spellcasting, SpellKindsByEffectsThenByNameForEachHand) {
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
        int32_t cycle;
        const char* line;
    };
    const int32_t ff = kFireAndForget;
    const int32_t conc = kConcentration;
    const Case cases[] = {
        // Pass 1: the first effect of a magic school decides.
        {"fire, fire and forget",
         ff,
         {kFireDamage},
         "",
         nullptr,
         false,
         true,
         0,
         "PlayerSpellFireLeft",
         39,
         "fireReady spell selected"},
        {"fire, concentration",
         conc,
         {kFireDamage},
         "",
         nullptr,
         false,
         false,
         0,
         "PlayerSpellFireRight",
         38,
         "fire spell selected"},
        {"frost, fire and forget",
         ff,
         {kFrostDamage},
         "",
         nullptr,
         false,
         false,
         0,
         "PlayerSpellIceRight",
         38,
         "iceReady spell selected"},
        {"frost, concentration",
         conc,
         {kFrostDamage},
         "",
         nullptr,
         false,
         true,
         0,
         "PlayerSpellIceLeft",
         47,
         "ice spell selected"},
        {"shock, fire and forget",
         ff,
         {kShockDamage},
         "",
         nullptr,
         false,
         true,
         0,
         "PlayerSpellShockLeft",
         56,
         "shockReady spell selected"},
        {"shock, concentration",
         conc,
         {kShockDamage},
         "",
         nullptr,
         false,
         false,
         0,
         "PlayerSpellShockRight",
         62,
         "shock spell selected"},
        {"alteration, fire and forget",
         ff,
         {kTransmute},
         "",
         nullptr,
         false,
         true,
         0,
         "PlayerSpellAlterationLeft",
         47,
         "alterationReady spell selected"},
        {"alteration, constant",
         0,
         {kTransmute},
         "",
         nullptr,
         false,
         false,
         0,
         "PlayerSpellAlterationRight",
         47,
         "alteration spell selected"},
        {"light, fire and forget",
         ff,
         {kCandle},
         "",
         nullptr,
         false,
         false,
         0,
         "PlayerSpellLightRight",
         27,
         "lightReady spell selected"},
        {"light, concentration",
         conc,
         {kCandle},
         "",
         nullptr,
         false,
         true,
         0,
         "PlayerSpellLightLeft",
         27,
         "lightReady spell selected"},
        {"conjuration, fire and forget",
         ff,
         {kRaise},
         "",
         nullptr,
         false,
         true,
         0,
         "PlayerSpellConjurationLeft",
         54,
         "conjurationReady spell selected"},
        {"conjuration, concentration",
         conc,
         {kRaise},
         "",
         nullptr,
         false,
         false,
         0,
         "PlayerSpellConjurationRight",
         54,
         "conjurationReady spell selected"},
        {"illusion, fire and forget",
         ff,
         {kCalm},
         "",
         nullptr,
         false,
         false,
         0,
         "PlayerSpellIllusionRight",
         48,
         "illusionReady spell selected"},
        {"illusion, concentration",
         conc,
         {kCalm},
         "",
         nullptr,
         false,
         true,
         0,
         "PlayerSpellIllusionLeft",
         110,
         "illusion spell selected"},
        {"restoration, fire and forget",
         ff,
         {kHeal},
         "",
         nullptr,
         false,
         false,
         0,
         "PlayerSpellRestorationRight",
         36,
         "restorationReady spell selected"},
        {"restoration, concentration",
         conc,
         {kHeal},
         "",
         nullptr,
         false,
         true,
         0,
         "PlayerSpellRestorationLeft",
         94,
         "restoration spell selected"},
        {"ward, concentration",
         conc,
         {kWardEffect},
         "",
         nullptr,
         false,
         false,
         0,
         "PlayerSpellWardRight",
         44,
         "ward spell selected"},
        {"ward, fire and forget",
         ff,
         {kWardEffect},
         "",
         nullptr,
         false,
         true,
         0,
         "PlayerSpellWardLeft",
         44,
         "ward spell selected"},
        {"effects decide before the name",
         ff,
         {kFrostDamage},
         "Fireball",
         "fire.nif",
         true,
         true,
         0,
         "PlayerSpellIceLeft",
         38,
         "iceReady spell selected"},
        {"entries without a base effect or a school are skipped",
         conc,
         {kNoBaseEffect, kNoSchool, kCalm},
         "",
         nullptr,
         false,
         false,
         0,
         "PlayerSpellIllusionRight",
         110,
         "illusion spell selected"},
        // Pass 2: a Destruction effect of no element, or no school at all, leaves it to the name.
        {"poison Destruction by its model path",
         ff,
         {kPoisonDamage, kFireDamage},
         "Fire Poison",
         "Magic/SparksHand.nif",
         false,
         false,
         0,
         "PlayerSpellShockRight",
         56,
         "shockReady spell selected"},
        {"no school, by model path",
         conc,
         {kNoSchool},
         "",
         "magic/FrostCloak.nif",
         false,
         true,
         0,
         "PlayerSpellIceLeft",
         47,
         "ice spell selected"},
        {"flame and frost: the fire row first",
         conc,
         {},
         "",
         "Frost Flame.nif",
         false,
         false,
         0,
         "PlayerSpellFireRight",
         38,
         "fire spell selected"},
        {"lightning is shock before light",
         ff,
         {},
         "",
         "LightningBolt.nif",
         false,
         false,
         0,
         "PlayerSpellShockRight",
         56,
         "shockReady spell selected"},
        {"a word in upper case",
         conc,
         {},
         "",
         "HEALHANDS.NIF",
         false,
         true,
         0,
         "PlayerSpellRestorationLeft",
         94,
         "restoration spell selected"},
        {"protect",
         conc,
         {},
         "",
         "protectionCloak.nif",
         false,
         false,
         0,
         "PlayerSpellWardRight",
         44,
         "ward spell selected"},
        {"summon",
         ff,
         {},
         "",
         "SummonPortal.nif",
         false,
         true,
         0,
         "PlayerSpellConjurationLeft",
         54,
         "conjurationReady spell selected"},
        {"detect",
         conc,
         {},
         "",
         "DetectLife.nif",
         false,
         false,
         0,
         "PlayerSpellAlterationRight",
         47,
         "alteration spell selected"},
        {"invisibility",
         ff,
         {},
         "",
         "Invisibility.nif",
         false,
         false,
         0,
         "PlayerSpellIllusionRight",
         48,
         "illusionReady spell selected"},
        {"candlelight",
         ff,
         {},
         "",
         "candlelight.nif",
         false,
         true,
         0,
         "PlayerSpellLightLeft",
         27,
         "lightReady spell selected"},
        {"no menu display object: Other, fire and forget",
         ff,
         {kPoisonDamage},
         "Fireball",
         nullptr,
         false,
         true,
         0,
         "PlayerSpellOtherLeft",
         56,
         "defaultType fire and forget spell selected"},
        {"no known word: Other, concentration",
         conc,
         {},
         "",
         "Magic/Glow.nif",
         false,
         false,
         0,
         "PlayerSpellOtherRight",
         62,
         "defaultType concentration spell selected"},
        // A staff: the name tested is the spell's full name, not the model path.
        {"staff by full name",
         ff,
         {},
         "Frostbite",
         "Magic/FireHand.nif",
         true,
         false,
         0,
         "PlayerSpellIceRight",
         38,
         "iceReady spell selected"},
        {"staff whose spell has no name",
         ff,
         {},
         nullptr,
         "Magic/FireHand.nif",
         true,
         true,
         0,
         "PlayerSpellOtherLeft",
         56,
         "defaultType fire and forget spell selected"},
        // Left-handed mode changes nothing: names follow the game's hands.
        {"left-handed, left hand",
         conc,
         {kFireDamage},
         "",
         nullptr,
         false,
         true,
         1,
         "PlayerSpellFireLeft",
         38,
         "fire spell selected"},
        {"left-handed, right hand",
         ff,
         {},
         "",
         "Magic/Ward.nif",
         false,
         false,
         1,
         "PlayerSpellWardRight",
         44,
         "ward spell selected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateKnowledge(
            [&](GameKnowledge& knowledge) { knowledge.LeftHandedMode = c.leftHandedMode; });
        if (c.modelPath != nullptr) {
            world.AddStatic(kDisplay, c.modelPath);
        }
        MagicItemSpec spell{.castingType = c.castingType,
                            .effects = c.effects,
                            .menuDisplayObject = c.modelPath != nullptr ? kDisplay : 0};
        if (c.fullName != nullptr) {
            spell.fullName = c.fullName;
        }
        world.AddSpell(kClassified, spell);
        std::string name = "PlayerSpellOtherLeft";
        const size_t lineCount = LinesEqualTo(c.line);
        EXPECT_EQ(SelectSpellKind(world.LookupForm(kClassified), c.useFullName, c.leftHand, name),
                  c.cycle);
        EXPECT_EQ(name, c.effect);
        EXPECT_EQ(LinesEqualTo(c.line), lineCount + 1);
    }
    EXPECT_EQ(OwnLines().size(), std::size(cases));
}

TEST_F(Spellcasting, AFormThatIsNoSpellIsClassifiedByItsFullName) {
    world.AddForm(kStaff, FormType::kWeapon);
    world.SetFullName(kStaff, "Staff of Sparks");
    std::string name;
    EXPECT_EQ(SelectSpellKind(world.LookupForm(kStaff), true, true, name), 62);
    EXPECT_EQ(name, "PlayerSpellShockLeft");
    EXPECT_EQ(SelectSpellKind(world.LookupForm(kStaff), false, true, name), 62);
    EXPECT_EQ(name, "PlayerSpellOtherLeft");
}

TEST_F(Spellcasting, AStaffCastsItsSpellByTheSpellsFullName) {
    Spell(kClassified, kConcentration, kAimed, {kPoisonDamage}, "Ice Storm");
    world.EquipStaff(true, kStaff, kClassified);
    world.SetFullName(kStaff, "Staff of Flames");
    ASSERT_TRUE(Event("MLh_SpellAimedConcentrationStart"));
    AdvanceTo(300);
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
        EXPECT_EQ(MirrorHandEffect(left), right);
        EXPECT_EQ(MirrorHandEffect(right), left);
    }
    for (const char* other : {"", "MagicFire", "playerspellfireleft", "PlayerSpellFire",
                              "PlayerSpellFireLeft ", "PlayerBowHoldRight"}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(MirrorHandEffect(other), "PlayerSpellOtherLeft");
    }
}

// --- Player predicates ---

TEST_F(Spellcasting, MagickaNeedsTheLoadedPlayerAndAValueAboveZero) {
    EXPECT_TRUE(PlayerHasMagicka());
    world.SetPlayerMagicka(0.25f);
    EXPECT_TRUE(PlayerHasMagicka());
    world.SetPlayerMagicka(0);
    EXPECT_FALSE(PlayerHasMagicka());
    world.SetPlayerMagicka(-5);
    EXPECT_FALSE(PlayerHasMagicka());
    world.SetPlayerMagicka(50);
    world.Unload3D(kPlayerFormId);
    EXPECT_FALSE(PlayerHasMagicka());
    world.PlacePlayer({0, 0, 0}, 0);
    EXPECT_TRUE(PlayerHasMagicka());
    world.AddForm(kPlayerFormId, FormType::kStatic);
    EXPECT_FALSE(PlayerHasMagicka());
    EXPECT_FALSE(PlayerIsBlocking());
}

TEST_F(Spellcasting, TheMagickaIndexIsKeptOnceKnown) {
    ASSERT_TRUE(PlayerHasMagicka());
    // The game renumbering its actor values later is not followed: the first answer stays.
    world.SetActorValueIndex("Magicka", 30);
    world.SetPlayerActorValue(30, 0);
    EXPECT_TRUE(PlayerHasMagicka());
}

TEST_F(Spellcasting, BlockingByActorStateOrByAnimationVariable) {
    struct Case {
        bool blockWanted;
        bool isBlocking;
        bool blocking;
    };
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
                const char* event = events[static_cast<size_t>(thread * 7 + i * 3) % events.size()];
                HandleCastingEvent(event, (i % 5) == 0);
                std::this_thread::yield();
            }
            finished.fetch_add(1);
        });
    }
    while (finished.load() < kGameThreads) {
        runtime.AdvanceBy(25);
    }
    for (std::thread& thread : gameThreads) {
        thread.join();
    }
    ASSERT_TRUE(HandleCastingEvent("MRh_Equipped_Event", false));
    ASSERT_TRUE(HandleCastingEvent("MLh_Equipped_Event", false));
    runtime.AdvanceBy(5000);
    EXPECT_EQ(runtime.LiveThreads(), 0u);
    EXPECT_FALSE(Casting().Read().rightLoopRunning);
    EXPECT_FALSE(Casting().Read().leftLoopRunning);

    const std::set<std::string> known = {
        "PlayerSpellRestorationLeft", "PlayerSpellRestorationRight",
        "PlayerSpellFireLeft",        "PlayerSpellFireRight",
        "MagicRestoration",           "PlayerSpellOtherLeft",
        "PlayerSpellOtherRight"};
    const std::vector<Play> plays = Plays();
    EXPECT_FALSE(plays.empty());
    for (const Play& play : plays) {
        ASSERT_TRUE(known.count(play.name)) << play.name;
    }
    // Every request the link sent arrives whole.
    const std::vector<std::string> lines = log.Lines();
    const size_t sent =
        static_cast<size_t>(std::count(lines.begin(), lines.end(), std::string("request")));
    EXPECT_GT(sent, 0u);
    ASSERT_TRUE(service.WaitForRequests(sent));
    const std::vector<sim::ReceivedRequest> received = service.Requests();
    EXPECT_EQ(received.size(), sent);
    for (const sim::ReceivedRequest& request : received) {
        EXPECT_EQ(request.method, "play_effect_by_uuid");
        const size_t separator = request.body.find(';');
        ASSERT_NE(separator, std::string::npos) << request.body;
        EXPECT_TRUE(known.count(request.body.substr(separator + 1))) << request.body;
    }
}

}  // namespace
}  // namespace SkyrimVR_Korvane
