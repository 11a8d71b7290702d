// The player feels the ground rumble through the vest when certain quests reach certain stages.

#include "feedback/quest_rumbles.h"

#include "game/resolved_forms.h"
#include "link/effect_playback.h"
#include "runtime/runtime.h"

namespace SkyrimVR_Korvane {
namespace {

// A base-game quest whose stages 280 to 284 shake the ground.
constexpr FormId kShakingQuest = 0x000242BA;
// The Dawnguard plug-in's quest, by its number within the plug-in.
constexpr uint32_t kDawnguardShakingQuest = 0x004C3D;

FormId ShakingQuest() {
    return kShakingQuest;
}

FormId DawnguardShakingQuest() {
    return DawnguardFormId(kDawnguardShakingQuest);
}

TESQuestStageEventHandler g_questStageHandler;
GameEventSink<TESQuestStageEventHandler> g_questStageSink{g_questStageHandler};

}  // namespace

// In the order they are compared; the first row that matches plays.
const QuestRumble kQuestRumbles[4] = {
    {ShakingQuest, 280, 12},
    {ShakingQuest, 284, 12},
    {ShakingQuest, 282, 24},
    {DawnguardShakingQuest, 65, 3},
};

void InstallQuestRumbles(GameEventSources& sources) {
    if (sources.questStage != nullptr) {
        AddEventSink(*sources.questStage, g_questStageSink.Sink());
    }
}

void RumbleSeries(int32_t count, int64_t pauseMs) {
    for (int32_t played = 0; played < count; ++played) {
        PlayEffect(FeltFeature::kDoors, "EnvironmentRumble");
        if (pauseMs > 0) {
            SleepMilliseconds(pauseMs);
        }
    }
}

EventResult TESQuestStageEventHandler::ReceiveEvent(const TESQuestStageEvent& event,
                                                    EventSource<TESQuestStageEvent>* /*source*/) {
    for (const QuestRumble& row : kQuestRumbles) {
        if (event.quest == row.quest() && event.stage == row.stage) {
            const int32_t count = row.count;
            SpawnDetached([count] { RumbleSeries(count, kRumblePauseMs); });
            break;
        }
    }
    return EventResult::kContinue;
}

}  // namespace SkyrimVR_Korvane
