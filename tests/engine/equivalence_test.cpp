// The engine's search against the plain one: the same candidates in the same order, the same
// score for each and the same move delivered, on positions that take every branch of it.

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "tests/engine/engine_fixtures.h"
#include "tests/engine/reference_search.h"

namespace askew {
namespace {

using namespace enginetest;

std::string describe(const std::vector<cgMove>& moves) {
    std::string out;
    for (const cgMove& m : moves) out += moveText(m) + "=" + std::to_string(m.val) + " ";
    return out;
}

// Which branch a position is there for; the plain search counts what it went through.
enum class Branch { Approximate, Strict, Mate, Pass, EndGame, Castling, EnPassant, Promotion };

struct BranchCase {
    const char* name;
    cgBoard board;
    SearchDepths depths;
    Branch branch;
};

bool reached(Branch branch, const ReferenceSearch::Seen& seen, const cgBoard& board,
             std::size_t candidates) {
    switch (branch) {
        case Branch::Approximate:
            return board.remainingPieces > 16 && seen.cacheHits > 0;
        case Branch::Strict:
            return seen.strictLists > 0;
        case Branch::Mate:
            return seen.emptyStrictLists > 0;
        case Branch::Pass:
            return seen.passes > 0;
        case Branch::EndGame:
            return candidates <= 9;
        case Branch::Castling:
            return seen.castlings > 0;
        case Branch::EnPassant:
            return seen.enPassants > 0;
        case Branch::Promotion:
            return seen.promotions > 0;
    }
    return false;
}

TEST(SearchEquivalence, SameCandidatesScoresAndMoveAsThePlainSearch) {
    const SearchDepths defaults;
    const std::vector<BranchCase> cases = {
        // More than 16 pieces: both sides list with the approximate generator.
        {"full armies, black", randomArmies(51, 16, false), defaults, Branch::Approximate},
        {"full armies, white", randomArmies(52), defaults, Branch::Approximate},
        // 16 or fewer: white's lists are strict, and an empty one is a total loss.
        {"8 pieces a side, white", randomArmies(53, 8), defaults, Branch::Strict},
        {"8 pieces a side, black", randomArmies(54, 8, false), defaults, Branch::Strict},
        {"back-rank mate for black",
         boardWith({{"g1", 6}, {"f2", 1}, {"g2", 1}, {"h2", 1}, {"a8", -2}, {"e8", -6}, {"h7", -1}},
                   false),
         defaults, Branch::Mate},
        // Black's only reply is the pass move: king boxed in by the g-file rook, pawn blocked.
        {"black passes",
         boardWith({{"h8", -6}, {"h7", -1}, {"h6", 1}, {"g1", 2}, {"a1", 6}, {"c3", 1}}), defaults, Branch::Pass},
        // Nine or fewer candidates: the end-game depth for all of them.
        {"end-game depth", kingAndPawnsForBlack(), defaults, Branch::EndGame},
        {"castling both ways, both sides",
         boardWith({{"e1", 6},
                    {"a1", 2},
                    {"h1", 2},
                    {"b2", 1},
                    {"g2", 1},
                    {"e8", -6},
                    {"a8", -2},
                    {"h8", -2},
                    {"c7", -1},
                    {"f7", -1}}),
         defaults, Branch::Castling},
        // Double steps inside the search give en-passant captures there.
        {"en passant inside the search",
         boardWith({{"e1", 6}, {"e8", -6}, {"e2", 1}, {"d4", -1}, {"f2", 1}, {"g4", -1}}),
         defaults, Branch::EnPassant},
        {"promotions on both sides",
         boardWith({{"e1", 6}, {"e8", -6}, {"a7", 1}, {"c7", 1}, {"h2", -1}, {"b8", -3}}),
         defaults, Branch::Promotion},
        {"promotions, black to move",
         boardWith({{"e1", 6}, {"e8", -6}, {"a7", 1}, {"h2", -1}, {"f2", -1}, {"g1", 3}}, false),
         defaults, Branch::Promotion},
    };
    for (const BranchCase& c : cases) {
        const bool asWhite = c.board.whiteTurnToMove();
        ReferenceSearch reference;
        const std::vector<cgMove> expected = reference.delivered(c.board, asWhite, c.depths);
        ASSERT_FALSE(expected.empty()) << c.name;
        EXPECT_TRUE(reached(c.branch, reference.seen, c.board, expected.size()))
            << c.name << " does not reach the branch it is there for";

        cgEngine engine;
        engine.SearchDepthWeak = c.depths.weak;
        engine.SearchDepthStrong = c.depths.strong;
        engine.SearchDepthEndGame = c.depths.endGame;
        const Delivery d = searchNow(engine, c.board, asWhite);
        ASSERT_TRUE(d.delivered) << c.name;
        EXPECT_EQ(describe(engine.Moves), describe(expected)) << c.name;
        bool sameKinds = engine.Moves.size() == expected.size();
        for (std::size_t i = 0; sameKinds && i < expected.size(); ++i)
            sameKinds = engine.Moves[i].kind == expected[i].kind;
        EXPECT_TRUE(sameKinds) << c.name;
        EXPECT_EQ(moveText(d.move), moveText(expected[0])) << c.name;
        EXPECT_EQ(d.move.val, expected[0].val) << c.name;
    }
}

}  // namespace
}  // namespace askew
