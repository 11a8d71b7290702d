#pragma once

// Plain reads of the game's records by offset, calls into the game's tables by slot, and the
// game's spin lock. Monitor threads read records the game may be changing or freeing, so every
// read starts from a checked pointer and gives "absent" for null or non-finite values rather
// than fault where it can tell.

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>

#include "backend/guarded_reads.h"

#include "runtime/platform.h"

namespace SkyrimVR_Korvane::backend {

// Logs, once per field offset, that a read at `offset` into a record faulted and was answered
// absent: the offset names the field a misreading or a freed record reached.
void NoteRefusedRead(uintptr_t offset);

// Logs once per `what` (a fixed text naming the field and what it must be) that a field read
// without a fault but not as the game lays it out, so it was answered absent: a misread offset
// or a reused record that a fault alone would not show.
void NoteImplausible(const char* what);

// Logs once per slot that a game record's table held no routine at `slot`.
void NoteMissingRoutine(uint32_t slot);

// Forgets which refused reads, notes and slots were logged, so each is logged once again. A game
// start is a process of its own; tests that run many in one process start each from here.
void ForgetLoggedGameMemoryNotes();

// A field of type T at `offset` in the record at `object` (which must not be null), read through
// a load that cannot fault: a fault answers T's zero (null, 0, false), which every caller treats
// as absent. A field the game aligns is read whole in one load; the game writes it meanwhile
// without telling.
template <class T>
T Field(const void* object, uintptr_t offset) {
    static_assert(std::is_trivially_copyable_v<T>);
    const auto address = reinterpret_cast<uintptr_t>(object) + offset;
    T value;
    if (!GuardedRead(&value, reinterpret_cast<const void*>(address), sizeof value)) {
        NoteRefusedRead(offset);
        return T{};
    }
    return value;
}

// The pointer at `offset`, or null when `object` is null.
inline const void* PointerField(const void* object, uintptr_t offset) {
    return object == nullptr ? nullptr : Field<const void*>(object, offset);
}

// A float field that is a finite number, else empty.
inline std::optional<float> FiniteField(const void* object, uintptr_t offset) {
    const float value = Field<float>(object, offset);
    return std::isfinite(value) ? std::optional<float>(value) : std::nullopt;
}

// True when `address` lies on an executable page. The pages found so are remembered (the game's
// routines sit on few), so the system is asked once per page; false for null.
bool IsCode(const void* address);

// Slot `slot` of the table whose address is the object's first word (MSVC layout: the table
// starts at the object). Null when the object or its table is null, or the slot holds no code.
template <class Function>
Function Slot(const void* object, uint32_t slot) {
    if (object == nullptr) {
        return nullptr;
    }
    const void* table = Field<const void*>(object, 0);
    const void* entry =
        table == nullptr ? nullptr : Field<const void*>(table, slot * sizeof(void*));
    // A slot read off its table (a slot number one off, a record that is no such object) holds
    // data, not code: calling it would fault where no read is guarded.
    if (!IsCode(entry)) {
        NoteMissingRoutine(slot);
        return nullptr;
    }
    return reinterpret_cast<Function>(const_cast<void*>(entry));
}

// The zero-terminated text at `text`, read through loads that cannot fault and at most
// `limit` characters long; empty when `text` is null, faults first, or runs past the limit
// without its end (a pointer into garbage).
std::optional<std::string> GuardedText(const char* text, size_t limit = 4096);

// True when every byte of [address, address + size) can be read without a fault: inside the
// game's image [imageBase, imageBase + imageSize) (a loaded image maps every section readable),
// or on pages the system reports readable. Asked before following a pointer whose origin is
// not trusted; it costs a system query per page outside the image.
bool ReadableRange(const void* address, size_t size, uintptr_t imageBase, size_t imageSize);

// BSSpinLock: owning thread, then lock count. Taken as the game takes it: the count goes from 0
// to 1 by an interlocked exchange, spinning briefly, then yielding, then sleeping between tries.
// Only threads of the plugin's own that may wait use it.
class GameSpinLockGuard {
public:
    explicit GameSpinLockGuard(void* lock);
    ~GameSpinLockGuard();
    GameSpinLockGuard(const GameSpinLockGuard&) = delete;
    GameSpinLockGuard& operator=(const GameSpinLockGuard&) = delete;

private:
    uint32_t* owner_;
    uint32_t* count_;
};

}  // namespace SkyrimVR_Korvane::backend
