#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "runtime/runtime.h"

namespace SkyrimVR_Korvane::sim {

// A runtime that hands every call on to another and watches the plugin's link thread go idle.
// The link thread is the plugin's only thread that sleeps until signalled, and it sleeps between
// its passes; a pass that finds answers read and not yet handed on hands them to the cache (a
// poll, or a pass of its own for the backlog: ServeLink polls while the connection HasBacklog,
// which counts received messages not yet dispatched). So once a whole pass has run after the
// thread was seen to read something, the plugin holds what it read, however late a loaded
// machine runs it. Should the link leave such messages for its next poll, this must wait for a
// poll instead.
//
// The simulated loader hands it to the plugin, which keeps using it for the rest of the process:
// create it once and never destroy it.
class LinkPassWatch final : public Runtime {
public:
    explicit LinkPassWatch(Runtime& wrapped);

    // A point in the link thread's passes: passed once a whole pass that began after it was
    // taken has run.
    struct Mark {
        uint64_t sleeps;  // the thread's sleeps begun by then
    };
    Mark MarkNow();
    // Waits (real time) until `mark` is passed; false on timeout.
    bool WaitFor(Mark mark, std::chrono::milliseconds timeout);
    // Waits (real time) until the link thread has run a whole pass that began after this call;
    // false on timeout.
    bool WaitForAPassBegunAfterNow(std::chrono::milliseconds timeout);

    void SpawnDetached(std::function<void()> body) override;
    void SleepFor(int64_t milliseconds) override;
    void SleepUntilSignalled(int64_t milliseconds, WakeSignal& signal) override;
    int64_t MonotonicMilliseconds() override;
    int32_t RandomInRange(int32_t low, int32_t high) override;
    LocalTimestamp LocalNow() override;

private:
    Runtime& wrapped_;
    std::mutex lock_;
    std::condition_variable changed_;
    uint64_t sleepsBegun_ = 0;
    bool sleeping_ = false;
};

}  // namespace SkyrimVR_Korvane::sim
