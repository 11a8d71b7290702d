#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/loader_interface.h"
#include "runtime/runtime.h"
#include "sim/host/plugin_stand_ins.h"
#include "sim/host/script_machine.h"
#include "sim/host/sim_world.h"

namespace SkyrimVR_Korvane::sim {

// How the simulated script extender presents itself; every branch of the plugin's start-up can
// be reached from here.
struct LoaderSetup {
    uint32_t scriptExtenderVersion = 0x020000C0;
    uint32_t runtimeVersion = 0x010400F1;
    bool editor = false;
    // The editor's version the extender reports (0 means its usual one when `editor`, none
    // otherwise); a plugin must not take it for the editor flag.
    uint32_t editorVersion = 0;
    bool offersTrampolineInterface = true;
    bool acceptsScriptRegistration = true;
    HiggsStandIn::Mode higgs = HiggsStandIn::Mode::kAnswering;
    VRToolsStandIn::Mode vrTools = VRToolsStandIn::Mode::kWithData;
    // Interface numbers the loader answers with null, as a host that lacks them would.
    std::vector<uint32_t> withheldInterfaces;
    // A runtime offered to the plugin in place of its own (so draws can be scripted), or null
    // to offer none, as the game does. It must outlive the plugin's threads.
    Runtime* runtime = nullptr;
    // Interface 7 refuses memory on its `nth` request and every later one (1: the plugin's branch
    // pool, 2: its code pool); 0 never refuses.
    int trampolineRefusedFrom = 0;
    // The real game's arrangement: no game-data interface, so the plugin reads the simulated
    // world as the game lays it out in the fake image, through its built-in backend. The loader
    // offers instead where the game executable's image, its folder and the VR runtime lie.
    bool gameLayouts = false;
    // The player's settings file the plugin is to read instead of the one beside it (offered
    // under kInterfaceSettingsFile); empty offers none, as the game does.
    std::string settingsFile;
};

// The simulated script extender: loads the built plugin with dlopen, calls its query and its
// load, sends its messages in the host's order and runs its script-registration callback. One
// loader is active per process, since the interfaces it hands out are plain C functions.
class SimLoader {
public:
    static constexpr PluginHandle kPluginHandle = 7;

    SimLoader(SimWorld& world, LoaderSetup setup);
    ~SimLoader();
    SimLoader(const SimLoader&) = delete;
    SimLoader& operator=(const SimLoader&) = delete;

    // The plugin library in a plugins folder, or empty when there is none.
    static std::string FindPlugin(const std::string& pluginsFolder);

    // dlopen and query. False when the library cannot be loaded or the plugin declines.
    bool Query(const std::string& libraryPath);
    // The plugin's load entry point; only after a successful query.
    bool Load();
    // Query, load and the whole start-up sequence; false when the plugin declined.
    bool StartUp(const std::string& libraryPath);
    // The host's messages and the script registration, in the order the host sends them:
    // post-load (then SkyrimVRTools' own message), post-post-load, script registration,
    // input loaded, data loaded.
    void RunStartupSequence();

    void SendHostMessage(uint32_t type, void* data = nullptr, uint32_t dataLength = 0);
    // Runs the registered script-registration callbacks; false when none was registered.
    bool RunScriptRegistration();

    const PluginInfo& Info() const { return info_; }
    const std::string& LoadError() const { return loadError_; }
    // Which interfaces the plugin asked for, in order (interface numbers).
    std::vector<uint32_t> InterfacesQueried() const;
    // Which of those the host answered with an interface (withheld and unknown ones left out).
    std::vector<uint32_t> InterfacesGiven() const;
    // Senders the plugin listens to, in registration order.
    std::vector<std::string> ListenedSenders() const;

    SimWorld& World() { return world_; }
    HiggsStandIn& Higgs() { return higgs_; }
    VRToolsStandIn& VRTools() { return vrTools_; }
    ScriptMachine& Scripts() { return scripts_; }

private:
    struct Listener {
        PluginHandle listener;
        std::string sender;
        HostMessageCallback callback;
    };

    static void* QueryInterfaceThunk(uint32_t id);
    // The interface the host offers under `id`, or null.
    void* AnswerInterface(uint32_t id);
    static PluginHandle GetPluginHandleThunk();
    static uint32_t GetReleaseIndexThunk();
    static const PluginInfo* GetPluginInfoThunk(const char* name);
    static bool RegisterListenerThunk(PluginHandle listener, const char* sender,
                                      HostMessageCallback callback);
    static bool DispatchThunk(PluginHandle sender, uint32_t type, void* data, uint32_t dataLength,
                              const char* receiver);
    static void* GetEventDispatcherThunk(uint32_t dispatcherId);
    static bool RegisterScriptCallbackThunk(ScriptRegistrationCallback callback);
    static void* AllocateBranchPoolThunk(PluginHandle plugin, size_t size);
    static void* AllocateLocalPoolThunk(PluginHandle plugin, size_t size);

    // The process stand-in of the real-layout mode, as the world stands when the plugin asks.
    ProcessImage* MakeProcessImage();
    void Deliver(const char* sender, uint32_t type, void* data, uint32_t dataLength);

    SimWorld& world_;
    LoaderSetup setup_;
    HiggsStandIn higgs_;
    VRToolsStandIn vrTools_;
    ScriptMachine scripts_;

    LoaderInterface loaderInterface_{};
    MessagingInterface messagingInterface_{};
    ScriptInterface scriptInterface_{};
    TrampolineInterface trampolineInterface_{};
    ProcessImage processImage_{};
    SettingsFileChoice settingsFileChoice_{};
    std::string processFolder_;

    void* library_ = nullptr;
    PluginInfo info_{};
    std::string loadError_;
    bool queried_ = false;

    mutable std::mutex lock_;
    std::vector<uint32_t> interfacesQueried_;
    std::vector<uint32_t> interfacesGiven_;
    std::vector<Listener> listeners_;
    std::vector<ScriptRegistrationCallback> scriptCallbacks_;
    int trampolineRequests_ = 0;
};

}  // namespace SkyrimVR_Korvane::sim
