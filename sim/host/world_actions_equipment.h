#pragma once

#include <map>
#include <string>

#include "sim/host/world_action_reader.h"

namespace SkyrimVR_Korvane::sim {

// World actions of the player's outfit, inventory, quests, actions and HIGGS hands, applied by
// ApplyWorldAction (world_actions.h) like the others. Identifiers that name no form read back as
// absent, so bad data can be played too.
//
// Game data:
//   {"action": "addApparel", "formId": "0x12E4D", "slotMask": 1, "keywords": ["0x6C0EE"],
//    "name": "Iron Helmet"}
//       an armour object; "slotMask" is its biped slot mask (bit n is body slot 30 + n: 1 head,
//       4 body, 8 hands, 0x800 circlet; 0 or missing: no slot)
//   {"action": "addAmmo", "formId": "0x1397D", "name": "Iron Arrow"}
//   {"action": "addPotion", "formId": "0x64B3F", "food": true, "poison": false, "flags": 0,
//    "keywords": ["0x8CDED"], "name": "Apple"}
//       a potion object (food and drink too); "food" and "poison" set their flags in "flags"
//   {"action": "addRangedWeapon", "formId": "0xF000D", "weaponType": 9, "name": "Crossbow"}
//       a weapon object of the game's weapon-type byte (7 bow, 9 and 19 crossbow)
// Events, raised to their sinks on the calling thread:
//   {"action": "raiseEquip", "object": "0x12E4D", "equipped": true, "actor": "0x14"}
//       "equipped" false takes it off; "actor" defaults to the player
//   {"action": "raiseContainerChanged", "item": "0x64B3F", "from": "0x14", "to": 0,
//    "count": 1, "reference": 0, "unk14": 0}
//       every member but "item" is optional ("from" the player, the others 0; count 1)
//   {"action": "raiseQuestStage", "quest": "0x242BA", "stage": 282}
//   {"action": "raiseAction", "type": 6, "source": "0xF000D", "slot": "right", "actor": "0x14"}
//       the script extender's action event: type 1 spell cast, 2 spell fire, 3 voice cast,
//       6 bow release; slot "left", "right" or "voice"; "actor" defaults to the player,
//       "source" to none
// HIGGS, through the callbacks the plugin registered on it (nothing when HIGGS is absent):
//   {"action": "higgsPull", "hand": "left", "reference": "0x51000"}
//   {"action": "higgsStash", "hand": "right", "form": "0x1397D"}
//   {"action": "higgsConsume", "hand": "right", "form": "0x64B3F"}
//   {"action": "higgsCollide", "hand": "left", "mass": 12.5, "velocity": 3}
//       "reference" and "form" of a pull and a stash are optional
const std::map<std::string, Handler>& EquipmentWorldActions();

}  // namespace SkyrimVR_Korvane::sim
