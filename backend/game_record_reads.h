#pragma once

// Reads every part of the backend makes of any of the game's records: a form's type code, whether
// it is a reference, and the host's handles for records. Shared by the backend's files.

#include <cstdint>

#include "backend/game_memory.h"
#include "backend/game_record_layouts.h"
#include "host/host_views.h"

namespace SkyrimVR_Korvane::game {

// Form types of references: placed objects, actors and the projectile kinds (REFR to PHZD).
inline constexpr uint8_t kFirstReferenceType = 61;
inline constexpr uint8_t kLastReferenceType = 70;
inline constexpr uint8_t kActorType = 62;

// A form's type code; 0 for null.
inline uint8_t TypeOf(const void* form) {
    return form == nullptr ? 0 : Field<uint8_t>(form, layout::kFormType);
}

inline bool IsReferenceType(const void* form) {
    const uint8_t type = TypeOf(form);
    return type >= kFirstReferenceType && type <= kLastReferenceType;
}

inline FormHandle AsForm(const void* record) {
    return static_cast<FormHandle>(record);
}

inline NodeHandle AsNode(const void* record) {
    return static_cast<NodeHandle>(record);
}

}  // namespace SkyrimVR_Korvane::game
