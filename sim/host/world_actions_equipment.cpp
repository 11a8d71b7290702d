/*
 * Turns scenario actions into armour, ammunition, potions and weapons in the SimWorld, into game
 * events raised through it, and into HIGGS callbacks. The first two groups act on the world
 * directly. The HIGGS actions read the hand and their other members, turn a form id into the
 * handle the game would pass, and only then ask WithHiggs for the attached HiggsStandIn, so bad
 * members are reported even when HIGGS is absent. Forms an event or callback is to find have to be
 * added by an earlier action.
 */
#include "sim/host/world_actions_equipment.h"

#include "host/action_records.h"
#include "host/equipment_records.h"
#include "sim/host/plugin_stand_ins.h"

namespace SkyrimVR_Korvane::sim {
namespace {

// The match is exact, so a misspelt or capitalised hand fails here instead of counting as the
// right one.
bool IsLeftHand(const ActionReader& read) {
    const std::string hand = read.Text("hand");
    if (hand != "left" && hand != "right") {
        read.Fail("hand", "\"left\" or \"right\"");
    }
    return hand == "left";
}

uint32_t ActionSlotOf(const ActionReader& read) {
    const std::string slot = read.Text("slot");
    if (slot == "left") {
        return ActionEventSlot::kLeftHand;
    }
    if (slot == "right") {
        return ActionEventSlot::kRightHand;
    }
    // Voice is tested last and by inequality, so an unknown name fails before the return below can
    // pass it off as the voice slot.
    if (slot != "voice") {
        read.Fail("slot", "\"left\", \"right\" or \"voice\"");
    }
    return ActionEventSlot::kVoice;
}

// Runs `raise` on the HIGGS stand-in attached to the world, when there is one.
template <class Raise>
void WithHiggs(SimWorld& world, Raise raise) {
    // The callable runs before this returns and is not kept, which is why the handlers may capture
    // their locals by reference.
    if (HiggsStandIn* higgs = world.AttachedHiggs()) {
        raise(*higgs);
    }
}

// What HIGGS hands its callbacks for a form: in memory mode the record the game laid out.
FormHandle GameHandsIt(SimWorld& world, FormId id) {
    // Refreshed before the lookup, so the handle is not taken ahead of the refresh. An id of 0,
    // from a pull or stash that names nothing, takes the same path.
    world.RefreshGameMemory();
    return world.AsGameHandsIt(world.LookupForm(id));
}

}  // namespace

const std::map<std::string, Handler>& EquipmentWorldActions() {
    static const std::map<std::string, Handler> handlers = {
        {"addApparel",
         [](const ActionReader& read, SimWorld& world) {
             const FormId id = read.Id("formId");
             // Several bits may be set at once: a mask of 5 has bits 0 and 2, body slots 30 and
             // 32, for a piece covering head and body.
             const uint32_t slotMask =
                 read.Has("slotMask") ? read.Unsigned("slotMask", 0xFFFFFFFF) : 0;
             world.AddApparel(id, slotMask, read.Ids("keywords"),
                              read.OptionalText("name").value_or(""));
         }},
        {"addAmmo",
         [](const ActionReader& read, SimWorld& world) {
             const FormId id = read.Id("formId");
             world.AddAmmo(id, read.OptionalText("name").value_or(""));
         }},
        {"addPotion",
         [](const ActionReader& read, SimWorld& world) {
             const FormId id = read.Id("formId");
             // "food" and "poison" can only add their bits to "flags": "food": false leaves a food
             // bit already given there in place. The number is read as signed, so -1 sets all 32
             // bits.
             uint32_t flags = static_cast<uint32_t>(read.Integer("flags", 0));
             flags |= read.Flag("food", false) ? PotionFlag::kFood : 0;
             flags |= read.Flag("poison", false) ? PotionFlag::kPoison : 0;
             world.AddPotion(id, flags, read.Ids("keywords"),
                             read.OptionalText("name").value_or(""));
         }},
        {"addRangedWeapon",
         [](const ActionReader& read, SimWorld& world) {
             const FormId id = read.Id("formId");
             // The limit of 255 is applied before the narrowing, so 265 is refused instead of
             // turning into 9. Whether the type is a bow or crossbow is not checked.
             const uint8_t type = static_cast<uint8_t>(read.Unsigned("weaponType", 255));
             world.AddRangedWeapon(id, type, read.OptionalText("name").value_or(""));
         }},
        {"raiseEquip",
         [](const ActionReader& read, SimWorld& world) {
             const FormId object = read.Id("object");
             const FormId actor = read.Id("actor", kPlayerFormId);
             // The actor goes first in the call although the object is read first. Both are
             // FormId, so swapping them would still compile.
             world.RaiseEquip(actor, object, read.Flag("equipped", true));
         }},
        {"raiseContainerChanged",
         [](const ActionReader& read, SimWorld& world) {
             // With only "item" given, the event tells of one item leaving the player for
             // container 0. An item the player gains needs both ends turned round, for example
             // "from": 0 and "to": "0x14". The count is signed and passed on as given.
             TESContainerChangedEvent event;
             event.baseObject = read.Id("item");
             event.oldContainer = read.Id("from", kPlayerFormId);
             event.newContainer = read.Id("to", 0);
             event.itemCount = read.Integer("count", 1);
             event.reference = read.Id("reference", 0);
             event.unk14 = read.Id("unk14", 0);
             world.RaiseContainerChanged(event);
         }},
        {"raiseQuestStage",
         [](const ActionReader& read, SimWorld& world) {
             const FormId quest = read.Id("quest");
             // Limited to 16 bits before the cast; otherwise 65818 would arrive as stage 282.
             world.RaiseQuestStage(quest, static_cast<uint16_t>(read.Unsigned("stage", 0xFFFF)));
         }},
        {"raiseAction",
         [](const ActionReader& read, SimWorld& world) {
             // Any 32-bit type is passed on, including ones the plugin has no use for.
             const uint32_t type = read.Unsigned("type", 0xFFFFFFFF);
             const uint32_t slot = ActionSlotOf(read);
             const FormId actor = read.Id("actor", kPlayerFormId);
             world.RaiseAction(type, actor, read.Id("source", 0), slot);
         }},
        {"higgsPull",
         [](const ActionReader& read, SimWorld& world) {
             const bool left = IsLeftHand(read);
             const FormHandle reference = GameHandsIt(world, read.Id("reference", 0));
             WithHiggs(world, [&](HiggsStandIn& higgs) { higgs.RaisePulled(left, reference); });
         }},
        {"higgsStash",
         [](const ActionReader& read, SimWorld& world) {
             const bool left = IsLeftHand(read);
             const FormHandle form = GameHandsIt(world, read.Id("form", 0));
             WithHiggs(world, [&](HiggsStandIn& higgs) { higgs.RaiseStashed(left, form); });
         }},
        {"higgsConsume",
         [](const ActionReader& read, SimWorld& world) {
             const bool left = IsLeftHand(read);
             // Unlike the pull and the stash, this gives no default for the form, so the action
             // has to name one.
             const FormHandle form = GameHandsIt(world, read.Id("form"));
             WithHiggs(world, [&](HiggsStandIn& higgs) { higgs.RaiseConsumed(left, form); });
         }},
        {"higgsCollide",
         [](const ActionReader& read, SimWorld& world) {
             const bool left = IsLeftHand(read);
             // A collision carries no form, so game memory is not refreshed for it.
             const float mass = read.Float("mass");
             const float velocity = read.Float("velocity");
             WithHiggs(world,
                       [&](HiggsStandIn& higgs) { higgs.RaiseCollision(left, mass, velocity); });
         }},
    };
    return handlers;
}

}  // namespace SkyrimVR_Korvane::sim
