#pragma once

#include <cstdint>

#include "host/game_events.h"

namespace SkyrimVR_Korvane {

// The sink of the game's quest-stage events: certain scripted moments shake the ground, and the
// vest rumbles with them. Answers continue to every event.
class TESQuestStageEventHandler {
public:
    EventResult ReceiveEvent(const TESQuestStageEvent& event,
                             EventSource<TESQuestStageEvent>* source);
};

// Adds the one quest-stage sink to the game's quest-stage source.
void InstallQuestRumbles(GameEventSources& sources);

// The body of a detached thread: plays "EnvironmentRumble" `count` times, sleeping `pauseMs`
// after each play when it is above 0.
void RumbleSeries(int32_t count, int64_t pauseMs);

// The quests and stages that rumble, and how often. The quest is a function because a row of an
// optional plug-in is addressed at the index that plug-in has now.
struct QuestRumble {
    FormId (*quest)();
    uint16_t stage;
    int32_t count;
};
extern const QuestRumble kQuestRumbles[4];

inline constexpr int64_t kRumblePauseMs = 400;

}  // namespace SkyrimVR_Korvane
