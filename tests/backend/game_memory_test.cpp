// The game's spin lock as the plugin's own threads take it: at once when free, owner and count
// set while held and cleared after; and when the game holds it for long, the waiting thread
// sleeps between tries rather than spinning a core, and takes it once the game lets it go.

#include "backend/game_memory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "runtime/virtual_runtime.h"

namespace SkyrimVR_Korvane {
namespace {

using backend::GameSpinLockGuard;

// The lock's two words as the game lays them out: owning thread, then count.
struct GameLock {
    alignas(8) uint32_t owner = 0;
    uint32_t count = 0;
};

uint32_t Read(uint32_t& word) {
    return std::atomic_ref<uint32_t>(word).load(std::memory_order_acquire);
}

TEST(GameSpinLock, AFreeLockIsTakenAtOnceAndLetGo) {
    VirtualRuntime runtime;
    ScopedRuntime installed(runtime);
    GameLock lock;
    {
        GameSpinLockGuard guard(&lock);
        EXPECT_EQ(lock.count, 1u);
        EXPECT_NE(lock.owner, 0u);
    }
    EXPECT_EQ(lock.count, 0u);
    EXPECT_EQ(lock.owner, 0u);
}

TEST(GameSpinLock, AWaiterSleepsWhileTheGameHoldsTheLock) {
    VirtualRuntime runtime;
    ScopedRuntime installed(runtime);
    GameLock lock{.owner = 0x1234, .count = 1};  // held by a thread of the game
    std::atomic<bool> taken{false};
    std::atomic<uint32_t> countWhileHeld{0};
    runtime.SpawnDetached([&] {
        GameSpinLockGuard guard(&lock);
        countWhileHeld = Read(lock.count);
        taken = true;
    });

    // A waiter that only spins never sleeps; this bound is for that fault, not a measure.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (runtime.SleepingThreads() == 0 && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const bool slept = runtime.SleepingThreads() == 1;
    const auto letGo = [&] {
        std::atomic_ref<uint32_t>(lock.owner).store(0, std::memory_order_relaxed);
        std::atomic_ref<uint32_t>(lock.count).store(0, std::memory_order_release);
    };
    if (!slept) {
        letGo();  // so the spinning waiter ends and the runtime can be torn down
        runtime.WaitUntilQuiet();
        FAIL() << "the waiter spins instead of sleeping";
    }
    runtime.AdvanceBy(100);
    EXPECT_FALSE(taken);

    // The game lets it go: the next try takes it.
    letGo();
    runtime.AdvanceBy(1);
    runtime.WaitUntilQuiet();
    EXPECT_TRUE(taken);
    EXPECT_EQ(countWhileHeld, 1u);
    EXPECT_EQ(Read(lock.count), 0u);
    EXPECT_EQ(Read(lock.owner), 0u);
    EXPECT_EQ(runtime.LiveThreads(), 0u);
}

}  // namespace
}  // namespace SkyrimVR_Korvane
