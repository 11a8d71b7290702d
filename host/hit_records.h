#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/host_views.h"

namespace SkyrimVR_Korvane {

// The game's hit event: raised on the game's thread every time a reference is struck.
struct TESHitEvent {
    FormHandle target = nullptr;  // 0x00 the reference struck; may be null
    FormHandle cause = nullptr;   // 0x08 the attacker, or a trap, explosion or hazard; may be null
    FormId source = 0;            // 0x10 weapon, spell, explosion, hazard or enchantment; 0: none
    FormId projectile = 0;        // 0x14 the projectile's base form; not read by the plugin
    uint32_t flags = 0;           // 0x18 HitFlag bits
    uint32_t padding = 0;         // 0x1C
};
static_assert(offsetof(TESHitEvent, target) == 0x00);
static_assert(offsetof(TESHitEvent, cause) == 0x08);
static_assert(offsetof(TESHitEvent, source) == 0x10);
static_assert(offsetof(TESHitEvent, projectile) == 0x14);
static_assert(offsetof(TESHitEvent, flags) == 0x18);
static_assert(sizeof(TESHitEvent) == 0x20);

// Bits of TESHitEvent::flags that the plugin reads.
namespace HitFlag {
inline constexpr uint32_t kPowerAttack = 1;
inline constexpr uint32_t kBash = 4;
inline constexpr uint32_t kBlocked = 8;
}  // namespace HitFlag

// Form-type codes of the records that combat data refers to but never tells apart by type.
inline constexpr FormType kFormTypeRace = FormType::kRace;
inline constexpr FormType kFormTypeNpc = FormType::kNpc;
inline constexpr FormType kFormTypeBodyPartData = FormType::kBodyPartData;
inline constexpr FormType kFormTypeImpactDataSet = FormType::kImpactDataSet;
inline constexpr FormType kFormTypeSoundDescriptor = FormType::kSoundDescriptor;

// A weapon as the plugin reads it.
struct WeaponView {
    uint8_t weaponType = 0;  // the game's weapon-type byte: 0 hand to hand ... 9 crossbow
};

// An explosion (its base record, or a placed explosion) as the plugin reads it.
struct ExplosionView {
    FormHandle enchantment = nullptr;    // may be null
    float damage = 0;                    //
    FormHandle impactDataSet = nullptr;  // may be null
    FormHandle firstSound = nullptr;     // may be null
    FormHandle secondSound = nullptr;    // may be null
};

// A hazard (a fire, a frost or poison cloud, a trap's effect area) as the plugin reads it.
struct HazardView {
    FormHandle spell = nullptr;          // may be null
    FormHandle impactDataSet = nullptr;  // may be null
};

// One of the five parts of a race's body part data.
struct BodyPartView {
    std::string name;      // "Head", "Torso", ...
    std::string nodeName;  // the node of the actor's 3D the part sits on; may be empty
};

inline constexpr uint32_t kBodyPartCount = 5;

}  // namespace SkyrimVR_Korvane
