// The built-in backend finds the game's event sources where runtime 1.4.15 keeps them: the
// script event source holder answered by the game's routine, the menu manager in its cell, and
// the sinks' arrays growing on the game's heap. Addresses and offsets are written here as the
// game has them, so a changed one in the backend's tables fails.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "backend/game_backend.h"
#include "host/game_events.h"
#include "sim/host/fake_game_image.h"
#include "sim/host/sim_event_sources.h"

namespace SkyrimVR_Korvane {
namespace {

// 1.4.15's addresses: ScriptEventSourceHolder::GetSingleton and the UI singleton's cell.
constexpr uintptr_t kHolderRoutine = 0x1964C0;
constexpr uintptr_t kMenuManagerCell = 0x1F83200;

struct Fixture {
    sim::FakeGameImage image;
    backend::GameBackend backend{
        backend::GameProcess{image.Base(), sim::FakeGameImage::kSize, "", nullptr}};

    uintptr_t Holder() const {
        using Getter = void*(KORVANE_GAME_CALL*)();
        return reinterpret_cast<uintptr_t>(
            reinterpret_cast<Getter>(image.Address(kHolderRoutine))());
    }
    uintptr_t MenuManager() const {
        uintptr_t manager = 0;
        std::memcpy(&manager, reinterpret_cast<const void*>(image.Address(kMenuManagerCell)),
                    sizeof manager);
        return manager;
    }
};

uintptr_t AddressOf(const void* record) {
    return reinterpret_cast<uintptr_t>(record);
}

TEST(BackendEventSources, EachSourceIsTheGamesRecordAtItsOffset) {
    Fixture game;
    ASSERT_TRUE(game.backend.Usable());
    GameEventSources* sources = game.backend.GetEventSources();
    ASSERT_NE(sources, nullptr);
    const uintptr_t holder = game.Holder();
    ASSERT_NE(holder, 0u);
    // ScriptEventSourceHolder's bases in VR: container changed, equip, hit, quest stage.
    const struct {
        const char* name;
        const void* source;
        uintptr_t offset;
    } cases[] = {
        {"hit", sources->hit, 0x5D8},
        {"equip", sources->equip, 0x478},
        {"container changed", sources->containerChanged, 0x318},
        {"quest stage", sources->questStage, 0xA50},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AddressOf(c.source), holder + c.offset) << c.name;
    }
    // UI: the open/close source follows the singleton's one word.
    ASSERT_NE(game.MenuManager(), 0u);
    EXPECT_EQ(AddressOf(game.backend.GetMenuOpenCloseSource()), game.MenuManager() + 0x08);
}

TEST(BackendEventSources, NoSourcesWhileTheGameHasNoHolderOrMenuManager) {
    Fixture game;
    // The game answers null until it has made them.
    const uintptr_t none = 0;
    std::memcpy(reinterpret_cast<void*>(game.image.Address(kMenuManagerCell)), &none, sizeof none);
    EXPECT_EQ(game.backend.GetMenuOpenCloseSource(), nullptr);
}

// What a sink added through the backend's source does: it grows the game's own array on the
// game's heap, and a raised event reaches it through the table's receiver slot.
struct Counter {
    int hits = 0;
    EventResult ReceiveEvent(const TESHitEvent& /*event*/, EventSource<TESHitEvent>* /*source*/) {
        ++hits;
        return EventResult::kContinue;
    }
};

TEST(BackendEventSources, SinkArraysGrowOnTheGamesHeap) {
    Fixture game;
    const GameArrayHeap previous = CurrentGameArrayHeap();
    GameEventSources* sources = game.backend.GetEventSources();
    ASSERT_NE(sources, nullptr);
    std::vector<Counter> counters(5);
    std::vector<std::unique_ptr<GameEventSink<Counter>>> sinks;
    for (Counter& counter : counters) {
        sinks.push_back(std::make_unique<GameEventSink<Counter>>(counter));
        AddEventSink(*sources->hit, sinks.back()->Sink());
    }
    // Room for four, then for eight: two allocations, the first given back.
    EXPECT_EQ(game.image.GameHeap().allocations, 2u);
    EXPECT_EQ(game.image.GameHeap().releases, 1u);
    sim::RaiseEvent(*sources->hit, TESHitEvent{});
    for (const Counter& counter : counters) {
        EXPECT_EQ(counter.hits, 1);
    }
    SetGameArrayHeap(previous);
}

// An offset that misses a source reads a neighbouring record: each source is confirmed to read
// as one before a sink is added (no sink is written into what is not a source), and the backend's
// report says which features that leaves silent.
TEST(BackendEventSources, ASourceThatDoesNotReadAsOneGetsNoSinkAndIsReported) {
    struct Case {
        const char* name;
        size_t field;  // within the hit source
        uint32_t value;
    };
    const Case cases[] = {
        {"more sinks than room", 0x10, 0x40},                      // sinks' size over capacity 0
        {"a capacity no source has", 0x08, 0x7FFFFFFF},            // sinks' capacity
        {"pending sinks beyond their room", 0x18 + 0x10, 0x1000},  // pendingRegisters' size
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        Fixture game;
        const uintptr_t hit = game.Holder() + 0x5D8;
        std::vector<unsigned char> before(0x58);
        std::memcpy(before.data(), reinterpret_cast<const void*>(hit), before.size());
        std::memcpy(reinterpret_cast<void*>(hit + row.field), &row.value, sizeof row.value);
        EXPECT_EQ(game.backend.GetEventSources(), nullptr);
        std::vector<unsigned char> after(0x58);
        std::memcpy(after.data(), reinterpret_cast<const void*>(hit), after.size());
        std::memcpy(before.data() + row.field, &row.value, sizeof row.value);
        EXPECT_EQ(after, before) << "nothing was written into the record";
        const std::vector<std::string> findings = game.backend.Findings();
        EXPECT_NE(std::find(findings.begin(), findings.end(),
                            "Game memory: the script event sources: found, but one does not read "
                            "as an event source; hits, equipment, food and drink and quest "
                            "rumbles stay silent"),
                  findings.end());
    }
    // The sources as the game keeps them are confirmed.
    Fixture game;
    EXPECT_NE(game.backend.GetEventSources(), nullptr);
    const std::vector<std::string> findings = game.backend.Findings();
    EXPECT_NE(std::find(findings.begin(), findings.end(),
                        "Game memory: the script event sources: found (hit, equip, container, "
                        "quest stage)"),
              findings.end());
}

}  // namespace
}  // namespace SkyrimVR_Korvane
