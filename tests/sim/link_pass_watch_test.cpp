#include "sim/host/link_pass_watch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "runtime/platform.h"

namespace SkyrimVR_Korvane::sim {
namespace {

using std::chrono::milliseconds;

// A count one thread gives and another takes, waiting for it.
class Gate {
public:
    void release() {
        {
            std::lock_guard<std::mutex> guard(lock_);
            ++count_;
        }
        changed_.notify_all();
    }
    void acquire() {
        std::unique_lock<std::mutex> lock(lock_);
        changed_.wait(lock, [&] { return count_ > 0; });
        --count_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    int count_ = 0;
};

// A runtime whose signalled sleeps last until the test ends them.
class GatedSleeps final : public Runtime {
public:
    void SpawnDetached(std::function<void()> body) override {
        platform::StartDetachedThread(std::move(body));
    }
    void SleepFor(int64_t) override {}
    void SleepUntilSignalled(int64_t, WakeSignal&) override {
        asleep.release();
        wake.acquire();
    }
    int64_t MonotonicMilliseconds() override { return 0; }
    int32_t RandomInRange(int32_t low, int32_t) override { return low; }
    LocalTimestamp LocalNow() override { return {}; }

    Gate asleep;
    Gate wake;
};

// A stand-in for the link thread: passes the test begins and ends, each followed by a signalled
// sleep through the watch.
class PassingThread {
public:
    explicit PassingThread(LinkPassWatch& watch)
        : thread_([this, &watch] {
              for (;;) {
                  inPass.release();
                  endPass.acquire();
                  if (stop) {
                      return;
                  }
                  watch.SleepUntilSignalled(930, signal_);
              }
          }) {}
    ~PassingThread() {
        stop = true;
        endPass.release();
        thread_.join();
    }

    Gate inPass;
    Gate endPass;
    std::atomic<bool> stop{false};

private:
    WakeSignal signal_;
    std::thread thread_;
};

// A mark taken while the thread is in a pass is passed only after the next whole pass (the one
// under way may have read nothing of what came before the mark); one taken while it sleeps, after
// the pass that follows the sleep.
TEST(LinkPassWatch, AMarkIsPassedOnlyByAWholePassBegunAfterIt) {
    GatedSleeps sleeps;
    LinkPassWatch watch(sleeps);
    PassingThread link(watch);

    link.inPass.acquire();  // in its first pass
    const LinkPassWatch::Mark inPass = watch.MarkNow();
    link.endPass.release();
    sleeps.asleep.acquire();  // the first pass is over: it began before the mark
    EXPECT_FALSE(watch.WaitFor(inPass, milliseconds(0)));

    const LinkPassWatch::Mark asleep = watch.MarkNow();
    sleeps.wake.release();
    link.inPass.acquire();  // the second pass, begun after both marks, is under way
    EXPECT_FALSE(watch.WaitFor(inPass, milliseconds(0)));
    EXPECT_FALSE(watch.WaitFor(asleep, milliseconds(0)));
    link.endPass.release();
    sleeps.asleep.acquire();
    EXPECT_TRUE(watch.WaitFor(inPass, milliseconds(0)));
    EXPECT_TRUE(watch.WaitFor(asleep, milliseconds(0)));

    sleeps.wake.release();
}

}  // namespace
}  // namespace SkyrimVR_Korvane::sim
