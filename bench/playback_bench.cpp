// What playback costs the calling thread, against a connected player service on loopback, with
// the diagnostic log written and flushed to a real file as in the game. Two yardsticks, measured
// in the same run: a raw send of the same request bytes through the same WebSocket client on a
// connection of its own, and the floor of a directed play, the work it cannot do without: that
// raw send plus its four log lines written to a file with a flush after each. Everything the
// plugin adds on top (the copy from the cache, the transformation, the JSON, Base64 and envelope,
// the locks) is overhead: the directed play should stay within 1.25 floors and 2 raw sends.
//
// The link thread is not started: the benchmark thread hands the answers over itself, between
// timed batches. Between batches it also waits until the service has recorded every request, so
// the connections never near their cap of unsent bytes and every figure stands for requests that
// really arrived; the delivery table printed at the end shows it.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "link/base64.h"
#include "link/effect_cache.h"
#include "link/effect_description.h"
#include "link/effect_direction.h"
#include "link/effect_intensity.h"
#include "link/effect_json.h"
#include "link/effect_playback.h"
#include "link/service_link.h"
#include "link/websocket_client.h"
#include "runtime/diagnostic_log.h"
#include "sim/service/player_service.h"

namespace SkyrimVR_Korvane {
namespace {

constexpr const char* kEffectName = "MeleeSwordRight";
constexpr float kAngle = 90.0f;
constexpr float kVertical = 0.3f;
constexpr const char* kEffectSeparatorLine = "-------------------------------------------------";

// Requests sent between two catch-ups with the service: a few hundred requests of about a
// kilobyte stay far below the connection's cap of unsent bytes.
constexpr int64_t kSendsPerBatch = 256;
constexpr auto kCatchUpTimeout = std::chrono::seconds(20);

// The case whose cost the goals bound, the yardsticks, and the bounds.
constexpr const char* kDirectedCase = "PlayEffectDirectional";
constexpr const char* kRawSendCase = "RawSend";
constexpr const char* kFloorCase = "Floor";
constexpr double kGoalRawRatio = 2.0;
constexpr double kGoalFloorRatio = 0.7;

EffectTrack Track(ActionType type, std::vector<int32_t> motorIndices, int32_t startTime) {
    EffectTrack track;
    track.actionType = type;
    track.intensityMode = IntensityMode::Fade;
    track.startTime = startTime;
    track.endTime = startTime + 110;
    track.startIntensity = 100;
    track.endIntensity = 60;
    track.motorIndices = std::move(motorIndices);
    return track;
}

// A sword blow as the service might store it: two waves of shakes across the front and a short
// electrical pulse on both sides.
EffectDescription SwordDescription() {
    EffectDescription description;
    description.name = kEffectName;
    description.uuid = kEffectName;
    description.tracks = {
        Track(ActionType::Shake, {0, 1, 4, 5, 8}, 0),
        Track(ActionType::Shake, {2, 3, 6, 7, 10, 11}, 50),
        Track(ActionType::Electrical, {0, 0, 100, 100}, 100),
    };
    return description;
}

// What the service has recorded, counted on its own thread.
struct ServiceTally {
    uint64_t received = 0;
    uint64_t directedMatches = 0;  // "play_effect_by_content" carrying the expected body
    uint64_t byNameMatches = 0;    // "play_effect_by_uuid" for the effect's name
    uint64_t scaledMatches = 0;    // "play_effect_by_content" carrying a scaled body
};

// Which requests of a case count as arriving as expected.
enum class Expected { kByName, kDirected, kScaled };

// Requests sent and requests the service recorded, per case, over all its runs.
struct Delivery {
    uint64_t sent = 0;
    uint64_t refused = 0;  // the client would not queue them
    uint64_t received = 0;
    uint64_t matching = 0;
};

struct BenchSetup {
    sim::PlayerService service;
    std::unique_ptr<WebSocketClient> rawConnection;
    std::filesystem::path logFolder;
    std::string logPath;
    std::string floorLogPath;  // the floor's own file, written without the plugin's log

    EffectDescription description = SwordDescription();
    EffectDescription directed;
    std::string directedContent;  // the directed description as sent
    std::string byNameBody;
    std::string rawRequest;  // the exact envelope PlayEffectDirectional sent

    std::atomic<uint64_t> received{0};
    std::atomic<uint64_t> directedMatches{0};
    std::atomic<uint64_t> byNameMatches{0};
    std::atomic<uint64_t> scaledMatches{0};
    // The bodies of the scaled cases: the description at half strength, directed or not.
    std::string scaledDirectedContent;
    std::string scaledContent;
    // Requests the service should have recorded once it has caught up.
    size_t expected = 0;

    std::map<std::string, Delivery> deliveries;

    ServiceTally Tally() const {
        return {received.load(), directedMatches.load(), byNameMatches.load(),
                scaledMatches.load()};
    }
};

BenchSetup* g_setup = nullptr;

// Pumps both connections until the service has recorded every request sent so far (the client
// writes only when pumped), and hands the answers over so that they do not pile up. False when
// the service did not get there in time.
bool CatchUp(BenchSetup& setup) {
    const auto deadline = std::chrono::steady_clock::now() + kCatchUpTimeout;
    for (;;) {
        PollLink();
        setup.rawConnection->Poll();
        setup.rawConnection->Dispatch([](const std::string&) {});
        if (setup.service.WaitForRequests(setup.expected, std::chrono::milliseconds(1))) {
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
    }
}

// Runs `send` once per iteration, catching up with the service after every batch with the
// timer stopped. `send` returns false for a request the client refused to queue.
template <typename Send>
void RunPaced(benchmark::State& state, const char* label, Expected expected, Send send) {
    BenchSetup& setup = *g_setup;
    // A fresh log file per run keeps it from growing across the whole program.
    OpenDiagnosticLogAt(setup.logPath);
    const ServiceTally before = setup.Tally();
    Delivery run;
    int64_t inBatch = 0;
    for (auto _ : state) {
        if (send()) {
            ++setup.expected;
        } else {
            ++run.refused;
        }
        if (++inBatch == kSendsPerBatch) {
            state.PauseTiming();
            CatchUp(setup);
            state.ResumeTiming();
            inBatch = 0;
        }
    }
    if (!CatchUp(setup)) {
        // Start the next run from what really arrived.
        setup.expected = setup.service.Requests().size();
    }
    const ServiceTally after = setup.Tally();
    run.sent = static_cast<uint64_t>(state.iterations());
    run.received = after.received - before.received;
    run.matching = expected == Expected::kByName   ? after.byNameMatches - before.byNameMatches
                   : expected == Expected::kScaled ? after.scaledMatches - before.scaledMatches
                                                   : after.directedMatches - before.directedMatches;

    Delivery& total = setup.deliveries[label];
    total.sent += run.sent;
    total.refused += run.refused;
    total.received += run.received;
    total.matching += run.matching;
    const double sent = static_cast<double>(run.sent);
    state.counters["received"] = static_cast<double>(run.received) / sent;
    state.counters["matching"] = static_cast<double>(run.matching) / sent;
}

// 1. A named effect, played as the service stores it.
void BM_PlayEffect(benchmark::State& state) {
    RunPaced(state, "PlayEffect", Expected::kByName, [] {
        PlayEffect(FeltFeature::kBlows, kEffectName);
        return true;
    });
}

// 2. The directed play of a cached three-track description.
void BM_PlayEffectDirectional(benchmark::State& state) {
    RunPaced(state, kDirectedCase, Expected::kDirected, [] {
        PlayEffectDirectional(FeltFeature::kBlows, kEffectName, kAngle, kVertical);
        return true;
    });
}

// The player's blows at half strength, for the scaled cases.
const PlayerSettings& BlowsAtHalf() {
    static const PlayerSettings settings = [] {
        PlayerSettings half;
        half.kindScale[static_cast<size_t>(IntensityKind::kBlows)] = 0.5;
        return half;
    }();
    return settings;
}

// 2a. The same play with the player's blows at half strength: the scaled copy is written at
// each play instead of kept.
void BM_PlayEffectDirectionalScaled(benchmark::State& state) {
    ReadPlaybackSettingsFrom(BlowsAtHalf);
    RunPaced(state, "DirectionalScaled", Expected::kScaled, [] {
        PlayEffectDirectional(FeltFeature::kBlows, kEffectName, kAngle, kVertical);
        return true;
    });
    ReadPlaybackSettingsFrom(nullptr);
}

// 2b. A play by name at half strength: the fetched description, scaled, sent as content.
void BM_PlayEffectScaled(benchmark::State& state) {
    ReadPlaybackSettingsFrom(BlowsAtHalf);
    RunPaced(state, "PlayEffectScaled", Expected::kScaled, [] {
        PlayEffect(FeltFeature::kBlows, kEffectName);
        return true;
    });
    ReadPlaybackSettingsFrom(nullptr);
}

// 3. The transformation alone, on a copy of the description.
void BM_DirectEffect(benchmark::State& state) {
    const EffectDescription& description = g_setup->description;
    for (auto _ : state) {
        EffectDescription directed = DirectEffect(description, kAngle, kVertical);
        benchmark::DoNotOptimize(directed);
    }
}

// 4. A raw send: the same request bytes framed and written once on a connection of its own.
void BM_RawSend(benchmark::State& state) {
    WebSocketClient& connection = *g_setup->rawConnection;
    const std::string& request = g_setup->rawRequest;
    RunPaced(state, kRawSendCase, Expected::kDirected,
             [&connection, &request] { return connection.SendText(request); });
}

// 5. The floor of a directed play: the raw send and the play's four lines (the separator, the
// event line with its time stamp, "request" and the request), each written and flushed.
void BM_Floor(benchmark::State& state) {
    WebSocketClient& connection = *g_setup->rawConnection;
    const std::string& request = g_setup->rawRequest;
    std::FILE* file = std::fopen(g_setup->floorLogPath.c_str(), "wb");
    if (file == nullptr) {
        state.SkipWithError("cannot open the floor's file");
        return;
    }
    const auto writeLine = [file](const char* line) {
        std::fputs(line, file);
        std::fputc('\n', file);
        std::fflush(file);
    };
    RunPaced(state, kFloorCase, Expected::kDirected, [&] {
        writeLine(kEffectSeparatorLine);
        char eventLine[256];
        std::snprintf(eventLine, sizeof eventLine, "[%s]\tevent :%s , angle :%f , vertial :%f",
                      EffectTimestamp().c_str(), kEffectName, static_cast<double>(kAngle),
                      static_cast<double>(kVertical));
        writeLine(eventLine);
        writeLine("request");
        writeLine(request.c_str());
        return connection.SendText(request);
    });
    std::fclose(file);
}

// The remaining pieces of a directed play, one by one, to show where its time goes.

void BM_GetCachedEffect(benchmark::State& state) {
    for (auto _ : state) {
        EffectDescription copy = GetCachedEffect(kEffectName);
        benchmark::DoNotOptimize(copy);
    }
}

void BM_SerializeEffectDescription(benchmark::State& state) {
    const EffectDescription& directed = g_setup->directed;
    for (auto _ : state) {
        std::string text = SerializeEffectDescription(directed);
        benchmark::DoNotOptimize(text);
    }
}

void BM_EncodeBase64(benchmark::State& state) {
    const std::string& content = g_setup->directedContent;
    for (auto _ : state) {
        std::string text = EncodeBase64(content);
        benchmark::DoNotOptimize(text);
    }
}

// Base64 of the body and the envelope around it, built as the link builds it.
void BM_Envelope(benchmark::State& state) {
    const std::string& content = g_setup->directedContent;
    for (auto _ : state) {
        std::string text =
            ServiceRequestText("play_effect_by_content", EncodeBase64(content), NextReqId());
        benchmark::DoNotOptimize(text);
    }
}

void BM_EffectTimestamp(benchmark::State& state) {
    for (auto _ : state) {
        std::string timestamp = EffectTimestamp();
        benchmark::DoNotOptimize(timestamp);
    }
}

// The four lines a directed play writes: its two effect lines, then "request" and the request.
void BM_DirectedLogLines(benchmark::State& state) {
    OpenDiagnosticLogAt(g_setup->logPath);
    const std::string timestamp = EffectTimestamp();
    const std::string& request = g_setup->rawRequest;
    for (auto _ : state) {
        LogMessage("%s", kEffectSeparatorLine);
        LogMessage("[%s]\tevent :%s , angle :%f , vertial :%f", timestamp.c_str(), kEffectName,
                   static_cast<double>(kAngle), static_cast<double>(kVertical));
        LogMessage("request");
        LogMessage("%s", request.c_str());
    }
}

// One short line, for the cost of a flushed write alone.
void BM_LogLine(benchmark::State& state) {
    OpenDiagnosticLogAt(g_setup->logPath);
    for (auto _ : state) {
        LogMessage("request");
    }
}

BENCHMARK(BM_PlayEffect)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_PlayEffectDirectional)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_PlayEffectDirectionalScaled)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_PlayEffectScaled)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_DirectEffect)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_RawSend)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_Floor)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_GetCachedEffect)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_SerializeEffectDescription)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_EncodeBase64)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_Envelope)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_EffectTimestamp)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_DirectedLogLines)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_LogLine)->Unit(benchmark::kNanosecond);

struct Figure {
    double realNanoseconds = 0;
    double cpuNanoseconds = 0;
};

// The console output as usual, plus the figure of every case: the median when repetitions were
// asked for, otherwise the last run.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) {
                continue;
            }
            const std::string name = run.run_name.function_name.substr(3);  // without "BM_"
            const Figure figure{run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "median") {
                    medians_[name] = figure;
                }
            } else {
                last_[name] = figure;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    const Figure* Find(const std::string& name) const {
        if (const auto found = medians_.find(name); found != medians_.end()) {
            return &found->second;
        }
        if (const auto found = last_.find(name); found != last_.end()) {
            return &found->second;
        }
        return nullptr;
    }

private:
    std::map<std::string, Figure> medians_;
    std::map<std::string, Figure> last_;
};

bool SetUp(BenchSetup& setup) {
    char folderTemplate[] = "/tmp/korvane-playback-bench-XXXXXX";
    if (mkdtemp(folderTemplate) == nullptr) {
        std::perror("mkdtemp");
        return false;
    }
    setup.logFolder = folderTemplate;
    setup.logPath = (setup.logFolder / "SkyrimVR_KorvanePlugin.log").string();
    setup.floorLogPath = (setup.logFolder / "floor.log").string();
    if (!OpenDiagnosticLogAt(setup.logPath)) {
        std::fprintf(stderr, "cannot open the diagnostic log at %s\n", setup.logPath.c_str());
        return false;
    }

    std::string error;
    if (!setup.service.Start(0, &error)) {
        std::fprintf(stderr, "the player service did not start: %s\n", error.c_str());
        return false;
    }
    ReplacePlayerServiceUrl(setup.service.Url());
    ConnectToPlayerService();
    setup.rawConnection = WebSocketClient::Open(setup.service.Url());
    if (!setup.rawConnection || !setup.service.WaitForConnections(2)) {
        std::fprintf(stderr, "could not open both connections to the player service\n");
        return false;
    }

    StoreCachedEffect(setup.description);
    setup.directed = DirectEffect(setup.description, kAngle, kVertical);
    setup.directedContent = SerializeEffectDescription(setup.directed);
    setup.byNameBody = std::string(kApplicationId) + ";" + kEffectName;
    setup.scaledDirectedContent = SerializeEffectDescription(
        ScaleEffectIntensity(DirectEffect(setup.description, kAngle, kVertical), 0.5));
    setup.scaledContent = SerializeEffectDescription(ScaleEffectIntensity(setup.description, 0.5));

    // One directed play gives the exact bytes of the request the raw sends repeat.
    PlayEffectDirectional(FeltFeature::kBlows, kEffectName, kAngle, kVertical);
    setup.expected = 1;
    if (!CatchUp(setup)) {
        std::fprintf(stderr, "the player service did not receive the first directed play\n");
        return false;
    }
    const sim::ReceivedRequest first = setup.service.Requests().front();
    if (first.method != "play_effect_by_content" || first.body != setup.directedContent) {
        std::fprintf(stderr, "the first directed play sent something else: %s\n",
                     first.text.c_str());
        return false;
    }
    setup.rawRequest = first.text;

    setup.service.SetRequestObserver([&setup](const sim::ReceivedRequest& request) {
        setup.received.fetch_add(1);
        if (request.method == "play_effect_by_content" && request.body == setup.directedContent) {
            setup.directedMatches.fetch_add(1);
        } else if (request.method == "play_effect_by_uuid" && request.body == setup.byNameBody) {
            setup.byNameMatches.fetch_add(1);
        } else if (request.method == "play_effect_by_content" &&
                   (request.body == setup.scaledDirectedContent ||
                    request.body == setup.scaledContent)) {
            setup.scaledMatches.fetch_add(1);
        }
    });
    return true;
}

void PrintSummary(const BenchSetup& setup, const CollectingReporter& reporter) {
    std::printf("\nRequests the service recorded (all runs of each case):\n");
    for (const auto& [label, delivery] : setup.deliveries) {
        std::printf("  %-22s sent %10llu  refused %6llu  received %10llu  as expected %10llu%s\n",
                    label.c_str(), static_cast<unsigned long long>(delivery.sent),
                    static_cast<unsigned long long>(delivery.refused),
                    static_cast<unsigned long long>(delivery.received),
                    static_cast<unsigned long long>(delivery.matching),
                    delivery.received == delivery.sent && delivery.matching == delivery.sent
                        ? ""
                        : "  <- NOT ALL DELIVERED: the figures of this case mean nothing");
    }

    const Figure* directed = reporter.Find(kDirectedCase);
    const auto printRatio = [&](const char* yardstick, double goal) {
        const Figure* base = reporter.Find(yardstick);
        if (directed == nullptr || base == nullptr || base->realNanoseconds <= 0 ||
            base->cpuNanoseconds <= 0) {
            std::printf("\nRatio: needs both %s and %s in the run\n", kDirectedCase, yardstick);
            return;
        }
        std::printf(
            "\n%s / %s: %.2f in real time (%.0f ns / %.0f ns), %.2f in CPU time "
            "(%.0f ns / %.0f ns); goal: %.2f or below",
            kDirectedCase, yardstick, directed->realNanoseconds / base->realNanoseconds,
            directed->realNanoseconds, base->realNanoseconds,
            directed->cpuNanoseconds / base->cpuNanoseconds, directed->cpuNanoseconds,
            base->cpuNanoseconds, goal);
    };
    printRatio(kFloorCase, kGoalFloorRatio);
    printRatio(kRawSendCase, kGoalRawRatio);
    std::printf("\n");
}

}  // namespace
}  // namespace SkyrimVR_Korvane

int main(int argc, char** argv) {
    using namespace SkyrimVR_Korvane;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    BenchSetup setup;
    g_setup = &setup;
    const bool ready = SetUp(setup);
    if (ready) {
        CollectingReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        PrintSummary(setup, reporter);
    }
    benchmark::Shutdown();

    setup.service.SetRequestObserver(nullptr);
    setup.service.Stop();
    std::error_code ignored;
    if (!setup.logFolder.empty()) {
        std::filesystem::remove_all(setup.logFolder, ignored);
    }
    return ready ? 0 : 1;
}
