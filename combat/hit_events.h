#pragma once

#include "host/game_events.h"
#include "host/hit_records.h"

namespace SkyrimVR_Korvane {

// The one receiver of the game's hit event. For hits on the player it decides what struck and
// from where and plays the matching vest effect; for the player's own punches and shield bashes
// it plays an arm effect. Arrows, bolts and spells held ready are left to the projectile path.
// It keeps no state and answers kContinue to every event.
class HitEventHandler {
public:
    EventResult ReceiveEvent(const TESHitEvent& event, EventSource<TESHitEvent>* source);
};

// The whole decision for one hit event, on the calling thread; never waits.
void HandleHitEvent(const TESHitEvent& event);

// Adds the one HitEventHandler to the game's hit event source.
void InstallHitEvents(GameEventSources& sources);

// The game's fist weapon: the source of every unarmed blow.
inline constexpr FormId kUnarmedFormId = 0x000001F4;

// The creature effect for an attacker's body part data; `source` tells a giant's stomp from its
// other blows. "Bite" when no row matches.
const char* CreatureEffectName(FormId bodyPartData, FormId source);

}  // namespace SkyrimVR_Korvane
