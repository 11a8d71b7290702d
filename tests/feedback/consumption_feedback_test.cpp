// Eating and drinking from the inventory: which container changes count as consumption, the food
// and drink rule with its poison tests, the crafting menu, and the exact log line.

#include "feedback/consumption_feedback.h"
#include "game/game_knowledge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/resolved_forms.h"
#include "host/equipment_records.h"
#include "tests/support/equipment_world.h"

namespace SkyrimVR_Korvane {
namespace {

using testing::EquipmentWorld;
using testing::Lines;
using namespace testing::GameKeyword;
using StringList = std::vector<std::string>;

// Raises container-changed events against a simulated game world and compares the lines they write
// with the exact lines expected. The fixture registers one item for each branch of the rule, a
// table varies container, reference, item and menu around a plain meal, and each row's expected
// output is the consumption line, then the effect, or nothing. Logging and playing are separate
// outcomes: a poison is logged yet plays no effect. The last test calls the playing step directly,
// so no consumption line is expected there.
constexpr FormId kApple = 0x00064B3F;          // food
constexpr FormId kAle = 0x00034C5E;            // drink
constexpr FormId kHealing = 0x0003EADE;        // a potion
constexpr FormId kPoisonVial = 0x0003A5A4;     // poison flag
constexpr FormId kKeywordPoison = 0x0003A5A5;  // poison keyword only
constexpr FormId kPoisonedFood = 0x0003A5A6;   // food flag and poison flag
constexpr FormId kBareForm = 0x0003A5A7;       // potion type without a potion record
constexpr FormId kBook = 0x0001AFD2;
constexpr FormId kMerchant = 0x0001A66B;

// Builds the expected line from the event's five words, each padded to eight hex digits. That
// makes 115 characters plus the terminator, so the 160-byte buffer does not cut it short; longer
// wording has to keep within that size.
std::string ConsumedLine(FormId from, FormId to, FormId item, FormId reference, uint32_t unk14) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "Player consumed something. fromFormId:%08x toFormId:%08x itemFormId:%08x "
                  "toref:%08x, unk14:%08x",
                  from, to, item, reference, unk14);
    return text;
}

// The constructor runs anew for each test, so a form changed or a body unloaded in one test does
// not carry over to the next. Rows inside one test do share the world.
class ConsumptionFeedback : public EquipmentWorld {
protected:
    ConsumptionFeedback() {
        world.AddPotion(kApple, PotionFlag::kFood);
        world.AddPotion(kAle, 0);
        world.AddPotion(kHealing, 0x10000);  // other flags change nothing
        world.AddPotion(kPoisonVial, PotionFlag::kPoison);
        world.AddPotion(kKeywordPoison, 0, {kPoison});
        // Poison outranks food: the table expects this item to be logged but to play neither the
        // food nor the drink effect.
        world.AddPotion(kPoisonedFood, PotionFlag::kFood | PotionFlag::kPoison);
        // The form type alone is enough for the consumption line, but with no potion record behind
        // it no effect is expected.
        world.AddForm(kBareForm, FormType::kPotion);
        world.AddForm(kBook, static_cast<FormType>(27));
        world.PlaceReference(kMerchant, {0, 100, 0}, 180, true);
    }
};

// One event and its outcome. The logged flag and the effect are independent, because several rows
// expect the line without an effect. A null menu opens none, and a null effect means that nothing
// may play.
struct ConsumeCase {
    const char* name;
    FormId item;
    FormId from = kPlayerFormId;
    FormId to = 0;
    FormId reference = 0;
    const char* menu = nullptr;
    bool logged = false;
    const char* effect = nullptr;
};

// A logged row has the player as source, no destination, no world reference and a potion-typed
// item, with the crafting menu closed. The silent rows each break part of that: the merchant as
// destination makes it a sale, a non-zero reference a drop. The inventory menu row shows that an
// open menu does not by itself suppress consumption.
const ConsumeCase kConsumeCases[] = {
    {.name = "eating food",
     .item = kApple,
     .from = kPlayerFormId,
     .to = 0,
     .reference = 0,
     .menu = nullptr,
     .logged = true,
     .effect = "ConsumableFood"},
    {.name = "drinking ale",
     .item = kAle,
     .from = kPlayerFormId,
     .to = 0,
     .reference = 0,
     .menu = nullptr,
     .logged = true,
     .effect = "ConsumableDrink"},
    {.name = "drinking a potion",
     .item = kHealing,
     .from = kPlayerFormId,
     .to = 0,
     .reference = 0,
     .menu = nullptr,
     .logged = true,
     .effect = "ConsumableDrink"},
    {.name = "drinking with the inventory open",
     .item = kAle,
     .from = kPlayerFormId,
     .to = 0,
     .reference = 0,
     .menu = "InventoryMenu",
     .logged = true,
     .effect = "ConsumableDrink"},
    {.name = "a poison-flagged vial",
     .item = kPoisonVial,
     .from = kPlayerFormId,
     .to = 0,
     .reference = 0,
     .menu = nullptr,
     .logged = true,
     .effect = nullptr},
    {.name = "a potion with the poison keyword",
     .item = kKeywordPoison,
     .from = kPlayerFormId,
     .to = 0,
     .reference = 0,
     .menu = nullptr,
     .logged = true,
     .effect = nullptr},
    {.name = "poisoned food",
     .item = kPoisonedFood,
     .from = kPlayerFormId,
     .to = 0,
     .reference = 0,
     .menu = nullptr,
     .logged = true,
     .effect = nullptr},
    {.name = "a potion-typed form without a potion record",
     .item = kBareForm,
     .from = kPlayerFormId,
     .to = 0,
     .reference = 0,
     .menu = nullptr,
     .logged = true,
     .effect = nullptr},
    {.name = "used up while crafting",
     .item = kApple,
     .from = kPlayerFormId,
     .to = 0,
     .reference = 0,
     .menu = "Crafting Menu",
     .logged = false,
     .effect = nullptr},
    {.name = "sold or stored",
     .item = kApple,
     .from = kPlayerFormId,
     .to = kMerchant,
     .reference = 0,
     .menu = nullptr,
     .logged = false,
     .effect = nullptr},
    {.name = "dropped",
     .item = kApple,
     .from = kPlayerFormId,
     .to = 0,
     .reference = 0x000FF001,
     .menu = nullptr,
     .logged = false,
     .effect = nullptr},
    {.name = "taken into the inventory",
     .item = kApple,
     .from = 0,
     .to = kPlayerFormId,
     .reference = 0,
     .menu = nullptr,
     .logged = false,
     .effect = nullptr},
    {.name = "leaving another container",
     .item = kApple,
     .from = kMerchant,
     .to = 0,
     .reference = 0,
     .menu = nullptr,
     .logged = false,
     .effect = nullptr},
    {.name = "no item",
     .item = 0,
     .from = kPlayerFormId,
     .to = 0,
     .reference = 0,
     .menu = nullptr,
     .logged = false,
     .effect = nullptr},
    {.name = "an item that names no form",
     .item = 0x00BADBAD,
     .from = kPlayerFormId,
     .to = 0,
     .reference = 0,
     .menu = nullptr,
     .logged = false,
     .effect = nullptr},
    {.name = "a book read away",
     .item = kBook,
     .from = kPlayerFormId,
     .to = 0,
     .reference = 0,
     .menu = nullptr,
     .logged = false,
     .effect = nullptr},
};

TEST_F(ConsumptionFeedback, WhatCountsAsEatingOrDrinking) {
    for (const ConsumeCase& row : kConsumeCases) {
        SCOPED_TRACE(row.name);
        if (row.menu != nullptr) {
            // Opened before the event is raised, since the crafting row depends on the menu being
            // open at that moment.
            world.OpenMenu(row.menu);
        }
        // Declared inside the loop so that each row starts from default values; unk14 is left
        // untouched, which is why the expected line below ends in zero.
        TESContainerChangedEvent event;
        event.oldContainer = row.from;
        event.newContainer = row.to;
        event.baseObject = row.item;
        event.itemCount = 1;
        event.reference = row.reference;
        world.RaiseContainerChanged(event);
        StringList expected;
        if (row.logged) {
            expected.push_back(ConsumedLine(row.from, row.to, row.item, row.reference, 0));
        }
        // The effect's lines are appended after the consumption line, so the order of the two is
        // checked as well.
        if (row.effect != nullptr) {
            expected = Lines({expected, Played(row.effect)});
        }
        // Whole lists are compared: an extra line fails the row, and an empty list demands
        // silence.
        EXPECT_EQ(NewLines(), expected);
        if (row.menu != nullptr) {
            // The rows share one world, so a menu left open here would still be open for the rows
            // after it.
            world.CloseMenu(row.menu);
        }
    }
    EXPECT_EQ(runtime.LiveThreads(), 0u);
}

// The text is spelled out instead of built by ConsumedLine, so a mistake in that helper cannot
// hide here. The count of 7 must not show up anywhere, while unk14 comes through as deadbeef and
// the unset destination and reference as zeros.
TEST_F(ConsumptionFeedback, TheLineCarriesEveryWordButTheCount) {
    TESContainerChangedEvent event;
    event.oldContainer = kPlayerFormId;
    event.baseObject = kAle;
    event.itemCount = 7;
    event.unk14 = 0xDEADBEEF;
    world.RaiseContainerChanged(event);
    EXPECT_EQ(NewLines(),
              Lines({{"Player consumed something. fromFormId:00000014 toFormId:00000000 "
                      "itemFormId:00034c5e toref:00000000, unk14:deadbeef"},
                     Played("ConsumableDrink")}));
}

TEST_F(ConsumptionFeedback, NothingWhileThePlayersBodyIsNotLoaded) {
    // Asserted, because the silence expected below would mean nothing with the body still loaded.
    // The same item and containers do log and play in the "eating food" row.
    ASSERT_TRUE(world.Unload3D(kPlayerFormId));
    TESContainerChangedEvent event;
    event.oldContainer = kPlayerFormId;
    event.baseObject = kApple;
    world.RaiseContainerChanged(event);
    EXPECT_EQ(NewLines(), StringList{});
}

TEST_F(ConsumptionFeedback, AnUnresolvedPoisonKeywordDoesNotStopADrink) {
    // With the keyword null, the first item has no poison sign left, as its flags are 0, and it
    // counts as a drink.
    UpdateKnowledge([&](GameKnowledge& knowledge) { knowledge.PoisonKeyword = nullptr; });
    PlayConsumedItem(world.LookupForm(kKeywordPoison));
    PlayConsumedItem(world.LookupForm(kPoisonVial));  // the flag still stops it
    // A null form must be accepted quietly; of the three calls, just the first one plays.
    PlayConsumedItem(nullptr);
    EXPECT_EQ(NewLines(), Played("ConsumableDrink"));
}

}  // namespace
}  // namespace SkyrimVR_Korvane
