#pragma once

// Where the backend finds each field of the game's world records it reads, for Skyrim VR 1.4.15.
// Kept apart from the records the plugin builds itself (game_layouts.h), which the simulated host
// includes too: a change here rebuilds only the backend.

#include <cstddef>
#include <cstdint>

#include "host/host_views.h"

// --- The world's records: field offsets --------------------------------------------------------
//
// The game's world records are large and mostly unread, so they are not mirrored whole: each
// field the backend reads is one offset here, named Type::field after the game's type, with the
// reference file it comes from (commonlibvr include/RE/..., the VR branch where the file has
// one; sksevr skse64/...). The backend reads these fields and nothing else.
namespace SkyrimVR_Korvane::backend::layout {

// TESForm (commonlibvr T/TESForm.h).
inline constexpr uintptr_t kFormId = 0x14;    // TESForm::formID
inline constexpr uintptr_t kFormType = 0x1A;  // TESForm::formType, one byte

// TESFullName and TESModel components, reached by the game's cast (commonlibvr T/TESFullName.h,
// T/TESModel.h): both hold one BSFixedString after their table.
inline constexpr uintptr_t kFullNameText = 0x08;  // TESFullName::fullName
inline constexpr uintptr_t kModelPath = 0x08;     // TESModel::model

// BGSKeywordForm, reached by the game's cast (commonlibvr B/BGSKeywordForm.h): its keywords and
// their count; the game's keyword test compares each with the keyword asked about.
inline constexpr uintptr_t kKeywordFormKeywords = 0x08;  // BGSKeywordForm::keywords
inline constexpr uintptr_t kKeywordFormCount = 0x10;     // BGSKeywordForm::numKeywords
// BGSMenuDisplayObject, reached by the game's cast (commonlibvr B/BGSMenuDisplayObject.h).
inline constexpr uintptr_t kMenuDisplayObject = 0x08;  // ::menuDispObject

// MagicItem and its effect entries (commonlibvr M/MagicItem.h, E/Effect.h); the spell, casting and
// delivery types are asked through the item's table (slots below), as each kind keeps its own.
inline constexpr uintptr_t kMagicItemEffects = 0x58;  // MagicItem::effects, BSTArray<Effect*>
inline constexpr uintptr_t kEffectBaseEffect = 0x10;  // Effect::baseEffect

// EffectSetting::data (068) (commonlibvr E/EffectSetting.h EffectSettingData).
inline constexpr uintptr_t kMagicEffectFlags = 0x68 + 0x00;         // data.flags
inline constexpr uintptr_t kMagicEffectSkill = 0x68 + 0x10;         // data.associatedSkill
inline constexpr uintptr_t kMagicEffectResistance = 0x68 + 0x14;    // data.resistVariable
inline constexpr uintptr_t kMagicEffectArchetype = 0x68 + 0x58;     // data.archetype
inline constexpr uintptr_t kMagicEffectPrimaryValue = 0x68 + 0x5C;  // data.primaryAV

// TESRace::bodyPartData; BGSBodyPartData::parts; BGSBodyPart::nodeName and partName (commonlibvr
// T/TESRace.h, B/BGSBodyPartData.h).
inline constexpr uintptr_t kRaceBodyPartData = 0x268;
inline constexpr uintptr_t kBodyPartDataParts = 0x50;
inline constexpr uintptr_t kBodyPartNodeName = 0x00;
inline constexpr uintptr_t kBodyPartName = 0x18;

// TESObjectWEAP::weaponData (168) .animationType (35), the weapon-type byte (commonlibvr
// T/TESObjectWEAP.h).
inline constexpr uintptr_t kWeaponAnimationType = 0x168 + 0x35;

// BGSExplosion: TESEnchantableForm (68) ::formEnchanting (08), data (98) (commonlibvr
// B/BGSExplosion.h BGSExplosionData, T/TESEnchantableForm.h).
inline constexpr uintptr_t kExplosionEnchantment = 0x68 + 0x08;
inline constexpr uintptr_t kExplosionSound1 = 0x98 + 0x08;         // data.sound1
inline constexpr uintptr_t kExplosionSound2 = 0x98 + 0x10;         // data.sound2
inline constexpr uintptr_t kExplosionImpactDataSet = 0x98 + 0x18;  // data.impactDataSet
inline constexpr uintptr_t kExplosionDamage = 0x98 + 0x34;         // data.damage

// BGSHazard::data (80) (commonlibvr B/BGSHazard.h BGSHazardData).
inline constexpr uintptr_t kHazardSpell = 0x80 + 0x18;          // data.spell
inline constexpr uintptr_t kHazardImpactDataSet = 0x80 + 0x28;  // data.impactDataSet

// Projectile (commonlibvr P/Projectile.h): its impacts (a BSSimpleList whose head node is held
// inline: item, then next), shooter, spell, casting source and firing weapon; ImpactData's
// material and struck node; BGSMaterialType's impact data set (B/BGSMaterialType.h), the form
// the material record names.
inline constexpr uintptr_t kProjectileFirstImpact = 0x98;     // Projectile::impacts, head's item
inline constexpr uintptr_t kProjectileShooter = 0x120;        // Projectile::shooter, a handle
inline constexpr uintptr_t kProjectileSpell = 0x158;          // Projectile::spell
inline constexpr uintptr_t kProjectileCastingSource = 0x160;  // Projectile::castingSource
inline constexpr uintptr_t kProjectileWeapon = 0x1B0;         // Projectile::weaponSource
inline constexpr uintptr_t kImpactMaterial = 0x28;            // ImpactData::material
inline constexpr uintptr_t kImpactNode = 0x38;                // ImpactData::damageRootNode
inline constexpr uintptr_t kMaterialImpactDataSet = 0x48;     // BGSMaterialType::havokImpactDataSet

// TESObjectREFR (commonlibvr T/TESObjectREFR.h, non-AE).
inline constexpr uintptr_t kReferenceBaseObject = 0x40;     // OBJ_REFR::objectReference (data 40)
inline constexpr uintptr_t kReferencePosition = 0x54;       // OBJ_REFR::location (data 40 + 14)
inline constexpr uintptr_t kReferenceParentCell = 0x60;     // TESObjectREFR::parentCell
inline constexpr uintptr_t kReferenceLoadedData = 0x68;     // TESObjectREFR::loadedData
inline constexpr uintptr_t kReferenceExtraPresence = 0x78;  // ExtraDataList (70) ::presence (08)
// A reference's BSHandleRefObject base at 20 (commonlibvr T/TESObjectREFR.h), a NiRefObject:
// its count word at 08 keeps the reference count in the low ten bits and the handle's bits above
// them (commonlibvr B/BSHandleRefObject.h, sksevr GameReferences.h); slot 1 of its table is
// DeleteThis (commonlibvr N/NiRefObject.h).
inline constexpr uintptr_t kReferenceHandleObject = 0x20;
inline constexpr uintptr_t kHandleObjectCountWord = 0x08;
inline constexpr uint32_t kHandleObjectCountMask = 0x3FF;
inline constexpr uint32_t kHandleObjectDeleteSlot = 1;
inline constexpr uintptr_t kLoadedData3D = 0x68;  // LOADED_REF_DATA::data3D
// LOADED_REF_DATA is a plain record with no table: it begins with a small array (unk00), whose
// first word is a count, never an address in the game's image as a record's table is.
inline constexpr uintptr_t kLoadedDataFirstWord = 0x00;  // LOADED_REF_DATA::unk00

// ExtraDataType::kInteraction, whose presence bit says an actor rides (commonlibvr
// E/ExtraDataTypes.h; Actor::IsOnMount in src/RE/A/Actor.cpp).
inline constexpr uint32_t kExtraInteraction = 0xA9;

// Actor (commonlibvr A/Actor.h; VR shares these offsets).
inline constexpr uintptr_t kActorValueOwner = 0xB0;         // Actor's ActorValueOwner base
inline constexpr uintptr_t kActorState1 = 0xC0;             // ActorState (B8) ::actorState1 (08)
inline constexpr uintptr_t kActorState2 = 0xC4;             // ActorState (B8) ::actorState2 (0C)
inline constexpr uintptr_t kActorProcess = 0xF0;            // Actor::currentProcess
inline constexpr uintptr_t kActorSelectedSpells = 0x1C0;    // Actor::selectedSpells[left, right]
inline constexpr uintptr_t kActorRace = 0x1F0;              // Actor::race
inline constexpr uintptr_t kActorBoolFlags = 0x1FC;         // Actor::boolFlags
inline constexpr uint32_t kActorFlagUnderwater = 1u << 31;  // BOOL_FLAGS::kUnderwater

// PlayerCharacter, VR: the rig's node table (sksevr GameReferences.h PlayerCharacter::unk3F0,
// indexed by its Node enum: kNode_HmdNode is 48). Entry 48 sits at 3F0 + 48 * 8 = 570 in both
// references: commonlibvr P/PlayerCharacter.h names the field there GamepadNode, sksevr the
// headset's node. The two agree on the place and differ in the name only; the plugin reads it as
// the headset's node, as the script extender (whose names come from the VR game's own node
// names) does, and its upright copy UprightHmdNode (580, entry 50) confirms the neighbourhood.
inline constexpr uintptr_t kPlayerRigNodes = 0x3F0;
inline constexpr uint32_t kPlayerRigNodeCount = 56;  // kNode_Num
// The names the game gives the nodes of the rig's entries the plugin reads: the controllers'
// wand nodes (both references name entries 20 and 33 LeftWandNode and RightWandNode), the
// headset's (entry 48, under either of the references' names for it) and the hand bones (sksevr
// gives entries 52 and 53 the skeleton's names "NPC L Hand [LHnd]" and "NPC R Hand [RHnd]",
// commonlibvr NPCLHnd and NPCRHnd). Entry 55 is left unchecked: sksevr spells its name
// "NPC R Cavicle [RClv]", which the game's skeleton does not. The entries lie side by side and
// the game builds nearly all of them, so a misread entry meets a node of another name.
struct RigNodeName {
    uint32_t entry;
    const char* name;
    const char* otherName;  // the other reference's name, where the two differ
};
inline constexpr RigNodeName kRigNodeNames[] = {
    {RigNode::kLeftArm, "LeftWandNode", nullptr},
    {RigNode::kRightArm, "RightWandNode", nullptr},
    {RigNode::kHmd, "HmdNode", "GamepadNode"},
    {RigNode::kLeftHand, "NPC L Hand [LHnd]", nullptr},
    {RigNode::kRightHand, "NPC R Hand [RHnd]", nullptr},
};

// AIProcess -> MiddleHighProcessData -> bhkCharacterController (commonlibvr A/AIProcess.h,
// M/MiddleHighProcessData.h, B/bhkCharacterController.h, H/hkpCharacterContext.h).
inline constexpr uintptr_t kProcessMiddleHigh = 0x08;  // AIProcess::middleHigh
// AIProcess::equippedObjects[Hands kLeft 0, kRight 1]: what an actor holds in each hand.
inline constexpr uintptr_t kProcessEquippedObjects = 0xF0;
inline constexpr uintptr_t kMiddleHighFurniture = 0x208;     // ::occupiedFurniture (a handle)
inline constexpr uintptr_t kMiddleHighController = 0x250;    // ::charController
inline constexpr uintptr_t kControllerState = 0x1E0 + 0x20;  // context (1E0) ::currentState (20)

// NiObjectNET / NiAVObject / NiNode, VR (commonlibvr N/NiObjectNET.h, N/NiAVObject.h, N/NiNode.h,
// N/NiTransform.h).
inline constexpr uintptr_t kNodeName = 0x10;           // NiObjectNET::name
inline constexpr uintptr_t kNodeParent = 0x30;         // NiAVObject::parent
inline constexpr uintptr_t kNodeWorldRotation = 0x7C;  // NiAVObject::world.rotate (3x3 floats)
inline constexpr uintptr_t kNodeWorldPosition = 0xA0;  // NiAVObject::world.translate (7C + 24)
inline constexpr uintptr_t kNodeChildren = 0x138;      // NiNode::children (VR 138)

// TESObjectCELL::references, a BSTSet of references (commonlibvr T/TESObjectCELL.h 080), laid
// out as BSTScatterTable (B/BSTHashMap.h): capacity at 0C, entries at 28, each entry the value
// then `next` (null for an unused entry).
inline constexpr uintptr_t kCellReferences = 0x80;
inline constexpr uintptr_t kScatterTableCapacity = 0x0C;
inline constexpr uintptr_t kScatterTableEntries = 0x28;
inline constexpr uintptr_t kScatterEntryNext = 0x08;
inline constexpr uintptr_t kScatterEntrySize = 0x10;

// BSTArray: data, capacity, size (commonlibvr B/BSTArray.h).
inline constexpr uintptr_t kArrayData = 0x00;
inline constexpr uintptr_t kArrayCapacity = 0x08;  // BSTArrayHeapAllocator::_capacity
inline constexpr uintptr_t kArraySize = 0x10;
inline constexpr size_t kArrayRecordSize = 0x18;

// TESWaterSystem::waterObjects, TESWaterObject::multiBounds, BSMultiBoundAABB::center / size
// (commonlibvr T/TESWaterSystem.h, T/TESWaterObject.h, B/BSMultiBoundAABB.h), and the records'
// sizes the backend checks are readable before it follows the system's guessed address.
inline constexpr uintptr_t kWaterSystemObjects = 0x20;
inline constexpr uintptr_t kWaterObjectBounds = 0x58;
inline constexpr size_t kWaterObjectSize = 0x78;  // sizeof(TESWaterObject)
inline constexpr uintptr_t kBoundCentre = 0x1C;
inline constexpr uintptr_t kBoundHalfSize = 0x2C;
inline constexpr size_t kBoundSize = 0x40;  // sizeof(BSMultiBoundAABB)

// MSVC's type information: the word before a class table's first slot points at the class's
// complete object locator, whose type descriptor is an offset from the image base (commonlibvr
// RTTI.h RTTI::CompleteObjectLocator: signature 00, typeDescriptor 0C; Signature::x64 is 1).
inline constexpr uintptr_t kObjectLocatorSignature = 0x00;
inline constexpr uintptr_t kObjectLocatorTypeDescriptor = 0x0C;
inline constexpr size_t kObjectLocatorSize = 0x14;
inline constexpr uint32_t kObjectLocatorSignatureX64 = 1;

// ProcessLists::magicEffects and its BSSpinLock (commonlibvr P/ProcessLists.h, B/BSAtomic.h:
// owning thread, then lock count).
inline constexpr uintptr_t kProcessListsEffects = 0x108;
inline constexpr uintptr_t kProcessListsEffectsLock = 0x120;

// BSTempEffect / ReferenceEffect / ModelReferenceEffect (commonlibvr B/BSTempEffect.h,
// R/ReferenceEffect.h, M/ModelReferenceEffect.h).
inline constexpr uintptr_t kEffectId = 0x28;           // BSTempEffect::effectID
inline constexpr uintptr_t kEffectTarget = 0x38;       // ReferenceEffect::target
inline constexpr uintptr_t kEffectAimAtTarget = 0x3C;  // ReferenceEffect::aimAtTarget
inline constexpr uintptr_t kEffectFinished = 0x40;     // ReferenceEffect::finished
inline constexpr uintptr_t kEffectArtObject = 0xB8;    // ModelReferenceEffect::artObject

// BGSArtObject::data.artType (commonlibvr B/BGSArtObject.h 68).
inline constexpr uintptr_t kArtObjectType = 0x68;

// DataHandler::modList: loadedModCount at D70, loadedMods at D78; ModInfo::name at 58,
// modIndex at 478 (sksevr GameData.h).
inline constexpr uintptr_t kDataHandlerModCount = 0xD70;
inline constexpr uintptr_t kDataHandlerMods = 0xD78;
inline constexpr uint32_t kDataHandlerModsMax = 0xFF;
inline constexpr uintptr_t kModInfoName = 0x58;
inline constexpr uintptr_t kModInfoIndex = 0x478;

// Slots of the game's tables the backend calls, in the game's (MSVC) order.
// ActorValueOwner (commonlibvr A/ActorValueOwner.h).
inline constexpr uint32_t kActorValueSlotGet = 0x01;           // GetActorValue
inline constexpr uint32_t kActorValueSlotGetPermanent = 0x02;  // GetPermanentActorValue
// MagicItem::GetSpellType, GetCastingType, GetDelivery (commonlibvr M/MagicItem.h).
inline constexpr uint32_t kMagicItemSlotGetSpellType = 0x53;
inline constexpr uint32_t kMagicItemSlotGetCastingType = 0x55;
inline constexpr uint32_t kMagicItemSlotGetDelivery = 0x57;
// NiObject::AsNode and NiAVObject::GetObjectByName, VR (commonlibvr N/NiObject.h,
// N/NiAVObject.h; sksevr NiObjects.h). The VR game has one virtual more than the flat game before
// it (ApplyLocalTransformToWorld, after UpdateControllers 25), so GetObjectByName is 2B, not the
// flat game's 2A that the header's comment gives; at 2A VR keeps SetDefaultMaterialNeedsUpdateFlag.
inline constexpr uint32_t kNiObjectSlotAsNode = 0x03;
inline constexpr uint32_t kNiAVObjectSlotGetObjectByName = 0x2B;

// --- What the game's fields hold: the ranges the backend holds a read against -----------------
//
// A field read at a wrong offset meets a neighbour: a pointer's half, a float, a count. Where the
// reference bounds what the field can hold, a value outside it is no reading of the field.

// One past the last form type (commonlibvr F/FormTypes.h FormType::Max, 8A).
inline constexpr uint8_t kFormTypeCount = 0x8A;
// The last weapon type (commonlibvr T/TESObjectWEAP.h WEAPON_TYPE::kCrossbow).
inline constexpr uint8_t kLastWeaponType = 9;
// The last art type (commonlibvr B/BGSArtObject.h ArtType::kMagicEnchantEffect).
inline constexpr uint32_t kLastArtType = 2;
// One past the last actor value; -1 is "none" (commonlibvr A/ActorValues.h ActorValue::kTotal).
inline constexpr int32_t kActorValueTotal = 164;
// Every potion flag the game has (commonlibvr A/AlchemyItem.h AlchemyFlag: cost override,
// food item, extend duration, medicine, poison).
inline constexpr uint32_t kPotionKnownFlags = 1u << 0 | 1u << 1 | 1u << 3 | 1u << 16 | 1u << 17;
// Every magic effect flag the game has (commonlibvr E/EffectSetting.h EffectSettingData::Flag:
// hostile to snap to navmesh and no hit event (0-4), dispel with keywords to FX persist (8-12),
// gory visuals, hide in UI (14, 15), no recast (17), power affects magnitude and duration (21,
// 22), painless, no hit effect, no death dispel (26-28)).
inline constexpr uint32_t kMagicEffectKnownFlags =
    0x1Fu | 0x1Fu << 8 | 3u << 14 | 1u << 17 | 3u << 21 | 7u << 26;
// A reference handle: the entry's index in the low 20 bits, its age in the next 6, the in-use
// bit 26 (commonlibvr B/BSPointerHandle.h BSUntypedPointerHandle<20, 6>,
// B/BSPointerHandleManager.h kInUseBit 0x4000000); no handle has a bit above it.
inline constexpr uint32_t kHandleUnusedBits = ~((1u << 27) - 1);
// ActorState1's enumerations (commonlibvr A/ActorState.h): where each lies, its width, and the
// values it never holds: a sit/sleep state past kWantToWake (8), a fly state past kAction (6), a
// life state past kBleedout (8), a melee attack state of 7 (between kBash and kBowDraw).
// Each field named by its lowest bit.
inline constexpr uint32_t kActorStateSitSleepBit = 1u << 14;
inline constexpr uint32_t kLastSitSleepState = 8;
inline constexpr uint32_t kActorStateFlyBit = 1u << 18;
inline constexpr uint32_t kLastFlyState = 6;
inline constexpr uint32_t kActorStateLifeBit = 1u << 21;
inline constexpr uint32_t kLastLifeState = 8;
inline constexpr uint32_t kActorStateAttackBit = 1u << 28;
inline constexpr uint32_t kNoAttackState = 7;
// A world rotation's entries lie in [-1, 1]; the game's own rounding leaves them a little over.
inline constexpr float kRotationEntryLimit = 1.001f;
// How far apart a reference's position and its 3D's world position may read: the game sets the
// one from the other, and a monitor reading beside the game's thread may meet the two a frame
// apart; nothing in the world moves this far in a frame.
inline constexpr float kPositionAgreement = 512.0f;

}  // namespace SkyrimVR_Korvane::backend::layout

// --- Equipment, the player's actions and animation-event owners --------------------------------
// Read by game_backend_equipment.cpp.
namespace SkyrimVR_Korvane::backend::layout {

// TESObjectARMO's BGSBipedObjectForm (1B0) ::bipedModelData.bipedObjectSlots (08): bit n is body
// slot 30 + n (commonlibvr T/TESObjectARMO.h, B/BGSBipedObjectForm.h; sksevr GameObjects.h
// TESObjectARMO::bipedObject at 1B0).
inline constexpr uintptr_t kArmorSlotMask = 0x1B0 + 0x08;
// AlchemyItem::data (138) .flags (04) (commonlibvr A/AlchemyItem.h; sksevr GameObjects.h
// AlchemyItem::itemData.flags).
inline constexpr uintptr_t kPotionFlags = 0x138 + 0x04;
// ActorState::actorState2's wantBlocking, bit 8 (commonlibvr A/ActorState.h).
inline constexpr uint32_t kActorState2WantBlocking = 1u << 8;

// Actor::biped, a BSTSmartPointer<BipedAnim> (commonlibvr A/Actor.h 260; sksevr
// GameReferences.h Actor::unk260). BipedAnim::objects[42] from 10, each a BIPOBJECT of 78 bytes
// whose item is at 00 and whose 3D (partClone) at 20 (commonlibvr B/BipedAnim.h,
// B/BipedObjects.h kTotal).
inline constexpr uintptr_t kActorBiped = 0x260;
inline constexpr uintptr_t kBipedObjects = 0x10;
inline constexpr uintptr_t kBipedObjectSize = 0x78;
inline constexpr uintptr_t kBipedObjectItem = 0x00;
inline constexpr uintptr_t kBipedObjectPartClone = 0x20;
inline constexpr uint32_t kBipedObjectCount = 42;

// TESObjectREFR's bases: BSTEventSink<BSAnimationGraphEvent> at 30, whose receiver the
// animation slots hold, and IAnimationGraphManagerHolder at 38 (commonlibvr T/TESObjectREFR.h;
// sksevr GameReferences.h animGraphEventSink 30, animGraphHolder 38). The owner is taken at 30
// for all three slots: each slot holds the receiver of animation-graph events (the sink's
// ProcessEvent, slot 1 of the sink's table, answering continue or stop), which the game calls on
// the sink base; the player, actors and references all begin with TESObjectREFR, so the base is
// at 30 in each. IAnimationGraphManagerHolder::NotifyAnimationGraph, on the base at 38, is the
// call that sends a notification into a graph, not the one a graph's events arrive by, and the
// reference gives no VR table addresses that would place a slot in that table instead.
inline constexpr uintptr_t kReferenceAnimationEventSink = 0x30;
inline constexpr uintptr_t kReferenceAnimationGraphHolder = 0x38;

// Slots of the game's tables, in the game's (MSVC) order.
// TESForm::GetPlayable, the armour's own yes/no query (commonlibvr T/TESForm.h 19; sksevr
// GameForms.h TESForm::IsPlayable).
inline constexpr uint32_t kFormSlotGetPlayable = 0x19;
// IAnimationGraphManagerHolder::GetGraphVariableImpl3 (name, bool& out), the boolean variable
// (commonlibvr I/IAnimationGraphManagerHolder.h 12; sksevr GameReferences.h: the holder's last
// slot, Unk_12).
inline constexpr uint32_t kGraphHolderSlotGetVariableBool = 0x12;

}  // namespace SkyrimVR_Korvane::backend::layout
