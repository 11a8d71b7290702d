// The link thread as the tour drives it, on the production runtime against a loopback player
// service, in two measures:
//  - its own CPU time (its thread's CPU clock) per second of real time, and the playing thread's
//    beside it, while a game thread plays a directed effect three or ten times a second (the
//    tour's pace lies between) and while nothing plays: what the link costs the game's process;
//  - four threads playing 10 000 directed plays between them at 1 000 a second: how many never
//    reach the service.
// Each measure runs in a process of its own (the link is tried once per process).

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/effect_cache.h"
#include "link/effect_description.h"
#include "link/effect_playback.h"
#include "link/service_link.h"
#include "runtime/diagnostic_log.h"
#include "runtime/runtime.h"
#include "sim/service/player_service.h"

namespace SkyrimVR_Korvane {
namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kEffectName = "MeleeSwordRight";

// The production runtime, noting the CPU clock of every thread it starts.
class CpuNotingRuntime final : public Runtime {
public:
    explicit CpuNotingRuntime(Runtime& wrapped) : wrapped_(wrapped) {}
    void SpawnDetached(std::function<void()> body) override {
        wrapped_.SpawnDetached([this, body = std::move(body)] {
            clockid_t clock{};
            pthread_getcpuclockid(pthread_self(), &clock);
            {
                std::lock_guard<std::mutex> guard(lock_);
                clocks_.push_back(clock);
            }
            body();
        });
    }
    void SleepFor(int64_t milliseconds) override { wrapped_.SleepFor(milliseconds); }
    int64_t MonotonicMilliseconds() override { return wrapped_.MonotonicMilliseconds(); }
    int32_t RandomInRange(int32_t low, int32_t high) override {
        return wrapped_.RandomInRange(low, high);
    }
    LocalTimestamp LocalNow() override { return wrapped_.LocalNow(); }

    // CPU seconds of the threads started so far.
    double SpawnedCpuSeconds() {
        std::lock_guard<std::mutex> guard(lock_);
        double total = 0;
        for (const clockid_t clock : clocks_) {
            timespec now{};
            clock_gettime(clock, &now);
            total += static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
        }
        return total;
    }

private:
    Runtime& wrapped_;
    std::mutex lock_;
    std::vector<clockid_t> clocks_;
};

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

EffectDescription Sword() {
    EffectDescription sword;
    sword.name = sword.uuid = kEffectName;
    sword.tracks.resize(2);
    sword.tracks[0].motorIndices = {0, 1, 4, 5, 8};
    sword.tracks[1].actionType = ActionType::Electrical;
    sword.tracks[1].motorIndices = {0, 0, 100, 100};
    return sword;
}

// Connects the link to `service`, with the link thread running on `runtime`.
bool StartLink(sim::PlayerService& service, CpuNotingRuntime& runtime) {
    char folder[] = "/tmp/korvane-link-thread-XXXXXX";
    if (mkdtemp(folder) == nullptr || !service.Start(0)) {
        return false;
    }
    OpenDiagnosticLogAt(std::string(folder) + "/SkyrimVR_KorvanePlugin.log");
    ReplacePlayerServiceUrl(service.Url());
    ConnectToPlayerService();
    if (!service.WaitForConnections(1)) {
        return false;
    }
    StoreCachedEffect(Sword());
    ScopedRuntime scope(runtime);
    SpawnDetached(RunLinkThread);
    return true;
}

// The link thread's CPU per second over `seconds` of real time, with `playsPerSecond` directed
// plays from this thread.
int MeasureLinkThreadCpu(int playsPerSecond, int seconds) {
    CpuNotingRuntime runtime(CurrentRuntime());
    sim::PlayerService service;
    if (!StartLink(service, runtime)) {
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const double before = runtime.SpawnedCpuSeconds();
    const double playingBefore = ThreadCpuSeconds();
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    auto next = Clock::now();
    while (Clock::now() < end) {
        if (playsPerSecond > 0) {
            PlayEffectDirectional(FeltFeature::kBlows, kEffectName, 90.0f, 0.3f);
            next += std::chrono::microseconds(1000000 / playsPerSecond);
            std::this_thread::sleep_until(next);
        } else {
            std::this_thread::sleep_until(end);
        }
    }
    const double cpu = runtime.SpawnedCpuSeconds() - before;
    const double playing = ThreadCpuSeconds() - playingBefore;
    std::printf(
        "%2d plays a second: link thread %.3f ms CPU per second of real time, playing "
        "thread %.3f, together %.3f (%zu requests received)\n",
        playsPerSecond, cpu * 1e3 / seconds, playing * 1e3 / seconds,
        (cpu + playing) * 1e3 / seconds, service.Requests().size());
    return 0;
}

// Four threads, 2 500 directed plays each, 1 000 a second between them.
int MeasureLossesOfFourPlayers() {
    CpuNotingRuntime runtime(CurrentRuntime());
    sim::PlayerService service;
    std::atomic<uint64_t> directed{0};
    service.SetRequestObserver([&](const sim::ReceivedRequest& request) {
        directed += request.method == "play_effect_by_content" ? 1 : 0;
    });
    if (!StartLink(service, runtime)) {
        return 1;
    }
    constexpr int kThreads = 4;
    constexpr int kPlaysEach = 2500;
    const auto start = Clock::now() + std::chrono::milliseconds(100);
    std::vector<std::thread> players;
    for (int t = 0; t < kThreads; ++t) {
        players.emplace_back([t, start] {
            // Each thread plays every 4 ms, the four a millisecond apart.
            auto next = start + std::chrono::milliseconds(t);
            for (int i = 0; i < kPlaysEach; ++i) {
                std::this_thread::sleep_until(next);
                PlayEffectDirectional(FeltFeature::kBlows, kEffectName, 90.0f * t, 0.3f);
                next += std::chrono::milliseconds(4);
            }
        });
    }
    for (std::thread& player : players) {
        player.join();
    }
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (directed.load() < kThreads * kPlaysEach && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::printf("four threads, %d directed plays at 1000 a second: %llu lost\n",
                kThreads * kPlaysEach,
                static_cast<unsigned long long>(kThreads * kPlaysEach - directed.load()));
    return 0;
}

int InChild(int (*measure)(int, int), int playsPerSecond, int seconds) {
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        const int result = measure(playsPerSecond, seconds);
        std::fflush(stdout);
        std::_Exit(result);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

int LossesInChild(int, int) {
    return MeasureLossesOfFourPlayers();
}

// Google Benchmark runs the three measures once each, every one in a child process.
void BM_LinkThreadCpuIdle(benchmark::State& state) {
    for (auto _ : state) {
        InChild(MeasureLinkThreadCpu, 0, 5);
    }
}
void BM_LinkThreadCpuThreePlaysASecond(benchmark::State& state) {
    for (auto _ : state) {
        InChild(MeasureLinkThreadCpu, 3, 5);
    }
}
void BM_LinkThreadCpuTenPlaysASecond(benchmark::State& state) {
    for (auto _ : state) {
        InChild(MeasureLinkThreadCpu, 10, 5);
    }
}
void BM_FourPlayersAt1000ASecond(benchmark::State& state) {
    for (auto _ : state) {
        InChild(LossesInChild, 0, 0);
    }
}

BENCHMARK(BM_LinkThreadCpuIdle)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_LinkThreadCpuThreePlaysASecond)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_LinkThreadCpuTenPlaysASecond)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_FourPlayersAt1000ASecond)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace SkyrimVR_Korvane

BENCHMARK_MAIN();
