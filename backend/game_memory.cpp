#include "backend/game_memory.h"

#include <atomic>
#include <functional>
#include <thread>

#include "runtime/runtime.h"

namespace SkyrimVR_Korvane::game {
namespace {

// A non-zero number for the calling thread, as the lock's owner word wants one.
uint32_t ThreadNumber() {
    const size_t hash = std::hash<std::thread::id>()(std::this_thread::get_id());
    return static_cast<uint32_t>(hash | 1);
}

// Waiting for a game lock: attempts that only spin, then attempts that yield, then sleeps of this
// long between attempts.
constexpr int kSpinAttempts = 1000;
constexpr int kYieldAttempts = 10;
constexpr int64_t kLockSleepMs = 1;

// The smallest page of the game's platforms: stepping by it visits every page of a range.
constexpr uintptr_t kSmallestPage = 0x1000;

}  // namespace

bool ReadableRange(const void* address, size_t size, uintptr_t imageBase, size_t imageSize) {
    const auto first = reinterpret_cast<uintptr_t>(address);
    if (first == 0 || size == 0 || first + size < first) {
        return first != 0 && size == 0;
    }
    const uintptr_t last = first + size - 1;
    if (imageBase != 0 && first >= imageBase && last < imageBase + imageSize) {
        return true;
    }
    for (uintptr_t page = first & ~(kSmallestPage - 1); page <= last; page += kSmallestPage) {
        platform::PageAccess access = platform::PageAccess::kNone;
        if (!platform::QueryPageAccess(reinterpret_cast<const void*>(page), access) ||
            access == platform::PageAccess::kNone) {
            return false;
        }
    }
    return true;
}

GameSpinLockGuard::GameSpinLockGuard(void* lock)
    : owner_(static_cast<uint32_t*>(lock)), count_(static_cast<uint32_t*>(lock) + 1) {
    // Waited for as the game waits for its own: a short spin for a lock about to be let go, then
    // a few yields, then sleeps, so a lock the game holds for long costs no core meanwhile.
    std::atomic_ref<uint32_t> count(*count_);
    uint32_t expected = 0;
    for (int attempt = 0; !count.compare_exchange_weak(expected, 1, std::memory_order_acquire);
         ++attempt) {
        expected = 0;
        if (attempt < kSpinAttempts) {
            continue;
        }
        if (attempt < kSpinAttempts + kYieldAttempts) {
            std::this_thread::yield();
        } else {
            SleepMilliseconds(kLockSleepMs);
        }
    }
    std::atomic_ref<uint32_t>(*owner_).store(ThreadNumber(), std::memory_order_relaxed);
}

GameSpinLockGuard::~GameSpinLockGuard() {
    std::atomic_ref<uint32_t>(*owner_).store(0, std::memory_order_relaxed);
    std::atomic_ref<uint32_t>(*count_).store(0, std::memory_order_release);
}

}  // namespace SkyrimVR_Korvane::game
