/*
 * Pairs numbers and one text that the project compiles with, each with a string that says where
 * the reference states it. Three functions return lists of Fact, for the backend, the loader side
 * with the features' codes, and the simulated game; TextFacts does the same for text. Nothing here
 * reads the reference or compares anything: a caller has to take each source apart, work out its
 * number and hold it against the value. The functions share no state and build a new list on each
 * call, so they can be called in any order. The macro that makes each Fact is undefined at the
 * end, so a new number list belongs above that line.
 */
#pragma once

// The one table of the game facts the plugin and the simulated game compile with, each named with
// where the published layouts (the shared reference) state it. A source is one or more terms
// joined by " + ", each "kind path Record.member":
//   field    a member's offset: the file's static_assert(offsetof(...)), else its offset comment
//   base     a base's offset: the comment on its line in the record's heading
//   layout   a member's offset in a plain C record without offset comments, from its types
//   size     the record's size: the file's static_assert(sizeof(...))
//   bit      the mask of a one-bit field: the widths of the bit fields before it, counted
//   enum     an enumerator's value, counted from the enumeration's start (Enum.name, or a bare
//            name in whichever enumeration of the file holds it)
//   constant the value a name is given (`name = value`)
//   slot     a virtual function's table slot, counted from the declarations of the record and
//            its bases (MSVC: one slot per virtual destructor, overloads together, the last
//            declared first; `name#1` is the second declared overload)
//   address  the number a declaration is made from (Offsets_VR*.h, the extender's Reloc...)
//   value    a number the term adds as it stands (a count one past the last slot)
// A path names the reference's top folder (sksevr/, other-plugins/, commonlibvr/), or is under
// commonlibvr's include/RE/. "unstated: why" marks a fact the reference does not give, with why
// the project holds it.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "backend/game_backend.h"
#include "backend/game_layouts.h"
#include "backend/game_record_layouts.h"
#include "backend/game_record_reads.h"
#include "host/action_records.h"
#include "host/animation_records.h"
#include "host/equipment_records.h"
#include "host/game_addresses.h"
#include "host/game_events.h"
#include "host/hit_records.h"
#include "host/host_views.h"
#include "host/loader_interface.h"
#include "host/monitor_records.h"
#include "host/other_plugins.h"
#include "host/projectile_records.h"
#include "sim/host/game_record_offsets.h"

namespace SkyrimVR_Korvane::reference {

// One claim to check: the number compiled in, and the place that should give the same number. The
// views own no text. They stay valid here because the macro fills them from string literals, which
// last as long as the program; a Fact filled from a temporary std::string would be left pointing
// at freed characters. The macro fills the members by position, so their order here must match the
// order in KORVANE_FACT.
struct Fact {
    // The constant's expression as it is spelled in the list, such as "offsetof(ScriptVariable,
    // data)", so a failed comparison can name the very expression to look at. It is not a unique
    // key: a constant that two headers state has an entry for each, as kFormId has for T/TESForm.h
    // and for sksevr's GameForms.h. Code that put the facts in a map by name would lose the second
    // check.
    std::string_view name;
    // Offsets, sizes, table slots, bit masks, enumerators and addresses share this one unsigned
    // type, and only the kind word in the source tells which of them the number is. A negative
    // constant wraps when it is converted: ActorValue::kNone is -1 and is held as
    // 0xFFFFFFFFFFFFFFFF, so a signed number has to be widened in the same way before it is
    // compared.
    uint64_t value;
    // The numbers of the terms are added up to give the value. For a magic effect's associated
    // skill, the first term gives where the data begins in the record and the second where the
    // skill lies in that data; the plausibility tests write it at 0x68 + 0x10, which is 0x78. The
    // lists also use two kinds besides those named at the top: "count", for the ModList.loadedMods
    // array, and "version", for the runtime's version. A source that begins with "unstated:" is
    // prose and has no terms to add.
    std::string_view source;
};

// The constant is used twice: # takes its spelling as written, before any macro in it is expanded,
// while the cast takes its value, so offsetof keeps its readable name and still gives a number.
// The explicit cast also lets a scoped enumerator through, which would not convert by itself. The
// comma inside offsetof(...) is shielded by its parentheses; an expression with a bare comma, such
// as a template with two arguments, would be split into two macro arguments unless it is put in
// parentheses of its own.
#define KORVANE_FACT(constant, source)                       \
    Fact {                                                   \
#constant, static_cast < uint64_t>(constant), source \
    }

// The records the backend reads and builds: backend/game_layouts.h, game_record_layouts.h,
// game_record_reads.h.
inline std::vector<Fact> BackendFacts() {
    using namespace backend;
    using namespace backend::layout;
    // The known-flag masks are checked as sums, which equal the combined mask only while each term
    // is a different single bit: food (1 << 1) listed twice would add up to 1 << 2, another flag.
    // The unused handle bits follow from the handle's make-up: 20 bits of index and 6 of age fill
    // bits 0 to 25, the in-use bit 0x4000000 is bit 26, and bits 27 to 31 remain. kArtObjectType
    // is qualified both times because both using directives bring in a constant of that name, one
    // the offset of the art type, the other the form type. Sources split over several literals are
    // joined as they stand, so the space between words must be inside the quotes.
    return {
        // The script machine's records.
        KORVANE_FACT(sizeof(FixedString),
                     "layout sksevr/skse64/gametypes.h StringCache::Ref.sizeof"),
        KORVANE_FACT(offsetof(ScriptVariable, data), "field V/Variable.h Variable.value"),
        KORVANE_FACT(sizeof(ScriptVariable), "size V/Variable.h Variable"),
        KORVANE_FACT(kScriptTypeNone, "enum sksevr/skse64/PapyrusValue.h kType_None"),
        KORVANE_FACT(kScriptTypeString, "enum sksevr/skse64/PapyrusValue.h kType_String"),
        KORVANE_FACT(kScriptTypeInt, "enum sksevr/skse64/PapyrusValue.h kType_Int"),
        KORVANE_FACT(kScriptTypeFloat, "enum sksevr/skse64/PapyrusValue.h kType_Float"),
        KORVANE_FACT(kScriptTypeBool, "enum sksevr/skse64/PapyrusValue.h kType_Bool"),
        KORVANE_FACT(offsetof(ScriptFrame, argumentCount), "field S/StackFrame.h StackFrame.size"),
        KORVANE_FACT(sizeof(ScriptParameter),
                     "layout sksevr/skse64/gametypes.h StringCache::Ref.sizeof + size T/TypeInfo.h "
                     "TypeInfo"),
        KORVANE_FACT(sizeof(ScriptParameterTable), "size V/VDescTable.h VDescTable"),
        KORVANE_FACT(offsetof(NativeFunctionRecord, referenceCount),
                     "field sksevr/skse64/PapyrusNativeFunctions.h IFunction.refCount"),
        KORVANE_FACT(offsetof(NativeFunctionRecord, name),
                     "field N/NativeFunctionBase.h NativeFunctionBase._name"),
        KORVANE_FACT(offsetof(NativeFunctionRecord, className),
                     "field N/NativeFunctionBase.h NativeFunctionBase._objName"),
        KORVANE_FACT(offsetof(NativeFunctionRecord, stateName),
                     "field N/NativeFunctionBase.h NativeFunctionBase._stateName"),
        KORVANE_FACT(offsetof(NativeFunctionRecord, returnType),
                     "field N/NativeFunctionBase.h NativeFunctionBase._retType"),
        KORVANE_FACT(offsetof(NativeFunctionRecord, parameters),
                     "field N/NativeFunctionBase.h NativeFunctionBase._descTable"),
        KORVANE_FACT(offsetof(NativeFunctionRecord, isStatic),
                     "field N/NativeFunctionBase.h NativeFunctionBase._isStatic"),
        KORVANE_FACT(offsetof(NativeFunctionRecord, isCallableFromTasklet),
                     "field N/NativeFunctionBase.h NativeFunctionBase._isCallableFromTasklet"),
        KORVANE_FACT(offsetof(NativeFunctionRecord, isLatent),
                     "field N/NativeFunctionBase.h NativeFunctionBase._isLatent"),
        KORVANE_FACT(offsetof(NativeFunctionRecord, userFlags),
                     "field N/NativeFunctionBase.h NativeFunctionBase._userFlags"),
        KORVANE_FACT(offsetof(NativeFunctionRecord, docString),
                     "field N/NativeFunctionBase.h NativeFunctionBase._docString"),
        KORVANE_FACT(offsetof(NativeFunctionRecord, callback),
                     "field N/NativeFunction.h NativeFunction._stub"),
        KORVANE_FACT(offsetof(NativeFunctionRecord, usesLongSignature),
                     "unstated: the flag after the callback is the project's own word in the "
                     "record it builds, read only by its own Run"),
        KORVANE_FACT(kFunctionSlotDestructor, "slot I/IFunction.h IFunction.~IFunction"),
        KORVANE_FACT(kFunctionSlotGetName, "slot I/IFunction.h IFunction.GetName"),
        KORVANE_FACT(kFunctionSlotGetObjectTypeName,
                     "slot I/IFunction.h IFunction.GetObjectTypeName"),
        KORVANE_FACT(kFunctionSlotGetStateName, "slot I/IFunction.h IFunction.GetStateName"),
        KORVANE_FACT(kFunctionSlotGetReturnType, "slot I/IFunction.h IFunction.GetReturnType"),
        KORVANE_FACT(kFunctionSlotGetParamCount, "slot I/IFunction.h IFunction.GetParamCount"),
        KORVANE_FACT(kFunctionSlotGetParam, "slot I/IFunction.h IFunction.GetParam"),
        KORVANE_FACT(kFunctionSlotGetStackFrameSize,
                     "slot I/IFunction.h IFunction.GetStackFrameSize"),
        KORVANE_FACT(kFunctionSlotGetIsNative, "slot I/IFunction.h IFunction.GetIsNative"),
        KORVANE_FACT(kFunctionSlotGetIsStatic, "slot I/IFunction.h IFunction.GetIsStatic"),
        KORVANE_FACT(kFunctionSlotGetIsEmpty, "slot I/IFunction.h IFunction.GetIsEmpty"),
        KORVANE_FACT(kFunctionSlotGetFunctionType, "slot I/IFunction.h IFunction.GetFunctionType"),
        KORVANE_FACT(kFunctionSlotGetUserFlags, "slot I/IFunction.h IFunction.GetUserFlags"),
        KORVANE_FACT(kFunctionSlotGetDocString, "slot I/IFunction.h IFunction.GetDocString"),
        KORVANE_FACT(kFunctionSlotInsertLocals, "slot I/IFunction.h IFunction.InsertLocals"),
        KORVANE_FACT(kFunctionSlotCall, "slot I/IFunction.h IFunction.Call"),
        KORVANE_FACT(kFunctionSlotGetSourceFilename,
                     "slot I/IFunction.h IFunction.GetSourceFilename"),
        KORVANE_FACT(kFunctionSlotTranslateIPToLineNumber,
                     "slot I/IFunction.h IFunction.TranslateIPToLineNumber"),
        KORVANE_FACT(kFunctionSlotGetVarNameForStackIndex,
                     "slot I/IFunction.h IFunction.GetVarNameForStackIndex"),
        KORVANE_FACT(kFunctionSlotCanBeCalledFromTasklets,
                     "slot I/IFunction.h IFunction.CanBeCalledFromTasklets"),
        KORVANE_FACT(kFunctionSlotSetCallableFromTasklets,
                     "slot I/IFunction.h IFunction.SetCallableFromTasklets"),
        KORVANE_FACT(kFunctionSlotHasStub,
                     "slot N/NativeFunctionBase.h NativeFunctionBase.HasStub"),
        KORVANE_FACT(kFunctionSlotMarshallAndDispatch,
                     "slot N/NativeFunctionBase.h NativeFunctionBase.MarshallAndDispatch"),
        KORVANE_FACT(
            kFunctionSlotCount,
            "slot N/NativeFunctionBase.h NativeFunctionBase.MarshallAndDispatch + value 1"),
        KORVANE_FACT(kFunctionSlotGetName,
                     "slot sksevr/skse64/PapyrusNativeFunctions.h IFunction.GetName"),
        KORVANE_FACT(kFunctionSlotCall,
                     "slot sksevr/skse64/PapyrusNativeFunctions.h IFunction.Invoke"),
        KORVANE_FACT(kFunctionSlotMarshallAndDispatch,
                     "slot sksevr/skse64/PapyrusNativeFunctions.h IFunction.Run"),
        KORVANE_FACT(kRegistrySlotRegisterFunction,
                     "slot sksevr/skse64/PapyrusVM.h VMClassRegistry.RegisterFunction"),
        // Settings.
        KORVANE_FACT(offsetof(Setting, data), "field S/Setting.h Setting.data"),
        KORVANE_FACT(offsetof(ScriptVariable, type), "field V/Variable.h Variable.varType"),
        KORVANE_FACT(offsetof(Setting, name), "field S/Setting.h Setting.name"),
        KORVANE_FACT(sizeof(Setting), "size S/Setting.h Setting"),
        KORVANE_FACT(offsetof(SettingCollectionList, items),
                     "field sksevr/skse64/GameSettings.h SettingCollectionList.items"),
        KORVANE_FACT(offsetof(SettingCollectionMap, items),
                     "field sksevr/skse64/GameSettings.h SettingCollectionMap.items"),
        KORVANE_FACT(offsetof(SettingMap, buckets), "field sksevr/skse64/NiTypes.h NiTMap.buckets"),
        KORVANE_FACT(offsetof(SettingMap, entryCount),
                     "field sksevr/skse64/NiTypes.h NiTMap.numEntries"),
        KORVANE_FACT(kSettingMapSlotGetBucket, "slot sksevr/skse64/NiTypes.h NiTMap.GetBucket"),
        KORVANE_FACT(kSettingMapSlotCompare, "slot sksevr/skse64/NiTypes.h NiTMap.Compare"),
        // Event sources.
        KORVANE_FACT(kHolderContainerChangedSource,
                     "base S/ScriptEventSourceHolder.h "
                     "ScriptEventSourceHolder.BSTEventSource<TESContainerChangedEvent>"),
        KORVANE_FACT(kHolderEquipSource,
                     "base S/ScriptEventSourceHolder.h "
                     "ScriptEventSourceHolder.BSTEventSource<TESEquipEvent>"),
        KORVANE_FACT(
            kHolderHitSource,
            "base S/ScriptEventSourceHolder.h ScriptEventSourceHolder.BSTEventSource<TESHitEvent>"),
        KORVANE_FACT(kHolderQuestStageSource,
                     "base S/ScriptEventSourceHolder.h "
                     "ScriptEventSourceHolder.BSTEventSource<TESQuestStageEvent>"),
        KORVANE_FACT(kScriptEventSourceHolderSize,
                     "size S/ScriptEventSourceHolder.h ScriptEventSourceHolder"),
        KORVANE_FACT(kMenuManagerOpenCloseSource,
                     "base U/UI.h UI.BSTEventSource<MenuOpenCloseEvent>"),
        KORVANE_FACT(kMenuManagerSize, "size U/UI.h UI"),

        // The world's records.
        KORVANE_FACT(kFormId, "field T/TESForm.h TESForm.formID"),
        KORVANE_FACT(kFormId, "field sksevr/skse64/GameForms.h TESForm.formID"),
        KORVANE_FACT(kFormType, "field T/TESForm.h TESForm.formType"),
        KORVANE_FACT(kFormType, "field sksevr/skse64/GameForms.h TESForm.formType"),
        KORVANE_FACT(kFullNameText, "field T/TESFullName.h TESFullName.fullName"),
        KORVANE_FACT(kModelPath, "field T/TESModel.h TESModel.model"),
        KORVANE_FACT(kKeywordFormKeywords, "field B/BGSKeywordForm.h BGSKeywordForm.keywords"),
        KORVANE_FACT(kKeywordFormCount, "field B/BGSKeywordForm.h BGSKeywordForm.numKeywords"),
        KORVANE_FACT(kMenuDisplayObject,
                     "field B/BGSMenuDisplayObject.h BGSMenuDisplayObject.menuDispObject"),
        KORVANE_FACT(kMagicItemEffects, "field M/MagicItem.h MagicItem.effects"),
        KORVANE_FACT(kEffectBaseEffect, "field E/Effect.h Effect.baseEffect"),
        KORVANE_FACT(kMagicEffectFlags,
                     "field E/EffectSetting.h EffectSetting.data + field E/EffectSetting.h "
                     "EffectSettingData.flags"),
        KORVANE_FACT(kMagicEffectSkill,
                     "field E/EffectSetting.h EffectSetting.data + field E/EffectSetting.h "
                     "EffectSettingData.associatedSkill"),
        KORVANE_FACT(kMagicEffectResistance,
                     "field E/EffectSetting.h EffectSetting.data + field E/EffectSetting.h "
                     "EffectSettingData.resistVariable"),
        KORVANE_FACT(kMagicEffectArchetype,
                     "field E/EffectSetting.h EffectSetting.data + field E/EffectSetting.h "
                     "EffectSettingData.archetype"),
        KORVANE_FACT(kMagicEffectPrimaryValue,
                     "field E/EffectSetting.h EffectSetting.data + field E/EffectSetting.h "
                     "EffectSettingData.primaryAV"),
        KORVANE_FACT(kRaceBodyPartData, "field T/TESRace.h TESRace.bodyPartData"),
        KORVANE_FACT(kBodyPartDataParts, "field B/BGSBodyPartData.h BGSBodyPartData.parts"),
        KORVANE_FACT(kBodyPartNodeName, "field B/BGSBodyPartData.h BGSBodyPart.nodeName"),
        KORVANE_FACT(kBodyPartName, "field B/BGSBodyPartData.h BGSBodyPart.partName"),
        KORVANE_FACT(kWeaponAnimationType,
                     "field T/TESObjectWEAP.h TESObjectWEAP.weaponData + field T/TESObjectWEAP.h "
                     "TESObjectWEAP::Data.animationType"),
        KORVANE_FACT(kExplosionEnchantment,
                     "base B/BGSExplosion.h BGSExplosion.TESEnchantableForm + field "
                     "T/TESEnchantableForm.h TESEnchantableForm.formEnchanting"),
        KORVANE_FACT(kExplosionSound1,
                     "field B/BGSExplosion.h BGSExplosion.data + field B/BGSExplosion.h "
                     "BGSExplosionData.sound1"),
        KORVANE_FACT(kExplosionSound2,
                     "field B/BGSExplosion.h BGSExplosion.data + field B/BGSExplosion.h "
                     "BGSExplosionData.sound2"),
        KORVANE_FACT(kExplosionImpactDataSet,
                     "field B/BGSExplosion.h BGSExplosion.data + field B/BGSExplosion.h "
                     "BGSExplosionData.impactDataSet"),
        KORVANE_FACT(kExplosionDamage,
                     "field B/BGSExplosion.h BGSExplosion.data + field B/BGSExplosion.h "
                     "BGSExplosionData.damage"),
        KORVANE_FACT(
            kHazardSpell,
            "field B/BGSHazard.h BGSHazard.data + field B/BGSHazard.h BGSHazardData.spell"),
        KORVANE_FACT(
            kHazardImpactDataSet,
            "field B/BGSHazard.h BGSHazard.data + field B/BGSHazard.h BGSHazardData.impactDataSet"),
        KORVANE_FACT(kProjectileFirstImpact, "field P/Projectile.h Projectile.impacts"),
        KORVANE_FACT(kProjectileShooter, "field P/Projectile.h Projectile.shooter"),
        KORVANE_FACT(kProjectileSpell, "field P/Projectile.h Projectile.spell"),
        KORVANE_FACT(kProjectileCastingSource, "field P/Projectile.h Projectile.castingSource"),
        KORVANE_FACT(kProjectileWeapon, "field P/Projectile.h Projectile.weaponSource"),
        KORVANE_FACT(kImpactMaterial, "field P/Projectile.h Projectile::ImpactData.material"),
        KORVANE_FACT(kImpactNode, "field P/Projectile.h Projectile::ImpactData.damageRootNode"),
        KORVANE_FACT(kMaterialImpactDataSet,
                     "field B/BGSMaterialType.h BGSMaterialType.havokImpactDataSet"),
        KORVANE_FACT(kReferenceBaseObject,
                     "field T/TESObjectREFR.h TESObjectREFR.data + field T/TESObjectREFR.h "
                     "OBJ_REFR.objectReference"),
        KORVANE_FACT(kReferencePosition,
                     "field T/TESObjectREFR.h TESObjectREFR.data + field T/TESObjectREFR.h "
                     "OBJ_REFR.location"),
        KORVANE_FACT(kReferenceParentCell, "field T/TESObjectREFR.h TESObjectREFR.parentCell"),
        KORVANE_FACT(kReferenceLoadedData, "field T/TESObjectREFR.h TESObjectREFR.loadedData"),
        KORVANE_FACT(kReferenceExtraPresence,
                     "field T/TESObjectREFR.h TESObjectREFR.extraList + field E/ExtraDataList.h "
                     "ExtraDataList._extraData + layout E/ExtraDataList.h BaseExtraList.presence"),
        KORVANE_FACT(kReferenceHandleObject,
                     "base T/TESObjectREFR.h TESObjectREFR.BSHandleRefObject"),
        KORVANE_FACT(kHandleObjectCountWord, "field N/NiRefObject.h NiRefObject._refCount"),
        KORVANE_FACT(kHandleObjectCountWord,
                     "field sksevr/skse64/NiObjects.h NiRefObject.m_uiRefCount"),
        KORVANE_FACT(kHandleObjectCountMask, "enum B/BSHandleRefObject.h kRefCountMask"),
        KORVANE_FACT(kHandleObjectDeleteSlot, "slot N/NiRefObject.h NiRefObject.DeleteThis"),
        KORVANE_FACT(kHandleObjectDeleteSlot,
                     "slot sksevr/skse64/NiObjects.h NiRefObject.DeleteThis"),
        KORVANE_FACT(kLoadedData3D, "field T/TESObjectREFR.h LOADED_REF_DATA.data3D"),
        KORVANE_FACT(kLoadedDataFirstWord, "field T/TESObjectREFR.h LOADED_REF_DATA.unk00"),
        KORVANE_FACT(kExtraInteraction, "enum E/ExtraDataTypes.h ExtraDataType.kInteraction"),
        KORVANE_FACT(kActorValueOwner, "base A/Actor.h Actor.ActorValueOwner"),
        KORVANE_FACT(
            kActorState1,
            "base A/Actor.h Actor.ActorState + field A/ActorState.h ActorState.actorState1"),
        KORVANE_FACT(
            kActorState2,
            "base A/Actor.h Actor.ActorState + field A/ActorState.h ActorState.actorState2"),
        KORVANE_FACT(kActorProcess, "field A/Actor.h Actor.currentProcess"),
        KORVANE_FACT(kActorSelectedSpells, "field A/Actor.h Actor.selectedSpells"),
        KORVANE_FACT(kActorRace, "field A/Actor.h Actor.race"),
        KORVANE_FACT(kActorBoolFlags, "field A/Actor.h Actor.boolFlags"),
        KORVANE_FACT(kActorFlagUnderwater, "enum A/Actor.h Actor::BOOL_FLAGS.kUnderwater"),
        KORVANE_FACT(kFormTypeCount, "enum F/FormTypes.h FormType.Max"),
        KORVANE_FACT(kLastWeaponType, "enum T/TESObjectWEAP.h WEAPON_TYPE.kCrossbow"),
        KORVANE_FACT(kLastArtType, "enum B/BGSArtObject.h ArtType.kMagicEnchantEffect"),
        KORVANE_FACT(kActorValueTotal, "enum A/ActorValues.h ActorValue.kTotal"),
        KORVANE_FACT(kPotionKnownFlags,
                     "enum A/AlchemyItem.h AlchemyFlag.kCostOverride + enum A/AlchemyItem.h "
                     "AlchemyFlag.kFoodItem + enum A/AlchemyItem.h AlchemyFlag.kExtendDuration + "
                     "enum A/AlchemyItem.h AlchemyFlag.kMedicine + enum A/AlchemyItem.h "
                     "AlchemyFlag.kPoison"),
        KORVANE_FACT(
            kMagicEffectKnownFlags,
            "enum E/EffectSetting.h Flag.kHostile + enum E/EffectSetting.h Flag.kRecover + "
            "enum E/EffectSetting.h Flag.kDetrimental + enum E/EffectSetting.h "
            "Flag.kSnapToNavMesh + enum E/EffectSetting.h Flag.kNoHitEvent + enum "
            "E/EffectSetting.h Flag.kDispelWithKeywords + enum E/EffectSetting.h "
            "Flag.kNoDuration + enum E/EffectSetting.h Flag.kNoMagnitude + enum "
            "E/EffectSetting.h Flag.kNoArea + enum E/EffectSetting.h Flag.kFXPersist + "
            "enum E/EffectSetting.h Flag.kGoryVisuals + enum E/EffectSetting.h "
            "Flag.kHideInUI + enum E/EffectSetting.h Flag.kNoRecast + enum "
            "E/EffectSetting.h Flag.kPowerAffectsMagnitude + enum E/EffectSetting.h "
            "Flag.kPowerAffectsDuration + enum E/EffectSetting.h Flag.kPainless + enum "
            "E/EffectSetting.h Flag.kNoHitEffect + enum E/EffectSetting.h "
            "Flag.kNoDeathDispel"),
        KORVANE_FACT(kHandleUnusedBits,
                     "unstated: B/BSPointerHandle.h names the handle BSUntypedPointerHandle<20, 6> "
                     "(an index of 20 bits, an age of 6 above), and B/BSPointerHandleManager.h "
                     "puts the in-use bit at 0x4000000 in a comment: no handle has a bit above it"),
        KORVANE_FACT(kActorStateSitSleepBit,
                     "bit A/ActorState.h ActorState::ActorState1.sitSleepState"),
        KORVANE_FACT(kLastSitSleepState, "enum A/ActorState.h SIT_SLEEP_STATE.kWantToWake"),
        KORVANE_FACT(kActorStateFlyBit, "bit A/ActorState.h ActorState::ActorState1.flyState"),
        KORVANE_FACT(kLastFlyState, "enum A/ActorState.h FLY_STATE.kAction"),
        KORVANE_FACT(kActorStateLifeBit, "bit A/ActorState.h ActorState::ActorState1.lifeState"),
        KORVANE_FACT(kLastLifeState, "enum A/ActorState.h ACTOR_LIFE_STATE.kBleedout"),
        KORVANE_FACT(kActorStateAttackBit,
                     "bit A/ActorState.h ActorState::ActorState1.meleeAttackState"),
        KORVANE_FACT(kNoAttackState,
                     "unstated: A/ActorState.h ATTACK_STATE_ENUM has no 7 (kBash 6, kBowDraw 8), "
                     "the one value of its four bits below its last that the game never gives"),
        KORVANE_FACT(kPlayerRigNodes,
                     "field sksevr/skse64/GameReferences.h PlayerCharacter.unk3F0"),
        KORVANE_FACT(kPlayerRigNodeCount, "enum sksevr/skse64/GameReferences.h kNode_Num"),
        KORVANE_FACT(kProcessMiddleHigh, "field A/AIProcess.h AIProcess.middleHigh"),
        KORVANE_FACT(kProcessEquippedObjects, "field A/AIProcess.h AIProcess.equippedObjects"),
        KORVANE_FACT(kMiddleHighFurniture,
                     "field M/MiddleHighProcessData.h MiddleHighProcessData.occupiedFurniture"),
        KORVANE_FACT(kMiddleHighController,
                     "field M/MiddleHighProcessData.h MiddleHighProcessData.charController"),
        KORVANE_FACT(kControllerState,
                     "field B/bhkCharacterController.h bhkCharacterController.context + field "
                     "H/hkpCharacterContext.h hkpCharacterContext.currentState"),
        KORVANE_FACT(kNodeName, "field N/NiObjectNET.h NiObjectNET.name"),
        KORVANE_FACT(kNodeParent, "field N/NiAVObject.h NiAVObject.parent"),
        KORVANE_FACT(
            kNodeWorldRotation,
            "field N/NiAVObject.h NiAVObject.world + field N/NiTransform.h NiTransform.rotate"),
        KORVANE_FACT(
            kNodeWorldPosition,
            "field N/NiAVObject.h NiAVObject.world + field N/NiTransform.h NiTransform.translate"),
        KORVANE_FACT(kNodeChildren, "field N/NiNode.h NiNode.children"),
        KORVANE_FACT(kCellReferences, "field T/TESObjectCELL.h TESObjectCELL.references"),
        KORVANE_FACT(kScatterTableCapacity, "field B/BSTHashMap.h BSTScatterTable._capacity"),
        KORVANE_FACT(kScatterTableEntries,
                     "field B/BSTHashMap.h BSTScatterTable._allocator + field B/BSTHashMap.h "
                     "BSTScatterTableHeapAllocator._entries"),
        KORVANE_FACT(kScatterEntryNext,
                     "unstated: BSTScatterTable's entry_type holds its value, then next, without "
                     "offsets; the value of a set of references is one pointer"),
        KORVANE_FACT(kScatterEntrySize,
                     "unstated: an entry of a set of references is its pointer and next, 16 bytes "
                     "(as above)"),
        KORVANE_FACT(kArrayData, "field B/BSTArray.h BSTArrayHeapAllocator._data"),
        KORVANE_FACT(kArrayCapacity, "field B/BSTArray.h BSTArrayHeapAllocator._capacity"),
        KORVANE_FACT(
            kArraySize,
            "size B/BSTArray.h BSTArrayHeapAllocator + field B/BSTArray.h BSTArrayBase._size"),
        KORVANE_FACT(kArrayRecordSize, "field B/BSTEvent.h BSTEventSource.pendingRegisters"),
        KORVANE_FACT(kWaterSystemObjects, "field T/TESWaterSystem.h TESWaterSystem.waterObjects"),
        KORVANE_FACT(kWaterObjectBounds, "field T/TESWaterObject.h TESWaterObject.multiBounds"),
        KORVANE_FACT(kWaterObjectSize, "size T/TESWaterObject.h TESWaterObject"),
        KORVANE_FACT(kBoundCentre, "field B/BSMultiBoundAABB.h BSMultiBoundAABB.center"),
        KORVANE_FACT(kBoundHalfSize, "field B/BSMultiBoundAABB.h BSMultiBoundAABB.size"),
        KORVANE_FACT(kBoundSize, "size B/BSMultiBoundAABB.h BSMultiBoundAABB"),
        KORVANE_FACT(kObjectLocatorSignature, "field RTTI.h CompleteObjectLocator.signature"),
        KORVANE_FACT(kObjectLocatorTypeDescriptor,
                     "field RTTI.h CompleteObjectLocator.typeDescriptor"),
        KORVANE_FACT(kObjectLocatorSize, "size RTTI.h CompleteObjectLocator"),
        KORVANE_FACT(kObjectLocatorSignatureX64,
                     "enum RTTI.h CompleteObjectLocator::Signature.x64"),
        KORVANE_FACT(kProcessListsEffects, "field P/ProcessLists.h ProcessLists.magicEffects"),
        KORVANE_FACT(kProcessListsEffectsLock,
                     "field P/ProcessLists.h ProcessLists.magicEffectsLock"),
        KORVANE_FACT(kEffectId, "field B/BSTempEffect.h BSTempEffect.effectID"),
        KORVANE_FACT(kEffectTarget, "field R/ReferenceEffect.h ReferenceEffect.target"),
        KORVANE_FACT(kEffectAimAtTarget, "field R/ReferenceEffect.h ReferenceEffect.aimAtTarget"),
        KORVANE_FACT(kEffectFinished, "field R/ReferenceEffect.h ReferenceEffect.finished"),
        KORVANE_FACT(kEffectArtObject,
                     "field M/ModelReferenceEffect.h ModelReferenceEffect.artObject"),
        KORVANE_FACT(layout::kArtObjectType,
                     "field B/BGSArtObject.h BGSArtObject.data + field B/BGSArtObject.h "
                     "BGSArtObject::Data.artType"),
        KORVANE_FACT(kDataHandlerModCount,
                     "field sksevr/skse64/GameData.h DataHandler.modList + field "
                     "sksevr/skse64/GameData.h ModList.loadedModCount"),
        KORVANE_FACT(kDataHandlerMods,
                     "field sksevr/skse64/GameData.h DataHandler.modList + field "
                     "sksevr/skse64/GameData.h ModList.loadedMods"),
        KORVANE_FACT(kDataHandlerModsMax, "count sksevr/skse64/GameData.h ModList.loadedMods"),
        KORVANE_FACT(kModInfoName, "field sksevr/skse64/GameData.h ModInfo.name"),
        KORVANE_FACT(kModInfoIndex, "field sksevr/skse64/GameData.h ModInfo.modIndex"),
        KORVANE_FACT(kActorValueSlotGet, "slot A/ActorValueOwner.h ActorValueOwner.GetActorValue"),
        KORVANE_FACT(kActorValueSlotGetPermanent,
                     "slot A/ActorValueOwner.h ActorValueOwner.GetPermanentActorValue"),
        KORVANE_FACT(kMagicItemSlotGetSpellType, "slot M/MagicItem.h MagicItem.GetSpellType"),
        KORVANE_FACT(kMagicItemSlotGetCastingType, "slot M/MagicItem.h MagicItem.GetCastingType"),
        KORVANE_FACT(kMagicItemSlotGetDelivery, "slot M/MagicItem.h MagicItem.GetDelivery"),
        KORVANE_FACT(kNiObjectSlotAsNode, "slot N/NiObject.h NiObject.AsNode"),
        KORVANE_FACT(kNiObjectSlotAsNode, "slot sksevr/skse64/NiObjects.h NiObject.GetAsNiNode"),
        KORVANE_FACT(kNiAVObjectSlotGetObjectByName,
                     "slot N/NiAVObject.h NiAVObject.GetObjectByName"),
        KORVANE_FACT(kNiAVObjectSlotGetObjectByName,
                     "slot sksevr/skse64/NiObjects.h NiAVObject.GetObjectByName"),
        // Equipment, actions and animation owners.
        KORVANE_FACT(kArmorSlotMask,
                     "base T/TESObjectARMO.h TESObjectARMO.BGSBipedObjectForm + field "
                     "B/BGSBipedObjectForm.h BGSBipedObjectForm.bipedModelData + field "
                     "B/BGSBipedObjectForm.h BIPED_MODEL.bipedObjectSlots"),
        KORVANE_FACT(kPotionFlags,
                     "field A/AlchemyItem.h AlchemyItem.data + field A/AlchemyItem.h "
                     "AlchemyItem::Data.flags"),
        KORVANE_FACT(kActorState2WantBlocking,
                     "bit A/ActorState.h ActorState::ActorState2.wantBlocking"),
        KORVANE_FACT(kActorBiped, "field A/Actor.h Actor.biped"),
        KORVANE_FACT(kBipedObjects, "field B/BipedAnim.h BipedAnim.objects"),
        KORVANE_FACT(kBipedObjectSize, "size B/BipedAnim.h BIPOBJECT"),
        KORVANE_FACT(kBipedObjectItem, "field B/BipedAnim.h BIPOBJECT.item"),
        KORVANE_FACT(kBipedObjectPartClone, "field B/BipedAnim.h BIPOBJECT.partClone"),
        KORVANE_FACT(kBipedObjectCount, "enum B/BipedObjects.h BIPED_OBJECTS::BIPED_OBJECT.kTotal"),
        KORVANE_FACT(kReferenceAnimationEventSink,
                     "base T/TESObjectREFR.h TESObjectREFR.BSTEventSink<BSAnimationGraphEvent>"),
        KORVANE_FACT(kReferenceAnimationGraphHolder,
                     "base T/TESObjectREFR.h TESObjectREFR.IAnimationGraphManagerHolder"),
        KORVANE_FACT(kFormSlotGetPlayable, "slot T/TESForm.h TESForm.GetPlayable"),
        KORVANE_FACT(kGraphHolderSlotGetVariableBool,
                     "slot I/IAnimationGraphManagerHolder.h "
                     "IAnimationGraphManagerHolder.GetGraphVariableImpl3"),

        // Form types the backend checks before a read.
        KORVANE_FACT(kKeywordType, "enum F/FormTypes.h FormType.Keyword"),
        KORVANE_FACT(kRaceType, "enum F/FormTypes.h FormType.Race"),
        KORVANE_FACT(kMagicEffectType, "enum F/FormTypes.h FormType.MagicEffect"),
        KORVANE_FACT(kActivatorType, "enum F/FormTypes.h FormType.Activator"),
        KORVANE_FACT(kArmorType, "enum F/FormTypes.h FormType.Armor"),
        KORVANE_FACT(kWeaponType, "enum F/FormTypes.h FormType.Weapon"),
        KORVANE_FACT(kAmmoType, "enum F/FormTypes.h FormType.Ammo"),
        KORVANE_FACT(kPotionType, "enum F/FormTypes.h FormType.AlchemyItem"),
        KORVANE_FACT(kHazardType, "enum F/FormTypes.h FormType.Hazard"),
        KORVANE_FACT(kCellType, "enum F/FormTypes.h FormType.Cell"),
        KORVANE_FACT(kExplosionType, "enum F/FormTypes.h FormType.Explosion"),
        KORVANE_FACT(kBodyPartDataType, "enum F/FormTypes.h FormType.BodyPartData"),
        KORVANE_FACT(backend::kArtObjectType, "enum F/FormTypes.h FormType.ArtObject"),
        KORVANE_FACT(kMaterialType, "enum F/FormTypes.h FormType.MaterialType"),
        KORVANE_FACT(kMaterialType, "enum sksevr/skse64/GameForms.h kFormType_MaterialType"),
        KORVANE_FACT(kMagicItemTypes[0], "enum F/FormTypes.h FormType.Enchantment"),
        KORVANE_FACT(kMagicItemTypes[1], "enum F/FormTypes.h FormType.Spell"),
        KORVANE_FACT(kMagicItemTypes[2], "enum F/FormTypes.h FormType.Scroll"),
        KORVANE_FACT(kMagicItemTypes[3], "enum F/FormTypes.h FormType.Ingredient"),
        KORVANE_FACT(kMagicItemTypes[4], "enum F/FormTypes.h FormType.AlchemyItem"),
        KORVANE_FACT(kFirstReferenceType, "enum F/FormTypes.h FormType.Reference"),
        KORVANE_FACT(kLastReferenceType, "enum F/FormTypes.h FormType.PlacedHazard"),
        KORVANE_FACT(kActorType, "enum F/FormTypes.h FormType.ActorCharacter"),
        KORVANE_FACT(kFirstProjectileType, "enum F/FormTypes.h FormType.ProjectileMissile"),
        KORVANE_FACT(kLastProjectileType, "enum F/FormTypes.h FormType.ProjectileBarrier"),
        KORVANE_FACT(kBackendRuntimeVersion,
                     "version sksevr/skse64_common/skse_version.h RUNTIME_VR_VERSION_1_4_15"),
    };
}

// The loader side: the extender's records, the other plugins' tables, the game's addresses, the
// events' records and the codes the features compare.
inline std::vector<Fact> LoaderFacts() {
    // Tables of function pointers are checked by slot: a member's byte offset is divided by 8, the
    // size of a pointer on x64, so doCall at byte 16 is slot 2. This holds only while each member
    // before it is one pointer. Names need not agree with the reference, as unk14 stands against
    // uniqueID; the offset is what is compared. GameSinkArray's size is held against the offset of
    // pendingRegisters, which works because the sinks array before it starts the record. The
    // figures written into the unstated reasons must be kept in step by hand: the jump patch goes
    // from +0x38D to +0x3BF, which is 0x32 or 50 bytes.
    return {
        // The extender's interfaces (PluginAPI.h).
        KORVANE_FACT(kInterfaceScript, "enum sksevr/skse64/PluginAPI.h kInterface_Papyrus"),
        KORVANE_FACT(kInterfaceMessaging, "enum sksevr/skse64/PluginAPI.h kInterface_Messaging"),
        KORVANE_FACT(kInterfaceTrampoline, "enum sksevr/skse64/PluginAPI.h kInterface_Trampoline"),
        KORVANE_FACT(kMessagePostLoad, "enum sksevr/skse64/PluginAPI.h kMessage_PostLoad"),
        KORVANE_FACT(kMessagePostPostLoad, "enum sksevr/skse64/PluginAPI.h kMessage_PostPostLoad"),
        KORVANE_FACT(kMessageInputLoaded, "enum sksevr/skse64/PluginAPI.h kMessage_InputLoaded"),
        KORVANE_FACT(kMessageDataLoaded, "enum sksevr/skse64/PluginAPI.h kMessage_DataLoaded"),
        KORVANE_FACT(kDispatcherActionEvent,
                     "enum sksevr/skse64/PluginAPI.h kDispatcher_ActionEvent"),
        KORVANE_FACT(offsetof(PluginInfo, infoVersion),
                     "layout sksevr/skse64/PluginAPI.h PluginInfo.infoVersion"),
        KORVANE_FACT(offsetof(LoaderInterface, scriptExtenderVersion),
                     "layout sksevr/skse64/PluginAPI.h SKSEInterface.skseVersion"),
        KORVANE_FACT(offsetof(HostMessage, sender),
                     "layout sksevr/skse64/PluginAPI.h SKSEMessagingInterface::Message.sender"),
        KORVANE_FACT(offsetof(MessagingInterface, interfaceVersion),
                     "layout sksevr/skse64/PluginAPI.h SKSEMessagingInterface.interfaceVersion"),
        KORVANE_FACT(offsetof(PluginInfo, name),
                     "layout sksevr/skse64/PluginAPI.h PluginInfo.name"),
        KORVANE_FACT(offsetof(PluginInfo, version),
                     "layout sksevr/skse64/PluginAPI.h PluginInfo.version"),
        KORVANE_FACT(sizeof(PluginInfo), "layout sksevr/skse64/PluginAPI.h PluginInfo.sizeof"),
        KORVANE_FACT(offsetof(LoaderInterface, runtimeVersion),
                     "layout sksevr/skse64/PluginAPI.h SKSEInterface.runtimeVersion"),
        KORVANE_FACT(offsetof(LoaderInterface, editorVersion),
                     "layout sksevr/skse64/PluginAPI.h SKSEInterface.editorVersion"),
        KORVANE_FACT(offsetof(LoaderInterface, isEditor),
                     "layout sksevr/skse64/PluginAPI.h SKSEInterface.isEditor"),
        KORVANE_FACT(offsetof(LoaderInterface, QueryInterface),
                     "layout sksevr/skse64/PluginAPI.h SKSEInterface.QueryInterface"),
        KORVANE_FACT(offsetof(LoaderInterface, GetPluginHandle),
                     "layout sksevr/skse64/PluginAPI.h SKSEInterface.GetPluginHandle"),
        KORVANE_FACT(offsetof(LoaderInterface, GetReleaseIndex),
                     "layout sksevr/skse64/PluginAPI.h SKSEInterface.GetReleaseIndex"),
        KORVANE_FACT(offsetof(LoaderInterface, GetPluginInfo),
                     "layout sksevr/skse64/PluginAPI.h SKSEInterface.GetPluginInfo"),
        KORVANE_FACT(offsetof(HostMessage, type),
                     "layout sksevr/skse64/PluginAPI.h SKSEMessagingInterface::Message.type"),
        KORVANE_FACT(offsetof(HostMessage, dataLength),
                     "layout sksevr/skse64/PluginAPI.h SKSEMessagingInterface::Message.dataLen"),
        KORVANE_FACT(offsetof(HostMessage, data),
                     "layout sksevr/skse64/PluginAPI.h SKSEMessagingInterface::Message.data"),
        KORVANE_FACT(offsetof(MessagingInterface, RegisterListener),
                     "layout sksevr/skse64/PluginAPI.h SKSEMessagingInterface.RegisterListener"),
        KORVANE_FACT(offsetof(MessagingInterface, Dispatch),
                     "layout sksevr/skse64/PluginAPI.h SKSEMessagingInterface.Dispatch"),
        KORVANE_FACT(offsetof(MessagingInterface, GetEventDispatcher),
                     "layout sksevr/skse64/PluginAPI.h SKSEMessagingInterface.GetEventDispatcher"),
        KORVANE_FACT(offsetof(ScriptInterface, Register),
                     "layout sksevr/skse64/PluginAPI.h SKSEPapyrusInterface.Register"),
        KORVANE_FACT(
            offsetof(TrampolineInterface, AllocateFromBranchPool),
            "layout sksevr/skse64/PluginAPI.h SKSETrampolineInterface.AllocateFromBranchPool"),
        KORVANE_FACT(
            offsetof(TrampolineInterface, AllocateFromLocalPool),
            "layout sksevr/skse64/PluginAPI.h SKSETrampolineInterface.AllocateFromLocalPool"),
        // The extender's action event (PapyrusEvents.h).
        KORVANE_FACT(offsetof(SKSEActionEvent, actor),
                     "layout sksevr/skse64/PapyrusEvents.h SKSEActionEvent.actor"),
        KORVANE_FACT(offsetof(SKSEActionEvent, type),
                     "layout sksevr/skse64/PapyrusEvents.h SKSEActionEvent.type"),
        KORVANE_FACT(offsetof(SKSEActionEvent, sourceForm),
                     "layout sksevr/skse64/PapyrusEvents.h SKSEActionEvent.sourceForm"),
        KORVANE_FACT(offsetof(SKSEActionEvent, slot),
                     "layout sksevr/skse64/PapyrusEvents.h SKSEActionEvent.slot"),
        KORVANE_FACT(sizeof(SKSEActionEvent),
                     "layout sksevr/skse64/PapyrusEvents.h SKSEActionEvent.sizeof"),
        KORVANE_FACT(ActionEventType::kSpellCast,
                     "enum sksevr/skse64/PapyrusEvents.h kType_SpellCast"),
        KORVANE_FACT(ActionEventType::kSpellFire,
                     "enum sksevr/skse64/PapyrusEvents.h kType_SpellFire"),
        KORVANE_FACT(ActionEventType::kVoiceCast,
                     "enum sksevr/skse64/PapyrusEvents.h kType_VoiceCast"),
        KORVANE_FACT(ActionEventType::kBowRelease,
                     "enum sksevr/skse64/PapyrusEvents.h kType_BowRelease"),
        KORVANE_FACT(ActionEventSlot::kLeftHand, "enum sksevr/skse64/PapyrusEvents.h kSlot_Left"),
        KORVANE_FACT(ActionEventSlot::kRightHand, "enum sksevr/skse64/PapyrusEvents.h kSlot_Right"),
        KORVANE_FACT(ActionEventSlot::kVoice, "enum sksevr/skse64/PapyrusEvents.h kSlot_Voice"),

        // The game's event records (commonlibvr's event headers, BSTEvent.h, BSAtomic.h).
        KORVANE_FACT(offsetof(GameSpinLock, lockCount), "field B/BSAtomic.h BSSpinLock._lockCount"),
        KORVANE_FACT(offsetof(GameSpinLock, owningThread),
                     "field B/BSAtomic.h BSSpinLock._owningThread"),
        KORVANE_FACT(sizeof(GameSpinLock), "size B/BSAtomic.h BSSpinLock"),
        KORVANE_FACT(sizeof(GameSinkArray), "field B/BSTEvent.h BSTEventSource.pendingRegisters"),
        KORVANE_FACT(offsetof(EventSourceRecord, pendingRegisters),
                     "field B/BSTEvent.h BSTEventSource.pendingRegisters"),
        KORVANE_FACT(offsetof(EventSourceRecord, sinks), "field B/BSTEvent.h BSTEventSource.sinks"),
        KORVANE_FACT(offsetof(EventSourceRecord, pendingUnregisters),
                     "field B/BSTEvent.h BSTEventSource.pendingUnregisters"),
        KORVANE_FACT(offsetof(EventSourceRecord, lock), "field B/BSTEvent.h BSTEventSource.lock"),
        KORVANE_FACT(offsetof(EventSourceRecord, notifying),
                     "field B/BSTEvent.h BSTEventSource.notifying"),
        KORVANE_FACT(sizeof(EventSourceRecord), "size B/BSTEvent.h BSTEventSource"),
        KORVANE_FACT(kSinkDestructorSlot, "slot B/BSTEvent.h BSTEventSink.~BSTEventSink"),
        KORVANE_FACT(kSinkReceiverSlot, "slot B/BSTEvent.h BSTEventSink.ProcessEvent"),
        KORVANE_FACT(sizeof(EventSink<TESHitEvent>), "size B/BSTEvent.h BSTEventSink"),
        KORVANE_FACT(offsetof(MenuOpenCloseEvent, opening),
                     "field M/MenuOpenCloseEvent.h MenuOpenCloseEvent.opening"),
        KORVANE_FACT(offsetof(MenuOpenCloseEvent, menuName),
                     "field M/MenuOpenCloseEvent.h MenuOpenCloseEvent.menuName"),
        KORVANE_FACT(sizeof(MenuOpenCloseEvent), "size M/MenuOpenCloseEvent.h MenuOpenCloseEvent"),
        KORVANE_FACT(offsetof(TESHitEvent, cause), "field T/TESHitEvent.h TESHitEvent.cause"),
        KORVANE_FACT(offsetof(TESHitEvent, target), "field T/TESHitEvent.h TESHitEvent.target"),
        KORVANE_FACT(offsetof(TESHitEvent, source), "field T/TESHitEvent.h TESHitEvent.source"),
        KORVANE_FACT(offsetof(TESHitEvent, projectile),
                     "field T/TESHitEvent.h TESHitEvent.projectile"),
        KORVANE_FACT(offsetof(TESHitEvent, flags), "field T/TESHitEvent.h TESHitEvent.flags"),
        KORVANE_FACT(sizeof(TESHitEvent), "size T/TESHitEvent.h TESHitEvent"),
        KORVANE_FACT(HitFlag::kPowerAttack, "enum T/TESHitEvent.h TESHitEvent::Flag.kPowerAttack"),
        KORVANE_FACT(HitFlag::kBash, "enum T/TESHitEvent.h TESHitEvent::Flag.kBashAttack"),
        KORVANE_FACT(HitFlag::kBlocked, "enum T/TESHitEvent.h TESHitEvent::Flag.kHitBlocked"),
        KORVANE_FACT(offsetof(TESEquipEvent, baseObject),
                     "field T/TESEquipEvent.h TESEquipEvent.baseObject"),
        KORVANE_FACT(offsetof(TESEquipEvent, actor), "field T/TESEquipEvent.h TESEquipEvent.actor"),
        KORVANE_FACT(offsetof(TESEquipEvent, originalRefr),
                     "field T/TESEquipEvent.h TESEquipEvent.originalRefr"),
        KORVANE_FACT(offsetof(TESEquipEvent, uniqueId),
                     "field T/TESEquipEvent.h TESEquipEvent.uniqueID"),
        KORVANE_FACT(offsetof(TESEquipEvent, equipped),
                     "field T/TESEquipEvent.h TESEquipEvent.equipped"),
        KORVANE_FACT(sizeof(TESEquipEvent), "size T/TESEquipEvent.h TESEquipEvent"),
        KORVANE_FACT(offsetof(TESContainerChangedEvent, newContainer),
                     "field T/TESContainerChangedEvent.h TESContainerChangedEvent.newContainer"),
        KORVANE_FACT(offsetof(TESContainerChangedEvent, oldContainer),
                     "field T/TESContainerChangedEvent.h TESContainerChangedEvent.oldContainer"),
        KORVANE_FACT(offsetof(TESContainerChangedEvent, baseObject),
                     "field T/TESContainerChangedEvent.h TESContainerChangedEvent.baseObj"),
        KORVANE_FACT(offsetof(TESContainerChangedEvent, itemCount),
                     "field T/TESContainerChangedEvent.h TESContainerChangedEvent.itemCount"),
        KORVANE_FACT(offsetof(TESContainerChangedEvent, reference),
                     "field T/TESContainerChangedEvent.h TESContainerChangedEvent.reference"),
        KORVANE_FACT(offsetof(TESContainerChangedEvent, unk14),
                     "field T/TESContainerChangedEvent.h TESContainerChangedEvent.uniqueID"),
        KORVANE_FACT(sizeof(TESContainerChangedEvent),
                     "size T/TESContainerChangedEvent.h TESContainerChangedEvent"),
        KORVANE_FACT(offsetof(TESQuestStageEvent, quest),
                     "field T/TESQuestStageEvent.h TESQuestStageEvent.formID"),
        KORVANE_FACT(offsetof(TESQuestStageEvent, finishedCallback),
                     "field T/TESQuestStageEvent.h TESQuestStageEvent.finishedCallback"),
        KORVANE_FACT(offsetof(TESQuestStageEvent, stage),
                     "field T/TESQuestStageEvent.h TESQuestStageEvent.stage"),
        KORVANE_FACT(sizeof(TESQuestStageEvent), "size T/TESQuestStageEvent.h TESQuestStageEvent"),
        KORVANE_FACT(offsetof(AnimationGraphEvent, holder),
                     "field B/BSAnimationGraphEvent.h BSAnimationGraphEvent.holder"),
        KORVANE_FACT(offsetof(AnimationGraphEvent, text),
                     "field B/BSAnimationGraphEvent.h BSAnimationGraphEvent.tag"),
        KORVANE_FACT(offsetof(AnimationGraphEvent, payload),
                     "field B/BSAnimationGraphEvent.h BSAnimationGraphEvent.payload"),
        KORVANE_FACT(sizeof(AnimationGraphEvent),
                     "size B/BSAnimationGraphEvent.h BSAnimationGraphEvent"),

        // Codes the features compare.
        KORVANE_FACT(kPlayerFormId,
                     "unstated: the player's form identifier 0x14 is fixed in the game's master "
                     "file, which the reference does not cover"),
        KORVANE_FACT(FormType::kKeyword, "enum F/FormTypes.h FormType.Keyword"),
        KORVANE_FACT(FormType::kMagicEffect, "enum F/FormTypes.h FormType.MagicEffect"),
        KORVANE_FACT(FormType::kEnchantment, "enum F/FormTypes.h FormType.Enchantment"),
        KORVANE_FACT(FormType::kSpell, "enum F/FormTypes.h FormType.Spell"),
        KORVANE_FACT(FormType::kArmor, "enum F/FormTypes.h FormType.Armor"),
        KORVANE_FACT(FormType::kStatic, "enum F/FormTypes.h FormType.Static"),
        KORVANE_FACT(FormType::kWeapon, "enum F/FormTypes.h FormType.Weapon"),
        KORVANE_FACT(FormType::kAmmo, "enum F/FormTypes.h FormType.Ammo"),
        KORVANE_FACT(FormType::kPotion, "enum F/FormTypes.h FormType.AlchemyItem"),
        KORVANE_FACT(FormType::kHazard, "enum F/FormTypes.h FormType.Hazard"),
        KORVANE_FACT(FormType::kReference, "enum F/FormTypes.h FormType.Reference"),
        KORVANE_FACT(FormType::kActor, "enum F/FormTypes.h FormType.ActorCharacter"),
        KORVANE_FACT(FormType::kExplosion, "enum F/FormTypes.h FormType.Explosion"),
        KORVANE_FACT(FormType::kShout, "enum F/FormTypes.h FormType.Shout"),
        KORVANE_FACT(kFurnitureFormType, "enum F/FormTypes.h FormType.Furniture"),
        KORVANE_FACT(kCellFormType, "enum F/FormTypes.h FormType.Cell"),
        KORVANE_FACT(kArtObjectFormType, "enum F/FormTypes.h FormType.ArtObject"),
        KORVANE_FACT(kFormTypeRace, "enum F/FormTypes.h FormType.Race"),
        KORVANE_FACT(kFormTypeNpc, "enum F/FormTypes.h FormType.NPC"),
        KORVANE_FACT(kFormTypeBodyPartData, "enum F/FormTypes.h FormType.BodyPartData"),
        KORVANE_FACT(kFormTypeImpactDataSet, "enum F/FormTypes.h FormType.ImpactDataSet"),
        KORVANE_FACT(kFormTypeSoundDescriptor, "enum F/FormTypes.h FormType.SoundRecord"),
        KORVANE_FACT(kFormTypeMissileProjectile, "enum F/FormTypes.h FormType.ProjectileMissile"),
        KORVANE_FACT(kFormTypeArrowProjectile, "enum F/FormTypes.h FormType.ProjectileArrow"),
        KORVANE_FACT(AnimationFormType::kActivator, "enum F/FormTypes.h FormType.Activator"),
        KORVANE_FACT(AnimationFormType::kMovableStatic,
                     "enum F/FormTypes.h FormType.MovableStatic"),
        KORVANE_FACT(ActorValue::kNone,
                     "unstated: -1 is the project's own 'no actor value', compared only with "
                     "values the game hands over"),
        KORVANE_FACT(ActorValue::kAlteration, "enum A/ActorValues.h ActorValue.kAlteration"),
        KORVANE_FACT(ActorValue::kConjuration, "enum A/ActorValues.h ActorValue.kConjuration"),
        KORVANE_FACT(ActorValue::kDestruction, "enum A/ActorValues.h ActorValue.kDestruction"),
        KORVANE_FACT(ActorValue::kIllusion, "enum A/ActorValues.h ActorValue.kIllusion"),
        KORVANE_FACT(ActorValue::kRestoration, "enum A/ActorValues.h ActorValue.kRestoration"),
        KORVANE_FACT(ActorValue::kPoisonResist, "enum A/ActorValues.h ActorValue.kPoisonResist"),
        KORVANE_FACT(ActorValue::kFireResist, "enum A/ActorValues.h ActorValue.kResistFire"),
        KORVANE_FACT(ActorValue::kShockResist, "enum A/ActorValues.h ActorValue.kResistShock"),
        KORVANE_FACT(ActorValue::kFrostResist, "enum A/ActorValues.h ActorValue.kResistFrost"),
        KORVANE_FACT(RigNode::kLeftArm, "enum sksevr/skse64/GameReferences.h kNode_LeftWandNode"),
        KORVANE_FACT(RigNode::kRightArm, "enum sksevr/skse64/GameReferences.h kNode_RightWandNode"),
        KORVANE_FACT(RigNode::kHmd, "enum sksevr/skse64/GameReferences.h kNode_HmdNode"),
        KORVANE_FACT(RigNode::kLeftHand, "enum sksevr/skse64/GameReferences.h kNode_LeftHandBone"),
        KORVANE_FACT(RigNode::kRightHand,
                     "enum sksevr/skse64/GameReferences.h kNode_RightHandBone"),
        KORVANE_FACT(RigNode::kEntry55, "enum sksevr/skse64/GameReferences.h kNode_RightCavicle"),
        KORVANE_FACT(MovementState::kWalking, "bit A/ActorState.h ActorState::ActorState1.walking"),
        KORVANE_FACT(MovementState::kRunning, "bit A/ActorState.h ActorState::ActorState1.running"),
        KORVANE_FACT(MovementState::kSprinting,
                     "bit A/ActorState.h ActorState::ActorState1.sprinting"),
        // The extender's ActorState enumeration agrees on sprinting but names 0x40 running and
        // 0x80 walking, the other way round from commonlibvr's bit fields, which are counted.
        KORVANE_FACT(MovementState::kSprinting,
                     "enum sksevr/skse64/GameReferences.h kState_Sprinting"),
        KORVANE_FACT(MovementState::kSeated,
                     "bit A/ActorState.h ActorState::ActorState1.sitSleepState"),
        KORVANE_FACT(ControllerState::kOnGround,
                     "enum H/hkpCharacterState.h hkpCharacterStateType.kOnGround"),
        KORVANE_FACT(ControllerState::kJumping,
                     "enum H/hkpCharacterState.h hkpCharacterStateType.kJumping"),
        KORVANE_FACT(ControllerState::kInAir,
                     "enum H/hkpCharacterState.h hkpCharacterStateType.kInAir"),
        KORVANE_FACT(kArtTypeMagicHitEffect,
                     "enum B/BGSArtObject.h BGSArtObject::ArtType.kMagicHitEffect"),
        KORVANE_FACT(PotionFlag::kFood, "enum A/AlchemyItem.h AlchemyItem::AlchemyFlag.kFoodItem"),
        KORVANE_FACT(PotionFlag::kPoison, "enum A/AlchemyItem.h AlchemyItem::AlchemyFlag.kPoison"),
        KORVANE_FACT(kBodyPartCount,
                     "unstated: the five parts the plugin reads of a race's body part data (torso "
                     "to tail) are its own choice"),
        KORVANE_FACT(BipedSlot::kShield,
                     "enum B/BipedObjects.h BIPED_OBJECTS::BIPED_OBJECT.kShield"),
        KORVANE_FACT(BipedSlot::kFirstWeapon,
                     "enum B/BipedObjects.h BIPED_OBJECTS::BIPED_OBJECT.kOneHandSword"),
        KORVANE_FACT(BipedSlot::kLastWeapon,
                     "enum B/BipedObjects.h BIPED_OBJECTS::BIPED_OBJECT.kCrossbow"),

        // The other plugins' tables.
        KORVANE_FACT(kHiggsInterfaceRequest,
                     "enum other-plugins/higgs/higgsinterface001.cpp kMessage_GetInterface"),
        KORVANE_FACT(kHiggsInterfaceRevision,
                     "unstated: revision 1 is the interface's file name (higgsinterface001.h); the "
                     "number asked with is in its .cpp's call"),
        KORVANE_FACT(
            offsetof(HiggsInterfaceTable, GetBuildNumber) / 8,
            "slot other-plugins/higgs/higgsinterface001.h IHiggsInterface001.GetBuildNumber"),
        KORVANE_FACT(
            offsetof(HiggsInterfaceTable, AddPulledCallback) / 8,
            "slot other-plugins/higgs/higgsinterface001.h IHiggsInterface001.AddPulledCallback"),
        KORVANE_FACT(
            offsetof(HiggsInterfaceTable, AddGrabbedCallback) / 8,
            "slot other-plugins/higgs/higgsinterface001.h IHiggsInterface001.AddGrabbedCallback"),
        KORVANE_FACT(
            offsetof(HiggsInterfaceTable, AddDroppedCallback) / 8,
            "slot other-plugins/higgs/higgsinterface001.h IHiggsInterface001.AddDroppedCallback"),
        KORVANE_FACT(
            offsetof(HiggsInterfaceTable, AddStashedCallback) / 8,
            "slot other-plugins/higgs/higgsinterface001.h IHiggsInterface001.AddStashedCallback"),
        KORVANE_FACT(
            offsetof(HiggsInterfaceTable, AddConsumedCallback) / 8,
            "slot other-plugins/higgs/higgsinterface001.h IHiggsInterface001.AddConsumedCallback"),
        KORVANE_FACT(
            offsetof(HiggsInterfaceTable, AddCollisionCallback) / 8,
            "slot other-plugins/higgs/higgsinterface001.h IHiggsInterface001.AddCollisionCallback"),
        KORVANE_FACT(kVRToolsInitMessage,
                     "constant other-plugins/skyrimvrtools/PapyrusVRAPI.h kPapyrusVR_Message_Init"),
        KORVANE_FACT(offsetof(VRToolsInterfaceTable, IsInitialized) / 8,
                     "slot other-plugins/skyrimvrtools/VRManagerAPI.h VRManagerAPI.IsInitialized"),
        KORVANE_FACT(offsetof(VRToolsInterfaceTable, UpdatePoses) / 8,
                     "slot other-plugins/skyrimvrtools/VRManagerAPI.h VRManagerAPI.UpdatePoses"),
        KORVANE_FACT(offsetof(VRToolsInterfaceTable, RegisterVRButtonListener) / 8,
                     "slot other-plugins/skyrimvrtools/VRManagerAPI.h "
                     "VRManagerAPI.RegisterVRButtonListener"),
        KORVANE_FACT(offsetof(VRToolsInterfaceTable, UnregisterVRButtonListener) / 8,
                     "slot other-plugins/skyrimvrtools/VRManagerAPI.h "
                     "VRManagerAPI.UnregisterVRButtonListener"),
        KORVANE_FACT(offsetof(VRToolsInterfaceTable, RegisterVROverlapListener) / 8,
                     "slot other-plugins/skyrimvrtools/VRManagerAPI.h "
                     "VRManagerAPI.RegisterVROverlapListener"),
        KORVANE_FACT(offsetof(VRToolsInterfaceTable, UnregisterVROverlapListener) / 8,
                     "slot other-plugins/skyrimvrtools/VRManagerAPI.h "
                     "VRManagerAPI.UnregisterVROverlapListener"),
        KORVANE_FACT(offsetof(VRToolsInterfaceTable, RegisterVRHapticListener) / 8,
                     "slot other-plugins/skyrimvrtools/VRManagerAPI.h "
                     "VRManagerAPI.RegisterVRHapticListener"),
        KORVANE_FACT(offsetof(MsvcFunctionImplTable, doCall) / 8,
                     "unstated: MSVC's std::function (its STL's <functional>, noted in the "
                     "reference's README): _Do_call is slot 2"),
        KORVANE_FACT(offsetof(MsvcFunction, impl),
                     "unstated: MSVC's std::function keeps its callable's pointer last, at 56 (the "
                     "reference's README)"),
        KORVANE_FACT(sizeof(MsvcFunction),
                     "unstated: MSVC's x64 std::function is 64 bytes (the reference's README)"),
        KORVANE_FACT(offsetof(VRToolsApi, getOpenVRHook),
                     "unstated: the second of PapyrusVRAPI's two MSVC std::function members, after "
                     "the first's 64 bytes"),

        // Where the plugin finds the game's routines and singletons.
        KORVANE_FACT(GameOffset::kProjectileHitSite,
                     "unstated: the hook site inside the game's projectile update is the project's "
                     "own reading of the game's code; the patch checks its bytes"),
        KORVANE_FACT(GameOffset::kProjectileHitSiteLength,
                     "unstated: the length of the instructions the hook replaces, read from the "
                     "game's code with the site"),
        KORVANE_FACT(
            GameOffset::kProjectileHitResume,
            "unstated: the instruction after the hook site's call, the site plus its length"),
        KORVANE_FACT(GameOffset::kProjectileImpactRoutine,
                     "unstated: the routine the hook site calls, read from the call there"),
        KORVANE_FACT(GameOffset::kPlayerAnimationSlot,
                     "unstated: the receiver slot of the player's animation-event sink table; the "
                     "reference names no VR table slot address for it"),
        KORVANE_FACT(
            GameOffset::kReferenceAnimationSlot,
            "unstated: the receiver slot of a reference's animation-event sink table (as above)"),
        KORVANE_FACT(
            GameOffset::kActorAnimationSlot,
            "unstated: the receiver slot of an actor's animation-event sink table (as above)"),
        KORVANE_FACT(GameOffset::kJumpPatchRoutine,
                     "unstated: the routine whose check the jump patch skips is the project's own "
                     "reading of the game's code"),
        KORVANE_FACT(GameOffset::kJumpPatchSource,
                     "unstated: where in that routine the jump patch starts (+0x38D), read from "
                     "the game's code"),
        KORVANE_FACT(GameOffset::kJumpPatchTarget,
                     "unstated: where the jump lands (+0x3BF), 50 bytes on"),
        KORVANE_FACT(GameOffset::kScriptEventSourceHolderGetSingleton,
                     "address Offsets_VR.h ScriptEventSourceHolder::GetSingleton"),
        KORVANE_FACT(GameOffset::kScriptEventSourceHolderGetSingleton,
                     "address sksevr/skse64/GameEvents.cpp GetEventDispatcherList"),
        KORVANE_FACT(GameOffset::kMenuManagerSingleton, "address Offsets_VR.h UI::Singleton"),
        KORVANE_FACT(GameOffset::kMenuManagerSingleton,
                     "address sksevr/skse64/GameMenus.h g_menuManager"),
        KORVANE_FACT(GameOffset::kMemoryManagerGetSingleton,
                     "address Offsets_VR.h MemoryManager::GetSingleton"),
        KORVANE_FACT(GameOffset::kMemoryManagerAllocate,
                     "address Offsets_VR.h MemoryManager::Allocate"),
        KORVANE_FACT(GameOffset::kMemoryManagerDeallocate,
                     "address Offsets_VR.h MemoryManager::Deallocate"),
        KORVANE_FACT(GameOffset::kFixedStringConstruct,
                     "address Offsets_VR.h BSFixedString::Ctor8"),
        KORVANE_FACT(GameOffset::kFixedStringConstruct, "address sksevr/skse64/gametypes.h ctor"),
        KORVANE_FACT(GameOffset::kFixedStringRelease, "address Offsets_VR.h BSFixedString::Dtor8"),
        KORVANE_FACT(GameOffset::kStackGetPageForFrame,
                     "address sksevr/skse64/PapyrusArgs.h GetOffset"),
        KORVANE_FACT(GameOffset::kStackGetFrameVariable,
                     "address Offsets_VR.h Stack::GetStackFrameVariable"),
        KORVANE_FACT(GameOffset::kNativeFunctionGetParam,
                     "address sksevr/skse64/PapyrusNativeFunctions.h Impl_GetParam"),
        KORVANE_FACT(GameOffset::kNativeFunctionCall,
                     "address Offsets_VR.h NativeFunctionBase::Call"),
        KORVANE_FACT(GameOffset::kNativeFunctionGetSourceFilename,
                     "address sksevr/skse64/PapyrusNativeFunctions.h Impl_Fn10"),
        KORVANE_FACT(GameOffset::kNativeFunctionGetVarNameForStackIndex,
                     "address sksevr/skse64/PapyrusNativeFunctions.h Impl_Fn12"),
        KORVANE_FACT(GameOffset::kIniSettingCollection,
                     "address sksevr/skse64/GameSettings.cpp g_iniSettingCollection"),
        KORVANE_FACT(GameOffset::kIniPrefSettingCollection,
                     "address sksevr/skse64/GameSettings.cpp g_iniPrefSettingCollection"),
        KORVANE_FACT(GameOffset::kGameSettingCollection,
                     "address sksevr/skse64/GameSettings.cpp g_gameSettingCollection"),
        KORVANE_FACT(GameOffset::kPlayerCharacter, "address sksevr/skse64/GameAPI.cpp g_thePlayer"),
        KORVANE_FACT(GameOffset::kPlayerCharacter,
                     "address Offsets_VR.h PlayerCharacter::Singleton"),
        KORVANE_FACT(GameOffset::kDataHandler, "address sksevr/skse64/GameData.cpp g_dataHandler"),
        KORVANE_FACT(GameOffset::kDataHandler, "address Offsets_VR.h TESDataHandler::Singleton"),
        KORVANE_FACT(GameOffset::kProcessLists, "address Offsets_VR.h ProcessLists::Singleton"),
        KORVANE_FACT(GameOffset::kWaterSystem,
                     "unstated: the reference gives the water system no VR address; the project's "
                     "guess is followed only while what lies there reads as the water system"),
        KORVANE_FACT(GameOffset::kTypeTESWaterObject,
                     "address Offsets_VR_RTTI.h RTTI_TESWaterObject"),
        KORVANE_FACT(GameOffset::kLookupFormById,
                     "address sksevr/skse64/GameForms.cpp LookupFormByID"),
        KORVANE_FACT(GameOffset::kLookupReferenceByHandle,
                     "address sksevr/skse64/GameReferences.cpp LookupREFRByHandle"),
        KORVANE_FACT(GameOffset::kCreateReferenceHandle, "address Offsets_VR.h CreateRefHandle"),
        KORVANE_FACT(GameOffset::kLookupActorValueByName,
                     "address sksevr/skse64/GameData.cpp LookupActorValueByName"),
        KORVANE_FACT(GameOffset::kDynamicCast, "address Offsets_VR.h RTDynamicCast"),
        KORVANE_FACT(GameOffset::kTypeTESForm, "address Offsets_VR_RTTI.h RTTI_TESForm"),
        KORVANE_FACT(GameOffset::kTypeTESFullName, "address Offsets_VR_RTTI.h RTTI_TESFullName"),
        KORVANE_FACT(GameOffset::kTypeTESModel, "address Offsets_VR_RTTI.h RTTI_TESModel"),
        KORVANE_FACT(GameOffset::kTypeBSTempEffect, "address Offsets_VR_RTTI.h RTTI_BSTempEffect"),
        KORVANE_FACT(GameOffset::kTypeReferenceEffect,
                     "address Offsets_VR_RTTI.h RTTI_ReferenceEffect"),
        KORVANE_FACT(GameOffset::kTypeModelReferenceEffect,
                     "address Offsets_VR_RTTI.h RTTI_ModelReferenceEffect"),
        KORVANE_FACT(GameOffset::kTypeBGSKeywordForm,
                     "address Offsets_VR_RTTI.h RTTI_BGSKeywordForm"),
        KORVANE_FACT(GameOffset::kTypeBGSMenuDisplayObject,
                     "address Offsets_VR_RTTI.h RTTI_BGSMenuDisplayObject"),
        KORVANE_FACT(GameOffset::kActorIsHostileToActor,
                     "address Offsets_VR.h Actor::GetHostileToActor"),
        KORVANE_FACT(GameOffset::kTypeTESObjectARMO,
                     "address Offsets_VR_RTTI.h RTTI_TESObjectARMO"),
        KORVANE_FACT(GameOffset::kTypeTESAmmo, "address Offsets_VR_RTTI.h RTTI_TESAmmo"),
        KORVANE_FACT(GameOffset::kTypeAlchemyItem, "address Offsets_VR_RTTI.h RTTI_AlchemyItem"),
        KORVANE_FACT(GameOffset::kTypeTESObjectWEAP,
                     "address Offsets_VR_RTTI.h RTTI_TESObjectWEAP"),
        KORVANE_FACT(GameOffset::kTypeTESObjectACTI,
                     "address Offsets_VR_RTTI.h RTTI_TESObjectACTI"),
    };
}

// The simulated game's memory mode: sim/host/game_record_offsets.h.
inline std::vector<Fact> SimulatedGameFacts() {
    namespace records = sim::records;
    // The simulated game has its own constants for many of the offsets the backend reads by, and
    // each set is held against the reference separately. Comparing the two only with each other
    // would miss a mistake made in both: the simulation would write a field at the wrong place,
    // the backend would read it from there, and the tests would pass. So an offset used on both
    // sides needs an entry here and one in BackendFacts, as TESForm.formID has. Fields taken over
    // from a base are cited from the header that declares them: ModelReferenceEffect's effectID
    // comes from BSTempEffect.h and its target from ReferenceEffect.h.
    return {
        KORVANE_FACT(records::TESForm::formID, "field T/TESForm.h TESForm.formID"),
        KORVANE_FACT(records::TESForm::formType, "field T/TESForm.h TESForm.formType"),
        KORVANE_FACT(records::TESFullName::fullName, "field T/TESFullName.h TESFullName.fullName"),
        KORVANE_FACT(records::TESModel::model, "field T/TESModel.h TESModel.model"),
        KORVANE_FACT(records::BGSKeywordForm::keywords,
                     "field B/BGSKeywordForm.h BGSKeywordForm.keywords"),
        KORVANE_FACT(records::BGSKeywordForm::numKeywords,
                     "field B/BGSKeywordForm.h BGSKeywordForm.numKeywords"),
        KORVANE_FACT(records::BGSMenuDisplayObject::menuDispObject,
                     "field B/BGSMenuDisplayObject.h BGSMenuDisplayObject.menuDispObject"),
        KORVANE_FACT(records::MagicItem::effects, "field M/MagicItem.h MagicItem.effects"),
        KORVANE_FACT(records::MagicItem::GetSpellType, "slot M/MagicItem.h MagicItem.GetSpellType"),
        KORVANE_FACT(records::MagicItem::GetCastingType,
                     "slot M/MagicItem.h MagicItem.GetCastingType"),
        KORVANE_FACT(records::MagicItem::GetDelivery, "slot M/MagicItem.h MagicItem.GetDelivery"),
        KORVANE_FACT(records::Effect::baseEffect, "field E/Effect.h Effect.baseEffect"),
        KORVANE_FACT(records::Effect::kSize, "size E/Effect.h Effect"),
        KORVANE_FACT(records::EffectSetting::flags,
                     "field E/EffectSetting.h EffectSetting.data + field E/EffectSetting.h "
                     "EffectSettingData.flags"),
        KORVANE_FACT(records::EffectSetting::associatedSkill,
                     "field E/EffectSetting.h EffectSetting.data + field E/EffectSetting.h "
                     "EffectSettingData.associatedSkill"),
        KORVANE_FACT(records::EffectSetting::resistVariable,
                     "field E/EffectSetting.h EffectSetting.data + field E/EffectSetting.h "
                     "EffectSettingData.resistVariable"),
        KORVANE_FACT(records::EffectSetting::archetype,
                     "field E/EffectSetting.h EffectSetting.data + field E/EffectSetting.h "
                     "EffectSettingData.archetype"),
        KORVANE_FACT(records::EffectSetting::primaryAV,
                     "field E/EffectSetting.h EffectSetting.data + field E/EffectSetting.h "
                     "EffectSettingData.primaryAV"),
        KORVANE_FACT(records::TESRace::bodyPartData, "field T/TESRace.h TESRace.bodyPartData"),
        KORVANE_FACT(records::BGSBodyPartData::parts,
                     "field B/BGSBodyPartData.h BGSBodyPartData.parts"),
        KORVANE_FACT(records::BGSBodyPart::nodeName,
                     "field B/BGSBodyPartData.h BGSBodyPart.nodeName"),
        KORVANE_FACT(records::BGSBodyPart::partName,
                     "field B/BGSBodyPartData.h BGSBodyPart.partName"),
        KORVANE_FACT(records::BGSBodyPart::kSize, "size B/BGSBodyPartData.h BGSBodyPart"),
        KORVANE_FACT(records::TESObjectWEAP::animationType,
                     "field T/TESObjectWEAP.h TESObjectWEAP.weaponData + field T/TESObjectWEAP.h "
                     "TESObjectWEAP::Data.animationType"),
        KORVANE_FACT(records::BGSExplosion::formEnchanting,
                     "base B/BGSExplosion.h BGSExplosion.TESEnchantableForm + field "
                     "T/TESEnchantableForm.h TESEnchantableForm.formEnchanting"),
        KORVANE_FACT(records::BGSExplosion::sound1,
                     "field B/BGSExplosion.h BGSExplosion.data + field B/BGSExplosion.h "
                     "BGSExplosionData.sound1"),
        KORVANE_FACT(records::BGSExplosion::sound2,
                     "field B/BGSExplosion.h BGSExplosion.data + field B/BGSExplosion.h "
                     "BGSExplosionData.sound2"),
        KORVANE_FACT(records::BGSExplosion::impactDataSet,
                     "field B/BGSExplosion.h BGSExplosion.data + field B/BGSExplosion.h "
                     "BGSExplosionData.impactDataSet"),
        KORVANE_FACT(records::BGSExplosion::damage,
                     "field B/BGSExplosion.h BGSExplosion.data + field B/BGSExplosion.h "
                     "BGSExplosionData.damage"),
        KORVANE_FACT(
            records::BGSHazard::spell,
            "field B/BGSHazard.h BGSHazard.data + field B/BGSHazard.h BGSHazardData.spell"),
        KORVANE_FACT(
            records::BGSHazard::impactDataSet,
            "field B/BGSHazard.h BGSHazard.data + field B/BGSHazard.h BGSHazardData.impactDataSet"),
        KORVANE_FACT(records::Projectile::impacts, "field P/Projectile.h Projectile.impacts"),
        KORVANE_FACT(records::Projectile::shooter, "field P/Projectile.h Projectile.shooter"),
        KORVANE_FACT(records::Projectile::spell, "field P/Projectile.h Projectile.spell"),
        KORVANE_FACT(records::Projectile::castingSource,
                     "field P/Projectile.h Projectile.castingSource"),
        KORVANE_FACT(records::Projectile::weaponSource,
                     "field P/Projectile.h Projectile.weaponSource"),
        KORVANE_FACT(records::ImpactData::material,
                     "field P/Projectile.h Projectile::ImpactData.material"),
        KORVANE_FACT(records::ImpactData::damageRootNode,
                     "field P/Projectile.h Projectile::ImpactData.damageRootNode"),
        KORVANE_FACT(records::ImpactData::kSize, "size P/Projectile.h Projectile::ImpactData"),
        KORVANE_FACT(records::BGSMaterialType::havokImpactDataSet,
                     "field B/BGSMaterialType.h BGSMaterialType.havokImpactDataSet"),
        KORVANE_FACT(records::TESObjectREFR::objectReference,
                     "field T/TESObjectREFR.h TESObjectREFR.data + field T/TESObjectREFR.h "
                     "OBJ_REFR.objectReference"),
        KORVANE_FACT(records::TESObjectREFR::location,
                     "field T/TESObjectREFR.h TESObjectREFR.data + field T/TESObjectREFR.h "
                     "OBJ_REFR.location"),
        KORVANE_FACT(records::TESObjectREFR::parentCell,
                     "field T/TESObjectREFR.h TESObjectREFR.parentCell"),
        KORVANE_FACT(records::TESObjectREFR::loadedData,
                     "field T/TESObjectREFR.h TESObjectREFR.loadedData"),
        KORVANE_FACT(records::TESObjectREFR::extraListPresence,
                     "field T/TESObjectREFR.h TESObjectREFR.extraList + field E/ExtraDataList.h "
                     "ExtraDataList._extraData + layout E/ExtraDataList.h BaseExtraList.presence"),
        KORVANE_FACT(records::TESObjectREFR::handleRefObject,
                     "base T/TESObjectREFR.h TESObjectREFR.BSHandleRefObject"),
        KORVANE_FACT(records::BSHandleRefObject::refCount,
                     "field N/NiRefObject.h NiRefObject._refCount"),
        KORVANE_FACT(records::BSHandleRefObject::kRefCountMask,
                     "enum B/BSHandleRefObject.h kRefCountMask"),
        KORVANE_FACT(records::BSHandleRefObject::kHandleValid,
                     "enum B/BSHandleRefObject.h kHandleValid"),
        KORVANE_FACT(records::BSHandleRefObject::DeleteThis,
                     "slot N/NiRefObject.h NiRefObject.DeleteThis"),
        KORVANE_FACT(records::LOADED_REF_DATA::data3D,
                     "field T/TESObjectREFR.h LOADED_REF_DATA.data3D"),
        KORVANE_FACT(records::ExtraDataType::kInteraction,
                     "enum E/ExtraDataTypes.h ExtraDataType.kInteraction"),
        KORVANE_FACT(records::Actor::actorValueOwner, "base A/Actor.h Actor.ActorValueOwner"),
        KORVANE_FACT(
            records::Actor::actorState1,
            "base A/Actor.h Actor.ActorState + field A/ActorState.h ActorState.actorState1"),
        KORVANE_FACT(records::Actor::currentProcess, "field A/Actor.h Actor.currentProcess"),
        KORVANE_FACT(records::Actor::selectedSpells, "field A/Actor.h Actor.selectedSpells"),
        KORVANE_FACT(records::Actor::race, "field A/Actor.h Actor.race"),
        KORVANE_FACT(records::Actor::boolFlags, "field A/Actor.h Actor.boolFlags"),
        KORVANE_FACT(records::Actor::kUnderwater, "enum A/Actor.h Actor::BOOL_FLAGS.kUnderwater"),
        KORVANE_FACT(records::ActorValueOwnerSlot::GetActorValue,
                     "slot A/ActorValueOwner.h ActorValueOwner.GetActorValue"),
        KORVANE_FACT(records::ActorValueOwnerSlot::GetPermanentActorValue,
                     "slot A/ActorValueOwner.h ActorValueOwner.GetPermanentActorValue"),
        KORVANE_FACT(records::PlayerCharacterVR::nodes,
                     "field sksevr/skse64/GameReferences.h PlayerCharacter.unk3F0"),
        KORVANE_FACT(records::PlayerCharacterVR::kNodeCount,
                     "enum sksevr/skse64/GameReferences.h kNode_Num"),
        KORVANE_FACT(records::AIProcess::middleHigh, "field A/AIProcess.h AIProcess.middleHigh"),
        KORVANE_FACT(records::AIProcess::equippedObjects,
                     "field A/AIProcess.h AIProcess.equippedObjects"),
        KORVANE_FACT(records::MiddleHighProcessData::occupiedFurniture,
                     "field M/MiddleHighProcessData.h MiddleHighProcessData.occupiedFurniture"),
        KORVANE_FACT(records::MiddleHighProcessData::charController,
                     "field M/MiddleHighProcessData.h MiddleHighProcessData.charController"),
        KORVANE_FACT(records::bhkCharacterController::contextCurrentState,
                     "field B/bhkCharacterController.h bhkCharacterController.context + field "
                     "H/hkpCharacterContext.h hkpCharacterContext.currentState"),
        KORVANE_FACT(records::NiAVObjectVR::name, "field N/NiObjectNET.h NiObjectNET.name"),
        KORVANE_FACT(records::NiAVObjectVR::parent, "field N/NiAVObject.h NiAVObject.parent"),
        KORVANE_FACT(
            records::NiAVObjectVR::worldRotate,
            "field N/NiAVObject.h NiAVObject.world + field N/NiTransform.h NiTransform.rotate"),
        KORVANE_FACT(
            records::NiAVObjectVR::worldTranslate,
            "field N/NiAVObject.h NiAVObject.world + field N/NiTransform.h NiTransform.translate"),
        KORVANE_FACT(records::NiSlot::AsNode, "slot N/NiObject.h NiObject.AsNode"),
        KORVANE_FACT(records::NiSlot::GetObjectByName,
                     "slot N/NiAVObject.h NiAVObject.GetObjectByName"),
        KORVANE_FACT(records::NiSlot::GetObjectByName,
                     "slot sksevr/skse64/NiObjects.h NiAVObject.GetObjectByName"),
        KORVANE_FACT(records::TESObjectCELL::kTypeDescriptor,
                     "address Offsets_VR_RTTI.h RTTI_TESObjectCELL"),
        KORVANE_FACT(records::TESObjectCELL::references,
                     "field T/TESObjectCELL.h TESObjectCELL.references"),
        KORVANE_FACT(records::BSTScatterTable::capacity,
                     "field B/BSTHashMap.h BSTScatterTable._capacity"),
        KORVANE_FACT(records::BSTScatterTable::entries,
                     "field B/BSTHashMap.h BSTScatterTable._allocator + field B/BSTHashMap.h "
                     "BSTScatterTableHeapAllocator._entries"),
        KORVANE_FACT(records::BSTArray::data, "field B/BSTArray.h BSTArrayHeapAllocator._data"),
        KORVANE_FACT(records::BSTArray::capacity,
                     "field B/BSTArray.h BSTArrayHeapAllocator._capacity"),
        KORVANE_FACT(
            records::BSTArray::size,
            "size B/BSTArray.h BSTArrayHeapAllocator + field B/BSTArray.h BSTArrayBase._size"),
        KORVANE_FACT(records::TESWaterSystem::waterObjects,
                     "field T/TESWaterSystem.h TESWaterSystem.waterObjects"),
        KORVANE_FACT(records::TESWaterObject::multiBounds,
                     "field T/TESWaterObject.h TESWaterObject.multiBounds"),
        KORVANE_FACT(records::TESWaterObject::kSize, "size T/TESWaterObject.h TESWaterObject"),
        KORVANE_FACT(records::CompleteObjectLocator::signature,
                     "field RTTI.h CompleteObjectLocator.signature"),
        KORVANE_FACT(records::CompleteObjectLocator::typeDescriptor,
                     "field RTTI.h CompleteObjectLocator.typeDescriptor"),
        KORVANE_FACT(records::CompleteObjectLocator::kSize, "size RTTI.h CompleteObjectLocator"),
        KORVANE_FACT(records::CompleteObjectLocator::kSignatureX64,
                     "enum RTTI.h CompleteObjectLocator::Signature.x64"),
        KORVANE_FACT(records::BSMultiBoundAABB::center,
                     "field B/BSMultiBoundAABB.h BSMultiBoundAABB.center"),
        KORVANE_FACT(records::BSMultiBoundAABB::size,
                     "field B/BSMultiBoundAABB.h BSMultiBoundAABB.size"),
        KORVANE_FACT(records::ProcessLists::magicEffects,
                     "field P/ProcessLists.h ProcessLists.magicEffects"),
        KORVANE_FACT(records::ProcessLists::magicEffectsLock,
                     "field P/ProcessLists.h ProcessLists.magicEffectsLock"),
        KORVANE_FACT(records::ModelReferenceEffect::effectID,
                     "field B/BSTempEffect.h BSTempEffect.effectID"),
        KORVANE_FACT(records::ModelReferenceEffect::target,
                     "field R/ReferenceEffect.h ReferenceEffect.target"),
        KORVANE_FACT(records::ModelReferenceEffect::aimAtTarget,
                     "field R/ReferenceEffect.h ReferenceEffect.aimAtTarget"),
        KORVANE_FACT(records::ModelReferenceEffect::finished,
                     "field R/ReferenceEffect.h ReferenceEffect.finished"),
        KORVANE_FACT(records::ModelReferenceEffect::artObject,
                     "field M/ModelReferenceEffect.h ModelReferenceEffect.artObject"),
        KORVANE_FACT(records::BGSArtObject::artType,
                     "field B/BGSArtObject.h BGSArtObject.data + field B/BGSArtObject.h "
                     "BGSArtObject::Data.artType"),
        KORVANE_FACT(records::DataHandler::loadedModCount,
                     "field sksevr/skse64/GameData.h DataHandler.modList + field "
                     "sksevr/skse64/GameData.h ModList.loadedModCount"),
        KORVANE_FACT(records::DataHandler::loadedMods,
                     "field sksevr/skse64/GameData.h DataHandler.modList + field "
                     "sksevr/skse64/GameData.h ModList.loadedMods"),
        KORVANE_FACT(records::DataHandler::kModsMax,
                     "count sksevr/skse64/GameData.h ModList.loadedMods"),
        KORVANE_FACT(records::ModInfo::name, "field sksevr/skse64/GameData.h ModInfo.name"),
        KORVANE_FACT(records::ModInfo::modIndex, "field sksevr/skse64/GameData.h ModInfo.modIndex"),
        KORVANE_FACT(records::TESObjectARMO::bipedObjectSlots,
                     "base T/TESObjectARMO.h TESObjectARMO.BGSBipedObjectForm + field "
                     "B/BGSBipedObjectForm.h BGSBipedObjectForm.bipedModelData + field "
                     "B/BGSBipedObjectForm.h BIPED_MODEL.bipedObjectSlots"),
        KORVANE_FACT(records::AlchemyItem::flags,
                     "field A/AlchemyItem.h AlchemyItem.data + field A/AlchemyItem.h "
                     "AlchemyItem::Data.flags"),
        KORVANE_FACT(
            records::ActorEquipment::actorState2,
            "base A/Actor.h Actor.ActorState + field A/ActorState.h ActorState.actorState2"),
        KORVANE_FACT(records::ActorEquipment::kWantBlocking,
                     "bit A/ActorState.h ActorState::ActorState2.wantBlocking"),
        KORVANE_FACT(records::ActorEquipment::biped, "field A/Actor.h Actor.biped"),
        KORVANE_FACT(records::ActorEquipment::animationEventSink,
                     "base T/TESObjectREFR.h TESObjectREFR.BSTEventSink<BSAnimationGraphEvent>"),
        KORVANE_FACT(records::ActorEquipment::animationGraphHolder,
                     "base T/TESObjectREFR.h TESObjectREFR.IAnimationGraphManagerHolder"),
        KORVANE_FACT(records::BipedAnim::objects, "field B/BipedAnim.h BipedAnim.objects"),
        KORVANE_FACT(records::BipedAnim::kObjectSize, "size B/BipedAnim.h BIPOBJECT"),
        KORVANE_FACT(records::BipedAnim::item, "field B/BipedAnim.h BIPOBJECT.item"),
        KORVANE_FACT(records::BipedAnim::partClone, "field B/BipedAnim.h BIPOBJECT.partClone"),
        KORVANE_FACT(records::BipedAnim::kTotal,
                     "enum B/BipedObjects.h BIPED_OBJECTS::BIPED_OBJECT.kTotal"),
        KORVANE_FACT(records::TESFormSlot::GetPlayable, "slot T/TESForm.h TESForm.GetPlayable"),
        KORVANE_FACT(records::IAnimationGraphManagerHolderSlot::GetGraphVariableImpl3,
                     "slot I/IAnimationGraphManagerHolder.h "
                     "IAnimationGraphManagerHolder.GetGraphVariableImpl3"),
    };
}

// A name the plugin hands the platform as text, and the declaration of the reference that gives it
// (`name = "text"`).
struct TextFact {
    // The constant's name, typed by hand because no macro spells it out here. Renaming the
    // constant breaks the build at the text beside it but leaves this string as it was, so both
    // have to be changed together. As in Fact, the members are filled by position, and since all
    // four are string views, two of them swapped would still compile.
    std::string_view name;
    // The text the plugin is compiled with, taken from the constant itself and not typed again, so
    // that a changed constant reaches the comparison. The view does not copy the characters, so
    // the constant must outlive the list.
    std::string_view text;
    // The header's path alone, starting at one of the reference's top folders. Unlike Fact::source
    // it has no kind word in front and cannot hold several terms, so the two cannot be taken apart
    // by the same code.
    std::string_view path;
    // The bare name that stands before the equals sign in that header. The quoted text after it is
    // what must equal the text above, character for character, since a version string has no
    // notion of being nearly right.
    std::string_view declaration;
};

// Kept apart from the number lists because a Fact can hold only an integer, and because a text is
// found by a declaration's name and not worked out from terms. An entry added here is written out
// in full, in the order name, text, path, declaration.
inline std::vector<TextFact> TextFacts() {
    // OpenVR gives out an interface by its version string, and that string decides which table of
    // functions the caller gets. The string therefore has to come from the same header as the
    // table layout the plugin calls through; with a string from another release, a call could land
    // in the wrong slot. That is why the path names one particular OpenVR header.
    return {
        {"kVRSystemInterfaceVersion", kVRSystemInterfaceVersion, "sksevr/skse64/openvr_1_0_12.h",
         "IVRSystem_Version"},
    };
}

#undef KORVANE_FACT

}  // namespace SkyrimVR_Korvane::reference
