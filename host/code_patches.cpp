#include "host/code_patches.h"

#include <atomic>
#include <cstring>

#include "runtime/platform.h"

namespace SkyrimVR_Korvane {
namespace {

constexpr uint8_t kIndirectJump[2] = {0xFF, 0x25};  // jmp qword ptr [rip + d]
constexpr uint8_t kRelativeJump = 0xE9;             // jmp rel32
constexpr size_t kBranch6Length = 6;
constexpr size_t kJump5Length = 5;

void* AsPointer(uintptr_t address) {
    return reinterpret_cast<void*>(address);
}

// Lays `length` bytes of code at `location` while other threads may be running it. When they lie
// within one aligned 8-byte word, the whole word is replaced by one atomic store (its other bytes
// as they were), so a thread sees all the old bytes or all the new ones. Across two words no
// single store covers them; they are copied. The processor then fetches the code afresh.
void StoreCode(uintptr_t location, const uint8_t* bytes, size_t length) {
    const uintptr_t wordStart = location & ~uintptr_t{sizeof(uint64_t) - 1};
    if (location + length <= wordStart + sizeof(uint64_t)) {
        std::atomic_ref<uint64_t> word(*reinterpret_cast<uint64_t*>(wordStart));
        uint64_t expected = word.load();
        uint64_t replaced = 0;
        do {
            replaced = expected;
            std::memcpy(reinterpret_cast<uint8_t*>(&replaced) + (location - wordStart), bytes,
                        length);
        } while (!word.compare_exchange_weak(expected, replaced));
    } else {
        std::memcpy(AsPointer(location), bytes, length);
    }
    platform::FlushInstructionCache(AsPointer(location), length);
}

}  // namespace

bool WriteBranch6(uintptr_t location, uintptr_t destination, TrampolinePool& cells) {
    size_t room = 0;
    uint8_t* cell = cells.StartAllocation(&room);
    const uintptr_t next = location + kBranch6Length;
    if (cell == nullptr || room < sizeof(uint64_t) ||
        !platform::WithinRel32(next, reinterpret_cast<uintptr_t>(cell))) {
        return false;
    }
    platform::ScopedWritableMemory writable(AsPointer(location), kBranch6Length);
    if (!writable.Writable()) {
        return false;
    }
    cells.EndAllocation(sizeof(uint64_t));
    const uint64_t absolute = destination;
    std::memcpy(cell, &absolute, sizeof absolute);
    const int32_t displacement = static_cast<int32_t>(reinterpret_cast<uintptr_t>(cell) - next);
    uint8_t bytes[kBranch6Length];
    std::memcpy(bytes, kIndirectJump, sizeof kIndirectJump);
    std::memcpy(bytes + sizeof kIndirectJump, &displacement, sizeof displacement);
    StoreCode(location, bytes, sizeof bytes);
    return true;
}

bool WriteJump5(uintptr_t source, uintptr_t target) {
    const uintptr_t next = source + kJump5Length;
    if (!platform::WithinRel32(next, target)) {
        return false;
    }
    platform::ScopedWritableMemory writable(AsPointer(source), kJump5Length);
    if (!writable.Writable()) {
        return false;
    }
    const int32_t displacement = static_cast<int32_t>(target - next);
    uint8_t bytes[kJump5Length];
    bytes[0] = kRelativeJump;
    std::memcpy(bytes + 1, &displacement, sizeof displacement);
    StoreCode(source, bytes, sizeof bytes);
    return true;
}

uintptr_t ReadSlot(uintptr_t slot) {
    uint64_t routine = 0;
    std::memcpy(&routine, AsPointer(slot), sizeof routine);
    return routine;
}

bool WriteSlot(uintptr_t slot, uintptr_t routine) {
    platform::ScopedWritableMemory writable(AsPointer(slot), sizeof(uint64_t));
    if (!writable.Writable()) {
        return false;
    }
    const uint64_t value = routine;
    std::memcpy(AsPointer(slot), &value, sizeof value);
    return true;
}

uintptr_t ReadBranch6Destination(uintptr_t location) {
    uint64_t bytes = 0;
    std::memcpy(&bytes, AsPointer(location), sizeof bytes);
    const int32_t displacement =
        static_cast<int32_t>(static_cast<uint32_t>((bytes & 0xFFFFFFFFFFFFull) >> 16));
    const uintptr_t cell = location + kBranch6Length + static_cast<intptr_t>(displacement);
    uint64_t destination = 0;
    std::memcpy(&destination, AsPointer(cell), sizeof destination);
    return destination;
}

}  // namespace SkyrimVR_Korvane
