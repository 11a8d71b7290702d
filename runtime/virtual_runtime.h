#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "runtime/runtime.h"

namespace SkyrimVR_Korvane {

// A runtime whose clock moves only when the test moves it, so that delays, repeats and monitor
// loops run exactly and at once. Built into the test kit only, never into the plugin.
//
// Threads. SpawnDetached starts a real thread. The runtime counts each such thread as running
// from the moment SpawnDetached returns until the thread either sleeps in SleepFor or ends. The
// test drives time from its own thread with AdvanceBy, which wakes sleepers one at a time and
// after each wake waits until no runtime thread is running any more; so the threads never run at
// the same time as each other, and each step is deterministic.
//
// Rules:
//  - SleepFor(0 or less) returns at once on any thread.
//  - SleepFor with a positive time on a thread that this runtime did not start (the test's own
//    thread, or one that stands in for the game's thread) throws std::logic_error: nothing would
//    ever wake it, since the thread that moves the clock is the one asleep, and the plugin must
//    not sleep on such threads anyway. Run sleeping code through SpawnDetached instead.
//  - AdvanceBy and WaitUntilQuiet called from a thread of this runtime throw std::logic_error:
//    they would wait for their own caller. Only one AdvanceBy runs at a time; a second caller
//    waits for the first to finish.
//  - A thread waiting for anything other than this runtime's SleepFor (a lock held by a
//    sleeper, a blocking socket read) counts as running, so AdvanceBy waits for it. When that
//    takes longer than 20 s of real time, a note naming the count goes to standard error.
//  - An exception that escapes a thread body ends the process through std::terminate, as it
//    does in production (its message is printed); it never leaves AdvanceBy waiting.
//  - A scripted random draw outside the requested range, or a draw with low > high, throws
//    std::logic_error from RandomInRange (on a runtime thread that becomes std::terminate).
//
// Destruction: the destructor first waits until no runtime thread is running, then parks every
// sleeper for good: sleeping threads never return into their loops, and later SleepFor calls on
// the shared state park as well. The state those threads use is shared with them and outlives
// this object, so a test may end, and the process exit, while the plugin's endless threads are
// still asleep. Uninstall the runtime (ScopedRuntime) before destroying it.
class VirtualRuntime : public Runtime {
public:
    // Virtual time starts at 0 ms; local time at 2026-01-01 00:00:00.000.
    VirtualRuntime();
    ~VirtualRuntime() override;
    VirtualRuntime(const VirtualRuntime&) = delete;
    VirtualRuntime& operator=(const VirtualRuntime&) = delete;

    void SpawnDetached(std::function<void()> body) override;
    // On a thread of this runtime: blocks until virtual time reaches now + `milliseconds`.
    void SleepFor(int64_t milliseconds) override;
    // SleepFor that `signal` ends early: the signalled thread runs again at the current virtual
    // time, and AdvanceBy and WaitUntilQuiet wait for it as for any running thread.
    void SleepUntilSignalled(int64_t milliseconds, WakeSignal& signal) override;
    // The virtual time, as Now().
    int64_t MonotonicMilliseconds() override;
    // The next scripted value, else a draw from an MT19937 with a fixed seed.
    int32_t RandomInRange(int32_t low, int32_t high) override;
    // The local start time advanced by the virtual time elapsed since SetLocalTime.
    LocalTimestamp LocalNow() override;

    // Moves virtual time forward by `milliseconds` (not negative). First waits until no runtime
    // thread is running. Then, while a sleeper is due at or before the target, sets the time to
    // the earliest deadline, wakes that one sleeper (equal deadlines in the order they went to
    // sleep) and waits until no runtime thread is running again; threads it spawns and sleepers
    // that go back to sleep with a deadline inside the window take their turn. Returns with the
    // time at the target and every runtime thread asleep or ended.
    void AdvanceBy(int64_t milliseconds);
    // Waits until every runtime thread is asleep or has ended, without moving time.
    void WaitUntilQuiet();
    // Current virtual time in milliseconds.
    int64_t Now() const;

    // The next draws return `values` in order (after any scripted values not yet used). Once the
    // script is used up, draws come from the fixed-seed engine again.
    void ScriptRandomDraws(std::vector<int32_t> values);
    // Scripted values not yet drawn.
    size_t ScriptedDrawsLeft() const;

    // LocalNow returns `start` advanced by the virtual time that passes from this call on. The
    // calendar fields are read as a plain date and time: no zone or daylight-saving shift
    // applies, and out-of-range fields or milliseconds are carried over.
    void SetLocalTime(LocalTimestamp start);

    // Threads of this runtime asleep in SleepFor.
    size_t SleepingThreads() const;
    // Threads of this runtime that have not ended (asleep or running).
    size_t LiveThreads() const;

private:
    struct State;
    static void Sleep(const std::shared_ptr<State>& state, int64_t milliseconds,
                      WakeSignal* signal);
    std::shared_ptr<State> state_;
};

}  // namespace SkyrimVR_Korvane
