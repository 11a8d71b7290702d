// What the plugin knows of the game is published whole: readers on other threads never see the
// handedness half changed, and writers on several threads lose none of each other's changes.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "game/game_knowledge.h"
#include "game/handedness.h"
#include "host/host_context.h"
#include "sim/host/sim_world.h"
#include "tests/support/log_capture.h"

namespace SkyrimVR_Korvane {
namespace {

constexpr const char* kLeftHandedSetting = "bLeftHandedMode:VRInput";

// The four handedness values agree with each other: one mode, its codes and its hold effect.
bool HandednessAgrees(const GameKnowledge& knowledge) {
    const bool left = knowledge.LeftHandedMode != 0;
    return knowledge.RightHandControllerCode == (left ? 2 : 1) &&
           knowledge.LeftHandControllerCode == (left ? 1 : 2) &&
           std::strcmp(knowledge.BowHoldEffect,
                       left ? "PlayerBowHoldLeft" : "PlayerBowHoldRight") == 0;
}

class GameKnowledgeTest : public ::testing::Test {
protected:
    void SetUp() override { ResetKnowledge(); }
    void TearDown() override { ResetKnowledge(); }

    sim::SimWorld world_;
    ScopedGameHost useWorld_{world_};
    testing::LogCapture log_;
};

TEST_F(GameKnowledgeTest, ReadersNeverSeeHandednessHalfChanged) {
    constexpr int kReaders = 6;
    constexpr int kFlips = 2000;
    std::atomic<bool> stop{false};
    std::atomic<int> started{0};
    std::atomic<long> inconsistent{0};
    std::atomic<long> leftSeen{0};
    std::atomic<long> rightSeen{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < kReaders; ++i) {
        readers.emplace_back([&] {
            started.fetch_add(1);
            while (!stop.load()) {
                const GameKnowledge& knowledge = Knowledge();
                if (!HandednessAgrees(knowledge)) {
                    inconsistent.fetch_add(1);
                }
                (knowledge.LeftHandedMode != 0 ? leftSeen : rightSeen).fetch_add(1);
            }
        });
    }
    while (started.load() < kReaders) {
        std::this_thread::yield();
    }
    // The writer is the menu thread: every close of the journal reads the setting again. It goes
    // on until the readers have seen both modes (a busy machine may hold them off for a while),
    // and ends right-handed.
    for (int flip = 0; flip < kFlips || leftSeen.load() == 0 || rightSeen.load() == 0 ||
                       Knowledge().LeftHandedMode != 0;
         ++flip) {
        world_.SetIniSetting(kLeftHandedSetting, flip % 2 == 0 ? 1 : 0);
        ReadLeftHandedMode();
        if (flip >= kFlips) {
            std::this_thread::yield();
        }
    }
    stop.store(true);
    for (std::thread& reader : readers) {
        reader.join();
    }

    EXPECT_EQ(inconsistent.load(), 0);
    EXPECT_GT(leftSeen.load(), 0);
    EXPECT_GT(rightSeen.load(), 0);
    EXPECT_TRUE(HandednessAgrees(Knowledge()));
    EXPECT_EQ(Knowledge().LeftHandedMode, 0);
}

TEST_F(GameKnowledgeTest, ConcurrentWritersKeepEachOthersChanges) {
    // Two writers change different values from their own threads; each retries from the newer
    // snapshot when the other published first, so both final values are there.
    constexpr int kWrites = 5000;
    std::thread breath([] {
        for (int i = 1; i <= kWrites; ++i) {
            UpdateKnowledge([i](GameKnowledge& knowledge) { knowledge.SwimBreathLimit = i; });
        }
    });
    std::thread dawnguard([] {
        for (int i = 1; i <= kWrites; ++i) {
            UpdateKnowledge([i](GameKnowledge& knowledge) {
                knowledge.DawnguardIndex = static_cast<uint8_t>(i % 200 + 1);
            });
        }
    });
    breath.join();
    dawnguard.join();

    EXPECT_EQ(Knowledge().SwimBreathLimit, kWrites);
    EXPECT_EQ(Knowledge().DawnguardIndex, kWrites % 200 + 1);
}

TEST_F(GameKnowledgeTest, AHeldSnapshotStaysAsItWas) {
    const GameKnowledge& before = Knowledge();
    world_.SetIniSetting(kLeftHandedSetting, 1);
    ReadLeftHandedMode();

    EXPECT_EQ(before.LeftHandedMode, 0);
    EXPECT_STREQ(before.BowHoldEffect, "PlayerBowHoldRight");
    EXPECT_EQ(Knowledge().LeftHandedMode, 1);
    EXPECT_STREQ(Knowledge().BowHoldEffect, "PlayerBowHoldLeft");
}

TEST_F(GameKnowledgeTest, AChangeThatPublishesNothingKeepsTheSnapshot) {
    const GameKnowledge* before = &Knowledge();
    EXPECT_FALSE(UpdateKnowledge([](GameKnowledge& knowledge) {
        knowledge.LeftHandedMode = 7;
        return false;
    }));
    EXPECT_EQ(&Knowledge(), before);
    EXPECT_EQ(Knowledge().LeftHandedMode, 0);
}

TEST_F(GameKnowledgeTest, ResetBringsBackTheStartingValues) {
    UpdateKnowledge([](GameKnowledge& knowledge) {
        knowledge.LeftHandedMode = 1;
        knowledge.SwimBreathLimit = 40;
        knowledge.FormsResolved = true;
    });
    ResetKnowledge();

    const GameKnowledge& knowledge = Knowledge();
    EXPECT_EQ(knowledge.LeftHandedMode, 0);
    EXPECT_EQ(knowledge.SwimBreathLimit, 22.0);
    EXPECT_FALSE(knowledge.FormsResolved);
    EXPECT_EQ(knowledge.ThrowingModIndex, 999);
    EXPECT_TRUE(HandednessAgrees(knowledge));
}

}  // namespace
}  // namespace SkyrimVR_Korvane
