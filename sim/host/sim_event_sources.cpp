#include "sim/host/sim_event_sources.h"

namespace SkyrimVR_Korvane::sim {
namespace {

// A sink's receiver as the game calls it, whatever the event type.
using Receiver = EventResult(KORVANE_GAME_CALL*)(void* sink, const void* event, void* source);

EventResult CallReceiver(void* sink, const void* event, EventSourceRecord& source) {
    void* const* table = *static_cast<void* const* const*>(sink);
    const auto receive = reinterpret_cast<Receiver>(table[kSinkReceiverSlot]);
    return receive(sink, event, &source);
}

}  // namespace

void RaiseEvent(EventSourceRecord& source, const void* event) {
    LockSource(source);
    const bool wasNotifying = source.notifying;
    source.notifying = true;
    if (!wasNotifying && source.pendingRegisters.size != 0) {
        for (uint32_t i = 0; i < source.pendingRegisters.size; ++i) {
            void* added = source.pendingRegisters.data[i];
            if (!ArrayHolds(source.sinks, added)) {
                ArrayAppend(source.sinks, added);
            }
        }
        source.pendingRegisters.size = 0;
    }
    // While notifying, sinks added or removed go to the pending arrays, so the sink array stays
    // as it is for the whole walk.
    for (uint32_t i = 0; i < source.sinks.size; ++i) {
        void* sink = source.sinks.data[i];
        if (ArrayHolds(source.pendingUnregisters, sink)) {
            continue;
        }
        if (CallReceiver(sink, event, source) == EventResult::kStop) {
            break;
        }
    }
    source.notifying = wasNotifying;
    if (!wasNotifying && source.pendingUnregisters.size != 0) {
        for (uint32_t i = 0; i < source.pendingUnregisters.size; ++i) {
            ArrayErase(source.sinks, source.pendingUnregisters.data[i]);
        }
        source.pendingUnregisters.size = 0;
    }
    UnlockSource(source);
}

void ReleaseEventSource(EventSourceRecord& source) {
    ArrayRelease(source.sinks);
    ArrayRelease(source.pendingRegisters);
    ArrayRelease(source.pendingUnregisters);
}

}  // namespace SkyrimVR_Korvane::sim
