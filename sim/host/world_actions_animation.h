#pragma once

#include <map>
#include <string>

#include "sim/host/world_action_reader.h"

namespace SkyrimVR_Korvane::sim {

// World actions of the objects that own animation graphs and the events the game sends them,
// applied by ApplyWorldAction (world_actions.h) like the others. Each event is sent through the
// game's animation slot, so the receiver standing there (the plugin's, once started) runs.
//
// Objects:
//   {"action": "addBaseObject", "formId": "0x52172", "formType": 36,
//    "model": "Dungeons/Nordic/NorDoorSm01.nif", "name": "Door", "activator": true}
//       a base object of a form type (36 a movable static such as a door, 24 an activator such
//       as a word wall, the Greybeards' shout effect or a stone barrier); "activator" is what
//       the host answers when asked whether it is an activator object (default true)
//   {"action": "placeObject", "formId": "0x10D900", "base": "0x52172", "position": [0, 200, 0],
//    "yaw": 0}
//       a reference of that base object at a place; "yaw" defaults to 0
//   {"action": "setName", "formId": "0xF0001", "name": "Mirmulnir"}
//       the name the game gives a form (a placed dragon, say)
// Events, sent on the calling thread ("event" null sends an event without text):
//   {"action": "playerAnimationEvent", "event": "MRh_SpellAimedStart"}
//   {"action": "referenceAnimationEvent", "owner": "0x10D900", "event": "FXDoorOpen"}
//   {"action": "actorAnimationEvent", "owner": "0xF0001", "event": "FlyStopVertical"}
//       "owner" names the reference or actor whose graph sends it (one that does not exist is
//       sent too, as an owner the host cannot name)
const std::map<std::string, Handler>& AnimationWorldActions();

}  // namespace SkyrimVR_Korvane::sim
