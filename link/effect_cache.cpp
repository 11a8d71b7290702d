#include "link/effect_cache.h"

#include <map>
#include <mutex>

namespace SkyrimVR_Korvane {
namespace {

struct CacheEntry {
    EffectDescription description;
    bool asked = true;         // seeded or played by the plugin: never dropped
    bool seekPending = false;  // put there by a play; the service has not been asked yet
    size_t bytes = 0;          // counted against the bound when not asked
};

struct EffectCache {
    std::mutex lock;
    std::map<std::string, CacheEntry> entries;  // std::less on text: byte order
    size_t unaskedEntries = 0;
    size_t unaskedBytes = 0;
};

// Threads of the plugin may still use the cache while the process exits, so it is never
// destroyed.
EffectCache& Cache() {
    static EffectCache* const cache = new EffectCache();
    return *cache;
}

// What a description costs in memory, roughly: its texts, its indices and a fixed share per
// track and per entry.
size_t DescriptionBytes(const std::string& key, const EffectDescription& description) {
    size_t bytes = 128 + key.size() + description.name.size() + description.uuid.size();
    for (const EffectTrack& track : description.tracks) {
        bytes += sizeof(EffectTrack) + track.stopName.size() +
                 track.motorIndices.size() * sizeof(int32_t);
    }
    return bytes;
}

}  // namespace

void SeedEffectCache(const std::string& name) {
    EffectCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.lock);
    CacheEntry& entry = cache.entries[name];
    if (!entry.asked) {
        --cache.unaskedEntries;
        cache.unaskedBytes -= entry.bytes;
    }
    entry = CacheEntry{};
}

bool StoreCachedEffect(const EffectDescription& description) {
    EffectCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.lock);
    const auto found = cache.entries.find(description.uuid);
    if (found != cache.entries.end() && found->second.asked) {
        found->second.description = description;
        found->second.seekPending = false;
        return true;
    }
    const size_t bytes = DescriptionBytes(description.uuid, description);
    const size_t entriesAfter = cache.unaskedEntries + (found == cache.entries.end() ? 1 : 0);
    const size_t bytesAfter =
        cache.unaskedBytes + bytes - (found == cache.entries.end() ? 0 : found->second.bytes);
    if (entriesAfter > kMaxUnaskedCacheEntries || bytesAfter > kMaxUnaskedCacheBytes) {
        return false;
    }
    CacheEntry& entry = cache.entries[description.uuid];
    entry.description = description;
    entry.asked = false;
    entry.bytes = bytes;
    cache.unaskedEntries = entriesAfter;
    cache.unaskedBytes = bytesAfter;
    return true;
}

std::vector<std::string> CachedEffectNames() {
    EffectCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.lock);
    std::vector<std::string> names;
    names.reserve(cache.entries.size());
    for (const auto& entry : cache.entries) {
        names.push_back(entry.first);
    }
    return names;
}

EffectDescription GetCachedEffect(const std::string& name, bool* askService) {
    EffectCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.lock);
    const auto [entry, created] = cache.entries.try_emplace(name);
    if (created) {
        entry->second.seekPending = true;
    } else if (!entry->second.asked) {
        // Played now: the plugin wants it, so it is kept and no longer counted against the bound.
        entry->second.asked = true;
        --cache.unaskedEntries;
        cache.unaskedBytes -= entry->second.bytes;
    }
    if (askService != nullptr) {
        *askService = entry->second.seekPending;
    }
    return entry->second.description;
}

void NoteSeekQueued(const std::string& name) {
    EffectCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.lock);
    if (const auto found = cache.entries.find(name); found != cache.entries.end()) {
        found->second.seekPending = false;
    }
}

size_t UnaskedCacheBytes() {
    EffectCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.lock);
    return cache.unaskedBytes;
}

}  // namespace SkyrimVR_Korvane
