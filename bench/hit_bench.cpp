// What a hit costs: from a hit event raised on the host's thread to the request's bytes received
// by a loopback player service (p50 and p99 over many hits), beside a raw send of the same bytes
// through a connection of its own in the same run; and the hit sink's own cost on the calling
// thread, for a sword blow that is played and for a hit the tree drops at once.
//
// The world is the simulated host's: the player at the origin, a swordsman at its left. The
// sword's description is the service's own, cached as the start-up fetch would leave it. Head
// draws always miss, so every hit sends exactly one request. The link thread runs, as in the game:
// the hit hands its request over and wakes it, and it writes the bytes; the raw connection is
// pumped by the measuring thread itself.
//
// Beside them, the pieces the hit's way adds to a raw send, in the same run: a raw send of the same
// bytes made by a thread that sleeps on the link thread's semaphore until this thread wakes it (a
// hand-off with none of the plugin's work), the wake-up of such a sleeping thread alone, and, for
// the raw sends, how often the service's thread ran on the sending thread's processor (woken
// there, it starts without crossing to another one).

#include <benchmark/benchmark.h>
#include <sched.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "combat/hit_events.h"
#include "host/host_context.h"
#include "link/effect_cache.h"
#include "link/effect_description.h"
#include "link/effect_json.h"
#include "link/service_link.h"
#include "link/websocket_client.h"
#include "runtime/diagnostic_log.h"
#include "runtime/platform.h"
#include "runtime/runtime.h"
#include "sim/host/sim_world.h"
#include "sim/service/effect_library.h"
#include "sim/service/player_service.h"

namespace SkyrimVR_Korvane {
namespace {

using Clock = std::chrono::steady_clock;

constexpr FormId kAttacker = 0x000A2C94;
constexpr FormId kSword = 0x00012EB7;
constexpr const char* kEffectName = "MeleeSwordLeft";
constexpr auto kArrivalTimeout = std::chrono::seconds(5);
constexpr int64_t kSinkBatch = 256;

// The production runtime, except that every draw gives the lowest value: no head hits.
class NoHeadHitsRuntime final : public Runtime {
public:
    explicit NoHeadHitsRuntime(Runtime& wrapped) : wrapped_(wrapped) {}
    void SpawnDetached(std::function<void()> body) override {
        wrapped_.SpawnDetached(std::move(body));
    }
    void SleepFor(int64_t milliseconds) override { wrapped_.SleepFor(milliseconds); }
    int64_t MonotonicMilliseconds() override { return wrapped_.MonotonicMilliseconds(); }
    int32_t RandomInRange(int32_t low, int32_t) override { return low; }
    LocalTimestamp LocalNow() override { return wrapped_.LocalNow(); }

private:
    Runtime& wrapped_;
};

struct BenchSetup {
    explicit BenchSetup(sim::EffectLibrary library) : service(std::move(library)) {}

    sim::SimWorld world;
    ScopedGameHost useWorld{world};
    sim::PlayerService service;
    std::unique_ptr<WebSocketClient> raw;
    std::string logPath;
    std::string requestText;  // the exact envelope the first hit sent
    std::string requestBody;  // what every hit sends in it
    std::atomic<uint64_t> received{0};
    std::atomic<uint64_t> matching{0};
    std::atomic<int64_t> arrivalNanoseconds{0};
    std::atomic<int> arrivalProcessor{-1};  // where the service's thread saw the last arrival

    // The hand-off without the plugin: a thread of its own sleeps on the semaphore and, woken,
    // sends the request through a connection of its own.
    std::unique_ptr<WebSocketClient> handedOff;
    platform::WakeSemaphore handOffWake;
    std::atomic<bool> handOffStop{false};
    std::thread handOffThread;
};

BenchSetup* g_setup = nullptr;

int64_t Nanoseconds(Clock::time_point at) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
}

void RaiseSwordBlow(sim::SimWorld& world) {
    world.RaiseHit(sim::HitSpec{kPlayerFormId, kAttacker, kSword, 0});
}

// Pumps `pump` until the service has recorded more than `before` requests; the arrival time as
// the service's thread saw it, or -1 on timeout.
template <typename Pump>
int64_t WaitForArrival(BenchSetup& setup, uint64_t before, Pump pump) {
    const auto deadline = Clock::now() + kArrivalTimeout;
    while (setup.received.load(std::memory_order_acquire) <= before) {
        pump();
        if (Clock::now() > deadline) {
            return -1;
        }
    }
    return setup.arrivalNanoseconds.load(std::memory_order_acquire);
}

// Spins for `microseconds`, so that a thread woken next has had time to fall asleep.
void SpinFor(int64_t microseconds) {
    const auto until = Clock::now() + std::chrono::microseconds(microseconds);
    while (Clock::now() < until) {
    }
}

// The times of a benchmark's requests, from their start to their arrival, and those lost.
struct Arrivals {
    std::vector<double> microseconds;
    uint64_t lost = 0;

    // Times the iteration from `start` to `arrival` (nanoseconds on the clock's scale), or counts
    // it lost when `arrival` is -1; false when lost.
    bool Record(benchmark::State& state, Clock::time_point start, int64_t arrival) {
        if (arrival < 0) {
            ++lost;
            state.SetIterationTime(0);
            return false;
        }
        const double seconds = (arrival - Nanoseconds(start)) * 1e-9;
        state.SetIterationTime(seconds);
        microseconds.push_back(seconds * 1e6);
        return true;
    }
};

void ReportPercentiles(benchmark::State& state, Arrivals& arrivals) {
    std::vector<double>& microseconds = arrivals.microseconds;
    if (microseconds.empty()) {
        state.SkipWithError("nothing arrived");
        return;
    }
    std::sort(microseconds.begin(), microseconds.end());
    const auto at = [&](double fraction) {
        return microseconds[static_cast<size_t>(fraction * (microseconds.size() - 1))];
    };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    state.counters["samples"] = static_cast<double>(microseconds.size());
    state.counters["lost"] = static_cast<double>(arrivals.lost);
}

// A hit raised on this thread until its request's bytes are received by the service.
void BM_HitToService(benchmark::State& state) {
    BenchSetup& setup = *g_setup;
    Arrivals arrivals;
    for (auto _ : state) {
        const uint64_t before = setup.received.load();
        const auto start = Clock::now();
        RaiseSwordBlow(setup.world);
        arrivals.Record(state, start, WaitForArrival(setup, before, [] {}));
    }
    ReportPercentiles(state, arrivals);
}

// The same bytes sent raw through a connection of their own.
void BM_RawSendToService(benchmark::State& state) {
    BenchSetup& setup = *g_setup;
    WebSocketClient& raw = *setup.raw;
    Arrivals arrivals;
    const auto drain = [&raw] {
        raw.Poll();
        raw.Dispatch([](const std::string&) {});
    };
    uint64_t onSendersProcessor = 0;
    for (auto _ : state) {
        const uint64_t before = setup.received.load();
        const auto start = Clock::now();
        raw.SendText(setup.requestText);
        const int processor = sched_getcpu();
        if (!arrivals.Record(state, start, WaitForArrival(setup, before, [&raw] { raw.Poll(); }))) {
            continue;
        }
        onSendersProcessor += setup.arrivalProcessor.load() == processor ? 1 : 0;
        drain();
    }
    const size_t arrived = arrivals.microseconds.size();
    ReportPercentiles(state, arrivals);
    if (arrived > 0) {
        state.counters["service_on_senders_cpu"] =
            static_cast<double>(onSendersProcessor) / static_cast<double>(arrived);
    }
}

// The same bytes sent by a thread that was asleep on the link thread's semaphore and is woken
// to send them: what any hand-off to a sleeping thread costs before the plugin does anything.
void BM_HandedOffRawSendToService(benchmark::State& state) {
    BenchSetup& setup = *g_setup;
    Arrivals arrivals;
    for (auto _ : state) {
        const uint64_t before = setup.received.load();
        const auto start = Clock::now();
        setup.handOffWake.Release();
        arrivals.Record(state, start, WaitForArrival(setup, before, [] {}));
    }
    ReportPercentiles(state, arrivals);
}

// The wake-up alone: from the release of the semaphore to the sleeping thread running again,
// and what the release costs the thread that makes it.
void BM_WakeUpOfASleepingThread(benchmark::State& state) {
    platform::WakeSemaphore semaphore;
    std::atomic<int64_t> wokeAt{0};
    std::atomic<bool> stop{false};
    std::thread sleeper([&] {
        while (!stop.load()) {
            if (semaphore.TryAcquireFor(1000)) {
                wokeAt.store(Nanoseconds(Clock::now()), std::memory_order_release);
            }
        }
    });
    Arrivals wakeUps;
    std::vector<double> releases;
    for (auto _ : state) {
        SpinFor(50);
        const int64_t before = wokeAt.load();
        const auto start = Clock::now();
        semaphore.Release();
        releases.push_back((Nanoseconds(Clock::now()) - Nanoseconds(start)) * 1e-3);
        const auto deadline = start + kArrivalTimeout;
        while (wokeAt.load(std::memory_order_acquire) == before && Clock::now() < deadline) {
        }
        const int64_t woke = wokeAt.load();
        wakeUps.Record(state, start, woke == before ? -1 : woke);
    }
    stop.store(true);
    semaphore.Release();
    sleeper.join();
    ReportPercentiles(state, wakeUps);
    std::sort(releases.begin(), releases.end());
    if (!releases.empty()) {
        state.counters["release_p50_us"] = releases[releases.size() / 2];
    }
}

// The sink's cost on the calling thread: the whole decision, the log lines, the directed copy
// and the send, for a sword blow. Between batches, with the clock stopped, the service catches
// up so the connection's unsent bytes never near their cap.
void BM_HitSinkSwordBlow(benchmark::State& state) {
    BenchSetup& setup = *g_setup;
    OpenDiagnosticLogAt(setup.logPath);
    int64_t inBatch = 0;
    uint64_t sent = 0;
    const uint64_t before = setup.received.load();
    for (auto _ : state) {
        RaiseSwordBlow(setup.world);
        ++sent;
        if (++inBatch == kSinkBatch) {
            state.PauseTiming();
            WaitForArrival(setup, before + sent - 1, [] {});
            inBatch = 0;
            state.ResumeTiming();
        }
    }
    WaitForArrival(setup, before + sent - 1, [] {});
    state.counters["delivered"] =
        static_cast<double>(setup.received.load() - before) / static_cast<double>(sent);
}

// A hit the tree drops at once (someone else struck someone else): the sink's floor.
void BM_HitSinkIgnoredHit(benchmark::State& state) {
    BenchSetup& setup = *g_setup;
    for (auto _ : state) {
        setup.world.RaiseHit(sim::HitSpec{kAttacker, kAttacker, kSword, 0});
    }
}

BENCHMARK(BM_HitToService)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawSendToService)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HandedOffRawSendToService)
    ->UseManualTime()
    ->Iterations(2000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WakeUpOfASleepingThread)
    ->UseManualTime()
    ->Iterations(2000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HitSinkSwordBlow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HitSinkIgnoredHit)->Unit(benchmark::kNanosecond);

bool SetUp(BenchSetup& setup) {
    char folder[] = "/tmp/korvane-hit-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        std::perror("mkdtemp");
        return false;
    }
    setup.logPath = (std::filesystem::path(folder) / "SkyrimVR_KorvanePlugin.log").string();
    if (!OpenDiagnosticLogAt(setup.logPath)) {
        return false;
    }
    setup.world.PlacePlayer({0, 0, 0}, 0);
    setup.world.AddWeapon(kSword, 1);
    sim::ActorSpec swordsman;
    swordsman.rightHand = kSword;
    setup.world.PlaceActorAroundPlayer(kAttacker, 90, 100, 0, swordsman);
    InstallHitEvents(setup.world.EventSources());

    std::string error;
    if (!setup.service.Start(0, &error)) {
        std::fprintf(stderr, "the player service did not start: %s\n", error.c_str());
        return false;
    }
    setup.service.SetRequestObserver([&setup](const sim::ReceivedRequest& request) {
        setup.arrivalNanoseconds.store(Nanoseconds(Clock::now()), std::memory_order_release);
        setup.arrivalProcessor.store(sched_getcpu());
        if (!setup.requestBody.empty() && request.method == "play_effect_by_content" &&
            request.body == setup.requestBody) {
            setup.matching.fetch_add(1);
        }
        setup.received.fetch_add(1, std::memory_order_acq_rel);
    });
    ReplacePlayerServiceUrl(setup.service.Url());
    ConnectToPlayerService();
    setup.raw = WebSocketClient::Open(setup.service.Url());
    setup.handedOff = WebSocketClient::Open(setup.service.Url());
    if (!setup.raw || !setup.handedOff || !setup.service.WaitForConnections(3)) {
        std::fprintf(stderr, "could not open the three connections to the player service\n");
        return false;
    }
    const sim::EffectLibrary library = sim::EffectLibrary::FromFile(
        std::string(KORVANE_SOURCE_DIR) + "/sim/service/effect_library.json");
    StoreCachedEffect(ReadEffectDescription(*library.Find(kEffectName)));

    // One blow gives the exact bytes every hit sends, and the raw sends repeat.
    RaiseSwordBlow(setup.world);
    if (WaitForArrival(setup, 0, [] { PollLink(); }) < 0) {
        std::fprintf(stderr, "the first blow never arrived\n");
        return false;
    }
    const sim::ReceivedRequest first = setup.service.Requests().front();
    if (first.method != "play_effect_by_content" ||
        nlohmann::json::parse(first.body).value("name", "") != kEffectName) {
        std::fprintf(stderr, "the first blow sent something else: %s\n", first.text.c_str());
        return false;
    }
    setup.requestText = first.text;
    setup.requestBody = first.body;
    // From here on the link thread writes the plays' bytes and takes the answers.
    SpawnDetached(RunLinkThread);
    // The hand-off's own thread owns its connection from here on.
    setup.handOffThread = std::thread([&setup] {
        WebSocketClient& connection = *setup.handedOff;
        while (!setup.handOffStop.load()) {
            if (setup.handOffWake.TryAcquireFor(1000)) {
                connection.SendText(setup.requestText);
            }
            connection.Poll();
            connection.Dispatch([](const std::string&) {});
        }
    });
    return true;
}

}  // namespace
}  // namespace SkyrimVR_Korvane

int main(int argc, char** argv) {
    using namespace SkyrimVR_Korvane;
    benchmark::Initialize(&argc, argv);
    NoHeadHitsRuntime runtime(CurrentRuntime());
    ScopedRuntime useIt(runtime);
    BenchSetup setup(sim::EffectLibrary::FromFile(std::string(KORVANE_SOURCE_DIR) +
                                                  "/sim/service/effect_library.json"));
    g_setup = &setup;
    if (!SetUp(setup)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    setup.handOffStop.store(true);
    setup.handOffWake.Release();
    setup.handOffThread.join();
    std::printf(
        "\nRequests recorded by the service: %llu, of them carrying the blow's exact description: "
        "%llu\n",
        static_cast<unsigned long long>(setup.received.load()),
        static_cast<unsigned long long>(setup.matching.load()));
    return 0;
}
