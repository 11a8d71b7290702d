// Explosions, hazards and enchantments that strike the player, from an attacker, from a cause
// that is no usable actor, and without a cause: the element each plays, as tables of worlds
// built with the simulated host and the log each hit leaves.

#include "combat/element_hits.h"
#include "game/game_knowledge.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "game/resolved_forms.h"
#include "tests/support/hit_world.h"

namespace SkyrimVR_Korvane {
namespace {

using sim::MagicEffectSpec;
using sim::MagicItemSpec;
using testing::ExpectedLines;
using Lines = std::vector<std::string>;

// The logs print ids in hexadecimal without leading zeros, so this one appears as 200001 in the
// expected lines and the sword below as 12eb7.
constexpr FormId kExplosion = 0x00200001;
constexpr FormId kHazard = 0x00200002;
constexpr FormId kEnchantment = 0x00200003;
constexpr FormId kSpell = 0x00200004;
constexpr FormId kSword = 0x00012EB7;

// Base magic effects: hostile (1), detrimental (4).
constexpr uint32_t kHostile = 1;
// The two flags together, 1 + 4. Hits without a cause need both on a hazard's or an enchantment's
// effect, while the other paths are content with the hostile one.
constexpr uint32_t kHostileDetrimental = 5;
constexpr FormId kFireEffect = 0x00300041;    // hostile, Destruction, fire resistance and value
constexpr FormId kFrostEffect = 0x00300043;   // hostile, Destruction, frost
constexpr FormId kShockEffect = 0x00300042;   // hostile, Destruction, shock
constexpr FormId kPoisonEffect = 0x00300040;  // hostile, no school, poison
constexpr FormId kCalmFire = 0x00300141;      // not hostile, fire
constexpr FormId kOddHostile = 0x00300044;    // hostile, Destruction, resistance 44
constexpr FormId kHealHostile = 0x00300022;   // hostile, Restoration
constexpr FormId kDestructionPoison = 0x00300240;   // hostile, Destruction, poison resistance
constexpr FormId kHostileNoSchoolOdd = 0x00300344;  // hostile, no school, resistance 44
constexpr FormId kHostileHealth = 0x00300024;       // hostile and detrimental, primary 24
constexpr FormId kFireDetrimental = 0x00300541;     // hostile and detrimental, fire
constexpr FormId kShockDetrimental = 0x00300542;    // hostile and detrimental, shock

constexpr FormId kFireImpact = 0x00026113;
constexpr FormId kFrostImpact = 0x00018A2E;
constexpr FormId kShockImpact = 0x00038B05;
constexpr FormId kPoisonImpact = 0x00046008;
// Belongs to none of the element tables, so it stands for an impact set that has nothing to play.
constexpr FormId kPlainImpact = 0x00012345;
constexpr FormId kBlastSound = 0x040325DC;  // Dragonborn, default index 4
// The same low 24 bits as the blast sound but another index in the top byte, so a match on the low
// bits alone would be caught.
constexpr FormId kOtherSound = 0x000325DC;

class ElementHits : public testing::HitWorld {
protected:
    ElementHits() {
        // The numbers after the flags are the school, the resistance and the primary value. In the
        // school field 20 is Destruction, 22 is Restoration and -1 is no school.
        const auto effect = [&](FormId id, uint32_t flags, int32_t skill, int32_t resistance,
                                int32_t primary) {
            world.AddMagicEffect(id, MagicEffectSpec{flags, skill, resistance, primary});
        };
        effect(kFireEffect, kHostile, 20, 41, 41);
        effect(kFrostEffect, kHostile, 20, 43, 43);
        effect(kShockEffect, kHostile, 20, 42, 42);
        effect(kPoisonEffect, kHostile, -1, 40, 40);
        effect(kCalmFire, 0, 20, 41, 41);
        effect(kOddHostile, kHostile, 20, 44, 44);
        // Carries fire's 41 in both value fields, so its school is all that can keep it from being
        // taken for fire.
        effect(kHealHostile, kHostile, 22, 41, 41);
        effect(kDestructionPoison, kHostile, 20, 40, 40);
        effect(kHostileNoSchoolOdd, kHostile, -1, 44, 44);
        effect(kHostileHealth, kHostileDetrimental, 20, -1, 24);
        effect(kFireDetrimental, kHostileDetrimental, 20, 41, 41);
        effect(kShockDetrimental, kHostileDetrimental, 20, 42, 42);
        for (FormId impact :
             {kFireImpact, kFrostImpact, kShockImpact, kPoisonImpact, kPlainImpact}) {
            world.AddImpactDataSet(impact);
        }
        world.AddForm(kBlastSound, kFormTypeSoundDescriptor);
        world.AddForm(kOtherSound, kFormTypeSoundDescriptor);
        world.AddWeapon(kSword, 1);
    }

    // The tables call this again and again under the same id, so each row relies on its effects
    // replacing those of the row before.
    void Enchantment(FormId id, std::vector<FormId> effects) {
        MagicItemSpec item;
        item.effects = std::move(effects);
        world.AddEnchantment(id, item);
    }
    void Spell(FormId id, std::vector<FormId> effects) {
        MagicItemSpec item;
        item.effects = std::move(effects);
        world.AddSpell(id, item);
    }
};

std::string Hex(const char* format, FormId id) {
    // snprintf cuts a longer text to fit the buffer. The format must take exactly one 32-bit
    // unsigned value.
    char text[128];
    std::snprintf(text, sizeof text, format, id);
    return text;
}

TEST(ElementTables, ImpactDataSetsAndActorValues) {
    const std::vector<std::pair<std::vector<FormId>, const char*>> rows = {
        {{0x00026113, 0x0001C2AF, 0x000647BD, 0x00020DE1, 0x0006051E, 0x0008F3F0},
         "EnvironmentalFire"},
        {{0x00018A2E, 0x000D6C64, 0x00032DA7, 0x00049B64, 0x000D7863, 0x0003AF15, 0x0008F3F6},
         "EnvironmentalFrost"},
        {{0x00038B05, 0x00059ED9, 0x00025DAB, 0x000592D0, 0x000665B9}, "EnvironmentalElectric"},
        {{0x000FFF4B, 0x00046008}, "EnvironmentalPoison"},
    };
    for (const auto& [ids, element] : rows) {
        for (const FormId id : ids) {
            SCOPED_TRACE(Hex("%08X", id));
            EXPECT_STREQ(ElementOfImpactDataSet(id), element);
        }
    }
    EXPECT_EQ(ElementOfImpactDataSet(0x00012345), nullptr);
    // Fire's 0x00026113 under another index in the top byte: the whole id has to match, not just
    // its low 24 bits.
    EXPECT_EQ(ElementOfImpactDataSet(0x01026113), nullptr);
    EXPECT_STREQ(ElementOfActorValue(40), "EnvironmentalPoison");
    EXPECT_STREQ(ElementOfActorValue(41), "EnvironmentalFire");
    EXPECT_STREQ(ElementOfActorValue(42), "EnvironmentalElectric");
    EXPECT_STREQ(ElementOfActorValue(43), "EnvironmentalFrost");
    // 39 and 44 lie just outside the range of values with an element, 40 to 43, and guard both of
    // its ends.
    EXPECT_EQ(ElementOfActorValue(39), nullptr);
    EXPECT_EQ(ElementOfActorValue(44), nullptr);
}

// E: an attacker's explosion, through the open gate. The blast with an element is turned
// toward the attacker; the closing blast is not.
TEST_F(ElementHits, ExplosionsFromAnAttacker) {
    struct Row {
        const char* name;
        std::vector<FormId> enchantmentEffects;  // empty: no enchantment
        // The explosion's values are listed as enchantment, damage, impact set, first sound and
        // second sound, so {0, 10, 0, kOtherSound, kBlastSound} has the blast sound in second
        // place only.
        sim::ExplosionSpec explosion;
        // "D:<name>" directed, "<name>" played plainly.
        std::vector<std::string> effects;
    };
    // A hostile effect with an element gives the directed blast, the element and the closing
    // blast. A hostile effect without one gives the closing blast alone. The impact set counts
    // only when the enchantment has no effects: calm fire together with the fire impact set stays
    // silent. In {0, kCalmFire, kOddHostile, kFireEffect} the walk passes the empty entry, the
    // effect that is not hostile and the one with resistance 44, then plays fire. The sounds come
    // last, and an impact set without an element already rules them out.
    const Row rows[] = {
        {"fire enchantment", {kFireEffect}, {}, {"D:Explosion", "EnvironmentalFire", "Explosion"}},
        {"frost enchantment",
         {kFrostEffect},
         {},
         {"D:Explosion", "EnvironmentalFrost", "Explosion"}},
        {"shock enchantment",
         {kShockEffect},
         {},
         {"D:Explosion", "EnvironmentalElectric", "Explosion"}},
        {"poison enchantment",
         {kPoisonEffect},
         {},
         {"D:Explosion", "EnvironmentalPoison", "Explosion"}},
        {"a hostile effect without element, then fire",
         {0, kCalmFire, kOddHostile, kFireEffect},
         {},
         {"D:Explosion", "EnvironmentalFire", "Explosion"}},
        {"a hostile effect without element only", {kOddHostile}, {}, {"Explosion"}},
        {"nothing hostile, an element impact set", {kCalmFire}, {0, 10, kFireImpact}, {}},
        {"enchantment without effects, frost impact set",
         {},
         {kEnchantment, 10, kFrostImpact},
         {"D:Explosion", "EnvironmentalFrost"}},
        {"shock impact set", {}, {0, 10, kShockImpact}, {"D:Explosion", "EnvironmentalElectric"}},
        {"poison impact set", {}, {0, 10, kPoisonImpact}, {"D:Explosion", "EnvironmentalPoison"}},
        {"an impact set without element, the blast sound",
         {},
         {0, 10, kPlainImpact, kBlastSound},
         {}},
        {"the blast sound first", {}, {0, 10, 0, kBlastSound, 0}, {"D:Explosion"}},
        {"the blast sound second", {}, {0, 10, 0, kOtherSound, kBlastSound}, {"D:Explosion"}},
        {"another sound", {}, {0, 10, 0, kOtherSound, kOtherSound}, {}},
        {"nothing at all", {}, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sim::ExplosionSpec explosion = row.explosion;
        // Added even when the list is empty, because one row names kEnchantment in the explosion
        // itself to test an enchantment that exists but has no effects.
        Enchantment(kEnchantment, row.enchantmentEffects);
        if (!row.enchantmentEffects.empty()) {
            explosion.enchantment = kEnchantment;
        }
        world.AddExplosion(kExplosion, explosion);
        // The helper returns the bearing that the directed lines must carry, so the test does not
        // work the angle out a second time.
        const float bearing = PlaceAttacker({}, 135);
        Hit(kExplosion);
        ExpectedLines expected;
        // The space at the end of the text is part of the logged line and is compared. The lines
        // for hits without a cause, further down, end without one.
        expected.Source(kExplosion, 87, 0, 0).Log("Explosion effect on player. FormID: 200001 ");
        for (const std::string& effect : row.effects) {
            // Searching backwards from position 0 can match only at the start, which makes this a
            // test for the prefix.
            if (effect.rfind("D:", 0) == 0) {
                expected.Directed(effect.substr(2), bearing, 0);
            } else {
                expected.Play(effect);
            }
        }
        EXPECT_EQ(NewLines(), expected.Lines());
    }
}

TEST_F(ElementHits, TheBlastSoundFollowsTheDragonbornIndex) {
    // The sound is known by its low 24 bits under Dragonborn's place in the load order: index 4
    // gives 0x040325DC, index 7 gives 0x070325DC.
    UpdateKnowledge([&](GameKnowledge& knowledge) { knowledge.DragonbornIndex = 7; });
    world.AddForm(0x070325DC, kFormTypeSoundDescriptor);
    world.AddExplosion(kExplosion, {0, 10, 0, kBlastSound, 0x070325DC});
    const float bearing = PlaceAttacker({}, 0);
    Hit(kExplosion);
    EXPECT_EQ(NewLines(), ExpectedLines()
                              .Source(kExplosion, 87, 0, 0)
                              .Log("Explosion effect on player. FormID: 200001 ")
                              .Directed("Explosion", bearing, 0)
                              .Lines());
    // The knowledge is shared beyond this test, and the rows that use kBlastSound count on index
    // 4, so it is put back.
    UpdateKnowledge([&](GameKnowledge& knowledge) { knowledge.DragonbornIndex = 4; });
}

// H and K: an attacker's hazard or enchantment plays the element of its first hostile effect,
// by the effect's primary value; a hazard without spell effects plays its impact set's element.
TEST_F(ElementHits, HazardsAndEnchantmentsFromAnAttacker) {
    struct Row {
        const char* name;
        bool hazard;
        std::vector<FormId> effects;  // of the hazard's spell or the enchantment
        FormId impact;                // the hazard's
        const char* element;          // null: nothing played
    };
    // The impact set is a fallback for a spell without any effects, not for one whose effects are
    // all passed over. That is why calm fire with the fire impact set expects nothing, while an
    // empty spell with the frost set plays frost.
    const Row rows[] = {
        {.name = "hazard: fire",
         .hazard = true,
         .effects = {kFireEffect},
         .impact = 0,
         .element = "EnvironmentalFire"},
        {.name = "hazard: shock",
         .hazard = true,
         .effects = {kShockEffect},
         .impact = 0,
         .element = "EnvironmentalElectric"},
        {.name = "hazard: frost",
         .hazard = true,
         .effects = {kFrostEffect},
         .impact = 0,
         .element = "EnvironmentalFrost"},
        {.name = "hazard: poison",
         .hazard = true,
         .effects = {kPoisonEffect},
         .impact = 0,
         .element = "EnvironmentalPoison"},
        {.name = "hazard: skips calm and odd effects",
         .hazard = true,
         .effects = {0, kCalmFire, kOddHostile, kShockEffect},
         .impact = 0,
         .element = "EnvironmentalElectric"},
        {.name = "hazard: only calm effects, fire impact set",
         .hazard = true,
         .effects = {kCalmFire},
         .impact = kFireImpact,
         .element = nullptr},
        {.name = "hazard: no spell effects, frost impact set",
         .hazard = true,
         .effects = {},
         .impact = kFrostImpact,
         .element = "EnvironmentalFrost"},
        {.name = "hazard: no spell effects, plain impact set",
         .hazard = true,
         .effects = {},
         .impact = kPlainImpact,
         .element = nullptr},
        {.name = "enchantment: frost",
         .hazard = false,
         .effects = {kFrostEffect},
         .impact = 0,
         .element = "EnvironmentalFrost"},
        {.name = "enchantment: calm fire only",
         .hazard = false,
         .effects = {kCalmFire},
         .impact = 0,
         .element = nullptr},
        {.name = "enchantment: no effects",
         .hazard = false,
         .effects = {},
         .impact = 0,
         .element = nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ExpectedLines expected;
        if (row.hazard) {
            // A row without effects still gets a spell, with an empty list. The hazard without any
            // spell at all is covered by the tests for other causes.
            Spell(kSpell, row.effects);
            world.AddHazard(kHazard, {kSpell, row.impact});
            expected.Source(kHazard, 51, 0, 0).Log("Caster is a hazard. FormID: 200002 ");
        } else {
            Enchantment(kEnchantment, row.effects);
            expected.Source(kEnchantment, 21, 0, 0)
                .Log("Caster is an enchantmentItem. FormID: 200003 ");
        }
        if (row.element != nullptr) {
            expected.Play(row.element);
        }
        // The bearing is dropped, since the element of a hazard or an enchantment is played
        // plainly even with an attacker in place.
        PlaceAttacker({}, 20);
        Hit(row.hazard ? kHazard : kEnchantment);
        EXPECT_EQ(NewLines(), expected.Lines());
    }
}

// D: the cause is an explosion, a hazard or an enchantment itself. Nothing is directed.
TEST_F(ElementHits, CausesThatAreNoActor) {
    // Every ordered comparison with a NaN is false, so a check that only turns away damage of zero
    // or less would let it through. The explosion must count as one without damage.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        const char* name;
        // A function and not a finished form, because the rows reuse the same ids: each has to
        // build its world just before its own hit, or the last row's forms would stand for all of
        // them.
        std::function<void()> build;
        FormId cause;
        Lines lines;
    };
    const std::string explosionLine = "Caster is an explosion. FormID: 200001 ";
    // Puts the log lines first and the plays after them, which is the order a hit leaves them in.
    const auto plays = [](Lines lines, const std::vector<std::string>& effects) {
        ExpectedLines expected;
        for (const std::string& line : lines) {
            expected.Log(line);
        }
        for (const std::string& effect : effects) {
            expected.Play(effect);
        }
        return expected.Lines();
    };
    const Row rows[] = {
        {"explosion without damage",
         [&] {
             // The fire impact set would be heard if the damage were overlooked, so the single
             // expected line shows that zero damage ends the matter.
             world.AddExplosion(kExplosion, {kEnchantment, 0, kFireImpact});
         },
         kExplosion,
         {explosionLine}},
        {"explosion with damage that is no number",
         [&] {
             world.AddExplosion(kExplosion, {kEnchantment, nan, kFireImpact});
         },
         kExplosion,
         {explosionLine}},
        {"explosion with a fire enchantment",
         [&] {
             Enchantment(kEnchantment, {kOddHostile, kFireEffect});
             // The frost impact set is there to be ignored: the enchantment has effects, so its
             // fire must win after the odd hostile effect is passed over.
             world.AddExplosion(kExplosion, {kEnchantment, 5, kFrostImpact});
         },
         kExplosion, plays({explosionLine}, {"Explosion", "EnvironmentalFire", "Explosion"})},
        {"explosion with a shock impact set",
         [&] {
             world.AddExplosion(kExplosion, {0, 5, kShockImpact});
         },
         kExplosion, plays({explosionLine}, {"Explosion", "EnvironmentalElectric"})},
        {"hazard with a frost spell",
         [&] {
             Spell(kSpell, {kFrostEffect});
             // Again an impact set that must not be heard, as the spell has an effect of its own.
             world.AddHazard(kHazard, {kSpell, kFireImpact});
         },
         kHazard, plays({"Caster is a hazard. FormID: 200002 "}, {"EnvironmentalFrost"})},
        {"hazard with a poison impact set",
         [&] {
             world.AddHazard(kHazard, {0, kPoisonImpact});
         },
         kHazard, plays({"Caster is a hazard. FormID: 200002 "}, {"EnvironmentalPoison"})},
        {"enchantment", [&] { Enchantment(kEnchantment, {kShockEffect}); }, kEnchantment,
         plays({"Caster is an enchantmentItem. FormID: 200003 "}, {"EnvironmentalElectric"})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.build();
        // The source is an ordinary sword, so whatever element is played can only have come from
        // the cause, the third argument.
        Hit(kSword, 0, row.cause);
        EXPECT_EQ(NewLines(), row.lines);
    }
}

// N: no cause; the source decides. Only Destruction elements and poisons outside the schools
// count in an explosion's enchantment; hazards and enchantments count hostile and detrimental
// effects and log each.
TEST_F(ElementHits, HitsWithoutACause) {
    struct Row {
        const char* name;
        std::function<void()> build;
        FormId source;
        // The random numbers handed to the hit in order. Only the last two rows use one: 0 leads
        // to the plain default, 10 adds the head effect before it.
        std::vector<int32_t> draws;
        Lines lines;  // "=Name" stands for the two lines of a plain play
    };
    const std::string explosionLine = "Source is an explosion. FormID: 200001";
    const std::string hazardLine = "Source is a hazard. FormID: 200002";
    const std::string enchantmentLine = "Source is an enchantmentItem. FormID: 200003";
    const auto explosionWith = [&](std::vector<FormId> effects) {
        // Copies the effects into the returned function, which runs later in the loop when the
        // parameter of the outer call is long gone.
        return [this, effects] {
            Enchantment(kEnchantment, effects);
            // Each of these explosions has the fire impact set, so the rows that expect no fire
            // also show that it stays out of play while the enchantment has effects.
            world.AddExplosion(kExplosion, {kEnchantment, 10, kFireImpact});
        };
    };
    // In an explosion's enchantment, the first hostile effect that belongs to a school settles the
    // matter. Restoration, or Destruction with a poison resistance, gives one blast and ends the
    // walk, even with fire next in the list. A hostile effect outside the schools either is poison
    // and plays, or is passed over: calm fire, then the odd one with resistance 44, then shock
    // gives shock between two blasts.
    const Row rows[] = {
        {.name = "explosion without damage",
         .build =
             [&] {
                 world.AddExplosion(kExplosion, {0, 0, kFireImpact});
             },
         .source = kExplosion,
         .draws = {},
         .lines = {explosionLine}},
        {.name = "Destruction frost",
         .build = explosionWith({kFrostEffect}),
         .source = kExplosion,
         .draws = {},
         .lines = {explosionLine, "=Explosion", "=EnvironmentalFrost", "=Explosion"}},
        {.name = "Restoration first: one blast",
         .build = explosionWith({kHealHostile, kFireEffect}),
         .source = kExplosion,
         .draws = {},
         .lines = {explosionLine, "=Explosion"}},
        {.name = "Destruction poison: one blast",
         .build = explosionWith({kDestructionPoison}),
         .source = kExplosion,
         .draws = {},
         .lines = {explosionLine, "=Explosion"}},
        {.name = "poison outside the schools",
         .build = explosionWith({kPoisonEffect}),
         .source = kExplosion,
         .draws = {},
         .lines = {explosionLine, "=Explosion", "=EnvironmentalPoison", "=Explosion"}},
        {.name = "an odd effect outside the schools lets the walk go on",
         .build = explosionWith({kCalmFire, kHostileNoSchoolOdd, kShockEffect}),
         .source = kExplosion,
         .draws = {},
         .lines = {explosionLine, "=Explosion", "=EnvironmentalElectric", "=Explosion"}},
        {.name = "nothing hostile",
         .build = explosionWith({kCalmFire}),
         .source = kExplosion,
         .draws = {},
         .lines = {explosionLine}},
        {.name = "no enchantment effects, fire impact set",
         .build = explosionWith({}),
         .source = kExplosion,
         .draws = {},
         .lines = {explosionLine, "=Explosion", "=EnvironmentalFire"}},
        {.name = "hazard: detrimental fire",
         .build =
             [&] {
                 // Fire from the spell against a frost impact set, so the expected line tells
                 // which of the two was used.
                 Spell(kSpell, {kFireDetrimental});
                 world.AddHazard(kHazard, {kSpell, kFrostImpact});
             },
         .source = kHazard,
         .draws = {},
         .lines = {hazardLine, "Hazard 200002 - effect: PrimaryValue: 41", "=EnvironmentalFire"}},
        {.name = "hazard: hostile but not detrimental",
         .build =
             [&] {
                 // The effect has flag 1 but not 4, so it is passed over without a log line. The
                 // spell still has an effect, so the frost impact set is not consulted either.
                 Spell(kSpell, {kFireEffect});
                 world.AddHazard(kHazard, {kSpell, kFrostImpact});
             },
         .source = kHazard,
         .draws = {},
         .lines = {hazardLine}},
        {.name = "hazard: health first, then shock",
         .build =
             [&] {
                 // The empty entry leaves no line. Health, value 24, is logged but has no element,
                 // so the walk goes on. Shock, value 42, is logged and played and ends it, which
                 // is why the fire effect behind it never appears.
                 Spell(kSpell, {0, kHostileHealth, kShockDetrimental, kFireDetrimental});
                 world.AddHazard(kHazard, {kSpell, 0});
             },
         .source = kHazard,
         .draws = {},
         .lines = {hazardLine, "Hazard 200002 - effect: PrimaryValue: 24",
                   "Hazard 200002 - effect: PrimaryValue: 42", "=EnvironmentalElectric"}},
        {.name = "hazard: no spell, poison impact set",
         .build =
             [&] {
                 world.AddHazard(kHazard, {0, kPoisonImpact});
             },
         .source = kHazard,
         .draws = {},
         .lines = {hazardLine, "=EnvironmentalPoison"}},
        {.name = "enchantment: detrimental shock",
         .build =
             [&] {
                 // The same walk as for a hazard's spell, with the enchantment's own wording in
                 // the log.
                 Enchantment(kEnchantment, {kHostileHealth, kShockDetrimental});
             },
         .source = kEnchantment,
         .draws = {},
         .lines = {enchantmentLine, "EnchantmentItem 200003 - effect: PrimaryValue: 24",
                   "EnchantmentItem 200003 - effect: PrimaryValue: 42", "=EnvironmentalElectric"}},
        {.name = "another form",
         .build = [] {},
         .source = kSword,
         .draws = {0},
         .lines = {"player attacked by other stuff. FormId: 12eb7 FormType: 41", "=Default"}},
        {.name = "another form, head draw",
         .build = [] {},
         .source = kSword,
         .draws = {10},
         .lines = {"player attacked by other stuff. FormId: 12eb7 FormType: 41", "=DefaultHead",
                   "=Default"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.build();
        // Must come before the hit, which is what uses the numbers up.
        runtime.ScriptRandomDraws(row.draws);
        // A cause of 0 means there is none, which sends the hit down the path that goes by the
        // source.
        Hit(row.source, 0, 0);
        ExpectedLines expected;
        for (const std::string& line : row.lines) {
            // Turns the short form back into the full lines of a play, so "=Default" expects what
            // Play("Default") writes.
            if (line.rfind("=", 0) == 0) {
                expected.Play(line.substr(1));
            } else {
                expected.Log(line);
            }
        }
        EXPECT_EQ(NewLines(), expected.Lines());
        // A scripted number left over would mean that the hit took a path with fewer draws than
        // the row describes, even if the log happened to match.
        EXPECT_EQ(runtime.ScriptedDrawsLeft(), 0u);
    }
}

}  // namespace
}  // namespace SkyrimVR_Korvane
