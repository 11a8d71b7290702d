#pragma once

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "host/equipment_records.h"
#include "host/hit_records.h"

namespace SkyrimVR_Korvane {

enum class EventResult { kContinue = 0, kStop = 1 };

template <class Event>
class EventSource;

// A receiver of one kind of game event. The plugin's sinks answer kContinue to every event, so
// the game's other receivers always see it too.
//
// The slot order is the game's: the destructor first, the receiver second, so a host that calls
// the receiver through its table slot reaches it.
template <class Event>
class EventSink {
public:
    virtual ~EventSink() = default;
    virtual EventResult ReceiveEvent(const Event& event, EventSource<Event>* source) = 0;
};

// One of the game's event sources. The host raises events with SendEvent on its own thread; the
// sinks run on that thread and must not block.
template <class Event>
class EventSource {
public:
    void AddSink(EventSink<Event>* sink) {
        std::lock_guard<std::mutex> guard(lock_);
        if (std::find(sinks_.begin(), sinks_.end(), sink) == sinks_.end()) {
            sinks_.push_back(sink);
        }
    }

    void RemoveSink(EventSink<Event>* sink) {
        std::lock_guard<std::mutex> guard(lock_);
        sinks_.erase(std::remove(sinks_.begin(), sinks_.end(), sink), sinks_.end());
    }

    size_t SinkCount() const {
        std::lock_guard<std::mutex> guard(lock_);
        return sinks_.size();
    }

    void SendEvent(const Event& event) {
        std::vector<EventSink<Event>*> sinks;
        {
            std::lock_guard<std::mutex> guard(lock_);
            sinks = sinks_;
        }
        for (EventSink<Event>* sink : sinks) {
            if (sink->ReceiveEvent(event, this) == EventResult::kStop) {
                break;
            }
        }
    }

private:
    mutable std::mutex lock_;
    std::vector<EventSink<Event>*> sinks_;
};

// A game menu opened or closed; raised by the menu manager's source on the game's thread.
struct MenuOpenCloseEvent {
    std::string menuName;  // "InventoryMenu", "Journal Menu", ...
    bool opening = false;  // true when the menu opens, false when it closes
};

// The game's list of event sources (hits, equipment, containers, quest stages). Each kind of
// event adds its source here as the plugin learns to listen to it.
struct GameEventSources {
    EventSource<TESHitEvent> hit;
    EventSource<TESEquipEvent> equip;
    EventSource<TESContainerChangedEvent> containerChanged;
    EventSource<TESQuestStageEvent> questStage;
};

}  // namespace SkyrimVR_Korvane
