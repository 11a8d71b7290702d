#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <utility>

#include "runtime/platform.h"

namespace SkyrimVR_Korvane {

// A wall-clock reading split the way the effect log lines print it.
struct LocalTimestamp {
    std::tm calendar{};    // local calendar time, seconds precision
    int milliseconds = 0;  // 0 to 999
};

// Ends one thread's sleep early, from any other thread and without waiting: the link thread sleeps
// on one until its next poll, and a thread that hands it a request signals it. A signal given
// while nobody sleeps is kept for the next sleep, which then returns at once.
class WakeSignal {
public:
    // Any thread; takes no lock unless a virtual clock is the one waiting.
    void Signal();
    // True, and cleared, when a signal came since the last take.
    bool TakePending();

    // For runtimes. Production sleeps wait on the semaphore; a virtual clock instead attaches a
    // wake call that Signal makes (under the signal's own lock, so it may detach safely).
    platform::WakeSemaphore& Semaphore() { return semaphore_; }
    void AttachSleeper(std::function<void()> wake);
    void DetachSleeper();

private:
    std::atomic<bool> pending_{false};
    platform::WakeSemaphore semaphore_;
    std::atomic<bool> sleeperAttached_{false};
    std::mutex sleeperLock_;
    std::function<void()> wakeSleeper_;
};

// Every detached thread, sleep, monotonic clock read, random draw and local-time read of the
// plugin goes through this seam. Production uses the real ones; tests install a virtual clock so
// delays, repeats and monitor loops run exactly and instantly.
class Runtime {
public:
    virtual ~Runtime() = default;

    // Starts `body` on a new thread that nobody joins.
    virtual void SpawnDetached(std::function<void()> body) = 0;
    // Blocks the calling thread for `milliseconds` (0 or less returns at once).
    virtual void SleepFor(int64_t milliseconds) = 0;
    // Like SleepFor, but returns early once `signal` is given (or at once when it was given
    // before). The default waits in real time, as production does; a runtime that wraps another
    // hands this on.
    virtual void SleepUntilSignalled(int64_t milliseconds, WakeSignal& signal);
    // Milliseconds of a clock that never goes backwards; its origin is arbitrary.
    virtual int64_t MonotonicMilliseconds() = 0;
    // A uniform draw from the closed range [low, high]; low must not exceed high.
    virtual int32_t RandomInRange(int32_t low, int32_t high) = 0;
    // The current local time, safe to call from any thread.
    virtual LocalTimestamp LocalNow() = 0;
};

// The runtime in use: the production one unless a test installed another.
Runtime& CurrentRuntime();
// Installs `runtime` for every later call; null restores the production runtime. The installed
// object must outlive every thread that uses it.
void InstallRuntime(Runtime* runtime);
// Binds the calling thread to `runtime` for the rest of its life: CurrentRuntime() on it returns
// that runtime whatever is installed later. A runtime binds the threads it spawns, so a thread
// started in virtual time keeps sleeping in virtual time after a test restores production.
void BindThreadToRuntime(Runtime* runtime);
// The runtime a thread spawned from the calling thread should be bound to: the calling thread's
// own binding, else the installed runtime; null when that is the production one.
Runtime* RuntimeForSpawnedThreads();

// Installs a runtime for the life of a scope and, when the scope ends, puts back the runtime that
// was in use before it (the production one, unless scopes are nested). Declare it after the
// runtime it installs, so that it ends first.
class ScopedRuntime {
public:
    explicit ScopedRuntime(Runtime& runtime);
    ~ScopedRuntime();
    ScopedRuntime(const ScopedRuntime&) = delete;
    ScopedRuntime& operator=(const ScopedRuntime&) = delete;

private:
    Runtime* previous_;
};

// Runs a worker's body; an exception escaping it leaves one line in the diagnostic log and ends
// the body there, instead of ending the game.
void RunGuarded(const std::function<void()>& body);

// How many of the plugin's own threads may run at once: every monitor and the link, and room for
// the bursts of delayed effects a busy moment starts. A burst beyond it drops its occurrences.
inline constexpr int kMaxPluginThreads = 48;

// The plugin's threads started through SpawnDetached and not yet ended (for tests).
int RunningPluginThreads();

// Shorthands for the current runtime. Every worker and monitor the plugin starts this way is
// guarded: a fault in one ends that thread only. Starting one never throws into the caller (an
// event sink, a hook): a thread the system cannot give, or one beyond kMaxPluginThreads, drops
// that occurrence with one log line (one per burst beyond the bound).
void SpawnDetached(std::function<void()> body);
inline void SleepMilliseconds(int64_t milliseconds) {
    CurrentRuntime().SleepFor(milliseconds);
}
inline void SleepMillisecondsUnlessSignalled(int64_t milliseconds, WakeSignal& signal) {
    CurrentRuntime().SleepUntilSignalled(milliseconds, signal);
}
inline int64_t MonotonicMilliseconds() {
    return CurrentRuntime().MonotonicMilliseconds();
}
inline int32_t RandomInRange(int32_t low, int32_t high) {
    return CurrentRuntime().RandomInRange(low, high);
}
inline LocalTimestamp LocalNow() {
    return CurrentRuntime().LocalNow();
}

}  // namespace SkyrimVR_Korvane
