#pragma once
// Small helpers for building positions in rules tests.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <utility>

#include "rules/board.h"

namespace askew::testing {

inline uint8_t sq(const char* name) {
    return cgGlobal::IndexFromCellName(name);
}

// A board with only the given pieces, e.g. boardWith({{"e1", 6}, {"e8", -6}}); its piece
// counter matches, as it would in a game that got there.
inline cgBoard boardWith(std::initializer_list<std::pair<const char*, int>> pieces,
                         bool whiteToMove = true) {
    std::array<int8_t, 64> codes{};
    for (const auto& [name, code] : pieces) codes[sq(name)] = static_cast<int8_t>(code);
    cgBoard board(codes);
    board.remainingPieces = static_cast<uint8_t>(pieces.size());
    board._whiteTurnToMove = whiteToMove;
    return board;
}

// A random army on both home ranks with the kings on e1 and e8, as the game draws them.
inline std::array<int8_t, 64> randomArmies(std::mt19937& rng) {
    std::array<int8_t, 64> codes{};
    for (int i = 0; i < 16; ++i) {
        codes[i] = static_cast<int8_t>(-(1 + static_cast<int>(rng() % 5)));
        codes[48 + i] = static_cast<int8_t>(1 + static_cast<int>(rng() % 5));
    }
    codes[4] = -6;
    codes[60] = 6;
    return codes;
}

inline std::string moveText(const cgMove& m) {
    if (m.isPass()) return "pass";
    return cgGlobal::SquareNames[m.from] + "-" + cgGlobal::SquareNames[m.to];
}

inline bool hasMove(const MoveList& list, const char* from, const char* to) {
    for (const cgMove& m : list)
        if (!m.isPass() && m.from == sq(from) && m.to == sq(to)) return true;
    return false;
}

}  // namespace askew::testing
