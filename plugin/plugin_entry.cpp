/*
 * Takes the plugin from the host's first call to running features. The query fills the shared host
 * context and refuses hosts it cannot work with; the load adds the script and messaging
 * interfaces, then registers a listener and the script callback. From there messages drive
 * everything: each one either starts a list of installs or opens contact with another plugin.
 * Every step relies on the context the earlier ones stored, so the load must follow the query.
 */
#include "plugin/plugin_entry.h"

#include <cstdint>
#include <string>

#include "backend/game_backend.h"
#include "game/game_knowledge.h"
#include "game/startup_state.h"
#include "host/host_context.h"
#include "plugin/install_lists.h"
#include "plugin/plugin_version.h"
#include "runtime/diagnostic_log.h"
#include "runtime/runtime.h"

namespace SkyrimVR_Korvane {
namespace {

constexpr uint32_t kPluginInfoVersion = 1;
constexpr const char* kPluginName = "SkyrimVR_Korvane";
// Older runtimes lack the game code the hooks expect.
constexpr uint32_t kLowestSupportedRuntime = 0x010400F1;

constexpr const char* kHostSender = "SKSE";
constexpr const char* kVRToolsSender = "SkyrimVRTools";
constexpr const char* kHiggsReceiver = "HIGGS";

// The built-in game backend, made once when the loader offers no game-data interface: from a
// simulated host's stand-in of the game's process when it offers one, else from the process.
// Null when the process holds no game image to read.
// The built-in backend once made; null while the loader's own host is used.
backend::GameBackend* g_builtInBackend = nullptr;

GameHost* BuiltInGameBackend(const LoaderInterface* loader) {
    // A reference to the global, so the assignment below also sets the pointer OnHostMessage
    // checks.
    backend::GameBackend*& backend = g_builtInBackend;
    if (backend == nullptr) {
        backend::GameProcess process;
        if (const auto* image =
                static_cast<const ProcessImage*>(loader->QueryInterface(kInterfaceProcessImage))) {
            process.imageBase = image->executableBase;
            process.imageSize = image->executableSize;
            // A host may leave the folder null; an empty string stands in for it.
            process.folder = image->executableFolder != nullptr ? image->executableFolder : "";
            process.vrRuntime = image->vrRuntime;
        } else {
            process = backend::FindGameProcess();
        }
        backend = new backend::GameBackend(std::move(process));  // lives as long as the process
    }
    // An unusable backend stays in the global and is not built again. The caller gets null, which
    // LoadPlugin later turns into a refusal.
    return backend->Usable() ? backend : nullptr;
}

}  // namespace

bool QueryPlugin(const LoaderInterface* loader, PluginInfo* info) {
    OpenDiagnosticLog();
    LogMessage("Korvane Mod: %s", kPluginVersionText.text);

    // Filled in before any check, so the host can name the plugin even when the query answers
    // false.
    info->infoVersion = kPluginInfoVersion;
    info->name = kPluginName;
    info->version = kPluginVersion;

    // This is a working copy: changes to it reach other code only through SetHostContext, which is
    // why it is stored here and again once the game host and trampolines are known.
    HostContext context = CurrentHostContext();
    context.loader = loader;
    context.pluginHandle = loader->GetPluginHandle();
    context.gameHost = static_cast<GameHost*>(loader->QueryInterface(kInterfaceGameHost));
    SetHostContext(context);
    // Without an offered runtime, the one already in place stays.
    if (auto* hostRuntime = static_cast<Runtime*>(loader->QueryInterface(kInterfaceRuntime))) {
        InstallRuntime(hostRuntime);
    }
    LogMessage("SKSE Version: %u", loader->scriptExtenderVersion);

    if (loader->isEditor != 0) {
        LogMessage("loaded in editor, marking as incompatible");
        return false;
    }
    // The versions compare as plain numbers, and the lowest one itself passes: 0x010400F0 is
    // refused, 0x010400F1 goes on.
    if (loader->runtimeVersion < kLowestSupportedRuntime) {
        LogMessage("unsupported runtime version %08X", loader->runtimeVersion);
        return false;
    }
    // A host that brings its own game data skips the exact version match, so for it the minimum
    // above is the only version limit.
    if (context.gameHost == nullptr) {
        // The real game: the plugin reads its memory itself, with addresses of one runtime only.
        if (loader->runtimeVersion != backend::kBackendRuntimeVersion) {
            LogMessage(
                "The built-in game backend knows runtime %08X only, not %08X; the plugin "
                "will not load.",
                backend::kBackendRuntimeVersion, loader->runtimeVersion);
            return false;
        }
        // May still be null here; the query answers true all the same, and the load is what
        // declines.
        context.gameHost = BuiltInGameBackend(loader);
    }
    context.trampolines =
        static_cast<const TrampolineInterface*>(loader->QueryInterface(kInterfaceTrampoline));
    SetHostContext(context);
    // Only a warning: the context then holds a null trampoline interface and the plugin still
    // loads.
    if (context.trampolines == nullptr) {
        LogMessage("WARNING: Could not get new trampoline alloc interface, Using legacy SKSE VR");
    }
    return true;
}

bool LoadPlugin(const LoaderInterface* loader) {
    LogMessage("SkyrimVR_KorvanePluginScript loaded");
    HostContext context = CurrentHostContext();
    context.scripts = static_cast<const ScriptInterface*>(loader->QueryInterface(kInterfaceScript));
    context.messaging =
        static_cast<const MessagingInterface*>(loader->QueryInterface(kInterfaceMessaging));
    SetHostContext(context);

    // Without any one of these the plugin could not run safely: decline before registering
    // anything, rather than fail inside the game later.
    const char* missing = context.gameHost == nullptr    ? "game host"
                          : context.messaging == nullptr ? "messaging"
                          : context.scripts == nullptr   ? "script"
                                                         : nullptr;
    // Names just the first gap, in the order game host, messaging, script: with the last two both
    // null, the log says messaging.
    if (missing != nullptr) {
        LogError("The host does not offer the %s interface; the plugin will not load.", missing);
        return false;
    }

    context.messaging->RegisterListener(context.pluginHandle, kHostSender, OnHostMessage);
    // StartPlugin runs later, when the host calls it back. A refused registration costs only the
    // log line here: the load still succeeds and messages still arrive, but the link, monitors and
    // script functions never start through this callback.
    if (context.scripts->Register(StartPlugin)) {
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
            // By this message all plugins are loaded, so the sender being listened to can be
            // present.
            HostMessaging()->RegisterListener(HostPluginHandle(), kVRToolsSender, OnVRToolsMessage);
            break;
        case kMessagePostPostLoad:
            // Asked one stage later than the registration above, once other plugins have had their
            // post-load turn to register listeners.
            if (HiggsInterface* higgs =
                    AcquireHiggsInterface(HostPluginHandle(), HostMessaging())) {
                LogMessage("Got HIGGS interface");
                InstallHiggsFeatures(higgs);
            } else {
                LogMessage("Did not get HIGGS interface");
            }
            break;
        case kMessageInputLoaded:
            BuildEventSinks();
            break;
        case kMessageDataLoaded:
            InstallAtDataLoaded();
            // The game's data is loaded and its sources asked for: what the built-in backend
            // found, after the step's own lines.
            if (g_builtInBackend != nullptr && g_builtInBackend->Usable()) {
                g_builtInBackend->ReportFindings();
            }
            break;
        default:
            break;
    }
}

void OnVRToolsMessage(HostMessage* message) {
    // The message type is checked before the data is cast, since only the init message carries
    // this interface.
    if (message == nullptr || message->type != kVRToolsInitMessage || message->data == nullptr) {
        return;
    }
    LogMessage("SkyrimVRTools Init Message recived with valid data, registering for callback");
    const auto* api = static_cast<const VRToolsApi*>(message->data);
    // Published before the callbacks are installed, so one that fires at once already finds the
    // interface in the knowledge.
    UpdateKnowledge([api](GameKnowledge& knowledge) { knowledge.VRToolsSource = api; });
    InstallVRToolsFeatures(*api);
}

HiggsInterface* AcquireHiggsInterface(PluginHandle pluginHandle,
                                      const MessagingInterface* messaging) {
    if (HiggsInterface* cached = Knowledge().HiggsInterface) {
        return cached;
    }
    HiggsInterfaceGetter getter = nullptr;
    // The request carries the address of getter, and the receiver answers by writing a function
    // pointer there before Dispatch returns. The delivered flag is only logged; whether getter was
    // filled decides what follows.
    const bool delivered = messaging->Dispatch(pluginHandle, kHiggsInterfaceRequest, &getter,
                                               sizeof getter, kHiggsReceiver);
    LogMessage(delivered ? "Higgs dispatch message returned true..."
                         : "Higgs dispatch message returned false...");
    if (getter == nullptr) {
        return nullptr;
    }
    HiggsInterface* higgs = getter(kHiggsInterfaceRevision);
    // A null answer is stored as well, which leaves the cache empty, so the next call asks again.
    UpdateKnowledge([higgs](GameKnowledge& knowledge) { knowledge.HiggsInterface = higgs; });
    return higgs;
}

}  // namespace SkyrimVR_Korvane
