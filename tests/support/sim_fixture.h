#pragma once

// The one fixture base of the feature tests: a simulated world in virtual time with the log
// captured, every feature's state as at start-up; and the helpers the tests used to copy.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/host_context.h"
#include "runtime/virtual_runtime.h"
#include "sim/host/sim_world.h"
#include "sim/service/player_service.h"
#include "tests/support/log_capture.h"
#include "tests/support/timed_plays.h"

namespace SkyrimVR_Korvane::testing {

// Puts every stateful feature back as at start-up (each feature object's Reset(), every tracked
// menu closed, the knowledge snapshot's start values), so nothing one test leaves leaks into the
// next that shares its process.
void ResetFeatures();

// A change of the world at a moment of virtual time.
struct Step {
    int64_t at;  // virtual milliseconds, absolute
    std::function<void(sim::SimWorld&)> change;
};

// Calls `step` until `done` holds, waiting in real time as a condition, never as a measure
// (20 s at most). False when it never held.
bool RepeatUntil(const std::function<void()>& step, const std::function<bool()>& done);

// The test's thread stands in for the link thread, which no unit test starts: it writes the
// requests the plays handed over until `service` has received `count` of them (20 s at most).
bool WriteUntilReceived(const sim::PlayerService& service, size_t count);

// A simulated world in virtual time, the log on a file of the test's own, every feature reset.
class SimFixture : public ::testing::Test {
protected:
    SimFixture() { ResetFeatures(); }

    // Plays `steps` (times absolute, in order) and runs on to `end`.
    void RunTimeline(const std::vector<Step>& steps, int64_t end);
    // Moves virtual time to `at` (absolute).
    void AdvanceTo(int64_t at) { runtime.AdvanceBy(at - runtime.Now()); }

    // The log without the effect lines and their separators: what the feature itself wrote.
    std::vector<std::string> OwnLines() const;
    // How many log lines are exactly `text`.
    size_t LinesEqualTo(const std::string& text) const { return CountLines(log, text); }
    // The moments `name` was played, and how many plays there were, by the log's play lines.
    Times TimesOf(const std::string& name) const;
    size_t PlayCount() const { return PlaysIn(log.Lines()).size(); }

    sim::SimWorld world;
    ScopedGameHost useWorld{world};
    LogCapture log;
    VirtualRuntime runtime;
    ScopedRuntime useVirtualTime{runtime};
};

}  // namespace SkyrimVR_Korvane::testing
