#pragma once

#include <cstdint>
#include <optional>

#include "host/host_views.h"

namespace SkyrimVR_Korvane {

// Form-type codes of the projectiles the game fires: missiles carry spells, arrows are loosed
// from bows and crossbows.
inline constexpr FormType kFormTypeMissileProjectile = FormType::kMissileProjectile;
inline constexpr FormType kFormTypeArrowProjectile = FormType::kArrowProjectile;

// Where a projectile struck, from the first impact record of a projectile.
struct ProjectileImpactView {
    NodeHandle node = nullptr;             // the node struck; may be null
    FormHandle material = nullptr;         // the material struck; may be null
    FormHandle materialRelated = nullptr;  // the form the material record names; may be null
};

// A projectile in flight or at its impact, as the plugin reads it.
struct ProjectileView {
    FormHandle spell = nullptr;   // the spell it carries; may be null
    int32_t castingSource = 0;    // 0 left hand, 1 right hand, 2 voice, 3 instant
    FormHandle weapon = nullptr;  // the weapon that fired it; may be null
    // The firing weapon's weapon-type byte (7 and 17 bows, 9 and 19 crossbows); empty without
    // a weapon.
    std::optional<uint8_t> weaponType;
    uint32_t shooterHandle = 0;                       // 0: no shooter
    std::optional<ProjectileImpactView> firstImpact;  // empty before it struck anything
};

// One of the player's biped object slots: what is worn or held there and its 3D.
struct BipedSlotView {
    FormHandle item = nullptr;    // may be null
    NodeHandle object = nullptr;  // its 3D object; may be null
};

// The player's biped slots read by impact localisation.
namespace BipedSlot {
inline constexpr uint32_t kShield = 9;
inline constexpr uint32_t kFirstWeapon = 33;
inline constexpr uint32_t kLastWeapon = 40;
}  // namespace BipedSlot

// What the player holds in each hand; null for an empty hand.
struct PlayerHandsView {
    FormHandle left = nullptr;
    FormHandle right = nullptr;
};

}  // namespace SkyrimVR_Korvane
