// What the four background monitors cost while the player stands idle: they run for the whole
// game, so their CPU per second of game time is the figure that matters. Measured two ways in a
// world with a busy cell (a far word wall among 500 references), 20 water objects away from the
// player and 30 running visual effects:
//  - each monitor's pass alone, its sleeps skipped, and from it the CPU per game second at the
//    monitor's idle period (effect 100 ms, swim 300 ms, word wall 2000 ms while far, health
//    3000 ms);
//  - the four real threads on the production runtime for three seconds of real time, read from
//    the process CPU clock while the benchmark's own thread sleeps;
//  - the swim pass through the built-in backend over the same world laid out as the game lays
//    it out, where the water system's check follows every water object (below).

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <thread>

#include "backend/game_backend.h"
#include "backend/game_memory.h"
#include "feedback/effect_monitor.h"
#include "feedback/monitors.h"
#include "feedback/vital_monitors.h"
#include "host/host_context.h"
#include "runtime/runtime.h"
#include "sim/host/fake_game_image.h"
#include "sim/host/sim_world.h"
#include "sim/host/world_memory_writer.h"

namespace SkyrimVR_Korvane {
namespace {

// Sleeps return at once, so a loop body's cost can be timed pass by pass.
class NoSleepRuntime : public Runtime {
public:
    void SpawnDetached(std::function<void()> body) override { std::thread(body).detach(); }
    void SleepFor(int64_t) override {}
    int64_t MonotonicMilliseconds() override { return 0; }
    int32_t RandomInRange(int32_t low, int32_t) override { return low; }
    LocalTimestamp LocalNow() override { return {}; }
};

void PopulateIdleWorld(sim::SimWorld* w) {
    w->PlacePlayer({0, 0, 0}, 0);
    w->AddStatic(0x301, "Architecture\\WordWalls\\PowerWordWall01.nif");
    w->AddStatic(0x302, "Landscape\\Rocks\\Rock01.nif");
    for (FormId i = 0; i < 500; ++i) {
        w->AddCellReference(0xC1, 0xFF001000 + i, 0x302, {static_cast<float>(i), 5000, 0});
    }
    w->AddCellReference(0xC1, 0xFF000100, 0x301, {0, 3000, 0});
    w->SetPlayerCell(0xC1);
    for (int i = 0; i < 20; ++i) {
        const float x = 10000.0f + 3000.0f * static_cast<float>(i);
        w->AddWaterObject({{{x, 0, 0}, {1000, 1000, 5}},
                           {{x, 2000, 0}, {1000, 1000, 5}},
                           {{x, 4000, 0}, {1000, 1000, 5}},
                           {{x, 6000, 0}, {1000, 1000, 50}}});
    }
    w->AddArtObject(0x600, "Magic\\FrostBodyFX.nif", 1);
    w->PlaceReference(0xFF000200, {0, 400, 0}, 180, true);
    for (uint32_t id = 1; id <= 30; ++id) {
        w->AddVisualEffect({.effectId = id, .artObject = 0x600, .target = 0xFF000200});
    }
}

sim::SimWorld& IdleWorld() {
    static sim::SimWorld* world = [] {
        auto* w = new sim::SimWorld();  // lives as long as the detached monitors
        PopulateIdleWorld(w);
        return w;
    }();
    return *world;
}

// The monitors read the game host from their own threads until the process ends: it is set for
// good, not for a scope.
void UseIdleWorld() {
    HostContext context = CurrentHostContext();
    context.gameHost = &IdleWorld();
    SetHostContext(context);
}

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Times the pass on this thread's CPU clock and reports what it comes to per second of game
// time at `periodMs`.
template <class PassFn>
void MeasurePass(benchmark::State& state, double periodMs, PassFn pass) {
    UseIdleWorld();
    NoSleepRuntime runtime;
    ScopedRuntime useIt(runtime);
    const double cpuStart = ThreadCpuSeconds();
    for (auto _ : state) {
        pass();
    }
    const double passUs =
        (ThreadCpuSeconds() - cpuStart) * 1e6 / static_cast<double>(state.iterations());
    state.counters["cpu_us_per_pass"] = passUs;
    state.counters["cpu_us_per_game_s"] = passUs * 1000.0 / periodMs;
}

void BM_EffectMonitorPass(benchmark::State& state) {
    EffectWatch watch([] {});
    MeasurePass(state, 100, [&] { watch.Pass(); });
}
BENCHMARK(BM_EffectMonitorPass)->Unit(benchmark::kMicrosecond);

void BM_SwimMonitorPass(benchmark::State& state) {
    const WaterManagerHandle manager = IdleWorld().GetWaterManager();
    MeasurePass(state, 300, [&] { SwimPass(manager); });
}
BENCHMARK(BM_SwimMonitorPass)->Unit(benchmark::kMicrosecond);

void BM_WordWallMonitorPassFar(benchmark::State& state) {
    WordWallWatch watch;
    MeasurePass(state, 2000, [&] { watch.Pass(); });
}
BENCHMARK(BM_WordWallMonitorPassFar)->Unit(benchmark::kMicrosecond);

// The cell's 500 references scanned, as on each change of cell.
void BM_WordWallCellScan(benchmark::State& state) {
    MeasurePass(state, 2000, [&] {
        WordWallWatch watch;
        watch.Pass();
    });
}
BENCHMARK(BM_WordWallCellScan)->Unit(benchmark::kMicrosecond);

void BM_HealthMonitorPass(benchmark::State& state) {
    MeasurePass(state, 3000, [] { HealthPass(); });
}
BENCHMARK(BM_HealthMonitorPass)->Unit(benchmark::kMicrosecond);

// The swim pass over the game's own records through the built-in backend, the idle world laid
// out as the game lays it out. The backend checks on every pass that the water system's guessed
// address holds a water system, following each object to its type information: inside the
// image those reads cost nothing more, but the game keeps its water objects on the heap, where
// each record followed is first asked of the system page by page. The second case tells the
// backend the image ends where the records begin, so every record is asked of the system, as in
// the game (here through the system's page map; on Windows VirtualQuery, cheaper).
void MeasureSwimPassInGameMemory(benchmark::State& state, bool recordsAskedOfTheSystem) {
    static sim::SimWorld* world = [] {
        auto* w = new sim::SimWorld();
        PopulateIdleWorld(w);
        w->EnableGameMemory();
        return w;
    }();
    const uintptr_t base = world->Image().Base();
    backend::GameBackend backend{
        {base,
         recordsAskedOfTheSystem ? sim::WorldMemoryWriter::kArenaBegin : sim::FakeGameImage::kSize,
         "", nullptr}};
    ScopedGameHost useBackend(backend);
    NoSleepRuntime runtime;
    ScopedRuntime useIt(runtime);
    const WaterManagerHandle manager = backend.GetWaterManager();
    if (manager == nullptr || backend.GetWaterObjects(manager).size() != 20) {
        state.SkipWithError("the laid-out water system was not read");
        return;
    }
    const double cpuStart = ThreadCpuSeconds();
    for (auto _ : state) {
        SwimPass(manager);
    }
    const double passUs =
        (ThreadCpuSeconds() - cpuStart) * 1e6 / static_cast<double>(state.iterations());
    state.counters["cpu_us_per_pass"] = passUs;
    state.counters["cpu_us_per_game_s"] = passUs * 1000.0 / 300;
}

void BM_SwimMonitorPassInGameMemory(benchmark::State& state) {
    MeasureSwimPassInGameMemory(state, false);
}
BENCHMARK(BM_SwimMonitorPassInGameMemory)->Unit(benchmark::kMicrosecond);

void BM_SwimMonitorPassInGameMemoryAskingThePages(benchmark::State& state) {
    MeasureSwimPassInGameMemory(state, true);
}
BENCHMARK(BM_SwimMonitorPassInGameMemoryAskingThePages)->Unit(benchmark::kMicrosecond);

// One record asked of the system (one page), for the number of asks the pass above makes.
void BM_OneRecordAskedOfTheSystem(benchmark::State& state) {
    static const int onTheHeap = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(backend::ReadableRange(&onTheHeap, sizeof onTheHeap, 0, 0));
    }
}
BENCHMARK(BM_OneRecordAskedOfTheSystem)->Unit(benchmark::kMicrosecond);

double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The four threads as the plugin starts them, on the production runtime. They never end; this
// runs last and once.
void BM_AllMonitorThreadsIdle(benchmark::State& state) {
    UseIdleWorld();
    InstallRuntime(nullptr);
    StartMonitors([] {});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // past the first passes
    double cpuMs = 0;
    double wallS = 0;
    for (auto _ : state) {
        const auto wallStart = std::chrono::steady_clock::now();
        const double cpuStart = ProcessCpuSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        cpuMs += (ProcessCpuSeconds() - cpuStart) * 1000.0;
        wallS +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    }
    state.counters["cpu_ms_per_game_s"] = cpuMs / wallS;
    state.counters["cpu_percent_of_one_core"] = cpuMs / wallS / 10.0;
}
BENCHMARK(BM_AllMonitorThreadsIdle)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace SkyrimVR_Korvane

BENCHMARK_MAIN();
