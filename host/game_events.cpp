/*
 * Edits the game's event source records in place. Adding and removing a sink both take the
 * source's lock, pick the live or a pending array by the notifying flag, and change it through the
 * array helpers. Those helpers do no locking and draw memory from one replaceable heap shared by
 * all arrays.
 */
#include "host/game_events.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace SkyrimVR_Korvane {
namespace {

void* CAllocate(size_t bytes) {
    return std::calloc(1, bytes);
}

void CRelease(void* memory) {
    std::free(memory);
}

GameArrayHeap g_arrayHeap{&CAllocate, &CRelease};

// The first capacity of an empty array; later growth doubles it.
constexpr uint32_t kFirstCapacity = 4;

}  // namespace

// An array that already has memory would later be released on the new heap rather than the one it
// came from.
void SetGameArrayHeap(GameArrayHeap heap) {
    g_arrayHeap = heap;
}

const GameArrayHeap& CurrentGameArrayHeap() {
    return g_arrayHeap;
}

void LockSource(EventSourceRecord& source) {
    const uint32_t self = platform::CurrentThreadId();
    std::atomic_ref<uint32_t> owner(source.lock.owningThread);
    std::atomic_ref<uint32_t> count(source.lock.lockCount);
    // Only the thread itself stores its own identifier here, so a match proves it already holds
    // the lock.
    if (owner.load(std::memory_order_acquire) == self) {
        count.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    uint32_t expected = 0;
    while (!count.compare_exchange_weak(expected, 1, std::memory_order_acquire)) {
        // A failed exchange leaves the count it saw in expected; without the reset the next try
        // could succeed on a lock that is still held.
        expected = 0;
        std::this_thread::yield();
    }
    owner.store(self, std::memory_order_release);
}

void UnlockSource(EventSourceRecord& source) {
    const uint32_t self = platform::CurrentThreadId();
    std::atomic_ref<uint32_t> owner(source.lock.owningThread);
    std::atomic_ref<uint32_t> count(source.lock.lockCount);
    if (owner.load(std::memory_order_acquire) != self) {
        return;
    }
    if (count.load(std::memory_order_relaxed) == 1) {
        // The owner is cleared while the lock is still held. After the count drops to 0, another
        // thread may store its own identifier, which a later clear would wipe out.
        owner.store(0, std::memory_order_relaxed);
        count.store(0, std::memory_order_release);
    } else {
        count.fetch_sub(1, std::memory_order_relaxed);
    }
}

bool ArrayHolds(const GameSinkArray& array, const void* sink) {
    return std::find(array.data, array.data + array.size, sink) != array.data + array.size;
}

void ArrayAppend(GameSinkArray& array, void* sink) {
    if (array.size == array.capacity) {
        // Capacity runs 0, 4, 8, 16.
        const uint32_t capacity = array.capacity == 0 ? kFirstCapacity : array.capacity * 2;
        auto** grown = static_cast<void**>(g_arrayHeap.allocate(capacity * sizeof(void*)));
        // The array stays as it was, without the new sink.
        if (grown == nullptr) {
            return;
        }
        if (array.data != nullptr) {
            std::memcpy(grown, array.data, array.size * sizeof(void*));
            g_arrayHeap.release(array.data);
        }
        array.data = grown;
        array.capacity = capacity;
    }
    array.data[array.size++] = sink;
}

void ArrayErase(GameSinkArray& array, const void* sink) {
    void** const end = array.data + array.size;
    void** const found = std::find(array.data, end, sink);
    if (found != end) {
        // Closes the gap and keeps the order: erasing B from A, B, C leaves A, C. The capacity
        // stays.
        std::copy(found + 1, end, found);
        --array.size;
    }
}

void ArrayRelease(GameSinkArray& array) {
    g_arrayHeap.release(array.data);
    array = GameSinkArray{};
}

void AddEventSink(EventSourceRecord& source, void* sink) {
    if (sink == nullptr) {
        return;
    }
    LockSource(source);
    // A notifying source may be walking its sinks, and an append could move that array to new
    // memory.
    GameSinkArray& target = source.notifying ? source.pendingRegisters : source.sinks;
    if (!ArrayHolds(target, sink)) {
        ArrayAppend(target, sink);
    }
    ArrayErase(source.pendingUnregisters, sink);
    UnlockSource(source);
}

void RemoveEventSink(EventSourceRecord& source, void* sink) {
    if (sink == nullptr) {
        return;
    }
    LockSource(source);
    if (source.notifying) {
        if (!ArrayHolds(source.pendingUnregisters, sink)) {
            ArrayAppend(source.pendingUnregisters, sink);
        }
    } else {
        // Does nothing when the sink is not registered.
        ArrayErase(source.sinks, sink);
    }
    ArrayErase(source.pendingRegisters, sink);
    UnlockSource(source);
}

// Takes a changeable record because locking writes to it.
size_t SinkCount(EventSourceRecord& source) {
    LockSource(source);
    const size_t count = source.sinks.size;
    UnlockSource(source);
    return count;
}

}  // namespace SkyrimVR_Korvane
