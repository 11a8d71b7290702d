// Scenario actions on the simulated world: what each changes, which are not its own, and the
// errors that name the member at fault.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "combat/hit_geometry.h"
#include "game/game_knowledge.h"
#include "game/handedness.h"
#include "game/menu_state.h"
#include "host/host_context.h"
#include "plugin/plugin_entry.h"
#include "sim/host/world_actions.h"
#include "tests/support/log_capture.h"

namespace SkyrimVR_Korvane {
namespace {

using nlohmann::json;
using sim::ApplyWorldAction;
using sim::WorldActionResult;

// Records the menu events a world raises.
class MenuRecorder final {
public:
    // Stores direction and name as one text, so a single vector comparison checks which menus were
    // raised, whether each opened or closed, and in what order.
    EventResult ReceiveEvent(const MenuOpenCloseEvent& event, EventSource<MenuOpenCloseEvent>*) {
        // The std::string around the literal lets + join the texts even where menuName is a plain
        // character pointer; two bare pointers could not be added.
        events.push_back(std::string(event.opening ? "open " : "close ") + event.menuName);
        return EventResult::kContinue;
    }
    std::vector<std::string> events;
};

// GoogleTest builds a new fixture object for each TEST_F, so a test starts from a fresh world and
// nothing one test applies reaches the next.
class WorldActions : public ::testing::Test {
protected:
    // ASSERT_EQ needs a function returning void and leaves just this helper, so a test carries on
    // after an action that failed here. json::parse throws if the text is not valid JSON, which is
    // a fault in the test's own text rather than a kMalformed result.
    void Apply(const char* text) {
        std::string error;
        ASSERT_EQ(ApplyWorldAction(json::parse(text), world_, error), WorldActionResult::kApplied)
            << text << ": " << error;
    }

    sim::SimWorld world_;
    // Must stay declared after world_: members are built in declaration order and destroyed in
    // reverse, so the world exists before the scope takes it and outlives the scope. Calls without
    // a world argument, such as PlayerYaw(), are expected to read this same world.
    ScopedGameHost useWorld_{world_};
    testing::LogCapture log_;
};

TEST_F(WorldActions, MenusAreRaisedToTheSinksInOrder) {
    MenuRecorder recorder;
    // Declared after the recorder it refers to, so it is destroyed first and does not outlast the
    // object it forwards to.
    GameEventSink<MenuRecorder> sink{recorder};
    AddEventSink(*world_.GetMenuOpenCloseSource(), sink.Sink());
    Apply(R"({"action": "openMenu", "menu": "InventoryMenu"})");
    Apply(R"({"action": "closeMenu", "menu": "InventoryMenu"})");
    // This menu was never opened here, and the event is still expected: closeMenu raises a close
    // whether or not an open came before it.
    Apply(R"({"action": "closeMenu", "menu": "Journal Menu"})");
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{"open InventoryMenu", "close InventoryMenu",
                                        "close Journal Menu"}));
    // The source belongs to world_, which outlives the locals of this test body. Without the
    // removal it would stay registered with a sink that has gone out of scope.
    RemoveEventSink(*world_.GetMenuOpenCloseSource(), sink.Sink());
}

TEST_F(WorldActions, MenusAndHandednessReachThePlugin) {
    // The plugin's own sinks have to be in place before the first menu action, because the checks
    // below read state that the plugin derives from the events.
    BuildEventSinks();
    Apply(R"({"action": "openMenu", "menu": "Dialogue Menu"})");
    // The two questions are separate: an open Dialogue Menu blocks pulses but does not count as a
    // pause menu for the monitors.
    EXPECT_TRUE(IsPulseBlockingMenuOpen());
    EXPECT_FALSE(IsMonitorPauseMenuOpen());

    // The setting is written before the Journal Menu closes, and LeftHandedMode is checked after
    // that close. Keep this order: the event has to find the new value already in the world.
    Apply(R"({"action": "setIniSetting", "name": "bLeftHandedMode:VRInput", "value": true})");
    Apply(R"({"action": "closeMenu", "menu": "Journal Menu"})");
    EXPECT_EQ(Knowledge().LeftHandedMode, 1);
}

TEST_F(WorldActions, Settings) {
    // A setting reads back as a number whichever way it was given, so the JSON integer 1 becomes
    // 1.0. The handedness test gives true for the same setting.
    Apply(R"({"action": "setIniSetting", "name": "bLeftHandedMode:VRInput", "value": 1})");
    EXPECT_EQ(world_.GetIniSetting("bLeftHandedMode:VRInput"), 1.0);
    // null overwrites the 1.0 set just before, and the setting then reads as -1.0. Zero would not
    // do for this, since it is an ordinary value for a setting.
    Apply(R"({"action": "setIniSetting", "name": "bLeftHandedMode:VRInput", "value": null})");
    EXPECT_EQ(world_.GetIniSetting("bLeftHandedMode:VRInput"), -1.0);
    Apply(R"({"action": "setGameSetting", "name": "fActorSwimBreathBase", "value": 20.5})");
    EXPECT_EQ(world_.GetGameSetting("fActorSwimBreathBase"), 20.5);
}

TEST_F(WorldActions, PlayerAndReferencesInTheScene) {
    Apply(R"({"action": "placePlayer", "position": [100, 200, 10], "yaw": 90})");
    const FormHandle player = world_.LookupForm(kPlayerFormId);
    ASSERT_NE(world_.GetRootNode(player), nullptr);
    EXPECT_EQ(world_.GetReferencePosition(player), (Point3{100, 200, 10}));
    EXPECT_EQ(PlayerYaw(), 90.0f);
    ASSERT_NE(world_.GetPlayerRigNode(RigNode::kHmd), nullptr);
    // The headset node is placed 120 units above the player's position: the player stands at z =
    // 10, so the node is at 10 + 120 = 130.
    EXPECT_EQ(world_.GetWorldTransform(world_.GetPlayerRigNode(RigNode::kHmd))->position.z, 130);

    // Form identifiers are accepted as hexadecimal text, as here, or as plain JSON numbers, as
    // with 4096 below. With "actor" true the reference gets a skeleton, so its hand node can be
    // found by name and hangs from the forearm node.
    Apply(R"({"action": "placeReference", "formId": "0xA2C94", "position": [0, 300, 0],
              "yaw": 180, "actor": true})");
    const FormHandle attacker = world_.LookupForm(0xA2C94);
    EXPECT_EQ(world_.GetFormType(attacker), FormType::kActor);
    const NodeHandle hand = world_.FindNode(world_.GetRootNode(attacker), "NPC R Hand [RHnd]");
    ASSERT_NE(hand, nullptr);
    EXPECT_EQ(world_.GetNodeName(world_.GetNodeParent(hand)), "NPC R Forearm [RLar]");

    // Without "actor" the result is a plain reference: it has a different form type, and a search
    // for the hand node finds nothing. 4096 is the same identifier as 0x1000.
    Apply(R"({"action": "placeReference", "formId": 4096, "position": [5, 5, 5]})");
    EXPECT_EQ(world_.GetFormType(world_.LookupForm(4096)), FormType::kReference);
    EXPECT_EQ(world_.FindNode(world_.GetRootNode(world_.LookupForm(4096)), "NPC R Hand [RHnd]"),
              nullptr);

    // The position is in world space, not relative to the parent. The node hangs from the hand of
    // an actor standing at y = 300, yet its world position must come back as exactly 1, 2, 3.
    Apply(R"({"action": "setNode", "reference": "0xA2C94", "name": "Weapon",
              "position": [1, 2, 3], "parent": "NPC R Hand [RHnd]"})");
    const NodeHandle weapon = world_.FindNode(world_.GetRootNode(attacker), "Weapon");
    ASSERT_NE(weapon, nullptr);
    EXPECT_EQ(world_.GetNodeParent(weapon), hand);
    EXPECT_EQ(world_.GetWorldTransform(weapon)->position, (Point3{1, 2, 3}));

    // Rig nodes are addressed by entry number, so an entry can be set without a RigNode name. The
    // lookup below takes the same number.
    Apply(R"({"action": "setRigNode", "entry": 55, "position": [7, 8, 9]})");
    EXPECT_EQ(world_.GetWorldTransform(world_.GetPlayerRigNode(55))->position, (Point3{7, 8, 9}));
    // Entry 20 is the one the code calls RigNode::kLeftArm; after the removal its lookup gives
    // null.
    Apply(R"({"action": "removeRigNode", "entry": 20})");
    EXPECT_EQ(world_.GetPlayerRigNode(RigNode::kLeftArm), nullptr);

    // 0x14 is the player's own form, 20 in decimal. Unloading takes away the root node while the
    // form handle stays usable, which is why the same handle serves for the checks before and
    // after the player is placed again.
    Apply(R"({"action": "unload3D", "reference": "0x14"})");
    EXPECT_EQ(world_.GetRootNode(player), nullptr);
    // Placing the player again brings the 3D back. The yaw is left out and must become 0 rather
    // than keep the 90 from the first placement.
    Apply(R"({"action": "placePlayer", "position": [0, 0, 0]})");
    EXPECT_NE(world_.GetRootNode(player), nullptr);
    EXPECT_EQ(PlayerYaw(), 0.0f);
}

// The forms are built from the bottom up: the keyword, then the forms that carry it, then the
// static and the effect, then the spell that refers to both. addKeywordTo in particular rejects a
// form that does not exist yet.
TEST_F(WorldActions, GameData) {
    Apply(R"({"action": "addPlugin", "file": "Dawnguard.esm", "index": 1})");
    EXPECT_EQ(world_.PluginLoadIndex("Dawnguard.esm"), 1);
    Apply(R"({"action": "setDataHandler", "present": false})");
    EXPECT_FALSE(world_.HasDataHandler());

    Apply(R"({"action": "addKeyword", "formId": "0x8CDED"})");
    EXPECT_EQ(world_.GetFormType(world_.LookupForm(0x8CDED)), FormType::kKeyword);
    Apply(R"({"action": "addForm", "formId": "0x12E49", "formType": 26})");
    Apply(R"({"action": "addKeywordTo", "formId": "0x12E49", "keyword": "0x8CDED"})");
    EXPECT_TRUE(world_.HasKeyword(world_.LookupForm(0x12E49), world_.LookupForm(0x8CDED)));

    Apply(R"({"action": "addStatic", "formId": "0x301", "model": "Magic/FireBolt.nif"})");
    // Keywords can be given while the effect is made, as here, or added later with addKeywordTo,
    // as above. HasKeyword must answer alike for both ways.
    Apply(R"({"action": "addMagicEffect", "formId": "0x100", "magicSkill": 20,
              "resistance": 41, "flags": 5, "keywords": ["0x8CDED"]})");
    // An effect identifier of 0 stands for an empty entry. It is kept as null instead of being
    // dropped, so the spell has two effects and effects[1] is null.
    Apply(R"({"action": "addSpell", "formId": "0x200", "castingType": 2, "name": "Flames",
              "effects": ["0x100", 0], "menuDisplayObject": "0x301"})");
    const FormHandle spell = world_.LookupForm(0x200);
    EXPECT_EQ(world_.GetFullName(spell), "Flames");
    const std::optional<MagicItemView> item = world_.GetMagicItem(spell);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->castingType, 2);
    // The action gives no delivery, so 1 is the default being checked.
    EXPECT_EQ(item->delivery, 1);
    ASSERT_EQ(item->effects.size(), 2u);
    EXPECT_EQ(item->effects[0], world_.LookupForm(0x100));
    EXPECT_EQ(item->effects[1], nullptr);
    EXPECT_EQ(world_.GetModelPath(item->menuDisplayObject), "Magic/FireBolt.nif");
    const std::optional<MagicEffectView> effect = world_.GetMagicEffect(item->effects[0]);
    ASSERT_TRUE(effect);
    EXPECT_EQ(effect->magicSkill, 20);
    EXPECT_EQ(effect->resistanceValue, 41);
    // Not given in addMagicEffect, so the value reads as -1; that keeps it apart from index 0.
    EXPECT_EQ(effect->primaryValue, -1);
    EXPECT_EQ(effect->flags, 5u);
    EXPECT_TRUE(world_.HasKeyword(item->effects[0], world_.LookupForm(0x8CDED)));

    Apply(R"({"action": "addShout", "formId": "0x13E07", "name": "Fire Breath"})");
    EXPECT_EQ(world_.GetFormType(world_.LookupForm(0x13E07)), FormType::kShout);
    EXPECT_EQ(world_.GetFullName(world_.LookupForm(0x13E07)), "Fire Breath");
}

TEST_F(WorldActions, ProjectilesStrikeThroughTheGamesSite) {
    // The player is placed before the shot because the impact strikes the player: the recorded
    // target below is the player's form.
    Apply(R"({"action": "placePlayer", "position": [0, 0, 0]})");
    Apply(R"({"action": "placeReference", "formId": "0xA2C94", "position": [0, 900, 0],
              "actor": true})");
    Apply(R"({"action": "addForm", "formId": "0x12EB6", "formType": 26})");
    // One action does three things: it fills biped slot 9, hangs the named node from the forearm,
    // and, because of "hand", makes the item the left-hand object used for impacts. The right hand
    // must stay empty.
    Apply(R"({"action": "equipPlayerSlot", "slot": 9, "item": "0x12EB6", "node": "Iron Shield",
              "parent": "NPC L Forearm [LLar]", "position": [-30, 10, 95], "hand": "left"})");
    const std::optional<BipedSlotView> shield = world_.GetPlayerBipedSlot(9);
    ASSERT_TRUE(shield);
    EXPECT_EQ(world_.GetFormId(shield->item), 0x12EB6u);
    EXPECT_EQ(world_.GetNodeName(shield->object), "Iron Shield");
    EXPECT_EQ(world_.GetNodeName(world_.GetNodeParent(shield->object)), "NPC L Forearm [LLar]");
    EXPECT_EQ(world_.GetFormId(world_.GetPlayerHandsForImpact().left), 0x12EB6u);
    EXPECT_EQ(world_.GetPlayerHandsForImpact().right, nullptr);

    Apply(R"({"action": "fireProjectile", "kind": "bolt", "shooter": "0xA2C94",
              "impact": [1, 2, 95], "node": "Iron Shield", "material": "0x16979"})");
    // The record keeps the arguments of the game's call as raw integers, hence the casts below.
    // Asserting on the number of calls first stops the test before it reads through addresses that
    // no call has filled in.
    const sim::ImpactRoutineRecord& routine = world_.Image().ImpactRoutine();
    ASSERT_EQ(routine.calls, 1u) << "the game's own call at the site ran";
    EXPECT_EQ(routine.target, reinterpret_cast<uint64_t>(world_.LookupForm(kPlayerFormId)));
    // The recorded position is an address of three floats in a row, x, y and z, not a Point3.
    const float* position = reinterpret_cast<const float*>(routine.position);
    EXPECT_EQ((Point3{position[0], position[1], position[2]}), (Point3{1, 2, 95}));
    const std::optional<ProjectileView> bolt =
        world_.GetProjectile(reinterpret_cast<FormHandle>(routine.projectile));
    ASSERT_TRUE(bolt);
    // The action names no weapon and no weapon type, so the bolt gets the default weapon 0xF1AC1
    // and type 9.
    EXPECT_EQ(world_.GetFormId(bolt->weapon), 0xF1AC1u);
    EXPECT_EQ(bolt->weaponType, 9);
    EXPECT_EQ(bolt->spell, nullptr);
    // The projectile holds a reference handle for its shooter, not a form, so it has to be looked
    // up before its identifier can be compared.
    EXPECT_EQ(world_.GetFormId(world_.LookupReferenceByHandle(bolt->shooterHandle)), 0xA2C94u);
    ASSERT_TRUE(bolt->firstImpact);
    // The action gave the node as text. It must resolve to the very node that the biped slot
    // holds, not just to one with the same name.
    EXPECT_EQ(bolt->firstImpact->node, shield->object);
    EXPECT_EQ(world_.GetFormId(bolt->firstImpact->material), 0x16979u);
    EXPECT_EQ(bolt->firstImpact->materialRelated, nullptr);
    // Handle 0 means no reference, so looking it up gives null instead of some default.
    EXPECT_EQ(world_.LookupReferenceByHandle(0), nullptr);
}

// A weapon has one type whichever action made it: what a hit reads (the weapon), what the
// player's action event reads (the weapon's type) and what a projectile fired by it reads agree.
TEST_F(WorldActions, AWeaponHasOneTypeWhicheverActionMadeIt) {
    struct Case {
        const char* what;
        std::vector<const char*> actions;
        std::optional<uint8_t> type;  // empty: a weapon form without a type
    };
    // Rows with several actions show which one wins. In the row where a shot names a type, the
    // weapon starts as 7 and the shot says 9, so 9 is expected. Without a type in the shot, a new
    // weapon gets 9 from a bolt and 7 from an arrow.
    const Case cases[] = {
        {"addWeapon", {R"({"action": "addWeapon", "formId": "0x500", "weaponType": 9})"}, 9},
        {"addRangedWeapon",
         {R"({"action": "addRangedWeapon", "formId": "0x500", "weaponType": 9})"},
         9},
        {"equipBow", {R"({"action": "equipBow", "formId": "0x500", "weaponType": 19})"}, 19},
        {"made by a bolt's shot",
         {R"({"action": "fireProjectile", "kind": "bolt", "weapon": "0x500", "impact": [0, 9, 90]})"},
         9},
        {"made by an arrow's shot",
         {R"({"action": "fireProjectile", "kind": "arrow", "weapon": "0x500", "impact": [0, 9, 90]})"},
         7},
        {"a shot naming a type sets it",
         {R"({"action": "addWeapon", "formId": "0x500", "weaponType": 7})",
          R"({"action": "fireProjectile", "kind": "arrow", "weapon": "0x500", "weaponType": 9,
              "impact": [0, 9, 90]})"},
         9},
        {"made again by the other action",
         {R"({"action": "addWeapon", "formId": "0x500", "weaponType": 1})",
          R"({"action": "addRangedWeapon", "formId": "0x500", "weaponType": 9})"},
         9},
        {"a weapon form without a type",
         {R"({"action": "addForm", "formId": "0x500", "formType": 41})"},
         std::nullopt},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        // Each row uses the same identifier 0x500, so it needs a world of its own; in a shared one
        // the type left by an earlier row could make a later row pass or fail wrongly.
        sim::SimWorld world;
        std::string error;
        // The fixture's Apply writes to world_, so the local world needs this counterpart. A
        // failed ASSERT_EQ leaves just the lambda, and the row goes on.
        const auto apply = [&](const char* text) {
            ASSERT_EQ(ApplyWorldAction(json::parse(text), world, error),
                      WorldActionResult::kApplied)
                << text << ": " << error;
        };
        apply(R"({"action": "placePlayer", "position": [0, 0, 0]})");
        for (const char* action : row.actions) {
            apply(action);
        }
        // An arrow that names no type, shot from the weapon: it keeps the weapon's own.
        apply(
            R"({"action": "fireProjectile", "kind": "arrow", "weapon": "0x500", "impact": [0, 9, 90]})");

        const FormHandle weapon = world.LookupForm(0x500);
        const std::optional<WeaponView> hitView = world.GetWeapon(weapon);
        // A missing view becomes an empty optional. The row without a type therefore expects no
        // weapon view at all; a view with type 0 would fail.
        EXPECT_EQ(hitView ? std::optional<uint8_t>(hitView->weaponType) : std::nullopt, row.type);
        EXPECT_EQ(world.GetWeaponTypeOf(weapon), row.type);
        // Read after the last shot, so in rows whose own actions fire a projectile this is the
        // arrow fired just above, not the earlier one.
        const std::optional<ProjectileView> arrow = world.GetProjectile(
            reinterpret_cast<FormHandle>(world.Image().ImpactRoutine().projectile));
        ASSERT_TRUE(arrow);
        EXPECT_EQ(arrow->weapon, weapon);
        // An arrow that makes its own weapon gets type 7, so a 9 or 19 here proves the type came
        // from the existing weapon. For the untyped form the arrow's type must be empty too, not
        // 7.
        EXPECT_EQ(arrow->weaponType, row.type);
    }
}

// kNotMine is kept apart from kMalformed: it covers an unknown action name, a missing or non-text
// "action", and JSON that is not an object. The error stays empty, so a caller can offer the step
// elsewhere. Names are case-sensitive, hence "OpenMenu" with an otherwise valid member.
TEST_F(WorldActions, OtherKindsAreNotMine) {
    for (const char* text :
         {R"({"action": "hit", "attacker": "0x1"})", R"({"at": 100})", R"({"action": 7})", R"(42)",
          R"(["openMenu"])", R"({"action": "OpenMenu", "menu": "x"})"}) {
        SCOPED_TRACE(text);
        std::string error;
        EXPECT_EQ(ApplyWorldAction(json::parse(text), world_, error), WorldActionResult::kNotMine);
        EXPECT_TRUE(error.empty());
    }
}

TEST_F(WorldActions, MalformedActionsNameTheMember) {
    struct Case {
        const char* action;
        const char* error;
    };
    // Messages are compared whole: action, member, what was expected, and "(missing)" when the
    // member is absent rather than wrong. Several rows sit just past a limit: 0x100000000 needs 33
    // bits, entry 256 follows 255, slot 42 follows 41. 1e300 is a valid JSON number but far beyond
    // the range of a float. Identifier 20 is 0x14, the player, which placeReference refuses.
    const Case cases[] = {
        {R"({"action": "openMenu"})", R"(openMenu: member "menu": expected a text (missing))"},
        {R"({"action": "closeMenu", "menu": 3})", R"(closeMenu: member "menu": expected a text)"},
        {R"({"action": "setIniSetting", "name": "b", "value": "on"})",
         R"(setIniSetting: member "value": expected a number, true, false or null)"},
        {R"({"action": "placePlayer", "position": [1, 2]})",
         R"(placePlayer: member "position": expected a position [x, y, z] of numbers)"},
        {R"({"action": "placePlayer", "position": [1, 2, 1e300]})",
         R"(placePlayer: member "position": expected a position [x, y, z] of numbers)"},
        {R"({"action": "placePlayer", "position": [1, 2, 3], "yaw": "north"})",
         R"(placePlayer: member "yaw": expected a number)"},
        {R"({"action": "placeReference", "formId": "0xZZ", "position": [0, 0, 0]})",
         R"(placeReference: member "formId": expected a form identifier such as "0x0008CDED")"},
        {R"({"action": "placeReference", "formId": "-1", "position": [0, 0, 0]})",
         R"(placeReference: member "formId": expected a form identifier such as "0x0008CDED")"},
        {R"({"action": "placeReference", "formId": "0x100000000", "position": [0, 0, 0]})",
         R"(placeReference: member "formId": expected a form identifier such as "0x0008CDED")"},
        {R"({"action": "placeReference", "formId": 20, "position": [0, 0, 0]})",
         R"(placeReference: member "formId": expected a reference other than the player (use placePlayer))"},
        {R"({"action": "placeReference", "formId": 4096, "position": [0, 0, 0], "actor": 1})",
         R"(placeReference: member "actor": expected true or false)"},
        {R"({"action": "setNode", "reference": 4097, "name": "N", "position": [0, 0, 0]})",
         R"(setNode: member "reference": expected a placed reference with loaded 3D)"},
        {R"({"action": "unload3D", "reference": 4097})",
         R"(unload3D: member "reference": expected a placed reference)"},
        {R"({"action": "setRigNode", "entry": 256, "position": [0, 0, 0]})",
         R"(setRigNode: member "entry": expected a whole number from 0 to 255)"},
        {R"({"action": "addPlugin", "file": "Dawnguard.esm", "index": -1})",
         R"(addPlugin: member "index": expected a whole number from 0 to 255)"},
        {R"({"action": "setDataHandler"})",
         R"(setDataHandler: member "present": expected true or false (missing))"},
        {R"({"action": "addKeywordTo", "formId": "0x999", "keyword": "0x8CDED"})",
         R"(addKeywordTo: member "formId": expected a form that exists)"},
        {R"({"action": "addMagicEffect", "formId": "0x100", "magicSkill": 20.5})",
         R"(addMagicEffect: member "magicSkill": expected a whole number)"},
        {R"({"action": "addSpell", "formId": "0x200", "effects": ["0x100", "fire"]})",
         R"(addSpell: member "effects": expected an array of form identifiers)"},
        {R"({"action": "addShout", "formId": "0x13E07"})",
         R"(addShout: member "name": expected a text (missing))"},
        {R"({"action": "fireProjectile", "kind": "rock", "impact": [0, 0, 0]})",
         R"(fireProjectile: member "kind": expected "arrow", "bolt" or "spell")"},
        {R"({"action": "fireProjectile", "kind": "spell", "spell": "0x999", "impact": [0, 0, 0]})",
         R"(fireProjectile: member "spell": expected a spell that exists (addSpell))"},
        {R"({"action": "fireProjectile", "kind": "arrow", "shooter": 4097, "impact": [0, 0, 0]})",
         R"(fireProjectile: member "shooter": expected a placed reference)"},
        {R"({"action": "fireProjectile", "kind": "bolt"})",
         R"(fireProjectile: member "impact": expected a position [x, y, z] of numbers (missing))"},
        {R"({"action": "equipPlayerSlot", "slot": 42, "item": 1, "node": "N", "parent": "P",
             "position": [0, 0, 0]})",
         R"(equipPlayerSlot: member "slot": expected a whole number from 0 to 41)"},
        {R"({"action": "equipPlayerSlot", "slot": 9, "item": "0x999", "node": "N",
             "parent": "P", "position": [0, 0, 0]})",
         R"(equipPlayerSlot: member "item": expected a form that exists)"},
    };
    // The rows share world_ on purpose: anything a rejected action left behind would still be
    // there for the checks after the loop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        std::string error;
        EXPECT_EQ(ApplyWorldAction(json::parse(c.action), world_, error),
                  WorldActionResult::kMalformed);
        EXPECT_EQ(error, c.error);
    }
    // A malformed placement leaves the world as it was.
    EXPECT_EQ(world_.LookupForm(4096), nullptr);
    // One of the rejected placePlayer rows had a good position and a bad yaw. The missing root
    // node shows that the members are checked before anything is placed.
    EXPECT_EQ(world_.GetRootNode(world_.LookupForm(kPlayerFormId)), nullptr);
}

// --- Spellcasting: the player's hands, Magicka, blocking and mount ---

TEST_F(WorldActions, HandsMagickaBlockingAndMount) {
    // The spell must exist before it can be put in a hand or a staff.
    Apply(R"({"action": "addSpell", "formId": "0x200", "name": "Flames"})");
    Apply(R"({"action": "putSpellInHand", "hand": "left", "spell": "0x200"})");
    // The argument of both getters means the left hand when true. A spell held directly is both
    // the selected spell and the equipped object.
    EXPECT_EQ(world_.GetPlayerSelectedSpell(true), world_.LookupForm(0x200));
    EXPECT_EQ(world_.GetPlayerEquippedObject(true), world_.LookupForm(0x200));
    EXPECT_EQ(world_.GetPlayerSelectedSpell(false), nullptr);

    // With a staff the two getters differ: the selected spell is the one in the staff, while the
    // equipped object is the staff itself, a weapon form that this action makes.
    Apply(R"({"action": "equipStaff", "hand": "right", "formId": "0x400", "spell": "0x200",
              "name": "Staff of Flames"})");
    EXPECT_EQ(world_.GetPlayerSelectedSpell(false), world_.LookupForm(0x200));
    const FormHandle staff = world_.GetPlayerEquippedObject(false);
    EXPECT_EQ(world_.GetFormType(staff), FormType::kWeapon);
    EXPECT_EQ(world_.GetFullName(staff), "Staff of Flames");

    // Both getters must become null; clearing one alone would leave a hand that still casts or
    // still holds something.
    Apply(R"({"action": "emptyHand", "hand": "left"})");
    EXPECT_EQ(world_.GetPlayerSelectedSpell(true), nullptr);
    EXPECT_EQ(world_.GetPlayerEquippedObject(true), nullptr);

    const uint32_t magicka = world_.GetActorValueIndex("Magicka");
    EXPECT_EQ(magicka, 25u);
    EXPECT_EQ(world_.GetPlayerActorValue(magicka), 100.0f);
    Apply(R"({"action": "setMagicka", "value": 0})");
    EXPECT_EQ(world_.GetPlayerActorValue(magicka), 0.0f);
    // Valid actor value indices run from 0 to 163, so an unknown name gives 164 or more. Callers
    // have to test the range, as there is no separate error result.
    EXPECT_GE(world_.GetActorValueIndex("Mana"), 164u);

    // Wanting to block and the "IsBlocking" animation variable are separate states. The first call
    // gives just blockWanted and leaves the variable false; the second sets the two to opposite
    // values.
    Apply(R"({"action": "setBlocking", "blockWanted": true})");
    EXPECT_TRUE(world_.GetPlayerBlockWanted());
    EXPECT_FALSE(world_.GetPlayerAnimationVariableBool("IsBlocking"));
    Apply(R"({"action": "setBlocking", "blockWanted": false, "isBlocking": true})");
    EXPECT_FALSE(world_.GetPlayerBlockWanted());
    EXPECT_TRUE(world_.GetPlayerAnimationVariableBool("IsBlocking"));

    EXPECT_FALSE(world_.IsPlayerMounted());
    Apply(R"({"action": "setMounted", "mounted": true})");
    EXPECT_TRUE(world_.IsPlayerMounted());
}

TEST_F(WorldActions, MalformedSpellcastingActionsNameTheMember) {
    struct Case {
        const char* action;
        const char* error;
    };
    // In the first and third rows spell 0x200 does not exist, yet the message names the bad hand
    // or the missing formId, so those faults are reported first. setBlocking needs at least one of
    // its two members, and its message for an empty action names both.
    const Case cases[] = {
        {R"({"action": "putSpellInHand", "hand": "both", "spell": "0x200"})",
         R"(putSpellInHand: member "hand": expected "left" or "right")"},
        {R"({"action": "putSpellInHand", "hand": "left"})",
         R"(putSpellInHand: member "spell": expected a form identifier such as "0x0008CDED" (missing))"},
        {R"({"action": "equipStaff", "hand": "right", "spell": "0x200"})",
         R"(equipStaff: member "formId": expected a form identifier such as "0x0008CDED" (missing))"},
        {R"({"action": "emptyHand"})", R"(emptyHand: member "hand": expected a text (missing))"},
        {R"({"action": "setMagicka", "value": "full"})",
         R"(setMagicka: member "value": expected a number)"},
        {R"({"action": "setBlocking"})",
         R"(setBlocking: member "blockWanted": expected true or false (missing, as is "isBlocking"))"},
        {R"({"action": "setBlocking", "isBlocking": 1})",
         R"(setBlocking: member "isBlocking": expected true or false)"},
        {R"({"action": "setMounted"})",
         R"(setMounted: member "mounted": expected true or false (missing))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        std::string error;
        EXPECT_EQ(ApplyWorldAction(json::parse(c.action), world_, error),
                  WorldActionResult::kMalformed);
        EXPECT_EQ(error, c.error);
    }
    // Nothing half-applied: the staff was not made, the hands stay empty.
    EXPECT_EQ(world_.LookupForm(0x400), nullptr);
    EXPECT_EQ(world_.GetPlayerSelectedSpell(true), nullptr);
    EXPECT_FALSE(world_.GetPlayerAnimationVariableBool("IsBlocking"));
}

TEST_F(WorldActions, WhatTheMonitorsRead) {
    EXPECT_EQ(world_.GetPlayerActorValue(24), 100.0f);
    EXPECT_EQ(world_.GetPlayerActorValueMaximum(24), 100.0f);
    // setHealth with just "current" changes the value at index 24 and leaves the maximum at 100,
    // so a monitor sees 15 of 100. setPlayerActorValue below can set both.
    Apply(R"({"action": "setHealth", "current": 15})");
    EXPECT_EQ(world_.GetPlayerActorValue(24), 15.0f);
    EXPECT_EQ(world_.GetPlayerActorValueMaximum(24), 100.0f);
    Apply(R"({"action": "setPlayerActorValue", "index": 57, "value": 1, "maximum": 2})");
    EXPECT_EQ(world_.GetPlayerActorValue(57), 1.0f);
    EXPECT_EQ(world_.GetPlayerActorValueMaximum(57), 2.0f);

    Apply(R"({"action": "addStatic", "formId": "0x301", "model": "PowerWordWall.nif"})");
    // An identifier of 0 adds an empty entry to the cell. It is kept in the list, so code that
    // walks the cell's references meets a null and has to skip it.
    Apply(R"({"action": "addCellReference", "cell": "0xC1", "formId": 0})");
    Apply(R"({"action": "addCellReference", "cell": "0xC1", "formId": "0xFF000100",
              "base": "0x301", "position": [0, 1000, 5]})");
    // Adding references to a cell does not put the player in it; the player has no cell until
    // setPlayerCell.
    EXPECT_EQ(world_.GetPlayerCell(), nullptr);
    Apply(R"({"action": "setPlayerCell", "cell": "0xC1"})");
    const std::vector<FormHandle> references = world_.GetCellReferences(world_.GetPlayerCell());
    ASSERT_EQ(references.size(), 2u);
    EXPECT_EQ(references[0], nullptr);
    EXPECT_EQ(world_.GetBaseObject(references[1]), world_.LookupForm(0x301));
    EXPECT_EQ(world_.GetReferencePosition(references[1]), (Point3{0, 1000, 5}));

    // One addWater makes one water object holding every box in the list, so two boxes give one
    // object with two boxes, not two objects.
    Apply(R"({"action": "addWater", "boxes": [{"centre": [0, 0, 95], "halfSize": [500, 400, 5]},
              {"centre": [9, 9, 9], "halfSize": [1, 1, 1]}]})");
    const std::vector<WaterObjectView> waters = world_.GetWaterObjects(world_.GetWaterManager());
    ASSERT_EQ(waters.size(), 1u);
    ASSERT_EQ(waters[0].boxes.size(), 2u);
    EXPECT_EQ(waters[0].boxes[0].halfSize, (Point3{500, 400, 5}));
    // Clearing empties the list but keeps the manager. Taking the manager away is a separate
    // action, after which its handle is null.
    Apply(R"({"action": "clearWater"})");
    EXPECT_TRUE(world_.GetWaterObjects(world_.GetWaterManager()).empty());
    Apply(R"({"action": "setWaterManager", "present": false})");
    EXPECT_EQ(world_.GetWaterManager(), nullptr);
    Apply(R"({"action": "setUnderwater", "underwater": true})");
    EXPECT_TRUE(world_.IsPlayerUnderwater());

    // Both states go into one packed word: 0x100 for sprinting plus 3 << 14 = 0xC000 for sitting
    // makes 0xC100. Comparing the whole word also shows that no other bit is set.
    Apply(R"({"action": "setMovement", "sprinting": true, "seated": true})");
    // The game's word (commonlibvr A/ActorState.h): sprinting bit 8, sitSleepState (bits 14 to
    // 17) kIsSitting, 3.
    EXPECT_EQ(world_.GetPlayerMovementState(), 0x100u | (3u << 14));
    Apply(R"({"action": "setControllerState", "state": "jumping"})");
    EXPECT_EQ(world_.GetPlayerControllerState(), ControllerState::kJumping);
    // "none" is not a state of its own but the absence of one, so the getter gives an empty
    // optional.
    Apply(R"({"action": "setControllerState", "state": "none"})");
    EXPECT_EQ(world_.GetPlayerControllerState(), std::nullopt);
    Apply(R"({"action": "setFurniture", "base": "0x103445"})");
    EXPECT_EQ(world_.GetFormId(world_.GetPlayerFurnitureBase()), 0x103445u);

    Apply(R"({"action": "placePlayer", "position": [0, 0, 0]})");
    // "by" is an offset, not a destination. The reference, its root node and the rig have to move
    // together: the headset starts at 0 + 120 and ends at 120 - 30 = 90.
    Apply(R"({"action": "movePlayer", "by": [10, 20, -30]})");
    const FormHandle player = world_.LookupForm(kPlayerFormId);
    EXPECT_EQ(world_.GetReferencePosition(player), (Point3{10, 20, -30}));
    EXPECT_EQ(world_.GetWorldTransform(world_.GetRootNode(player))->position,
              (Point3{10, 20, -30}));
    EXPECT_EQ(world_.GetWorldTransform(world_.GetPlayerRigNode(RigNode::kHmd))->position,
              (Point3{10, 20, 90}));

    Apply(R"({"action": "addArtObject", "formId": "0x600", "model": "Magic/HealTargetFX.nif"})");
    // No type was given, so 1 is the default for a new art object.
    EXPECT_EQ(world_.GetArtObjectType(world_.LookupForm(0x600)), 1u);
    Apply(R"({"action": "addVisualEffect", "effectId": 7, "art": "0x600", "target": "0x14"})");
    const ProcessListsHandle lists = world_.GetProcessLists();
    EXPECT_EQ(world_.GetActiveVisualEffectCount(lists), 1u);
    VisualEffectHandle seen = nullptr;
    // The scan passes each active effect to the callback and returns how many there were. With a
    // single effect, seen ends up as that one's handle.
    EXPECT_EQ(world_.ScanActiveVisualEffects(lists, [&](VisualEffectHandle e) { seen = e; }), 1u);
    const std::optional<VisualEffectView> view = world_.GetVisualEffect(seen);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->effectId, 7u);
    EXPECT_EQ(view->artObject, world_.LookupForm(0x600));
    // The action names its target by form identifier, but the view holds a reference handle, so it
    // is compared with the player's handle. The aim target was left out and reads as 0.
    EXPECT_EQ(view->targetHandle, world_.GetPlayerReferenceHandle());
    EXPECT_EQ(view->aimAtTargetHandle, 0u);
    EXPECT_FALSE(world_.IsVisualEffectFinished(seen));
    // A finished effect leaves the active count, yet the handle in seen can still be asked about
    // it, so the test can tell finished from never present.
    Apply(R"({"action": "finishVisualEffect", "effectId": 7})");
    EXPECT_TRUE(world_.IsVisualEffectFinished(seen));
    EXPECT_EQ(world_.GetActiveVisualEffectCount(lists), 0u);
    Apply(R"({"action": "setProcessLists", "present": false})");
    EXPECT_EQ(world_.GetProcessLists(), nullptr);
}

TEST_F(WorldActions, MalformedMonitorActionsNameTheMember) {
    struct Case {
        const char* action;
        const char* error;
    };
    // A fault inside a box is reported as "addWater box" with the member of that box, while a
    // wrong "boxes" value is reported on the action itself. Index 164 is one past the last actor
    // value, and 4294967295 is the largest unsigned 32-bit number.
    const Case cases[] = {
        {R"({"action": "setHealth"})",
         R"(setHealth: member "current": expected a number (missing))"},
        {R"({"action": "setPlayerActorValue", "index": 164, "value": 1})",
         R"(setPlayerActorValue: member "index": expected a whole number from 0 to 163)"},
        {R"({"action": "addWater", "boxes": [{"centre": [0, 0, 0]}]})",
         R"(addWater box: member "halfSize": expected a position [x, y, z] of numbers (missing))"},
        {R"({"action": "addWater", "boxes": {}})",
         R"(addWater: member "boxes": expected an array of boxes {"centre": [x, y, z], "halfSize": [x, y, z]})"},
        {R"({"action": "setControllerState", "state": "falling"})",
         R"(setControllerState: member "state": expected "onGround", "jumping", "inAir" or "none")"},
        {R"({"action": "setUnderwater"})",
         R"(setUnderwater: member "underwater": expected true or false (missing))"},
        {R"({"action": "movePlayer", "by": [1, 2]})",
         R"(movePlayer: member "by": expected a position [x, y, z] of numbers)"},
        {R"({"action": "addVisualEffect", "effectId": -1})",
         R"(addVisualEffect: member "effectId": expected a whole number from 0 to 4294967295)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        std::string error;
        EXPECT_EQ(ApplyWorldAction(json::parse(c.action), world_, error),
                  WorldActionResult::kMalformed);
        EXPECT_EQ(error, c.error);
    }
    // One rejected box had a valid centre and no halfSize; the empty list shows that no partly
    // read water was added.
    EXPECT_TRUE(world_.GetWaterObjects(world_.GetWaterManager()).empty());
}

}  // namespace
}  // namespace SkyrimVR_Korvane
