#include "runtime/runtime.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <random>
#include <thread>

#include "runtime/diagnostic_log.h"
#include "runtime/platform.h"

namespace SkyrimVR_Korvane {

void WakeSignal::Signal() {
    if (pending_.exchange(true)) {
        return;  // the sleeper has not taken the last one yet: it will see this one too
    }
    if (sleeperAttached_.load()) {
        std::lock_guard<std::mutex> guard(sleeperLock_);
        if (wakeSleeper_) {
            wakeSleeper_();
        }
        return;
    }
    semaphore_.Release();
}

bool WakeSignal::TakePending() {
    return pending_.exchange(false);
}

void WakeSignal::AttachSleeper(std::function<void()> wake) {
    std::lock_guard<std::mutex> guard(sleeperLock_);
    wakeSleeper_ = std::move(wake);
    sleeperAttached_.store(true);
}

void WakeSignal::DetachSleeper() {
    std::lock_guard<std::mutex> guard(sleeperLock_);
    wakeSleeper_ = nullptr;
}

void Runtime::SleepUntilSignalled(int64_t milliseconds, WakeSignal& signal) {
    if (signal.TakePending()) {
        // Its release may still be on its way; taken now or by a later sleep, which then only
        // wakes once for nothing.
        (void)signal.Semaphore().TryAcquire();
        return;
    }
    if (milliseconds <= 0) {
        return;
    }
    (void)signal.Semaphore().TryAcquireFor(milliseconds);
    signal.TakePending();
}

namespace {

// The real thing: operating-system threads, sleeps and clocks.
class ProductionRuntime final : public Runtime {
public:
    void SpawnDetached(std::function<void()> body) override {
        platform::StartDetachedThread(std::move(body));
    }

    void SleepFor(int64_t milliseconds) override {
        if (milliseconds <= 0) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }

    int64_t MonotonicMilliseconds() override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    int32_t RandomInRange(int32_t low, int32_t high) override {
        // A fresh engine, seeded from the random device, for every draw: no engine is shared
        // between the threads that draw.
        std::random_device device;
        std::mt19937 engine(device());
        std::uniform_int_distribution<int32_t> distribution(low, high);
        return distribution(engine);
    }

    LocalTimestamp LocalNow() override {
        const auto now = std::chrono::system_clock::now();
        const auto whole_seconds = std::chrono::floor<std::chrono::seconds>(now);
        const std::time_t seconds = std::chrono::system_clock::to_time_t(whole_seconds);
        LocalTimestamp stamp;
        // The reentrant conversions: the plain one shares one buffer between all threads.
#ifdef _WIN32
        localtime_s(&stamp.calendar, &seconds);
#else
        localtime_r(&seconds, &stamp.calendar);
#endif
        stamp.milliseconds = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(now - whole_seconds).count());
        return stamp;
    }
};

// Detached threads may still be inside the production runtime while the process exits, so it is
// created once and never destroyed.
Runtime& ProductionInstance() {
    static Runtime* const instance = new ProductionRuntime();
    return *instance;
}

std::atomic<Runtime*> g_installed_runtime{nullptr};
thread_local Runtime* t_bound_runtime = nullptr;

}  // namespace

Runtime& CurrentRuntime() {
    if (t_bound_runtime != nullptr) {
        return *t_bound_runtime;
    }
    Runtime* installed = g_installed_runtime.load(std::memory_order_acquire);
    return installed != nullptr ? *installed : ProductionInstance();
}

void BindThreadToRuntime(Runtime* runtime) {
    t_bound_runtime = runtime;
}

Runtime* RuntimeForSpawnedThreads() {
    if (t_bound_runtime != nullptr) {
        return t_bound_runtime;
    }
    return g_installed_runtime.load(std::memory_order_acquire);
}

void RunGuarded(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& error) {
        LogError("A worker thread ended on an exception: %s", error.what());
    } catch (...) {
        LogError("A worker thread ended on an exception of unknown type.");
    }
}

namespace {
std::atomic<int> g_running_threads{0};
// Set by the first occurrence dropped at the bound, cleared once the threads fall below it.
std::atomic<bool> g_burst_logged{false};
}  // namespace

int RunningPluginThreads() {
    return g_running_threads.load(std::memory_order_acquire);
}

void SpawnDetached(std::function<void()> body) {
    if (g_running_threads.fetch_add(1, std::memory_order_acq_rel) >= kMaxPluginThreads) {
        g_running_threads.fetch_sub(1, std::memory_order_acq_rel);
        if (!g_burst_logged.exchange(true, std::memory_order_acq_rel)) {
            LogMessage(
                "%d of the plugin's threads already run; occurrences beyond them are "
                "dropped until some end",
                kMaxPluginThreads);
        }
        return;
    }
    try {
        CurrentRuntime().SpawnDetached([body = std::move(body)] {
            RunGuarded(body);
            if (g_running_threads.fetch_sub(1, std::memory_order_acq_rel) <= kMaxPluginThreads) {
                g_burst_logged.store(false, std::memory_order_release);
            }
        });
    } catch (const std::exception& error) {
        g_running_threads.fetch_sub(1, std::memory_order_acq_rel);
        LogError("A thread could not be started (%s); its occurrence is dropped", error.what());
    } catch (...) {
        g_running_threads.fetch_sub(1, std::memory_order_acq_rel);
        LogError("A thread could not be started; its occurrence is dropped");
    }
}

void InstallRuntime(Runtime* runtime) {
    g_installed_runtime.store(runtime, std::memory_order_release);
}

ScopedRuntime::ScopedRuntime(Runtime& runtime)
    : previous_(g_installed_runtime.exchange(&runtime, std::memory_order_acq_rel)) {}

ScopedRuntime::~ScopedRuntime() {
    InstallRuntime(previous_);
}

}  // namespace SkyrimVR_Korvane
