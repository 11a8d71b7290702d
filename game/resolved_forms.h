#pragma once

#include <atomic>
#include <cstdint>

#include "host/host_views.h"

namespace SkyrimVR_Korvane {

// Forms that feedback code recognises but whose identity is known only once the game data has
// loaded: the load indexes of four optional plug-ins and nine keywords. Until ResolveGameForms
// runs, the defaults below hold. Each entry is one word, written once on the host's thread and
// read afterwards without a lock from any thread.

// "WeaponThrowVR.esp"; 999 (matching no load index) unless loaded at a valid index (1 to 254).
extern std::atomic<int32_t> ThrowingModIndex;
// "Simple Realistic Archery VR.esp" loaded at a valid index.
extern std::atomic<bool> ArcheryModPresent;
// "Dragonborn.esm" and "Dawnguard.esm": the index as found, whatever it is.
extern std::atomic<uint8_t> DragonbornIndex;
extern std::atomic<uint8_t> DawnguardIndex;

// Keyword forms; null until resolved, and null when the game has no keyword at that identifier.
extern std::atomic<FormHandle> PoisonKeyword;
extern std::atomic<FormHandle> ShieldKeyword;
extern std::atomic<FormHandle> CuirassKeyword;
extern std::atomic<FormHandle> HelmetKeyword;
extern std::atomic<FormHandle> GauntletsKeyword;
extern std::atomic<FormHandle> BodyClothingKeyword;
extern std::atomic<FormHandle> HeadClothingKeyword;
extern std::atomic<FormHandle> ArmorSpellKeyword;

// Fills the table from the host. Runs once per process: the first call as the game data loads
// does the lookups, later calls do nothing.
void ResolveGameForms();

// A form of the Dragonborn or Dawnguard plug-in by its number within the plug-in, at the index
// the table holds now.
FormId DragonbornFormId(uint32_t localId);
FormId DawnguardFormId(uint32_t localId);

// The host's keyword test against a resolved keyword entry; an unresolved keyword never matches.
bool CarriesKeyword(FormHandle form, const std::atomic<FormHandle>& keyword);

}  // namespace SkyrimVR_Korvane
