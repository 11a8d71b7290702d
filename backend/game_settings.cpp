/*
 * Finds one of the game's settings by name in the game's own memory and answers its value as a
 * number. The collection pointer is read from a global at the image base plus an offset,
 * FindSetting walks that collection's list or map, and the setting found is copied out before
 * SettingNumber converts it. A failed read, an absent name and a type without a number all come
 * out as the same missing value. Nothing is cached, so each call repeats the search.
 */
#include "backend/game_settings.h"

#include <cctype>
#include <optional>
#include <string>

#include "backend/game_memory.h"
#include "backend/guarded_reads.h"
#include "host/game_addresses.h"
#include "runtime/platform.h"

namespace SkyrimVR_Korvane::backend {
namespace {

// A setting that really holds -1.0 gives the same answer, so a caller cannot tell the two apart.
constexpr double kMissingSetting = -1.0;

using MapGetBucket = uint32_t(KORVANE_GAME_CALL*)(SettingMap* self, const char* key);
using MapCompare = bool(KORVANE_GAME_CALL*)(SettingMap* self, const char* lhs, const char* rhs);

bool SameName(const char* lhs, const char* rhs) {
    for (; *lhs != '\0' && *rhs != '\0'; ++lhs, ++rhs) {
        // The casts matter: std::tolower is undefined for a negative char other than EOF.
        if (std::tolower(static_cast<unsigned char>(*lhs)) !=
            std::tolower(static_cast<unsigned char>(*rhs))) {
            return false;
        }
    }
    // True only when both names ended together: "fJump" against "fJumpHeight" stops with '\0'
    // against 'H' and is false.
    return *lhs == *rhs;
}

// Settings are read through loads that cannot fault (a collection the game tears down, a
// misread list answer "missing"), and a list or bucket is followed at most this far, so a
// cycle of garbage ends.
constexpr size_t kMaxSettingsFollowed = 1u << 16;
constexpr size_t kMaxSettingNameLength = 256;

// Null fails before any read. After a false answer `to` may be partly written, so callers use it
// only on true.
template <class Record>
bool Copy(const void* from, Record& to) {
    return from != nullptr && GuardedRead(&to, from, sizeof to);
}

// The collection a global of the game points at (null until the game made it).
template <class Collection>
const Collection* CollectionAt(uintptr_t imageBase, uintptr_t offset) {
    const Collection* collection = nullptr;
    return Copy(reinterpret_cast<const void*>(imageBase + offset), collection) ? collection
                                                                               : nullptr;
}

// Null needs no check of its own, since Copy refuses it.
double NumberOrMissing(const Setting* setting) {
    Setting read{};
    if (!Copy(setting, read)) {
        return kMissingSetting;
    }
    return SettingNumber(read).value_or(kMissingSetting);
}

// True when the setting at `setting` reads and has the name asked for.
bool Named(const Setting* setting, const char* name) {
    Setting read{};
    if (!Copy(setting, read)) {
        return false;
    }
    // The name is copied under guard first, so SameName never touches the game's memory on that
    // side.
    const std::optional<std::string> text = GuardedText(read.name, kMaxSettingNameLength);
    return text && SameName(text->c_str(), name);
}

}  // namespace

std::optional<double> SettingNumber(const Setting& setting) {
    char type = 0;
    if (setting.name == nullptr || !GuardedRead(&type, setting.name, 1)) {
        return std::nullopt;
    }
    // The letter's case counts here, unlike in the name search: a name starting with 'B' has no
    // number.
    switch (type) {
        case 'b':
            return setting.data.u8 != 0 ? 1.0 : 0.0;
        case 'i':
            return static_cast<double>(setting.data.s32);
        case 'f':
            return static_cast<double>(setting.data.f32);
        case 'r':
            // The lowest byte is dropped: 0x0A141EFF gives 0x0A141E, which is 660510.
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
    // The first entry lies inside the collection itself, so the walk starts at its address. A null
    // `next` makes Copy fail, which ends the loop.
    const void* at = &collection->items;
    SettingListEntry entry{};
    for (size_t followed = 0; followed < kMaxSettingsFollowed && Copy(at, entry); ++followed) {
        if (Named(entry.setting, name)) {
            return entry.setting;
        }
        at = entry.next;
    }
    return nullptr;
}

const Setting* FindSetting(const SettingCollectionMap* collection, const char* name) {
    if (collection == nullptr || name == nullptr) {
        return nullptr;
    }
    // The game's functions take a non-const map and must get the live one, not the copy in `read`.
    auto* map = const_cast<SettingMap*>(&collection->items);
    SettingMap read{};
    if (!Copy(map, read) || read.table == nullptr || read.buckets == nullptr ||
        read.bucketCount == 0) {
        return nullptr;
    }
    const void* getBucketSlot = nullptr;
    const void* compareSlot = nullptr;
    // The guard covers loads, not calls, so both slots must pass IsCode before either is called.
    if (!Copy(read.table + kSettingMapSlotGetBucket, getBucketSlot) ||
        !Copy(read.table + kSettingMapSlotCompare, compareSlot) || !IsCode(getBucketSlot) ||
        !IsCode(compareSlot)) {
        return nullptr;
    }
    const auto getBucket = reinterpret_cast<MapGetBucket>(const_cast<void*>(getBucketSlot));
    const auto compare = reinterpret_cast<MapCompare>(const_cast<void*>(compareSlot));
    const uint32_t bucket = getBucket(map, name);
    const SettingMapItem* at = nullptr;
    // With 8 buckets an index of 8 is already refused. An empty bucket leaves `at` null, and the
    // loop below ends at once.
    if (bucket >= read.bucketCount || !Copy(read.buckets + bucket, at)) {
        return nullptr;
    }
    SettingMapItem item{};
    for (size_t followed = 0; followed < kMaxSettingsFollowed && Copy(at, item); ++followed) {
        // The guarded text is used only to show that the key can be read, because the game's
        // compare then reads the key directly.
        if (GuardedText(item.key, kMaxSettingNameLength) && compare(map, item.key, name)) {
            return item.value;
        }
        at = item.next;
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
    // The preferences are asked only when the name is absent from the first collection; a setting
    // found there without a number still answers missing.
    if (setting == nullptr) {
        setting = FindSetting(
            CollectionAt<SettingCollectionList>(imageBase, GameOffset::kIniPrefSettingCollection),
            name);
    }
    return NumberOrMissing(setting);
}

}  // namespace SkyrimVR_Korvane::backend
