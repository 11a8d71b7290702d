#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "sim/host/sim_world.h"

namespace SkyrimVR_Korvane::sim {

// Scenario actions that change the simulated world. Each action is a JSON object whose member
// "action" names it; members this function does not know (a timeline's own timing, say) are
// left to the caller. Form identifiers are numbers or texts such as "0x0008CDED"; positions are
// arrays [x, y, z] of numbers in game units; yaw is degrees counter-clockwise from facing +y.
//
// Menus (the event is raised to the menu manager's sinks on the calling thread):
//   {"action": "openMenu", "menu": "InventoryMenu"}
//   {"action": "closeMenu", "menu": "Journal Menu"}
// Settings (a null value removes the setting; true and false count as 1 and 0):
//   {"action": "setIniSetting", "name": "bLeftHandedMode:VRInput", "value": 1}
//   {"action": "setGameSetting", "name": "fActorSwimBreathBase", "value": 20}
// Scene:
//   {"action": "placePlayer", "position": [0, 0, 0], "yaw": 90}
//       the player with loaded 3D, a humanoid skeleton and the VR rig's display, arm and hand
//       nodes at a standing player's places; "yaw" defaults to 0
//   {"action": "placeReference", "formId": "0xA2C94", "position": [0, 200, 0], "yaw": 180,
//    "actor": true}
//       an actor (with the humanoid skeleton) or, without "actor" or with false, an object
//   {"action": "setNode", "reference": "0xA2C94", "name": "NPC R Hand [RHnd]",
//    "position": [10, 190, 85], "parent": "NPC R Forearm [RLar]"}
//       adds or moves a node of a placed reference's 3D; "parent" defaults to the root
//   {"action": "unload3D", "reference": "0x14"}
//   {"action": "setRigNode", "entry": 48, "position": [0, 0, 120]}
//   {"action": "removeRigNode", "entry": 20}
// Game data (usually before start-up, so that the plugin's data-loaded step sees it):
//   {"action": "addPlugin", "file": "Dawnguard.esm", "index": 1}
//   {"action": "setDataHandler", "present": false}
//   {"action": "addKeyword", "formId": "0x8CDED"}
//   {"action": "addForm", "formId": "0x965B2", "formType": 41}
//   {"action": "addKeywordTo", "formId": "0x12E49", "keyword": "0x6C0EE"}
//   {"action": "addStatic", "formId": "0x301", "model": "Magic/FireBolt.nif"}
//   {"action": "addMagicEffect", "formId": "0x100", "magicSkill": 20, "resistance": 41,
//    "primaryValue": 24, "archetype": 0, "flags": 5, "keywords": ["0x1EA72"], "name": "Fire"}
//   {"action": "addSpell", "formId": "0x200", "castingType": 2, "spellType": 0, "delivery": 1,
//    "name": "Flames", "effects": ["0x100"], "menuDisplayObject": "0x301"}
//       every member but "formId" is optional (magic skill, resistance and primary value
//       default to -1, casting type to 1, delivery to 1, the others to 0 or none)
//   {"action": "addShout", "formId": "0x13E07", "name": "Fire Breath"}
// Combat (identifiers that name nothing read back as absent, so bad data can be played too):
//   {"action": "addWeapon", "formId": "0x12EB7", "weaponType": 1, "name": "Iron Sword"}
//       weapon types: 0 hand to hand, 1 sword, 2 dagger, 3 axe, 4 mace, 5 two-handed sword,
//       6 two-handed axe, 7 bow, 8 staff, 9 crossbow; 10 to 19 the same again
//   {"action": "addArmor", "formId": "0x12EB6", "name": "Iron Shield"}
//   {"action": "addBodyPartData", "formId": "0x4FBF5",
//    "parts": [{"name": "Head", "node": "NPC Head [Head]"}, null]}   // up to five parts
//   {"action": "addRace", "formId": "0x13746", "bodyPartData": "0x4FBF5"}
//   {"action": "addImpactDataSet", "formId": "0x26113"}
//   {"action": "addEnchantment", "formId": "0x200", "effects": ["0x100"], "name": "Fire"}
//   {"action": "addExplosion", "formId": "0x300", "enchantment": "0x200", "damage": 10,
//    "impactDataSet": "0x26113", "sounds": ["0x40325DC"]}     // all but "formId" optional
//   {"action": "addHazard", "formId": "0x301", "spell": "0x201", "impactDataSet": "0x18A2E"}
//   {"action": "placeActor", "formId": "0xA2C94", "bearing": 90, "distance": 100,
//    "height": 0, "race": "0x13746", "base": "0x23AB2", "right": "0x12EB7", "left": "0x12EB6",
//    "rightSpell": "0x12FCD", "leftSpell": "0", "explosionGate": true}
//       an actor with the humanoid skeleton, around the player (bearing from the player's
//       facing, 0 ahead, 90 left; height above the player's feet) and facing it, or at an
//       absolute "position" [x, y, z] with "yaw"; every member but "formId" and the place is
//       optional ("explosionGate": what the player's gate answers about it, default true)
//   {"action": "equip", "actor": "0x14", "hand": "left", "object": "0x12EB6"}
//   {"action": "readySpell", "actor": "0xA2C94", "hand": "right", "spell": "0x12FCD"}
//       "actor" defaults to the player; object or spell 0 (or missing) empties the hand
//   {"action": "setExplosionGate", "actor": "0xA2C94", "answer": false}
//   {"action": "raiseHit", "cause": "0xA2C94", "source": "0x12EB7", "powerAttack": true}
//       the game's hit event, raised to its sinks on the calling thread; "target" defaults to
//       the player, "cause" and "source" to none; "flags" (a number) or "powerAttack", "bash",
//       "blocked"
// The player's hands and state, as spellcasting reads them ("hand" is "left" or "right"):
//   {"action": "putSpellInHand", "hand": "left", "spell": "0x200"}
//       the spell is selected for the hand and equipped in it
//   {"action": "equipStaff", "hand": "right", "formId": "0x400", "spell": "0x201",
//    "name": "Staff of Flames"}
//       the staff (a weapon form, made when missing; "name" optional) is equipped and the spell
//       it casts selected
//   {"action": "emptyHand", "hand": "left"}
//   {"action": "setMagicka", "value": 0}
//   {"action": "setBlocking", "blockWanted": true, "isBlocking": false}
//       the block-wanted bit of the actor state and the "IsBlocking" animation variable; either
//       member may be left out, not both
//   {"action": "setMounted", "mounted": true}
// Projectiles (they strike at once, on the calling thread, through the game's projectile-hit site
// and whatever hook stands there):
//   {"action": "fireProjectile", "kind": "arrow", "shooter": "0xA2C94", "impact": [0, 10, 90],
//    "node": "NPC Spine2 [Spn2]", "material": "0x16979", "materialRelated": "0x363AA"}
//       "kind" is "arrow" (fired by "weapon", default the hunting bow 0x13985, of "weaponType"
//       default 7), "bolt" (default weapon 0xF1AC1, type 9) or "spell" (carrying "spell", cast
//       with "castingSource", default 1); "shooter" is a placed reference (none: no shooter);
//       "target" defaults to the player; "node" names the node struck (a node of the target's
//       3D, else a node of that name outside it); "material" and "materialRelated" are optional
//   {"action": "equipPlayerSlot", "slot": 9, "item": "0x12EB6", "node": "Iron Shield",
//    "parent": "NPC L Forearm [LLar]", "position": [-30, 10, 95], "hand": "left"}
//       an item in one of the player's biped slots (9 the shield, 33 to 40 weapons) with its 3D
//       node under a node of the player's skeleton; "hand" ("left", "right", "both") also puts
//       it in the player's hands
// Controller pulses, buttons and the bow in hand: world_actions_controllers.h.
enum class WorldActionResult {
    kApplied,    // the world changed
    kNotMine,    // not an object, no "action" text, or an action of another kind
    kMalformed,  // one of these actions with a missing or wrong member; `error` says which
};

WorldActionResult ApplyWorldAction(const nlohmann::json& action, SimWorld& world,
                                   std::string& error);

}  // namespace SkyrimVR_Korvane::sim
