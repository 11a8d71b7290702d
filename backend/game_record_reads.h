#pragma once

// Reads every part of the backend makes of any of the game's records: a form's type code, whether
// it is a reference, and the host's handles for records. Shared by the backend's files.

#include <cstdint>
#include <optional>

#include "backend/game_layouts.h"
#include "backend/game_memory.h"
#include "backend/game_record_layouts.h"
#include "host/form_types.h"
#include "host/game_addresses.h"
#include "host/host_views.h"
#include "runtime/platform.h"

namespace SkyrimVR_Korvane::backend {

// The form type codes the backend checks before reading a record, from the one table of them.
inline constexpr uint8_t kKeywordType = FormTypeCode(FormType::kKeyword);
inline constexpr uint8_t kRaceType = FormTypeCode(FormType::kRace);
inline constexpr uint8_t kMagicEffectType = FormTypeCode(FormType::kMagicEffect);
inline constexpr uint8_t kActivatorType = FormTypeCode(FormType::kActivator);
inline constexpr uint8_t kArmorType = FormTypeCode(FormType::kArmor);
inline constexpr uint8_t kWeaponType = FormTypeCode(FormType::kWeapon);
inline constexpr uint8_t kAmmoType = FormTypeCode(FormType::kAmmo);
inline constexpr uint8_t kPotionType = FormTypeCode(FormType::kPotion);
inline constexpr uint8_t kHazardType = FormTypeCode(FormType::kHazard);
inline constexpr uint8_t kCellType = FormTypeCode(FormType::kCell);
inline constexpr uint8_t kExplosionType = FormTypeCode(FormType::kExplosion);
inline constexpr uint8_t kBodyPartDataType = FormTypeCode(FormType::kBodyPartData);
inline constexpr uint8_t kArtObjectType = FormTypeCode(FormType::kArtObject);
// What an impact's material names is a material type (MATT), not a material object (MATO).
inline constexpr uint8_t kMaterialType = FormTypeCode(FormType::kMaterialType);
// Magic items (a hand's selection among them): enchantment, spell, scroll, ingredient, potion.
inline constexpr uint8_t kMagicItemTypes[] = {
    FormTypeCode(FormType::kEnchantment), FormTypeCode(FormType::kSpell),
    FormTypeCode(FormType::kScroll), FormTypeCode(FormType::kIngredient),
    FormTypeCode(FormType::kPotion)};
// References: placed objects, actors and the projectile kinds (REFR to PHZD).
inline constexpr uint8_t kFirstReferenceType = FormTypeCode(FormType::kReference);
inline constexpr uint8_t kLastReferenceType = FormTypeCode(FormType::kPlacedHazard);
inline constexpr uint8_t kActorType = FormTypeCode(FormType::kActor);
// Projectiles: missile to barrier (PHZD, a placed hazard, is none).
inline constexpr uint8_t kFirstProjectileType = FormTypeCode(FormType::kMissileProjectile);
inline constexpr uint8_t kLastProjectileType = FormTypeCode(FormType::kBarrierProjectile);

// A form's type code; 0 for null.
inline uint8_t TypeOf(const void* form) {
    return form == nullptr ? 0 : Field<uint8_t>(form, layout::kFormType);
}

// True for a type code the game gives forms: a pointer into garbage, a freed page or an object of
// another kind reads none or one past the last.
inline bool IsFormTypeCode(uint8_t type) {
    return type != 0 && type < layout::kFormTypeCount;
}

// The form itself when its type code reads as one, else null.
inline const void* FormOrNull(const void* form) {
    return IsFormTypeCode(TypeOf(form)) ? form : nullptr;
}

// The form at `form` when it is null or reads as a form; else null, with the note `what`: a field
// that names a form and meets something else is a misread offset or a freed record.
inline const void* FormOrNote(const void* form, const char* what) {
    if (form != nullptr && FormOrNull(form) == nullptr) {
        NoteImplausible(what);
        return nullptr;
    }
    return form;
}

// The form at `form` when it is null or of type `type`; else null, with the note `what`: a field
// that names a form of one kind and reads another is a misread offset or a reused record.
inline const void* FormOfTypeOrNote(const void* form, uint8_t type, const char* what) {
    if (form != nullptr && TypeOf(form) != type) {
        NoteImplausible(what);
        return nullptr;
    }
    return form;
}

inline bool IsReferenceType(const void* form) {
    const uint8_t type = TypeOf(form);
    return type >= kFirstReferenceType && type <= kLastReferenceType;
}

inline bool IsMagicItemType(const void* form) {
    const uint8_t type = TypeOf(form);
    for (const uint8_t magic : kMagicItemTypes) {
        if (type == magic) {
            return true;
        }
    }
    return false;
}

// A weapon's animation type when it is one of the game's, else empty.
inline std::optional<uint8_t> WeaponAnimationType(const void* weapon) {
    const uint8_t type = Field<uint8_t>(weapon, layout::kWeaponAnimationType);
    if (type > layout::kLastWeaponType) {
        NoteImplausible("a weapon's type reads beyond the game's weapon types");
        return std::nullopt;
    }
    return type;
}

// A reference handle as read, or 0 (none) when it has bits no handle has: the half of a pointer
// or a float beside the field.
inline uint32_t HandleOrNone(uint32_t handle) {
    if ((handle & layout::kHandleUnusedBits) != 0) {
        NoteImplausible("a reference handle reads bits no handle has");
        return 0;
    }
    return handle;
}

inline FormHandle AsForm(const void* record) {
    return static_cast<FormHandle>(record);
}

inline NodeHandle AsNode(const void* record) {
    return static_cast<NodeHandle>(record);
}

// Calls `use` with `text` as the game's own string, made by the game's string cache (the image
// at `imageBase`) and given back after the call; returns what `use` returns.
template <class Use>
auto WithGameString(uintptr_t imageBase, const char* text, Use&& use) {
    using Construct = FixedString*(KORVANE_GAME_CALL*)(FixedString * self, const char* text);
    using Release = void(KORVANE_GAME_CALL*)(FixedString * self);
    FixedString made{nullptr};
    reinterpret_cast<Construct>(imageBase + GameOffset::kFixedStringConstruct)(&made, text);
    const auto result = use(&made);
    reinterpret_cast<Release>(imageBase + GameOffset::kFixedStringRelease)(&made);
    return result;
}

}  // namespace SkyrimVR_Korvane::backend
