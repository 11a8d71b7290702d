/*
 * Plays the script extender's part for a plugin library: it fills C tables of function pointers,
 * hands them to the library's query and load entry points, then delivers host messages and runs
 * script registration. The tables' functions carry no context pointer, so those that need the
 * loader reach it through one process-wide atomic that the constructor claims and the destructor
 * clears. What the plugin registers is collected in vectors under lock_, and deliveries work from
 * copies of them. The calls must run as StartUp chains them: Query, Load, then RunStartupSequence.
 */
#include "sim/host/sim_loader.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "runtime/platform.h"

namespace SkyrimVR_Korvane::sim {
namespace {

using QueryEntry = bool (*)(const LoaderInterface*, PluginInfo*);
using LoadEntry = bool (*)(const LoaderInterface*);

constexpr const char* kHostSender = "SKSE";
constexpr uint32_t kEditorVersion = 0x01040000;
constexpr uint32_t kReleaseIndex = 11;
constexpr const char* kVRToolsSender = "SkyrimVRTools";
constexpr const char* kHiggsName = "HIGGS";
constexpr const char* kPluginFileNames[] = {"libSkyrimVR_Korvane.so", "SkyrimVR_Korvane.so",
                                            "SkyrimVR_Korvane.dll"};

std::atomic<SimLoader*> g_activeLoader{nullptr};

// The plugin's threads outlive the loader, so a thunk that needs it after its destruction ends
// here with std::logic_error.
SimLoader& Active() {
    SimLoader* loader = g_activeLoader.load();
    if (loader == nullptr) {
        throw std::logic_error("no simulated loader is active");
    }
    return *loader;
}

}  // namespace

SimLoader::SimLoader(SimWorld& world, LoaderSetup setup)
    : world_(world), setup_(setup), higgs_(setup.higgs), vrTools_(setup.vrTools) {
    SimLoader* expected = nullptr;
    // The exchange succeeds only from null, so a second loader throws before it touches the world
    // or fills a table. Its destructor does not run after that throw, so the first loader's claim
    // stays in place.
    if (!g_activeLoader.compare_exchange_strong(expected, this)) {
        throw std::logic_error("only one simulated loader may be active in a process");
    }
    if (setup_.gameLayouts) {
        // The game's sources lie in its image, where the plugin's backend finds them; the world
        // raises its events through those.
        FakeGameImage& image = world_.Image();
        world_.PlaceEventSources(image.ScriptEventSources(), image.MenuOpenCloseSource());
    }
    loaderInterface_.scriptExtenderVersion = setup_.scriptExtenderVersion;
    loaderInterface_.runtimeVersion = setup_.runtimeVersion;
    // The extender reports no runtime and the editor's version when the editor loads it.
    loaderInterface_.editorVersion = setup_.editorVersion != 0 ? setup_.editorVersion
                                     : setup_.editor           ? kEditorVersion
                                                               : 0;
    // Follows the editor flag alone: a setup with an editorVersion but editor false reports that
    // version and still 0 here.
    loaderInterface_.isEditor = setup_.editor ? 1 : 0;
    loaderInterface_.QueryInterface = &SimLoader::QueryInterfaceThunk;
    loaderInterface_.GetPluginHandle = &SimLoader::GetPluginHandleThunk;
    loaderInterface_.GetReleaseIndex = &SimLoader::GetReleaseIndexThunk;
    loaderInterface_.GetPluginInfo = &SimLoader::GetPluginInfoThunk;

    messagingInterface_.interfaceVersion = 2;
    messagingInterface_.RegisterListener = &SimLoader::RegisterListenerThunk;
    messagingInterface_.Dispatch = &SimLoader::DispatchThunk;
    messagingInterface_.GetEventDispatcher = &SimLoader::GetEventDispatcherThunk;

    scriptInterface_.interfaceVersion = 1;
    scriptInterface_.Register = &SimLoader::RegisterScriptCallbackThunk;

    trampolineInterface_.interfaceVersion = 1;
    trampolineInterface_.AllocateFromBranchPool = &SimLoader::AllocateBranchPoolThunk;
    trampolineInterface_.AllocateFromLocalPool = &SimLoader::AllocateLocalPoolThunk;
    // HIGGS world actions raise through this loader's stand-in.
    world_.AttachHiggs(&higgs_);
    // Controller world actions raise through this loader's SkyrimVRTools stand-in.
    world_.AttachVRTools(&vrTools_);
}

SimLoader::~SimLoader() {
    // The library stays loaded: the plugin's threads live for the rest of the process, as they
    // do in the game.
    world_.AttachHiggs(nullptr);
    world_.AttachVRTools(nullptr);
    g_activeLoader.store(nullptr);
}

// The first name in the table that is a regular file wins. The error_code overload makes a missing
// folder count as no match instead of throwing.
std::string SimLoader::FindPlugin(const std::string& pluginsFolder) {
    for (const char* name : kPluginFileNames) {
        const std::filesystem::path candidate = std::filesystem::path(pluginsFolder) / name;
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error)) {
            return candidate.string();
        }
    }
    return {};
}

// Each failure leaves its reason in loadError_. queried_ takes the plugin's own answer, and Load
// refuses while it is false.
bool SimLoader::Query(const std::string& libraryPath) {
    library_ = platform::OpenLibrary(libraryPath, loadError_);
    if (library_ == nullptr) {
        return false;
    }
    auto query =
        reinterpret_cast<QueryEntry>(platform::LibraryFunction(library_, "SKSEPlugin_Query"));
    if (query == nullptr) {
        loadError_ = "the library has no SKSEPlugin_Query";
        return false;
    }
    // The plugin calls back into the thunks from inside this call, and several of them take lock_,
    // so it must not be held here.
    queried_ = query(&loaderInterface_, &info_);
    if (!queried_) {
        loadError_ = "the plugin declined to load";
    }
    return queried_;
}

bool SimLoader::Load() {
    // Returns without touching loadError_, so the reason Query left can still be read.
    if (!queried_) {
        return false;
    }
    auto load = reinterpret_cast<LoadEntry>(platform::LibraryFunction(library_, "SKSEPlugin_Load"));
    if (load == nullptr) {
        loadError_ = "the library has no SKSEPlugin_Load";
        return false;
    }
    return load(&loaderInterface_);
}

bool SimLoader::StartUp(const std::string& libraryPath) {
    if (!Query(libraryPath) || !Load()) {
        return false;
    }
    RunStartupSequence();
    return true;
}

void SimLoader::RunStartupSequence() {
    SendHostMessage(kMessagePostLoad);
    uint32_t type = 0;
    void* data = nullptr;
    uint32_t dataLength = 0;
    if (vrTools_.InitMessage(&type, &data, &dataLength)) {
        Deliver(kVRToolsSender, type, data, dataLength);
    }
    SendHostMessage(kMessagePostPostLoad);
    RunScriptRegistration();
    SendHostMessage(kMessageInputLoaded);
    SendHostMessage(kMessageDataLoaded);
}

void SimLoader::SendHostMessage(uint32_t type, void* data, uint32_t dataLength) {
    Deliver(kHostSender, type, data, dataLength);
}

void SimLoader::Deliver(const char* sender, uint32_t type, void* data, uint32_t dataLength) {
    std::vector<Listener> listeners;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Copied under the lock and called without it, because a callback may register another
        // listener, which takes the same non-recursive lock. One added during a delivery hears
        // messages from the next delivery on.
        listeners = listeners_;
    }
    for (const Listener& listener : listeners) {
        if (listener.sender == sender) {
            // Each listener gets its own message struct, valid only during its callback, while
            // data is the same pointer for all of them.
            HostMessage message{sender, type, dataLength, data};
            listener.callback(&message);
        }
    }
}

// The result tells only whether callbacks were registered, not how they fared. They stay
// registered, so a second call runs them again.
bool SimLoader::RunScriptRegistration() {
    std::vector<ScriptRegistrationCallback> callbacks;
    {
        std::lock_guard<std::mutex> guard(lock_);
        callbacks = scriptCallbacks_;
    }
    for (ScriptRegistrationCallback callback : callbacks) {
        callback(scripts_.Registry());
    }
    return !callbacks.empty();
}

std::vector<uint32_t> SimLoader::InterfacesQueried() const {
    std::lock_guard<std::mutex> guard(lock_);
    return interfacesQueried_;
}

std::vector<uint32_t> SimLoader::InterfacesGiven() const {
    std::lock_guard<std::mutex> guard(lock_);
    return interfacesGiven_;
}

std::vector<std::string> SimLoader::ListenedSenders() const {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<std::string> senders;
    for (const Listener& listener : listeners_) {
        senders.push_back(listener.sender);
    }
    return senders;
}

void* SimLoader::QueryInterfaceThunk(uint32_t id) {
    SimLoader& self = Active();
    // Answered before the lock is taken: for the process image AnswerInterface reaches
    // MakeProcessImage, which takes lock_ itself, and one thread cannot take a std::mutex twice.
    void* const answer = self.AnswerInterface(id);
    std::lock_guard<std::mutex> guard(self.lock_);
    self.interfacesQueried_.push_back(id);
    if (answer != nullptr) {
        self.interfacesGiven_.push_back(id);
    }
    return answer;
}

void* SimLoader::AnswerInterface(uint32_t id) {
    const std::vector<uint32_t>& withheld = setup_.withheldInterfaces;
    // Checked before the switch, so a withheld number is refused whatever the other settings
    // offer.
    if (std::find(withheld.begin(), withheld.end(), id) != withheld.end()) {
        return nullptr;
    }
    switch (id) {
        case kInterfaceScript:
            return &scriptInterface_;
        case kInterfaceMessaging:
            return &messagingInterface_;
        case kInterfaceTrampoline:
            return setup_.offersTrampolineInterface ? &trampolineInterface_ : nullptr;
        case kInterfaceGameHost:
            // gameLayouts picks one of this case and the process image; the other answers null.
            // The cast matters because the pointer travels as void*: it must be the address of the
            // GameHost part, which can differ from that of the whole SimWorld.
            return setup_.gameLayouts ? nullptr : static_cast<GameHost*>(&world_);
        case kInterfaceProcessImage:
            return setup_.gameLayouts ? MakeProcessImage() : nullptr;
        case kInterfaceRuntime:
            return setup_.runtime;
        case kInterfaceSettingsFile:
            if (setup_.settingsFile.empty()) {
                return nullptr;
            }
            // Points into the string held by setup_, so the path stays valid as long as the loader
            // does.
            settingsFileChoice_.path = setup_.settingsFile.c_str();
            return &settingsFileChoice_;
        default:
            return nullptr;
    }
}

PluginHandle SimLoader::GetPluginHandleThunk() {
    return kPluginHandle;
}

uint32_t SimLoader::GetReleaseIndexThunk() {
    return kReleaseIndex;
}

const PluginInfo* SimLoader::GetPluginInfoThunk(const char* name) {
    SimLoader& self = Active();
    // info_.name is null until a query fills it, so both names are checked before strcmp reads
    // them.
    return name != nullptr && self.info_.name != nullptr && std::strcmp(name, self.info_.name) == 0
               ? &self.info_
               : nullptr;
}

ProcessImage* SimLoader::MakeProcessImage() {
    std::lock_guard<std::mutex> guard(lock_);
    world_.EnableGameMemory();
    // The folder's text is kept in a member because executableFolder below points into it.
    processFolder_ = world_.GameFolder();
    processImage_.executableBase = world_.GetImageBase();
    processImage_.executableSize = FakeGameImage::kSize;
    processImage_.executableFolder = processFolder_.c_str();
    processImage_.vrRuntime = world_.GetVRRuntime();
    return &processImage_;
}

bool SimLoader::RegisterListenerThunk(PluginHandle listener, const char* sender,
                                      HostMessageCallback callback) {
    // Checked before the entry is built, as Listener keeps the sender in a std::string, which must
    // not be made from null.
    if (sender == nullptr || callback == nullptr) {
        return false;
    }
    SimLoader& self = Active();
    std::lock_guard<std::mutex> guard(self.lock_);
    self.listeners_.push_back({listener, sender, callback});
    return true;
}

bool SimLoader::DispatchThunk(PluginHandle /*sender*/, uint32_t type, void* data,
                              uint32_t dataLength, const char* receiver) {
    SimLoader& self = Active();
    // HIGGS is the one receiver served; a null receiver or another name gets false.
    if (receiver != nullptr && std::strcmp(receiver, kHiggsName) == 0) {
        return self.higgs_.Receive(type, data, dataLength);
    }
    return false;
}

void* SimLoader::GetEventDispatcherThunk(uint32_t dispatcherId) {
    if (dispatcherId == kDispatcherActionEvent) {
        return Active().world_.ActionDispatcher();
    }
    return nullptr;
}

bool SimLoader::RegisterScriptCallbackThunk(ScriptRegistrationCallback callback) {
    SimLoader& self = Active();
    if (!self.setup_.acceptsScriptRegistration || callback == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> guard(self.lock_);
    self.scriptCallbacks_.push_back(callback);
    return true;
}

// Both pools come from executable memory near the game image, as the script extender's do, so
// the plugin's six-byte branches and stubs reach the game's code.
void* SimLoader::AllocateBranchPoolThunk(PluginHandle /*plugin*/, size_t size) {
    SimLoader& self = Active();
    {
        std::lock_guard<std::mutex> guard(self.lock_);
        // Local pool requests come through here too, so the order of requests decides a refusal,
        // not the kind of pool. With trampolineRefusedFrom at 2, the first request passes (1 < 2)
        // and the second gets null (2 >= 2), as does each later one.
        ++self.trampolineRequests_;
        if (self.setup_.trampolineRefusedFrom != 0 &&
            self.trampolineRequests_ >= self.setup_.trampolineRefusedFrom) {
            return nullptr;
        }
    }
    return self.world_.TrampolineMemoryNearImage(size);
}

void* SimLoader::AllocateLocalPoolThunk(PluginHandle plugin, size_t size) {
    return AllocateBranchPoolThunk(plugin, size);
}

}  // namespace SkyrimVR_Korvane::sim
