#pragma once

#include <atomic>

#include "plugin/loader_interface.h"
#include "plugin/other_plugins.h"

namespace SkyrimVR_Korvane {

// The plugin's front door: the host calls the query, then the load; its messages and the
// script-registration callback then switch the plugin on step by step.
bool QueryPlugin(const LoaderInterface* loader, PluginInfo* info);
bool LoadPlugin(const LoaderInterface* loader);

void OnHostMessage(HostMessage* message);
void OnVRToolsMessage(HostMessage* message);
bool StartPlugin(ScriptRegistry* registry);

HiggsInterface* AcquireHiggsInterface(PluginHandle pluginHandle,
                                      const MessagingInterface* messaging);
void BuildEventSinks();
void CheckVRSystem();

// Start-up state read by other parts of the plugin; each is written once, before its readers.
// Atomics because threads started at script registration may read them while a later host
// message writes them.
extern std::atomic<void*> VRSystemHandle;              // "IVRSystem_019", or null
extern std::atomic<double> SwimBreathLimit;            // "fActorSwimBreathBase" + 12, default 22
extern std::atomic<HiggsInterface*> g_higgsInterface;  // cached on the first success
extern std::atomic<const VRToolsInterfaceSource*> VRToolsSource;
extern std::atomic<bool> LocationalDamageInstalled;

}  // namespace SkyrimVR_Korvane
