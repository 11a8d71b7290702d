#include "backend/game_settings.h"

#include <cctype>

#include "host/game_addresses.h"
#include "runtime/platform.h"

namespace SkyrimVR_Korvane::game {
namespace {

constexpr double kMissingSetting = -1.0;

using MapGetBucket = uint32_t(KORVANE_GAME_CALL*)(SettingMap* self, const char* key);
using MapCompare = bool(KORVANE_GAME_CALL*)(SettingMap* self, const char* lhs, const char* rhs);

bool SameName(const char* lhs, const char* rhs) {
    for (; *lhs != '\0' && *rhs != '\0'; ++lhs, ++rhs) {
        if (std::tolower(static_cast<unsigned char>(*lhs)) !=
            std::tolower(static_cast<unsigned char>(*rhs))) {
            return false;
        }
    }
    return *lhs == *rhs;
}

// The collection a global of the game points at (null until the game made it).
template <class Collection>
const Collection* CollectionAt(uintptr_t imageBase, uintptr_t offset) {
    return *reinterpret_cast<Collection* const*>(imageBase + offset);
}

double NumberOrMissing(const Setting* setting) {
    if (setting == nullptr) {
        return kMissingSetting;
    }
    return SettingNumber(*setting).value_or(kMissingSetting);
}

}  // namespace

std::optional<double> SettingNumber(const Setting& setting) {
    if (setting.name == nullptr) {
        return std::nullopt;
    }
    switch (setting.name[0]) {
        case 'b':
            return setting.data.u8 != 0 ? 1.0 : 0.0;
        case 'i':
            return static_cast<double>(setting.data.s32);
        case 'f':
            return static_cast<double>(setting.data.f32);
        case 'r':
            return static_cast<double>(setting.data.u32 >> 8);
        case 'a':
            return static_cast<double>(setting.data.u32);
        default:
            return std::nullopt;
    }
}

const Setting* FindSetting(const SettingCollectionList* collection, const char* name) {
    if (collection == nullptr || name == nullptr) {
        return nullptr;
    }
    for (const SettingListEntry* entry = &collection->items; entry != nullptr;
         entry = entry->next) {
        if (entry->setting != nullptr && entry->setting->name != nullptr &&
            SameName(entry->setting->name, name)) {
            return entry->setting;
        }
    }
    return nullptr;
}

const Setting* FindSetting(const SettingCollectionMap* collection, const char* name) {
    if (collection == nullptr || name == nullptr) {
        return nullptr;
    }
    auto* map = const_cast<SettingMap*>(&collection->items);
    if (map->table == nullptr || map->buckets == nullptr || map->bucketCount == 0) {
        return nullptr;
    }
    // The table's entries are code addresses: only the data pointer's const goes.
    const auto getBucket =
        reinterpret_cast<MapGetBucket>(const_cast<void*>(map->table[kSettingMapSlotGetBucket]));
    const auto compare =
        reinterpret_cast<MapCompare>(const_cast<void*>(map->table[kSettingMapSlotCompare]));
    const uint32_t bucket = getBucket(map, name);
    if (bucket >= map->bucketCount) {
        return nullptr;
    }
    for (const SettingMapItem* item = map->buckets[bucket]; item != nullptr; item = item->next) {
        if (compare(map, item->key, name)) {
            return item->value;
        }
    }
    return nullptr;
}

double ReadGameSetting(uintptr_t imageBase, const char* name) {
    return NumberOrMissing(FindSetting(
        CollectionAt<SettingCollectionMap>(imageBase, GameOffset::kGameSettingCollection), name));
}

double ReadIniSetting(uintptr_t imageBase, const char* name) {
    const Setting* setting = FindSetting(
        CollectionAt<SettingCollectionList>(imageBase, GameOffset::kIniSettingCollection), name);
    if (setting == nullptr) {
        setting = FindSetting(
            CollectionAt<SettingCollectionList>(imageBase, GameOffset::kIniPrefSettingCollection),
            name);
    }
    return NumberOrMissing(setting);
}

}  // namespace SkyrimVR_Korvane::game
