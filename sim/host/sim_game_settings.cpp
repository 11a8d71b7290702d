/*
 * Keeps game and INI settings in the memory layout the game uses, so that code reading the game's
 * structures finds them. Settings live in two std::lists whose elements also carry the map or list
 * links, and each set or remove rebuilds the links of its collection under lock_. Publish writes
 * the collections' addresses into the image at fixed offsets. Later changes need no second
 * Publish, because the collections stay at the same addresses while this object lives.
 */
#include "sim/host/sim_game_settings.h"

#include <cctype>
#include <cstring>

#include "host/game_addresses.h"
#include "runtime/platform.h"

namespace SkyrimVR_Korvane::sim {
namespace {

// Folds case so that keys MapCompare calls equal share a bucket. "iA" gives 105 * 31 + 97 = 3352,
// the same as "ia"; long keys wrap around at 32 bits.
uint32_t Hash(const char* key) {
    uint32_t hash = 0;
    for (; *key != '\0'; ++key) {
        hash = hash * 31 + static_cast<uint32_t>(std::tolower(static_cast<unsigned char>(*key)));
    }
    return hash;
}

// The map's own slots, in the game's convention: the game calls them to find a setting.
KORVANE_GAME_CALL void MapDestroy(backend::SettingMap*, uint32_t) {}
KORVANE_GAME_CALL uint32_t MapGetBucket(backend::SettingMap* self, const char* key) {
    return Hash(key) % self->bucketCount;
}
KORVANE_GAME_CALL bool MapCompare(backend::SettingMap*, const char* lhs, const char* rhs) {
    for (; *lhs != '\0' && *rhs != '\0'; ++lhs, ++rhs) {
        if (std::tolower(static_cast<unsigned char>(*lhs)) !=
            std::tolower(static_cast<unsigned char>(*rhs))) {
            return false;
        }
    }
    // The loop ends when either text does, so they are equal only if both ended: "abc" against
    // "abcd" compares the terminator with 'd' and fails.
    return *lhs == *rhs;
}

// Callers pick these by position, so the order is part of the layout.
const void* const kMapTable[] = {reinterpret_cast<const void*>(&MapDestroy),
                                 reinterpret_cast<const void*>(&MapGetBucket),
                                 reinterpret_cast<const void*>(&MapCompare)};

// Stores `value` as the game types a setting by its name's first letter.
void Store(backend::Setting& setting, const std::string& name, double value) {
    // A 'b' setting writes a single byte, so clear the rest of the word first.
    setting.data.u32 = 0;
    // The test is case-sensitive: a name starting with 'I', like an empty one, is stored as a
    // float.
    switch (name.empty() ? '\0' : name[0]) {
        case 'b':
            setting.data.u8 = value != 0.0 ? 1 : 0;
            break;
        case 'i':
            // The cast drops the fraction, so 2.9 is stored as 2.
            setting.data.s32 = static_cast<int32_t>(value);
            break;
        case 'r':
            // The value moves up one byte and the low byte stays 0: 0x112233 becomes 0x11223300.
            setting.data.u32 = static_cast<uint32_t>(value) << 8;
            break;
        case 'a':
            setting.data.u32 = static_cast<uint32_t>(value);
            break;
        default:
            setting.data.f32 = static_cast<float>(value);
            break;
    }
}

}  // namespace

LaidOutSettings::LaidOutSettings()
    : gameCollection_(std::make_unique<backend::SettingCollectionMap>()),
      iniCollection_(std::make_unique<backend::SettingCollectionList>()),
      iniPrefCollection_(std::make_unique<backend::SettingCollectionList>()) {
    gameCollection_->items.table = kMapTable;
    gameCollection_->items.bucketCount = kBucketCount;
    gameCollection_->items.buckets = buckets_;
}

LaidOutSettings::~LaidOutSettings() = default;

// Matches case exactly, unlike MapCompare, so "fTest" and "ftest" are two stored settings. The
// caller holds lock_.
LaidOutSettings::StoredSetting* LaidOutSettings::Find(std::list<StoredSetting>& settings,
                                                      const std::string& name) {
    for (StoredSetting& stored : settings) {
        if (stored.name == name) {
            return &stored;
        }
    }
    return nullptr;
}

void LaidOutSettings::SetGameSetting(const std::string& name, double value) {
    std::lock_guard<std::mutex> guard(lock_);
    StoredSetting* stored = Find(gameSettings_, name);
    if (stored == nullptr) {
        // List elements never move, so pointers to this entry's name, setting and links stay valid
        // as others come and go.
        stored = &gameSettings_.emplace_back();
        stored->name = name;
        stored->setting.name = stored->name.c_str();
    }
    Store(stored->setting, name, value);
    RelinkGameSettings();
}

void LaidOutSettings::SetIniSetting(const std::string& name, double value) {
    std::lock_guard<std::mutex> guard(lock_);
    StoredSetting* stored = Find(iniSettings_, name);
    if (stored == nullptr) {
        stored = &iniSettings_.emplace_back();
        stored->name = name;
        stored->setting.name = stored->name.c_str();
    }
    Store(stored->setting, name, value);
    RelinkIniSettings();
}

void LaidOutSettings::RemoveGameSetting(const std::string& name) {
    std::lock_guard<std::mutex> guard(lock_);
    // The removed entry may still be linked in a bucket, so the relink has to follow before the
    // lock is released.
    gameSettings_.remove_if([&](const StoredSetting& stored) { return stored.name == name; });
    RelinkGameSettings();
}

void LaidOutSettings::RemoveIniSetting(const std::string& name) {
    std::lock_guard<std::mutex> guard(lock_);
    iniSettings_.remove_if([&](const StoredSetting& stored) { return stored.name == name; });
    RelinkIniSettings();
}

void LaidOutSettings::RelinkGameSettings() {
    // Starting from empty buckets drops links to removed entries and gives each chain its null
    // end.
    std::memset(buckets_, 0, sizeof buckets_);
    uint32_t count = 0;
    for (StoredSetting& stored : gameSettings_) {
        const uint32_t bucket = Hash(stored.name.c_str()) % kBucketCount;
        stored.mapItem.key = stored.name.c_str();
        stored.mapItem.value = &stored.setting;
        // New entries go to the front, so of two settings in one bucket the later added is met
        // first.
        stored.mapItem.next = buckets_[bucket];
        buckets_[bucket] = &stored.mapItem;
        ++count;
    }
    gameCollection_->items.entryCount = count;
}

void LaidOutSettings::RelinkIniSettings() {
    // The list's head entry lives in the collection itself; the others are the settings' own.
    backend::SettingListEntry* previous = &iniPrefCollection_->items;
    // The head carries no setting, so readers find the first one through next. All INI settings
    // are chained here and iniCollection_ gets none; with none stored, next stays null.
    previous->setting = nullptr;
    previous->next = nullptr;
    for (StoredSetting& stored : iniSettings_) {
        stored.listEntry.setting = &stored.setting;
        stored.listEntry.next = nullptr;
        previous->next = &stored.listEntry;
        previous = &stored.listEntry;
    }
}

void LaidOutSettings::Publish(uintptr_t imageBase) {
    std::lock_guard<std::mutex> guard(lock_);
    const auto write = [imageBase](uintptr_t offset, const void* collection) {
        // Copies the pointer itself, not the collection, so the image must be writable at these
        // offsets.
        std::memcpy(reinterpret_cast<void*>(imageBase + offset), &collection, sizeof collection);
    };
    write(GameOffset::kGameSettingCollection, gameCollection_.get());
    write(GameOffset::kIniSettingCollection, iniCollection_.get());
    write(GameOffset::kIniPrefSettingCollection, iniPrefCollection_.get());
}

}  // namespace SkyrimVR_Korvane::sim
