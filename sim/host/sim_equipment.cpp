// The simulated game's wearables, ammunition, potions and launchers, the equip, container and
// quest events it raises, the script extender's action events, and HIGGS raising its callbacks.

#include "sim/host/sim_world.h"

namespace SkyrimVR_Korvane::sim {
namespace {

// Returns a copy, which stays valid after the caller's lock is gone. A stored 0 is still a value;
// only a missing identifier gives an empty answer.
template <class Value>
std::optional<Value> ValueOf(const std::map<FormId, Value>& values, FormId id) {
    const auto found = values.find(id);
    return found == values.end() ? std::nullopt : std::optional<Value>(found->second);
}

}  // namespace

// The keywords are replaced outright on a second call, while an empty name leaves the earlier name
// in place.
void SimWorld::AddApparel(FormId id, uint32_t slotMask, const std::vector<FormId>& keywords,
                          const std::string& name) {
    std::lock_guard<std::mutex> guard(lock_);
    SimForm& form = FormRecord(id, FormType::kArmor);
    form.keywords = keywords;
    if (!name.empty()) {
        form.fullName = name;
    }
    armorSlots_[id] = slotMask;
}

void SimWorld::AddAmmo(FormId id, const std::string& name) {
    std::lock_guard<std::mutex> guard(lock_);
    SimForm& form = FormRecord(id, FormType::kAmmo);
    if (!name.empty()) {
        form.fullName = name;
    }
    // IsAmmoObject needs this entry as well as the form's type, so a form made with the ammo type
    // by other means is not accepted.
    ammo_.insert(id);
}

void SimWorld::AddPotion(FormId id, uint32_t flags, const std::vector<FormId>& keywords,
                         const std::string& name) {
    std::lock_guard<std::mutex> guard(lock_);
    SimForm& form = FormRecord(id, FormType::kPotion);
    form.keywords = keywords;
    if (!name.empty()) {
        form.fullName = name;
    }
    // Flags of 0 are stored too, so GetPotionFlags can tell a potion without flags from a form
    // that is no potion.
    potionFlags_[id] = flags;
}

void SimWorld::AddRangedWeapon(FormId id, uint8_t weaponType, const std::string& name) {
    // Launchers are ordinary weapon forms, told apart only by their weapon type.
    AddWeapon(id, weaponType, name);
}

// The world's lock is not held while the sinks run: they read the world back.
void SimWorld::RaiseEquip(FormId actor, FormId object, bool equipped) {
    TESEquipEvent event;
    // The actor travels as a handle and has to be looked up, while the object stays an identifier.
    event.actor = LookupForm(actor);
    event.baseObject = object;
    event.equipped = equipped;
    // In memory mode the event names the record the game laid out for the actor.
    RefreshGameMemory();
    event.actor = AsGameHandsIt(event.actor);
    RaiseEquip(event);
}

// Sends the event exactly as filled in: a caller using this form in memory mode must already have
// put the game's record in it.
void SimWorld::RaiseEquip(const TESEquipEvent& event) {
    RaiseEvent(*eventSources_.equip, event);
}

void SimWorld::RaiseContainerChanged(const TESContainerChangedEvent& event) {
    RaiseEvent(*eventSources_.containerChanged, event);
}

// The event carries only an identifier and a number, so there are no handles to exchange and no
// memory to refresh.
void SimWorld::RaiseQuestStage(FormId quest, uint16_t stage) {
    TESQuestStageEvent event;
    event.quest = quest;
    event.stage = stage;
    RaiseEvent(*eventSources_.questStage, event);
}

// Answers null while the dispatcher is marked absent, as it would be for a plugin asking an
// extender that has none.
EventSource<SKSEActionEvent>* SimWorld::ActionDispatcher() {
    std::lock_guard<std::mutex> guard(lock_);
    return actionDispatcherPresent_ ? actionDispatcher_.get() : nullptr;
}

// Changes only what ActionDispatcher answers. The dispatcher and its registered sinks stay, and
// RaiseAction still reaches them.
void SimWorld::SetActionDispatcherPresent(bool present) {
    std::lock_guard<std::mutex> guard(lock_);
    actionDispatcherPresent_ = present;
}

// Both forms are looked up first and exchanged after the refresh, since an exchange made earlier
// could miss records not yet laid out.
void SimWorld::RaiseAction(uint32_t type, FormId actor, FormId source, uint32_t slot) {
    SKSEActionEvent event;
    event.type = type;
    event.actor = LookupForm(actor);
    event.sourceForm = LookupForm(source);
    event.slot = slot;
    // In memory mode the event names the records the game laid out.
    RefreshGameMemory();
    event.actor = AsGameHandsIt(event.actor);
    event.sourceForm = AsGameHandsIt(event.sourceForm);
    RaiseAction(event);
}

void SimWorld::RaiseAction(const SKSEActionEvent& event) {
    RaiseEvent(*actionDispatcher_.get(), event);
}

void SimWorld::AttachHiggs(HiggsStandIn* higgs) {
    std::lock_guard<std::mutex> guard(lock_);
    higgs_ = higgs;
}

HiggsStandIn* SimWorld::AttachedHiggs() const {
    std::lock_guard<std::mutex> guard(lock_);
    return higgs_;
}

// The type is checked before the table, so a mask is given only for a form that is armour now.
std::optional<uint32_t> SimWorld::GetArmorSlotMask(FormHandle form) {
    std::lock_guard<std::mutex> guard(lock_);
    if (form == nullptr || FromHandle(form)->type != FormType::kArmor) {
        return std::nullopt;
    }
    return ValueOf(armorSlots_, FromHandle(form)->id);
}

bool SimWorld::IsAmmoObject(FormHandle form) {
    std::lock_guard<std::mutex> guard(lock_);
    return form != nullptr && FromHandle(form)->type == FormType::kAmmo &&
           ammo_.count(FromHandle(form)->id) != 0;
}

// Empty for null, for another type of form and for a potion without stored flags.
std::optional<uint32_t> SimWorld::GetPotionFlags(FormHandle form) {
    std::lock_guard<std::mutex> guard(lock_);
    if (form == nullptr || FromHandle(form)->type != FormType::kPotion) {
        return std::nullopt;
    }
    return ValueOf(potionFlags_, FromHandle(form)->id);
}

std::optional<uint8_t> SimWorld::GetWeaponTypeOf(FormHandle form) {
    std::lock_guard<std::mutex> guard(lock_);
    if (form == nullptr || FromHandle(form)->type != FormType::kWeapon) {
        return std::nullopt;
    }
    // The stored type is itself optional, so a weapon form that was never given one also answers
    // empty.
    return FromHandle(form)->weaponType;
}

}  // namespace SkyrimVR_Korvane::sim
