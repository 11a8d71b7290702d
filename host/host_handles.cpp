/*
 * Defines the shared host handles, which start as kNoPluginHandle or null; Host() dereferences
 * g_gameHost, so it must be set first.
 */
#include "host/host_handles.h"

namespace SkyrimVR_Korvane {

PluginHandle g_pluginHandle = kNoPluginHandle;
const LoaderInterface* g_loaderInterface = nullptr;
const ScriptInterface* g_scriptInterface = nullptr;
const MessagingInterface* g_messagingInterface = nullptr;
const TrampolineInterface* g_trampolineInterface = nullptr;
GameHost* g_gameHost = nullptr;

}  // namespace SkyrimVR_Korvane
