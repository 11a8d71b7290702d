#include "runtime/virtual_runtime.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>

#include "runtime/platform.h"

namespace SkyrimVR_Korvane {
namespace {

// Draws past the script are still repeatable from run to run.
constexpr std::mt19937::result_type kFallbackSeed = 20260101;
// A wait for quiet this long in real time almost surely means a runtime thread is blocked on
// something other than SleepFor.
constexpr auto kStallNoteAfter = std::chrono::seconds(20);

// The state of the runtime that started the current thread; null on every other thread.
thread_local const void* t_owning_state = nullptr;

// `base` moved on by `delta` (both not negative), stopping at the end of time instead of
// overflowing: a sleep "for ever" simply never comes due.
int64_t AddSaturating(int64_t base, int64_t delta) {
    if (delta > std::numeric_limits<int64_t>::max() - base) {
        return std::numeric_limits<int64_t>::max();
    }
    return base + delta;
}

int64_t FloorDivide(int64_t value, int64_t divisor) {
    int64_t quotient = value / divisor;
    if (value % divisor != 0 && value < 0) {
        --quotient;
    }
    return quotient;
}

// Virtual local time is a plain calendar count: converting through UTC keeps zone and
// daylight-saving rules of the machine out of it, and normalises out-of-range fields.
std::time_t CalendarToSeconds(std::tm calendar) {
#ifdef _WIN32
    return _mkgmtime(&calendar);
#else
    return timegm(&calendar);
#endif
}

std::tm SecondsToCalendar(std::time_t seconds) {
    std::tm calendar{};
#ifdef _WIN32
    gmtime_s(&calendar, &seconds);
#else
    gmtime_r(&seconds, &calendar);
#endif
    return calendar;
}

int64_t TimestampToMilliseconds(const LocalTimestamp& stamp) {
    return static_cast<int64_t>(CalendarToSeconds(stamp.calendar)) * 1000 + stamp.milliseconds;
}

LocalTimestamp DefaultLocalStart() {
    LocalTimestamp start;
    start.calendar.tm_year = 2026 - 1900;
    start.calendar.tm_mon = 0;
    start.calendar.tm_mday = 1;
    return start;
}

}  // namespace

// Shared with every thread the runtime starts, so that it outlives the runtime object while
// those threads stay parked in it.
struct VirtualRuntime::State {
    // One thread asleep in SleepFor; lives on that thread's stack.
    struct Sleeper {
        std::condition_variable wake;
        bool woken = false;
    };
    // Deadline first, then the order of going to sleep.
    using SleepKey = std::pair<int64_t, uint64_t>;

    mutable std::mutex mutex;
    // Signalled whenever the count of running threads drops to zero.
    std::condition_variable quiet;
    // Held by AdvanceBy for its whole run: one driver of the clock at a time.
    std::mutex driver;

    int64_t now = 0;
    size_t live = 0;
    size_t sleeping = 0;
    uint64_t next_sleep_order = 0;
    std::map<SleepKey, Sleeper*> sleepers;
    bool parked = false;

    std::deque<int32_t> scripted_draws;
    std::mt19937 fallback_engine{kFallbackSeed};

    int64_t local_start_milliseconds = TimestampToMilliseconds(DefaultLocalStart());
    int64_t local_start_virtual = 0;

    size_t Running() const { return live - sleeping; }

    bool OwnsCurrentThread() const { return t_owning_state == this; }

    void RefuseOnOwnThread(const char* operation) const {
        if (OwnsCurrentThread()) {
            throw std::logic_error(std::string("VirtualRuntime::") + operation +
                                   " called on a thread of the same runtime, which would wait "
                                   "for itself");
        }
    }

    void NoteIfQuiet() {
        if (Running() == 0) {
            quiet.notify_all();
        }
    }

    void WaitForQuiet(std::unique_lock<std::mutex>& lock) {
        const auto is_quiet = [this] { return Running() == 0; };
        if (quiet.wait_for(lock, kStallNoteAfter, is_quiet)) {
            return;
        }
        std::fprintf(stderr,
                     "VirtualRuntime: %zu thread(s) still running after %lld s of real time; is "
                     "one blocked on something other than SleepFor?\n",
                     Running(), static_cast<long long>(kStallNoteAfter.count()));
        quiet.wait(lock, is_quiet);
    }
};

VirtualRuntime::VirtualRuntime() : state_(std::make_shared<State>()) {}

VirtualRuntime::~VirtualRuntime() {
    State& state = *state_;
    std::unique_lock lock(state.mutex);
    // A running thread may be about to call into this object; once all are asleep or ended,
    // none will return from SleepFor again.
    if (!state.OwnsCurrentThread()) {
        state.WaitForQuiet(lock);
    }
    state.parked = true;
}

void VirtualRuntime::SpawnDetached(std::function<void()> body) {
    std::shared_ptr<State> state = state_;
    {
        std::lock_guard lock(state->mutex);
        ++state->live;
    }
    try {
        // noexcept: an escaping exception ends the process here, as it would in production.
        // A runtime that wraps this one (to record sleeps, say) stays in charge of the thread.
        Runtime* inherited = RuntimeForSpawnedThreads();
        Runtime* owner = inherited != nullptr ? inherited : this;
        platform::StartDetachedThread([owner, state, body = std::move(body)]() mutable noexcept {
            t_owning_state = state.get();
            BindThreadToRuntime(owner);
            {
                // The body and what it captured are gone before the thread counts as ended.
                std::function<void()> run = std::move(body);
                run();
            }
            std::lock_guard lock(state->mutex);
            --state->live;
            state->NoteIfQuiet();
        });
    } catch (...) {
        std::lock_guard lock(state->mutex);
        --state->live;
        state->NoteIfQuiet();
        throw;
    }
}

void VirtualRuntime::SleepFor(int64_t milliseconds) {
    if (milliseconds <= 0) {
        return;
    }
    Sleep(state_, milliseconds, nullptr);
}

void VirtualRuntime::SleepUntilSignalled(int64_t milliseconds, WakeSignal& signal) {
    if (signal.TakePending() || milliseconds <= 0) {
        return;
    }
    Sleep(state_, milliseconds, &signal);
}

// Only the shared state is touched here: after the runtime is destroyed, this thread stays parked
// in it.
void VirtualRuntime::Sleep(const std::shared_ptr<State>& state, int64_t milliseconds,
                           WakeSignal* signal) {
    if (!state->OwnsCurrentThread()) {
        throw std::logic_error(
            "VirtualRuntime::SleepFor called on a thread the runtime did not start: nothing "
            "would wake it; start the sleeping code with SpawnDetached and move time with "
            "AdvanceBy");
    }
    std::unique_lock lock(state->mutex);
    State::Sleeper self;
    State::SleepKey key{0, 0};
    bool listed = false;
    if (!state->parked) {
        key = {AddSaturating(state->now, milliseconds), state->next_sleep_order++};
        state->sleepers.emplace(key, &self);
        listed = true;
    }
    ++state->sleeping;
    state->NoteIfQuiet();
    if (signal != nullptr && listed) {
        // Woken at the current time, unless the clock or an earlier signal woke it already.
        const auto wakeNow = [&state, &self, key] {
            std::lock_guard guard(state->mutex);
            if (self.woken || state->parked) {
                return;
            }
            state->sleepers.erase(key);
            --state->sleeping;
            self.woken = true;
            self.wake.notify_one();
        };
        lock.unlock();
        signal->AttachSleeper(wakeNow);
        if (signal->TakePending()) {
            wakeNow();
        }
        lock.lock();
        self.wake.wait(lock, [&self] { return self.woken; });
        lock.unlock();
        signal->DetachSleeper();
        signal->TakePending();
        return;
    }
    self.wake.wait(lock, [&self] { return self.woken; });
}

int64_t VirtualRuntime::MonotonicMilliseconds() {
    return Now();
}

int32_t VirtualRuntime::RandomInRange(int32_t low, int32_t high) {
    if (low > high) {
        throw std::logic_error("VirtualRuntime::RandomInRange: empty range [" +
                               std::to_string(low) + ", " + std::to_string(high) + "]");
    }
    std::lock_guard lock(state_->mutex);
    if (state_->scripted_draws.empty()) {
        return std::uniform_int_distribution<int32_t>(low, high)(state_->fallback_engine);
    }
    const int32_t value = state_->scripted_draws.front();
    state_->scripted_draws.pop_front();
    if (value < low || value > high) {
        throw std::logic_error("VirtualRuntime: scripted random draw " + std::to_string(value) +
                               " is outside the requested range [" + std::to_string(low) + ", " +
                               std::to_string(high) + "]");
    }
    return value;
}

LocalTimestamp VirtualRuntime::LocalNow() {
    int64_t total_milliseconds = 0;
    {
        std::lock_guard lock(state_->mutex);
        total_milliseconds =
            state_->local_start_milliseconds + (state_->now - state_->local_start_virtual);
    }
    const int64_t seconds = FloorDivide(total_milliseconds, 1000);
    LocalTimestamp stamp;
    stamp.calendar = SecondsToCalendar(static_cast<std::time_t>(seconds));
    stamp.milliseconds = static_cast<int>(total_milliseconds - seconds * 1000);
    return stamp;
}

void VirtualRuntime::AdvanceBy(int64_t milliseconds) {
    if (milliseconds < 0) {
        throw std::invalid_argument("VirtualRuntime::AdvanceBy: virtual time cannot go back");
    }
    State& state = *state_;
    state.RefuseOnOwnThread("AdvanceBy");
    std::lock_guard driving(state.driver);
    std::unique_lock lock(state.mutex);
    state.WaitForQuiet(lock);
    const int64_t target = AddSaturating(state.now, milliseconds);
    while (!state.sleepers.empty() && state.sleepers.begin()->first.first <= target) {
        const auto earliest = state.sleepers.begin();
        State::Sleeper* sleeper = earliest->second;
        state.now = earliest->first.first;
        state.sleepers.erase(earliest);
        --state.sleeping;
        sleeper->woken = true;
        // Notified under the lock: the sleeper's frame cannot go away before this returns.
        sleeper->wake.notify_one();
        state.WaitForQuiet(lock);
    }
    state.now = target;
}

void VirtualRuntime::WaitUntilQuiet() {
    State& state = *state_;
    state.RefuseOnOwnThread("WaitUntilQuiet");
    std::unique_lock lock(state.mutex);
    state.WaitForQuiet(lock);
}

int64_t VirtualRuntime::Now() const {
    std::lock_guard lock(state_->mutex);
    return state_->now;
}

void VirtualRuntime::ScriptRandomDraws(std::vector<int32_t> values) {
    std::lock_guard lock(state_->mutex);
    state_->scripted_draws.insert(state_->scripted_draws.end(), values.begin(), values.end());
}

size_t VirtualRuntime::ScriptedDrawsLeft() const {
    std::lock_guard lock(state_->mutex);
    return state_->scripted_draws.size();
}

void VirtualRuntime::SetLocalTime(LocalTimestamp start) {
    const int64_t start_milliseconds = TimestampToMilliseconds(start);
    std::lock_guard lock(state_->mutex);
    state_->local_start_milliseconds = start_milliseconds;
    state_->local_start_virtual = state_->now;
}

size_t VirtualRuntime::SleepingThreads() const {
    std::lock_guard lock(state_->mutex);
    return state_->sleeping;
}

size_t VirtualRuntime::LiveThreads() const {
    std::lock_guard lock(state_->mutex);
    return state_->live;
}

}  // namespace SkyrimVR_Korvane
