// The game scene's frames while the engine searches on its worker: the main loop must
// keep well under 16.7 ms a frame so the window holds 60 fps and the bar keeps moving.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "bench/engine_boards.h"
#include "persistence/save_data.h"
#include "platform/headless/headless.h"
#include "progression/clock.h"
#include "shell/game_scene.h"

namespace {

using namespace askew;

struct Game {
    FixedClock clock{LocalDateTime{2026, 12, 22, 12, 0, 0, 0}};
    SaveData save;
    HeadlessHarness h;
    GameScene scene;

    Game() {
        GameSceneOptions o;
        o.save = &save;
        o.clock = &clock;
        o.palette = ColorPalette::loadPalette(h.assetsDir() / "palettes.png", 1);
        scene = buildGameScene(h.scene(), o);
        h.step();
        scene.starter->request("ranked");
        h.step();
        // The person's first move, then the engine thinks for black.
        MoveList moves = board()._abstractBoard.findStrictLegalMoves(true);
        cgMove m = moves[moves.size() / 2];
        h.tap(*h.positionOf(numToPlace(m.from)));
        h.tap(*h.positionOf(numToPlace(m.to)));
    }
    cgChessBoardScript& board() { return *scene.board; }
    // Keeps a search running: a delivered one is replaced by a new request for black.
    void keepSearching() {
        cgEngine& e = board().engine();
        if (!e.searching()) e.MakeMove(board()._abstractBoard, false, [](cgMove) {});
    }
};

// With `longest`, the board is the one of the engine bench that takes longest to answer.
void frames(benchmark::State& state, bool draw, bool longest = false) {
    Game g;
    if (longest) {
        g.board().engine().cancel();
        g.board()._setBoardTo(bench::engineBenchBoard(bench::kLongestTarget, bench::kLongestSeed));
        g.h.step();
    }
    std::vector<double> times;
    long long searching = 0, total = 0;
    for (auto _ : state) {
        g.keepSearching();
        auto t0 = std::chrono::steady_clock::now();
        g.h.step();
        if (draw) benchmark::DoNotOptimize(g.h.render());
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                        .count();
        times.push_back(ms);
        searching += g.board().engine().searching();
        ++total;
    }
    if (!times.empty()) {
        std::sort(times.begin(), times.end());
        state.counters["median_ms"] = times[times.size() / 2];
        state.counters["worst_ms"] = times.back();
    }
    state.counters["searching_share"] =
        total ? static_cast<double>(searching) / static_cast<double>(total) : 0;
}

void BM_FrameUpdateDuringSearch(benchmark::State& state) {
    frames(state, false);
}
void BM_FrameUpdateAndSoftwareDrawDuringSearch(benchmark::State& state) {
    frames(state, true);
}
void BM_FrameUpdateAndSoftwareDrawDuringLongestSearch(benchmark::State& state) {
    frames(state, true, true);
}

// Resuming a stored game: the armies regenerated and `range(0)` plies replayed and laid out.
void BM_LoadSavedBoard(benchmark::State& state) {
    Game g;
    g.board().engine().cancel();
    cgBoard b = g.board()._abstractBoard;
    while (b.moves.size() < static_cast<std::size_t>(state.range(0))) {
        MoveList ms = b.findStrictLegalMoves(b.whiteTurnToMove());
        if (ms.empty()) break;
        cgMove m = ms[static_cast<int>(b.moves.size() * 7 % static_cast<std::size_t>(ms.size()))];
        b.move(m);
    }
    g.board()._setBoardTo(b);
    g.board().saveBoard("ranked");
    state.counters["plies"] = static_cast<double>(g.board()._abstractBoard.moves.size());
    for (auto _ : state) {
        g.board().loadBoard("ranked", 0);
        g.board().engine().cancel();
    }
}

// The worst text a paste still reads: a megabyte that is not a game.
void BM_PasteRejectsAMegabyte(benchmark::State& state) {
    Game g;
    std::string junk(kMaxRecordText - 32, 'e');
    junk += "|20261222|50";
    for (auto _ : state) benchmark::DoNotOptimize(g.board().pasteGame(junk));
}

BENCHMARK(BM_LoadSavedBoard)->Arg(0)->Arg(60)->Arg(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PasteRejectsAMegabyte)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameUpdateDuringSearch)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_FrameUpdateAndSoftwareDrawDuringSearch)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FrameUpdateAndSoftwareDrawDuringLongestSearch)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
