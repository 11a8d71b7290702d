#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "host/loader_interface.h"
#include "host/other_plugins.h"
#include "runtime/platform.h"

namespace SkyrimVR_Korvane::sim {

// Stand-ins for the other plugins and the VR runtime the plugin works with. Each records what the
// plugin registered on it, and can raise what the real one would raise.

// HIGGS, seen by the plugin as an object whose first word is its interface table.
class HiggsStandIn final {
public:
    enum class Mode {
        kAbsent,     // no plugin named "HIGGS": the dispatch is not delivered
        kSilent,     // delivered, but the answer slot stays empty
        kAnswering,  // delivered and answered with this interface
    };

    explicit HiggsStandIn(Mode mode = Mode::kAnswering);
    ~HiggsStandIn();
    HiggsStandIn(const HiggsStandIn&) = delete;
    HiggsStandIn& operator=(const HiggsStandIn&) = delete;

    Mode GetMode() const { return mode_; }
    // Handles a message sent to "HIGGS"; true when delivered.
    bool Receive(uint32_t type, void* data, uint32_t dataLength);
    int InterfaceRequests() const { return interfaceRequests_.load(); }
    // What the getter hands out.
    HiggsInterface* Interface() { return &face_.header; }

    // Callbacks registered, by slot.
    HiggsPulledCallback pulled() const;
    HiggsStashedCallback stashed() const;
    HiggsConsumedCallback consumed() const;
    HiggsCollisionCallback collision() const;
    int RegistrationCount() const;

    // Raise what HIGGS reports of the player's hands, on the calling thread, through the
    // callback registered in each slot; nothing happens when none is registered.
    void RaisePulled(bool isLeft, FormHandle pulledReference) const;
    void RaiseStashed(bool isLeft, FormHandle stashedForm) const;
    void RaiseConsumed(bool isLeft, FormHandle consumedForm) const;
    void RaiseCollision(bool isLeft, float mass, float separatingVelocity) const;

private:
    struct Face {
        HiggsInterface header;
        HiggsStandIn* owner;
    };
    static HiggsInterface* GetInterface(uint32_t revision);
    static HiggsStandIn& Owner(HiggsInterface* self);
    static KORVANE_GAME_CALL uint32_t GetBuildNumber(HiggsInterface* self);
    static KORVANE_GAME_CALL void AddPulled(HiggsInterface* self, HiggsPulledCallback callback);
    static KORVANE_GAME_CALL void AddOther(HiggsInterface* self, void* callback);
    static KORVANE_GAME_CALL void AddStashed(HiggsInterface* self, HiggsStashedCallback callback);
    static KORVANE_GAME_CALL void AddConsumed(HiggsInterface* self, HiggsConsumedCallback callback);
    static KORVANE_GAME_CALL void AddCollision(HiggsInterface* self,
                                               HiggsCollisionCallback callback);
    static const HiggsInterfaceTable kTable;

    Mode mode_;
    Face face_;
    std::atomic<int> interfaceRequests_{0};
    mutable std::mutex lock_;
    HiggsPulledCallback pulled_ = nullptr;
    HiggsStashedCallback stashed_ = nullptr;
    HiggsConsumedCallback consumed_ = nullptr;
    HiggsCollisionCallback collision_ = nullptr;
    int registrations_ = 0;
};

// SkyrimVRTools: its start-up message carries its PapyrusVRAPI record with the MSVC
// std::function bytes the real plugin's build leaves there.
class VRToolsStandIn final {
public:
    enum class Mode {
        kAbsent,       // sends nothing
        kWithData,     // sends its init message with data yielding this interface
        kNullData,     // sends its init message with a null data pointer
        kOtherType,    // sends a message of another type, with data
        kEmptySource,  // sends its init message with data holding an empty callable
    };

    explicit VRToolsStandIn(Mode mode = Mode::kWithData);
    VRToolsStandIn(const VRToolsStandIn&) = delete;
    VRToolsStandIn& operator=(const VRToolsStandIn&) = delete;

    Mode GetMode() const { return mode_; }
    // The message SkyrimVRTools sends once every plugin is loaded; false when it sends none.
    bool InitMessage(uint32_t* type, void** data, uint32_t* dataLength);

    VRToolsButtonCallback buttonCallback() const;
    VRToolsHapticCallback pulseCallback() const;
    int InterfaceFetches() const { return interfaceFetches_.load(); }

    // Raise what the game asks of the controllers, as SkyrimVRTools reports it.
    void RaiseHapticPulse(uint32_t axis, uint32_t duration, int32_t controller) const;
    void RaiseControllerButton(int32_t kind, int32_t button, int32_t controller) const;

private:
    struct Face {
        VRToolsInterface header;
        VRToolsStandIn* owner;
    };
    struct Callable {
        MsvcFunctionImpl header;
        VRToolsStandIn* owner;
    };
    static VRToolsStandIn& Owner(VRToolsInterface* self);
    static KORVANE_GAME_CALL void* DoCall(MsvcFunctionImpl* self);
    static KORVANE_GAME_CALL bool IsInitialized(VRToolsInterface* self);
    static KORVANE_GAME_CALL void UpdatePoses(VRToolsInterface* self);
    static KORVANE_GAME_CALL void RegisterButton(VRToolsInterface* self,
                                                 VRToolsButtonCallback callback);
    static KORVANE_GAME_CALL void UnregisterButton(VRToolsInterface* self,
                                                   VRToolsButtonCallback callback);
    static KORVANE_GAME_CALL void OverlapListener(VRToolsInterface* self, void* callback);
    static KORVANE_GAME_CALL void RegisterHaptic(VRToolsInterface* self,
                                                 VRToolsHapticCallback callback);
    static const VRToolsInterfaceTable kTable;
    static const MsvcFunctionImplTable kCallableTable;

    Mode mode_;
    Face face_;
    Callable callable_;
    VRToolsApi api_{};
    std::atomic<int> interfaceFetches_{0};
    mutable std::mutex lock_;
    VRToolsButtonCallback button_ = nullptr;
    VRToolsHapticCallback pulse_ = nullptr;
};

// The VR runtime's module: its two exported functions answer for the stand-in made last.
class VRRuntimeStandIn final {
public:
    explicit VRRuntimeStandIn(bool offersSystem = true);
    ~VRRuntimeStandIn();
    VRRuntimeStandIn(const VRRuntimeStandIn&) = delete;
    VRRuntimeStandIn& operator=(const VRRuntimeStandIn&) = delete;

    // VR_GetInitToken and VR_GetGenericInterface.
    static const VRRuntimeEntries& Entries();
    // A restarted runtime hands out a new token.
    void Restart() { token_.fetch_add(1); }
    int InterfaceRequests() const { return interfaceRequests_.load(); }

private:
    static uint32_t GetInitToken();
    static void* GetGenericInterface(const char* interfaceVersion, int32_t* error);

    bool offersSystem_;
    std::atomic<uint32_t> token_{1};
    std::atomic<int> interfaceRequests_{0};
    int systemObject_ = 0;  // its address stands for the runtime's system interface
};

}  // namespace SkyrimVR_Korvane::sim
