#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sim/host/plugin_stand_ins.h"
#include "sim/host/sim_loader.h"
#include "sim/host/sim_world.h"

namespace SkyrimVR_Korvane::testing {

// The built plugin library loaded into the simulated host, as the script extender would load it
// into the game. The home folder is pointed at a fresh temporary folder first, so the plugin's
// diagnostic log lands where the test can read it. One per test process.
class LoadedPlugin {
public:
    explicit LoadedPlugin(sim::LoaderSetup setup = {}, bool vrRuntime = true);

    sim::SimWorld& World() { return world_; }
    sim::SimLoader& Loader() { return *loader_; }
    sim::VRRuntimeStandIn& VRRuntime() { return vrRuntime_; }
    // A game folder of the test's own; the Locational Damage VR file can be laid into it.
    const std::string& GameFolder() const { return gameFolder_; }
    void InstallLocationalDamage();

    // Query, load and the host's start-up sequence. False when the plugin declined.
    bool StartUp();

    std::string LogPath() const;
    std::vector<std::string> LogLines() const;

private:
    std::string home_;
    std::string gameFolder_;
    // Never freed: the plugin's monitor threads read the world until the process ends, as they
    // read the game's.
    sim::SimWorld& world_ = *new sim::SimWorld();
    sim::VRRuntimeStandIn vrRuntime_;
    std::unique_ptr<sim::SimLoader> loader_;
};

}  // namespace SkyrimVR_Korvane::testing
