#include "link/effect_cache.h"

#include <map>
#include <mutex>

namespace SkyrimVR_Korvane {
namespace {

struct EffectCache {
    std::mutex lock;
    std::map<std::string, EffectDescription> entries;  // std::less on text: byte order
};

// Threads of the plugin may still use the cache while the process exits, so it is never
// destroyed.
EffectCache& Cache() {
    static EffectCache* const cache = new EffectCache();
    return *cache;
}

}  // namespace

void SeedEffectCache(const std::string& name) {
    EffectCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.lock);
    cache.entries[name] = EffectDescription{};
}

void StoreCachedEffect(const EffectDescription& description) {
    EffectCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.lock);
    cache.entries[description.uuid] = description;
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

EffectDescription GetCachedEffect(const std::string& name) {
    EffectCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.lock);
    return cache.entries[name];
}

}  // namespace SkyrimVR_Korvane
