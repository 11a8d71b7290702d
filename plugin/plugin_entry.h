#pragma once

#include "game/startup_state.h"
#include "host/loader_interface.h"
#include "host/other_plugins.h"
#include "plugin/install_lists.h"

namespace SkyrimVR_Korvane {

// The plugin's front door: the host calls the query, then the load; its messages and the
// script-registration callback then switch the plugin on step by step.
bool QueryPlugin(const LoaderInterface* loader, PluginInfo* info);
bool LoadPlugin(const LoaderInterface* loader);

void OnHostMessage(HostMessage* message);
void OnVRToolsMessage(HostMessage* message);
bool StartPlugin(GameScriptRegistry* registry);

HiggsInterface* AcquireHiggsInterface(PluginHandle pluginHandle,
                                      const MessagingInterface* messaging);

}  // namespace SkyrimVR_Korvane
