// The built-in backend's equipment, player-action and animation reads: armour, ammunition,
// potions and launchers, the player's hands, blocking and animation variables, its biped slots,
// the armour query, and the owners of animation-graph events.

#include <initializer_list>

#include "backend/game_backend.h"
#include "backend/game_layouts.h"
#include "backend/game_memory.h"
#include "backend/game_record_layouts.h"
#include "backend/game_record_reads.h"
#include "host/game_addresses.h"

namespace SkyrimVR_Korvane::backend {
namespace {

using FormQuery = bool(KORVANE_GAME_CALL*)(const void* form);
using GetGraphVariableBool = bool(KORVANE_GAME_CALL*)(const void* holder, const FixedString* name,
                                                      bool* out);

}  // namespace

// --- Armour, ammunition, potions and launchers: the form's type code, then the game's cast ---

std::optional<uint32_t> GameBackend::GetArmorSlotMask(FormHandle form) {
    if (TypeOf(form) != kArmorType) {
        return std::nullopt;
    }
    const void* armor = Cast(form, GameOffset::kTypeTESForm, GameOffset::kTypeTESObjectARMO);
    if (armor == nullptr) {
        return std::nullopt;
    }
    // Every armour the game makes covers at least one body slot: none read is a misread field.
    const uint32_t slots = Field<uint32_t>(armor, layout::kArmorSlotMask);
    if (slots == 0) {
        NoteImplausible("an armour's body slots read none");
        return std::nullopt;
    }
    return slots;
}

bool GameBackend::IsAmmoObject(FormHandle form) {
    return TypeOf(form) == kAmmoType &&
           Cast(form, GameOffset::kTypeTESForm, GameOffset::kTypeTESAmmo) != nullptr;
}

std::optional<uint32_t> GameBackend::GetPotionFlags(FormHandle form) {
    if (TypeOf(form) != kPotionType) {
        return std::nullopt;
    }
    const void* potion = Cast(form, GameOffset::kTypeTESForm, GameOffset::kTypeAlchemyItem);
    if (potion == nullptr) {
        return std::nullopt;
    }
    const uint32_t flags = Field<uint32_t>(potion, layout::kPotionFlags);
    if ((flags & ~layout::kPotionKnownFlags) != 0) {
        NoteImplausible("a potion's flags read bits the game has none of");
        return std::nullopt;
    }
    return flags;
}

std::optional<uint8_t> GameBackend::GetWeaponTypeOf(FormHandle form) {
    if (TypeOf(form) != kWeaponType) {
        return std::nullopt;
    }
    const void* weapon = Cast(form, GameOffset::kTypeTESForm, GameOffset::kTypeTESObjectWEAP);
    if (weapon == nullptr) {
        return std::nullopt;
    }
    return WeaponAnimationType(weapon);
}

// --- The player's hands, blocking and animation variables ---

// The player's are any actor's, read from the player's record; a hand's object is kept only
// while it still reads as a form.
FormHandle GameBackend::GetPlayerSelectedSpell(bool leftHand) {
    return GetReadySpell(AsForm(Player()), leftHand);
}

FormHandle GameBackend::GetPlayerEquippedObject(bool leftHand) {
    return AsForm(FormOrNull(GetEquippedObject(AsForm(Player()), leftHand)));
}

bool GameBackend::GetPlayerBlockWanted() {
    const void* player = Player();
    return player != nullptr &&
           (Field<uint32_t>(player, layout::kActorState2) & layout::kActorState2WantBlocking) != 0;
}

bool GameBackend::GetPlayerAnimationVariableBool(const char* name) {
    const void* player = Player();
    if (player == nullptr || name == nullptr) {
        return false;
    }
    const void* holder = static_cast<const char*>(player) + layout::kReferenceAnimationGraphHolder;
    const auto get = Slot<GetGraphVariableBool>(holder, layout::kGraphHolderSlotGetVariableBool);
    if (get == nullptr) {
        return false;
    }
    bool value = false;
    const bool found = WithGameString(process_.imageBase, name, [&](const FixedString* text) {
        return get(holder, text, &value);
    });
    return found && value;
}

// --- The player's biped slots and the armour query ---

std::optional<BipedSlotView> GameBackend::GetPlayerBipedSlot(uint32_t slot) {
    const void* biped = PointerField(Player(), layout::kActorBiped);
    if (biped == nullptr || slot >= layout::kBipedObjectCount) {
        return std::nullopt;
    }
    const char* object =
        static_cast<const char*>(biped) + layout::kBipedObjects + slot * layout::kBipedObjectSize;
    BipedSlotView view;
    view.item = AsForm(FormOrNull(PointerField(object, layout::kBipedObjectItem)));
    view.object = AsNode(PointerField(object, layout::kBipedObjectPartClone));
    return view;
}

bool GameBackend::PassesArmorQuery(FormHandle armor) {
    if (TypeOf(armor) != kArmorType) {
        return false;
    }
    const auto query = Slot<FormQuery>(armor, layout::kFormSlotGetPlayable);
    return query != nullptr && query(armor);
}

// --- Animation event owners ---

FormHandle GameBackend::GetAnimationEventOwner(const void* object) {
    // The slots' receivers run on the reference's animation-event sink base, not on the
    // reference itself.
    if (object == nullptr) {
        return nullptr;
    }
    const void* reference = static_cast<const char*>(object) - layout::kReferenceAnimationEventSink;
    return IsReferenceType(reference) ? AsForm(reference) : nullptr;
}

bool GameBackend::IsActivatorObject(FormHandle form) {
    return TypeOf(form) == kActivatorType &&
           Cast(form, GameOffset::kTypeTESForm, GameOffset::kTypeTESObjectACTI) != nullptr;
}

}  // namespace SkyrimVR_Korvane::backend
