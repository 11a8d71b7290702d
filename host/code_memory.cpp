/*
 * Hands out memory by moving one offset forward through a fixed block. StartAllocation only looks
 * and reserves nothing; EndAllocation moves the offset, so the two must be paired before the next
 * start.
 */
#include "host/code_memory.h"

namespace SkyrimVR_Korvane {
namespace {

constexpr size_t kCellAlignment = 8;

size_t AlignUp(size_t value) {
    // Rounds up by clearing the low three bits: 13 becomes 20, then 16, while 16 stays 16.
    return (value + kCellAlignment - 1) & ~(kCellAlignment - 1);
}

}  // namespace

void TrampolinePool::Assign(void* memory, size_t size) {
    // The start address goes last, so a thread that finds a fresh pool set also finds its size.
    used_.store(0);
    size_.store(memory == nullptr ? 0 : size);
    begin_.store(static_cast<uint8_t*>(memory));
}

void* TrampolinePool::Allocate(size_t size) {
    size_t room = 0;
    uint8_t* start = StartAllocation(&room);
    if (start == nullptr || size > room) {
        return nullptr;
    }
    EndAllocation(size);
    return start;
}

uint8_t* TrampolinePool::StartAllocation(size_t* room) {
    uint8_t* begin = begin_.load();
    const size_t used = AlignUp(used_.load());
    const size_t size = size_.load();
    if (begin == nullptr || used >= size) {
        *room = 0;
        return nullptr;
    }
    *room = size - used;
    return begin + used;
}

void TrampolinePool::EndAllocation(size_t length) {
    // Rounds as StartAllocation did, so the skipped bytes count too: 13 used plus 6 written gives
    // 22.
    used_.store(AlignUp(used_.load()) + length);
}

TrampolinePool& BranchPool() {
    static TrampolinePool pool;
    return pool;
}

TrampolinePool& CodePool() {
    static TrampolinePool pool;
    return pool;
}

}  // namespace SkyrimVR_Korvane
