#pragma once

// The loader-facing side of the host: what the script extender for VR (2.0.x) hands the plugin at
// the query and the load, and what its messaging, papyrus and trampoline interfaces offer, in the
// extender's own layouts (PluginAPI.h of the extender's sources in the shared reference). Plain C
// structures of scalars and function pointers lay out alike under MSVC and MinGW, so the real
// extender and the simulated one fill the same records.

#include <cstddef>
#include <cstdint>

namespace SkyrimVR_Korvane {
// The game's script-machine class registry (VMClassRegistry): opaque, reached only through its
// table (backend/game_layouts.h).
struct GameScriptRegistry;
}  // namespace SkyrimVR_Korvane

extern "C" {

typedef uint32_t PluginHandle;

// Interface numbers answered by LoaderInterface::QueryInterface (PluginAPI.h kInterface_*).
enum : uint32_t {
    kInterfaceScript = 2,      // kInterface_Papyrus
    kInterfaceMessaging = 5,   // kInterface_Messaging
    kInterfaceTrampoline = 7,  // kInterface_Trampoline
    // Numbers of this project's own, which the real extender never answers. The simulated host
    // offers its world as C++ objects under the first; without it the plugin reads the game's
    // memory through its built-in backend.
    kInterfaceGameHost = 0x4B525648,  // "KRVH"
    // A simulated host's runtime (threads, clocks, random draws) for the plugin to use instead
    // of its own, so a scenario can fix the draws; the game offers none.
    kInterfaceRuntime = 0x4B525652,  // "KRVR"
    // A simulated host's stand-in for what the backend otherwise finds in the game's process:
    // the game executable's image and folder, the VR runtime's entry points (ProcessImage).
    kInterfaceProcessImage = 0x4B525649,  // "KRVI"
    // A simulated host's choice of the player's settings file (SettingsFileChoice); the game
    // offers none, and the plugin reads the file beside its own DLL.
    kInterfaceSettingsFile = 0x4B525653,  // "KRVS"
};

// Message types the host sends to listeners of the sender "SKSE" (PluginAPI.h kMessage_*).
enum : uint32_t {
    kMessagePostLoad = 0,
    kMessagePostPostLoad = 1,
    kMessageInputLoaded = 6,
    kMessageDataLoaded = 8,
};

// Event dispatchers offered by MessagingInterface::GetEventDispatcher (kDispatcher_*).
enum : uint32_t {
    // kDispatcher_ActionEvent: actors' swings, casts, shouts and bow releases.
    kDispatcherActionEvent = 3,
};

// PluginInfo.
struct PluginInfo {
    uint32_t infoVersion;  // 00
    const char* name;      // 08
    uint32_t version;      // 10
};
static_assert(offsetof(PluginInfo, name) == 0x08);
static_assert(offsetof(PluginInfo, version) == 0x10);
static_assert(sizeof(PluginInfo) == 0x18);

// SKSEInterface.
struct LoaderInterface {
    uint32_t scriptExtenderVersion;                   // 00 skseVersion
    uint32_t runtimeVersion;                          // 04
    uint32_t editorVersion;                           // 08
    uint32_t isEditor;                                // 0C nonzero when loaded by the editor
    void* (*QueryInterface)(uint32_t id);             // 10
    PluginHandle (*GetPluginHandle)(void);            // 18
    uint32_t (*GetReleaseIndex)(void);                // 20
    const PluginInfo* (*GetPluginInfo)(const char*);  // 28 later 2.0.x builds; never read here
};
static_assert(offsetof(LoaderInterface, runtimeVersion) == 0x04);
static_assert(offsetof(LoaderInterface, editorVersion) == 0x08);
static_assert(offsetof(LoaderInterface, isEditor) == 0x0C);
static_assert(offsetof(LoaderInterface, QueryInterface) == 0x10);
static_assert(offsetof(LoaderInterface, GetPluginHandle) == 0x18);
static_assert(offsetof(LoaderInterface, GetReleaseIndex) == 0x20);
static_assert(offsetof(LoaderInterface, GetPluginInfo) == 0x28);

// SKSEMessagingInterface::Message.
struct HostMessage {
    const char* sender;   // 00
    uint32_t type;        // 08
    uint32_t dataLength;  // 0C
    void* data;           // 10
};
static_assert(offsetof(HostMessage, type) == 0x08);
static_assert(offsetof(HostMessage, dataLength) == 0x0C);
static_assert(offsetof(HostMessage, data) == 0x10);

typedef void (*HostMessageCallback)(HostMessage* message);

// SKSEMessagingInterface.
struct MessagingInterface {
    uint32_t interfaceVersion;  // 00
    // 08 Delivers every later message of `sender` to `callback`.
    bool (*RegisterListener)(PluginHandle listener, const char* sender,
                             HostMessageCallback callback);
    // 10 Sends a message to the plugin named `receiver`; true when it was delivered.
    bool (*Dispatch)(PluginHandle sender, uint32_t type, void* data, uint32_t dataLength,
                     const char* receiver);
    // 18 One of the host's own event sources, or null.
    void* (*GetEventDispatcher)(uint32_t dispatcherId);
};
static_assert(offsetof(MessagingInterface, RegisterListener) == 0x08);
static_assert(offsetof(MessagingInterface, Dispatch) == 0x10);
static_assert(offsetof(MessagingInterface, GetEventDispatcher) == 0x18);

// SKSEPapyrusInterface::RegisterFunctions: called with the game's own class registry.
typedef bool (*ScriptRegistrationCallback)(SkyrimVR_Korvane::GameScriptRegistry* registry);

// SKSEPapyrusInterface.
struct ScriptInterface {
    uint32_t interfaceVersion;  // 00
    // 08 Asks the host to call `callback` when the game's script machine registers native
    // functions.
    bool (*Register)(ScriptRegistrationCallback callback);
};
static_assert(offsetof(ScriptInterface, Register) == 0x08);

// SKSETrampolineInterface.
struct TrampolineInterface {
    uint32_t interfaceVersion;  // 00
    // 08, 10 Memory near the game image for branch cells and for generated code; null on
    // failure.
    void* (*AllocateFromBranchPool)(PluginHandle plugin, size_t size);
    void* (*AllocateFromLocalPool)(PluginHandle plugin, size_t size);
};
static_assert(offsetof(TrampolineInterface, AllocateFromBranchPool) == 0x08);
static_assert(offsetof(TrampolineInterface, AllocateFromLocalPool) == 0x10);

// The VR runtime's two exported entry points (openvr_api.dll's VR_GetInitToken and
// VR_GetGenericInterface): plain C functions.
struct VRRuntimeEntries {
    uint32_t (*GetInitToken)(void);
    void* (*GetGenericInterface)(const char* interfaceVersion, int32_t* error);
};

// kInterfaceProcessImage: what a simulated host puts where the game's process would have it.
struct ProcessImage {
    uintptr_t executableBase;           // where the game executable's image starts
    size_t executableSize;              // how many bytes it spans
    const char* executableFolder;       // its folder, ending in the path separator; may be empty
    const VRRuntimeEntries* vrRuntime;  // null when no VR runtime is loaded
};

// kInterfaceSettingsFile: the settings file a simulated host has the plugin read instead of the
// one beside the plugin.
struct SettingsFileChoice {
    const char* path;  // UTF-8; never null
};

}  // extern "C"
