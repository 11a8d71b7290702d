/*
 * Obtains the VR tools interface by calling, through its explicit table, the MSVC callable inside
 * the API record.
 */
#include "host/other_plugins.h"

namespace SkyrimVR_Korvane {

VRToolsInterface* CallVRManagerGetter(const VRToolsApi& api) {
    MsvcFunctionImpl* callable = api.getVRManager.impl;
    if (callable == nullptr) {
        return nullptr;
    }
    return static_cast<VRToolsInterface*>(callable->table->doCall(callable));
}

}  // namespace SkyrimVR_Korvane
