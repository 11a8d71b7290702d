// Event sources and sinks as the game lays them out and calls them: the sink's table (destructor
// in slot 0, receiver in slot 1), the source record's fields read at the game's byte offsets, and
// sinks added or removed while the source notifies waiting in the pending arrays.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/menu_state.h"
#include "host/game_events.h"
#include "runtime/platform.h"
#include "sim/host/sim_event_sources.h"

namespace SkyrimVR_Korvane {
namespace {

using sim::OwnedEventSource;
using sim::RaiseEvent;

// The game's byte offsets of a source record's fields (BSTEventSource) and of an array's.
constexpr size_t kSinksAt = 0x00;
constexpr size_t kPendingRegistersAt = 0x18;
constexpr size_t kPendingUnregistersAt = 0x30;
constexpr size_t kLockAt = 0x48;
constexpr size_t kNotifyingAt = 0x50;
constexpr size_t kArrayDataAt = 0x00;
constexpr size_t kArraySizeAt = 0x10;

template <class T>
T ReadAt(const void* record, size_t offset) {
    T value;
    std::memcpy(&value, static_cast<const uint8_t*>(record) + offset, sizeof value);
    return value;
}

template <class T>
void WriteAt(void* record, size_t offset, T value) {
    std::memcpy(static_cast<uint8_t*>(record) + offset, &value, sizeof value);
}

// The sinks an array holds, read through the game's offsets from the record's start.
std::vector<void*> SinksAt(const void* record, size_t arrayOffset) {
    const auto** data = ReadAt<const void**>(record, arrayOffset + kArrayDataAt);
    const auto size = ReadAt<uint32_t>(record, arrayOffset + kArraySizeAt);
    return std::vector<void*>(const_cast<void**>(data), const_cast<void**>(data) + size);
}

// A handler that records every call and may act on its source while it is notified.
struct Probe {
    Probe(std::string name, std::vector<std::string>* calls,
          EventResult answer = EventResult::kContinue)
        : name(std::move(name)), calls(calls), answer(answer) {}

    std::string name;
    std::vector<std::string>* calls;
    EventResult answer;
    std::function<void(EventSource<TESHitEvent>*)> duringEvent;

    EventResult ReceiveEvent(const TESHitEvent& event, EventSource<TESHitEvent>* source) {
        calls->push_back(name + ":" + std::to_string(event.source));
        if (duringEvent) {
            duringEvent(source);
        }
        return answer;
    }
};

TEST(EventSink, TheReceiverSitsInTheSlotAfterTheDestructor) {
    std::vector<std::string> calls;
    Probe probe{"a", &calls};
    GameEventSink<Probe> sink{probe};
    void* object = sink.Sink();
    void* const* table = *static_cast<void* const* const*>(object);

    using Receiver = EventResult(KORVANE_GAME_CALL*)(void*, const TESHitEvent*, void*);
    using Destructor = void*(KORVANE_GAME_CALL*)(void*, uint32_t);
    TESHitEvent event;
    event.source = 7;
    const auto receive = reinterpret_cast<Receiver>(table[1]);
    EXPECT_EQ(receive(object, &event, nullptr), EventResult::kContinue);
    EXPECT_EQ(calls, (std::vector<std::string>{"a:7"}));

    // The game's deleting destructor frees nothing of the plugin's and reaches no handler.
    const auto destroy = reinterpret_cast<Destructor>(table[0]);
    EXPECT_EQ(destroy(object, 1), object);
    EXPECT_EQ(calls.size(), 1u);
}

TEST(EventSink, CallingTheReceiverSlotReachesThePluginsSink) {
    AllMenuEventHandler handler;
    GameEventSink<AllMenuEventHandler> sink{handler};
    void* object = sink.Sink();
    using Receiver = EventResult(KORVANE_GAME_CALL*)(void*, const void*, void*);
    void* const* table = *static_cast<void* const* const*>(object);
    const auto receive = reinterpret_cast<Receiver>(table[1]);

    // The event as the game lays it out: the fixed string's character pointer at 0x00, the
    // opening flag at 0x08.
    alignas(8) uint8_t opening[0x10] = {};
    WriteAt<const char*>(opening, 0x00, "MapMenu");
    WriteAt<bool>(opening, 0x08, true);
    EXPECT_EQ(receive(object, opening, nullptr), EventResult::kContinue);
    EXPECT_TRUE(IsMenuOpen("MapMenu"));

    WriteAt<bool>(opening, 0x08, false);
    EXPECT_EQ(receive(object, opening, nullptr), EventResult::kContinue);
    EXPECT_FALSE(IsMenuOpen("MapMenu"));
}

TEST(EventSource, AddAndRemoveWriteTheGamesSinkArray) {
    OwnedEventSource<TESHitEvent> source;
    void* record = source.get();
    std::vector<std::string> calls;
    Probe a{"a", &calls}, b{"b", &calls};
    GameEventSink<Probe> sinkA{a}, sinkB{b};

    AddEventSink(*source.get(), sinkA.Sink());
    AddEventSink(*source.get(), sinkB.Sink());
    AddEventSink(*source.get(), sinkA.Sink());  // never twice
    EXPECT_EQ(SinksAt(record, kSinksAt), (std::vector<void*>{sinkA.Sink(), sinkB.Sink()}));
    EXPECT_EQ(SinksAt(record, kPendingRegistersAt), std::vector<void*>{});

    RemoveEventSink(*source.get(), sinkA.Sink());
    EXPECT_EQ(SinksAt(record, kSinksAt), (std::vector<void*>{sinkB.Sink()}));
    EXPECT_EQ(SinksAt(record, kPendingUnregistersAt), std::vector<void*>{});
    // The lock is free again: no owner, no count.
    EXPECT_EQ(ReadAt<uint32_t>(record, kLockAt), 0u);
    EXPECT_EQ(ReadAt<uint32_t>(record, kLockAt + 4), 0u);
}

TEST(EventSource, WhileTheGameNotifiesChangesWaitInThePendingArrays) {
    OwnedEventSource<TESHitEvent> source;
    void* record = source.get();
    std::vector<std::string> calls;
    Probe a{"a", &calls}, b{"b", &calls};
    GameEventSink<Probe> sinkA{a}, sinkB{b};
    AddEventSink(*source.get(), sinkA.Sink());

    // The game is in the middle of raising an event on this source.
    WriteAt<bool>(record, kNotifyingAt, true);
    AddEventSink(*source.get(), sinkB.Sink());
    RemoveEventSink(*source.get(), sinkA.Sink());
    EXPECT_EQ(SinksAt(record, kSinksAt), (std::vector<void*>{sinkA.Sink()}));
    EXPECT_EQ(SinksAt(record, kPendingRegistersAt), (std::vector<void*>{sinkB.Sink()}));
    EXPECT_EQ(SinksAt(record, kPendingUnregistersAt), (std::vector<void*>{sinkA.Sink()}));

    // Adding back what waits for removal cancels the removal; removing what waits to be added
    // cancels the adding. Each still notes its own request, as the game does.
    AddEventSink(*source.get(), sinkA.Sink());
    RemoveEventSink(*source.get(), sinkB.Sink());
    EXPECT_EQ(SinksAt(record, kPendingRegistersAt), (std::vector<void*>{sinkA.Sink()}));
    EXPECT_EQ(SinksAt(record, kPendingUnregistersAt), (std::vector<void*>{sinkB.Sink()}));
    EXPECT_EQ(SinksAt(record, kSinksAt), (std::vector<void*>{sinkA.Sink()}));
}

TEST(EventSource, ASinkChangingTheSourceDuringAnEventTakesEffectAfterIt) {
    OwnedEventSource<TESHitEvent> source;
    void* record = source.get();
    std::vector<std::string> calls;
    Probe a{"a", &calls}, b{"b", &calls}, c{"c", &calls};
    GameEventSink<Probe> sinkA{a}, sinkB{b}, sinkC{c};
    // On the first event, a removes b (still to come) and itself, and adds c.
    a.duringEvent = [&](EventSource<TESHitEvent>* from) {
        EXPECT_EQ(from, source.get());
        EXPECT_TRUE(ReadAt<bool>(record, kNotifyingAt));
        RemoveEventSink(*from, sinkB.Sink());
        RemoveEventSink(*from, sinkA.Sink());
        AddEventSink(*from, sinkC.Sink());
        a.duringEvent = nullptr;
    };
    AddEventSink(*source.get(), sinkA.Sink());
    AddEventSink(*source.get(), sinkB.Sink());

    TESHitEvent event;
    event.source = 1;
    RaiseEvent(*source.get(), event);
    // Removals are applied as the event ends; c waits until the next event begins.
    EXPECT_FALSE(ReadAt<bool>(record, kNotifyingAt));
    EXPECT_EQ(SinksAt(record, kSinksAt), std::vector<void*>{});
    EXPECT_EQ(SinksAt(record, kPendingUnregistersAt), std::vector<void*>{});
    EXPECT_EQ(SinksAt(record, kPendingRegistersAt), (std::vector<void*>{sinkC.Sink()}));
    event.source = 2;
    RaiseEvent(*source.get(), event);
    EXPECT_EQ(SinksAt(record, kSinksAt), (std::vector<void*>{sinkC.Sink()}));
    EXPECT_EQ(SinksAt(record, kPendingRegistersAt), std::vector<void*>{});
    // b waited for removal when its turn came, so it was skipped.
    EXPECT_EQ(calls, (std::vector<std::string>{"a:1", "c:2"}));
}

TEST(EventSource, ASinkAnsweringStopEndsTheEvent) {
    OwnedEventSource<TESHitEvent> source;
    std::vector<std::string> calls;
    Probe a{"a", &calls, EventResult::kStop}, b{"b", &calls};
    GameEventSink<Probe> sinkA{a}, sinkB{b};
    AddEventSink(*source.get(), sinkA.Sink());
    AddEventSink(*source.get(), sinkB.Sink());
    TESHitEvent event;
    RaiseEvent(*source.get(), event);
    EXPECT_EQ(calls, (std::vector<std::string>{"a:0"}));
}

TEST(EventSource, TheLockRecordsItsOwnerAndCountsItsOwnersReentries) {
    OwnedEventSource<TESHitEvent> source;
    void* record = source.get();
    LockSource(*source.get());
    EXPECT_EQ(ReadAt<uint32_t>(record, kLockAt), platform::CurrentThreadId());
    EXPECT_EQ(ReadAt<uint32_t>(record, kLockAt + 4), 1u);
    // A sink added by the thread that holds the lock (a sink of the notifying source) goes in.
    std::vector<std::string> calls;
    Probe a{"a", &calls};
    GameEventSink<Probe> sinkA{a};
    AddEventSink(*source.get(), sinkA.Sink());
    EXPECT_EQ(ReadAt<uint32_t>(record, kLockAt + 4), 1u);
    UnlockSource(*source.get());
    EXPECT_EQ(ReadAt<uint32_t>(record, kLockAt), 0u);
    EXPECT_EQ(ReadAt<uint32_t>(record, kLockAt + 4), 0u);
    EXPECT_EQ(SinksAt(record, kSinksAt), (std::vector<void*>{sinkA.Sink()}));
}

TEST(EventSource, TheArraysGrowOnTheHeapTheHostNames) {
    static int allocations = 0;
    static int releases = 0;
    const GameArrayHeap previous = CurrentGameArrayHeap();
    SetGameArrayHeap(GameArrayHeap{[](size_t bytes) -> void* {
                                       ++allocations;
                                       return std::calloc(1, bytes);
                                   },
                                   [](void* memory) {
                                       releases += memory != nullptr ? 1 : 0;
                                       std::free(memory);
                                   }});
    {
        OwnedEventSource<TESHitEvent> source;
        std::vector<std::string> calls;
        std::vector<Probe> probes(5, Probe{"p", &calls});
        std::vector<std::unique_ptr<GameEventSink<Probe>>> sinks;
        for (Probe& probe : probes) {
            sinks.push_back(std::make_unique<GameEventSink<Probe>>(probe));
            AddEventSink(*source.get(), sinks.back()->Sink());
        }
        EXPECT_EQ(SinkCount(*source.get()), 5u);
        EXPECT_EQ(allocations, 2);  // room for four, then for eight
        EXPECT_EQ(releases, 1);
    }
    EXPECT_EQ(releases, 2);
    SetGameArrayHeap(previous);
}

}  // namespace
}  // namespace SkyrimVR_Korvane
