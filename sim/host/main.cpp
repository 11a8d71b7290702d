// korvane-sim: plays a scenario. It starts the simulated player service, loads the built plugin
// into the simulated game host the way the script extender would, plays the scenario's timeline
// and draws every effect that reaches the vest.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "runtime/platform.h"
#include "sim/host/layout_plants.h"
#include "sim/host/scenario.h"
#include "sim/host/scenario_runner.h"
#include "sim/host/sim_loader.h"

namespace {

using namespace SkyrimVR_Korvane::sim;

int Usage() {
    std::cerr << "usage: korvane-sim run SCENARIO.json [--external-service] [--game-layouts]\n"
                 "                       [--library FILE] [--report FILE.html]\n"
                 "                       [--report-json FILE.json] [--settings FILE.ini]\n"
                 "                       [--plant FIELD+N|FIELD=VALUE]\n";
    return 2;
}

std::string ExecutableFolder() {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string(".") : self.parent_path().string();
}

int Run(int argc, char** argv) {
    if (argc < 3 || std::string(argv[1]) != "run") {
        return Usage();
    }
    RunOptions options;
    options.libraryPath = KORVANE_DEFAULT_EFFECT_LIBRARY;
    for (int i = 3; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--external-service") {
            options.externalService = true;
        } else if (argument == "--game-layouts") {
            options.gameLayouts = true;
        } else if (argument == "--library" && i + 1 < argc) {
            options.libraryPath = argv[++i];
        } else if (argument == "--report" && i + 1 < argc) {
            options.reportPath = argv[++i];
        } else if (argument == "--settings" && i + 1 < argc) {
            options.settingsPath = argv[++i];
        } else if (argument == "--report-json" && i + 1 < argc) {
            options.reportJsonPath = argv[++i];
        } else if (argument == "--plant" && i + 1 < argc) {
            // A test's misreading of the game's layout in memory mode (layout_plants.h).
            const auto plant = layout_plants::Parse(argv[++i]);
            if (!plant) {
                return Usage();
            }
            layout_plants::Set(*plant);
        } else {
            return Usage();
        }
    }

    Scenario scenario;
    try {
        scenario = LoadScenario(argv[2]);
        ValidateScenarioActions(scenario);
    } catch (const ScenarioError& error) {
        std::cerr << "korvane-sim: " << error.what() << "\n";
        return 2;
    }

    options.pluginPath = SimLoader::FindPlugin(ExecutableFolder() + "/../plugins");
    if (options.pluginPath.empty()) {
        std::cerr << "korvane-sim: the plugin library is not built (looked in "
                  << ExecutableFolder() << "/../plugins)\n";
        return 1;
    }
    options.out = &std::cout;
    options.colour = SkyrimVR_Korvane::platform::StandardOutputIsTerminal();
    try {
        return RunScenario(scenario, options);
    } catch (const std::exception& error) {
        std::cerr << "korvane-sim: " << error.what() << "\n";
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int code = Run(argc, argv);
    std::cout.flush();
    std::fflush(nullptr);
    // The plugin's threads run for the life of the process, as they do in the game: leave
    // without tearing down what they may still be using.
    std::_Exit(code);
}
