#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "host/equipment_records.h"
#include "host/hit_records.h"
#include "runtime/platform.h"

namespace SkyrimVR_Korvane {

// What a sink answers; the game's enum is int-sized and returned in the first result register.
// The plugin's sinks answer kContinue to every event, so the game's other receivers see it too.
enum class EventResult : int32_t { kContinue = 0, kStop = 1 };

// The game's spin lock (BSSpinLock, commonlibvr RE/B/BSAtomic.h): the owning thread's system
// identifier and a count of how often that thread holds it. Taken again by its owner, it only
// counts, so a sink that adds a sink while the source notifies does not deadlock.
struct GameSpinLock {
    uint32_t owningThread;  // 0x00 _owningThread
    uint32_t lockCount;     // 0x04 _lockCount
};
static_assert(offsetof(GameSpinLock, owningThread) == 0x00);
static_assert(offsetof(GameSpinLock, lockCount) == 0x04);
static_assert(sizeof(GameSpinLock) == 0x08);

// The game's array of sink pointers (BSTArray<Sink*> with its heap allocator, commonlibvr
// RE/B/BSTArray.h): the allocator's data and capacity, then the array's size.
struct GameSinkArray {
    void** data;        // 0x00 BSTArrayHeapAllocator::_data
    uint32_t capacity;  // 0x08 BSTArrayHeapAllocator::_capacity, in entries
    uint32_t pad0C;     // 0x0C
    uint32_t size;      // 0x10 BSTArrayBase::_size
    uint32_t pad14;     // 0x14
};
static_assert(offsetof(GameSinkArray, data) == 0x00);
static_assert(offsetof(GameSinkArray, capacity) == 0x08);
static_assert(offsetof(GameSinkArray, size) == 0x10);
static_assert(sizeof(GameSinkArray) == 0x18);

// One of the game's event sources (BSTEventSource, commonlibvr RE/B/BSTEvent.h; the script
// extender's EventDispatcher in sksevr GameEvents.h is the same record). While `notifying` is
// set, sinks added or removed wait in the pending arrays; the source applies them when its
// outermost notification ends.
struct EventSourceRecord {
    GameSinkArray sinks{};               // 0x00 sinks
    GameSinkArray pendingRegisters{};    // 0x18 pendingRegisters
    GameSinkArray pendingUnregisters{};  // 0x30 pendingUnregisters
    GameSpinLock lock{};                 // 0x48 lock
    bool notifying = false;              // 0x50 notifying
    uint8_t pad51[7] = {};               // 0x51
};
static_assert(offsetof(EventSourceRecord, sinks) == 0x00);
static_assert(offsetof(EventSourceRecord, pendingRegisters) == 0x18);
static_assert(offsetof(EventSourceRecord, pendingUnregisters) == 0x30);
static_assert(offsetof(EventSourceRecord, lock) == 0x48);
static_assert(offsetof(EventSourceRecord, notifying) == 0x50);
static_assert(sizeof(EventSourceRecord) == 0x58);
static_assert(std::is_standard_layout_v<EventSourceRecord>);

// A source of one kind of event: the same record, typed so a sink meets only its own source.
template <class Event>
struct EventSource : EventSourceRecord {};
static_assert(sizeof(EventSource<TESHitEvent>) == 0x58);

template <class Event>
struct EventSink;

// A sink's table in the game's layout (BSTEventSink, commonlibvr RE/B/BSTEvent.h): MSVC gives
// the virtual destructor one slot (0, the deleting destructor) and the receiver the next (1).
// Both take the sink first, in the game's calling convention.
template <class Event>
struct EventSinkTable {
    void*(KORVANE_GAME_CALL* destroy)(EventSink<Event>* sink, uint32_t flags);  // slot 0
    EventResult(KORVANE_GAME_CALL* receive)(EventSink<Event>* sink, const Event* event,
                                            EventSource<Event>* source);  // slot 1
};
inline constexpr size_t kSinkDestructorSlot = 0;
inline constexpr size_t kSinkReceiverSlot = 1;

// A sink as the game holds it: an object whose first word is its table.
template <class Event>
struct EventSink {
    const EventSinkTable<Event>* table;  // 0x00
};
static_assert(sizeof(EventSink<TESHitEvent>) == 0x08);

// Where the game's arrays take their memory: the sink arrays grow on the game's own heap, since
// the game reallocates and frees them itself. Plain C functions; the default is the C heap,
// which is the simulated game's.
struct GameArrayHeap {
    void* (*allocate)(size_t bytes);  // zeroed memory, or null
    void (*release)(void* memory);    // null is allowed
};
// Replaces the heap; the built-in game backend sets the game's before any sink is added.
void SetGameArrayHeap(GameArrayHeap heap);
const GameArrayHeap& CurrentGameArrayHeap();

// The game's lock of a source, taken as the game takes it (spinning, then yielding); the owner
// may take it again. Held only for a few instructions by anyone but a notifying source.
void LockSource(EventSourceRecord& source);
void UnlockSource(EventSourceRecord& source);

// Adds `sink` as the game does: under the source's lock; to the pending registers while the
// source notifies, else to its sinks; never twice; a pending unregister of it is cancelled.
void AddEventSink(EventSourceRecord& source, void* sink);
// Removes `sink` as the game does: under the lock; to the pending unregisters while the source
// notifies, else out of its sinks; a pending register of it is cancelled.
void RemoveEventSink(EventSourceRecord& source, void* sink);
// The number of registered sinks (pending ones not counted), read under the lock.
size_t SinkCount(EventSourceRecord& source);
// True when `sink` is in `array`.
bool ArrayHolds(const GameSinkArray& array, const void* sink);
// Appends to / erases from one of the game's arrays (the caller holds the lock).
void ArrayAppend(GameSinkArray& array, void* sink);
void ArrayErase(GameSinkArray& array, const void* sink);
// Gives the array's memory back to the heap; the array is empty afterwards.
void ArrayRelease(GameSinkArray& array);

template <class Event>
void AddEventSink(EventSource<Event>& source, EventSink<Event>* sink) {
    AddEventSink(static_cast<EventSourceRecord&>(source), static_cast<void*>(sink));
}
template <class Event>
void RemoveEventSink(EventSource<Event>& source, EventSink<Event>* sink) {
    RemoveEventSink(static_cast<EventSourceRecord&>(source), static_cast<void*>(sink));
}

namespace detail {
template <class Member>
struct ReceiverOf;
template <class Handler, class Event>
struct ReceiverOf<EventResult (Handler::*)(const Event&, EventSource<Event>*)> {
    using EventType = Event;
};
}  // namespace detail

// Gives a plain handler class, one with `EventResult ReceiveEvent(const Event&,
// EventSource<Event>*)`, a sink in the game's layout: the game calls slot 1 of the table, which
// calls the handler. The game never owns a sink, so the destructor slot frees nothing. A sink
// must outlive its registration; the plugin's live for the whole process.
template <class Handler>
class GameEventSink {
public:
    using Event = typename detail::ReceiverOf<decltype(&Handler::ReceiveEvent)>::EventType;

    explicit GameEventSink(Handler& handler) : handler_(&handler) {}
    GameEventSink(const GameEventSink&) = delete;
    GameEventSink& operator=(const GameEventSink&) = delete;

    // What the game's source holds.
    EventSink<Event>* Sink() {
        static_assert(std::is_standard_layout_v<GameEventSink>);
        return &sink_;
    }

private:
    static void* KORVANE_GAME_CALL Destroy(EventSink<Event>* sink, uint32_t /*flags*/) {
        return sink;
    }
    static EventResult KORVANE_GAME_CALL Receive(EventSink<Event>* sink, const Event* event,
                                                 EventSource<Event>* source) noexcept {
        // The sink is the first member of a standard-layout object: its address is the owner's.
        auto* self = reinterpret_cast<GameEventSink*>(sink);
        return self->handler_->ReceiveEvent(*event, source);
    }
    static constexpr EventSinkTable<Event> kTable{&Destroy, &Receive};

    EventSink<Event> sink_{&kTable};  // 0x00 the game's view of this sink
    Handler* handler_;                // 0x08
};

// A game menu opened or closed (MenuOpenCloseEvent, commonlibvr RE/M/MenuOpenCloseEvent.h);
// raised by the menu manager's source on the game's thread.
struct MenuOpenCloseEvent {
    // 0x00 menuName: the game's fixed string, whose one field points at its pooled characters
    // ("InventoryMenu", "Journal Menu"); null for the empty string.
    const char* menuName = nullptr;
    bool opening = false;  // 0x08 true when the menu opens, false when it closes
    uint8_t pad09[7] = {};
};
static_assert(offsetof(MenuOpenCloseEvent, menuName) == 0x00);
static_assert(offsetof(MenuOpenCloseEvent, opening) == 0x08);
static_assert(sizeof(MenuOpenCloseEvent) == 0x10);

// The game's sources the plugin listens to (hits, equipment, containers, quest stages), each a
// record of the game's; null where the game has none.
struct GameEventSources {
    EventSource<TESHitEvent>* hit = nullptr;
    EventSource<TESEquipEvent>* equip = nullptr;
    EventSource<TESContainerChangedEvent>* containerChanged = nullptr;
    EventSource<TESQuestStageEvent>* questStage = nullptr;
};

}  // namespace SkyrimVR_Korvane
