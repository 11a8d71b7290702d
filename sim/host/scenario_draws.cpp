/*
 * Answers random draws from a queue of scripted values, then from a seeded engine if one was set,
 * then from the wrapped runtime, with one mutex guarding queue and engine so that values can be
 * queued while other threads draw.
 */
#include "sim/host/scenario_draws.h"

#include <algorithm>

namespace SkyrimVR_Korvane::sim {

DrawScriptRuntime::DrawScriptRuntime(Runtime& wrapped) : wrapped_(wrapped) {}

void DrawScriptRuntime::Seed(uint32_t seed) {
    std::lock_guard<std::mutex> guard(lock_);
    engine_.emplace(seed);
}

void DrawScriptRuntime::ScriptDraws(const std::vector<int32_t>& values) {
    std::lock_guard<std::mutex> guard(lock_);
    script_.insert(script_.end(), values.begin(), values.end());
}

size_t DrawScriptRuntime::ScriptedDrawsLeft() const {
    std::lock_guard<std::mutex> guard(lock_);
    return script_.size();
}

void DrawScriptRuntime::SpawnDetached(std::function<void()> body) {
    wrapped_.SpawnDetached(std::move(body));
}

void DrawScriptRuntime::SleepFor(int64_t milliseconds) {
    wrapped_.SleepFor(milliseconds);
}

int64_t DrawScriptRuntime::MonotonicMilliseconds() {
    return wrapped_.MonotonicMilliseconds();
}

int32_t DrawScriptRuntime::RandomInRange(int32_t low, int32_t high) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!script_.empty()) {
            const int32_t value = script_.front();
            script_.pop_front();
            // A scripted value is used up even when it is clamped: with 10 queued, a draw from 0
            // to 4 returns 4. Both need low to be no greater than high.
            return std::clamp(value, low, high);
        }
        if (engine_) {
            return std::uniform_int_distribution<int32_t>(low, high)(*engine_);
        }
    }
    return wrapped_.RandomInRange(low, high);
}

LocalTimestamp DrawScriptRuntime::LocalNow() {
    return wrapped_.LocalNow();
}

}  // namespace SkyrimVR_Korvane::sim
