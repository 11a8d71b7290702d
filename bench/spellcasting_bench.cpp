// What the casting-event comparison costs the game's animation thread. Every animation event of
// the player passes through it before the game handles the event, and most of them (footsteps,
// sounds, idles) match no casting event, so the miss is the figure that matters; the last row of
// the table and a flag-only match are measured beside it. None of these start a thread.

#include <benchmark/benchmark.h>

#include "feedback/spellcasting.h"

namespace SkyrimVR_Korvane {
namespace {

// A text the animation graph sends all the time, matching no casting event.
void BM_EventMatchingNoCastingEvent(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(HandleCastingEvent("FootLeft", false));
    }
}
BENCHMARK(BM_EventMatchingNoCastingEvent);

// A long text sharing its start with the casting events, compared against every row.
void BM_EventMissingNarrowly(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(HandleCastingEvent("MRh_SpellAimedConcentrationStartX", false));
    }
}
BENCHMARK(BM_EventMissingNarrowly);

// The last text of the table; with no flag set it only compares.
void BM_LastCastingEvent(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(HandleCastingEvent("attackReleaseL", false));
    }
}
BENCHMARK(BM_LastCastingEvent);

// The first row: three flag stores.
void BM_EquipEvent(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(HandleCastingEvent("MRh_Equipped_Event", false));
    }
}
BENCHMARK(BM_EquipEvent);

}  // namespace
}  // namespace SkyrimVR_Korvane

BENCHMARK_MAIN();
