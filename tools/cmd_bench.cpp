// bench: the engine's reply time over ranked boards of several targets, as the game plays them.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iomanip>
#include <iostream>
#include <thread>

#include "bench/engine_boards.h"
#include "engine/engine.h"
#include "tools/command.h"

namespace askew::tool {
namespace {

// The result of one board. The time, the nodes and the reply stay zero and empty when the board
// has no moves or the engine delivers none, and such a row still counts in the summary.
struct BoardResult {
    int target = 0;
    int seed = 0;
    double ms = 0;
    int64_t nodes = 0;
    std::string reply;  // the engine's move, "e7-e5": the same on every build
};

// Nearest rank: the smallest value with at least p percent of the values at or below it.
double percentile(const std::vector<double>& sorted, double p) {
    if (sorted.empty()) return 0;
    // For 140 sorted values and p = 99 this is ceil(138.6) = 139, so the value at index 138 is
    // returned.
    const auto rank =
        static_cast<std::size_t>(std::ceil(p / 100.0 * static_cast<double>(sorted.size())));
    // The lower bound of 1 matters for p = 0, where rank 0 minus 1 would wrap around as an
    // unsigned index.
    return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

// Needs ascending input, as percentile does. An even count averages the two middle values: for 140
// these are indexes 69 and 70.
double median(const std::vector<double>& sorted) {
    if (sorted.empty()) return 0;
    const std::size_t n = sorted.size();
    return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

// White plays its first strict move, then the engine answers for black at its defaults.
BoardResult runBoard(int target, int seed) {
    const cgBoard board = bench::engineBenchBoard(target, seed);
    BoardResult r{target, seed, 0, 0, ""};
    if (board.moves.empty()) return r;

    cgEngine engine;
    bool delivered = false;
    engine.MakeMove(board, false, [&](cgMove m) {
        delivered = true;
        r.reply = std::string(cgGlobal::SquareNames[m.from]) + "-" + cgGlobal::SquareNames[m.to];
    });
    // Each pass tells the engine that a 60th of a second went by but sleeps only about 1 ms, so a
    // finished reply is picked up soon. The check on Moves ends the loop when no reply is coming.
    while (!engine.Moves.empty() && !delivered) {
        engine.update(1.0f / 60.0f);
        if (!delivered) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (delivered) {
        // The time is the engine's own figure for the search, not one taken around the polling
        // loop.
        r.ms = engine.lastSearchStats().ms;
        r.nodes = engine.lastSearchStats().nodes;
    }
    return r;
}

int runBench(const Args& args) {
    args.rejectUnknown({"quick"});
    if (!args.positional().empty()) throw UsageError{"bench takes no POSITION"};
    // With the seven targets below this makes 28 boards for a quick run and 140 for a full one.
    const int seeds = args.has("quick") ? 4 : 20;
    const bool json = args.json();

    std::vector<BoardResult> results;
    for (int target : {0, 15, 30, 42, 50, 70, 100}) {
        for (int seed = 1; seed <= seeds; ++seed) {
            results.push_back(runBoard(target, seed));
            const BoardResult& r = results.back();
            // Under --json the progress rows are left out, so that stdout holds nothing but the
            // JSON document.
            if (!json)
                std::cout << "target " << std::setw(3) << r.target << "  seed " << std::setw(2)
                          << r.seed << "  " << std::fixed << std::setprecision(1) << std::setw(8)
                          << r.ms << " ms  " << std::setw(9) << r.nodes << " nodes\n";
        }
    }

    std::vector<double> times;
    double totalMs = 0;
    int64_t totalNodes = 0;
    for (const BoardResult& r : results) {
        times.push_back(r.ms);
        totalMs += r.ms;
        totalNodes += r.nodes;
    }
    // median, percentile and the maximum read from the back all rely on this order.
    std::sort(times.begin(), times.end());
    // Total nodes over total time, so long searches weigh more than in a mean of per-board rates:
    // 3,000,000 nodes in 1500 ms give 2,000,000 per second. A total of 0 ms yields 0 and avoids
    // the division.
    const double nps = totalMs > 0 ? static_cast<double>(totalNodes) / (totalMs / 1000.0) : 0;

    if (json) {
        Json boards = Json::array();
        for (const BoardResult& r : results)
            boards.push_back(
                {{"target", r.target}, {"seed", r.seed}, {"ms", r.ms}, {"nodes", r.nodes},
                 {"reply", r.reply}});
        printJson({{"boards", boards},
                   {"median_ms", median(times)},
                   {"p90_ms", percentile(times, 90)},
                   {"p99_ms", percentile(times, 99)},
                   {"max_ms", times.empty() ? 0 : times.back()},
                   {"nodes_per_second", nps}});
        return 0;
    }
    std::cout << std::fixed << std::setprecision(1) << results.size() << " boards: median "
              << median(times) << " ms, p90 " << percentile(times, 90) << " ms, p99 "
              << percentile(times, 99) << " ms, max " << (times.empty() ? 0 : times.back())
              << " ms, " << std::setprecision(2) << nps / 1e6 << " M nodes/s\n";
    return 0;
}

ASKEW_TOOL_COMMAND(benchCommand, "bench", "bench [--quick]", runBench, {"quick"});

}  // namespace
}  // namespace askew::tool
