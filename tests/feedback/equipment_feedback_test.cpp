// Armour going on and coming off and arrows taken in hand: the keyword table in its order, the
// slot bits, the shield, the 700 ms delay in virtual time, the arrow's reach, handedness, the
// archery mod and the blocking menus, and equip events the plugin must drop.

#include "feedback/equipment_feedback.h"
#include "game/game_knowledge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/handedness.h"
#include "game/resolved_forms.h"
#include "host/host_views.h"
#include "tests/support/equipment_world.h"

namespace SkyrimVR_Korvane {
namespace {

using testing::EquipmentWorld;
using testing::Lines;
using namespace testing::GameKeyword;
using StringList = std::vector<std::string>;

// Drives the equipment feedback by raising equip events in a simulated world and comparing the
// exact log lines that follow. Two tables hold the armour and arrow cases, and each is walked by
// one test that shares a single world across its rows, so a row has to set or undo whatever state
// the next one depends on. Smaller tests cover overlapping events, unresolved keywords, dropped
// events, an unloaded player and the handler's return value. Time is virtual: a delayed effect
// shows up only once the test advances the runtime, and the log is read before and after each step
// so that timing and order are both checked.
constexpr FormId kArmor = 0x00012E4D;
constexpr FormId kArrow = 0x0001397D;

// Builds the expected armour line. The id is printed in lowercase hex without leading zeros, so
// 0x00012E4E reads 12e4e. The longest text is 40 characters plus eight hex digits, well within the
// 96-byte buffer.
std::string ArmorLine(bool equipping, FormId id) {
    char text[96];
    std::snprintf(text, sizeof text, "Player is %s something formId: %x",
                  equipping ? "equipping" : "unequipping", id);
    return text;
}

class EquipmentFeedback : public EquipmentWorld {
protected:
    // Settles before returning, so a test can read what an event causes at once without advancing
    // the clock itself. The defaults describe the player putting something on.
    void Equip(FormId object, bool equipped = true, FormId actor = kPlayerFormId) {
        world.RaiseEquip(actor, object, equipped);
        Settle();
    }
};

// One armour, tried in both directions. The rows use designated initialisers, which C++ requires
// in declaration order, so moving a field here means moving it in every row.
struct ArmorCase {
    const char* name;
    uint32_t slotMask;
    std::vector<FormId> keywords;
    const char* equipEffect;    // null: nothing plays
    const char* unequipEffect;  // null: nothing plays
    // When true, one line is logged per event instead of two, and both effects must be null. False
    // with null effects is also valid: the armour passed the slot and shield checks but matched no
    // keyword.
    bool stopsAfterFirstLine;   // shield or no eligible slot
};

// Priority rows list their keywords in the reverse of the expected order, so a search that
// followed the armour's own list would fail. For example, mask 0xC is body 0x4 plus hands 0x8,
// with gauntlets listed first, yet the cuirass effect must play. Rows that play nothing mostly
// carry a keyword that would otherwise match, which leaves the slot or the shield as the only
// reason for silence.
const ArmorCase kArmorCases[] = {
    {.name = "helmet on the head",
     .slotMask = 0x1,
     .keywords = {kHelmet},
     .equipEffect = "EquipHelmet",
     .unequipEffect = "UnequipHelmet",
     .stopsAfterFirstLine = false},
    {.name = "cuirass on the body",
     .slotMask = 0x4,
     .keywords = {kCuirass},
     .equipEffect = "EquipCuirass",
     .unequipEffect = "UnequipCuirass",
     .stopsAfterFirstLine = false},
    {.name = "gauntlets on the hands",
     .slotMask = 0x8,
     .keywords = {kGauntlets},
     .equipEffect = "EquipGauntlets",
     .unequipEffect = "UnequipGauntlets",
     .stopsAfterFirstLine = false},
    {.name = "clothing on the body",
     .slotMask = 0x4,
     .keywords = {kBodyClothing},
     .equipEffect = "EquipClothing",
     .unequipEffect = "UnequipClothing",
     .stopsAfterFirstLine = false},
    {.name = "hood over the hair",
     .slotMask = 0x2,
     .keywords = {kHeadClothing},
     .equipEffect = "EquipHood",
     .unequipEffect = "UnequipHood",
     .stopsAfterFirstLine = false},
    // The first keyword of the table wins, whatever order the armour lists them in.
    {.name = "helmet before cuirass",
     .slotMask = 0x5,
     .keywords = {kCuirass, kHelmet},
     .equipEffect = "EquipHelmet",
     .unequipEffect = "UnequipHelmet",
     .stopsAfterFirstLine = false},
    {.name = "cuirass before gauntlets",
     .slotMask = 0xC,
     .keywords = {kGauntlets, kCuirass},
     .equipEffect = "EquipCuirass",
     .unequipEffect = "UnequipCuirass",
     .stopsAfterFirstLine = false},
    {.name = "gauntlets before clothing",
     .slotMask = 0xC,
     .keywords = {kBodyClothing, kGauntlets},
     .equipEffect = "EquipGauntlets",
     .unequipEffect = "UnequipGauntlets",
     .stopsAfterFirstLine = false},
    {.name = "clothing before hood",
     .slotMask = 0x6,
     .keywords = {kHeadClothing, kBodyClothing},
     .equipEffect = "EquipClothing",
     .unequipEffect = "UnequipClothing",
     .stopsAfterFirstLine = false},
    // Every eligible slot bit makes an armour felt, alone or among others.
    {.name = "forearms",
     .slotMask = 0x10,
     .keywords = {kGauntlets},
     .equipEffect = "EquipGauntlets",
     .unequipEffect = "UnequipGauntlets",
     .stopsAfterFirstLine = false},
    {.name = "circlet",
     .slotMask = 0x800,
     .keywords = {kHelmet},
     .equipEffect = "EquipHelmet",
     .unequipEffect = "UnequipHelmet",
     .stopsAfterFirstLine = false},
    {.name = "ears",
     .slotMask = 0x1000,
     .keywords = {kHeadClothing},
     .equipEffect = "EquipHood",
     .unequipEffect = "UnequipHood",
     .stopsAfterFirstLine = false},
    {.name = "amulet slot beside the head",
     .slotMask = 0x20 | 0x1,
     .keywords = {kHelmet},
     .equipEffect = "EquipHelmet",
     .unequipEffect = "UnequipHelmet",
     .stopsAfterFirstLine = false},
    // Plays nothing.
    {.name = "amulet",
     .slotMask = 0x20,
     .keywords = {kHelmet},
     .equipEffect = nullptr,
     .unequipEffect = nullptr,
     .stopsAfterFirstLine = true},
    {.name = "ring",
     .slotMask = 0x40,
     .keywords = {kGauntlets},
     .equipEffect = nullptr,
     .unequipEffect = nullptr,
     .stopsAfterFirstLine = true},
    {.name = "every slot but the eligible ones",
     .slotMask = ~kFeltArmorSlots,
     .keywords = {kCuirass},
     .equipEffect = nullptr,
     .unequipEffect = nullptr,
     .stopsAfterFirstLine = true},
    {.name = "no slot at all",
     .slotMask = 0x0,
     .keywords = {kHelmet},
     .equipEffect = nullptr,
     .unequipEffect = nullptr,
     .stopsAfterFirstLine = true},
    {.name = "shield",
     .slotMask = 0x200,
     .keywords = {kShield},
     .equipEffect = nullptr,
     .unequipEffect = nullptr,
     .stopsAfterFirstLine = true},
    {.name = "shield in a helmet's slot with the helmet keyword",
     .slotMask = 0x1,
     .keywords = {kHelmet, kShield},
     .equipEffect = nullptr,
     .unequipEffect = nullptr,
     .stopsAfterFirstLine = true},
    {.name = "eligible slot, none of the keywords",
     .slotMask = 0x4,
     .keywords = {},
     .equipEffect = nullptr,
     .unequipEffect = nullptr,
     .stopsAfterFirstLine = false},
    {.name = "eligible slot, only the poison keyword",
     .slotMask = 0x4,
     .keywords = {kPoison},
     .equipEffect = nullptr,
     .unequipEffect = nullptr,
     .stopsAfterFirstLine = false},
};

// Each row is put on, waited out and then taken off. Putting on logs at once and plays after the
// delay, while taking off plays immediately.
TEST_F(EquipmentFeedback, ArmourTableWhenPuttingOnAndTakingOff) {
    FormId id = kArmor;
    for (const ArmorCase& row : kArmorCases) {
        SCOPED_TRACE(row.name);
        // Gives every row its own form, starting at 0x12E4E, so no row inherits the slots or
        // keywords of an earlier one.
        ++id;
        world.AddApparel(id, row.slotMask, row.keywords);

        Equip(id, true);
        StringList expected{ArmorLine(true, id)};
        // Armour that passes the slot and shield checks logs the same text a second time, even if
        // no keyword matches afterwards.
        if (!row.stopsAfterFirstLine) {
            expected.push_back(ArmorLine(true, id));
        }
        EXPECT_EQ(NewLines(), expected);
        // Stops one millisecond short of the delay to prove nothing plays early; the next single
        // millisecond must then release the effect.
        runtime.AdvanceBy(kEquipEffectDelayMs - 1);
        EXPECT_EQ(NewLines(), StringList{});
        runtime.AdvanceBy(1);
        if (row.equipEffect != nullptr) {
            // The 700 is written out here while the clock uses kEquipEffectDelayMs, so a changed
            // delay has to be changed in both places.
            EXPECT_EQ(NewLines(), StringList{Repeated(row.equipEffect, 700, 1)});
        } else {
            EXPECT_EQ(NewLines(), StringList{});
        }

        Equip(id, false);
        expected = {ArmorLine(false, id)};
        if (row.unequipEffect != nullptr) {
            expected = Lines({expected, Played(row.unequipEffect)});
        }
        // Added after the effect because taking off plays between the two lines. On putting on,
        // both lines come first since the effect is still waiting.
        if (!row.stopsAfterFirstLine) {
            expected.push_back(ArmorLine(false, id));
        }
        EXPECT_EQ(NewLines(), expected);
        // Waits far beyond the delay to show that taking off leaves no late effect behind, and
        // that no thread outlives the row.
        runtime.AdvanceBy(5000);
        EXPECT_EQ(NewLines(), StringList{});
        EXPECT_EQ(runtime.LiveThreads(), 0u);
    }
}

// Taking the helmet off does not cancel the equip effect already pending. The removal at 100 ms
// plays at once, and the remaining 600 ms bring the clock to 700, when the equip effect still
// plays.
TEST_F(EquipmentFeedback, TakingOffAtOncePlaysTheUnequipBeforeTheDelayedEquip) {
    world.AddApparel(kArmor, 0x1, {kHelmet});
    Equip(kArmor, true);
    runtime.AdvanceBy(100);
    Equip(kArmor, false);
    const StringList unequip =
        Lines({{ArmorLine(false, kArmor)}, Played("UnequipHelmet"), {ArmorLine(false, kArmor)}});
    EXPECT_EQ(NewLines(), Lines({{ArmorLine(true, kArmor), ArmorLine(true, kArmor)}, unequip}));
    runtime.AdvanceBy(600);
    EXPECT_EQ(NewLines(), StringList{Repeated("EquipHelmet", 700, 1)});
}

// The armour carries both keywords, but the knowledge holds null for each. A null shield matching
// would cut the log to one line, and a null helmet matching would add an effect; two bare lines
// rule out both. Taking off is used because its effect would appear without waiting.
TEST_F(EquipmentFeedback, UnresolvedKeywordsNeverMatch) {
    world.AddApparel(kArmor, 0x1, {kHelmet, kShield});
    UpdateKnowledge([&](GameKnowledge& knowledge) { knowledge.HelmetKeyword = nullptr; });
    UpdateKnowledge([&](GameKnowledge& knowledge) { knowledge.ShieldKeyword = nullptr; });
    Equip(kArmor, false);
    EXPECT_EQ(NewLines(), (StringList{ArmorLine(false, kArmor), ArmorLine(false, kArmor)}));
}

// The right hand's rig node at a standing player's place, and entry 55 somewhere from it.
struct ArrowCase {
    const char* name;
    bool archeryMod;
    bool leftHanded;
    // Added to the right hand's position to place the node, so its squared length is the squared
    // distance being tested.
    std::optional<Point3> offsetOfEntry55;  // from the right hand; empty: no node 55
    const char* menu;                       // open while the arrow is taken; null: none
    bool equipped;
    const char* effect;       // null: nothing plays
    // Stays null when the archery mod is on, even if an effect plays, because no distance is
    // logged then.
    const char* distanceSqr;  // the logged squared distance; null: no line
};

// The reach is a strict limit of 2400 on the squared distance. Offset 30, 30, 20 gives 900 + 900 +
// 400 = 2200 and plays; 48.98 squared is about 2399.04 and still plays; 40, 20, 20 gives exactly
// 2400 and does not. The dialogue and putting-away rows turn the archery mod on, so distance
// cannot explain their silence.
const ArrowCase kArrowCases[] = {
    {.name = "hand at the shoulder",
     .archeryMod = false,
     .leftHanded = false,
     .offsetOfEntry55 = Point3{30, 30, 20},
     .menu = nullptr,
     .equipped = true,
     .effect = "UnholsterArrowRightShoulder",
     .distanceSqr = "2200"},
    {.name = "hand at the shoulder, left-handed",
     .archeryMod = false,
     .leftHanded = true,
     .offsetOfEntry55 = Point3{30, 30, 20},
     .menu = nullptr,
     .equipped = true,
     .effect = "UnholsterArrowLeftShoulder",
     .distanceSqr = "2200"},
    {.name = "just inside the reach",
     .archeryMod = false,
     .leftHanded = false,
     .offsetOfEntry55 = Point3{0, 0, 48.98f},
     .menu = nullptr,
     .equipped = true,
     .effect = "UnholsterArrowRightShoulder",
     .distanceSqr = "2399.04"},
    {.name = "exactly at the reach",
     .archeryMod = false,
     .leftHanded = false,
     .offsetOfEntry55 = Point3{40, 20, 20},
     .menu = nullptr,
     .equipped = true,
     .effect = nullptr,
     .distanceSqr = nullptr},
    {.name = "hand far from the shoulder",
     .archeryMod = false,
     .leftHanded = false,
     .offsetOfEntry55 = Point3{40, 30, 0},
     .menu = nullptr,
     .equipped = true,
     .effect = nullptr,
     .distanceSqr = nullptr},
    {.name = "no node 55",
     .archeryMod = false,
     .leftHanded = false,
     .offsetOfEntry55 = std::nullopt,
     .menu = nullptr,
     .equipped = true,
     .effect = nullptr,
     .distanceSqr = nullptr},
    {.name = "archery mod, hand far away",
     .archeryMod = true,
     .leftHanded = false,
     .offsetOfEntry55 = Point3{400, 0, 0},
     .menu = nullptr,
     .equipped = true,
     .effect = "UnholsterArrowRightShoulder",
     .distanceSqr = nullptr},
    {.name = "archery mod, left-handed, no node 55",
     .archeryMod = true,
     .leftHanded = true,
     .offsetOfEntry55 = std::nullopt,
     .menu = nullptr,
     .equipped = true,
     .effect = "UnholsterArrowLeftShoulder",
     .distanceSqr = nullptr},
    {.name = "inventory open",
     .archeryMod = false,
     .leftHanded = false,
     .offsetOfEntry55 = Point3{30, 30, 20},
     .menu = "InventoryMenu",
     .equipped = true,
     .effect = nullptr,
     .distanceSqr = nullptr},
    {.name = "dialogue open",
     .archeryMod = true,
     .leftHanded = false,
     .offsetOfEntry55 = Point3{30, 30, 20},
     .menu = "Dialogue Menu",
     .equipped = true,
     .effect = nullptr,
     .distanceSqr = nullptr},
    {.name = "only the HUD open",
     .archeryMod = false,
     .leftHanded = false,
     .offsetOfEntry55 = Point3{30, 30, 20},
     .menu = "HUD Menu",
     .equipped = true,
     .effect = "UnholsterArrowRightShoulder",
     .distanceSqr = "2200"},
    {.name = "putting the arrows away",
     .archeryMod = true,
     .leftHanded = false,
     .offsetOfEntry55 = Point3{30, 30, 20},
     .menu = nullptr,
     .equipped = false,
     .effect = nullptr,
     .distanceSqr = nullptr},
};

TEST_F(EquipmentFeedback, ArrowsTakenInHand) {
    world.AddAmmo(kArrow);
    // Read once before the loop, since only the other node is moved from row to row.
    const Point3 hand =
        world.GetWorldTransform(world.GetPlayerRigNode(RigNode::kRightHand))->position;
    for (const ArrowCase& row : kArrowCases) {
        SCOPED_TRACE(row.name);
        // Both settings are written for every row, off as well as on, because the knowledge
        // carries over from the row before.
        UpdateKnowledge(
            [&](GameKnowledge& knowledge) { knowledge.ArcheryModPresent = row.archeryMod; });
        UpdateKnowledge(
            [&](GameKnowledge& knowledge) { knowledge.LeftHandedMode = row.leftHanded ? 1 : 0; });
        if (row.offsetOfEntry55) {
            const Point3 offset = *row.offsetOfEntry55;
            world.SetPlayerRigNode(RigNode::kEntry55,
                                   {hand.x + offset.x, hand.y + offset.y, hand.z + offset.z});
        } else {
            // Without this, a row that wants no node would still find the one placed by an earlier
            // row.
            world.RemovePlayerRigNode(RigNode::kEntry55);
        }
        if (row.menu != nullptr) {
            world.OpenMenu(row.menu);
        }

        Equip(kArrow, row.equipped);
        StringList expected;
        if (row.effect != nullptr) {
            expected = Played(row.effect);
        }
        // The distance line follows the effect's own lines. Its id is kArrow in hex written as a
        // literal, so the two must change together.
        if (row.distanceSqr != nullptr) {
            expected.push_back("Player is equipping an arrow formId: 1397d - DistanceSqr: " +
                               std::string(row.distanceSqr));
        }
        EXPECT_EQ(NewLines(), expected);
        // A menu left open would silence the rows that follow.
        if (row.menu != nullptr) {
            world.CloseMenu(row.menu);
        }
    }
    EXPECT_EQ(runtime.LiveThreads(), 0u);
}

// Equip events the game may raise that must play and log nothing.
TEST_F(EquipmentFeedback, EventsToDropSilently) {
    world.AddApparel(kArmor, 0x1, {kHelmet});
    world.AddAmmo(kArrow);
    world.PlaceReference(kOtherActor, {0, 100, 0}, 180, true);
    world.AddRangedWeapon(0x000F000D, 9);
    world.AddForm(0x000F0001, FormType::kArmor);  // an armour type without an armour record
    world.AddForm(0x000F0002, FormType::kAmmo);   // likewise for ammunition
    world.AddForm(0x000F0003, FormType::kSpell);
    // With the mod on, an arrow plays at any distance, so the other actor's arrow can only be
    // dropped because of who holds it.
    UpdateKnowledge([&](GameKnowledge& knowledge) { knowledge.ArcheryModPresent = true; });

    struct DropCase {
        const char* name;
        FormId actor;
        FormId object;
    };
    // The helmet and arrow are valid records that would play for the player; the remaining rows
    // keep the player and spoil the object instead.
    const DropCase cases[] = {
        {"an absent actor", 0x00BADBAD, kArmor},
        {"another actor's helmet", kOtherActor, kArmor},
        {"another actor's arrow", kOtherActor, kArrow},
        {"no base object", kPlayerFormId, 0},
        {"a base object that names no form", kPlayerFormId, 0x00BADBAD},
        {"a crossbow", kPlayerFormId, 0x000F000D},
        {"an armour-typed form that is no armour", kPlayerFormId, 0x000F0001},
        {"an ammunition-typed form that is no ammunition", kPlayerFormId, 0x000F0002},
        {"a spell", kPlayerFormId, 0x000F0003},
    };
    for (const DropCase& row : cases) {
        SCOPED_TRACE(row.name);
        // Both directions are needed: taking off would show a mistake at once, putting on only
        // after 700 ms, which the 1000 ms wait covers.
        for (const bool equipped : {true, false}) {
            Equip(row.object, equipped, row.actor);
            runtime.AdvanceBy(1000);
            EXPECT_EQ(NewLines(), StringList{});
        }
    }
}

TEST_F(EquipmentFeedback, NothingWhileThePlayersBodyIsNotLoaded) {
    world.AddApparel(kArmor, 0x1, {kHelmet});
    world.AddAmmo(kArrow);
    UpdateKnowledge([&](GameKnowledge& knowledge) { knowledge.ArcheryModPresent = true; });
    // Asserted, because if the unload failed the events below would play and the failure would
    // point at the wrong cause.
    ASSERT_TRUE(world.Unload3D(kPlayerFormId));
    Equip(kArmor);
    Equip(kArrow);
    runtime.AdvanceBy(1000);
    EXPECT_EQ(NewLines(), StringList{});
}

// Calls the handler directly, with a null event source, once with the player and once with the
// same event stripped of its actor. Both the handled and the dropped path must return the same
// answer.
TEST_F(EquipmentFeedback, EverySinkAnswersContinue) {
    world.AddApparel(kArmor, 0x1, {kHelmet});
    TESEquipEvent event;
    event.actor = world.LookupForm(kPlayerFormId);
    event.baseObject = kArmor;
    event.equipped = false;
    TESEquipEventHandler handler;
    EXPECT_EQ(handler.ReceiveEvent(event, nullptr), EventResult::kContinue);
    event.actor = nullptr;
    EXPECT_EQ(handler.ReceiveEvent(event, nullptr), EventResult::kContinue);
    // Installing twice leaves one sink on the source.
    InstallEquipmentFeedback(world.EventSources());
    EXPECT_EQ(SinkCount(*world.EventSources().equip), 1u);
}

}  // namespace
}  // namespace SkyrimVR_Korvane
