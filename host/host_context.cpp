/*
 * Keeps the host context in process-wide atomics that the getters read without a lock. Until
 * SetHostContext fills them they hold kNoPluginHandle and nulls. The scoped classes save the
 * current values, store their own and write the saved ones back on destruction.
 */
#include "host/host_context.h"

#include <atomic>

namespace SkyrimVR_Korvane {
namespace {

// One slot per field: the plugin's monitor threads read the game host from their own threads.
struct ContextSlots {
    std::atomic<PluginHandle> pluginHandle{kNoPluginHandle};
    std::atomic<const LoaderInterface*> loader{nullptr};
    std::atomic<const ScriptInterface*> scripts{nullptr};
    std::atomic<const MessagingInterface*> messaging{nullptr};
    std::atomic<const TrampolineInterface*> trampolines{nullptr};
    std::atomic<GameHost*> gameHost{nullptr};
};

ContextSlots slots;

}  // namespace

// Loads the fields one by one, so a call that overlaps SetHostContext can return old and new
// fields together.
HostContext CurrentHostContext() {
    return {slots.pluginHandle.load(), slots.loader.load(),      slots.scripts.load(),
            slots.messaging.load(),    slots.trampolines.load(), slots.gameHost.load()};
}

void SetHostContext(const HostContext& context) {
    slots.pluginHandle.store(context.pluginHandle);
    slots.loader.store(context.loader);
    slots.scripts.store(context.scripts);
    slots.messaging.store(context.messaging);
    slots.trampolines.store(context.trampolines);
    slots.gameHost.store(context.gameHost);
}

// Dereferences without a null check, so a game host must be set first. The acquire load pairs with
// the store that set the pointer, so writes made before it are visible here.
GameHost& Host() {
    return *slots.gameHost.load(std::memory_order_acquire);
}

GameHost* HostIfAny() {
    return slots.gameHost.load(std::memory_order_acquire);
}

PluginHandle HostPluginHandle() {
    return slots.pluginHandle.load();
}

const MessagingInterface* HostMessaging() {
    return slots.messaging.load();
}

const ScriptInterface* HostScripts() {
    return slots.scripts.load();
}

const TrampolineInterface* HostTrampolines() {
    return slots.trampolines.load();
}

// The initialiser saves the old context before the body overwrites it; nested scopes must end in
// reverse order.
ScopedHostContext::ScopedHostContext(const HostContext& context) : previous_(CurrentHostContext()) {
    SetHostContext(context);
}

ScopedHostContext::~ScopedHostContext() {
    SetHostContext(previous_);
}

ScopedGameHost::ScopedGameHost(GameHost& host) : previous_(slots.gameHost.load()) {
    slots.gameHost.store(&host);
}

ScopedGameHost::~ScopedGameHost() {
    slots.gameHost.store(previous_);
}

}  // namespace SkyrimVR_Korvane
