#include "link/effect_cache.h"

#include <array>
#include <deque>
#include <map>
#include <mutex>

namespace SkyrimVR_Korvane {
namespace {

struct CacheEntry {
    EffectDescription description;
    bool asked = true;         // seeded or played by the plugin: never dropped
    bool seekPending = false;  // put there by a play; the service has not been asked yet
    bool playedOnly = false;   // put there by a play and not described since: may be forgotten
    size_t bytes = 0;          // counted against the bound when not asked
    // The written texts of this description turned each way, built by directed plays; dropped
    // with the description they were built from.
    std::array<std::string, kDirectedTextKeys> directedTexts;
};

struct EffectCache {
    using Entries = std::map<std::string, CacheEntry>;  // std::less on text: byte order
    std::mutex lock;
    Entries entries;
    size_t unaskedEntries = 0;
    size_t unaskedBytes = 0;
    // Entries put there by plays, oldest first; those described since are skipped when their
    // turn comes. Only forgetting erases entries, so the iterators stay valid.
    std::deque<Entries::iterator> playedOrder;
    size_t playedOnlyEntries = 0;
    size_t directedTextBytes = 0;  // over all entries, kept under kMaxDirectedTextBytes
};

void ForgetDirectedTexts(EffectCache& cache, CacheEntry& entry) {
    for (std::string& text : entry.directedTexts) {
        cache.directedTextBytes -= text.size();
        std::string().swap(text);
    }
}

void NoteDescribed(EffectCache& cache, CacheEntry& entry) {
    if (entry.playedOnly) {
        entry.playedOnly = false;
        --cache.playedOnlyEntries;
    }
}

// Forgets the oldest names played and never described past their bound.
void ForgetOldestPlayedNames(EffectCache& cache) {
    while (cache.playedOnlyEntries > kMaxUndescribedPlayedNames && !cache.playedOrder.empty()) {
        const auto oldest = cache.playedOrder.front();
        cache.playedOrder.pop_front();
        if (oldest->second.playedOnly) {
            --cache.playedOnlyEntries;
            cache.entries.erase(oldest);
        }
    }
}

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
    NoteDescribed(cache, entry);  // seeded: kept for good
    ForgetDirectedTexts(cache, entry);
    entry = CacheEntry{};
}

bool StoreCachedEffect(const EffectDescription& description) {
    EffectCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.lock);
    const auto found = cache.entries.find(description.uuid);
    if (found != cache.entries.end() && found->second.asked) {
        found->second.description = description;
        found->second.seekPending = false;
        NoteDescribed(cache, found->second);
        ForgetDirectedTexts(cache, found->second);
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
    ForgetDirectedTexts(cache, entry);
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
        entry->second.playedOnly = true;
        ++cache.playedOnlyEntries;
        cache.playedOrder.push_back(entry);
        if (askService != nullptr) {
            *askService = true;
        }
        ForgetOldestPlayedNames(cache);  // never the newest: the bound is above 0
        return EffectDescription{};
    }
    if (!entry->second.asked) {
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

std::string DirectedEffectText(const std::string& name, size_t key, bool* askService,
                               const std::function<std::string(const EffectDescription&)>& write) {
    EffectCache& cache = Cache();
    std::unique_lock<std::mutex> guard(cache.lock);
    const auto found = cache.entries.find(name);
    if (found == cache.entries.end() || key >= kDirectedTextKeys) {
        guard.unlock();
        return write(GetCachedEffect(name, askService));
    }
    CacheEntry& entry = found->second;
    if (!entry.asked) {
        // Played now: the plugin wants it, so it is kept and no longer counted against the bound.
        entry.asked = true;
        --cache.unaskedEntries;
        cache.unaskedBytes -= entry.bytes;
    }
    if (askService != nullptr) {
        *askService = entry.seekPending;
    }
    if (!entry.directedTexts[key].empty()) {
        return entry.directedTexts[key];
    }
    std::string text = write(entry.description);
    if (!entry.description.tracks.empty() && text.size() <= kMaxDirectedTextBytes / 64 &&
        cache.directedTextBytes + text.size() <= kMaxDirectedTextBytes) {
        cache.directedTextBytes += text.size();
        entry.directedTexts[key] = text;
    }
    return text;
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
