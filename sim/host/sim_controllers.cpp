/*
 * Stores and returns the world's VR tools pointer under the world's lock; attaching another
 * replaces the previous one.
 */
#include "sim/host/plugin_stand_ins.h"
#include "sim/host/sim_world.h"

namespace SkyrimVR_Korvane::sim {

void SimWorld::AttachVRTools(VRToolsStandIn* tools) {
    std::lock_guard<std::mutex> guard(lock_);
    vrTools_ = tools;
}

VRToolsStandIn* SimWorld::AttachedVRTools() const {
    std::lock_guard<std::mutex> guard(lock_);
    return vrTools_;
}

}  // namespace SkyrimVR_Korvane::sim
