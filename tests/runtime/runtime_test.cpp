#include "runtime/runtime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <future>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "runtime/virtual_runtime.h"
#include "tests/support/log_capture.h"

namespace SkyrimVR_Korvane {
namespace {

TEST(ProductionRuntime, SpawnDetachedRunsTheBodyOnAnotherThread) {
    std::promise<std::thread::id> ran_on;
    std::future<std::thread::id> result = ran_on.get_future();
    SpawnDetached([&ran_on] { ran_on.set_value(std::this_thread::get_id()); });
    EXPECT_NE(result.get(), std::this_thread::get_id());
}

// A fault in one worker ends that worker only: the exception leaves one line in the diagnostic
// log, the thread ends, and the others (and the game) go on.
TEST(GuardedWorkers, AnExceptionEndsItsOwnThreadWithOneLogLine) {
    testing::LogCapture log;
    VirtualRuntime runtime;
    ScopedRuntime useVirtualTime{runtime};
    std::atomic<int> steps{0};
    SpawnDetached([] { throw std::runtime_error("the world was not there"); });
    SpawnDetached([] { throw 42; });
    SpawnDetached([&steps] {
        for (int step = 0; step < 3; ++step) {
            SleepMilliseconds(100);
            steps.fetch_add(1);
        }
    });
    runtime.AdvanceBy(1000);

    EXPECT_EQ(steps.load(), 3);
    EXPECT_EQ(runtime.LiveThreads(), 0u);
    std::vector<std::string> lines = log.Lines();
    std::sort(lines.begin(), lines.end());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].ends_with("A worker thread ended on an exception of unknown type."))
        << lines[0];
    EXPECT_TRUE(
        lines[1].ends_with("A worker thread ended on an exception: the world was not there"))
        << lines[1];
}

struct DrawRange {
    int32_t low;
    int32_t high;
};

TEST(ProductionRuntime, RandomDrawsStayInsideTheClosedRange) {
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    const DrawRange ranges[] = {{0, 10}, {0, 1},       {5, 5},       {-10, -3},
                                {-1, 1}, {kMin, kMin}, {kMax, kMax}, {kMin, kMax}};
    for (const DrawRange& range : ranges) {
        SCOPED_TRACE(::testing::Message() << "[" << range.low << ", " << range.high << "]");
        for (int draw = 0; draw < 300; ++draw) {
            const int32_t value = RandomInRange(range.low, range.high);
            ASSERT_GE(value, range.low);
            ASSERT_LE(value, range.high);
        }
    }
}

// Both ends of a closed range come up: a half-open draw would never give the high end, and the
// one-in-eleven and one-in-two chances hang on exactly that end.
TEST(ProductionRuntime, RandomDrawsReachEveryValueOfSmallRanges) {
    const DrawRange ranges[] = {{0, 1}, {0, 10}, {-3, 2}};
    for (const DrawRange& range : ranges) {
        SCOPED_TRACE(::testing::Message() << "[" << range.low << ", " << range.high << "]");
        std::set<int32_t> seen;
        for (int draw = 0; draw < 3000; ++draw) {
            seen.insert(RandomInRange(range.low, range.high));
        }
        EXPECT_EQ(seen.size(), static_cast<size_t>(range.high - range.low + 1));
    }
}

TEST(ProductionRuntime, LocalNowMatchesTheSystemClockInLocalTime) {
    // Bounds read from the clock the runtime reads: std::time reads a coarser clock that may
    // still show the last second when the runtime's clock has passed into the next one.
    const auto WholeSecondsNow = [] {
        return std::chrono::system_clock::to_time_t(
            std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
    };
    const std::time_t before = WholeSecondsNow();
    const LocalTimestamp stamp = LocalNow();
    const std::time_t after = WholeSecondsNow();

    std::tm calendar = stamp.calendar;
    calendar.tm_isdst = -1;
    const std::time_t reading = std::mktime(&calendar);
    EXPECT_GE(reading, before);
    EXPECT_LE(reading, after);
    EXPECT_GE(stamp.milliseconds, 0);
    EXPECT_LE(stamp.milliseconds, 999);
}

// Many threads read local time at once, as the effect log lines do; the sanitizers watch for
// a shared conversion buffer.
TEST(ProductionRuntime, LocalNowFromManyThreadsAtOnce) {
    std::vector<std::thread> readers;
    std::atomic<int> sane{0};
    for (int reader = 0; reader < 8; ++reader) {
        readers.emplace_back([&sane] {
            for (int read = 0; read < 200; ++read) {
                const LocalTimestamp stamp = LocalNow();
                if (stamp.calendar.tm_year >= 120 && stamp.milliseconds >= 0 &&
                    stamp.milliseconds <= 999) {
                    ++sane;
                }
            }
        });
    }
    for (std::thread& reader : readers) {
        reader.join();
    }
    EXPECT_EQ(sane.load(), 8 * 200);
}

TEST(RuntimeInstallation, InstalledRuntimeServesTheShorthandsUntilRemoved) {
    Runtime& production = CurrentRuntime();
    VirtualRuntime virtual_runtime;
    {
        ScopedRuntime installed(virtual_runtime);
        EXPECT_EQ(&CurrentRuntime(), &virtual_runtime);
        virtual_runtime.AdvanceBy(25);
        EXPECT_EQ(MonotonicMilliseconds(), 25);
        virtual_runtime.ScriptRandomDraws({7});
        EXPECT_EQ(RandomInRange(0, 10), 7);
    }
    EXPECT_EQ(&CurrentRuntime(), &production);

    InstallRuntime(&virtual_runtime);
    EXPECT_EQ(&CurrentRuntime(), &virtual_runtime);
    InstallRuntime(nullptr);
    EXPECT_EQ(&CurrentRuntime(), &production);
}

TEST(RuntimeInstallation, NestedScopesPutBackTheOuterRuntime) {
    Runtime& production = CurrentRuntime();
    VirtualRuntime outer;
    VirtualRuntime inner;
    {
        ScopedRuntime outer_scope(outer);
        {
            ScopedRuntime inner_scope(inner);
            EXPECT_EQ(&CurrentRuntime(), &inner);
        }
        EXPECT_EQ(&CurrentRuntime(), &outer);
    }
    EXPECT_EQ(&CurrentRuntime(), &production);
}

// The system refuses a thread (a capped address space, a full process): the occurrence is
// dropped with one line, and nothing throws into the event sink or hook that asked.
class RefusingRuntime final : public VirtualRuntime {
public:
    void SpawnDetached(std::function<void()>) override {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
};

TEST(PluginThreads, AThreadTheSystemRefusesDropsItsOccurrenceWithOneLine) {
    testing::LogCapture log;
    RefusingRuntime runtime;
    ScopedRuntime useRefusingRuntime{runtime};
    bool ran = false;
    EXPECT_NO_THROW(SpawnDetached([&ran] { ran = true; }));
    EXPECT_FALSE(ran);
    EXPECT_EQ(RunningPluginThreads(), 0);
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("A thread could not be started"), std::string::npos) << lines[0];
}

// Thousands of occurrences in a burst (a menu opened and closed in a loop) run at most the bound
// at once; the rest are dropped with one line per burst, and the next burst may start again.
TEST(PluginThreads, ABurstBeyondTheBoundRunsTheBoundAndLogsOneLine) {
    testing::LogCapture log;
    for (int burst = 1; burst <= 2; ++burst) {
        SCOPED_TRACE(burst);
        std::promise<void> release;
        std::shared_future<void> go = release.get_future().share();
        std::atomic<int> started{0};
        for (int i = 0; i < kMaxPluginThreads + 200; ++i) {
            SpawnDetached([&started, go] {
                started.fetch_add(1);
                go.wait();
            });
        }
        EXPECT_EQ(RunningPluginThreads(), kMaxPluginThreads);
        release.set_value();
        while (RunningPluginThreads() > 0) {
            std::this_thread::yield();
        }
        EXPECT_EQ(started.load(), kMaxPluginThreads);
        size_t dropped = 0;
        for (const std::string& line : log.Lines()) {
            dropped += line.find("occurrences beyond them are dropped") != std::string::npos;
        }
        EXPECT_EQ(dropped, static_cast<size_t>(burst));
    }
}

}  // namespace
}  // namespace SkyrimVR_Korvane
