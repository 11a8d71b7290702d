#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <random>
#include <vector>

#include "runtime/runtime.h"

namespace SkyrimVR_Korvane::sim {

// A runtime the simulated loader hands the plugin so a scenario's random draws are repeatable:
// scripted values first, then draws from an MT19937 with a fixed seed (or, without a seed, the
// wrapped runtime's own). Threads, sleeps and clocks are the wrapped runtime's, in real time.
//
// The plugin keeps using it for the rest of the process (its threads never end), so it must
// never be destroyed while the plugin is loaded: create it once and leave it.
class DrawScriptRuntime final : public Runtime {
public:
    explicit DrawScriptRuntime(Runtime& wrapped = CurrentRuntime());

    // Later draws that no script answers come from an engine with this seed.
    void Seed(uint32_t seed);
    // The next draws return `values` in order, after any scripted values not yet drawn. A value
    // outside the range asked for is clamped into it.
    void ScriptDraws(const std::vector<int32_t>& values);
    size_t ScriptedDrawsLeft() const;

    void SpawnDetached(std::function<void()> body) override;
    void SleepFor(int64_t milliseconds) override;
    int64_t MonotonicMilliseconds() override;
    int32_t RandomInRange(int32_t low, int32_t high) override;
    LocalTimestamp LocalNow() override;

private:
    Runtime& wrapped_;
    mutable std::mutex lock_;
    std::deque<int32_t> script_;
    std::optional<std::mt19937> engine_;
};

}  // namespace SkyrimVR_Korvane::sim
