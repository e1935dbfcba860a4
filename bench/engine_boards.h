#pragma once
// The boards `askew-tool bench` times the engine on, so other benchmarks can follow it.

#include <cstdint>

#include "progression/army.h"

namespace askew::bench {

// The ranked armies of `seed` drawn at `target` after white's first strict move, for black to
// answer; with an empty history when white has no move.
inline cgBoard engineBenchBoard(int32_t target, int32_t seed) {
    ArmyContext ctx;
    ctx.mode = "ranked";
    cgBoard board = getRandomBoard(ctx, seed, target, 0);
    MoveList opening = board.findStrictLegalMoves(true);
    if (!opening.empty()) board.move(opening[0]);
    return board;
}

// Of those boards, the one whose answer visits the most positions (462,089).
constexpr int32_t kLongestTarget = 0;
constexpr int32_t kLongestSeed = 5;

}  // namespace askew::bench
