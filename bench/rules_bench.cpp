// Cost of the rules core's hot calls, averaged over the benchmark positions.

#include <benchmark/benchmark.h>

#include "bench/positions.h"

namespace {

using askew::cgBoard;
using askew::MoveList;

// The function-local static is built on the first call and then shared by reference, so the
// benchmarks all work on the same boards. A benchmark that changes a board has to put it back
// before the next one runs.
std::vector<cgBoard>& positions() {
    static std::vector<cgBoard> boards = askew::bench::benchmarkPositions();
    return boards;
}

void BM_FindLegalMoves(benchmark::State& state) {
    auto& boards = positions();
    // One list serves every iteration, so its construction stays out of the timed loop.
    MoveList list;
    std::size_t i = 0;
    for (auto _ : state) {
        // Cycles through the boards, so with three of them the indices run 0, 1, 2, 0. The modulo
        // needs at least one board.
        cgBoard& b = boards[i++ % boards.size()];
        b.findLegalMoves(b.whiteTurnToMove(), false, false, list);
        benchmark::DoNotOptimize(list.size());
    }
    state.counters["positions"] = static_cast<double>(boards.size());
}
BENCHMARK(BM_FindLegalMoves);

void BM_FindStrictLegalMoves(benchmark::State& state) {
    auto& boards = positions();
    MoveList list;
    std::size_t i = 0;
    for (auto _ : state) {
        cgBoard& b = boards[i++ % boards.size()];
        b.findStrictLegalMoves(b.whiteTurnToMove(), false, list);
        benchmark::DoNotOptimize(list.size());
    }
}
BENCHMARK(BM_FindStrictLegalMoves);

// One move and its take-back, cycling through every legal move of every position.
void BM_MoveRevert(benchmark::State& state) {
    auto& boards = positions();
    // Collected before the timed loop, so generating the moves costs the figure nothing. A
    // position without legal moves adds no entry.
    std::vector<std::pair<std::size_t, askew::cgMove>> all;
    for (std::size_t b = 0; b < boards.size(); ++b) {
        MoveList list = boards[b].findLegalMoves(boards[b].whiteTurnToMove());
        for (const auto& m : list) all.emplace_back(b, m);
    }
    std::size_t i = 0;
    for (auto _ : state) {
        auto& [b, m] = all[i++ % all.size()];
        // The move is played from a copy, so the stored list stays as generated for the next
        // cycle.
        askew::cgMove copy = m;
        boards[b].move(copy);
        benchmark::DoNotOptimize(boards[b].revert());
    }
}
BENCHMARK(BM_MoveRevert);

void BM_Evaluate(benchmark::State& state) {
    auto& boards = positions();
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(boards[i++ % boards.size()].Evaluate());
}
BENCHMARK(BM_Evaluate);

void BM_GetBoardKey(benchmark::State& state) {
    auto& boards = positions();
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(boards[i++ % boards.size()].getBoardKey());
}
BENCHMARK(BM_GetBoardKey);

}  // namespace

BENCHMARK_MAIN();
