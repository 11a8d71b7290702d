#pragma once

#include <cstdint>

#include "host/host_context.h"

namespace SkyrimVR_Korvane {

// Where the plugin changes the game's code and what of the game it calls or reads, as offsets into
// the game executable's image of the supported runtime (older runtimes are refused at the query).
// The host reports the image base.
namespace GameOffset {
// The 27 bytes that prepare the six arguments of the projectile-impact call and make it.
inline constexpr uintptr_t kProjectileHitSite = 0x777E2A;
inline constexpr uintptr_t kProjectileHitSiteLength = 0x1B;
// The first instruction after that call.
inline constexpr uintptr_t kProjectileHitResume = kProjectileHitSite + kProjectileHitSiteLength;
// The game's projectile-impact routine, which the site calls.
inline constexpr uintptr_t kProjectileImpactRoutine = 0x77E4E0;
// Routine slots of the animation-event receivers.
inline constexpr uintptr_t kPlayerAnimationSlot = 0x16E2BF8;     // slot A
inline constexpr uintptr_t kReferenceAnimationSlot = 0x15E1D50;  // slot B
inline constexpr uintptr_t kActorAnimationSlot = 0x16D7780;      // slot C
// A game routine whose 50 bytes from +0x38D are jumped over.
inline constexpr uintptr_t kJumpPatchRoutine = 0x127B460;
inline constexpr uintptr_t kJumpPatchSource = kJumpPatchRoutine + 0x38D;
inline constexpr uintptr_t kJumpPatchTarget = kJumpPatchRoutine + 0x3BF;

// The game's event sources: the routine that answers the script event source holder (commonlibvr
// Offsets_VR.h ScriptEventSourceHolder::GetSingleton; sksevr GameEvents.cpp
// GetEventDispatcherList) and the cell holding the menu manager (commonlibvr Offsets_VR.h
// UI::Singleton; sksevr GameMenus.h g_menuManager).
inline constexpr uintptr_t kScriptEventSourceHolderGetSingleton = 0x1964C0;
inline constexpr uintptr_t kMenuManagerSingleton = 0x1F83200;
// The game's heap, on which the sources' sink arrays grow (commonlibvr Offsets_VR.h
// MemoryManager::GetSingleton, Allocate, Deallocate).
inline constexpr uintptr_t kMemoryManagerGetSingleton = 0x10D590;
inline constexpr uintptr_t kMemoryManagerAllocate = 0xC3D0E0;
inline constexpr uintptr_t kMemoryManagerDeallocate = 0xC3D3E0;

// The game's string cache: BSFixedString's constructor from a text and its release
// (sksevr gametypes.h StringCache::Ref ctor / Release; commonlibvr Offsets_VR.h
// BSFixedString::Ctor8 / Dtor8).
inline constexpr uintptr_t kFixedStringConstruct = 0xC6DB20;
inline constexpr uintptr_t kFixedStringRelease = 0xC6DC70;

// The script machine: a frame's page and its arguments (sksevr PapyrusArgs.h VMArgList::GetOffset
// and VMArgList::Get; commonlibvr Offsets_VR.h Stack::GetStackFrameVariable).
inline constexpr uintptr_t kStackGetPageForFrame = 0x129A6C0;
inline constexpr uintptr_t kStackGetFrameVariable = 0x129A720;
// NativeFunctionBase's own routines for the slots a native function shares with every other
// (sksevr PapyrusNativeFunctions.h Impl_GetParam, Impl_Invoke, Impl_Fn10, Impl_Fn12; commonlibvr
// Offsets_VR.h NF_util::NativeFunctionBase::Call).
inline constexpr uintptr_t kNativeFunctionGetParam = 0x129DC10;
inline constexpr uintptr_t kNativeFunctionCall = 0x129DD90;
inline constexpr uintptr_t kNativeFunctionGetSourceFilename = 0x129DCF0;
inline constexpr uintptr_t kNativeFunctionGetVarNameForStackIndex = 0x129DD10;

// The setting collections: each address holds a pointer to the collection (sksevr
// GameSettings.cpp g_iniSettingCollection, g_iniPrefSettingCollection, g_gameSettingCollection).
inline constexpr uintptr_t kIniSettingCollection = 0x3175FE0;
inline constexpr uintptr_t kIniPrefSettingCollection = 0x30C3B18;
inline constexpr uintptr_t kGameSettingCollection = 0x2F8A780;

// What the built-in backend reads of the world: singletons (each address holds a pointer to the
// object) and the game's functions it calls.
// PlayerCharacter (sksevr GameAPI.cpp g_thePlayer; commonlibvr Offsets_VR.h PlayerCharacter).
inline constexpr uintptr_t kPlayerCharacter = 0x2FEB9F0;
// DataHandler (sksevr GameData.cpp g_dataHandler; commonlibvr Offsets_VR.h TESDataHandler).
inline constexpr uintptr_t kDataHandler = 0x1F82AD8;
// ProcessLists (commonlibvr Offsets_VR.h ProcessLists::Singleton).
inline constexpr uintptr_t kProcessLists = 0x1F831B0;
// TESWaterSystem: the reference gives no VR address (commonlibvr T/TESWaterSystem.h has only
// the flat builds' IDs 514290 / 400450; the system has no table, so no type information of its
// own). This is the project's own guess until a player's game confirms it: the backend follows
// it only while what lies there reads as the water system, its objects each of type
// TESWaterObject by the game's own type information (below).
inline constexpr uintptr_t kWaterSystem = 0x2FEB6E0;
// TESWaterObject's type descriptor (commonlibvr Offsets_VR_RTTI.h RTTI_TESWaterObject).
inline constexpr uintptr_t kTypeTESWaterObject = 0x1EFB5B0;
// TESForm* LookupFormByID(uint32) (sksevr GameForms.cpp).
inline constexpr uintptr_t kLookupFormById = 0x1A3F60;
// bool LookupREFRByHandle(uint32& handle, NiPointer<TESObjectREFR>& out) (sksevr
// GameReferences.cpp).
inline constexpr uintptr_t kLookupReferenceByHandle = 0x143050;
// uint32* CreateRefHandle(uint32* handle, TESObjectREFR* reference) (commonlibvr Offsets_VR.h
// CreateRefHandle).
inline constexpr uintptr_t kCreateReferenceHandle = 0x1428A0;
// uint32 LookupActorValueByName(const char*) (sksevr GameData.cpp).
inline constexpr uintptr_t kLookupActorValueByName = 0x3F0E00;
// void* RTDynamicCast(void* object, int32 vfDelta, void* from, void* to, int32 isReference)
// (commonlibvr Offsets_VR.h RTDynamicCast) and the type descriptors it is handed
// (commonlibvr Offsets_VR_RTTI.h).
inline constexpr uintptr_t kDynamicCast = 0x138BABA;
inline constexpr uintptr_t kTypeTESForm = 0x1ED6D20;
inline constexpr uintptr_t kTypePlayerCharacter = 0x1F07958;
inline constexpr uintptr_t kTypeTESFullName = 0x1ED6DF0;
inline constexpr uintptr_t kTypeTESModel = 0x1ED6E70;
inline constexpr uintptr_t kTypeBSTempEffect = 0x1EF4D28;
inline constexpr uintptr_t kTypeReferenceEffect = 0x1F00AC8;
inline constexpr uintptr_t kTypeModelReferenceEffect = 0x1F00A98;
inline constexpr uintptr_t kTypeBGSKeywordForm = 0x1ED6E18;
inline constexpr uintptr_t kTypeBGSMenuDisplayObject = 0x1ED75B8;
// bool Actor::IsHostileToActor(Actor* other), the explosion gate the backend asks of the player
// (commonlibvr Offsets_VR.h Actor::GetHostileToActor; src/RE/A/Actor.cpp IsHostileToActor).
inline constexpr uintptr_t kActorIsHostileToActor = 0x5F0560;
// The type descriptors of the equipment and activator reads (commonlibvr Offsets_VR_RTTI.h;
// sksevr GameRTTI.inl agrees).
inline constexpr uintptr_t kTypeTESObjectARMO = 0x1EDB340;
inline constexpr uintptr_t kTypeTESAmmo = 0x1ED9708;
inline constexpr uintptr_t kTypeAlchemyItem = 0x1ED6D60;
inline constexpr uintptr_t kTypeTESObjectWEAP = 0x1EDAA78;
inline constexpr uintptr_t kTypeTESObjectACTI = 0x1EDAAC0;
}  // namespace GameOffset

// The address of a game location in this run: the image base plus its offset.
inline uintptr_t GameAddress(uintptr_t offset) {
    return Host().GetImageBase() + offset;
}

}  // namespace SkyrimVR_Korvane
