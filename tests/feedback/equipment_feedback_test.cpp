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

constexpr FormId kArmor = 0x00012E4D;
constexpr FormId kArrow = 0x0001397D;

std::string ArmorLine(bool equipping, FormId id) {
    char text[96];
    std::snprintf(text, sizeof text, "Player is %s something formId: %x",
                  equipping ? "equipping" : "unequipping", id);
    return text;
}

class EquipmentFeedback : public EquipmentWorld {
protected:
    void Equip(FormId object, bool equipped = true, FormId actor = kPlayerFormId) {
        world.RaiseEquip(actor, object, equipped);
        Settle();
    }
};

struct ArmorCase {
    const char* name;
    uint32_t slotMask;
    std::vector<FormId> keywords;
    const char* equipEffect;    // null: nothing plays
    const char* unequipEffect;  // null: nothing plays
    bool stopsAfterFirstLine;   // shield or no eligible slot
};

const ArmorCase kArmorCases[] = {
    {"helmet on the head", 0x1, {kHelmet}, "EquipHelmet", "UnequipHelmet", false},
    {"cuirass on the body", 0x4, {kCuirass}, "EquipCuirass", "UnequipCuirass", false},
    {"gauntlets on the hands", 0x8, {kGauntlets}, "EquipGauntlets", "UnequipGauntlets", false},
    {"clothing on the body", 0x4, {kBodyClothing}, "EquipClothing", "UnequipClothing", false},
    {"hood over the hair", 0x2, {kHeadClothing}, "EquipHood", "UnequipHood", false},
    // The first keyword of the table wins, whatever order the armour lists them in.
    {"helmet before cuirass", 0x5, {kCuirass, kHelmet}, "EquipHelmet", "UnequipHelmet", false},
    {"cuirass before gauntlets",
     0xC,
     {kGauntlets, kCuirass},
     "EquipCuirass",
     "UnequipCuirass",
     false},
    {"gauntlets before clothing",
     0xC,
     {kBodyClothing, kGauntlets},
     "EquipGauntlets",
     "UnequipGauntlets",
     false},
    {"clothing before hood",
     0x6,
     {kHeadClothing, kBodyClothing},
     "EquipClothing",
     "UnequipClothing",
     false},
    // Every eligible slot bit makes an armour felt, alone or among others.
    {"forearms", 0x10, {kGauntlets}, "EquipGauntlets", "UnequipGauntlets", false},
    {"circlet", 0x800, {kHelmet}, "EquipHelmet", "UnequipHelmet", false},
    {"ears", 0x1000, {kHeadClothing}, "EquipHood", "UnequipHood", false},
    {"amulet slot beside the head", 0x20 | 0x1, {kHelmet}, "EquipHelmet", "UnequipHelmet", false},
    // Plays nothing.
    {"amulet", 0x20, {kHelmet}, nullptr, nullptr, true},
    {"ring", 0x40, {kGauntlets}, nullptr, nullptr, true},
    {"every slot but the eligible ones", ~kFeltArmorSlots, {kCuirass}, nullptr, nullptr, true},
    {"no slot at all", 0x0, {kHelmet}, nullptr, nullptr, true},
    {"shield", 0x200, {kShield}, nullptr, nullptr, true},
    {"shield in a helmet's slot with the helmet keyword",
     0x1,
     {kHelmet, kShield},
     nullptr,
     nullptr,
     true},
    {"eligible slot, none of the keywords", 0x4, {}, nullptr, nullptr, false},
    {"eligible slot, only the poison keyword", 0x4, {kPoison}, nullptr, nullptr, false},
};

TEST_F(EquipmentFeedback, ArmourTableWhenPuttingOnAndTakingOff) {
    FormId id = kArmor;
    for (const ArmorCase& row : kArmorCases) {
        SCOPED_TRACE(row.name);
        ++id;
        world.AddApparel(id, row.slotMask, row.keywords);

        Equip(id, true);
        StringList expected{ArmorLine(true, id)};
        if (!row.stopsAfterFirstLine) {
            expected.push_back(ArmorLine(true, id));
        }
        EXPECT_EQ(NewLines(), expected);
        runtime.AdvanceBy(kEquipEffectDelayMs - 1);
        EXPECT_EQ(NewLines(), StringList{});
        runtime.AdvanceBy(1);
        if (row.equipEffect != nullptr) {
            EXPECT_EQ(NewLines(), StringList{Repeated(row.equipEffect, 700, 1)});
        } else {
            EXPECT_EQ(NewLines(), StringList{});
        }

        Equip(id, false);
        expected = {ArmorLine(false, id)};
        if (row.unequipEffect != nullptr) {
            expected = Lines({expected, Played(row.unequipEffect)});
        }
        if (!row.stopsAfterFirstLine) {
            expected.push_back(ArmorLine(false, id));
        }
        EXPECT_EQ(NewLines(), expected);
        runtime.AdvanceBy(5000);
        EXPECT_EQ(NewLines(), StringList{});
        EXPECT_EQ(runtime.LiveThreads(), 0u);
    }
}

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
    std::optional<Point3> offsetOfEntry55;  // from the right hand; empty: no node 55
    const char* menu;                       // open while the arrow is taken; null: none
    bool equipped;
    const char* effect;       // null: nothing plays
    const char* distanceSqr;  // the logged squared distance; null: no line
};

const ArrowCase kArrowCases[] = {
    {"hand at the shoulder", false, false, Point3{30, 30, 20}, nullptr, true,
     "UnholsterArrowRightShoulder", "2200"},
    {"hand at the shoulder, left-handed", false, true, Point3{30, 30, 20}, nullptr, true,
     "UnholsterArrowLeftShoulder", "2200"},
    {"just inside the reach", false, false, Point3{0, 0, 48.98f}, nullptr, true,
     "UnholsterArrowRightShoulder", "2399.04"},
    {"exactly at the reach", false, false, Point3{40, 20, 20}, nullptr, true, nullptr, nullptr},
    {"hand far from the shoulder", false, false, Point3{40, 30, 0}, nullptr, true, nullptr,
     nullptr},
    {"no node 55", false, false, std::nullopt, nullptr, true, nullptr, nullptr},
    {"archery mod, hand far away", true, false, Point3{400, 0, 0}, nullptr, true,
     "UnholsterArrowRightShoulder", nullptr},
    {"archery mod, left-handed, no node 55", true, true, std::nullopt, nullptr, true,
     "UnholsterArrowLeftShoulder", nullptr},
    {"inventory open", false, false, Point3{30, 30, 20}, "InventoryMenu", true, nullptr, nullptr},
    {"dialogue open", true, false, Point3{30, 30, 20}, "Dialogue Menu", true, nullptr, nullptr},
    {"only the HUD open", false, false, Point3{30, 30, 20}, "HUD Menu", true,
     "UnholsterArrowRightShoulder", "2200"},
    {"putting the arrows away", true, false, Point3{30, 30, 20}, nullptr, false, nullptr, nullptr},
};

TEST_F(EquipmentFeedback, ArrowsTakenInHand) {
    world.AddAmmo(kArrow);
    const Point3 hand =
        world.GetWorldTransform(world.GetPlayerRigNode(RigNode::kRightHand))->position;
    for (const ArrowCase& row : kArrowCases) {
        SCOPED_TRACE(row.name);
        UpdateKnowledge(
            [&](GameKnowledge& knowledge) { knowledge.ArcheryModPresent = row.archeryMod; });
        UpdateKnowledge(
            [&](GameKnowledge& knowledge) { knowledge.LeftHandedMode = row.leftHanded ? 1 : 0; });
        if (row.offsetOfEntry55) {
            const Point3 offset = *row.offsetOfEntry55;
            world.SetPlayerRigNode(RigNode::kEntry55,
                                   {hand.x + offset.x, hand.y + offset.y, hand.z + offset.z});
        } else {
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
        if (row.distanceSqr != nullptr) {
            expected.push_back("Player is equipping an arrow formId: 1397d - DistanceSqr: " +
                               std::string(row.distanceSqr));
        }
        EXPECT_EQ(NewLines(), expected);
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
    UpdateKnowledge([&](GameKnowledge& knowledge) { knowledge.ArcheryModPresent = true; });

    struct DropCase {
        const char* name;
        FormId actor;
        FormId object;
    };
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
    ASSERT_TRUE(world.Unload3D(kPlayerFormId));
    Equip(kArmor);
    Equip(kArrow);
    runtime.AdvanceBy(1000);
    EXPECT_EQ(NewLines(), StringList{});
}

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
