#pragma once

#include <map>
#include <string>

#include "sim/host/world_action_reader.h"

namespace SkyrimVR_Korvane::sim {

// World actions of combat, applied by ApplyWorldAction (world_actions.h) like the others: the
// attackers, their weapons and magic, the hits they land, the player's hands as casting reads
// them, and the projectiles that strike. Identifiers that name nothing read back as absent, so bad
// data from the game can be played too. A weapon has one type, whichever action made it: the hit,
// the player's action event and a projectile fired by it all read that one.
//
// Attackers, their weapons and magic, and hits:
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
//       "kind" is "arrow" (fired by "weapon", default the hunting bow 0x13985, of "weaponType"),
//       "bolt" (default weapon 0xF1AC1) or "spell" (carrying "spell", cast with
//       "castingSource", default 1); "weaponType" sets the weapon's type, which a weapon that
//       exists otherwise keeps and one made here takes by kind (7 a bow, 9 a crossbow);
//       "shooter" is a placed reference (none: no shooter);
//       "target" defaults to the player; "node" names the node struck (a node of the target's
//       3D, else a node of that name outside it); "material" and "materialRelated" are optional
//   {"action": "equipPlayerSlot", "slot": 9, "item": "0x12EB6", "node": "Iron Shield",
//    "parent": "NPC L Forearm [LLar]", "position": [-30, 10, 95], "hand": "left"}
//       an item in one of the player's biped slots (9 the shield, 33 to 40 weapons) with its 3D
//       node under a node of the player's skeleton; "hand" ("left", "right", "both") also puts
//       it in the player's hands
const std::map<std::string, Handler>& CombatWorldActions();

}  // namespace SkyrimVR_Korvane::sim
