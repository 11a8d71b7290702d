// Magic that strikes the player named by its effects or by its menu display object's model
// path; arm variants of body names; shout names.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "combat/magic_classification.h"
#include "game/text_match.h"
#include "host/host_context.h"
#include "sim/host/sim_world.h"
#include "tests/support/log_capture.h"

namespace SkyrimVR_Korvane {
namespace {

using sim::MagicEffectSpec;
using sim::MagicItemSpec;
using testing::LogCapture;

// Checks the effect names derived from spells, enchantments and shouts. SetUp registers base
// effects whose skill and resistance numbers steer the classification; Spell combines them into a
// spell, with or without a display object, for MagicEffectNameForSpell. That function consults the
// effects first and the display object's model path second, and logs a line when the effects
// settle nothing and there is no display object; the tests count that line through log_. Arm and
// shout names come from text alone, and the last test covers the text helpers without a world.
constexpr const char* kNothingFound = "Couldn't find the magic effect applied";

// Base magic effects of the test world.
constexpr FormId kFireDamage = 0x100;      // Destruction, fire
constexpr FormId kFrostDamage = 0x101;     // Destruction, frost
constexpr FormId kShockDamage = 0x102;     // Destruction, shock
// Skill 20 hands the decision to the resistance value, and 44 is outside the 40 to 43 that name an
// element here. The effect therefore ends the search without an answer.
constexpr FormId kDestructionOdd = 0x103;  // Destruction, resistance 44
constexpr FormId kDestructionPoison = 0x104;
constexpr FormId kConjure = 0x105;
constexpr FormId kAlter = 0x106;
constexpr FormId kCalm = 0x107;  // Illusion
constexpr FormId kHeal = 0x108;  // Restoration
constexpr FormId kPoisonNoSchool = 0x109;
constexpr FormId kPoisonSkillZero = 0x10A;
// Skill 23 lies just past the schools at 18 to 22, so only the resistance value can give this
// effect a name.
constexpr FormId kFrostNoSchool = 0x10B;
constexpr FormId kPlainNoSchool = 0x10C;  // neither school nor element
constexpr FormId kNoBaseEffect = 0;       // an entry without a base effect

constexpr FormId kSpell = 0x200;

class MagicClassification : public ::testing::Test {
protected:
    // Skills 18 to 22 are Alteration, Conjuration, Destruction, Illusion and Restoration;
    // resistances 40 to 43 are poison, fire, shock and frost. kHeal also carries 41, so looking at
    // the element before the school would turn it into fire. The entries without a school use -1,
    // 0 and 23, which covers both sides of the range.
    void SetUp() override {
        world_.AddMagicEffect(kFireDamage, {.magicSkill = 20, .resistanceValue = 41});
        world_.AddMagicEffect(kFrostDamage, {.magicSkill = 20, .resistanceValue = 43});
        world_.AddMagicEffect(kShockDamage, {.magicSkill = 20, .resistanceValue = 42});
        world_.AddMagicEffect(kDestructionOdd, {.magicSkill = 20, .resistanceValue = 44});
        world_.AddMagicEffect(kDestructionPoison, {.magicSkill = 20, .resistanceValue = 40});
        world_.AddMagicEffect(kConjure, {.magicSkill = 19});
        world_.AddMagicEffect(kAlter, {.magicSkill = 18});
        world_.AddMagicEffect(kCalm, {.magicSkill = 21});
        world_.AddMagicEffect(kHeal, {.magicSkill = 22, .resistanceValue = 41});
        world_.AddMagicEffect(kPoisonNoSchool, {.magicSkill = -1, .resistanceValue = 40});
        world_.AddMagicEffect(kPoisonSkillZero, {.magicSkill = 0, .resistanceValue = 40});
        world_.AddMagicEffect(kFrostNoSchool, {.magicSkill = 23, .resistanceValue = 43});
        world_.AddMagicEffect(kPlainNoSchool, {.magicSkill = -1, .resistanceValue = -1});
    }

    // A spell with these effects and, when `modelPath` is given, a menu display object with
    // that model path.
    FormHandle Spell(int32_t castingType, std::vector<FormId> effects,
                     const char* modelPath = nullptr) {
        // Id 0 stands for no display object. A null path leaves it at 0, while an empty path still
        // creates an object: the name ends as Other either way, but only the missing object
        // produces the log line.
        FormId display = 0;
        if (modelPath != nullptr) {
            // A new id for each display object, 0x301 being the first, keeps a row from picking up
            // the model path of an earlier one.
            display = 0x300 + ++displays_;
            world_.AddStatic(display, modelPath);
        }
        // The vector was passed by value, so moving from it empties this call's copy and leaves
        // the const table row intact.
        world_.AddSpell(kSpell, {.castingType = castingType,
                                 .effects = std::move(effects),
                                 .menuDisplayObject = display});
        return world_.LookupForm(kSpell);
    }

    // Counts lines that equal the whole text, not lines that merely contain it. Lines from earlier
    // rows stay in the capture, so a table test has to compare the count before and after its
    // call.
    size_t NothingFoundLines() const {
        const std::vector<std::string> lines = log_.Lines();
        return static_cast<size_t>(std::count(lines.begin(), lines.end(), kNothingFound));
    }

    sim::SimWorld world_;
    ScopedGameHost useWorld_{world_};
    LogCapture log_;
    int displays_ = 0;
};

// A name is "Magic", then "Continuous" for casting type 2, then a school or element. The first
// effect that belongs to a school ends the first pass, Destruction being refined by its
// resistance. If there is none, a second pass takes an element from the resistance alone, as for
// skill -1 with resistance 40. Conjuration and a Destruction effect with an unmapped resistance go
// straight to the model path and skip that second pass.
TEST_F(MagicClassification, SpellsByEffectsThenByModelPath) {
    constexpr int32_t kFireAndForget = 1;
    constexpr int32_t kConcentration = 2;
    struct Case {
        const char* name;
        int32_t castingType;
        std::vector<FormId> effects;
        const char* modelPath;  // null: no menu display object
        const char* effect;
        bool nothingFound;
    };
    // Words in the model path match in upper, lower or mixed case, and fire wins over ice, so
    // IceAndFire gives MagicFire. The resistance 44 rows show that the path takes over completely:
    // a fire effect still waits in second place, yet IceStorm gives MagicIce.
    const Case cases[] = {
        {.name = "fire bolt",
         .castingType = kFireAndForget,
         .effects = {kFireDamage},
         .modelPath = nullptr,
         .effect = "MagicFire",
         .nothingFound = false},
        {.name = "flames",
         .castingType = kConcentration,
         .effects = {kFireDamage},
         .modelPath = nullptr,
         .effect = "MagicContinuousFire",
         .nothingFound = false},
        {.name = "ice spike",
         .castingType = kFireAndForget,
         .effects = {kFrostDamage},
         .modelPath = nullptr,
         .effect = "MagicIce",
         .nothingFound = false},
        {.name = "sparks",
         .castingType = kConcentration,
         .effects = {kShockDamage},
         .modelPath = nullptr,
         .effect = "MagicContinuousShock",
         .nothingFound = false},
        {.name = "destruction poison",
         .castingType = kFireAndForget,
         .effects = {kDestructionPoison},
         .modelPath = nullptr,
         .effect = "MagicPoison",
         .nothingFound = false},
        {.name = "alteration",
         .castingType = kFireAndForget,
         .effects = {kAlter},
         .modelPath = nullptr,
         .effect = "MagicAlteration",
         .nothingFound = false},
        {.name = "illusion",
         .castingType = kConcentration,
         .effects = {kCalm},
         .modelPath = nullptr,
         .effect = "MagicContinuousIllusion",
         .nothingFound = false},
        // The school decides before the resistance value is looked at.
        {.name = "restoration with fire resistance",
         .castingType = 0,
         .effects = {kHeal},
         .modelPath = nullptr,
         .effect = "MagicRestoration",
         .nothingFound = false},
        {.name = "entries without a base effect are skipped",
         .castingType = kFireAndForget,
         .effects = {kNoBaseEffect, kCalm},
         .modelPath = nullptr,
         .effect = "MagicIllusion",
         .nothingFound = false},
        {.name = "effects outside the schools go on to an element",
         .castingType = kFireAndForget,
         .effects = {kPlainNoSchool, kFrostNoSchool},
         .modelPath = nullptr,
         .effect = "MagicIce",
         .nothingFound = false},
        {.name = "poison outside the schools",
         .castingType = kFireAndForget,
         .effects = {kPoisonNoSchool},
         .modelPath = nullptr,
         .effect = "MagicPoison",
         .nothingFound = false},
        {.name = "poison with skill 0",
         .castingType = kConcentration,
         .effects = {kPoisonSkillZero},
         .modelPath = nullptr,
         .effect = "MagicContinuousPoison",
         .nothingFound = false},
        // Pass 1 ends at the Conjuration effect; the model path names fire.
        {.name = "conjuration with Fire in the model path",
         .castingType = kFireAndForget,
         .effects = {kConjure, kFireDamage},
         .modelPath = "Magic/ConjureFireAtronach.nif",
         .effect = "MagicFire",
         .nothingFound = false},
        {.name = "conjuration without a display object",
         .castingType = kFireAndForget,
         .effects = {kConjure},
         .modelPath = nullptr,
         .effect = "MagicOther",
         .nothingFound = true},
        // Resistance 44 ends pass 1 at the first effect: the later fire effect is never seen.
        {.name = "destruction with resistance 44 first",
         .castingType = kFireAndForget,
         .effects = {kDestructionOdd, kFireDamage},
         .modelPath = "Magic/IceStorm.nif",
         .effect = "MagicIce",
         .nothingFound = false},
        {.name = "destruction with resistance 44, nothing in the path",
         .castingType = kFireAndForget,
         .effects = {kDestructionOdd, kFireDamage},
         .modelPath = "Magic/Strange.nif",
         .effect = "MagicOther",
         .nothingFound = false},
        {.name = "poison is never found by name",
         .castingType = kFireAndForget,
         .effects = {kConjure},
         .modelPath = "Magic/PoisonCloak.nif",
         .effect = "MagicOther",
         .nothingFound = false},
        {.name = "concentration by name",
         .castingType = kConcentration,
         .effects = {kConjure},
         .modelPath = "Magic/FlamesHand.nif",
         .effect = "MagicContinuousFire",
         .nothingFound = false},
        {.name = "paralyze in upper case",
         .castingType = kFireAndForget,
         .effects = {},
         .modelPath = "Magic/PARALYZE.nif",
         .effect = "MagicAlteration",
         .nothingFound = false},
        {.name = "Spark in mixed case",
         .castingType = kFireAndForget,
         .effects = {},
         .modelPath = "Magic/SpArKs.nif",
         .effect = "MagicShock",
         .nothingFound = false},
        {.name = "spark in lower case",
         .castingType = kFireAndForget,
         .effects = {},
         .modelPath = "magic/sparks.nif",
         .effect = "MagicShock",
         .nothingFound = false},
        {.name = "ice and fire",
         .castingType = kFireAndForget,
         .effects = {},
         .modelPath = "Magic/IceAndFire.nif",
         .effect = "MagicFire",
         .nothingFound = false},
        {.name = "turn undead",
         .castingType = kFireAndForget,
         .effects = {},
         .modelPath = "Magic/TurnUndeadFX.nif",
         .effect = "MagicRestoration",
         .nothingFound = false},
        {.name = "invisibility",
         .castingType = kConcentration,
         .effects = {},
         .modelPath = "Magic/Invisibility.nif",
         .effect = "MagicContinuousIllusion",
         .nothingFound = false},
        {.name = "empty model path",
         .castingType = kFireAndForget,
         .effects = {},
         .modelPath = "",
         .effect = "MagicOther",
         .nothingFound = false},
        {.name = "no effects, no display object",
         .castingType = kConcentration,
         .effects = {},
         .modelPath = nullptr,
         .effect = "MagicContinuousOther",
         .nothingFound = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = NothingFoundLines();
        // The handle is classified before the next row registers another spell under the same id.
        // Both sides are C strings, so the text has to be compared, not the pointers.
        EXPECT_STREQ(MagicEffectNameForSpell(Spell(c.castingType, c.effects, c.modelPath)),
                     c.effect);
        // The log line marks a missing display object, not the name Other: PoisonCloak ends as
        // MagicOther without it. Comparing with 1u also catches a line logged twice for one spell.
        EXPECT_EQ(NothingFoundLines() - before, c.nothingFound ? 1u : 0u);
    }
}

// A keyword offers neither effects nor a display object, and a null handle offers no form at all.
// Both end like a spell without sources and log once each, hence 2. The count can be absolute
// because the fixture's capture starts empty.
TEST_F(MagicClassification, FormsThatAreNoSpellGiveOther) {
    world_.AddKeyword(0x400);
    EXPECT_STREQ(MagicEffectNameForSpell(world_.LookupForm(0x400)), "MagicOther");
    EXPECT_STREQ(MagicEffectNameForSpell(nullptr), "MagicOther");
    EXPECT_EQ(NothingFoundLines(), 2u);
}

// Only the effects are set, so the casting type keeps its default, which does not select the
// Continuous form: resistance 42 gives plain MagicShock.
TEST_F(MagicClassification, EnchantmentsAreClassifiedLikeSpells) {
    world_.AddMagicItem(0x500, FormType::kEnchantment, {.effects = {kShockDamage}});
    EXPECT_STREQ(MagicEffectNameForSpell(world_.LookupForm(0x500)), "MagicShock");
}

// The body name must match as a whole, including case and spaces. Six names have arm variants of
// their own, and the other inputs fall back to the Illusion arms, so MagicContinuousFire does not
// keep its fire. A new body name needs its own mapping to avoid that fallback.
TEST_F(MagicClassification, ArmNames) {
    struct Case {
        const char* body;
        const char* left;
        const char* right;
    };
    const Case cases[] = {
        {"MagicFire", "MagicLeftArmFire", "MagicRightArmFire"},
        {"MagicShock", "MagicLeftArmShock", "MagicRightArmShock"},
        {"MagicIce", "MagicLeftArmIce", "MagicRightArmIce"},
        {"MagicRestoration", "MagicLeftArmRestoration", "MagicRightArmRestoration"},
        {"MagicAlteration", "MagicLeftArmAlteration", "MagicRightArmAlteration"},
        {"MagicIllusion", "MagicLeftArmIllusion", "MagicRightArmIllusion"},
        {"MagicContinuousFire", "MagicLeftArmIllusion", "MagicRightArmIllusion"},
        {"MagicPoison", "MagicLeftArmIllusion", "MagicRightArmIllusion"},
        {"MagicOther", "MagicLeftArmIllusion", "MagicRightArmIllusion"},
        {"magicfire", "MagicLeftArmIllusion", "MagicRightArmIllusion"},
        {"MagicFire ", "MagicLeftArmIllusion", "MagicRightArmIllusion"},
        {"", "MagicLeftArmIllusion", "MagicRightArmIllusion"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_STREQ(LeftArmMagicName(c.body), c.left);
        EXPECT_STREQ(RightArmMagicName(c.body), c.right);
    }
}

// Words are looked for in a fixed order, not by their position in the name: "Frost and Fire" gives
// ShoutFire just as "Fire and Frost" does. Ice counts as frost, and vapor and steam share one
// result. Storm decides nothing by itself: "Lightning Storm" matches through lightning, while
// "Storm Call" gets the plain Shout.
TEST_F(MagicClassification, ShoutNames) {
    struct Case {
        const char* name;
        const char* effect;
    };
    const Case cases[] = {
        {"Fire Breath", "ShoutFire"},
        {"Frost Breath", "ShoutFrost"},
        {"Ice Form", "ShoutFrost"},
        {"Lightning Storm", "ShoutLightning"},
        {"Vapor Cloud", "ShoutSteam"},
        {"VAPOR", "ShoutSteam"},
        {"vApOr", "ShoutSteam"},
        {"Steam Breath", "ShoutSteam"},
        {"Fire and Frost", "ShoutFire"},
        {"Frost and Fire", "ShoutFire"},
        {"Unrelenting Force", "Shout"},
        {"Storm Call", "Shout"},
        {"", "Shout"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(ShoutEffectName(c.name), c.effect);
    }
}

// Follows the whole route from form id through the stored name to the effect, where the previous
// test passes the names in directly.
TEST_F(MagicClassification, ShoutsByTheirNameInTheWorld) {
    world_.AddShout(0x13E07, "Fire Breath");
    world_.AddShout(0x13E08, "Unrelenting Force");
    const FormHandle fire = world_.LookupForm(0x13E07);
    EXPECT_EQ(world_.GetFormType(fire), FormType::kShout);
    // The world's name is optional, and value_or turns a missing one into text that
    // ShoutEffectName can search.
    EXPECT_STREQ(ShoutEffectName(world_.GetFullName(fire).value_or("")), "ShoutFire");
    EXPECT_STREQ(ShoutEffectName(world_.GetFullName(world_.LookupForm(0x13E08)).value_or("")),
                 "Shout");
}

// Slash, underscore, digits, space and dot come back unchanged, so a lowered model path keeps its
// length and structure.
TEST(TextMatch, LowerCasesOnlyAsciiLetters) {
    EXPECT_EQ(LowerCaseText("Magic/FIRE_Bolt 01.NIF"), "magic/fire_bolt 01.nif");
    // Bytes outside A to Z stay as they are, as tolower leaves them in the default locale.
    EXPECT_EQ(LowerCaseText("\xC3\x89t\xC3\xA9"), "\xC3\x89t\xC3\xA9");
    // One matching needle is enough: "ice" is absent, but "ball" is found. The search respects
    // case, as "FIRE" against "fireball" shows, so text and needles must be brought to the same
    // case beforehand.
    EXPECT_TRUE(ContainsAny("fireball", {"ice", "ball"}));
    EXPECT_FALSE(ContainsAny("fireball", {"FIRE"}));
    EXPECT_FALSE(ContainsAny("", {"a"}));
}

}  // namespace
}  // namespace SkyrimVR_Korvane
