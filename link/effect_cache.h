#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "link/effect_description.h"

namespace SkyrimVR_Korvane {

// The effect descriptions fetched from the player service, one per process, keyed by name in
// ascending byte order. Each operation holds the cache lock for its whole duration; the link
// thread takes it while it handles the service's answers, and holds no other lock meanwhile.
//
// The names seeded at start and the names with a description the plugin asked for are always
// kept; names played before they were described are bounded (below). Descriptions filed under names
// the plugin never asked for are bounded, in number and in bytes: the player service cannot grow
// the cache without end.
inline constexpr size_t kMaxUnaskedCacheEntries = 256;
inline constexpr size_t kMaxUnaskedCacheBytes = size_t{4} << 20;
// Names played but never described are kept up to this many: past it the oldest is forgotten, so
// a script that plays ever-new names cannot grow the cache. Each is asked of the service once
// while it is kept; a described name is kept for good.
inline constexpr size_t kMaxUndescribedPlayedNames = 1024;

// Puts a new, empty description under `name`, replacing whatever was there.
void SeedEffectCache(const std::string& name);
// Puts a copy of `description` under its own uuid, replacing whatever was there. False (nothing
// stored) when the uuid is a name the plugin never asked for and the unasked entries are at their
// bound.
bool StoreCachedEffect(const EffectDescription& description);
// The names in the cache, in ascending byte order.
std::vector<std::string> CachedEffectNames();
// A copy of the description under `name`; when there is none, an empty one is put there first.
// `askService`, when given, is set when the service should be asked for the name: the empty
// entry was put there by this or an earlier call and no request for it has been queued yet.
EffectDescription GetCachedEffect(const std::string& name, bool* askService = nullptr);
// The texts a directed play sends, kept beside their description: the same effect played from
// the same side is written once, not on every play. Keys run below kDirectedTextKeys; the texts
// kept take at most kMaxDirectedTextBytes together, a text at most a 64th of that.
inline constexpr size_t kDirectedTextKeys = 27;
inline constexpr size_t kMaxDirectedTextBytes = size_t{1} << 20;
// The text `write` makes of the description under `name` for `key` (one key, one way of turning
// it): the one kept from an earlier play while the description is unchanged, else written now,
// under the cache lock (what `write` throws goes to the caller, and nothing is kept). Finds or
// puts the entry, and sets `askService`, as GetCachedEffect does.
std::string DirectedEffectText(const std::string& name, size_t key, bool* askService,
                               const std::function<std::string(const EffectDescription&)>& write);
// The request for `name` has been queued (or can never be): GetCachedEffect stops asking for it.
void NoteSeekQueued(const std::string& name);
// Bytes the descriptions under names the plugin never asked for take, as the bound counts them.
size_t UnaskedCacheBytes();

}  // namespace SkyrimVR_Korvane
