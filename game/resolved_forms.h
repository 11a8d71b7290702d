#pragma once

#include <cstdint>

#include "host/host_views.h"

namespace SkyrimVR_Korvane {

// Forms that feedback code recognises but whose identity is known only once the game data has
// loaded: the load indexes of four optional plug-ins and eight keywords. They live in the
// knowledge snapshot (game/game_knowledge.h); until ResolveGameForms runs, its defaults hold.

// Looks the forms up in the host and publishes them in one snapshot. Runs once per process: the
// first call as the game data loads does the lookups, later calls do nothing.
void ResolveGameForms();

// A form of the Dragonborn or Dawnguard plug-in by its number within the plug-in, at the index
// the snapshot holds now.
FormId DragonbornFormId(uint32_t localId);
FormId DawnguardFormId(uint32_t localId);

// The host's keyword test against a resolved keyword; an unresolved (null) keyword never matches.
bool CarriesKeyword(FormHandle form, FormHandle keyword);

}  // namespace SkyrimVR_Korvane
