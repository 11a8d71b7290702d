#include "sim/host/plugin_stand_ins.h"

#include <cstring>

namespace SkyrimVR_Korvane::sim {
namespace {

// The getter HIGGS hands out is a plain function, so it finds its interface here.
std::atomic<HiggsStandIn*> g_answeringHiggs{nullptr};
// The VR runtime's exports are plain functions too.
std::atomic<VRRuntimeStandIn*> g_vrRuntime{nullptr};

// Takes the place of kVRToolsInitMessage in kOtherType mode while the data stays the same, so the
// type alone tells the receiver to ignore the message.
constexpr uint32_t kOtherVRToolsMessage = 40009;

}  // namespace

// The plugin calls by position, so the entries must keep the slot order of HiggsInterfaceTable.
// Two slots share AddOther, which counts a registration but keeps no callback.
const HiggsInterfaceTable HiggsStandIn::kTable = {
    &HiggsStandIn::GetBuildNumber, &HiggsStandIn::AddPulled,  &HiggsStandIn::AddOther,
    &HiggsStandIn::AddOther,       &HiggsStandIn::AddStashed, &HiggsStandIn::AddConsumed,
    &HiggsStandIn::AddCollision,
};

HiggsStandIn::HiggsStandIn(Mode mode) : mode_(mode), face_{{&kTable}, this} {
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
    // Counts each delivered message, whatever its type and in silent mode too.
    interfaceRequests_.fetch_add(1);
    // The answer goes into the sender's own buffer, which must have room for a function pointer.
    // With a null or shorter buffer nothing is written, yet the message still counts as delivered.
    if (mode_ == Mode::kAnswering && type == kHiggsInterfaceRequest && data != nullptr &&
        dataLength >= sizeof(HiggsInterfaceGetter)) {
        const HiggsInterfaceGetter getter = &HiggsStandIn::GetInterface;
        std::memcpy(data, &getter, sizeof getter);
    }
    return true;
}

HiggsInterface* HiggsStandIn::GetInterface(uint32_t revision) {
    HiggsStandIn* higgs = g_answeringHiggs.load();
    return revision == kHiggsInterfaceRevision && higgs != nullptr ? higgs->Interface() : nullptr;
}

// Works only on a pointer to a Face's header: as the first member it shares the struct's address,
// so the cast recovers the owner stored behind it.
HiggsStandIn& HiggsStandIn::Owner(HiggsInterface* self) {
    return *reinterpret_cast<Face*>(self)->owner;
}

uint32_t HiggsStandIn::GetBuildNumber(HiggsInterface*) {
    return 1;
}

// A second registration replaces the callback but still raises registrations_, which therefore
// counts calls and not filled slots. The other Add functions count the same way.
void HiggsStandIn::AddPulled(HiggsInterface* self, HiggsPulledCallback callback) {
    HiggsStandIn& owner = Owner(self);
    std::lock_guard<std::mutex> guard(owner.lock_);
    owner.pulled_ = callback;
    ++owner.registrations_;
}

void HiggsStandIn::AddOther(HiggsInterface* self, void*) {
    HiggsStandIn& owner = Owner(self);
    std::lock_guard<std::mutex> guard(owner.lock_);
    ++owner.registrations_;
}

void HiggsStandIn::AddStashed(HiggsInterface* self, HiggsStashedCallback callback) {
    HiggsStandIn& owner = Owner(self);
    std::lock_guard<std::mutex> guard(owner.lock_);
    owner.stashed_ = callback;
    ++owner.registrations_;
}

void HiggsStandIn::AddConsumed(HiggsInterface* self, HiggsConsumedCallback callback) {
    HiggsStandIn& owner = Owner(self);
    std::lock_guard<std::mutex> guard(owner.lock_);
    owner.consumed_ = callback;
    ++owner.registrations_;
}

void HiggsStandIn::AddCollision(HiggsInterface* self, HiggsCollisionCallback callback) {
    HiggsStandIn& owner = Owner(self);
    std::lock_guard<std::mutex> guard(owner.lock_);
    owner.collision_ = callback;
    ++owner.registrations_;
}

HiggsPulledCallback HiggsStandIn::pulled() const {
    std::lock_guard<std::mutex> guard(lock_);
    return pulled_;
}

HiggsStashedCallback HiggsStandIn::stashed() const {
    std::lock_guard<std::mutex> guard(lock_);
    return stashed_;
}

HiggsConsumedCallback HiggsStandIn::consumed() const {
    std::lock_guard<std::mutex> guard(lock_);
    return consumed_;
}

HiggsCollisionCallback HiggsStandIn::collision() const {
    std::lock_guard<std::mutex> guard(lock_);
    return collision_;
}

int HiggsStandIn::RegistrationCount() const {
    std::lock_guard<std::mutex> guard(lock_);
    return registrations_;
}

// The getter takes the lock, copies the callback and releases the lock before the call, so a
// callback that registers again does not deadlock on the non-recursive mutex. The other Raise
// methods follow the same pattern.
void HiggsStandIn::RaisePulled(bool isLeft, FormHandle pulledReference) const {
    if (HiggsPulledCallback callback = pulled()) {
        callback(isLeft, pulledReference);
    }
}

void HiggsStandIn::RaiseStashed(bool isLeft, FormHandle stashedForm) const {
    if (HiggsStashedCallback callback = stashed()) {
        callback(isLeft, stashedForm);
    }
}

void HiggsStandIn::RaiseConsumed(bool isLeft, FormHandle consumedForm) const {
    if (HiggsConsumedCallback callback = consumed()) {
        callback(isLeft, consumedForm);
    }
}

void HiggsStandIn::RaiseCollision(bool isLeft, float mass, float separatingVelocity) const {
    if (HiggsCollisionCallback callback = collision()) {
        callback(isLeft, mass, separatingVelocity);
    }
}

// Positional like the HIGGS table; both overlap slots accept a listener and drop it.
const VRToolsInterfaceTable VRToolsStandIn::kTable = {
    &VRToolsStandIn::IsInitialized,   &VRToolsStandIn::UpdatePoses,
    &VRToolsStandIn::RegisterButton,  &VRToolsStandIn::UnregisterButton,
    &VRToolsStandIn::OverlapListener, &VRToolsStandIn::OverlapListener,
    &VRToolsStandIn::RegisterHaptic,
};

// Only _Do_call is ever called; the other slots stay empty.
const MsvcFunctionImplTable VRToolsStandIn::kCallableTable = {
    nullptr, nullptr, &VRToolsStandIn::DoCall, nullptr, nullptr, nullptr,
};

// Builds the chain the plugin follows: api_ points to callable_, whose DoCall returns face_, whose
// table holds the functions. With kEmptySource the first link is null and the chain stops there.
VRToolsStandIn::VRToolsStandIn(Mode mode)
    : mode_(mode), face_{{&kTable}, this}, callable_{{&kCallableTable}, this} {
    // The std::function's own storage is left zero: only its implementation pointer is read.
    api_.getVRManager.impl = mode_ == Mode::kEmptySource ? nullptr : &callable_.header;
}

// The outputs are written only when the result is true. kNullData returns early to keep its null
// pointer; the remaining sending modes share the tail, which hands out api_ itself and not a copy.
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
    *data = &api_;
    *dataLength = sizeof api_;
    return true;
}

VRToolsStandIn& VRToolsStandIn::Owner(VRToolsInterface* self) {
    return *reinterpret_cast<Face*>(self)->owner;
}

// Here self is the header of callable_, not of face_, so Owner() would cast to the wrong struct.
void* VRToolsStandIn::DoCall(MsvcFunctionImpl* self) {
    VRToolsStandIn& owner = *reinterpret_cast<Callable*>(self)->owner;
    owner.interfaceFetches_.fetch_add(1);
    return &owner.face_.header;
}

bool VRToolsStandIn::IsInitialized(VRToolsInterface*) {
    return true;
}

void VRToolsStandIn::UpdatePoses(VRToolsInterface*) {}

void VRToolsStandIn::RegisterButton(VRToolsInterface* self, VRToolsButtonCallback callback) {
    VRToolsStandIn& owner = Owner(self);
    std::lock_guard<std::mutex> guard(owner.lock_);
    owner.button_ = callback;
}

void VRToolsStandIn::UnregisterButton(VRToolsInterface* self, VRToolsButtonCallback callback) {
    VRToolsStandIn& owner = Owner(self);
    std::lock_guard<std::mutex> guard(owner.lock_);
    // Unregistering a callback that has since been replaced leaves the newer one in place.
    if (owner.button_ == callback) {
        owner.button_ = nullptr;
    }
}

void VRToolsStandIn::OverlapListener(VRToolsInterface*, void*) {}

void VRToolsStandIn::RegisterHaptic(VRToolsInterface* self, VRToolsHapticCallback callback) {
    VRToolsStandIn& owner = Owner(self);
    std::lock_guard<std::mutex> guard(owner.lock_);
    owner.pulse_ = callback;
}

VRToolsButtonCallback VRToolsStandIn::buttonCallback() const {
    std::lock_guard<std::mutex> guard(lock_);
    return button_;
}

VRToolsHapticCallback VRToolsStandIn::pulseCallback() const {
    std::lock_guard<std::mutex> guard(lock_);
    return pulse_;
}

void VRToolsStandIn::RaiseHapticPulse(uint32_t axis, uint32_t duration, int32_t controller) const {
    if (VRToolsHapticCallback callback = pulseCallback()) {
        callback(axis, duration, controller);
    }
}

void VRToolsStandIn::RaiseControllerButton(int32_t kind, int32_t button, int32_t controller) const {
    if (VRToolsButtonCallback callback = buttonCallback()) {
        callback(kind, button, controller);
    }
}

// Takes over the exported functions even when it offers no system interface, so a refusal can be
// played as well.
VRRuntimeStandIn::VRRuntimeStandIn(bool offersSystem) : offersSystem_(offersSystem) {
    g_vrRuntime.store(this);
}

VRRuntimeStandIn::~VRRuntimeStandIn() {
    VRRuntimeStandIn* self = this;
    g_vrRuntime.compare_exchange_strong(self, nullptr);
}

const VRRuntimeEntries& VRRuntimeStandIn::Entries() {
    static const VRRuntimeEntries entries{&VRRuntimeStandIn::GetInitToken,
                                          &VRRuntimeStandIn::GetGenericInterface};
    return entries;
}

// Zero means no runtime exists. A live one starts at 1 and each Restart adds one, so after two
// restarts the token is 3.
uint32_t VRRuntimeStandIn::GetInitToken() {
    VRRuntimeStandIn* runtime = g_vrRuntime.load();
    return runtime != nullptr ? runtime->token_.load() : 0;
}

void* VRRuntimeStandIn::GetGenericInterface(const char* interfaceVersion, int32_t* error) {
    VRRuntimeStandIn* runtime = g_vrRuntime.load();
    if (runtime != nullptr) {
        runtime->interfaceRequests_.fetch_add(1);
    }
    // Only an exact match of the version string is offered. The request was counted above either
    // way, and error receives 0 for an offer or 1 for a refusal.
    const bool offered = runtime != nullptr && runtime->offersSystem_ &&
                         std::strcmp(interfaceVersion, kVRSystemInterfaceVersion) == 0;
    if (error != nullptr) {
        *error = offered ? 0 : 1;
    }
    return offered ? &runtime->systemObject_ : nullptr;
}

}  // namespace SkyrimVR_Korvane::sim
