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

#include "runtime/platform.h"

namespace SkyrimVR_Korvane::game {

// A field of type T at `offset` in the record at `object` (which must not be null). A field the
// game aligns is read whole in one load (relaxed: the game writes it meanwhile without telling).
template <class T>
T Field(const void* object, uintptr_t offset) {
    const auto address = reinterpret_cast<uintptr_t>(object) + offset;
    if constexpr (std::atomic_ref<T>::is_always_lock_free) {
        if (address % std::atomic_ref<T>::required_alignment == 0) {
            return std::atomic_ref<T>(*reinterpret_cast<T*>(address))
                .load(std::memory_order_relaxed);
        }
    }
    T value;
    std::memcpy(&value, reinterpret_cast<const void*>(address), sizeof value);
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

// Slot `slot` of the table whose address is the object's first word (MSVC layout: the table
// starts at the object). Null when the object or its table is null.
template <class Function>
Function Slot(const void* object, uint32_t slot) {
    if (object == nullptr) {
        return nullptr;
    }
    const void* const* table = Field<const void* const*>(object, 0);
    return table == nullptr ? nullptr : reinterpret_cast<Function>(const_cast<void*>(table[slot]));
}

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

}  // namespace SkyrimVR_Korvane::game
