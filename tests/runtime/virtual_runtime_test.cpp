/*
 * Pins down how a VirtualRuntime behaves when its clock is moved by AdvanceBy instead of by real
 * waiting. The fixture installs the runtime, so thread bodies reach it through the shorthands, and
 * each recording thread adds its name and the virtual time to a shared Timeline that is compared
 * with exact expected steps. Tests start threads, let them settle through WaitUntilQuiet or
 * AdvanceBy, and read the results after that call returns. The later tests build runtimes of their
 * own to check scripted random draws, calendar arithmetic, teardown, and exceptions that end the
 * process.
 */
#include "runtime/virtual_runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace SkyrimVR_Korvane {
namespace {

// One thing a thread did, and the virtual time it did it at.
struct Step {
    std::string who;
    int64_t at;
    // Name and time both count, so comparing two step lists checks the order, the thread and the
    // exact millisecond at once.
    bool operator==(const Step&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Step. A
// failed comparison then prints "ten@10" instead of raw bytes.
void PrintTo(const Step& step, std::ostream* out) {
    *out << step.who << "@" << step.at;
}

// The record shared by the sleeping threads and the test thread; the mutex guards every access to
// the list.
class Timeline {
public:
    void Record(std::string who) {
        // The clock is read before the lock is taken, so mutex_ is not held during a call into the
        // runtime. List position comes from the order of taking the lock, not from the time
        // stored.
        const int64_t at = MonotonicMilliseconds();
        std::lock_guard lock(mutex_);
        steps_.push_back({std::move(who), at});
    }
    // Hands out a copy, so a test can go on comparing it while loops add further steps.
    std::vector<Step> Steps() const {
        std::lock_guard lock(mutex_);
        return steps_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Step> steps_;
};

// The plugin reaches the runtime only through the shorthands, so the threads here do too.
class VirtualRuntimeTest : public ::testing::Test {
protected:
    // A thread that sleeps `milliseconds` once, records, and ends.
    void StartSleeper(std::string who, int64_t milliseconds) {
        // The name is captured by value because the thread outlives this call; the fixture is
        // captured by pointer and must outlive the thread.
        runtime.SpawnDetached([this, who, milliseconds] {
            SleepMilliseconds(milliseconds);
            timeline.Record(who);
        });
    }
    // A thread that sleeps `period` and records, for ever, like the plugin's monitors.
    void StartLoop(std::string who, int64_t period) {
        // The first record comes at one full period, not at 0. The body never returns, so such a
        // thread stays in LiveThreads until the runtime is destroyed.
        runtime.SpawnDetached([this, who, period] {
            for (;;) {
                SleepMilliseconds(period);
                timeline.Record(who);
            }
        });
    }

    // Declared in this order so that the runtime is uninstalled, then destroyed (parking the
    // endless loops), before the timeline they write to goes away.
    Timeline timeline;
    VirtualRuntime runtime;
    ScopedRuntime installed{runtime};
};

TEST_F(VirtualRuntimeTest, WakesSleepersInDeadlineOrderAndCountsThreadsThatEnd) {
    StartSleeper("fifty", 50);
    StartSleeper("ten", 10);
    StartSleeper("thirty", 30);
    // Without this wait the counts below could be read before the three threads have reached their
    // sleep.
    runtime.WaitUntilQuiet();
    EXPECT_EQ(runtime.LiveThreads(), 3u);
    EXPECT_EQ(runtime.SleepingThreads(), 3u);

    runtime.AdvanceBy(100);

    EXPECT_EQ(timeline.Steps(), (std::vector<Step>{{"ten", 10}, {"thirty", 30}, {"fifty", 50}}));
    // The last sleeper wakes at 50, yet the clock goes on to the end of the requested window.
    EXPECT_EQ(runtime.Now(), 100);
    EXPECT_EQ(runtime.LiveThreads(), 0u);
    EXPECT_EQ(runtime.SleepingThreads(), 0u);
}

TEST_F(VirtualRuntimeTest, SleepersWithTheSameDeadlineAllWakeInTheOrderTheySlept) {
    std::vector<Step> expected;
    for (int sleeper = 0; sleeper < 20; ++sleeper) {
        // 7 and 20 share no factor, so the 20 names are all different and come as 0, 7, 14, 1, 8
        // and so on. Waking in name order would therefore not match the expected list.
        const std::string who = "sleeper" + std::to_string((sleeper * 7) % 20);
        StartSleeper(who, 40);
        runtime.WaitUntilQuiet();  // fixes the order of going to sleep
        expected.push_back({who, 40});
    }

    // One millisecond short of the shared deadline: nobody may wake yet. The next advance, of 1,
    // reaches 40 exactly, and a deadline equal to the new time counts as due.
    runtime.AdvanceBy(39);
    EXPECT_TRUE(timeline.Steps().empty());
    EXPECT_EQ(runtime.SleepingThreads(), 20u);

    runtime.AdvanceBy(1);
    EXPECT_EQ(timeline.Steps(), expected);
    EXPECT_EQ(runtime.LiveThreads(), 0u);
}

// The parent wakes at 10 and starts the child, whose 5 ms run from 10 and end at 15. The parent's
// second sleep runs from 10 to 30. All of it falls inside one advance to 40, so threads and
// deadlines created on the way must be picked up too.
TEST_F(VirtualRuntimeTest, AThreadSpawnedByASleeperTakesItsTurnInTheSameAdvance) {
    runtime.SpawnDetached([this] {
        SleepMilliseconds(10);
        SpawnDetached([this] {
            SleepMilliseconds(5);
            timeline.Record("child");
        });
        timeline.Record("parent");
        SleepMilliseconds(20);
        timeline.Record("parent again");
    });

    runtime.AdvanceBy(40);

    EXPECT_EQ(timeline.Steps(),
              (std::vector<Step>{{"parent", 10}, {"child", 15}, {"parent again", 30}}));
    EXPECT_EQ(runtime.LiveThreads(), 0u);
}

TEST_F(VirtualRuntimeTest, ALoopThatSleepsAgainInsideTheWindowRunsAtEachPeriod) {
    StartLoop("loop", 30);

    // Wakes fall at 30, 60 and 90; the next deadline, 120, lies past the window and stays pending.
    runtime.AdvanceBy(100);
    EXPECT_EQ(timeline.Steps(), (std::vector<Step>{{"loop", 30}, {"loop", 60}, {"loop", 90}}));
    EXPECT_EQ(runtime.Now(), 100);

    // From 100 to 120: the loop's sleep kept its deadline across the two advances, so 20 ms are
    // enough for a period of 30.
    runtime.AdvanceBy(20);
    EXPECT_EQ(timeline.Steps().back(), (Step{"loop", 120}));
    EXPECT_EQ(timeline.Steps().size(), 4u);
    EXPECT_EQ(runtime.SleepingThreads(), 1u);
}

// At 90 both loops are due; the 45 ms loop went to sleep (at 45) before the 30 ms loop (at 60).
TEST_F(VirtualRuntimeTest, LoopsDueTogetherWakeInTheOrderTheyWentToSleep) {
    // No WaitUntilQuiet is needed between the two starts: the first deadlines, 30 and 45, differ,
    // so it does not matter which loop falls asleep first at 0.
    StartLoop("a", 30);
    StartLoop("b", 45);

    runtime.AdvanceBy(90);

    EXPECT_EQ(timeline.Steps(),
              (std::vector<Step>{{"a", 30}, {"b", 45}, {"a", 60}, {"b", 90}, {"a", 90}}));
}

TEST_F(VirtualRuntimeTest, ManyLoopsEachRunExactlyOnTheirPeriods) {
    // The last three periods sit around the end of the window: 999 and 1000 run once, the latter
    // on the very last millisecond, and 1001 not at all, which makes its expected list empty.
    const int64_t periods[] = {7, 13, 30, 45, 100, 250, 999, 1000, 1001};
    for (int64_t period : periods) {
        StartLoop(std::to_string(period), period);
    }

    runtime.AdvanceBy(1000);

    const std::vector<Step> steps = timeline.Steps();
    // Only the times are compared here, not the names: loops can be due together, as 7 and 13 are
    // at 91, and the test does not fix who goes first.
    for (size_t index = 1; index < steps.size(); ++index) {
        EXPECT_LE(steps[index - 1].at, steps[index].at) << "at step " << index;
    }
    for (int64_t period : periods) {
        SCOPED_TRACE("period " + std::to_string(period));
        std::vector<int64_t> times;
        for (const Step& step : steps) {
            if (step.who == std::to_string(period)) {
                times.push_back(step.at);
            }
        }
        std::vector<int64_t> expected;
        // Multiples of the period up to and including 1000; for 250 that is 250, 500, 750 and
        // 1000.
        for (int64_t at = period; at <= 1000; at += period) {
            expected.push_back(at);
        }
        EXPECT_EQ(times, expected);
    }
}

// The thread yields a while before it sleeps, so it is still running when AdvanceBy starts;
// were it not waited for, it would sleep from 10 and miss this advance.
TEST_F(VirtualRuntimeTest, AdvanceWaitsForThreadsStillStartingBeforeMovingTime) {
    runtime.SpawnDetached([this] {
        for (int pass = 0; pass < 2000; ++pass) {
            std::this_thread::yield();
        }
        SleepMilliseconds(10);
        timeline.Record("late starter");
    });
    runtime.AdvanceBy(10);
    EXPECT_EQ(timeline.Steps(), (std::vector<Step>{{"late starter", 10}}));
}

// The sleeper due at 10 must stay asleep, while the running thread and the four children it starts
// must all finish before the call returns.
TEST_F(VirtualRuntimeTest, AdvanceByZeroWakesNothingButWaitsForRunningThreads) {
    StartSleeper("later", 10);
    std::atomic<int> finished{0};
    runtime.SpawnDetached([&finished] {
        for (int child = 0; child < 4; ++child) {
            SpawnDetached([&finished] { ++finished; });
        }
        ++finished;
    });

    runtime.AdvanceBy(0);

    // Four children and their parent. The parent counts itself last, so waiting for the children
    // alone would not be enough.
    EXPECT_EQ(finished.load(), 5);
    EXPECT_TRUE(timeline.Steps().empty());
    EXPECT_EQ(runtime.Now(), 0);
    EXPECT_EQ(runtime.LiveThreads(), 1u);
    EXPECT_EQ(runtime.SleepingThreads(), 1u);
}

// A captured object whose destructor takes a while: it must be gone by the time the thread
// counts as ended, or a test could tear down what that destructor still uses.
TEST_F(VirtualRuntimeTest, WhatAThreadBodyCapturedIsGoneOnceItCountsAsEnded) {
    std::atomic<bool> released{false};
    // The deleter yields many times before it sets the flag, which widens the gap in which a
    // thread counted as ended too early would be noticed.
    auto token = std::shared_ptr<int>(new int(1), [&released](int* value) {
        for (int pass = 0; pass < 2000; ++pass) {
            std::this_thread::yield();
        }
        delete value;
        released = true;
    });
    // Moved in, not copied: the body then holds the last reference. A copy left in the test would
    // keep the value alive and released would stay false.
    runtime.SpawnDetached([token = std::move(token)] { SleepMilliseconds(5); });

    runtime.AdvanceBy(5);

    EXPECT_EQ(runtime.LiveThreads(), 0u);
    EXPECT_TRUE(released.load());
}

TEST_F(VirtualRuntimeTest, MisuseFromTheWrongThreadIsRefused) {
    // The test thread is the one that moves the clock, so a real sleep here would wait on itself.
    // Zero and negative sleeps have nothing to wait for and simply return.
    EXPECT_THROW(runtime.SleepFor(10), std::logic_error);
    EXPECT_NO_THROW(runtime.SleepFor(0));
    EXPECT_NO_THROW(runtime.SleepFor(-5));
    EXPECT_THROW(runtime.AdvanceBy(-1), std::logic_error);

    std::atomic<int> refused{0};
    // Moving time or waiting for quiet from a runtime thread would mean waiting for itself to
    // sleep. Both refusals are caught inside the body, since an exception that leaves it ends the
    // process.
    runtime.SpawnDetached([this, &refused] {
        try {
            runtime.AdvanceBy(10);
        } catch (const std::logic_error&) {
            ++refused;
        }
        try {
            runtime.WaitUntilQuiet();
        } catch (const std::logic_error&) {
            ++refused;
        }
    });
    runtime.WaitUntilQuiet();
    EXPECT_EQ(refused.load(), 2);
    EXPECT_EQ(runtime.Now(), 0);
}

TEST(VirtualRuntimeRandom, ScriptedDrawsComeFirstInOrder) {
    VirtualRuntime runtime;
    ScopedRuntime installed(runtime);
    runtime.ScriptRandomDraws({3, 0, 10});
    // A second call adds to the end of the script and does not replace it, so four values are
    // waiting.
    runtime.ScriptRandomDraws({-2});
    EXPECT_EQ(runtime.ScriptedDrawsLeft(), 4u);

    EXPECT_EQ(RandomInRange(0, 10), 3);
    EXPECT_EQ(RandomInRange(0, 10), 0);
    // Threads the runtime starts draw from the same script.
    std::atomic<int32_t> drawn_on_thread{-100};
    // The thread takes the third value, 10. The starting -100 lies outside the range, so a thread
    // that never drew would show up.
    runtime.SpawnDetached([&drawn_on_thread] { drawn_on_thread = RandomInRange(0, 10); });
    runtime.WaitUntilQuiet();
    EXPECT_EQ(drawn_on_thread.load(), 10);
    EXPECT_EQ(RandomInRange(-5, 5), -2);
    EXPECT_EQ(runtime.ScriptedDrawsLeft(), 0u);
}

// Two runtimes with the same script and the same calls must give the same values after the script
// runs out; a draw that differed between runs would make tests unrepeatable.
TEST(VirtualRuntimeRandom, DrawsPastTheScriptAreInRangeAndRepeatable) {
    VirtualRuntime first;
    VirtualRuntime second;
    first.ScriptRandomDraws({1});
    second.ScriptRandomDraws({1});
    EXPECT_EQ(first.RandomInRange(0, 1), 1);
    EXPECT_EQ(second.RandomInRange(0, 1), 1);
    for (int draw = 0; draw < 50; ++draw) {
        const int32_t value = first.RandomInRange(-3, 12);
        EXPECT_GE(value, -3);
        EXPECT_LE(value, 12);
        EXPECT_EQ(second.RandomInRange(-3, 12), value) << "draw " << draw;
    }
}

TEST(VirtualRuntimeRandom, ScriptedValueOutsideTheRequestedRangeIsATestError) {
    struct Case {
        int32_t scripted;
        int32_t low;
        int32_t high;
    };
    // One step above and below a range, plus a range of the single value 1, to catch bounds that
    // are off by one.
    const Case cases[] = {{11, 0, 10}, {-1, 0, 10}, {0, 1, 1}, {2, 0, 1}};
    for (const Case& each : cases) {
        SCOPED_TRACE(::testing::Message()
                     << each.scripted << " in [" << each.low << ", " << each.high << "]");
        VirtualRuntime runtime;
        runtime.ScriptRandomDraws({each.scripted});
        EXPECT_THROW(runtime.RandomInRange(each.low, each.high), std::logic_error);
        // The refused value is used up all the same, so it does not come back on the next draw.
        EXPECT_EQ(runtime.ScriptedDrawsLeft(), 0u);
    }
    VirtualRuntime runtime;
    // With no script at all, a low end above the high end is refused as well.
    EXPECT_THROW(runtime.RandomInRange(5, 4), std::logic_error);
}

// Takes the year and month as people write them and stores them as std::tm counts them: years from
// 1900, months from 0, so January 2026 becomes 126 and 0. Nothing is normalised; second 60 goes
// through as given.
LocalTimestamp Stamp(int year, int month, int day, int hour, int minute, int second,
                     int milliseconds) {
    LocalTimestamp stamp;
    stamp.calendar.tm_year = year - 1900;
    stamp.calendar.tm_mon = month - 1;
    stamp.calendar.tm_mday = day;
    stamp.calendar.tm_hour = hour;
    stamp.calendar.tm_min = minute;
    stamp.calendar.tm_sec = second;
    stamp.milliseconds = milliseconds;
    return stamp;
}

// The reverse of Stamp, adding back 1900 and 1. The usual result is 23 characters, well inside the
// buffer.
std::string Format(const LocalTimestamp& stamp) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d",
                  stamp.calendar.tm_year + 1900, stamp.calendar.tm_mon + 1, stamp.calendar.tm_mday,
                  stamp.calendar.tm_hour, stamp.calendar.tm_min, stamp.calendar.tm_sec,
                  stamp.milliseconds);
    return text;
}

TEST(VirtualRuntimeLocalTime, StartsOnTheFirstOfJanuary2026AndFollowsVirtualTime) {
    VirtualRuntime runtime;
    EXPECT_EQ(Format(runtime.LocalNow()), "2026-01-01 00:00:00.000");
    runtime.AdvanceBy(1500);
    EXPECT_EQ(Format(runtime.LocalNow()), "2026-01-01 00:00:01.500");
    // Taking off the 1500 ms already spent brings the total to 3,659,999 ms, which is one hour and
    // 59.999 seconds.
    runtime.AdvanceBy(3'600'000 - 1500 + 59'999);
    EXPECT_EQ(Format(runtime.LocalNow()), "2026-01-01 01:00:59.999");
}

TEST(VirtualRuntimeLocalTime, MillisecondsCarryIntoEveryLargerField) {
    struct Case {
        LocalTimestamp start;
        int64_t advance;
        const char* expected;
    };
    // In the second case 800 + 250 makes 1050 ms, so 50 stay and one second carries through to the
    // year. 2028 is a leap year and 2027 is not. In the sixth, second 60 rolls over to the next
    // day and 1500 ms add 1.5 s. The last product needs LL: 31,536,000,000 does not fit in 32
    // bits.
    const Case cases[] = {
        {Stamp(2026, 1, 1, 0, 0, 59, 999), 1, "2026-01-01 00:01:00.000"},
        {Stamp(2026, 12, 31, 23, 59, 59, 800), 250, "2027-01-01 00:00:00.050"},
        {Stamp(2028, 2, 28, 23, 59, 59, 999), 1, "2028-02-29 00:00:00.000"},
        {Stamp(2027, 2, 28, 23, 59, 59, 999), 1, "2027-03-01 00:00:00.000"},
        // The night clocks change in much of Europe: virtual local time does not jump.
        {Stamp(2026, 3, 29, 1, 59, 59, 500), 1000, "2026-03-29 02:00:00.500"},
        // Out-of-range fields in the start are carried too.
        {Stamp(2026, 1, 31, 23, 59, 60, 1500), 0, "2026-02-01 00:00:01.500"},
        {Stamp(2026, 1, 1, 0, 0, 0, 0), 86'400'000LL * 365, "2027-01-01 00:00:00.000"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(Format(each.start) + " + " + std::to_string(each.advance) + " ms");
        VirtualRuntime runtime;
        runtime.SetLocalTime(each.start);
        runtime.AdvanceBy(each.advance);
        EXPECT_EQ(Format(runtime.LocalNow()), each.expected);
    }
}

// The 5000 ms that passed before SetLocalTime must not be added to the new start; only the 10
// after it count.
TEST(VirtualRuntimeLocalTime, CountsFromTheMomentTheStartIsSet) {
    VirtualRuntime runtime;
    runtime.AdvanceBy(5000);
    runtime.SetLocalTime(Stamp(2025, 6, 15, 12, 30, 0, 0));
    EXPECT_EQ(Format(runtime.LocalNow()), "2025-06-15 12:30:00.000");
    runtime.AdvanceBy(10);
    EXPECT_EQ(Format(runtime.LocalNow()), "2025-06-15 12:30:00.010");
}

// A plugin thread started in virtual time (a link thread, a monitor) goes on sleeping in
// virtual time after the test that installed the runtime has put production back.
TEST(VirtualRuntimeTeardown, SpawnedThreadsKeepTheirRuntimeWhenProductionIsRestored) {
    VirtualRuntime runtime;
    std::atomic<int> passes{0};
    {
        ScopedRuntime scope(runtime);
        SpawnDetached([&passes] {
            for (;;) {
                SleepMilliseconds(10);
                ++passes;
            }
        });
        // Lets the thread fall asleep at 0 while the runtime is still installed. Its later sleeps
        // begin after production is back, and must still go to the virtual clock.
        runtime.WaitUntilQuiet();
    }
    runtime.AdvanceBy(30);
    EXPECT_EQ(passes.load(), 3);
    EXPECT_EQ(&CurrentRuntime() == &runtime, false);
}

TEST(VirtualRuntimeTeardown, DestroyingTheRuntimeParksThreadsStillAsleep) {
    auto runtime = std::make_unique<VirtualRuntime>();
    std::atomic<int> passes{0};
    for (int loop = 0; loop < 3; ++loop) {
        // Nothing is installed here, so the body calls the runtime directly. It holds a reference
        // to the object, not to the unique_ptr that the test resets.
        runtime->SpawnDetached([&clock = *runtime, &passes] {
            for (;;) {
                clock.SleepFor(10);
                ++passes;
            }
        });
    }
    runtime->AdvanceBy(35);
    // Three loops, each waking at 10, 20 and 30; the next deadline, 40, is past 35.
    EXPECT_EQ(passes.load(), 9);

    runtime.reset();
    // Were a sleeper let go here, it would call into the freed runtime (the sanitizers watch).
    EXPECT_EQ(passes.load(), 9);
}

// A thread still running when the runtime goes is waited for until it sleeps, so it never
// calls into a destroyed runtime.
TEST(VirtualRuntimeTeardown, DestructionWaitsForARunningThreadToSleep) {
    auto runtime = std::make_unique<VirtualRuntime>();
    std::atomic<bool> go{false};
    std::atomic<int> started_sleeping{0};
    runtime->SpawnDetached([&clock = *runtime, &go, &started_sleeping] {
        // Spins until the test is ready to destroy the runtime, so the thread is surely awake
        // until then. The calls that follow keep it using the runtime while destruction may
        // already have begun.
        while (!go.load()) {
        }
        for (int pass = 0; pass < 1000; ++pass) {
            clock.MonotonicMilliseconds();
        }
        ++started_sleeping;
        clock.SleepFor(10);
    });
    go = true;
    runtime.reset();
    // Already 1 when reset returns, so destruction let the thread get as far as its sleep.
    EXPECT_EQ(started_sleeping.load(), 1);
}

TEST(VirtualRuntimeDeathTest, AnExceptionLeavingAThreadBodyEndsTheProcessWithItsMessage) {
    // The threadsafe style runs the test binary anew for the child, which suits a statement that
    // starts threads better than a plain fork. The runtime is built inside the statement, so its
    // threads belong to the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            VirtualRuntime runtime;
            runtime.SpawnDetached([] { throw std::runtime_error("monitor pass failed"); });
            runtime.AdvanceBy(10);
        },
        "monitor pass failed");
}

// The same mistake that throws to the caller on the test thread has no caller here: the exception
// leaves the thread body and ends the process. The brackets in the pattern are escaped because it
// is a regular expression.
TEST(VirtualRuntimeDeathTest, AnOutOfRangeScriptedDrawOnARuntimeThreadEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            VirtualRuntime runtime;
            ScopedRuntime installed(runtime);
            runtime.ScriptRandomDraws({42});
            runtime.SpawnDetached([] { RandomInRange(0, 10); });
            runtime.AdvanceBy(10);
        },
        "scripted random draw 42 is outside the requested range \\[0, 10\\]");
}

}  // namespace
}  // namespace SkyrimVR_Korvane
