#pragma once

#include <cstddef>
#include <cstdint>

#include "host/game_events.h"
#include "host/host_views.h"
#include "host/loader_interface.h"

namespace SkyrimVR_Korvane {

// The script extender's action event: an actor swung, cast, shouted, drew or released a bow.
// Raised on the game's thread by the script extender's action-event dispatcher.
struct SKSEActionEvent {
    uint32_t type = 0;                // 0x00 ActionEventType
    uint32_t padding = 0;             // 0x04
    FormHandle actor = nullptr;       // 0x08 the acting actor; may be null
    FormHandle sourceForm = nullptr;  // 0x10 a weapon, spell or shout; may be null
    uint32_t slot = 0;                // 0x18 ActionEventSlot
    uint32_t padding2 = 0;            // 0x1C
};
static_assert(offsetof(SKSEActionEvent, type) == 0x00);
static_assert(offsetof(SKSEActionEvent, actor) == 0x08);
static_assert(offsetof(SKSEActionEvent, sourceForm) == 0x10);
static_assert(offsetof(SKSEActionEvent, slot) == 0x18);
static_assert(sizeof(SKSEActionEvent) == 0x20);

// The kinds of action the plugin tells apart.
namespace ActionEventType {
inline constexpr uint32_t kSpellCast = 1;
inline constexpr uint32_t kSpellFire = 2;
inline constexpr uint32_t kVoiceCast = 3;
inline constexpr uint32_t kBowRelease = 6;
}  // namespace ActionEventType

// Which of the actor's slots acted.
namespace ActionEventSlot {
inline constexpr uint32_t kLeftHand = 0;
inline constexpr uint32_t kRightHand = 1;
inline constexpr uint32_t kVoice = 2;
}  // namespace ActionEventSlot

// The action-event dispatcher the messaging interface offers as dispatcher 3; null when the
// interface or the dispatcher is missing.
inline EventSource<SKSEActionEvent>* ActionEventDispatcher(const MessagingInterface* messaging) {
    if (messaging == nullptr || messaging->GetEventDispatcher == nullptr) {
        return nullptr;
    }
    return static_cast<EventSource<SKSEActionEvent>*>(
        messaging->GetEventDispatcher(kDispatcherActionEvent));
}

}  // namespace SkyrimVR_Korvane
