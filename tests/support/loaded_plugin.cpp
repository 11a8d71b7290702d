/*
 * Builds the surroundings the plugin library needs and starts it in them. Construction makes
 * temporary home and game folders, then hands the prepared world to the loader; StartUp runs the
 * library from its compiled-in path. The log is read from disk anew on each call.
 */
#include "tests/support/loaded_plugin.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "runtime/diagnostic_log.h"
#include "runtime/platform.h"
#include "tests/support/log_capture.h"

#ifndef KORVANE_PLUGIN_PATH
#error "test programs are built with the path of the plugin library"
#endif

namespace SkyrimVR_Korvane::testing {

LoadedPlugin::LoadedPlugin(sim::LoaderSetup setup, bool vrRuntime)
    : home_(MakeTemporaryFolder("korvane-home")),
      gameFolder_(MakeTemporaryFolder("korvane-game") + "/"),
      vrRuntime_(vrRuntime) {
    platform::SetEnvironment("HOME", home_);
    world_.SetGameFolder(gameFolder_);
    world_.SetVRRuntime(&vrRuntime_);
    loader_ = std::make_unique<sim::SimLoader>(world_, setup);
}

void LoadedPlugin::InstallLocationalDamage() {
    const auto plugins = std::filesystem::path(gameFolder_) / "Data" / "SKSE" / "Plugins";
    // The whole chain of folders must exist first, as an ofstream creates none and would fail
    // without a word.
    std::filesystem::create_directories(plugins);
    std::ofstream(plugins / "LocationalDamageSKSEVR.dll") << "stand-in";
    // The plug-in's file and its hook at the projectile-hit site come together.
    world_.InstallLocationalDamageStandIn();
}

bool LoadedPlugin::StartUp() {
    return loader_->StartUp(KORVANE_PLUGIN_PATH);
}

std::string LoadedPlugin::LogPath() const {
    return DiagnosticLogPath();
}

std::vector<std::string> LoadedPlugin::LogLines() const {
    // A missing log reads as empty text, which gives an empty list.
    return SplitLines(ReadFile(LogPath()));
}

}  // namespace SkyrimVR_Korvane::testing
