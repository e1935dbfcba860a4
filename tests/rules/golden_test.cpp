// A fingerprint of the legal-move lists (order, weights, kinds) along many random games.
// The search results depend on the exact lists, so any change to them must be deliberate.

#include <gtest/gtest.h>

#include <random>

#include "rules/board.h"
#include "tests/rules/test_boards.h"

namespace askew {
namespace {

uint64_t mix(uint64_t h, uint64_t v) {
    return (h ^ v) * 1099511628211ull;
}

uint64_t fingerprint(bool strict, bool disregard) {
    std::mt19937 rng(77);
    uint64_t h = 1469598103934665603ull;
    for (int game = 0; game < 40; ++game) {
        cgBoard board(testing::randomArmies(rng));
        for (int ply = 0; ply < 60; ++ply) {
            const bool white = board.whiteTurnToMove();
            MoveList list = strict ? board.findStrictLegalMoves(white)
                                   : board.findLegalMoves(white, disregard, false);
            for (const cgMove& m : list) {
                h = mix(h, m.from);
                h = mix(h, m.to);
                h = mix(h, static_cast<uint8_t>(m.positionalVal));
                h = mix(h, static_cast<uint64_t>(m.kind));
                h = mix(h, m.secondFrom + 256u * m.attackingSquare);
            }
            h = mix(h, board.isChecked(white));
            if (list.empty()) break;
            cgMove m = list[static_cast<int>(rng() % list.size())];
            board.move(m);
        }
    }
    return h;
}

TEST(Golden, LegalMoveListsAreUnchanged) {
    EXPECT_EQ(fingerprint(false, false), 11559718711868114587ull);
    EXPECT_EQ(fingerprint(false, true), 15565346817014650788ull);
    EXPECT_EQ(fingerprint(true, false), 9028226622223443764ull);
}

}  // namespace
}  // namespace askew
