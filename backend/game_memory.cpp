#include "backend/game_memory.h"

#include <atomic>
#include <functional>
#include <thread>

#include "runtime/diagnostic_log.h"
#include "runtime/runtime.h"

namespace SkyrimVR_Korvane::backend {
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

// The field offsets whose refused reads have been logged; beyond the table's size one more line
// says that later kinds go unlogged.
constexpr size_t kLoggedOffsets = 64;
std::atomic<uintptr_t> loggedOffsets[kLoggedOffsets];
std::atomic<bool> loggedOverflow{false};

// The plausibility notes and missing slots logged (the text's address, the slot with its top bit
// set); 0 marks a free entry.
constexpr size_t kLoggedNotes = 64;
std::atomic<uintptr_t> loggedNotes[kLoggedNotes];

// True the first time `key` is noted.
bool FirstNote(uintptr_t key) {
    for (std::atomic<uintptr_t>& entry : loggedNotes) {
        uintptr_t seen = entry.load(std::memory_order_relaxed);
        if (seen == 0 && entry.compare_exchange_strong(seen, key)) {
            return true;
        }
        if (seen == key) {
            return false;
        }
    }
    return false;
}

// Pages confirmed executable; 0 marks a free entry. Beyond the table's size the system is asked
// each time.
constexpr size_t kCodePages = 64;
std::atomic<uintptr_t> codePages[kCodePages];

}  // namespace

bool IsCode(const void* address) {
    if (address == nullptr) {
        return false;
    }
    const uintptr_t page = reinterpret_cast<uintptr_t>(address) & ~(kSmallestPage - 1);
    for (const std::atomic<uintptr_t>& entry : codePages) {
        const uintptr_t known = entry.load(std::memory_order_relaxed);
        if (known == page) {
            return true;
        }
        if (known == 0) {
            break;
        }
    }
    platform::PageAccess access = platform::PageAccess::kNone;
    if (!platform::QueryPageAccess(reinterpret_cast<const void*>(page), access) ||
        (access != platform::PageAccess::kReadExecute &&
         access != platform::PageAccess::kReadWriteExecute)) {
        return false;
    }
    for (std::atomic<uintptr_t>& entry : codePages) {
        uintptr_t free = 0;
        if (entry.compare_exchange_strong(free, page) || free == page) {
            break;
        }
    }
    return true;
}

void NoteRefusedRead(uintptr_t offset) {
    const uintptr_t key = offset + 1;  // 0 marks a free entry
    for (std::atomic<uintptr_t>& entry : loggedOffsets) {
        uintptr_t seen = entry.load(std::memory_order_relaxed);
        if (seen == key) {
            return;
        }
        if (seen == 0 && entry.compare_exchange_strong(seen, key)) {
            LogMessage("Game memory: a read at +0x%llX of a game record faulted; answered absent",
                       static_cast<unsigned long long>(offset));
            return;
        }
        if (seen == key) {
            return;
        }
    }
    if (!loggedOverflow.exchange(true)) {
        LogMessage("Game memory: more reads of game records faulted; answered absent");
    }
}

void NoteImplausible(const char* what) {
    if (FirstNote(reinterpret_cast<uintptr_t>(what))) {
        LogMessage("Game memory: %s; answered absent", what);
    }
}

void ForgetLoggedGameMemoryNotes() {
    for (std::atomic<uintptr_t>& entry : loggedOffsets) {
        entry.store(0);
    }
    for (std::atomic<uintptr_t>& entry : loggedNotes) {
        entry.store(0);
    }
    loggedOverflow.store(false);
}

void NoteMissingRoutine(uint32_t slot) {
    if (FirstNote((uintptr_t{1} << 63) | slot)) {
        LogMessage(
            "Game memory: a game record's table holds no routine at slot 0x%X; that call "
            "answered absent",
            static_cast<unsigned>(slot));
    }
}

std::optional<std::string> GuardedText(const char* text, size_t limit) {
    if (text == nullptr) {
        return std::nullopt;
    }
    std::string read;
    for (size_t index = 0; index < limit; ++index) {
        char next = 0;
        if (!GuardedRead(&next, text + index, 1)) {
            NoteRefusedRead(0);
            return std::nullopt;
        }
        if (next == '\0') {
            return read;
        }
        read.push_back(next);
    }
    return std::nullopt;
}

bool ReadableRange(const void* address, size_t size, uintptr_t imageBase, size_t imageSize) {
    const auto first = reinterpret_cast<uintptr_t>(address);
    if (first == 0 || size == 0 || first + size < first) {
        return first != 0 && size == 0;
    }
    const uintptr_t last = first + size - 1;
    if (imageBase != 0 && first >= imageBase && last < imageBase + imageSize) {
        return true;
    }
    // Address 0x1FF8 with size 0x10 ends at 0x2007, so pages 0x1000 and 0x2000 are both queried.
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
    // The owner is cleared while the lock is still held; after the release this could erase the
    // next holder's number.
    std::atomic_ref<uint32_t>(*owner_).store(0, std::memory_order_relaxed);
    std::atomic_ref<uint32_t>(*count_).store(0, std::memory_order_release);
}

}  // namespace SkyrimVR_Korvane::backend
