#pragma once

// The loader-facing side of the host: what the script extender hands the plugin at the query and
// the load, and what its messaging, script and trampoline interfaces offer. Plain C structures of
// function pointers, so any loader (the real one or the simulated one) can fill them.

#include <cstddef>
#include <cstdint>

namespace SkyrimVR_Korvane {
class ScriptRegistry;
}

extern "C" {

typedef uint32_t PluginHandle;

// Interface numbers answered by LoaderInterface::QueryInterface. The game-data side of the host
// is offered under a number of this project's own.
enum : uint32_t {
    kInterfaceScript = 2,
    kInterfaceMessaging = 5,
    kInterfaceTrampoline = 7,
    kInterfaceGameHost = 0x4B525648,  // "KRVH"
    // A simulated host's runtime (threads, clocks, random draws) for the plugin to use instead
    // of its own, so a scenario can fix the draws; the game offers none.
    kInterfaceRuntime = 0x4B525652,  // "KRVR"
};

// Message types the host sends to listeners of the sender "SKSE".
enum : uint32_t {
    kMessagePostLoad = 0,
    kMessagePostPostLoad = 1,
    kMessageInputLoaded = 6,
    kMessageDataLoaded = 8,
};

// Event dispatchers offered by MessagingInterface::GetEventDispatcher.
enum : uint32_t {
    // An EventSource<SKSEActionEvent> (host/action_records.h): actors' swings, casts, shouts and
    // bow releases.
    kDispatcherActionEvent = 3,
};

struct PluginInfo {
    uint32_t infoVersion;
    const char* name;
    uint32_t version;
};

struct LoaderInterface {
    uint32_t scriptExtenderVersion;
    uint32_t runtimeVersion;
    uint32_t isEditor;  // nonzero when loaded by the editor instead of the game
    void* (*QueryInterface)(uint32_t id);
    PluginHandle (*GetPluginHandle)(void);
};

struct HostMessage {
    const char* sender;
    uint32_t type;
    uint32_t dataLength;
    void* data;
};

typedef void (*HostMessageCallback)(HostMessage* message);

struct MessagingInterface {
    uint32_t interfaceVersion;
    // Delivers every later message of `sender` to `callback`.
    bool (*RegisterListener)(PluginHandle listener, const char* sender,
                             HostMessageCallback callback);
    // Sends a message to the plugin named `receiver`; true when it was delivered.
    bool (*Dispatch)(PluginHandle sender, uint32_t type, void* data, uint32_t dataLength,
                     const char* receiver);
    // One of the host's own event sources, or null.
    void* (*GetEventDispatcher)(uint32_t dispatcherId);
};

typedef bool (*ScriptRegistrationCallback)(SkyrimVR_Korvane::ScriptRegistry* registry);

struct ScriptInterface {
    uint32_t interfaceVersion;
    // Asks the host to call `callback` when the game's script machine registers native functions.
    bool (*Register)(ScriptRegistrationCallback callback);
};

struct TrampolineInterface {
    uint32_t interfaceVersion;
    // Memory near the game image for branch cells and for generated code; null on failure.
    void* (*AllocateFromBranchPool)(PluginHandle plugin, size_t size);
    void* (*AllocateFromLocalPool)(PluginHandle plugin, size_t size);
};

}  // extern "C"
