#pragma once

#include <map>
#include <string>

#include "sim/host/world_action_reader.h"

namespace SkyrimVR_Korvane::sim {

// World actions of the lasting states the plugin's monitors watch, applied by ApplyWorldAction
// (world_actions.h) like the others. Time passes only through the timeline's "wait": a movement
// over time is a series of "movePlayer" steps with waits between them.
//
// Health and actor values:
//   {"action": "setHealth", "current": 15, "maximum": 100}
//       the player's health (actor value 24); "maximum" defaults to 100
//   {"action": "setPlayerActorValue", "index": 57, "value": 1, "maximum": 1}
//       any actor value of the player (57 water breathing); "maximum" is optional
// Cells and word walls:
//   {"action": "setPlayerCell", "cell": "0x1A26F"}          // 0: the player is in no cell
//   {"action": "addCellReference", "cell": "0x1A26F", "formId": "0xFF000100",
//    "base": "0x301", "position": [0, 1000, 0]}
//       an object reference of base object "base" (an "addStatic" with a model path: a path
//       containing "powerword" makes a word wall), appended to the cell's references; "formId"
//       0 appends an empty slot
// Water (the water manager's objects, each a list of boxes; a box counts when its vertical
// half-size is at most 10, and its top is the water surface):
//   {"action": "addWater", "boxes": [{"centre": [0, 0, 95], "halfSize": [500, 500, 5]}]}
//   {"action": "clearWater"}
//   {"action": "setWaterManager", "present": false}
//   {"action": "setUnderwater", "underwater": true}      // the player's head is under water
// Movement:
//   {"action": "setMovement", "walking": false, "running": true, "sprinting": false,
//    "seated": false}                                     // each bit defaults to false
//   {"action": "movePlayer", "by": [0, 35, 0]}           // the player, its 3D and its rig
//   {"action": "setControllerState", "state": "inAir"}   // "onGround", "jumping", "inAir" or
//                                                        // "none" (no controller)
//   {"action": "setFurniture", "base": "0x103445"}       // the furniture the player occupies
//                                                        // (0x103445 the opening scene's cart)
// Magic visuals (the game's active visual-effect list):
//   {"action": "addArtObject", "formId": "0x600", "model": "Magic/HealTargetFX.nif",
//    "artType": 1}                                       // art type 1 (default): magic hit
//   {"action": "addVisualEffect", "effectId": 1, "art": "0x600", "target": "0x14",
//    "aimAt": 0, "referenceEffect": true, "modelReferenceEffect": true}
//       appended to the list under its lock; "target" and "aimAt" name references (0 none, the
//       default); the two casts default to true
//   {"action": "finishVisualEffect", "effectId": 1}      // marked finished, taken off the list
//   {"action": "setProcessLists", "present": false}
const std::map<std::string, Handler>& MonitorWorldActions();

}  // namespace SkyrimVR_Korvane::sim
