// Quest stages that shake the ground: the table of quests, stages and counts, the Dawnguard row
// following its plug-in's index, and the series 400 ms apart in virtual time.

#include "feedback/quest_rumbles.h"
#include "game/game_knowledge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/resolved_forms.h"
#include "runtime/runtime.h"
#include "tests/support/equipment_world.h"

namespace SkyrimVR_Korvane {
namespace {

using testing::EquipmentWorld;
using StringList = std::vector<std::string>;

// Three of this quest's stages rumble: 280 and 284 twelve times, 282 twenty-four times.
constexpr FormId kShakingQuest = 0x000242BA;

// Raises quest stages in the simulated world and counts the rumbles that reach the effect log.
class QuestRumbles : public EquipmentWorld {
protected:
    // Lets a series run to its end and counts the rumbles it played.
    size_t RumblesUntilQuiet() {
        Settle();
        // The longest series lasts 24 × 400 = 9600 ms, so a minute of virtual time covers it and
        // would expose one that fails to stop.
        runtime.AdvanceBy(60000);
        size_t rumbles = 0;
        for (const std::string& line : NewLines()) {
            // A rumble writes more than one line, so counting the lines with this ending counts
            // each rumble once.
            rumbles += line.ends_with("\tevent :EnvironmentRumble") ? 1 : 0;
        }
        return rumbles;
    }
};

struct StageCase {
    const char* name;
    // The load index that forms the top byte of the plug-in's form ids: index 2 turns number
    // 004C3D into 0x02004C3D, index 1 into 0x01004C3D.
    uint8_t dawnguardIndex;
    FormId quest;
    uint16_t stage;
    size_t rumbles;
};

// The neighbours 281, 283 and 285 show that stages match exactly and not as a range. The Dawnguard
// rows show that the index must match as well as the low digits.
const StageCase kStageCases[] = {
    {.name = "stage 280", .dawnguardIndex = 2, .quest = kShakingQuest, .stage = 280, .rumbles = 12},
    {.name = "stage 284", .dawnguardIndex = 2, .quest = kShakingQuest, .stage = 284, .rumbles = 12},
    {.name = "stage 282", .dawnguardIndex = 2, .quest = kShakingQuest, .stage = 282, .rumbles = 24},
    {.name = "stage 281", .dawnguardIndex = 2, .quest = kShakingQuest, .stage = 281, .rumbles = 0},
    {.name = "stage 283", .dawnguardIndex = 2, .quest = kShakingQuest, .stage = 283, .rumbles = 0},
    {.name = "stage 285", .dawnguardIndex = 2, .quest = kShakingQuest, .stage = 285, .rumbles = 0},
    {.name = "stage 65 of the base-game quest",
     .dawnguardIndex = 2,
     .quest = kShakingQuest,
     .stage = 65,
     .rumbles = 0},
    {.name = "another quest at stage 282",
     .dawnguardIndex = 2,
     .quest = 0x000242BB,
     .stage = 282,
     .rumbles = 0},
    {.name = "Dawnguard's quest at its default index",
     .dawnguardIndex = 2,
     .quest = 0x02004C3D,
     .stage = 65,
     .rumbles = 3},
    {.name = "Dawnguard's quest at another stage",
     .dawnguardIndex = 2,
     .quest = 0x02004C3D,
     .stage = 64,
     .rumbles = 0},
    {.name = "Dawnguard's number at index 1 while Dawnguard sits at 2",
     .dawnguardIndex = 2,
     .quest = 0x01004C3D,
     .stage = 65,
     .rumbles = 0},
    {.name = "Dawnguard loaded at index 1",
     .dawnguardIndex = 1,
     .quest = 0x01004C3D,
     .stage = 65,
     .rumbles = 3},
    {.name = "the default index once Dawnguard sits at 1",
     .dawnguardIndex = 1,
     .quest = 0x02004C3D,
     .stage = 65,
     .rumbles = 0},
    {.name = "Dawnguard's number in the base game",
     .dawnguardIndex = 2,
     .quest = 0x00004C3D,
     .stage = 65,
     .rumbles = 0},
};

TEST_F(QuestRumbles, WhichStagesRumbleAndHowOften) {
    for (const StageCase& row : kStageCases) {
        SCOPED_TRACE(row.name);
        // Changed between events, so the quest table has to follow the index as it stands when the
        // stage is raised.
        UpdateKnowledge(
            [&](GameKnowledge& knowledge) { knowledge.DawnguardIndex = row.dawnguardIndex; });
        world.RaiseQuestStage(row.quest, row.stage);
        EXPECT_EQ(RumblesUntilQuiet(), row.rumbles);
        EXPECT_EQ(runtime.LiveThreads(), 0u);
    }
}

// Walks the longest series rumble by rumble. Rumble n falls at (n - 1) × 400 ms, so the 24th falls
// at 9200 ms.
TEST_F(QuestRumbles, TheFirstRumbleAtOnceThenEvery400Milliseconds) {
    world.RaiseQuestStage(kShakingQuest, 282);
    Settle();
    EXPECT_EQ(NewLines(), Played("EnvironmentRumble"));
    for (int rumble = 2; rumble <= 24; ++rumble) {
        SCOPED_TRACE(rumble);
        // One millisecond short of the pause, so an early rumble would show here and a late one
        // after the next step.
        runtime.AdvanceBy(399);
        EXPECT_EQ(NewLines(), StringList{});
        runtime.AdvanceBy(1);
        EXPECT_EQ(NewLines(), Played("EnvironmentRumble"));
    }
    // The series sleeps once more after its last rumble, then ends.
    EXPECT_EQ(runtime.LiveThreads(), 1u);
    runtime.AdvanceBy(400);
    EXPECT_EQ(NewLines(), StringList{});
    EXPECT_EQ(runtime.LiveThreads(), 0u);
    // 9600 ms: 24 pauses, the last of them after the final rumble.
    EXPECT_EQ(runtime.Now(), 24 * 400);
}

// A second stage arrives in the middle of the first pause and has to start its own series.
TEST_F(QuestRumbles, TheGameThreadNeverWaitsAndSeriesOverlap) {
    world.RaiseQuestStage(0x02004C3D, 65);
    runtime.AdvanceBy(200);
    world.RaiseQuestStage(0x02004C3D, 65);
    Settle();
    // One thread for each series; both sleep in virtual time while the test goes on.
    EXPECT_EQ(runtime.LiveThreads(), 2u);
    runtime.AdvanceBy(5000);
    size_t rumbles = 0;
    for (const std::string& line : NewLines()) {
        rumbles += line.ends_with("\tevent :EnvironmentRumble") ? 1 : 0;
    }
    // Three rumbles from each series, neither merged nor cut short.
    EXPECT_EQ(rumbles, 6u);
}

TEST_F(QuestRumbles, SeriesOfEveryLength) {
    struct SeriesCase {
        int32_t count;
        int64_t pauseMs;
        size_t atOnce;
    };
    // A zero or negative pause plays the whole series at once, and a zero or negative count plays
    // nothing.
    const SeriesCase cases[] = {{3, 0, 3}, {3, -5, 3}, {0, 400, 0}, {-2, 400, 0}, {1, 400, 1}};
    for (const SeriesCase& row : cases) {
        SCOPED_TRACE(::testing::Message() << row.count << " rumbles, pause " << row.pauseMs);
        // Copied, and captured by value, so that the detached thread does not depend on the row.
        const int32_t count = row.count;
        const int64_t pause = row.pauseMs;
        SpawnDetached([count, pause] { RumbleSeries(count, pause); });
        Settle();
        // Two log lines for each rumble, so three rumbles give six.
        EXPECT_EQ(NewLines().size(), 2 * row.atOnce);
        // Leaves room for the 400 ms pause that follows the last rumble of a paused series.
        runtime.AdvanceBy(1000);
        EXPECT_EQ(NewLines(), StringList{});
        EXPECT_EQ(runtime.LiveThreads(), 0u);
    }
}

}  // namespace
}  // namespace SkyrimVR_Korvane
