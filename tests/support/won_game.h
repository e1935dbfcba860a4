#pragma once
// A won game of a board against the engine, found by letting a deeper search play white from
// a few different first moves: what a test publishes as a real daily win.

#include <optional>

#include "referee/referee.h"

namespace askew::test {

inline std::optional<Journal> wonGame(const std::string& mode, int32_t seed, int tries = 24) {
    std::string why;
    const std::optional<cgBoard> start = startOf(mode, seed, -1, why);
    if (!start) return std::nullopt;
    cgBoard first = *start;
    const MoveList openings = first.findStrictLegalMoves(true);
    if (openings.empty()) return std::nullopt;
    for (int t = 0; t < tries; ++t) {
        const cgMove opening = openings[(t / 2) % openings.size()];
        const uint8_t depth = t % 2 == 0 ? 5 : 4;
        const SearchDepths white{depth, depth, static_cast<uint8_t>(depth + 1)};
        std::unique_ptr<PositionCache> cache;
        bool opened = false;
        const Journal j = playAgainstEngine(
            *start,
            [&](cgBoard& b) -> std::optional<cgMove> {
                if (!opened) {
                    opened = true;
                    return opening;
                }
                return enginesMove(b, true, white, &cache);
            },
            120);
        const RefereeReport r = referee(mode, seed, -1, j, {.checkEngine = false});
        if (r.legal && r.result == GameResult::whiteWon) return j;
    }
    return std::nullopt;
}

}  // namespace askew::test
