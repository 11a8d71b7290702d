#include "backend/game_event_sources.h"

#include <cstring>

#include "backend/game_layouts.h"
#include "backend/game_memory.h"
#include "backend/guarded_reads.h"
#include "host/game_addresses.h"
#include "runtime/platform.h"

namespace SkyrimVR_Korvane::backend {
namespace {

// The game's routines, in its calling convention (commonlibvr ScriptEventSourceHolder.h
// GetSingleton; MemoryManager.h GetSingleton, Allocate, Deallocate: the heap object first).
using HolderGetter = void*(KORVANE_GAME_CALL*)();
using HeapGetter = void*(KORVANE_GAME_CALL*)();
using HeapAllocate = void*(KORVANE_GAME_CALL*)(void* heap, size_t bytes, int32_t alignment,
                                               bool alignmentRequired);
using HeapDeallocate = void(KORVANE_GAME_CALL*)(void* heap, void* memory, bool alignmentRequired);

// Set by UseGameHeap on the host's thread before any sink is added; read by whoever adds one.
HeapGetter g_heapGetter = nullptr;
HeapAllocate g_heapAllocate = nullptr;
HeapDeallocate g_heapDeallocate = nullptr;

// The game's arrays take unaligned memory and zero what they grow into (commonlibvr BSTArray.h).
void* GameAllocate(size_t bytes) {
    // The heap object is fetched anew on each call, and GameRelease passes the same false flag for
    // the block's return.
    void* memory = g_heapAllocate(g_heapGetter(), bytes, 0, false);
    if (memory != nullptr) {
        std::memset(memory, 0, bytes);
    }
    return memory;
}

void GameRelease(void* memory) {
    if (memory != nullptr) {
        g_heapDeallocate(g_heapGetter(), memory, false);
    }
}

template <class Event>
EventSource<Event>* SourceAt(void* owner, size_t offset) {
    // The offset counts bytes, and the result points into the owner rather than at a copy.
    return reinterpret_cast<EventSource<Event>*>(static_cast<uint8_t*>(owner) + offset);
}

// More sinks on one source than the game ever holds: a count beyond it is not a sink array.
constexpr uint32_t kMaxSinks = 1u << 16;

bool IsSinkArray(const void* array) {
    const void* data = PointerField(array, offsetof(GameSinkArray, data));
    const uint32_t capacity = Field<uint32_t>(array, offsetof(GameSinkArray, capacity));
    const uint32_t size = Field<uint32_t>(array, offsetof(GameSinkArray, size));
    if (size > capacity || capacity > kMaxSinks || (capacity > 0 && data == nullptr)) {
        return false;
    }
    if (capacity == 0) {
        return true;
    }
    // The first and the last entry read: the whole block is one allocation of the game's heap.
    const void* entry = nullptr;
    return GuardedRead(&entry, data, sizeof entry) &&
           GuardedRead(&entry, static_cast<const char*>(data) + (capacity - 1) * sizeof(void*),
                       sizeof entry);
}

}  // namespace

bool IsEventSource(const void* source) {
    if (source == nullptr) {
        return false;
    }
    unsigned char copy[sizeof(EventSourceRecord)];
    if (!GuardedRead(copy, source, sizeof copy)) {
        return false;
    }
    const auto* bytes = static_cast<const char*>(source);
    return IsSinkArray(bytes + offsetof(EventSourceRecord, sinks)) &&
           IsSinkArray(bytes + offsetof(EventSourceRecord, pendingRegisters)) &&
           IsSinkArray(bytes + offsetof(EventSourceRecord, pendingUnregisters)) &&
           copy[offsetof(EventSourceRecord, notifying)] <= 1;
}

GameEventSources ReadScriptEventSources(uintptr_t imageBase) {
    const auto getter = reinterpret_cast<HolderGetter>(
        imageBase + GameOffset::kScriptEventSourceHolderGetSingleton);
    void* holder = getter();
    // Stops before offsets are added: from a null holder the hit source would come out as 0x5D8,
    // which passes a null check.
    if (holder == nullptr) {
        return GameEventSources{};
    }
    return GameEventSources{
        SourceAt<TESHitEvent>(holder, kHolderHitSource),
        SourceAt<TESEquipEvent>(holder, kHolderEquipSource),
        SourceAt<TESContainerChangedEvent>(holder, kHolderContainerChangedSource),
        SourceAt<TESQuestStageEvent>(holder, kHolderQuestStageSource),
    };
}

EventSource<MenuOpenCloseEvent>* ReadMenuOpenCloseSource(uintptr_t imageBase) {
    void* manager = nullptr;
    GuardedRead(&manager,
                reinterpret_cast<const void*>(imageBase + GameOffset::kMenuManagerSingleton),
                sizeof manager);
    if (manager == nullptr) {
        return nullptr;
    }
    return SourceAt<MenuOpenCloseEvent>(manager, kMenuManagerOpenCloseSource);
}

void UseGameHeap(uintptr_t imageBase) {
    g_heapGetter = reinterpret_cast<HeapGetter>(imageBase + GameOffset::kMemoryManagerGetSingleton);
    g_heapAllocate = reinterpret_cast<HeapAllocate>(imageBase + GameOffset::kMemoryManagerAllocate);
    g_heapDeallocate =
        reinterpret_cast<HeapDeallocate>(imageBase + GameOffset::kMemoryManagerDeallocate);
    // Comes last because GameAllocate and GameRelease call through the three pointers without
    // checking them.
    SetGameArrayHeap(GameArrayHeap{&GameAllocate, &GameRelease});
}

}  // namespace SkyrimVR_Korvane::backend
