#pragma once

#include "host/game_host.h"
#include "host/loader_interface.h"

namespace SkyrimVR_Korvane {

inline constexpr PluginHandle kNoPluginHandle = 0xFFFFFFFF;

// Handles taken from the host at the query and the load and held for the whole run. They are
// written once, on the host's thread, before any reader runs.
extern PluginHandle g_pluginHandle;
extern const LoaderInterface* g_loaderInterface;
extern const ScriptInterface* g_scriptInterface;
extern const MessagingInterface* g_messagingInterface;
extern const TrampolineInterface* g_trampolineInterface;  // null on an older host
extern GameHost* g_gameHost;

// The game-data side of the host. Only valid after the query.
inline GameHost& Host() {
    return *g_gameHost;
}

}  // namespace SkyrimVR_Korvane
