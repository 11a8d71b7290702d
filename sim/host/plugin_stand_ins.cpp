#include "sim/host/plugin_stand_ins.h"

#include <cstring>

namespace SkyrimVR_Korvane::sim {
namespace {

// The getter HIGGS hands out is a plain function, so it finds its interface here.
std::atomic<HiggsStandIn*> g_answeringHiggs{nullptr};

constexpr uint32_t kOtherVRToolsMessage = 40009;

}  // namespace

HiggsStandIn::HiggsStandIn(Mode mode) : mode_(mode) {
    if (mode_ == Mode::kAnswering) {
        g_answeringHiggs.store(this);
    }
}

HiggsStandIn::~HiggsStandIn() {
    HiggsStandIn* self = this;
    g_answeringHiggs.compare_exchange_strong(self, nullptr);
}

bool HiggsStandIn::Receive(uint32_t type, void* data, uint32_t dataLength) {
    if (mode_ == Mode::kAbsent) {
        return false;
    }
    interfaceRequests_.fetch_add(1);
    if (mode_ == Mode::kAnswering && type == kHiggsInterfaceRequest && data != nullptr &&
        dataLength >= sizeof(HiggsInterfaceGetter)) {
        const HiggsInterfaceGetter getter = &HiggsStandIn::GetInterface;
        std::memcpy(data, &getter, sizeof getter);
    }
    return true;
}

HiggsInterface* HiggsStandIn::GetInterface(uint32_t revision) {
    return revision == kHiggsInterfaceRevision ? g_answeringHiggs.load() : nullptr;
}

HiggsInterface::PulledCallback HiggsStandIn::pulled() const {
    std::lock_guard<std::mutex> guard(lock_);
    return pulled_;
}

HiggsInterface::StashedCallback HiggsStandIn::stashed() const {
    std::lock_guard<std::mutex> guard(lock_);
    return stashed_;
}

HiggsInterface::ConsumedCallback HiggsStandIn::consumed() const {
    std::lock_guard<std::mutex> guard(lock_);
    return consumed_;
}

HiggsInterface::CollisionCallback HiggsStandIn::collision() const {
    std::lock_guard<std::mutex> guard(lock_);
    return collision_;
}

int HiggsStandIn::RegistrationCount() const {
    std::lock_guard<std::mutex> guard(lock_);
    return registrations_;
}

void HiggsStandIn::AddPulledCallback(PulledCallback callback) {
    std::lock_guard<std::mutex> guard(lock_);
    pulled_ = callback;
    ++registrations_;
}

void HiggsStandIn::AddGrabbedCallback(void*) {
    std::lock_guard<std::mutex> guard(lock_);
    ++registrations_;
}

void HiggsStandIn::AddDroppedCallback(void*) {
    std::lock_guard<std::mutex> guard(lock_);
    ++registrations_;
}

void HiggsStandIn::AddStashedCallback(StashedCallback callback) {
    std::lock_guard<std::mutex> guard(lock_);
    stashed_ = callback;
    ++registrations_;
}

void HiggsStandIn::AddConsumedCallback(ConsumedCallback callback) {
    std::lock_guard<std::mutex> guard(lock_);
    consumed_ = callback;
    ++registrations_;
}

void HiggsStandIn::AddCollisionCallback(CollisionCallback callback) {
    std::lock_guard<std::mutex> guard(lock_);
    collision_ = callback;
    ++registrations_;
}

void HiggsStandIn::RaisePulled(bool isLeft, FormHandle pulledReference) const {
    if (PulledCallback callback = pulled()) {
        callback(isLeft, pulledReference);
    }
}

void HiggsStandIn::RaiseStashed(bool isLeft, FormHandle stashedForm) const {
    if (StashedCallback callback = stashed()) {
        callback(isLeft, stashedForm);
    }
}

void HiggsStandIn::RaiseConsumed(bool isLeft, FormHandle consumedForm) const {
    if (ConsumedCallback callback = consumed()) {
        callback(isLeft, consumedForm);
    }
}

void HiggsStandIn::RaiseCollision(bool isLeft, float mass, float separatingVelocity) const {
    if (CollisionCallback callback = collision()) {
        callback(isLeft, mass, separatingVelocity);
    }
}

VRToolsStandIn::VRToolsStandIn(Mode mode) : mode_(mode) {
    if (mode_ != Mode::kEmptySource) {
        source_ = [this]() -> VRToolsInterface* {
            interfaceFetches_.fetch_add(1);
            return this;
        };
    }
}

bool VRToolsStandIn::InitMessage(uint32_t* type, void** data, uint32_t* dataLength) {
    switch (mode_) {
        case Mode::kAbsent:
            return false;
        case Mode::kNullData:
            *type = kVRToolsInitMessage;
            *data = nullptr;
            *dataLength = 0;
            return true;
        case Mode::kOtherType:
            *type = kOtherVRToolsMessage;
            break;
        case Mode::kWithData:
        case Mode::kEmptySource:
            *type = kVRToolsInitMessage;
            break;
    }
    *data = &source_;
    *dataLength = sizeof source_;
    return true;
}

VRToolsInterface::ControllerButtonCallback VRToolsStandIn::buttonCallback() const {
    std::lock_guard<std::mutex> guard(lock_);
    return button_;
}

VRToolsInterface::HapticPulseCallback VRToolsStandIn::pulseCallback() const {
    std::lock_guard<std::mutex> guard(lock_);
    return pulse_;
}

void VRToolsStandIn::RegisterControllerButtonCallback(ControllerButtonCallback callback) {
    std::lock_guard<std::mutex> guard(lock_);
    button_ = callback;
}

void VRToolsStandIn::UnregisterControllerButtonCallback(ControllerButtonCallback callback) {
    std::lock_guard<std::mutex> guard(lock_);
    if (button_ == callback) {
        button_ = nullptr;
    }
}

void VRToolsStandIn::RegisterHapticPulseCallback(HapticPulseCallback callback) {
    std::lock_guard<std::mutex> guard(lock_);
    pulse_ = callback;
}

void VRToolsStandIn::RaiseHapticPulse(uint32_t axis, uint32_t duration, int32_t controller) const {
    if (HapticPulseCallback callback = pulseCallback()) {
        callback(axis, duration, controller);
    }
}

void VRToolsStandIn::RaiseControllerButton(int32_t kind, int32_t button, int32_t controller) const {
    if (ControllerButtonCallback callback = buttonCallback()) {
        callback(kind, button, controller);
    }
}

void* VRRuntimeStandIn::GetGenericInterface(const char* interfaceVersion, int32_t* error) {
    interfaceRequests_.fetch_add(1);
    const bool offered =
        offersSystem_ && std::strcmp(interfaceVersion, kVRSystemInterfaceVersion) == 0;
    if (error != nullptr) {
        *error = offered ? 0 : 1;
    }
    return offered ? &systemObject_ : nullptr;
}

}  // namespace SkyrimVR_Korvane::sim
