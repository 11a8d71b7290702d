#pragma once

#include "host/game_events.h"

namespace SkyrimVR_Korvane::sim {

// Raises `event` on the calling thread as the game's source does: under the source's lock it
// marks the source notifying (applying pending registers first when it is the outermost
// notification), calls each sink's receiver through slot 1 of the sink's table, skipping sinks
// waiting to be removed and stopping at a sink that answers kStop, then applies the pending
// unregisters when the outermost notification ends.
void RaiseEvent(EventSourceRecord& source, const void* event);

template <class Event>
void RaiseEvent(EventSource<Event>& source, const Event& event) {
    RaiseEvent(static_cast<EventSourceRecord&>(source), static_cast<const void*>(&event));
}

// Gives back the memory of a source's three arrays; the source is empty afterwards.
void ReleaseEventSource(EventSourceRecord& source);

// A source record the simulated game owns, freed with it.
template <class Event>
class OwnedEventSource {
public:
    OwnedEventSource() = default;
    ~OwnedEventSource() { ReleaseEventSource(record_); }
    OwnedEventSource(const OwnedEventSource&) = delete;
    OwnedEventSource& operator=(const OwnedEventSource&) = delete;

    EventSource<Event>* get() { return &record_; }

private:
    EventSource<Event> record_{};
};

}  // namespace SkyrimVR_Korvane::sim
