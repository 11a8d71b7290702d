// The script extender's records as its VR build lays them out (PluginAPI.h of the extender's
// sources in the shared reference): the loader record, the messaging, papyrus and trampoline
// interfaces and a host message, written here byte by byte at the published offsets and read by
// the plugin's entry points. The simulated loader fills these records through the plugin's own
// declarations (host/loader_interface.h), so a field or slot moved there moves on both sides and
// no end-to-end run notices; these tests never use those declarations to lay a record out.

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "combat/projectile_hook.h"
#include "game/game_knowledge.h"
#include "host/action_records.h"
#include "host/host_context.h"
#include "plugin/plugin_entry.h"
#include "runtime/platform.h"
#include "sim/host/sim_world.h"
#include "tests/support/log_capture.h"

namespace SkyrimVR_Korvane {
namespace {

// One of the extender's records: words put at their byte offsets.
struct RawRecord {
    alignas(8) uint8_t bytes[0x80] = {};

    template <class T>
    void Put(size_t offset, T value) {
        std::memcpy(bytes + offset, &value, sizeof value);
    }
    template <class T>
    T Get(size_t offset) const {
        T value;
        std::memcpy(&value, bytes + offset, sizeof value);
        return value;
    }
};

// What the extender's functions were asked, in order: the function's name and its arguments.
std::vector<std::string> g_calls;
void Record(const char* format, ...) {
    char text[160];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    g_calls.push_back(text);
}

constexpr uint32_t kHandle = 42;

// What the extender hands out and keeps: the interfaces, the listeners and the script callback.
sim::SimWorld* g_world = nullptr;
RawRecord g_messaging, g_papyrus, g_trampolines;
std::map<std::string, const void*> g_listeners;
const void* g_scriptCallback = nullptr;
alignas(16) uint8_t g_branchPool[256];
alignas(16) uint8_t g_localPool[256];
uint8_t g_actionDispatcher[0x58];

// SKSEInterface's functions. The interface numbers: 2 papyrus, 5 messaging, 7 trampoline; the
// simulated host's game-data interface stands in for the game's memory.
void* QueryInterface(uint32_t id) {
    Record("QueryInterface %u", id);
    switch (id) {
        case 2:
            return g_papyrus.bytes;
        case 5:
            return g_messaging.bytes;
        case 7:
            return g_trampolines.bytes;
        case kInterfaceGameHost:
            return static_cast<GameHost*>(g_world);
        default:
            return nullptr;
    }
}
uint32_t GetPluginHandle() {
    Record("GetPluginHandle");
    return kHandle;
}
uint32_t GetReleaseIndex() {
    Record("GetReleaseIndex");
    return 3;
}
const void* GetPluginInfo(const char* name) {
    Record("GetPluginInfo %s", name);
    return nullptr;
}

// SKSEMessagingInterface's functions.
bool RegisterListener(uint32_t listener, const char* sender, const void* callback) {
    Record("RegisterListener %u %s", listener, sender);
    g_listeners[sender] = callback;
    return true;
}
bool Dispatch(uint32_t sender, uint32_t type, void* /*data*/, uint32_t length,
              const char* receiver) {
    Record("Dispatch %u %X %u %s", sender, type, length, receiver);
    return false;  // nobody answers
}
void* GetEventDispatcher(uint32_t id) {
    Record("GetEventDispatcher %u", id);
    return g_actionDispatcher;
}

// SKSEPapyrusInterface::Register.
bool RegisterFunctions(const void* callback) {
    Record("Register");
    g_scriptCallback = callback;
    return true;
}

// SKSETrampolineInterface's functions.
void* AllocateFromBranchPool(uint32_t plugin, size_t size) {
    Record("AllocateFromBranchPool %u %llu", plugin, static_cast<unsigned long long>(size));
    return g_branchPool;
}
void* AllocateFromLocalPool(uint32_t plugin, size_t size) {
    Record("AllocateFromLocalPool %u %llu", plugin, static_cast<unsigned long long>(size));
    return g_localPool;
}

// SKSEInterface: skseVersion 00, runtimeVersion 04, editorVersion 08, isEditor 0C,
// QueryInterface 10, GetPluginHandle 18, GetReleaseIndex 20, GetPluginInfo 28.
struct LoaderFields {
    uint32_t scriptExtenderVersion = 0x020000B0;
    uint32_t runtimeVersion = 0x010400F1;
    uint32_t editorVersion = 0;
    uint32_t isEditor = 0;
};

RawRecord LoaderRecord(const LoaderFields& fields) {
    RawRecord record;
    record.Put(0x00, fields.scriptExtenderVersion);
    record.Put(0x04, fields.runtimeVersion);
    record.Put(0x08, fields.editorVersion);
    record.Put(0x0C, fields.isEditor);
    record.Put(0x10, &QueryInterface);
    record.Put(0x18, &GetPluginHandle);
    record.Put(0x20, &GetReleaseIndex);
    record.Put(0x28, &GetPluginInfo);
    return record;
}

const LoaderInterface* AsLoader(const RawRecord& record) {
    return reinterpret_cast<const LoaderInterface*>(record.bytes);
}

// SKSEMessagingInterface::Message: sender 00, type 08, dataLen 0C, data 10.
RawRecord Message(const char* sender, uint32_t type, uint32_t dataLength, void* data) {
    RawRecord message;
    message.Put(0x00, sender);
    message.Put(0x08, type);
    message.Put(0x0C, dataLength);
    message.Put(0x10, data);
    return message;
}

void Deliver(const char* sender, RawRecord& message) {
    ASSERT_NE(g_listeners[sender], nullptr) << "nobody listens to " << sender;
    reinterpret_cast<void (*)(void*)>(const_cast<void*>(g_listeners[sender]))(message.bytes);
}

const void* Address(auto function) {
    return reinterpret_cast<const void*>(function);
}

class LoaderRecords : public ::testing::Test {
protected:
    LoaderRecords() {
        // The query opens the plugin's log in the user's documents: a folder of this test's.
        platform::SetEnvironment("HOME", testing::MakeTemporaryFolder("korvane-loader-records"));
        g_calls.clear();
        g_listeners.clear();
        g_scriptCallback = nullptr;
        g_world = &world_;
        // Messaging: interfaceVersion 00, RegisterListener 08, Dispatch 10, GetEventDispatcher 18.
        g_messaging = RawRecord{};
        g_messaging.Put<uint32_t>(0x00, 2);
        g_messaging.Put(0x08, &RegisterListener);
        g_messaging.Put(0x10, &Dispatch);
        g_messaging.Put(0x18, &GetEventDispatcher);
        // Papyrus: interfaceVersion 00, Register 08.
        g_papyrus = RawRecord{};
        g_papyrus.Put<uint32_t>(0x00, 1);
        g_papyrus.Put(0x08, &RegisterFunctions);
        // Trampoline: interfaceVersion 00, AllocateFromBranchPool 08, AllocateFromLocalPool 10.
        g_trampolines = RawRecord{};
        g_trampolines.Put<uint32_t>(0x00, 1);
        g_trampolines.Put(0x08, &AllocateFromBranchPool);
        g_trampolines.Put(0x10, &AllocateFromLocalPool);
    }

    // Query and load as the extender does, with a game start's loader record.
    void StartLoading() {
        RawRecord info;
        ASSERT_TRUE(QueryPlugin(AsLoader(loader_), reinterpret_cast<PluginInfo*>(info.bytes)));
        ASSERT_TRUE(LoadPlugin(AsLoader(loader_)));
        g_calls.clear();
    }

    sim::SimWorld world_;
    ScopedHostContext restoreContext_{CurrentHostContext()};
    RawRecord loader_ = LoaderRecord({});
};

TEST_F(LoaderRecords, TheQueryReadsTheLoaderRecordAtTheExtendersOffsets) {
    struct Case {
        const char* what;
        LoaderFields fields;
        bool accepted;
    };
    const Case cases[] = {
        // The editor's version at 08 is not the editor flag at 0C.
        {"a game start whose extender reports an editor version",
         {.editorVersion = 0x01040000},
         true},
        {"the editor", {.isEditor = 1}, false},
        // The runtime at 04, not the extender's own version at 00.
        {"an older runtime", {.runtimeVersion = 0x010400F0}, false},
        {"the runtime the plugin is for, on an older extender",
         {.scriptExtenderVersion = 0x01000000},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_calls.clear();
        const RawRecord loader = LoaderRecord(c.fields);
        RawRecord info;
        info.Put<uint64_t>(0x08, 0);
        EXPECT_EQ(QueryPlugin(AsLoader(loader), reinterpret_cast<PluginInfo*>(info.bytes)),
                  c.accepted);
        // PluginInfo: infoVersion 00, name 08, version 10; filled whatever the answer.
        EXPECT_EQ(info.Get<uint32_t>(0x00), 1u);
        ASSERT_NE(info.Get<const char*>(0x08), nullptr);
        EXPECT_STREQ(info.Get<const char*>(0x08), "SkyrimVR_Korvane");
        EXPECT_EQ(info.Get<uint32_t>(0x10), 0x10000u);
        // The handle comes from the function at 18, the interfaces from the one at 10.
        EXPECT_EQ(HostPluginHandle(), kHandle);
        EXPECT_EQ(HostIfAny(), static_cast<GameHost*>(&world_));
        ASSERT_GE(g_calls.size(), 2u);
        EXPECT_EQ(g_calls[0], "GetPluginHandle");
        EXPECT_EQ(g_calls[1], "QueryInterface " + std::to_string(kInterfaceGameHost));
    }
}

TEST_F(LoaderRecords, TheLoadRegistersThroughTheMessagingAndPapyrusSlots) {
    RawRecord info;
    ASSERT_TRUE(QueryPlugin(AsLoader(loader_), reinterpret_cast<PluginInfo*>(info.bytes)));
    EXPECT_EQ(HostTrampolines(), reinterpret_cast<const TrampolineInterface*>(g_trampolines.bytes));
    g_calls.clear();
    ASSERT_TRUE(LoadPlugin(AsLoader(loader_)));
    EXPECT_EQ(g_calls, (std::vector<std::string>{"QueryInterface 2", "QueryInterface 5",
                                                 "RegisterListener 42 SKSE", "Register"}));
    EXPECT_EQ(g_listeners["SKSE"], Address(&OnHostMessage));
    EXPECT_EQ(g_scriptCallback, Address(&StartPlugin));

    // The extender's action-event dispatcher is number 3 of the function at 18.
    g_calls.clear();
    EXPECT_EQ(static_cast<void*>(ActionEventDispatcher(HostMessaging())), g_actionDispatcher);
    EXPECT_EQ(g_calls, std::vector<std::string>{"GetEventDispatcher 3"});
}

TEST_F(LoaderRecords, HostMessagesAreReadAtTheExtendersOffsets) {
    StartLoading();

    // PostLoad (type 0): the plugin listens to SkyrimVRTools.
    RawRecord postLoad = Message("SKSE", 0, 0, nullptr);
    Deliver("SKSE", postLoad);
    EXPECT_EQ(g_calls, std::vector<std::string>{"RegisterListener 42 SkyrimVRTools"});
    EXPECT_EQ(g_listeners["SkyrimVRTools"], Address(&OnVRToolsMessage));

    // PostPostLoad (type 1): HIGGS is asked for its interface, its answer slot 8 bytes long.
    g_calls.clear();
    RawRecord postPostLoad = Message("SKSE", 1, 0, nullptr);
    Deliver("SKSE", postPostLoad);
    EXPECT_EQ(g_calls, std::vector<std::string>{"Dispatch 42 F9279A57 8 HIGGS"});

    // SkyrimVRTools' message 40008 carries its two 64-byte functions (both empty here).
    g_calls.clear();
    RawRecord api;
    RawRecord init = Message("SkyrimVRTools", 40008, 128, api.bytes);
    Deliver("SkyrimVRTools", init);
    EXPECT_EQ(static_cast<const void*>(Knowledge().VRToolsSource), api.bytes);
}

TEST_F(LoaderRecords, TrampolinePoolsComeFromTheBranchSlotThenTheLocalSlot) {
    StartLoading();
    ASSERT_TRUE(SetUpTrampolinePools());
    EXPECT_EQ(g_calls, (std::vector<std::string>{"AllocateFromBranchPool 42 256",
                                                 "AllocateFromLocalPool 42 256"}));
}

}  // namespace
}  // namespace SkyrimVR_Korvane
