#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace SkyrimVR_Korvane {

// A block of memory near the game image that the plugin hands out in order and never gives back:
// 8-byte address cells of six-byte branches from the branch pool, generated stubs from the code
// pool. Set once (on the host's thread) and then used from whichever thread places a hook.
class TrampolinePool {
public:
    // The pool's memory; null leaves the pool unset.
    void Assign(void* memory, size_t size);
    bool IsSet() const { return begin_.load() != nullptr; }
    size_t Size() const { return size_.load(); }
    size_t Used() const { return used_.load(); }

    // `size` bytes from the pool, aligned to 8, or null when the pool is unset or too full.
    void* Allocate(size_t size);

    // A generated piece of code of unknown length: StartAllocation gives where it may be written
    // and how much room is left; EndAllocation takes the length written. Null when unset or full.
    uint8_t* StartAllocation(size_t* room);
    void EndAllocation(size_t length);

private:
    std::atomic<uint8_t*> begin_{nullptr};
    std::atomic<size_t> size_{0};
    std::atomic<size_t> used_{0};
};

// Each pool holds what one hook form needs: one cell, one stub.
inline constexpr size_t kTrampolinePoolSize = 256;

// The plugin's two pools.
TrampolinePool& BranchPool();
TrampolinePool& CodePool();

}  // namespace SkyrimVR_Korvane
