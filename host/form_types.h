#pragma once

#include <cstdint>

namespace SkyrimVR_Korvane {

// The game's form-type codes, as far as the plugin or the backend tells forms apart by them: the
// one table every part of the plugin and the simulated game takes them from (commonlibvr
// F/FormTypes.h; sksevr GameForms.h kFormType_*).
enum class FormType : uint8_t {
    kNone = 0,
    kKeyword = 0x04,            // KYWD BGSKeyword
    kRace = 0x0E,               // RACE TESRace
    kMagicEffect = 0x12,        // MGEF EffectSetting
    kEnchantment = 0x15,        // ENCH EnchantmentItem
    kSpell = 0x16,              // SPEL SpellItem
    kScroll = 0x17,             // SCRL ScrollItem
    kActivator = 0x18,          // ACTI TESObjectACTI
    kArmor = 0x1A,              // ARMO TESObjectARMO
    kIngredient = 0x1E,         // INGR IngredientItem
    kStatic = 0x22,             // STAT TESObjectSTAT
    kMovableStatic = 0x24,      // MSTT BGSMovableStatic
    kFurniture = 0x28,          // FURN TESFurniture
    kWeapon = 0x29,             // WEAP TESObjectWEAP
    kAmmo = 0x2A,               // AMMO TESAmmo
    kNpc = 0x2B,                // NPC_ TESNPC
    kPotion = 0x2E,             // ALCH AlchemyItem
    kHazard = 0x33,             // HAZD BGSHazard
    kCell = 0x3C,               // CELL TESObjectCELL
    kReference = 0x3D,          // REFR TESObjectREFR
    kActor = 0x3E,              // ACHR Actor, Character, PlayerCharacter
    kMissileProjectile = 0x3F,  // PMIS, the first projectile kind
    kArrowProjectile = 0x40,    // PARW
    kBarrierProjectile = 0x45,  // PBAR, the last projectile kind
    kPlacedHazard = 0x46,       // PHZD, the last reference kind
    kExplosion = 0x57,          // EXPL BGSExplosion
    kBodyPartData = 0x5D,       // BPTD BGSBodyPartData
    kMaterialType = 0x63,       // MATT BGSMaterialType, what an impact's material names
    kImpactDataSet = 0x65,      // IPDS BGSImpactDataSet
    kShout = 0x77,              // SHOU TESShout
    kArtObject = 0x7D,          // ARTO BGSArtObject
    kMaterialObject = 0x7E,     // MATO BGSMaterialObject, not an impact's material
    kSoundDescriptor = 0x80,    // SNDR BGSSoundDescriptorForm
};

// The code as the game stores it in a form's type byte.
constexpr uint8_t FormTypeCode(FormType type) {
    return static_cast<uint8_t>(type);
}

}  // namespace SkyrimVR_Korvane
