/*
 * Carries the player's settings from a file to the code that uses them. The query stores a path,
 * the load reads that file and publishes the result in the game knowledge, and the link's
 * reconnection is then set from there. Out of order, a load finds no path and leaves the knowledge
 * as it was.
 */
#include "plugin/player_settings_file.h"

#include <string>

#include "game/game_knowledge.h"
#include "link/effect_playback.h"
#include "link/service_link.h"
#include "runtime/diagnostic_log.h"
#include "runtime/platform.h"
#include "runtime/player_settings.h"

namespace SkyrimVR_Korvane {
namespace {

std::string SettingsFilePath(const LoaderInterface* loader) {
    // A file named by the host wins; the plugin's own folder is not looked up then.
    if (const auto* choice = static_cast<const SettingsFileChoice*>(
            loader->QueryInterface(kInterfaceSettingsFile))) {
        return choice->path;
    }
    const std::string folder = platform::OwnModuleFolder();
    return folder.empty() ? std::string{} : platform::JoinPath({folder, kSettingsFileName});
}

// Written at the query, read at the load, both on the host's thread before anything else runs.
std::string& SettingsFile() {
    // Never deleted, so the reference stays valid even while other statics are destroyed at exit.
    static std::string* const file = new std::string();
    return *file;
}

const PlayerSettings& KnownSettings() {
    return Knowledge().Settings;
}

}  // namespace

void FindPlayerSettingsFile(const LoaderInterface* loader) {
    SettingsFile() = SettingsFilePath(loader);
}

void LoadPlayerSettings() {
    // Comes before the early return, so playback has its source of settings even without a file.
    ReadPlaybackSettingsFrom(KnownSettings);
    const std::string& path = SettingsFile();
    if (path.empty()) {
        return;  // nowhere to look: the design's values
    }
    const SettingsReading reading = ReadPlayerSettingsFile(path);
    for (const std::string& problem : reading.problems) {
        LogMessage("%s", problem.c_str());
    }
    UpdateKnowledge([&](GameKnowledge& knowledge) { knowledge.Settings = reading.settings; });
}

void ConfigureLinkFromSettings() {
    const PlayerSettings& settings = Knowledge().Settings;
    ConfigureLinkReconnection(settings.reconnect, settings.ReconnectIntervalMilliseconds());
}

}  // namespace SkyrimVR_Korvane
