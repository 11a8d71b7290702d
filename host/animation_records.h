#pragma once

#include <cstddef>
#include <string_view>

#include "host/host_views.h"

namespace SkyrimVR_Korvane {

// An animation-graph event as the game lays it out: what the receivers of the animation slots
// get as their second argument. Only the first field is read: the event's text.
struct AnimationGraphEvent {
    const char* text;     // 0x00 zero-terminated event name ("FXDoorOpen")
    const void* holder;   // 0x08 the graph's holder (not read)
    const char* payload;  // 0x10 the event's argument text (not read)
};
static_assert(offsetof(AnimationGraphEvent, text) == 0x00);
static_assert(sizeof(AnimationGraphEvent) == 0x18);

// The event's text; a missing event or text is the empty text, which no handling matches.
inline std::string_view AnimationEventText(const void* event) {
    if (event == nullptr) {
        return {};
    }
    const char* text = static_cast<const AnimationGraphEvent*>(event)->text;
    return text == nullptr ? std::string_view() : std::string_view(text);
}

// Form-type codes of world objects whose animations are felt.
namespace AnimationFormType {
inline constexpr FormType kActivator = FormType::kActivator;
inline constexpr FormType kMovableStatic = FormType::kMovableStatic;
}  // namespace AnimationFormType

}  // namespace SkyrimVR_Korvane
