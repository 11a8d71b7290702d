// The two entry points the script extender looks up by name. Everything else in the library is
// hidden (see exports.map).

#include "plugin/plugin_entry.h"

extern "C" {

__attribute__((visibility("default"))) bool SKSEPlugin_Query(const LoaderInterface* loader,
                                                             PluginInfo* info) {
    return SkyrimVR_Korvane::QueryPlugin(loader, info);
}

__attribute__((visibility("default"))) bool SKSEPlugin_Load(const LoaderInterface* loader) {
    return SkyrimVR_Korvane::LoadPlugin(loader);
}

}  // extern "C"
