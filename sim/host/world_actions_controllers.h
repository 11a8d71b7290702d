#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sim/host/world_action_reader.h"

namespace SkyrimVR_Korvane::sim {

// World actions of the game's controller pulses and button events, as SkyrimVRTools reports them
// to the callbacks the plugin registered on it (nothing happens when SkyrimVRTools is absent or
// sent no usable message), and of the bow in the player's hand. Applied by ApplyWorldAction
// (world_actions.h) like the others; each raises on the calling thread, at once, without waiting.
//
// Controller codes: in right-handed mode controller 1 holds the game's right hand and 2 its
// left; left-handed mode swaps them. Durations are in microseconds.
//   {"action": "controllerPulse", "controller": 2, "duration": 1199, "axis": 0}
//       one pulse; "durations": [2000, 1800, 1600] instead of "duration" raises a series in
//       order, "everyMs" (0 to 1000, default 0) of real time apart, as the game raises them
//       frame by frame; "axis" defaults to 0
//   {"action": "controllerButton", "controller": 1, "kind": 3, "button": 33}
//       a button event (kind 3, button 33 is the trigger let go)
//   {"action": "bowDraw", "controller": 1, "pulses": 11, "from": 400, "to": 3000, "everyMs": 0}
//       the game's pulses while a bow string is drawn: `pulses` strictly growing durations from
//       `from` up to about `to` (below 3199), stepping past the durations the game uses for
//       strikes, rumbles and its other short pulses; every member is optional (the defaults
//       shown). Eleven, the fewest that do, make the plugin feel a held bow; hold it with "wait".
//   {"action": "bowRelease", "controller": 1}
//       the trigger let go on that controller (the arrow flies), default 1
//   {"action": "equipBow", "formId": "0x13985", "weaponType": 7, "hand": "left"}
//       a weapon of that type (7 bow, 17 the same again; any other to try what is no bow) in
//       the player's hand as the game reports what the player holds; all members optional
//       (the defaults shown); "formId" 0 empties the hand
const std::map<std::string, Handler>& ControllerWorldActions();

// The durations "bowDraw" raises for these members; empty when they leave no room for a
// strictly growing series below 3199 that avoids the game's other pulse durations.
std::vector<uint32_t> BowDrawDurations(uint32_t pulses, uint32_t from, uint32_t to);

}  // namespace SkyrimVR_Korvane::sim
