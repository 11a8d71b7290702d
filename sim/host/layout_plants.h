#pragma once

// A misreading planted into the simulated game's layout for a test: one field of the world
// written `delta` bytes away from where the game's layout (game_record_offsets.h) puts it, or a
// table slot moved, which is exactly the mismatch a wrong offset in the plugin's backend makes;
// or a bad value (garbage, a pointer into an unmapped page, a small or a non-canonical pointer,
// a huge count) written into one field the plugin follows, as a freed or reused record holds.
// Set once, before the world is first written (korvane-sim's --plant); the layout's constants
// keep their names and defaults, the writer asks here for each one it uses.

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>

namespace SkyrimVR_Korvane::sim::layout_plants {

enum class BadValue {
    kNone,
    kGarbage,
    kUnmappedPage,
    kSmallPointer,
    kNonCanonicalPointer,
    kHugeCount
};

struct Plant {
    std::string field;  // "Namespace::constant" as game_record_offsets.h names it
    int64_t delta = 0;
    BadValue value = BadValue::kNone;
};

// "Projectile::spell+0x8", "NiSlot::GetObjectByName-1", "Projectile::spell=unmapped" (values:
// garbage, unmapped, small, noncanonical, huge); empty for anything else.
std::optional<Plant> Parse(const std::string& text);
void Set(const Plant& plant);
// The plant in force, null without one.
const Plant* Active();

// A layout constant as the writer uses it: its value (moved when planted) and its name; a
// member inside a component (an array's size inside a record) also names the member.
// `moved` is how far a plant moved it from the game's place, 0 when none did; it stays with
// the field through the sums that name a place inside it, so the writer knows the place left.
template <class T>
struct Field {
    T value;
    const char* name;
    const char* member = nullptr;
    int64_t moved = 0;
    constexpr operator T() const { return value; }
};

template <class A, class B>
Field<uintptr_t> operator+(Field<A> component, Field<B> member) {
    return {static_cast<uintptr_t>(component.value) + static_cast<uintptr_t>(member.value),
            component.name, member.name, component.moved + member.moved};
}

template <class A, std::integral N>
Field<uintptr_t> operator+(Field<A> field, N step) {
    return {static_cast<uintptr_t>(field.value) + static_cast<uintptr_t>(step), field.name,
            field.member, field.moved};
}

template <std::integral N, class A>
Field<uintptr_t> operator+(N start, Field<A> field) {
    return field + start;
}

template <class T>
Field<T> At(T value, const char* name) {
    const Plant* plant = Active();
    if (plant != nullptr && plant->delta != 0 && plant->field == name) {
        return {static_cast<T>(static_cast<int64_t>(value) + plant->delta), name, nullptr,
                plant->delta};
    }
    return {value, name};
}

// What the game holds at the place a moved field left: a neighbour of the field, as a misread
// offset in the game reads it. `pointer` for a field that holds an address (or the game's
// string), else a number of `size` bytes. Its bits, `size` of them used; empty where the place
// keeps the arena's zero.
std::optional<uint64_t> NeighbourBits(const char* name, size_t size, bool pointer);

// The bad value planted into the field `name` (with its `member`,
// "MagicItem::effects.BSTArray::size"), if one is: its bits for a pointer or a count.
std::optional<uint64_t> BadBitsFor(const char* name, const char* member);

}  // namespace SkyrimVR_Korvane::sim::layout_plants
