// The referee on a 40-move daily: what the server pays per verified message, with the
// engine's search of every black move and without it.

#include <benchmark/benchmark.h>

#include "progression/random.h"
#include "referee/referee.h"

namespace {

using namespace askew;

constexpr int32_t kDailySeed = 20261222;

// White plays at random from a fixed stream; black is the engine. The first stream whose
// game lasts 40 white moves.
const Journal& dailyOf40() {
    static const Journal journal = [] {
        std::string why;
        const cgBoard start = *startOf("daily", kDailySeed, -1, why);
        for (int32_t stream = 1;; ++stream) {
            RandomStream rng(stream);
            const Journal j = playAgainstEngine(start, [&rng](cgBoard& b) -> std::optional<cgMove> {
                const MoveList legal = b.findStrictLegalMoves(true);
                if (legal.empty()) return std::nullopt;
                return legal[rng.drawInt(0, legal.size())];
            }, 40);
            const RefereeReport r = referee("daily", kDailySeed, -1, j, {.checkEngine = false});
            if (r.scores.moveScore == 40 && r.result == GameResult::unfinished) return j;
        }
    }();
    return journal;
}

void BM_RefereeDaily40(benchmark::State& state) {
    const Journal& journal = dailyOf40();
    const RefereeOptions options{.checkEngine = state.range(0) != 0};
    for (auto _ : state) {
        const RefereeReport r = referee("daily", kDailySeed, -1, journal, options);
        if (!r.legal || !r.blackMovesAreEngines) state.SkipWithError("the recorded game fails");
        benchmark::DoNotOptimize(r.scores.moveScore);
    }
    state.counters["entries"] = static_cast<double>(journal.size());
}
BENCHMARK(BM_RefereeDaily40)->ArgName("engine")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
