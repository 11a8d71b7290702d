#pragma once

#include <string>
#include <vector>

#include "link/effect_description.h"

namespace SkyrimVR_Korvane {

// The effect descriptions fetched from the player service, one per process, keyed by name in
// ascending byte order. Each operation holds the cache lock for its whole duration; the link
// thread may take it while holding the link lock, never the other way round.

// Puts a new, empty description under `name`, replacing whatever was there.
void SeedEffectCache(const std::string& name);
// Puts a copy of `description` under its own uuid, replacing whatever was there.
void StoreCachedEffect(const EffectDescription& description);
// The names in the cache, in ascending byte order.
std::vector<std::string> CachedEffectNames();
// A copy of the description under `name`; when there is none, an empty one is put there first.
EffectDescription GetCachedEffect(const std::string& name);

}  // namespace SkyrimVR_Korvane
