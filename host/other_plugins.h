#pragma once

// What the plugin relies on of the other plugins it works with and of the VR runtime: the
// message that yields each interface and the registration slots it calls on it. Slots the plugin
// never calls keep a place so the slot numbers stay those of the other plugins' tables.

#include <cstdint>
#include <functional>

#include "host/game_host.h"

namespace SkyrimVR_Korvane {

// HIGGS: asked with a message of this type to the receiver "HIGGS"; the answer fills an 8-byte
// slot with a function that, called with the interface revision, returns the interface.
inline constexpr uint32_t kHiggsInterfaceRequest = 0xF9279A57;
inline constexpr uint32_t kHiggsInterfaceRevision = 1;

class HiggsInterface {
public:
    using PulledCallback = void (*)(bool isLeft, FormHandle pulledReference);
    using StashedCallback = void (*)(bool isLeft, FormHandle stashedForm);
    using ConsumedCallback = void (*)(bool isLeft, FormHandle consumedForm);
    using CollisionCallback = void (*)(bool isLeft, float mass, float separatingVelocity);

    virtual uint32_t GetBuildNumber() = 0;                              // slot 0
    virtual void AddPulledCallback(PulledCallback callback) = 0;        // slot 1
    virtual void AddGrabbedCallback(void* callback) = 0;                // slot 2
    virtual void AddDroppedCallback(void* callback) = 0;                // slot 3
    virtual void AddStashedCallback(StashedCallback callback) = 0;      // slot 4
    virtual void AddConsumedCallback(ConsumedCallback callback) = 0;    // slot 5
    virtual void AddCollisionCallback(CollisionCallback callback) = 0;  // slot 6

protected:
    ~HiggsInterface() = default;
};

using HiggsInterfaceGetter = HiggsInterface* (*)(uint32_t revision);

// SkyrimVRTools: sends a message of this type whose data is a callable yielding its interface.
inline constexpr uint32_t kVRToolsInitMessage = 40008;

class VRToolsInterface {
public:
    using ControllerButtonCallback = void (*)(int32_t kind, int32_t button, int32_t controller);
    using HapticPulseCallback = void (*)(uint32_t axis, uint32_t duration, int32_t controller);

    virtual uint32_t GetBuildNumber() = 0;                                             // slot 0
    virtual void* GetVRSystem() = 0;                                                   // slot 1
    virtual void RegisterControllerButtonCallback(ControllerButtonCallback cb) = 0;    // slot 2
    virtual void UnregisterControllerButtonCallback(ControllerButtonCallback cb) = 0;  // slot 3
    virtual void RegisterControllerPoseCallback(void* callback) = 0;                   // slot 4
    virtual void UnregisterControllerPoseCallback(void* callback) = 0;                 // slot 5
    virtual void RegisterHapticPulseCallback(HapticPulseCallback callback) = 0;        // slot 6

protected:
    ~VRToolsInterface() = default;
};

// The data of the SkyrimVRTools message points at one of these.
using VRToolsInterfaceSource = std::function<VRToolsInterface*()>;

// The VR runtime's published entry points: an initialisation token that changes when the
// runtime restarts, and interfaces by version name ("IVRSystem_019"); null when not offered.
inline constexpr const char* kVRSystemInterfaceVersion = "IVRSystem_019";

class VRRuntime {
public:
    virtual uint32_t GetInitToken() = 0;
    virtual void* GetGenericInterface(const char* interfaceVersion, int32_t* error) = 0;

protected:
    ~VRRuntime() = default;
};

}  // namespace SkyrimVR_Korvane
