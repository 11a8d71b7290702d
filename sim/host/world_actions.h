#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "sim/host/sim_world.h"

namespace SkyrimVR_Korvane::sim {

// Scenario actions that change the simulated world. Each action is a JSON object whose member
// "action" names it; a member the action does not know is refused by name (kMalformed), since a
// misspelt one would otherwise quietly change the run. Form identifiers are numbers or texts such
// as "0x0008CDED"; positions are arrays [x, y, z] of numbers in game units; yaw is degrees
// counter-clockwise from facing +y.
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
// Combat: attackers, their weapons and magic, hits, the player's casting hands and projectiles:
// world_actions_combat.h.
// Controller pulses, buttons and the bow in hand: world_actions_controllers.h. The player's
// outfit, inventory, quests, actions and HIGGS hands: world_actions_equipment.h. The lasting
// states the monitors poll: world_actions_monitors.h. The animation graphs' events:
// world_actions_animation.h.
enum class WorldActionResult {
    kApplied,    // the world changed
    kNotMine,    // not an object, no "action" text, or an action of another kind
    kMalformed,  // one of these actions with a missing or wrong member; `error` says which
};

WorldActionResult ApplyWorldAction(const nlohmann::json& action, SimWorld& world,
                                   std::string& error);

}  // namespace SkyrimVR_Korvane::sim
