#pragma once

#include "host/loader_interface.h"
#include "host/other_plugins.h"

namespace SkyrimVR_Korvane {

// What the plugin switches on at each moment the host gives it, one feature per line, in the
// order the plugin's start-up fixes. A new feature adds its Install call to one of these lists.

// Post-post-load, once HIGGS answered: its four callbacks.
void InstallHiggsFeatures(HiggsInterface* higgs);

// SkyrimVRTools' start-up message carried an interface: the button and pulse callbacks.
void InstallVRToolsFeatures(const VRToolsApi& api);

// Input loaded: every event sink.
void BuildEventSinks();

// Data loaded: the game forms, the other plug-ins found beside the game, the projectile hook.
void InstallAtDataLoaded();

// Script registration: the vest link, its thread, the code patches, the monitors and the script
// functions. Returns true, as the host expects of its registration callback.
bool StartPlugin(GameScriptRegistry* registry);

}  // namespace SkyrimVR_Korvane
