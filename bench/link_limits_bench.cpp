// The link's limits, each as a ratio within one run:
//  1. a send lost to a full queue returns in no more than one raw send of the same request on a
//     connection of its own (the sender drops it instead of waiting);
//  2. resident memory stays flat over 100 000 directed plays to a service that stopped reading;
//  3. a directed play of the largest description the link admits, beside the play of a common
//     three-track one: the bound on a description keeps it well under a millisecond;
//  4. resident memory stays flat over a million directed plays of names never played before
//     (a script playing ever-new names), the cache forgetting the oldest undescribed ones.
// Requests go to a simulated player service on loopback; the diagnostic log is a real file.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "link/effect_cache.h"
#include "link/effect_description.h"
#include "link/effect_json.h"
#include "link/effect_playback.h"
#include "link/service_link.h"
#include "link/websocket_client.h"
#include "runtime/diagnostic_log.h"
#include "sim/service/player_service.h"

namespace SkyrimVR_Korvane {
namespace {

constexpr int kRssPlays = 100000;
constexpr int kNewNamePlays = 1000000;

struct Setup {
    sim::PlayerService service;
    std::unique_ptr<WebSocketClient> raw;
    std::string logPath;
    std::string rawRequest;
};
Setup* g_setup = nullptr;

EffectTrack Track(ActionType type, std::vector<int32_t> indices) {
    EffectTrack track;
    track.actionType = type;
    track.intensityMode = IntensityMode::Fade;
    track.endTime = 110;
    track.startIntensity = 100;
    track.endIntensity = 60;
    track.motorIndices = std::move(indices);
    return track;
}

EffectDescription Common() {
    EffectDescription description;
    description.name = description.uuid = "MeleeSwordRight";
    description.tracks = {Track(ActionType::Shake, {0, 1, 4, 5, 8}),
                          Track(ActionType::Shake, {2, 3, 6, 7, 10, 11}),
                          Track(ActionType::Electrical, {0, 0, 100, 100})};
    return description;
}

// As large as a description read from the service may be: every bound reached at once.
EffectDescription Largest() {
    EffectDescription description;
    description.name = description.uuid = "Largest";
    description.name.resize(kMaxDescriptionTextBytes, 'L');
    const size_t perTrack = kMaxMotorIndicesPerDescription / kMaxTracksPerDescription;
    for (size_t t = 0; t < kMaxTracksPerDescription; ++t) {
        std::vector<int32_t> indices;
        for (size_t i = 0; i < perTrack; ++i) {
            indices.push_back(static_cast<int32_t>((i % 2 == 0 ? 0 : 100) + i % 20));
        }
        EffectTrack track = Track(t % 8 == 7 ? ActionType::Electrical : ActionType::Shake, indices);
        track.stopName.assign(kMaxDescriptionTextBytes, 's');
        description.tracks.push_back(track);
    }
    return description;
}

// Lets the service take everything queued, with the timer stopped.
void Drain() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((UnsentRequestBytes() > 0 || QueuedRequestBytes() > 0) &&
           std::chrono::steady_clock::now() < deadline) {
        PollLink();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    g_setup->raw->Poll();
    g_setup->raw->Dispatch([](const std::string&) {});
}

void BM_RawSend(benchmark::State& state) {
    WebSocketClient& raw = *g_setup->raw;
    int64_t batch = 0;
    for (auto _ : state) {
        raw.SendText(g_setup->rawRequest);
        if (++batch % 64 == 0) {
            state.PauseTiming();
            for (int i = 0; i < 200 && raw.UnsentBytes() > 0; ++i) {
                raw.Poll();
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
            state.ResumeTiming();
        }
    }
}

// A request lost to a full queue: nobody writes while the benchmark runs, so the queue stays full.
void BM_SendWhileQueueFull(benchmark::State& state) {
    while (SendRequest(g_setup->rawRequest) == SendOutcome::kQueued) {
    }
    for (auto _ : state) {
        SendRequest(g_setup->rawRequest);
    }
    Drain();  // after the timed loop
}

template <EffectDescription (*Make)()>
void BM_DirectedPlay(benchmark::State& state) {
    const EffectDescription description = Make();
    StoreCachedEffect(description);
    OpenDiagnosticLogAt(g_setup->logPath);
    int64_t batch = 0;
    for (auto _ : state) {
        PlayEffectDirectional(FeltFeature::kBlows, description.uuid, 90.0f, 0.3f);
        if (++batch % 16 == 0) {
            state.PauseTiming();
            Drain();
            state.ResumeTiming();
        }
    }
}

size_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    size_t resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

class CollectingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (!run.error_occurred && run.run_type != Run::RT_Aggregate) {
                nanoseconds[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> nanoseconds;
};

BENCHMARK(BM_RawSend);
BENCHMARK(BM_SendWhileQueueFull);
BENCHMARK_TEMPLATE(BM_DirectedPlay, Common)->Name("BM_DirectedPlayCommon");
BENCHMARK_TEMPLATE(BM_DirectedPlay, Largest)->Name("BM_DirectedPlayLargest");

}  // namespace
}  // namespace SkyrimVR_Korvane

int main(int argc, char** argv) {
    using namespace SkyrimVR_Korvane;
    char folder[] = "/tmp/korvane-link-limits-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        return 1;
    }
    Setup setup;
    g_setup = &setup;
    setup.logPath = std::string(folder) + "/SkyrimVR_KorvanePlugin.log";
    OpenDiagnosticLogAt(setup.logPath);
    if (!setup.service.Start(0)) {
        std::fprintf(stderr, "the player service did not start\n");
        return 1;
    }
    ReplacePlayerServiceUrl(setup.service.Url());
    ConnectToPlayerService();
    setup.raw = WebSocketClient::Open(setup.service.Url());
    if (!setup.raw || !setup.service.WaitForConnections(2)) {
        std::fprintf(stderr, "could not connect twice\n");
        return 1;
    }
    setup.rawRequest = ServiceRequestText("play_effect_by_content",
                                          "eyJrZWVwIjpmYWxzZSwibmFtZSI6IiIsInV1aWQiOiIifQ==", "0");

    benchmark::Initialize(&argc, argv);
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // Memory over 100 000 plays once the service has stopped reading.
    setup.service.SetReading(false);
    StoreCachedEffect(Common());
    OpenDiagnosticLogAt(setup.logPath);
    for (int i = 0; i < 1000; ++i) {  // fill the socket buffers and the unsent cap first
        PlayEffectDirectional(FeltFeature::kBlows, "MeleeSwordRight", 90.0f, 0.3f);
    }
    const size_t before = ResidentBytes();
    for (int i = 0; i < kRssPlays; ++i) {
        PlayEffectDirectional(FeltFeature::kBlows, "MeleeSwordRight", 90.0f, 0.3f);
        if (i % 10000 == 0) {
            OpenDiagnosticLogAt(setup.logPath);  // keep the file itself small on disk
        }
    }
    const size_t after = ResidentBytes();

    // Memory over a million plays of names never played before, in quarters.
    size_t newNames[5] = {ResidentBytes(), 0, 0, 0, 0};
    for (int i = 0; i < kNewNamePlays; ++i) {
        PlayEffectDirectional(FeltFeature::kBlows, "NeverPlayedBefore" + std::to_string(i), 90.0f,
                              0.3f);
        if (i % 10000 == 0) {
            OpenDiagnosticLogAt(setup.logPath);
        }
        if ((i + 1) % (kNewNamePlays / 4) == 0) {
            newNames[(i + 1) / (kNewNamePlays / 4)] = ResidentBytes();
        }
    }

    const auto figure = [&](const char* name) { return reporter.nanoseconds[name]; };
    const double raw = figure("BM_RawSend");
    const double blocked = figure("BM_SendWhileQueueFull");
    const double common = figure("BM_DirectedPlayCommon");
    const double largest = figure("BM_DirectedPlayLargest");
    std::printf(
        "\nSend lost to a full queue: %.0f ns, raw send %.0f ns, ratio %.3f "
        "(goal: at most 1)\n",
        blocked, raw, blocked / raw);
    std::printf(
        "Resident memory over %d plays to a service that stopped reading: %.1f MiB -> "
        "%.1f MiB, %+.2f MiB, ratio %.3f (goal: within a few MiB)\n",
        kRssPlays, before / 1048576.0, after / 1048576.0,
        (static_cast<double>(after) - static_cast<double>(before)) / 1048576.0,
        static_cast<double>(after) / static_cast<double>(before));
    std::printf(
        "Directed play of the largest admitted description (%zu tracks, %zu indices): "
        "%.1f us, a common one %.1f us, ratio %.1f (goal: well under 1000 us)\n",
        kMaxTracksPerDescription, kMaxMotorIndicesPerDescription, largest / 1000.0, common / 1000.0,
        largest / common);
    std::printf("Resident memory over %d plays of new names (%zu kept undescribed): ",
                kNewNamePlays, kMaxUndescribedPlayedNames);
    for (size_t i = 0; i < 5; ++i) {
        std::printf("%s%.1f MiB", i == 0 ? "" : " -> ", newNames[i] / 1048576.0);
    }
    std::printf(", cache holds %zu names (goal: flat)\n", CachedEffectNames().size());
    setup.service.SetReading(true);
    return 0;
}
