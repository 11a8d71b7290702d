#pragma once

#include <string>

namespace SkyrimVR_Korvane {

struct GameEventSources;
class VRRuntime;

// Host objects reach the plugin as opaque handles: comparable for identity, null when absent.
struct HostFormTag;
using FormHandle = const HostFormTag*;  // any game form, references and actors included
struct HostNodeTag;
using NodeHandle = const HostNodeTag*;  // a node of a reference's loaded 3D

// The game-data side of the host: everything the plugin reads of the game beyond the loader's
// interfaces. The loader offers it under kInterfaceGameHost. Implementations guard their own
// state: monitor threads call in while the game changes the world.
class GameHost {
public:
    // A game setting ("fActorSwimBreathBase") as a number; -1.0 when it does not exist.
    virtual double GetGameSetting(const char* name) = 0;
    // An initialisation setting ("bLeftHandedMode:VRInput") as a number; -1.0 when missing.
    virtual double GetIniSetting(const char* name) = 0;
    // The folder of the game executable, ending in the path separator; empty when unknown.
    virtual std::string GameFolder() = 0;
    // The VR runtime's entry points, or null when no runtime is loaded.
    virtual VRRuntime* GetVRRuntime() = 0;
    // The game's list of event sources, or null when the game has none yet.
    virtual GameEventSources* GetEventSources() = 0;

protected:
    ~GameHost() = default;
};

}  // namespace SkyrimVR_Korvane
