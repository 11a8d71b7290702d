#pragma once

#include <cstddef>
#include <cstring>

#include "host/host_views.h"

namespace SkyrimVR_Korvane::testing {

// A record of `Size` zeroed bytes, written at literal offsets: the game's published layout typed
// in by hand, so that a fact transcribed wrongly in the project's constants cannot agree with it.
template <size_t Size>
struct LiteralRecord {
    alignas(16) unsigned char data[Size] = {};

    template <class T>
    void Put(size_t offset, T value) {
        std::memcpy(data + offset, &value, sizeof value);
    }
    const void* Address() const { return data; }
    FormHandle Form() const { return static_cast<FormHandle>(Address()); }
    NodeHandle Node() const { return static_cast<NodeHandle>(Address()); }
};

}  // namespace SkyrimVR_Korvane::testing
