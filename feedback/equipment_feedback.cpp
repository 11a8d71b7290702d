// The player feels armour going on and off where it sits, and an arrow drawn over the shoulder.

#include "feedback/equipment_feedback.h"

#include <optional>
#include <string>

#include "game/game_knowledge.h"
#include "game/menu_state.h"
#include "game/resolved_forms.h"
#include "host/equipment_records.h"
#include "host/host_context.h"
#include "link/effect_playback.h"
#include "runtime/diagnostic_log.h"
#include "runtime/runtime.h"

namespace SkyrimVR_Korvane {

// Turns the player's equip events into vest effects. ReceiveEvent drops events that are not the
// player's, then splits by kind of form: armour goes to FeelArmor, which looks for a row of this
// table, and ammunition goes to FeelArrow, which first measures how far the hand has reached.
// Putting armour on is played later from a detached thread, while taking it off and drawing an
// arrow are played within the event call. InstallEquipmentFeedback must run before any of this
// happens, because it adds the sink to the game's source.
const ArmorEffects kArmorEffects[5] = {
    {&GameKnowledge::HelmetKeyword, "EquipHelmet", "UnequipHelmet"},
    {&GameKnowledge::CuirassKeyword, "EquipCuirass", "UnequipCuirass"},
    {&GameKnowledge::GauntletsKeyword, "EquipGauntlets", "UnequipGauntlets"},
    {&GameKnowledge::BodyClothingKeyword, "EquipClothing", "UnequipClothing"},
    {&GameKnowledge::HeadClothingKeyword, "EquipHood", "UnequipHood"},
};

namespace {

// Handler and sink have static storage, so they stay alive for as long as the game can send equip
// events.
TESEquipEventHandler g_equipHandler;
GameEventSink<TESEquipEventHandler> g_equipSink{g_equipHandler};

void LogArmorChange(const TESEquipEvent& event) {
    LogMessage("Player is %s something formId: %x", event.equipped ? "equipping" : "unequipping",
               event.baseObject);
}

void FeelArmor(const TESEquipEvent& event, FormHandle armor, uint32_t slotMask) {
    LogArmorChange(event);
    // The mask needs just one bit in common with the felt slots. A ring in slot 36 has mask 0x40,
    // which shares nothing with 0x181F, so it is dropped here after a single log line.
    if (CarriesKeyword(armor, Knowledge().ShieldKeyword) || (slotMask & kFeltArmorSlots) == 0) {
        return;
    }
    for (const ArmorEffects& row : kArmorEffects) {
        if (!CarriesKeyword(armor, Knowledge().*row.keyword)) {
            continue;
        }
        if (event.equipped) {
            std::string effect = row.equipEffect;
            // The 700 ms wait runs on its own thread so that the game's event call returns at
            // once. The thread owns its copy of the effect name.
            SpawnDetached([effect = std::move(effect)] {
                PlayEffectRepeated(FeltFeature::kArmourAndClothes, effect, kEquipEffectDelayMs, 1);
            });
        } else {
            PlayEffect(FeltFeature::kArmourAndClothes, row.unequipEffect);
        }
        // Stopping at the first match makes the row order matter: a piece with both the cuirass
        // and the body clothing keyword plays the cuirass effect alone.
        break;
    }
    LogArmorChange(event);
}

std::optional<Point3> RigNodePosition(GameHost& host, uint32_t entry) {
    const NodeHandle node = host.GetPlayerRigNode(entry);
    if (node == nullptr) {
        return std::nullopt;
    }
    const std::optional<NodeTransform> transform = host.GetWorldTransform(node);
    if (!transform) {
        return std::nullopt;
    }
    return transform->position;
}

// The game equips ammunition as soon as the quiver is chosen; only a hand near the shoulder
// means an arrow was really drawn, unless the archery mod hands arrows out itself.
void FeelArrow(FormId arrow) {
    const char* effect = Knowledge().LeftHandedMode != 0 ? "UnholsterArrowLeftShoulder"
                                                         : "UnholsterArrowRightShoulder";
    if (Knowledge().ArcheryModPresent) {
        PlayEffect(FeltFeature::kBow, effect);
        return;
    }
    GameHost& host = Host();
    const std::optional<Point3> hand = RigNodePosition(host, RigNode::kRightHand);
    const std::optional<Point3> other = RigNodePosition(host, RigNode::kEntry55);
    if (!hand || !other) {
        return;
    }
    const float dx = hand->x - other->x;
    const float dy = hand->y - other->y;
    const float dz = hand->z - other->z;
    const float distanceSqr = dx * dx + dy * dy + dz * dz;
    // Both sides are squared, which saves a square root; 2400 is a reach of about 49 units.
    // Offsets of 30, 30 and 20 give 2200 and play, while 30, 30 and 25 give 2425 and do not.
    if (distanceSqr < kArrowReachDistanceSqr) {
        PlayEffect(FeltFeature::kBow, effect);
        LogMessage("Player is equipping an arrow formId: %x - DistanceSqr: %g", arrow,
                   static_cast<double>(distanceSqr));
    }
}

}  // namespace

void InstallEquipmentFeedback(GameEventSources& sources) {
    if (sources.equip != nullptr) {
        AddEventSink(*sources.equip, g_equipSink.Sink());
    }
}

EventResult TESEquipEventHandler::ReceiveEvent(const TESEquipEvent& event,
                                               EventSource<TESEquipEvent>* /*source*/) {
    GameHost& host = Host();
    const FormHandle player = host.LookupForm(kPlayerFormId);
    if (player == nullptr || host.GetRootNode(player) == nullptr) {
        return EventResult::kContinue;
    }
    if (event.actor == nullptr || host.GetFormId(event.actor) != kPlayerFormId ||
        event.baseObject == 0) {
        return EventResult::kContinue;
    }
    const FormHandle form = host.LookupForm(event.baseObject);
    if (form == nullptr) {
        return EventResult::kContinue;
    }
    // This tests whether a mask exists, not its value, so armour with an empty mask still ends in
    // FeelArmor. Armour returns before the menu check below and is therefore felt even while a
    // menu is open.
    if (const std::optional<uint32_t> slotMask = host.GetArmorSlotMask(form)) {
        FeelArmor(event, form, *slotMask);
        return EventResult::kContinue;
    }
    if (!event.equipped || IsPulseBlockingMenuOpen()) {
        return EventResult::kContinue;
    }
    if (host.IsAmmoObject(form)) {
        FeelArrow(event.baseObject);
    }
    return EventResult::kContinue;
}

}  // namespace SkyrimVR_Korvane
