#pragma once

#include <string>

#include "host/action_records.h"
#include "host/loader_interface.h"

namespace SkyrimVR_Korvane {

// The sink of the script extender's action events: the player's crossbow shots, shouts and
// powers. Answers continue to every event, so other sinks still see it.
class MYSKSEActionEvent {
public:
    EventResult ReceiveEvent(const SKSEActionEvent& event, EventSource<SKSEActionEvent>* source);
};

// Adds the one action sink to the action-event dispatcher the messaging interface offers; does
// nothing when there is none.
void InstallPlayerActions(const MessagingInterface* messaging);

// Plays what a shout of this full name is felt as (whole-text, case-sensitive): "Bind" and
// "Sprint" have a follow-up, on a thread of its own.
void PlayShout(const std::string& fullName);

// The game's weapon-type bytes of a crossbow.
inline constexpr uint8_t kCrossbowWeaponType = 9;
inline constexpr uint8_t kCrossbowWeaponTypeAlt = 19;
// Spell types of the voice slot.
inline constexpr int32_t kShoutWordSpellType = 11;
inline constexpr int32_t kPowerSpellType = 2;
inline constexpr int32_t kLesserPowerSpellType = 3;

}  // namespace SkyrimVR_Korvane
