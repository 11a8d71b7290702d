// The HIGGS hands: each callback reached through the slot start-up registered it in, its log
// line and effect by hand, collisions of any mass and velocity, and consumption at the mouth with
// its potion, food and poison rules.

#include "feedback/physics_feedback.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "host/equipment_records.h"
#include "tests/support/equipment_world.h"

namespace SkyrimVR_Korvane {
namespace {

using testing::EquipmentWorld;
using testing::Lines;
using namespace testing::GameKeyword;
using StringList = std::vector<std::string>;

// The expected log lines print these ids in lower-case hex without leading zeros, so 0x00064B3F
// must appear there as 64b3f. A changed id needs its text changed in the tables below.
constexpr FormId kApple = 0x00064B3F;
constexpr FormId kAle = 0x00034C5E;
constexpr FormId kPoisonVial = 0x0003A5A4;
constexpr FormId kKeywordPoison = 0x0003A5A5;
constexpr FormId kBareForm = 0x0003A5A7;
constexpr FormId kBook = 0x0001AFD2;
constexpr FormId kPulledReference = 0x00051000;

using PhysicsFeedback = EquipmentWorld;

// The pulled, stashed and consumed slots are raised with the same kinds of argument, so two
// callbacks registered the wrong way round are caught here by comparing pointers. The count of
// four also catches a second registration.
TEST_F(PhysicsFeedback, EachSlotHoldsItsOwnCallback) {
    EXPECT_EQ(higgs.RegistrationCount(), 4);
    EXPECT_EQ(higgs.pulled(), &HiggsPulled);
    EXPECT_EQ(higgs.stashed(), &HiggsStashed);
    EXPECT_EQ(higgs.consumed(), &HiggsConsumed);
    EXPECT_EQ(higgs.collision(), &HiggsCollision);
}

// What HIGGS reports through each slot, as the plugin registered it, and what is felt.
TEST_F(PhysicsFeedback, PullsStashesAndCollisionsByHand) {
    // The apple needs the food flag because the consume row below expects ConsumableFood.
    world.AddPotion(kApple, PotionFlag::kFood);
    world.AddForm(kPulledReference, FormType::kReference);
    const FormHandle pulled = world.LookupForm(kPulledReference);
    const FormHandle apple = world.LookupForm(kApple);
    struct SlotCase {
        const char* name;
        // A closure lets rows that raise different slots with different arguments share one table.
        // The closures capture locals by reference and run inside this test, while those locals
        // still exist.
        std::function<void()> raise;
        StringList expected;
    };
    // A null form gives the same log line and effect as a real one for a pull or a stash, since
    // the hand alone picks the name. The consume line names the item and no hand.
    const SlotCase cases[] = {
        {"left pull", [&] { higgs.RaisePulled(true, pulled); },
         Lines({{"HIGGS Pull effect on left hand"}, Played("HiggsPullLeft")})},
        {"right pull", [&] { higgs.RaisePulled(false, pulled); },
         Lines({{"HIGGS Pull effect on right hand"}, Played("HiggsPullRight")})},
        {"right pull of nothing", [&] { higgs.RaisePulled(false, nullptr); },
         Lines({{"HIGGS Pull effect on right hand"}, Played("HiggsPullRight")})},
        {"left stash", [&] { higgs.RaiseStashed(true, apple); },
         Lines({{"HIGGS shoulder stash effect on left shoulder"}, Played("BackpackStoreLeft")})},
        {"right stash", [&] { higgs.RaiseStashed(false, apple); },
         Lines({{"HIGGS shoulder stash effect on right shoulder"}, Played("BackpackStoreRight")})},
        {"right stash of nothing", [&] { higgs.RaiseStashed(false, nullptr); },
         Lines({{"HIGGS shoulder stash effect on right shoulder"}, Played("BackpackStoreRight")})},
        {"left consume", [&] { higgs.RaiseConsumed(true, apple); },
         Lines({{"Player consumed something with higgs. itemFormId:64b3f"},
                Played("ConsumableFood")})},
        {"left collision", [&] { higgs.RaiseCollision(true, 12.5f, 3.0f); },
         Lines({{"HIGGS hand collide effect on left hand 12.5 mass with 3 velocity"},
                Played("PlayerEnvironmentHitLeft")})},
        {"right collision", [&] { higgs.RaiseCollision(false, 40.0f, 0.25f); },
         Lines({{"HIGGS hand collide effect on right hand 40 mass with 0.25 velocity"},
                Played("PlayerEnvironmentHitRight")})},
    };
    for (const SlotCase& row : cases) {
        SCOPED_TRACE(row.name);
        // No time is advanced between the raise and the comparison, so the line and the effect
        // have to come from the callback at once.
        row.raise();
        EXPECT_EQ(NewLines(), row.expected);
    }
    EXPECT_EQ(runtime.LiveThreads(), 0u);
}

// There is no threshold, clamp or rejection: zero, negative, NaN and infinite values each give one
// log line and one hit for the hand.
TEST_F(PhysicsFeedback, CollisionsOfAnyMassOrVelocityPlayOneHitForTheHand) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct CollisionCase {
        float mass;
        float velocity;
        // The tail of the log line, with floats in their short form, so 1e30f is shown as 1e+30
        // and 40.0f would be shown as 40.
        const char* shown;
    };
    // The NaN rows guard against a later magnitude check: ordering comparisons with NaN are false,
    // so such a check would silently drop or keep these hits.
    const CollisionCase cases[] = {
        {0.0f, 0.0f, "0 mass with 0 velocity"},
        {1e30f, 1e-30f, "1e+30 mass with 1e-30 velocity"},
        {-3.0f, -0.5f, "-3 mass with -0.5 velocity"},
        {kNaN, 2.0f, "nan mass with 2 velocity"},
        {5.0f, kNaN, "5 mass with nan velocity"},
        {kInf, -kInf, "inf mass with -inf velocity"},
    };
    for (const CollisionCase& row : cases) {
        for (const bool left : {true, false}) {
            SCOPED_TRACE(::testing::Message() << row.shown << (left ? ", left" : ", right"));
            higgs.RaiseCollision(left, row.mass, row.velocity);
            const std::string side = left ? "left" : "right";
            EXPECT_EQ(
                NewLines(),
                Lines({{"HIGGS hand collide effect on " + side + " hand " + row.shown},
                       Played(left ? "PlayerEnvironmentHitLeft" : "PlayerEnvironmentHitRight")}));
        }
    }
}

TEST_F(PhysicsFeedback, ConsumedAtTheMouth) {
    world.AddPotion(kApple, PotionFlag::kFood);
    world.AddPotion(kAle, 0);
    // This vial carries the food flag as well, so its silent row shows that poison is decided
    // before food.
    world.AddPotion(kPoisonVial, PotionFlag::kPoison | PotionFlag::kFood);
    // No poison flag here: the keyword alone has to keep this potion silent.
    world.AddPotion(kKeywordPoison, 0, {kPoison});
    // The potion type is enough for the log line, but without a record no effect is chosen.
    world.AddForm(kBareForm, FormType::kPotion);
    // The book and the arrow expect no log line either, so the form's type is tested before
    // anything is written.
    world.AddForm(kBook, static_cast<FormType>(27));
    world.AddAmmo(0x0001397D);
    struct ConsumeCase {
        const char* name;
        FormId item;  // 0: none
        // Null when nothing may be logged. A row with a line but a null effect was accepted as
        // consumed and stays silent, as the poisons do.
        const char* line;
        const char* effect;
    };
    const ConsumeCase cases[] = {
        {"food", kApple, "Player consumed something with higgs. itemFormId:64b3f",
         "ConsumableFood"},
        {"a drink", kAle, "Player consumed something with higgs. itemFormId:34c5e",
         "ConsumableDrink"},
        {"a poison-flagged potion", kPoisonVial,
         "Player consumed something with higgs. itemFormId:3a5a4", nullptr},
        {"a potion with the poison keyword", kKeywordPoison,
         "Player consumed something with higgs. itemFormId:3a5a5", nullptr},
        {"a potion-typed form without a potion record", kBareForm,
         "Player consumed something with higgs. itemFormId:3a5a7", nullptr},
        {"a book", kBook, nullptr, nullptr},
        {"an arrow", 0x0001397D, nullptr, nullptr},
        {"nothing", 0, nullptr, nullptr},
    };
    // The crafting menu that stops eating from the inventory does not stop eating in the hand.
    world.OpenMenu("Crafting Menu");
    for (const ConsumeCase& row : cases) {
        for (const bool left : {true, false}) {
            SCOPED_TRACE(::testing::Message() << row.name << (left ? ", left" : ", right"));
            // Id 0 becomes a null handle here rather than a lookup, which is the case of HIGGS
            // reporting no item.
            higgs.RaiseConsumed(left, row.item == 0 ? nullptr : world.LookupForm(row.item));
            StringList expected;
            if (row.line != nullptr) {
                expected.push_back(row.line);
            }
            if (row.effect != nullptr) {
                // The log line comes before the effect, and both hands expect the same list
                // because eating has no side.
                expected = Lines({expected, Played(row.effect)});
            }
            EXPECT_EQ(NewLines(), expected);
        }
    }
    world.CloseMenu("Crafting Menu");
}

}  // namespace
}  // namespace SkyrimVR_Korvane
