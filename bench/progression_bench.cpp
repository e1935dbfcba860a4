// Army generation cost by target: time per board and attempts per board, averaged over a
// new seed each iteration. The targets run up to the generation bounds.

#include <benchmark/benchmark.h>

#include "persistence/save_data.h"
#include "platform/log.h"
#include "progression/army.h"

namespace {

using namespace askew;

void quiet() {
    static const bool once = [] {
        setLogSink([](LogLevel, std::string_view) {});
        return true;
    }();
    (void)once;
}

void run(benchmark::State& state, const char* mode, int32_t target) {
    quiet();
    SaveData save;  // in memory: ranked writes its rank here
    ArmyContext ctx;
    ctx.mode = mode;
    ctx.save = &save;
    ctx.difficulty = target;
    int32_t seed = 1;
    int64_t attempts = 0;
    int32_t most = 0;
    for (auto _ : state) {
        ArmyStats stats;
        const cgBoard b = getRandomBoard(ctx, seed++, target, 0, &stats);
        benchmark::DoNotOptimize(b.squares().data());
        attempts += stats.attempts;
        most = std::max(most, stats.attempts);
    }
    state.counters["attempts"] =
        benchmark::Counter(static_cast<double>(attempts), benchmark::Counter::kAvgIterations);
    state.counters["max_attempts"] = most;
}

void BM_FreeplayBoard(benchmark::State& state) {
    run(state, "freeplay", static_cast<int32_t>(state.range(0)));
}
BENCHMARK(BM_FreeplayBoard)
    ->Arg(kMinGenerationTarget)
    ->DenseRange(-30, 120, 15)
    ->Arg(130)
    ->Arg(kMaxGenerationTarget)
    ->Unit(benchmark::kMicrosecond);

// Ranked below 42 is not "strong": other chances, no pawn rule.
void BM_RankedBoard(benchmark::State& state) {
    run(state, "ranked", static_cast<int32_t>(state.range(0)));
}
BENCHMARK(BM_RankedBoard)->Arg(0)->Arg(15)->Arg(41)->Arg(42)->Unit(benchmark::kMicrosecond);

void BM_DailyBoard(benchmark::State& state) {
    run(state, "daily", -1);
}
BENCHMARK(BM_DailyBoard)->Unit(benchmark::kMicrosecond);

void BM_WeeklyBoard(benchmark::State& state) {
    run(state, "weekly", -1);
}
BENCHMARK(BM_WeeklyBoard)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
