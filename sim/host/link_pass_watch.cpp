#include "sim/host/link_pass_watch.h"

namespace SkyrimVR_Korvane::sim {

LinkPassWatch::LinkPassWatch(Runtime& wrapped) : wrapped_(wrapped) {}

LinkPassWatch::Mark LinkPassWatch::MarkNow() {
    std::lock_guard<std::mutex> guard(lock_);
    // Asleep, the thread's next pass begins after now and the next sleep ends it. Awake, it may
    // be in a pass begun before: the sleep that ends that one, then the next.
    return Mark{sleepsBegun_ + (sleeping_ ? 1 : 2)};
}

bool LinkPassWatch::WaitFor(Mark mark, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(lock_);
    return changed_.wait_for(lock, timeout, [&] { return sleepsBegun_ >= mark.sleeps; });
}

bool LinkPassWatch::WaitForAPassBegunAfterNow(std::chrono::milliseconds timeout) {
    return WaitFor(MarkNow(), timeout);
}

void LinkPassWatch::SpawnDetached(std::function<void()> body) {
    wrapped_.SpawnDetached(std::move(body));
}

void LinkPassWatch::SleepFor(int64_t milliseconds) {
    wrapped_.SleepFor(milliseconds);
}

void LinkPassWatch::SleepUntilSignalled(int64_t milliseconds, WakeSignal& signal) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        ++sleepsBegun_;
        sleeping_ = true;
    }
    changed_.notify_all();
    wrapped_.SleepUntilSignalled(milliseconds, signal);
    std::lock_guard<std::mutex> guard(lock_);
    sleeping_ = false;
}

int64_t LinkPassWatch::MonotonicMilliseconds() {
    return wrapped_.MonotonicMilliseconds();
}

int32_t LinkPassWatch::RandomInRange(int32_t low, int32_t high) {
    return wrapped_.RandomInRange(low, high);
}

LocalTimestamp LinkPassWatch::LocalNow() {
    return wrapped_.LocalNow();
}

}  // namespace SkyrimVR_Korvane::sim
