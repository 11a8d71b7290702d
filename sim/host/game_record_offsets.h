#pragma once

// Where the simulated game puts the fields of its records in memory mode: the game's own layout
// for Skyrim VR 1.4.15, transcribed for the simulated game separately from the plugin's layout
// table (backend/game_record_layouts.h), so that a wrong offset or slot there reads another field
// here and a test notices. Each offset names the game's type and field and the reference file it
// comes from (commonlibvr include/RE/..., sksevr skse64/...).

#include <cstddef>
#include <cstdint>

namespace SkyrimVR_Korvane::sim::records {

namespace TESForm {  // T/TESForm.h
inline constexpr uintptr_t formID = 0x14;
inline constexpr uintptr_t formType = 0x1A;
}  // namespace TESForm

namespace TESFullName {  // T/TESFullName.h: after its table, one BSFixedString
inline constexpr uintptr_t fullName = 0x08;
}
namespace TESModel {  // T/TESModel.h
inline constexpr uintptr_t model = 0x08;
}

// --- Combat, magic and projectiles ---
namespace BGSKeywordForm {  // B/BGSKeywordForm.h
inline constexpr uintptr_t keywords = 0x08;
inline constexpr uintptr_t numKeywords = 0x10;
}  // namespace BGSKeywordForm
namespace BGSMenuDisplayObject {  // B/BGSMenuDisplayObject.h
inline constexpr uintptr_t menuDispObject = 0x08;
}
namespace MagicItem {  // M/MagicItem.h: effects (BSTArray<Effect*>), table slots
inline constexpr uintptr_t effects = 0x58;
inline constexpr uint32_t GetSpellType = 0x53;
inline constexpr uint32_t GetCastingType = 0x55;
inline constexpr uint32_t GetDelivery = 0x57;
}  // namespace MagicItem
namespace Effect {  // E/Effect.h
inline constexpr uintptr_t baseEffect = 0x10;
inline constexpr size_t kSize = 0x28;
}  // namespace Effect
namespace EffectSetting {  // E/EffectSetting.h: EffectSettingData at 68
inline constexpr uintptr_t flags = 0x68 + 0x00;
inline constexpr uintptr_t associatedSkill = 0x68 + 0x10;
inline constexpr uintptr_t resistVariable = 0x68 + 0x14;
inline constexpr uintptr_t archetype = 0x68 + 0x58;
inline constexpr uintptr_t primaryAV = 0x68 + 0x5C;
}  // namespace EffectSetting
namespace TESRace {  // T/TESRace.h
inline constexpr uintptr_t bodyPartData = 0x268;
}
namespace BGSBodyPartData {  // B/BGSBodyPartData.h
inline constexpr uintptr_t parts = 0x50;
}
namespace BGSBodyPart {  // B/BGSBodyPartData.h
inline constexpr uintptr_t nodeName = 0x00;
inline constexpr uintptr_t partName = 0x18;
inline constexpr size_t kSize = 0xF0;
}  // namespace BGSBodyPart
namespace TESObjectWEAP {  // T/TESObjectWEAP.h: weaponData (168) .animationType (35)
inline constexpr uintptr_t animationType = 0x168 + 0x35;
}
namespace BGSExplosion {  // B/BGSExplosion.h: TESEnchantableForm at 68, data at 98
inline constexpr uintptr_t formEnchanting = 0x68 + 0x08;
inline constexpr uintptr_t sound1 = 0x98 + 0x08;
inline constexpr uintptr_t sound2 = 0x98 + 0x10;
inline constexpr uintptr_t impactDataSet = 0x98 + 0x18;
inline constexpr uintptr_t damage = 0x98 + 0x34;
}  // namespace BGSExplosion
namespace BGSHazard {  // B/BGSHazard.h: data at 80
inline constexpr uintptr_t spell = 0x80 + 0x18;
inline constexpr uintptr_t impactDataSet = 0x80 + 0x28;
}  // namespace BGSHazard
namespace Projectile {                      // P/Projectile.h
inline constexpr uintptr_t impacts = 0x98;  // BSSimpleList<ImpactData*>: head item, then next
inline constexpr uintptr_t shooter = 0x120;
inline constexpr uintptr_t spell = 0x158;
inline constexpr uintptr_t castingSource = 0x160;
inline constexpr uintptr_t weaponSource = 0x1B0;
}  // namespace Projectile
namespace ImpactData {  // P/Projectile.h Projectile::ImpactData
inline constexpr uintptr_t material = 0x28;
inline constexpr uintptr_t damageRootNode = 0x38;
inline constexpr size_t kSize = 0x50;
}  // namespace ImpactData
namespace BGSMaterialType {  // B/BGSMaterialType.h
inline constexpr uintptr_t havokImpactDataSet = 0x48;
}

namespace TESObjectREFR {  // T/TESObjectREFR.h (non-AE), OBJ_REFR at 40
inline constexpr uintptr_t objectReference = 0x40 + 0x00;
inline constexpr uintptr_t location = 0x40 + 0x14;
inline constexpr uintptr_t parentCell = 0x60;
inline constexpr uintptr_t loadedData = 0x68;
inline constexpr uintptr_t extraListPresence = 0x70 + 0x08;  // ExtraDataList, E/ExtraDataList.h
inline constexpr uintptr_t handleRefObject = 0x20;           // base BSHandleRefObject
}  // namespace TESObjectREFR

namespace BSHandleRefObject {  // B/BSHandleRefObject.h, N/NiRefObject.h
inline constexpr uintptr_t refCount = 0x08;
inline constexpr uint32_t kRefCountMask = 0x3FF;
inline constexpr uint32_t kHandleValid = 1u << 10;
inline constexpr uint32_t DeleteThis = 1;  // table slot
}  // namespace BSHandleRefObject

namespace LOADED_REF_DATA {  // T/TESObjectREFR.h
inline constexpr uintptr_t data3D = 0x68;
}

namespace ExtraDataType {  // E/ExtraDataTypes.h
inline constexpr uint32_t kInteraction = 0xA9;
}

namespace Actor {                                      // A/Actor.h
inline constexpr uintptr_t actorValueOwner = 0xB0;     // base class ActorValueOwner
inline constexpr uintptr_t actorState1 = 0xB8 + 0x08;  // base ActorState, A/ActorState.h
inline constexpr uintptr_t currentProcess = 0xF0;
inline constexpr uintptr_t selectedSpells = 0x1C0;  // [SlotTypes kLeftHand, kRightHand]
inline constexpr uintptr_t race = 0x1F0;
inline constexpr uintptr_t boolFlags = 0x1FC;
inline constexpr uint32_t kUnderwater = 0x80000000;  // BOOL_FLAGS
}  // namespace Actor

namespace ActorState1 {  // A/ActorState.h ActorState1 bits; sksevr GameReferences.h
inline constexpr uint32_t walking = 1u << 6;
inline constexpr uint32_t running = 1u << 7;
inline constexpr uint32_t sprinting = 1u << 8;
inline constexpr uint32_t sitSleepIsSitting = 3u << 14;  // sitSleepState (14, four bits) 3
}  // namespace ActorState1

namespace ActorValueOwnerSlot {  // A/ActorValueOwner.h
inline constexpr uint32_t GetActorValue = 1;
inline constexpr uint32_t GetPermanentActorValue = 2;
}  // namespace ActorValueOwnerSlot

namespace PlayerCharacterVR {  // sksevr GameReferences.h: NiAVObjectPtr unk3F0[kNode_Num]
inline constexpr uintptr_t nodes = 0x3F0;
inline constexpr uint32_t kNodeCount = 56;
}  // namespace PlayerCharacterVR

namespace AIProcess {  // A/AIProcess.h
inline constexpr uintptr_t middleHigh = 0x08;
inline constexpr uintptr_t equippedObjects = 0xF0;  // [Hands kLeft, kRight]
}  // namespace AIProcess
namespace MiddleHighProcessData {  // M/MiddleHighProcessData.h
inline constexpr uintptr_t occupiedFurniture = 0x208;
inline constexpr uintptr_t charController = 0x250;
}  // namespace MiddleHighProcessData
namespace bhkCharacterController {  // B/bhkCharacterController.h, H/hkpCharacterContext.h
inline constexpr uintptr_t contextCurrentState = 0x1E0 + 0x20;
}

namespace NiAVObjectVR {  // N/NiObjectNET.h, N/NiAVObject.h (VR branch), N/NiTransform.h
inline constexpr uintptr_t name = 0x10;
inline constexpr uintptr_t parent = 0x30;
inline constexpr uintptr_t worldRotate = 0x7C;
inline constexpr uintptr_t worldTranslate = 0x7C + 0x24;
}  // namespace NiAVObjectVR

namespace NiSlot {  // N/NiObject.h, N/NiAVObject.h (VR: ApplyLocalTransformToWorld after 25)
inline constexpr uint32_t AsNode = 3;
inline constexpr uint32_t GetObjectByName = 0x2B;
}  // namespace NiSlot

namespace TESObjectCELL {  // T/TESObjectCELL.h
inline constexpr uintptr_t references = 0x80;
// Its class's type descriptor, an image offset (Offsets_VR_RTTI.h RTTI_TESObjectCELL).
inline constexpr uintptr_t kTypeDescriptor = 0x01ED95A0;
}  // namespace TESObjectCELL
namespace BSTScatterTable {  // B/BSTHashMap.h
inline constexpr uintptr_t capacity = 0x0C;
inline constexpr uintptr_t entries = 0x20 + 0x08;  // the allocator at 20, its entries at 08
}  // namespace BSTScatterTable

namespace BSTArray {  // B/BSTArray.h
inline constexpr uintptr_t data = 0x00;
inline constexpr uintptr_t capacity = 0x08;
inline constexpr uintptr_t size = 0x10;
}  // namespace BSTArray

namespace TESWaterSystem {  // T/TESWaterSystem.h
inline constexpr uintptr_t waterObjects = 0x20;
}
namespace TESWaterObject {  // T/TESWaterObject.h
inline constexpr uintptr_t multiBounds = 0x58;
inline constexpr size_t kSize = 0x78;
}  // namespace TESWaterObject
// MSVC type information: a class table is preceded by a pointer to its complete object locator
// (RTTI.h RTTI::CompleteObjectLocator), whose type descriptor is an image offset.
namespace CompleteObjectLocator {
inline constexpr uintptr_t signature = 0x00;
inline constexpr uintptr_t typeDescriptor = 0x0C;
inline constexpr size_t kSize = 0x14;
inline constexpr uint32_t kSignatureX64 = 1;
}  // namespace CompleteObjectLocator
namespace BSMultiBoundAABB {  // B/BSMultiBoundAABB.h
inline constexpr uintptr_t center = 0x1C;
inline constexpr uintptr_t size = 0x2C;
}  // namespace BSMultiBoundAABB

namespace ProcessLists {  // P/ProcessLists.h
inline constexpr uintptr_t magicEffects = 0x108;
inline constexpr uintptr_t magicEffectsLock = 0x120;
}  // namespace ProcessLists

namespace ModelReferenceEffect {  // B/BSTempEffect.h, R/ReferenceEffect.h, M/ModelReferenceEffect.h
inline constexpr uintptr_t effectID = 0x28;
inline constexpr uintptr_t target = 0x38;
inline constexpr uintptr_t aimAtTarget = 0x3C;
inline constexpr uintptr_t finished = 0x40;
inline constexpr uintptr_t artObject = 0xB8;
}  // namespace ModelReferenceEffect

namespace BGSArtObject {  // B/BGSArtObject.h: data (68) ::artType (0)
inline constexpr uintptr_t artType = 0x68;
}

namespace DataHandler {  // sksevr GameData.h: modList at D60
inline constexpr uintptr_t loadedModCount = 0xD60 + 0x10;
inline constexpr uintptr_t loadedMods = 0xD60 + 0x18;
inline constexpr uint32_t kModsMax = 0xFF;
}  // namespace DataHandler
namespace ModInfo {  // sksevr GameData.h
inline constexpr uintptr_t name = 0x58;
inline constexpr uintptr_t modIndex = 0x478;
}  // namespace ModInfo

// --- Equipment, the player's hands, blocking, biped slots and animation graphs ---

namespace TESObjectARMO {  // T/TESObjectARMO.h: BGSBipedObjectForm at 1B0, B/BGSBipedObjectForm.h
inline constexpr uintptr_t bipedObjectSlots = 0x1B0 + 0x08;
}
namespace AlchemyItem {  // A/AlchemyItem.h: data (ENIT) at 138
inline constexpr uintptr_t flags = 0x138 + 0x04;
}

namespace ActorEquipment {                               // A/Actor.h, A/ActorState.h
inline constexpr uintptr_t actorState2 = 0xB8 + 0x0C;    // base ActorState
inline constexpr uint32_t kWantBlocking = 0x100;         // ActorState2::wantBlocking, bit 8
inline constexpr uintptr_t biped = 0x260;                // BSTSmartPointer<BipedAnim>
inline constexpr uintptr_t animationEventSink = 0x30;    // TESObjectREFR's event sink base
inline constexpr uintptr_t animationGraphHolder = 0x38;  // IAnimationGraphManagerHolder base
}  // namespace ActorEquipment
namespace BipedAnim {  // B/BipedAnim.h, B/BipedObjects.h
inline constexpr uintptr_t objects = 0x10;
inline constexpr uintptr_t kObjectSize = 0x78;  // BIPOBJECT
inline constexpr uintptr_t item = 0x00;
inline constexpr uintptr_t partClone = 0x20;
inline constexpr uint32_t kTotal = 42;
}  // namespace BipedAnim

namespace TESFormSlot {  // T/TESForm.h
inline constexpr uint32_t GetPlayable = 0x19;
}
namespace IAnimationGraphManagerHolderSlot {             // I/IAnimationGraphManagerHolder.h
inline constexpr uint32_t GetGraphVariableImpl3 = 0x12;  // (name, bool& out)
}

}  // namespace SkyrimVR_Korvane::sim::records
