#pragma once

#include "host/game_host.h"
#include "host/loader_interface.h"

namespace SkyrimVR_Korvane {

inline constexpr PluginHandle kNoPluginHandle = 0xFFFFFFFF;

// What the host hands the plugin at the query and the load, held for the whole run: the plugin's
// handle, the loader's interfaces and the game-data side of the host. Filled on the host's thread
// before any feature runs; tests set it for one scope with ScopedHostContext or ScopedGameHost.
struct HostContext {
    PluginHandle pluginHandle = kNoPluginHandle;
    const LoaderInterface* loader = nullptr;
    const ScriptInterface* scripts = nullptr;          // interface 2, taken at the load
    const MessagingInterface* messaging = nullptr;     // interface 5, taken at the load
    const TrampolineInterface* trampolines = nullptr;  // interface 7; null on an older host
    GameHost* gameHost = nullptr;
};

// The context in use now, as one value.
HostContext CurrentHostContext();
// Replaces the whole context. Every field is a single word, so a monitor thread reading the game
// host while a test swaps worlds sees one world or the other.
void SetHostContext(const HostContext& context);

// The game-data side of the host. Only valid after the query.
GameHost& Host();
// The same, or null before the query.
GameHost* HostIfAny();
PluginHandle HostPluginHandle();
const MessagingInterface* HostMessaging();
const ScriptInterface* HostScripts();
const TrampolineInterface* HostTrampolines();

// Sets the context for the life of a scope and puts back the one before when the scope ends.
// Declare it after the world it names, so that it ends first.
class ScopedHostContext {
public:
    explicit ScopedHostContext(const HostContext& context);
    ~ScopedHostContext();
    ScopedHostContext(const ScopedHostContext&) = delete;
    ScopedHostContext& operator=(const ScopedHostContext&) = delete;

private:
    HostContext previous_;
};

// The same for the game host alone: the rest of the context stays as it is.
class ScopedGameHost {
public:
    explicit ScopedGameHost(GameHost& host);
    ~ScopedGameHost();
    ScopedGameHost(const ScopedGameHost&) = delete;
    ScopedGameHost& operator=(const ScopedGameHost&) = delete;

private:
    GameHost* previous_;
};

}  // namespace SkyrimVR_Korvane
