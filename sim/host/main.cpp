// korvane-sim: plays a scenario. It loads the built plugin into the simulated game host the way
// the script extender would, and shows what the plugin did at start-up.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "plugin/loader_interface.h"
#include "sim/host/plugin_stand_ins.h"
#include "sim/host/scenario.h"
#include "sim/host/sim_loader.h"
#include "sim/host/sim_world.h"

namespace {

using namespace SkyrimVR_Korvane;
using namespace SkyrimVR_Korvane::sim;

int Usage() {
    std::cerr << "usage: korvane-sim run SCENARIO.json [--external-service]\n";
    return 2;
}

std::string InterfaceName(uint32_t id) {
    switch (id) {
        case kInterfaceScript:
            return "2 (script registry)";
        case kInterfaceMessaging:
            return "5 (messaging)";
        case kInterfaceTrampoline:
            return "7 (trampoline pools)";
        case kInterfaceGameHost:
            return "game data";
        default:
            return std::to_string(id);
    }
}

std::string ExecutableFolder() {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string(".") : self.parent_path().string();
}

std::string LogPath() {
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") +
           "/Documents/My Games/Skyrim VR/SKSE/SkyrimVR_KorvanePlugin.log";
}

int Run(const std::string& scenarioPath) {
    Scenario scenario;
    try {
        scenario = LoadScenario(scenarioPath);
    } catch (const ScenarioError& error) {
        std::cerr << "korvane-sim: " << error.what() << "\n";
        return 2;
    }
    if (!scenario.timeline.empty()) {
        std::cerr << "korvane-sim: " << scenarioPath
                  << ": timeline[0]: this host does not play timeline actions yet\n";
        return 2;
    }

    const std::string plugin = SimLoader::FindPlugin(ExecutableFolder() + "/../plugins");
    if (plugin.empty()) {
        std::cerr << "korvane-sim: the plugin library is not built (looked in "
                  << ExecutableFolder() << "/../plugins)\n";
        return 1;
    }
    const std::string gameFolder =
        (std::filesystem::temp_directory_path() / ("korvane-sim-game-" + std::to_string(getpid())))
            .string();

    SimWorld world;
    VRRuntimeStandIn vrRuntime(true);
    if (scenario.world.vrRuntime) {
        world.SetVRRuntime(&vrRuntime);
    }
    ApplyWorldSetup(scenario.world, world, gameFolder);
    SimLoader loader(world, scenario.loader);

    std::cout << "== Loading " << plugin << "\n";
    const bool started = loader.StartUp(plugin);
    std::cout << "== Plugin answered: " << (loader.Info().name ? loader.Info().name : "(no name)")
              << ", version 0x" << std::hex << loader.Info().version << std::dec << "\n";
    std::cout << "== Interfaces it took:";
    for (uint32_t id : loader.InterfacesQueried()) {
        std::cout << " [" << InterfaceName(id) << "]";
    }
    std::cout << "\n";
    if (!started) {
        std::cout << "== The plugin was not loaded: " << loader.LoadError() << "\n";
    } else {
        std::cout << "== Listening to:";
        for (const std::string& sender : loader.ListenedSenders()) {
            std::cout << " " << sender;
        }
        std::cout << "\n== HIGGS callbacks registered: " << loader.Higgs().RegistrationCount()
                  << ", SkyrimVRTools callbacks: "
                  << (loader.VRTools().buttonCallback() != nullptr) +
                         (loader.VRTools().pulseCallback() != nullptr)
                  << ", script functions: " << loader.Scripts().Registrations().size() << "\n";
    }

    std::cout << "== Diagnostic log (" << LogPath() << "):\n";
    std::FILE* log = std::fopen(LogPath().c_str(), "r");
    if (log != nullptr) {
        char buffer[4096];
        while (std::fgets(buffer, sizeof buffer, log) != nullptr) {
            std::cout << "   " << buffer;
        }
        std::fclose(log);
    }
    std::filesystem::remove_all(gameFolder);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || std::string(argv[1]) != "run") {
        return Usage();
    }
    for (int i = 3; i < argc; ++i) {
        if (std::string(argv[i]) != "--external-service") {
            return Usage();
        }
    }
    return Run(argv[2]);
}
