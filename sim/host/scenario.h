#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/host/sim_loader.h"

namespace SkyrimVR_Korvane::sim {

// A scenario file names the world the plugin starts in and what happens in it:
//
//   {
//     "setup": {
//       "runtimeVersion": "0x010400F1",      // the game's runtime version
//       "editor": false,                     // loaded by the editor instead of the game
//       "trampolineInterface": true,         // the loader offers interface 7
//       "scriptRegistration": true,          // the loader accepts the script callback
//       "higgs": "answering",                // "answering", "silent" or "absent"
//       "vrTools": "withData",               // "withData", "nullData", "otherType", "absent"
//       "vrRuntime": true,                   // the VR runtime offers "IVRSystem_019"
//       "locationalDamage": false,           // Locational Damage VR's file is installed
//       "gameSettings": {"fActorSwimBreathBase": 20.0},
//       "iniSettings": {"bLeftHandedMode:VRInput": 0},  // null removes a setting
//       "randomDraws": {"seed": 7, "sequence": [10, 1]}, // the plugin's draws: these values
//                                                        // first, then a seeded engine
//       "settings": "quiet.ini"                  // the player's settings file, from the
//                                                // scenario's folder; or inline, by section:
//       // "settings": {"Features": {"Heartbeat": false}, "Intensity": {"Blows": 0.5}}
//     },
//     "world": [ ... ],      // world actions applied before the plugin starts
//     "timeline": [ ... ]    // actions played once the plugin has started
//   }
//
// Every member of "setup" is optional. World actions are those of world_actions.h; the
// timeline's own actions are those of scenario_runner.h.
struct WorldSetup {
    bool vrRuntime = true;
    bool locationalDamage = false;
    std::map<std::string, std::optional<double>> gameSettings;
    std::map<std::string, std::optional<double>> iniSettings;
};

struct Scenario {
    std::string path;
    LoaderSetup loader;
    WorldSetup world;
    nlohmann::json worldActions = nlohmann::json::array();
    nlohmann::json timeline = nlohmann::json::array();
    // The plugin's random draws: scripted values first, then an engine with this seed (without
    // one, the system's random device), so a run is repeatable.
    std::optional<uint32_t> drawSeed;
    std::vector<int32_t> drawSequence;
    // The player's settings: a file the scenario names, or the text of one it carries inline.
    // With neither, the plugin reads the file beside it, as in the game.
    std::string settingsFile;
    std::optional<std::string> inlineSettings;
};

// A scenario that cannot be played; the message names the file and the place in it.
class ScenarioError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

Scenario ParseScenario(const std::string& text, const std::string& path);
Scenario LoadScenario(const std::string& path);

// Applies the world part of a setup to a world; `gameFolder` is where plugin files are laid out.
void ApplyWorldSetup(const WorldSetup& setup, SimWorld& world, const std::string& gameFolder);

}  // namespace SkyrimVR_Korvane::sim
