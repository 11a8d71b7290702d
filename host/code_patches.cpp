#include "host/code_patches.h"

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
    std::memcpy(AsPointer(location), bytes, sizeof bytes);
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
    std::memcpy(AsPointer(source), bytes, sizeof bytes);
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
