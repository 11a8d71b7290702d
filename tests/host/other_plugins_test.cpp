// The other plugins' objects as their MSVC builds lay them out: HIGGS's and SkyrimVRTools'
// interface tables called at their published slots, and SkyrimVRTools' std::function read at
// MSVC's offsets. The tables here are raw arrays indexed by literal slot numbers, so a moved slot
// or offset in the plugin's declarations fails these tests.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "feedback/controller_pulses.h"
#include "feedback/physics_feedback.h"
#include "host/other_plugins.h"
#include "runtime/platform.h"

namespace SkyrimVR_Korvane {
namespace {

// Which slot of a raw table was called, with its one argument.
std::vector<std::pair<int, const void*>> g_calls;

template <int Slot>
KORVANE_GAME_CALL void* RecordSlot(void* /*self*/, const void* argument) {
    g_calls.push_back({Slot, argument});
    return nullptr;
}

// A table of `N` slots, each recording its own number.
template <size_t... Slots>
std::vector<const void*> RecordingTable(std::index_sequence<Slots...>) {
    return {reinterpret_cast<const void*>(&RecordSlot<static_cast<int>(Slots)>)...};
}

struct RawObject {
    const void* const* table;
};

TEST(OtherPlugins, HiggsCallbacksGoToSlotsOneFourFiveAndSix) {
    g_calls.clear();
    const std::vector<const void*> table = RecordingTable(std::make_index_sequence<16>());
    RawObject higgs{table.data()};
    InstallHiggsCallbacks(reinterpret_cast<HiggsInterface*>(&higgs));
    const std::vector<std::pair<int, const void*>> expected = {
        {1, reinterpret_cast<const void*>(&HiggsPulled)},
        {4, reinterpret_cast<const void*>(&HiggsStashed)},
        {5, reinterpret_cast<const void*>(&HiggsConsumed)},
        {6, reinterpret_cast<const void*>(&HiggsCollision)},
    };
    EXPECT_EQ(g_calls, expected);
}

// The VR tools interface this test's callable yields, and how often it was asked for.
RawObject* g_vrManager = nullptr;
int g_doCalls = 0;

KORVANE_GAME_CALL void* NotCalled(void*) {
    ADD_FAILURE() << "a std::function slot other than _Do_call was called";
    return nullptr;
}

KORVANE_GAME_CALL void* DoCall(void*) {
    ++g_doCalls;
    return g_vrManager;
}

// MSVC's std::function implementation table: _Copy, _Move, _Do_call, _Target_type,
// _Delete_this, _Get.
const void* const kCallableTable[] = {
    reinterpret_cast<const void*>(&NotCalled), reinterpret_cast<const void*>(&NotCalled),
    reinterpret_cast<const void*>(&DoCall),    reinterpret_cast<const void*>(&NotCalled),
    reinterpret_cast<const void*>(&NotCalled), reinterpret_cast<const void*>(&NotCalled),
};

// The PapyrusVRAPI bytes: two 64-byte MSVC std::function objects, each naming its callable in
// its last pointer (offset 56).
struct RawVRToolsApi {
    alignas(8) unsigned char bytes[128] = {};
    RawObject callable{kCallableTable};

    explicit RawVRToolsApi(bool withCallable) {
        // Small-object storage of MSVC's std::function holds other words first; none of them
        // may be taken for the callable.
        std::memset(bytes, 0xEE, 56);
        void* implementation = withCallable ? &callable : nullptr;
        std::memcpy(bytes + 56, &implementation, sizeof implementation);
    }
    const VRToolsApi& Api() const { return *reinterpret_cast<const VRToolsApi*>(bytes); }
};

TEST(OtherPlugins, VRToolsInterfaceComesFromTheCallableAtOffset56ThroughSlotTwo) {
    g_calls.clear();
    g_doCalls = 0;
    const std::vector<const void*> table = RecordingTable(std::make_index_sequence<16>());
    RawObject manager{table.data()};
    g_vrManager = &manager;
    RawVRToolsApi api(true);

    InstallControllerCallbacks(api.Api());
    // Fetched anew for each of the two registrations: the button listener in slot 2, the haptic
    // listener in slot 6.
    EXPECT_EQ(g_doCalls, 2);
    const std::vector<std::pair<int, const void*>> expected = {
        {2, reinterpret_cast<const void*>(&OnControllerButton)},
        {6, reinterpret_cast<const void*>(&OnHapticPulse)},
    };
    EXPECT_EQ(g_calls, expected);
}

TEST(OtherPlugins, AnEmptyStdFunctionYieldsNoInterfaceAndNoCall) {
    g_calls.clear();
    g_doCalls = 0;
    RawVRToolsApi api(false);
    EXPECT_EQ(CallVRManagerGetter(api.Api()), nullptr);
    InstallControllerCallbacks(api.Api());
    EXPECT_EQ(g_doCalls, 0);
    EXPECT_TRUE(g_calls.empty());
}

}  // namespace
}  // namespace SkyrimVR_Korvane
