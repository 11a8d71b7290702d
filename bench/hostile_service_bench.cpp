// What a directed play costs a game thread while the player service misbehaves: for each hostile
// service, a game thread plays once per millisecond with the link thread running as in the game,
// and the program prints the histogram of the plays' durations (p50, p99, max) and the share of
// plays that never reached the service. The goal: p99 at most 200 us and max at most 1 ms under
// every one of them, and at most 1 % of plays dropped while the service answers a thousand large
// descriptions a second. Beside the wall-clock times, the playing thread's own CPU time shows what
// the play itself cost when the machine is loaded and the thread is preempted. Once a service
// breaks the protocol the link is down for good and the plays after it count as not arriving.
//
// Each service runs in a process of its own (the link connects once per process): the program
// forks one child per case and prints what each child measured.
//
//   hostile_service_bench [PLAYS]   (PLAYS per case, 3000 by default)

#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "link/base64.h"
#include "link/effect_cache.h"
#include "link/effect_description.h"
#include "link/effect_json.h"
#include "link/effect_playback.h"
#include "link/service_link.h"
#include "runtime/diagnostic_log.h"
#include "runtime/runtime.h"
#include "sim/service/player_service.h"

namespace SkyrimVR_Korvane {
namespace {

using Clock = std::chrono::steady_clock;
using sim::FrameOpcode;
using sim::ServerFrame;

constexpr const char* kEffectName = "MeleeSwordRight";

std::string Repeated(const std::string& frame, size_t count) {
    std::string bytes;
    bytes.reserve(frame.size() * count);
    for (size_t i = 0; i < count; ++i) {
        bytes += frame;
    }
    return bytes;
}

// A 64-bit length frame header for a binary frame of `length` bytes.
std::string BinaryHeader(uint64_t length) {
    std::string header("\x82\x7F", 2);
    for (int shift = 56; shift >= 0; shift -= 8) {
        header += static_cast<char>((length >> shift) & 0xFF);
    }
    return header;
}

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

EffectDescription Sword() {
    EffectDescription description;
    description.name = description.uuid = kEffectName;
    description.tracks = {Track(ActionType::Shake, {0, 1, 4, 5, 8}),
                          Track(ActionType::Shake, {2, 3, 6, 7, 10, 11}),
                          Track(ActionType::Electrical, {0, 0, 100, 100})};
    return description;
}

// A "seek_by_uuid" answer carrying the largest description the link admits, under a name the
// plugin asked for, so that the link thread reads, parses and files every one.
std::string LargeSeekAnswer() {
    EffectDescription description;
    description.name = description.uuid = "Explosion";
    const size_t perTrack = kMaxMotorIndicesPerDescription / kMaxTracksPerDescription;
    for (size_t t = 0; t < kMaxTracksPerDescription; ++t) {
        std::vector<int32_t> indices;
        for (size_t i = 0; i < perTrack; ++i) {
            indices.push_back(static_cast<int32_t>(i % 20));
        }
        EffectTrack track = Track(ActionType::Shake, indices);
        track.stopName.assign(kMaxDescriptionTextBytes, 's');
        description.tracks.push_back(track);
    }
    nlohmann::json read = nlohmann::json::parse(SerializeEffectDescription(description));
    // The read form: texts for the enumerations and booleans, "tracks" and "stop_name".
    nlohmann::json tracks = nlohmann::json::array();
    for (auto& track : read["trackList"]) {
        tracks.push_back({{"once", "False"},
                          {"stop_name", track["stopName"]},
                          {"action_type", "Shake"},
                          {"intensity_mode", "Fade"},
                          {"interval", 0},
                          {"start_time", 0},
                          {"end_time", 110},
                          {"start_intensity", 100},
                          {"end_intensity", 60},
                          {"index", track["index"]}});
    }
    const nlohmann::json stored = {
        {"keep", "False"}, {"name", "Explosion"}, {"uuid", "Explosion"}, {"tracks", tracks}};
    return nlohmann::json{
        {"Method", "seek_by_uuid"}, {"ReqId", "1"}, {"Result", EncodeBase64(stored.dump())}}
        .dump();
}

struct HostileCase {
    const char* name;
    // Starts the misbehaviour once the link is up; `stop` is set when the plays are over.
    std::function<void(sim::PlayerService&, std::atomic<bool>& stop)> start;
};

std::vector<HostileCase> Cases() {
    return {
        {"well-behaved service", [](sim::PlayerService&, std::atomic<bool>&) {}},
        {"stream of binary messages",
         [](sim::PlayerService& service, std::atomic<bool>&) {
             service.Flood(Repeated(ServerFrame(FrameOpcode::kBinary, std::string(1000, 'b')), 64));
         }},
        {"messages over the 1 MiB cap",
         [](sim::PlayerService& service, std::atomic<bool>&) {
             service.Flood(ServerFrame(FrameOpcode::kText, std::string((1u << 20) + 4096, 't')));
         }},
        {"one endless frame",
         [](sim::PlayerService& service, std::atomic<bool>&) {
             service.SendFrames(BinaryHeader(uint64_t{1} << 62));
             service.Flood(std::string(64 * 1024, 'e'));
         }},
        {"header announcing 2^63 bytes",
         [](sim::PlayerService& service, std::atomic<bool>&) {
             service.SendFrames(BinaryHeader(uint64_t{1} << 63));
             service.Flood(std::string(64 * 1024, 'e'));
         }},
        {"endless stream of pongs",
         [](sim::PlayerService& service, std::atomic<bool>&) {
             service.Flood(Repeated(ServerFrame(FrameOpcode::kPong, "pong"), 1000));
         }},
        {"endless stream of pings",
         [](sim::PlayerService& service, std::atomic<bool>&) {
             service.Flood(Repeated(ServerFrame(FrameOpcode::kPing, "ping"), 1000));
         }},
        {"1000 large descriptions a second",
         [](sim::PlayerService& service, std::atomic<bool>& stop) {
             const std::string answer = LargeSeekAnswer();
             std::thread([&service, &stop, answer] {
                 auto next = Clock::now();
                 while (!stop) {
                     service.SendRaw(answer);
                     next += std::chrono::milliseconds(1);
                     std::this_thread::sleep_until(next);
                 }
             }).detach();
         }},
    };
}

double ThreadCpuMicros() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

double Percentile(std::vector<double> sorted, double share) {
    if (sorted.empty()) {
        return 0;
    }
    const size_t index = std::min(sorted.size() - 1, static_cast<size_t>(share * sorted.size()));
    return sorted[index];
}

// One case, in a child process: prints one line and the histogram; exit status 0.
int RunCase(const HostileCase& hostile, int plays) {
    char folder[] = "/tmp/korvane-hostile-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        return 1;
    }
    OpenDiagnosticLogAt(std::string(folder) + "/SkyrimVR_KorvanePlugin.log");
    sim::PlayerService service;
    if (!service.Start(0)) {
        return 1;
    }
    std::atomic<uint64_t> directedReceived{0};
    service.SetRequestObserver([&](const sim::ReceivedRequest& request) {
        if (request.method == "play_effect_by_content") {
            ++directedReceived;
        }
    });
    ReplacePlayerServiceUrl(service.Url());
    ConnectToPlayerService();
    if (!service.WaitForConnections(1)) {
        return 1;
    }
    SeedEffectCache("Explosion");
    StoreCachedEffect(Sword());
    SpawnDetached(RunLinkThread);

    std::atomic<bool> stop{false};
    hostile.start(service, stop);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let the misbehaviour begin

    std::vector<double> micros;
    std::vector<double>
        cpuMicros;  // the thread's own CPU time: what the play cost, preemption aside
    micros.reserve(static_cast<size_t>(plays));
    cpuMicros.reserve(static_cast<size_t>(plays));
    auto next = Clock::now();
    for (int i = 0; i < plays; ++i) {
        const double cpuStart = ThreadCpuMicros();
        const auto start = Clock::now();
        PlayEffectDirectional(FeltFeature::kBlows, kEffectName, 90.0f, 0.3f);
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        cpuMicros.push_back(ThreadCpuMicros() - cpuStart);
        next += std::chrono::milliseconds(1);
        std::this_thread::sleep_until(next);
    }
    stop = true;
    // Plays that reached the service: those it has recorded a little after the last one.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double dropped =
        100.0 * (1.0 - static_cast<double>(directedReceived.load()) / static_cast<double>(plays));

    std::sort(micros.begin(), micros.end());
    std::sort(cpuMicros.begin(), cpuMicros.end());
    static constexpr double kBounds[] = {25, 50, 100, 200, 500, 1000, 2000};
    size_t counts[std::size(kBounds) + 1] = {};
    for (const double value : micros) {
        const size_t bucket =
            std::upper_bound(std::begin(kBounds), std::end(kBounds), value) - std::begin(kBounds);
        ++counts[bucket];
    }
    const double p99 = Percentile(micros, 0.99);
    const double max = micros.back();
    std::printf("%-34s p50 %7.1f us  p99 %7.1f us  max %8.1f us  dropped %5.1f %%  link %s%s\n",
                hostile.name, Percentile(micros, 0.5), p99, max, dropped < 0 ? 0.0 : dropped,
                IsLinkUp() ? "up" : "down", p99 <= 200 && max <= 1000 ? "" : "  <- past the goal");
    std::printf("    CPU time of the playing thread: p50 %.1f us  p99 %.1f us  max %.1f us\n    ",
                Percentile(cpuMicros, 0.5), Percentile(cpuMicros, 0.99), cpuMicros.back());
    for (size_t i = 0; i <= std::size(kBounds); ++i) {
        if (i < std::size(kBounds)) {
            std::printf("<%g us: %zu  ", kBounds[i], counts[i]);
        } else {
            std::printf(">=%g us: %zu\n", kBounds[i - 1], counts[i]);
        }
    }
    std::fflush(stdout);
    service.Flood("");
    // The link thread and the service's sockets live on; the process ends here without unwinding
    // them, as the game ends with the plugin's threads running.
    std::string command = "rm -rf ";
    command += folder;
    if (std::system(command.c_str()) != 0) {
        return 1;
    }
    _exit(0);
}

}  // namespace
}  // namespace SkyrimVR_Korvane

int main(int argc, char** argv) {
    using namespace SkyrimVR_Korvane;
    const int plays = argc > 1 ? std::max(100, std::atoi(argv[1])) : 3000;
    std::printf(
        "Directed plays from a game thread, one per millisecond, %d per hostile service\n"
        "(goal: p99 <= 200 us, max <= 1000 us; dropped <= 1 %% for the description flood)\n\n",
        plays);
    std::fflush(stdout);
    int failures = 0;
    for (const HostileCase& hostile : Cases()) {
        const pid_t child = fork();
        if (child == 0) {
            return RunCase(hostile, plays);
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::printf("%-34s did not finish\n", hostile.name);
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
