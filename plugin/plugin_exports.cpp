// The two entry points the script extender looks up by name. Everything else in the library is
// hidden (see exports.map; on Windows only what is marked for export leaves the DLL).

#include "plugin/plugin_entry.h"

#ifdef _WIN32
#define KORVANE_ENTRY_POINT __declspec(dllexport)
#else
#define KORVANE_ENTRY_POINT __attribute__((visibility("default")))
#endif

extern "C" {

KORVANE_ENTRY_POINT bool SKSEPlugin_Query(const LoaderInterface* loader, PluginInfo* info) {
    return SkyrimVR_Korvane::QueryPlugin(loader, info);
}

KORVANE_ENTRY_POINT bool SKSEPlugin_Load(const LoaderInterface* loader) {
    return SkyrimVR_Korvane::LoadPlugin(loader);
}

}  // extern "C"
