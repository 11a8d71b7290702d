// What a projectile impact costs the game's thread once the plugin's hook stands at the site,
// against the game's own unhooked call in the same run. Each figure is one entry into the fake
// game image at the projectile-hit site, through to the code after the call:
//
// - Unhooked: the game's argument instructions, its call of the impact routine (a recording
//   stand-in) and the code after it.
// - Hooked, not the player: the direct stub, OnProjectileImpact's first checks, the routine.
// - Hooked, arrow at the player: the stub, the whole decision (projectile, shooter, location
//   rules with their log lines, the sampled pose) and the hand-over of the worker to a runtime
//   that takes it without starting it, then the routine.
// - The same with the production runtime: the hand-over now starts a real detached thread, as in
//   the game (the worker then runs on it, off the measured thread).
//
// The diagnostic log is written and flushed to a file, as in the game.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "combat/projectile_hook.h"
#include "combat/projectile_impact.h"
#include "host/code_patches.h"
#include "host/game_addresses.h"
#include "host/host_context.h"
#include "runtime/diagnostic_log.h"
#include "runtime/runtime.h"
#include "sim/host/sim_world.h"

namespace SkyrimVR_Korvane {
namespace {

constexpr FormId kArcher = 0x000A2C94;
constexpr FormId kChest = 0x000A2C95;

// Takes each worker and drops it unstarted: the hand-over's own cost, without a thread.
class HandOverRuntime final : public Runtime {
public:
    void SpawnDetached(std::function<void()> body) override {
        benchmark::DoNotOptimize(body);
        ++handedOver;
    }
    void SleepFor(int64_t) override {}
    int64_t MonotonicMilliseconds() override { return 0; }
    int32_t RandomInRange(int32_t low, int32_t) override { return low; }
    LocalTimestamp LocalNow() override { return {}; }
    int64_t handedOver = 0;
};

struct Worlds {
    sim::SimWorld unhooked;
    sim::SimWorld hooked;
    ScopedGameHost useHooked{hooked};
    TrampolinePool branches;
    TrampolinePool code;
    float impact[6] = {0, 10, 90, 0, 0, 0};
    FormHandle arrowAtPlayer = nullptr;
    FormHandle arrowAtChest = nullptr;

    Worlds() {
        const std::string log =
            (std::filesystem::temp_directory_path() / "korvane-projectile-bench.log").string();
        OpenDiagnosticLogAt(log);
        hooked.PlacePlayer({0, 0, 0}, 0);
        hooked.PlaceReference(kArcher, {0, 1500, 100}, 180, true);
        hooked.PlaceReference(kChest, {0, 500, 0}, 0, false);
        sim::ProjectileSpec arrow;
        arrow.weapon = 0x00013985;
        arrow.weaponType = 7;
        arrow.shooter = kArcher;
        arrow.impact = {impact[0], impact[1], impact[2]};
        arrow.node = "NPC Spine2 [Spn2]";
        arrowAtPlayer = hooked.AddProjectile(arrow);
        arrow.target = kChest;
        arrowAtChest = hooked.AddProjectile(arrow);
        branches.Assign(hooked.TrampolineMemoryNearImage(kTrampolinePoolSize), kTrampolinePoolSize);
        code.Assign(hooked.TrampolineMemoryNearImage(kTrampolinePoolSize), kTrampolinePoolSize);
        const uintptr_t stub = EmitDirectStub(
            code, &OnProjectileImpact, hooked.Image().Address(GameOffset::kProjectileHitResume));
        WriteBranch6(hooked.Image().Address(GameOffset::kProjectileHitSite), stub, branches);
        unhooked.Image();
    }

    uint64_t Enter(sim::SimWorld& world, FormHandle projectile, FormId target) {
        return world.Image().EnterProjectileHitSite(
            reinterpret_cast<uint64_t>(projectile),
            reinterpret_cast<uint64_t>(hooked.LookupForm(target)),
            reinterpret_cast<uint64_t>(impact), 0);
    }
};

Worlds& TheWorlds() {
    static Worlds* worlds = new Worlds();
    return *worlds;
}

void BM_UnhookedImpactCall(benchmark::State& state) {
    Worlds& worlds = TheWorlds();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            worlds.Enter(worlds.unhooked, worlds.arrowAtPlayer, kPlayerFormId));
    }
}

void BM_HookedImpactNotThePlayer(benchmark::State& state) {
    Worlds& worlds = TheWorlds();
    for (auto _ : state) {
        benchmark::DoNotOptimize(worlds.Enter(worlds.hooked, worlds.arrowAtChest, kChest));
    }
}

void BM_HookedArrowAtThePlayerHandOver(benchmark::State& state) {
    Worlds& worlds = TheWorlds();
    HandOverRuntime runtime;
    ScopedRuntime scoped(runtime);
    for (auto _ : state) {
        benchmark::DoNotOptimize(worlds.Enter(worlds.hooked, worlds.arrowAtPlayer, kPlayerFormId));
    }
    state.counters["workers"] = static_cast<double>(runtime.handedOver);
}

void BM_HookedArrowAtThePlayerDetachedThread(benchmark::State& state) {
    Worlds& worlds = TheWorlds();
    for (auto _ : state) {
        benchmark::DoNotOptimize(worlds.Enter(worlds.hooked, worlds.arrowAtPlayer, kPlayerFormId));
    }
}

BENCHMARK(BM_UnhookedImpactCall)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_HookedImpactNotThePlayer)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_HookedArrowAtThePlayerHandOver)->Unit(benchmark::kMicrosecond);
// Each iteration leaves a thread behind: a fixed, modest number of them.
BENCHMARK(BM_HookedArrowAtThePlayerDetachedThread)->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace
}  // namespace SkyrimVR_Korvane

BENCHMARK_MAIN();
