// One mid-game engine request, searched on the benchmark thread, to follow the cost per node.

#include <benchmark/benchmark.h>

#include <atomic>
#include <utility>
#include <vector>

#include "engine/search.h"
#include "rules/board.h"

namespace askew {
namespace {

// An open game after 1. e4 e5 2. Nf3 Nc6 3. Bc4 Nf6 4. d3, black to move.
cgBoard midGame() {
    // Seven half-moves, so it is black's turn at the end.
    const std::vector<std::pair<const char*, const char*>> line = {
        {"e2", "e4"}, {"e7", "e5"}, {"g1", "f3"}, {"b8", "c6"},
        {"f1", "c4"}, {"g8", "f6"}, {"d2", "d3"}};
    cgBoard board;
    for (const auto& [from, to] : line) {
        const uint8_t f = cgGlobal::IndexFromCellName(from);
        const uint8_t t = cgGlobal::IndexFromCellName(to);
        // The squares alone do not make a cgMove, so the full move is taken from the legal ones.
        // The loop must stop after playing it, since the list belongs to the position before. A
        // pair that matches no legal move is passed over silently, so check the line after editing
        // it.
        for (cgMove m : board.findLegalMoves(board.whiteTurnToMove(), false, false)) {
            if (m.from == f && m.to == t) {
                board.move(m);
                break;
            }
        }
    }
    return board;
}

void BM_MidGameRequest(benchmark::State& state) {
    const cgBoard board = midGame();
    const std::atomic<bool> notPaused{false};
    int64_t nodes = 0;
    int64_t hits = 0;
    for (auto _ : state) {
        // A new request is made in each iteration and its building is timed too. The one false
        // flag serves for both pointers and never changes.
        cgSearchRequest request(board, false, SearchDepths{}, true, &notPaused, &notPaused);
        request._processThreadded();
        benchmark::DoNotOptimize(request.Moves.data());
        nodes += request.stats.nodes;
        hits += request.stats.cacheHits;
    }
    // The rate divides by measured time, the averages by iterations: 10 requests of 50,000 nodes
    // in 2 s give 250,000 nodes/s and 50,000 nodes.
    state.counters["nodes/s"] =
        benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsRate);
    state.counters["nodes"] =
        benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kAvgIterations);
    state.counters["cache_hits"] =
        benchmark::Counter(static_cast<double>(hits), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MidGameRequest)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace askew

BENCHMARK_MAIN();
