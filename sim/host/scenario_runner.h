#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

#include "sim/host/scenario.h"

namespace SkyrimVR_Korvane::sim {

// Plays a scenario: starts the simulated player service (unless one already runs), loads the
// plugin into the simulated host as the script extender would, waits until the service has
// answered the plugin's start-up requests and the plugin holds the answers, plays the timeline,
// and waits for the effects still on their way and for the plugin to hold the answers to them.
// Every effect the service receives is drawn on the vest.
//
// Timeline actions, in order (besides the world actions of world_actions.h):
//   {"action": "PlayShock", "name": "MeleeSwordRight", "angle": 90, "vertical": 0.3,
//    "extraValue": 1.0, "extraFlag": true}
//       a game script calls Korvnae_PluginScript.PlayShock; the last two members are optional
//   {"action": "StopShock", "name": "Explosion"}
//       a game script calls Kovrane_PluginScript.StopShock
//   {"action": "wait", "ms": 500}
//       time passes in the game
//   {"action": "say", "text": "A blow from the left"}
//       prints a caption between the drawings
//   {"action": "nextDraws", "values": [1]}
//       the plugin's next random draws give these values (a head hit on the next blow, say)
struct RunOptions {
    std::string pluginPath;        // the built plugin library
    bool externalService = false;  // a player service already listens on servicePort
    // The real game's arrangement: no game-data interface; the plugin reads the world as the
    // game lays it out, through its built-in backend (SimLoader's LoaderSetup::gameLayouts).
    bool gameLayouts = false;
    uint16_t servicePort = 18233;
    std::string libraryPath;      // the embedded service's effect library
    std::ostream* out = nullptr;  // where the run is shown
    bool colour = false;
    // How long to wait for the service's answers to the start-up requests.
    std::chrono::milliseconds startupTimeout{8000};
    // When not empty: where to write the run's report page, and its data as JSON on its own.
    std::string reportPath;
    std::string reportJsonPath;
    // The player's settings file the plugin reads, in place of the scenario's choice; empty
    // leaves it to the scenario (or, without one there, to the file beside the plugin).
    std::string settingsPath;
};

// Checks every world and timeline action without playing any; throws ScenarioError naming the
// file and the place of the first one that cannot be played.
void ValidateScenarioActions(const Scenario& scenario);

// Plays the scenario; returns the process exit code (0 when it was played).
int RunScenario(const Scenario& scenario, const RunOptions& options);

}  // namespace SkyrimVR_Korvane::sim
