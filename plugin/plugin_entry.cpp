#include "plugin/plugin_entry.h"

#include <cstdint>
#include <string>

#include "feedback/physics_feedback.h"
#include "link/effect_playback.h"
#include "link/service_link.h"
#include "plugin/controller_pulses.h"
#include "plugin/diagnostic_log.h"
#include "plugin/game_events.h"
#include "plugin/handedness.h"
#include "plugin/host_handles.h"
#include "plugin/menu_state.h"
#include "plugin/resolved_forms.h"
#include "plugin/script_functions.h"
#include "runtime/platform.h"
#include "runtime/runtime.h"

namespace SkyrimVR_Korvane {
namespace {

constexpr uint32_t kPluginInfoVersion = 1;
constexpr const char* kPluginName = "SkyrimVR_Korvane";
constexpr uint32_t kPluginVersion = 0x10000;
constexpr const char* kPluginVersionText = "1.0.0";
// Older runtimes lack the game code the hooks expect.
constexpr uint32_t kLowestSupportedRuntime = 0x010400F1;

constexpr const char* kHostSender = "SKSE";
constexpr const char* kVRToolsSender = "SkyrimVRTools";
constexpr const char* kHiggsReceiver = "HIGGS";
constexpr const char* kSwimBreathSetting = "fActorSwimBreathBase";
constexpr double kSwimBreathAllowance = 12.0;
constexpr double kMissingSetting = -1.0;

void OnDataLoaded() {
    ResolveGameForms();

    const std::string gameFolder = Host().GameFolder();
    if (!gameFolder.empty()) {
        const std::string locationalDamagePath =
            gameFolder +
            platform::JoinPath({"Data", "SKSE", "Plugins", "LocationalDamageSKSEVR.dll"});
        LocationalDamageInstalled.store(platform::FileExists(locationalDamagePath));
        LogMessage("Locational Damage VR is %s.",
                   LocationalDamageInstalled.load() ? "installed" : "not installed");
    }
}

void RegisterHiggsCallbacks(HiggsInterface* higgs) {
    higgs->AddPulledCallback(HiggsPulled);
    higgs->AddStashedCallback(HiggsStashed);
    higgs->AddConsumedCallback(HiggsConsumed);
    higgs->AddCollisionCallback(HiggsCollision);
}

}  // namespace

std::atomic<void*> VRSystemHandle{nullptr};
std::atomic<double> SwimBreathLimit{22.0};
std::atomic<HiggsInterface*> g_higgsInterface{nullptr};
std::atomic<const VRToolsInterfaceSource*> VRToolsSource{nullptr};
std::atomic<bool> LocationalDamageInstalled{false};

bool QueryPlugin(const LoaderInterface* loader, PluginInfo* info) {
    OpenDiagnosticLog();
    LogMessage("Korvane Mod: %s", kPluginVersionText);

    info->infoVersion = kPluginInfoVersion;
    info->name = kPluginName;
    info->version = kPluginVersion;

    g_loaderInterface = loader;
    g_pluginHandle = loader->GetPluginHandle();
    g_gameHost = static_cast<GameHost*>(loader->QueryInterface(kInterfaceGameHost));
    LogMessage("SKSE Version: %u", loader->scriptExtenderVersion);

    if (loader->isEditor != 0) {
        LogMessage("loaded in editor, marking as incompatible");
        return false;
    }
    if (loader->runtimeVersion < kLowestSupportedRuntime) {
        LogMessage("unsupported runtime version %08X", loader->runtimeVersion);
        return false;
    }
    g_trampolineInterface =
        static_cast<const TrampolineInterface*>(loader->QueryInterface(kInterfaceTrampoline));
    if (g_trampolineInterface == nullptr) {
        LogMessage("WARNING: Could not get new trampoline alloc interface, Using legacy SKSE VR");
    }
    return true;
}

bool LoadPlugin(const LoaderInterface* loader) {
    LogMessage("SkyrimVR_KorvanePluginScript loaded");
    g_scriptInterface =
        static_cast<const ScriptInterface*>(loader->QueryInterface(kInterfaceScript));
    g_messagingInterface =
        static_cast<const MessagingInterface*>(loader->QueryInterface(kInterfaceMessaging));

    g_messagingInterface->RegisterListener(g_pluginHandle, kHostSender, OnHostMessage);
    if (g_scriptInterface->Register(StartPlugin)) {
        LogMessage("Register Succeeded");
    }
    return true;
}

void OnHostMessage(HostMessage* message) {
    if (message == nullptr) {
        return;
    }
    switch (message->type) {
        case kMessagePostLoad:
            LogMessage("SKSE PostLoad recieved, registering for SkyrimVRTools messages");
            g_messagingInterface->RegisterListener(g_pluginHandle, kVRToolsSender,
                                                   OnVRToolsMessage);
            break;
        case kMessagePostPostLoad:
            if (HiggsInterface* higgs =
                    AcquireHiggsInterface(g_pluginHandle, g_messagingInterface)) {
                LogMessage("Got HIGGS interface");
                RegisterHiggsCallbacks(higgs);
            } else {
                LogMessage("Did not get HIGGS interface");
            }
            break;
        case kMessageInputLoaded:
            BuildEventSinks();
            break;
        case kMessageDataLoaded:
            OnDataLoaded();
            break;
        default:
            break;
    }
}

void OnVRToolsMessage(HostMessage* message) {
    if (message == nullptr || message->type != kVRToolsInitMessage || message->data == nullptr) {
        return;
    }
    LogMessage("SkyrimVRTools Init Message recived with valid data, registering for callback");
    const auto* source = static_cast<const VRToolsInterfaceSource*>(message->data);
    VRToolsSource.store(source);
    // An empty callable would throw out of the host's message loop and end the game; without
    // an interface there is simply nothing to register.
    if (!*source) {
        return;
    }
    if (VRToolsInterface* tools = (*source)()) {
        tools->RegisterControllerButtonCallback(OnControllerButton);
    }
    if (VRToolsInterface* tools = (*source)()) {
        tools->RegisterHapticPulseCallback(OnHapticPulse);
    }
}

HiggsInterface* AcquireHiggsInterface(PluginHandle pluginHandle,
                                      const MessagingInterface* messaging) {
    if (HiggsInterface* cached = g_higgsInterface.load()) {
        return cached;
    }
    HiggsInterfaceGetter getter = nullptr;
    const bool delivered = messaging->Dispatch(pluginHandle, kHiggsInterfaceRequest, &getter,
                                               sizeof getter, kHiggsReceiver);
    LogMessage(delivered ? "Higgs dispatch message returned true..."
                         : "Higgs dispatch message returned false...");
    if (getter == nullptr) {
        return nullptr;
    }
    HiggsInterface* higgs = getter(kHiggsInterfaceRevision);
    g_higgsInterface.store(higgs);
    return higgs;
}

void BuildEventSinks() {
    LogMessage("Building Event Sinks...");

    static AllMenuEventHandler menuEventHandler;
    if (EventSource<MenuOpenCloseEvent>* menus = Host().GetMenuOpenCloseSource()) {
        menus->AddSink(&menuEventHandler);
    }
}

void CheckVRSystem() {
    static uint32_t cachedToken = 0;
    static void* cachedSystem = nullptr;
    void* system = nullptr;
    if (VRRuntime* runtime = Host().GetVRRuntime()) {
        const uint32_t token = runtime->GetInitToken();
        if (token != cachedToken || cachedSystem == nullptr) {
            int32_t error = 0;
            cachedSystem = runtime->GetGenericInterface(kVRSystemInterfaceVersion, &error);
            cachedToken = token;
        }
        system = cachedSystem;
    }
    VRSystemHandle.store(system);
    LogMessage(system != nullptr ? "VR System is alive." : "No VR System found.");
}

bool StartPlugin(ScriptRegistry* registry) {
    CheckVRSystem();
    ReadLeftHandedMode();
    StartVestLink();
    SpawnDetached(RunLinkThread);

    const double swimBreathBase = Host().GetGameSetting(kSwimBreathSetting);
    if (swimBreathBase != kMissingSetting) {
        SwimBreathLimit.store(swimBreathBase + kSwimBreathAllowance);
    }

    RegisterScriptFunctions(registry);
    return true;
}

}  // namespace SkyrimVR_Korvane
