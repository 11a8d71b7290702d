#pragma once

#include <cstdint>

#include "game/game_knowledge.h"
#include "host/game_events.h"

namespace SkyrimVR_Korvane {

// The sink of the game's equip events: the player's armour going on and coming off, and an arrow
// taken in hand. Answers continue to every event.
class TESEquipEventHandler {
public:
    EventResult ReceiveEvent(const TESEquipEvent& event, EventSource<TESEquipEvent>* source);
};

// Adds the one equip sink to the game's equip source.
void InstallEquipmentFeedback(GameEventSources& sources);

// Biped slot bits that make an armour felt: head, hair, body, hands, forearms, circlet, ears
// (body slots 30, 31, 32, 33, 34, 41, 42). Rings, amulets and the like sit elsewhere.
inline constexpr uint32_t kFeltArmorSlots = 0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x800 | 0x1000;

// An armour is recognised by the first of these keywords it carries.
struct ArmorEffects {
    FormHandle GameKnowledge::*keyword;
    const char* equipEffect;
    const char* unequipEffect;
};
extern const ArmorEffects kArmorEffects[5];

// A hand this close to the shoulder (squared distance in game units) reached for an arrow.
inline constexpr float kArrowReachDistanceSqr = 2400.0f;
// Putting armour on is felt once it has settled, this long after the event.
inline constexpr uint32_t kEquipEffectDelayMs = 700;

}  // namespace SkyrimVR_Korvane
