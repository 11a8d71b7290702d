// The player feels food going down, or a drink, when eating or drinking from the inventory.

#include "feedback/consumption_feedback.h"

#include <optional>

#include "game/game_knowledge.h"
#include "game/menu_state.h"
#include "game/resolved_forms.h"
#include "host/equipment_records.h"
#include "host/host_context.h"
#include "link/effect_playback.h"
#include "runtime/diagnostic_log.h"

namespace SkyrimVR_Korvane {
namespace {

// Ingredients used up while crafting leave the inventory the same way as a meal.
constexpr const char* kCraftingMenu = "Crafting Menu";

ContainerChangedEventHandler g_containerChangedHandler;
GameEventSink<ContainerChangedEventHandler> g_containerChangedSink{g_containerChangedHandler};

}  // namespace

void InstallConsumptionFeedback(GameEventSources& sources) {
    if (sources.containerChanged != nullptr) {
        AddEventSink(*sources.containerChanged, g_containerChangedSink.Sink());
    }
}

void PlayConsumedItem(FormHandle item) {
    const std::optional<uint32_t> flags = Host().GetPotionFlags(item);
    if (!flags) {
        return;
    }
    if (CarriesKeyword(item, Knowledge().PoisonKeyword) || (*flags & PotionFlag::kPoison) != 0) {
        return;
    }
    PlayEffect(FeltFeature::kEatingAndDrinking,
               (*flags & PotionFlag::kFood) != 0 ? "ConsumableFood" : "ConsumableDrink");
}

EventResult ContainerChangedEventHandler::ReceiveEvent(
    const TESContainerChangedEvent& event, EventSource<TESContainerChangedEvent>* /*source*/) {
    GameHost& host = Host();
    const FormHandle player = host.LookupForm(kPlayerFormId);
    if (player == nullptr || host.GetFormType(player) != FormType::kActor ||
        host.GetRootNode(player) == nullptr) {
        return EventResult::kContinue;
    }
    // Out of the player's inventory and into nothing: neither sold, dropped nor stored.
    if (event.oldContainer != kPlayerFormId || event.newContainer != 0 || event.baseObject == 0 ||
        event.reference != 0) {
        return EventResult::kContinue;
    }
    const FormHandle item = host.LookupForm(event.baseObject);
    if (item == nullptr || host.GetFormType(item) != FormType::kPotion) {
        return EventResult::kContinue;
    }
    if (IsMenuOpen(kCraftingMenu)) {
        return EventResult::kContinue;
    }
    LogMessage(
        "Player consumed something. fromFormId:%08x toFormId:%08x itemFormId:%08x toref:%08x, "
        "unk14:%08x",
        event.oldContainer, event.newContainer, event.baseObject, event.reference, event.unk14);
    PlayConsumedItem(item);
    return EventResult::kContinue;
}

}  // namespace SkyrimVR_Korvane
