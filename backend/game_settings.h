#pragma once

// The game's settings read where the game keeps them: the game settings in their collection's
// map, the initialisation settings in the two INI collections' lists (backend/game_layouts.h).

#include <cstdint>
#include <optional>

#include "backend/game_layouts.h"

namespace SkyrimVR_Korvane::backend {

// A setting's value as a number, by the first letter of its name as the game types settings
// (b bool, i integer, f float, r and a identifiers); empty for a string or an
// unknown type.
std::optional<double> SettingNumber(const Setting& setting);

// The setting of that name (letter case ignored, as the game compares names) in an INI
// collection's list, or in the game settings' map through the map's own GetBucket and Compare
// slots; null when absent.
const Setting* FindSetting(const SettingCollectionList* collection, const char* name);
const Setting* FindSetting(const SettingCollectionMap* collection, const char* name);

// "fActorSwimBreathBase" and friends: the game setting as a number, -1.0 when missing.
double ReadGameSetting(uintptr_t imageBase, const char* name);
// "bLeftHandedMode:VRInput" and friends: the INI collection first, then the INI preferences,
// -1.0 when missing.
double ReadIniSetting(uintptr_t imageBase, const char* name);

}  // namespace SkyrimVR_Korvane::backend
