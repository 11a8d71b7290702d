#include "backend/game_memory.h"

#include <atomic>
#include <functional>
#include <thread>

namespace SkyrimVR_Korvane::game {
namespace {

// A non-zero number for the calling thread, as the lock's owner word wants one.
uint32_t ThreadNumber() {
    const size_t hash = std::hash<std::thread::id>()(std::this_thread::get_id());
    return static_cast<uint32_t>(hash | 1);
}

}  // namespace

GameSpinLockGuard::GameSpinLockGuard(void* lock)
    : owner_(static_cast<uint32_t*>(lock)), count_(static_cast<uint32_t*>(lock) + 1) {
    std::atomic_ref<uint32_t> count(*count_);
    uint32_t expected = 0;
    while (!count.compare_exchange_weak(expected, 1, std::memory_order_acquire)) {
        expected = 0;
        std::this_thread::yield();
    }
    std::atomic_ref<uint32_t>(*owner_).store(ThreadNumber(), std::memory_order_relaxed);
}

GameSpinLockGuard::~GameSpinLockGuard() {
    std::atomic_ref<uint32_t>(*owner_).store(0, std::memory_order_relaxed);
    std::atomic_ref<uint32_t>(*count_).store(0, std::memory_order_release);
}

}  // namespace SkyrimVR_Korvane::game
