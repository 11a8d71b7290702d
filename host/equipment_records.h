#pragma once

#include <cstddef>
#include <cstdint>

#include "host/host_views.h"

namespace SkyrimVR_Korvane {

// The game's equip event: an actor put something on or took it off (armour, weapons, ammunition,
// spells). Raised on the game's thread.
struct TESEquipEvent {
    FormHandle actor = nullptr;  // 0x00 the actor; may be null
    FormId baseObject = 0;       // 0x08 what was put on or taken off; 0: none
    FormId originalRefr = 0;     // 0x0C the reference it came from; not read by the plugin
    uint16_t uniqueId = 0;       // 0x10 not read by the plugin
    bool equipped = false;       // 0x12 true when putting on, false when taking off
    uint8_t padding[5] = {};     // 0x13
};
static_assert(offsetof(TESEquipEvent, actor) == 0x00);
static_assert(offsetof(TESEquipEvent, baseObject) == 0x08);
static_assert(offsetof(TESEquipEvent, originalRefr) == 0x0C);
static_assert(offsetof(TESEquipEvent, uniqueId) == 0x10);
static_assert(offsetof(TESEquipEvent, equipped) == 0x12);
static_assert(sizeof(TESEquipEvent) == 0x18);

// The game's container-changed event: items moved out of one container into another, into the
// world or into nothing (eaten, drunk, used up). Raised on the game's thread.
struct TESContainerChangedEvent {
    FormId oldContainer = 0;  // 0x00 where the items were; 0: the world
    FormId newContainer = 0;  // 0x04 where they went; 0: nowhere
    FormId baseObject = 0;    // 0x08 the item
    int32_t itemCount = 0;    // 0x0C
    FormId reference = 0;     // 0x10 the reference they became in the world; 0: none
    uint32_t unk14 = 0;       // 0x14 a further word the game fills; only logged
};
static_assert(offsetof(TESContainerChangedEvent, oldContainer) == 0x00);
static_assert(offsetof(TESContainerChangedEvent, newContainer) == 0x04);
static_assert(offsetof(TESContainerChangedEvent, baseObject) == 0x08);
static_assert(offsetof(TESContainerChangedEvent, itemCount) == 0x0C);
static_assert(offsetof(TESContainerChangedEvent, reference) == 0x10);
static_assert(offsetof(TESContainerChangedEvent, unk14) == 0x14);
static_assert(sizeof(TESContainerChangedEvent) == 0x18);

// The game's quest-stage event: a quest reached a stage. Raised on the game's thread.
struct TESQuestStageEvent {
    void* finishedCallback = nullptr;  // 0x00 the game's own; not read by the plugin
    FormId quest = 0;                  // 0x08 the quest's form identifier
    uint16_t stage = 0;                // 0x0C
    uint8_t unk0E = 0;                 // 0x0E
    uint8_t padding = 0;               // 0x0F
};
static_assert(offsetof(TESQuestStageEvent, quest) == 0x08);
static_assert(offsetof(TESQuestStageEvent, stage) == 0x0C);
static_assert(sizeof(TESQuestStageEvent) == 0x10);

// Bits of a potion object's flags (food and drink are potion objects too).
namespace PotionFlag {
inline constexpr uint32_t kFood = 0x2;
inline constexpr uint32_t kPoison = 0x20000;
}  // namespace PotionFlag

}  // namespace SkyrimVR_Korvane
