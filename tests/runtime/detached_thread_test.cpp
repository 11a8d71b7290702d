#include "runtime/detached_thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace SkyrimVR_Korvane {
namespace {

// Counts bodies that ran to their end, and lets the test wait for a number of them.
class Finishes {
public:
    void Note() {
        std::lock_guard lock(mutex_);
        ++count_;
        changed_.notify_all();
    }
    // True once `count` bodies have ended; false if they have not after a minute of real time
    // (a body that never ran, which no amount of waiting mends).
    bool WaitFor(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::minutes(1), [&] { return count_ >= count; });
    }
    int Count() {
        std::lock_guard lock(mutex_);
        return count_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

TEST(DetachedThread, RunsTheBodyOnAnotherThreadWithWhatItCaptured) {
    Finishes finishes;
    std::thread::id ranOn;
    std::string captured = "the captured text";
    std::string seen;
    StartDetachedThread([&, captured] {
        ranOn = std::this_thread::get_id();
        seen = captured;
        finishes.Note();
    });
    ASSERT_TRUE(finishes.WaitFor(1));
    EXPECT_NE(ranOn, std::this_thread::get_id());
    EXPECT_EQ(seen, "the captured text");
}

// The plugin's threads come in bursts of short ones (an effect's delayed plays, each starting
// the next), started as often from a thread about to end as from the game's. Every one of them
// runs: under Windows, threads detached through the MinGW thread library lost one in a few
// thousand (its body never ran) or faulted as it started.
TEST(DetachedThread, EveryThreadOfManyShortBurstsRunsItsBody) {
    constexpr int kBursts = 3000;
    constexpr int kChildrenPerBurst = 4;
    Finishes finishes;
    for (int burst = 0; burst < kBursts; ++burst) {
        StartDetachedThread([&finishes] {
            for (int child = 0; child < kChildrenPerBurst; ++child) {
                StartDetachedThread([&finishes] { finishes.Note(); });
            }
            finishes.Note();
        });
        const int expected = (burst + 1) * (kChildrenPerBurst + 1);
        ASSERT_TRUE(finishes.WaitFor(expected))
            << "burst " << burst << ": " << finishes.Count() << " of " << expected << " ran";
    }
}

}  // namespace
}  // namespace SkyrimVR_Korvane
