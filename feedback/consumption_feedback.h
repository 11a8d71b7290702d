#pragma once

#include "host/game_events.h"
#include "host/host_views.h"

namespace SkyrimVR_Korvane {

// The sink of the game's container-changed events: an item of food or drink that leaves the
// player's inventory without going anywhere was eaten or drunk. Answers continue to every event.
class ContainerChangedEventHandler {
public:
    EventResult ReceiveEvent(const TESContainerChangedEvent& event,
                             EventSource<TESContainerChangedEvent>* source);
};

// Adds the one container-changed sink to the game's container-changed source.
void InstallConsumptionFeedback(GameEventSources& sources);

// The food and drink rule, shared by eating from the inventory and at the mouth through HIGGS:
// a potion object that is no poison (by keyword or by flag) plays "ConsumableFood" when it has
// the food flag, else "ConsumableDrink". Any other form plays nothing.
void PlayConsumedItem(FormHandle item);

}  // namespace SkyrimVR_Korvane
