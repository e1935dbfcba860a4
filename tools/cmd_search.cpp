// search: one engine request for the side to move, driven frame by frame like the game does.

#include <chrono>
#include <iomanip>
#include <iostream>
#include <optional>
#include <thread>

#include "engine/engine.h"
#include "tools/position_args.h"

namespace askew::tool {
namespace {

// The deepest search that finishes in reasonable time: measured on this machine, depth 6
// takes about 3 s from the start position and a busy middle game, depth 7 over 30 s.
constexpr long long kDeepestSearch = 6;

// Reads one depth, or returns the fallback if the option is absent. The range test is done on the
// long long, before the cast: 256 squeezed into a uint8_t would turn into 0 and pass for a valid
// depth. The fallback itself isn't checked against the limit.
uint8_t depthOption(const Args& args, const char* name, uint8_t fallback) {
    const auto value = args.getInt(name);
    if (!value) return fallback;
    if (*value < 0 || *value > kDeepestSearch)
        throw UsageError{std::string("--") + name + " must be between 0 and " +
                         std::to_string(kDeepestSearch)};
    return static_cast<uint8_t>(*value);
}

int runSearch(const Args& args) {
    // This is a copy, so adding the three depth options leaves the shared list unchanged for other
    // commands.
    std::vector<std::string> known = kPositionOptions;
    known.insert(known.end(), {"depth-weak", "depth-strong", "depth-endgame"});
    args.rejectUnknown(known);

    const cgBoard board = boardFromArgs(args);
    cgEngine engine;
    // The depths are set before the request is made, and each one not given keeps the value the
    // new engine already has.
    engine.SearchDepthWeak = depthOption(args, "depth-weak", engine.SearchDepthWeak);
    engine.SearchDepthStrong = depthOption(args, "depth-strong", engine.SearchDepthStrong);
    engine.SearchDepthEndGame = depthOption(args, "depth-endgame", engine.SearchDepthEndGame);

    const bool white = board.whiteTurnToMove();
    std::optional<cgMove> chosen;
    // The callback writes to a local through a reference. The optional serves as both the answer
    // and the signal that ends the loop below.
    engine.MakeMove(board, white, [&](cgMove m) { chosen = m; });
    // A side without legal moves gets no worker and no callback.
    while (!engine.Moves.empty() && !chosen) {
        // The engine is told that a sixtieth of a second has passed, though the real pause is
        // about a millisecond. The sleep keeps the wait from using a full core, and is skipped
        // once the answer is in.
        engine.update(1.0f / 60.0f);
        if (!chosen) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // Without an answer the figures come from a default SearchStats, so the JSON has its nodes,
    // cache_hits and ms keys in either case.
    const SearchStats stats = chosen ? engine.lastSearchStats() : SearchStats{};
    // The full number of candidates is taken once, because depthFor needs it along with the move
    // to tell the depth.
    const std::size_t count = engine.Moves.size();
    if (args.json()) {
        Json candidates = Json::array();
        for (const cgMove& m : engine.Moves) {
            candidates.push_back({{"from", cgGlobal::SquareNames[m.from]},
                                  {"to", cgGlobal::SquareNames[m.to]},
                                  {"weight", m.positionalVal},
                                  {"depth", engine.depthFor(m, count)},
                                  {"val", m.val}});
        }
        Json out{{"candidates", candidates}};
        // A side without legal moves gives an empty candidates array and no "best" key, so a
        // reader must test for the key.
        if (chosen)
            out["best"] = {{"from", cgGlobal::SquareNames[chosen->from]},
                           {"to", cgGlobal::SquareNames[chosen->to]}};
        out["nodes"] = stats.nodes;
        out["cache_hits"] = stats.cacheHits;
        out["ms"] = stats.ms;
        printJson(out);
        return 0;
    }

    std::cout << sideName(white) << " to move, " << count << " candidates";
    // Having no legal move is a valid answer and not an error, so the exit code is still 0.
    if (!chosen) {
        std::cout << ": no legal move, nothing searched\n";
        return 0;
    }
    std::cout << ", best first:\n";
    // The list is printed in the order the engine left it; nothing is sorted here.
    for (const cgMove& m : engine.Moves) {
        std::cout << "  " << cgGlobal::SquareNames[m.from] << '-' << cgGlobal::SquareNames[m.to]
                  << "  weight " << std::setw(3) << int(m.positionalVal) << "  depth "
                  << engine.depthFor(m, count) << "  val " << m.val << '\n';
    }
    std::cout << "best: " << cgGlobal::SquareNames[chosen->from] << '-'
              << cgGlobal::SquareNames[chosen->to] << '\n'
              << "nodes " << stats.nodes << ", cache hits " << stats.cacheHits << ", " << std::fixed
              << std::setprecision(1) << stats.ms << " ms\n";
    return 0;
}

// No option of this command is a bare flag, so each depth takes the next word as its number.
ASKEW_TOOL_COMMAND(searchCommand, "search",
                   "search [POSITION] [--side white|black] [--moves RECORD] [--depth-weak N] "
                   "[--depth-strong N] [--depth-endgame N]",
                   runSearch, {});

}  // namespace
}  // namespace askew::tool
