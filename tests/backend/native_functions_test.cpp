// PlayShock and StopShock as the game's script machine sees them: function objects in the game's
// layout, handed to the registry through its slot 0x18, answering the machine through their own
// slots and reading the machine's values through the game's frame and string functions (stubs in
// the fake game image at the game's addresses). Offsets and slots are literal numbers here, so a
// moved field or slot in the plugin's declarations fails these tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "host/host_context.h"
#include "plugin/script_functions.h"
#include "runtime/platform.h"
#include "sim/host/script_machine.h"
#include "sim/host/sim_world.h"
#include "tests/support/log_capture.h"

namespace SkyrimVR_Korvane {
namespace {

// Which slot of the raw registry was called, with the object handed to it.
std::vector<std::pair<int, const uint8_t*>> g_registryCalls;
// The game keeps every function object handed to it for the whole process; so does this registry
// (a list never destroyed, so it still holds them when the process ends).
auto* const g_keptFunctions = new std::vector<const uint8_t*>;

template <int Slot>
KORVANE_GAME_CALL void RecordRegistrySlot(void* /*registry*/, const uint8_t* function) {
    g_registryCalls.push_back({Slot, function});
    g_keptFunctions->push_back(function);
}

template <size_t... Slots>
std::vector<const void*> RegistryTable(std::index_sequence<Slots...>) {
    return {reinterpret_cast<const void*>(&RecordRegistrySlot<static_cast<int>(Slots)>)...};
}

template <class T>
T At(const uint8_t* record, size_t offset) {
    T value;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

// The function object's own slot `slot`, called with the object alone.
template <class Result>
Result CallSlot(const uint8_t* function, size_t slot) {
    const auto table = At<const void* const*>(function, 0x00);
    return reinterpret_cast<Result(KORVANE_GAME_CALL*)(const uint8_t*)>(table[slot])(function);
}

class NativeFunctions : public ::testing::Test {
protected:
    NativeFunctions() {
        g_registryCalls.clear();
        table_ = RegistryTable(std::make_index_sequence<0x40>());
        registry_.table = table_.data();
        RegisterScriptFunctions(reinterpret_cast<GameScriptRegistry*>(&registry_));
    }
    sim::SimWorld world_;
    ScopedGameHost host_{world_};
    testing::LogCapture log_;
    std::vector<const void*> table_;
    struct {
        const void* const* table;
    } registry_{};
};

TEST_F(NativeFunctions, EachIsHandedToTheRegistrysSlot0x18InOrder) {
    ASSERT_EQ(g_registryCalls.size(), 2u);
    EXPECT_EQ(g_registryCalls[0].first, 0x18);
    EXPECT_EQ(g_registryCalls[1].first, 0x18);
    EXPECT_EQ(log_.Lines(), std::vector<std::string>{"Korvane registerFunction"});
}

TEST_F(NativeFunctions, RecordsHoldTheGamesFieldsAtTheGamesOffsets) {
    struct Case {
        const char* name;
        const char* className;
        std::vector<uint64_t> parameterTypes;  // 2 string, 4 float, 5 bool
    };
    const Case cases[] = {
        {"PlayShock", "Korvnae_PluginScript", {2, 4, 4, 4, 5}},
        {"StopShock", "Kovrane_PluginScript", {2}},
    };
    ASSERT_EQ(g_registryCalls.size(), 2u);
    for (size_t index = 0; index < 2; ++index) {
        const Case& c = cases[index];
        SCOPED_TRACE(c.name);
        const uint8_t* function = g_registryCalls[index].second;
        // Names are the game's strings: one pointer to the cached text.
        EXPECT_STREQ(At<const char*>(function, 0x10), c.name);
        EXPECT_STREQ(At<const char*>(function, 0x18), c.className);
        EXPECT_EQ(At<uint64_t>(function, 0x28), 0u);  // returns nothing
        const auto* entries = At<const uint8_t*>(function, 0x30);
        EXPECT_EQ(At<uint16_t>(function, 0x38), c.parameterTypes.size());
        EXPECT_EQ(At<uint64_t>(entries - 8, 0), c.parameterTypes.size());  // SimpleArray's count
        for (size_t parameter = 0; parameter < c.parameterTypes.size(); ++parameter) {
            EXPECT_EQ(At<uint64_t>(entries, 0x10 * parameter + 0x08), c.parameterTypes[parameter]);
        }
        EXPECT_EQ(At<uint8_t>(function, 0x40), 1u);  // static: no object is passed
        EXPECT_NE(At<void*>(function, 0x50), nullptr);

        // The slots the machine asks before it calls.
        EXPECT_EQ(CallSlot<const uint8_t*>(function, 0x01), function + 0x10);
        EXPECT_EQ(CallSlot<const uint8_t*>(function, 0x02), function + 0x18);
        EXPECT_EQ(CallSlot<uint32_t>(function, 0x05), c.parameterTypes.size());
        EXPECT_TRUE(CallSlot<bool>(function, 0x08));  // native
        EXPECT_TRUE(CallSlot<bool>(function, 0x09));  // static
        EXPECT_TRUE(CallSlot<bool>(function, 0x15));  // has its callback
        // The slots only the game's own routines fill point into the game's image.
        const auto table = At<const void* const*>(function, 0x00);
        const uintptr_t base = world_.GetImageBase();
        EXPECT_EQ(reinterpret_cast<uintptr_t>(table[0x06]), base + 0x129DC10);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(table[0x0F]), base + 0x129DD90);
    }
}

// A frame as the machine builds it: the stack (here the stand-in's plain array of values) at
// offset 0, the argument count at 0x38.
struct RawFrame {
    alignas(8) uint8_t bytes[0x40] = {};
    struct Variable {
        uint64_t type;
        uint64_t data;
    } values[16] = {};

    RawFrame(std::initializer_list<Variable> arguments) {
        size_t index = 0;
        for (const Variable& argument : arguments) {
            values[index++] = argument;
        }
        const void* stack = values;
        std::memcpy(bytes, &stack, sizeof stack);
        const uint32_t count = static_cast<uint32_t>(arguments.size());
        std::memcpy(bytes + 0x38, &count, sizeof count);
    }
};

uint64_t FloatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

uint64_t TextBits(const std::string& text) {
    return reinterpret_cast<uint64_t>(sim::game_functions::CachedText(text));
}

// MarshallAndDispatch, slot 0x16: (function, base, registry, stack id, result, frame).
bool Dispatch(const uint8_t* function, RawFrame& frame, uint64_t* resultType) {
    const auto table = At<const void* const*>(function, 0x00);
    using Run = bool(KORVANE_GAME_CALL*)(const uint8_t*, void*, void*, uint32_t, void*, void*);
    uint64_t base[2] = {};
    uint64_t result[2] = {~uint64_t{0}, 0};
    const bool ran =
        reinterpret_cast<Run>(table[0x16])(function, base, nullptr, 1, result, frame.bytes);
    *resultType = result[0];
    return ran;
}

TEST_F(NativeFunctions, PlayShockUnpacksTheMachinesValuesAndPlaysTheDirectedEffect) {
    const size_t before = log_.Lines().size();
    // A name, an angle given as an int (the machine converts), a float, and the ignored pair.
    RawFrame frame{
        {2, TextBits("Explosion")}, {3, 90}, {4, FloatBits(0.25f)}, {4, FloatBits(1.0f)}, {5, 1}};
    uint64_t resultType = 0;
    EXPECT_TRUE(Dispatch(g_registryCalls[0].second, frame, &resultType));
    EXPECT_EQ(resultType, 0u);  // none
    const auto lines = log_.Lines();
    ASSERT_GT(lines.size(), before);
    const bool played =
        std::any_of(lines.begin() + before, lines.end(), [](const std::string& line) {
            return line.find("event :Explosion , angle :90.000000 , vertial :0.250000") !=
                   std::string::npos;
        });
    EXPECT_TRUE(played) << log_.Content();
}

TEST_F(NativeFunctions, StopShockRunsAndDoesNothing) {
    const size_t before = log_.Lines().size();
    RawFrame frame{{2, TextBits("Explosion")}};
    uint64_t resultType = 1;
    EXPECT_TRUE(Dispatch(g_registryCalls[1].second, frame, &resultType));
    EXPECT_EQ(resultType, 0u);
    EXPECT_EQ(log_.Lines().size(), before);
}

}  // namespace
}  // namespace SkyrimVR_Korvane
