#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "host/other_plugins.h"

namespace SkyrimVR_Korvane::sim {

// Stand-ins for the other plugins and the VR runtime the plugin works with. Each records what the
// plugin registered on it, and can raise what the real one would raise.

class HiggsStandIn final : public HiggsInterface {
public:
    enum class Mode {
        kAbsent,     // no plugin named "HIGGS": the dispatch is not delivered
        kSilent,     // delivered, but the answer slot stays empty
        kAnswering,  // delivered and answered with this interface
    };

    explicit HiggsStandIn(Mode mode = Mode::kAnswering);
    ~HiggsStandIn();

    Mode GetMode() const { return mode_; }
    // Handles a message sent to "HIGGS"; true when delivered.
    bool Receive(uint32_t type, void* data, uint32_t dataLength);
    int InterfaceRequests() const { return interfaceRequests_.load(); }

    // Callbacks registered, by slot.
    PulledCallback pulled() const;
    StashedCallback stashed() const;
    ConsumedCallback consumed() const;
    CollisionCallback collision() const;
    int RegistrationCount() const;

    uint32_t GetBuildNumber() override { return 1; }
    void AddPulledCallback(PulledCallback callback) override;
    void AddGrabbedCallback(void* callback) override;
    void AddDroppedCallback(void* callback) override;
    void AddStashedCallback(StashedCallback callback) override;
    void AddConsumedCallback(ConsumedCallback callback) override;
    void AddCollisionCallback(CollisionCallback callback) override;

    // Raise what HIGGS reports of the player's hands, on the calling thread, through the
    // callback registered in each slot; nothing happens when none is registered.
    void RaisePulled(bool isLeft, FormHandle pulledReference) const;
    void RaiseStashed(bool isLeft, FormHandle stashedForm) const;
    void RaiseConsumed(bool isLeft, FormHandle consumedForm) const;
    void RaiseCollision(bool isLeft, float mass, float separatingVelocity) const;

private:
    static HiggsInterface* GetInterface(uint32_t revision);

    Mode mode_;
    std::atomic<int> interfaceRequests_{0};
    mutable std::mutex lock_;
    PulledCallback pulled_ = nullptr;
    StashedCallback stashed_ = nullptr;
    ConsumedCallback consumed_ = nullptr;
    CollisionCallback collision_ = nullptr;
    int registrations_ = 0;
};

class VRToolsStandIn final : public VRToolsInterface {
public:
    enum class Mode {
        kAbsent,       // sends nothing
        kWithData,     // sends its init message with data yielding this interface
        kNullData,     // sends its init message with a null data pointer
        kOtherType,    // sends a message of another type, with data
        kEmptySource,  // sends its init message with data holding an empty callable
    };

    explicit VRToolsStandIn(Mode mode = Mode::kWithData);

    Mode GetMode() const { return mode_; }
    // The message SkyrimVRTools sends once every plugin is loaded; false when it sends none.
    bool InitMessage(uint32_t* type, void** data, uint32_t* dataLength);

    ControllerButtonCallback buttonCallback() const;
    HapticPulseCallback pulseCallback() const;
    int InterfaceFetches() const { return interfaceFetches_.load(); }

    uint32_t GetBuildNumber() override { return 1; }
    void* GetVRSystem() override { return nullptr; }
    void RegisterControllerButtonCallback(ControllerButtonCallback callback) override;
    void UnregisterControllerButtonCallback(ControllerButtonCallback callback) override;
    void RegisterControllerPoseCallback(void*) override {}
    void UnregisterControllerPoseCallback(void*) override {}
    void RegisterHapticPulseCallback(HapticPulseCallback callback) override;

    // Raise what the game asks of the controllers, as SkyrimVRTools reports it.
    void RaiseHapticPulse(uint32_t axis, uint32_t duration, int32_t controller) const;
    void RaiseControllerButton(int32_t kind, int32_t button, int32_t controller) const;

private:
    Mode mode_;
    VRToolsInterfaceSource source_;
    std::atomic<int> interfaceFetches_{0};
    mutable std::mutex lock_;
    ControllerButtonCallback button_ = nullptr;
    HapticPulseCallback pulse_ = nullptr;
};

class VRRuntimeStandIn final : public VRRuntime {
public:
    explicit VRRuntimeStandIn(bool offersSystem = true) : offersSystem_(offersSystem) {}

    uint32_t GetInitToken() override { return token_.load(); }
    void* GetGenericInterface(const char* interfaceVersion, int32_t* error) override;
    // A restarted runtime hands out a new token.
    void Restart() { token_.fetch_add(1); }
    int InterfaceRequests() const { return interfaceRequests_.load(); }

private:
    bool offersSystem_;
    std::atomic<uint32_t> token_{1};
    std::atomic<int> interfaceRequests_{0};
    int systemObject_ = 0;  // its address stands for the runtime's system interface
};

}  // namespace SkyrimVR_Korvane::sim
