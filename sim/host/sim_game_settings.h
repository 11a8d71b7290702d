#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "backend/game_layouts.h"

namespace SkyrimVR_Korvane::sim {

// The simulated world's settings as the game keeps them: the game settings in a collection with
// a case-insensitive hash map, the initialisation settings in the INI preferences' list (the INI
// collection itself is empty), each a Setting typed by its name's first letter. Publish writes
// the three collections' addresses where the game's globals hold them, so the plugin's backend
// finds them at the game's addresses. Changes are written in place, as the game does.
class LaidOutSettings {
public:
    LaidOutSettings();
    ~LaidOutSettings();
    LaidOutSettings(const LaidOutSettings&) = delete;
    LaidOutSettings& operator=(const LaidOutSettings&) = delete;

    void SetGameSetting(const std::string& name, double value);
    void SetIniSetting(const std::string& name, double value);
    void RemoveGameSetting(const std::string& name);
    void RemoveIniSetting(const std::string& name);

    // Points the game's three collection globals in the image at `imageBase` at these.
    void Publish(uintptr_t imageBase);

private:
    struct StoredSetting {
        std::string name;
        backend::Setting setting{};
        backend::SettingListEntry listEntry{};
        backend::SettingMapItem mapItem{};
    };
    static constexpr uint32_t kBucketCount = 37;

    StoredSetting* Find(std::list<StoredSetting>& settings, const std::string& name);
    void RelinkGameSettings();
    void RelinkIniSettings();

    std::mutex lock_;
    std::list<StoredSetting> gameSettings_;
    std::list<StoredSetting> iniSettings_;
    std::unique_ptr<backend::SettingCollectionMap> gameCollection_;
    std::unique_ptr<backend::SettingCollectionList> iniCollection_;
    std::unique_ptr<backend::SettingCollectionList> iniPrefCollection_;
    backend::SettingMapItem* buckets_[kBucketCount] = {};
};

}  // namespace SkyrimVR_Korvane::sim
