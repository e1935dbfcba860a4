// The engine's scores against a plain minimax written from the rules alone: no pruning,
// no cache, the same move lists and the same depth per candidate.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>
#include <set>

#include "engine/engine.h"
#include "tests/engine/engine_fixtures.h"

namespace askew {
namespace {

using namespace enginetest;

struct Reference {
    std::vector<int32_t> candidateKeys;  // board keys one half-move deep
    std::vector<int32_t> deeperKeys;     // and below

    int32_t minimax(cgBoard& b, cgMove m, int depth, bool maximizing, int ply = 1) {
        b.move(m);
        (ply == 1 ? candidateKeys : deeperKeys).push_back(b.getBoardKey());
        int32_t result = 0;
        if (depth == 0) {
            result = b.Evaluate();
        } else if (maximizing) {
            // White's strict list once 16 or fewer pieces remain; an empty one is a total loss.
            const MoveList replies = b.remainingPieces <= 16 ? b.findStrictLegalMoves(true)
                                                             : b.findLegalMoves(true, false, false);
            result = INT32_MIN;
            for (const cgMove& r : replies)
                result = std::max(result, minimax(b, r, depth - 1, false, ply + 1));
        } else {
            const MoveList replies = b.findLegalMoves(false, false, false);
            result = INT32_MAX;
            for (const cgMove& r : replies)
                result = std::min(result, minimax(b, r, depth - 1, true, ply + 1));
        }
        b.revert();
        return result;
    }

    // The candidate list as the engine should deliver it.
    std::vector<cgMove> delivered(const cgBoard& board, bool asWhite, SearchDepths d) {
        cgBoard copy;
        board.copyTo(copy);
        const MoveList candidates = copy.findStrictLegalMoves(asWhite);
        std::vector<cgMove> out(candidates.begin(), candidates.end());
        for (cgMove& c : out) {
            const int depth =
                out.size() > 9 ? (c.positionalVal > 20 ? d.strong : d.weak) : d.endGame;
            c.val = minimax(copy, c, depth, !asWhite);
        }
        // Sorted once by the worker and once more at delivery.
        for (int pass = 0; pass < 2; ++pass) {
            std::stable_sort(out.begin(), out.end(),
                             [](const cgMove& a, const cgMove& b) { return a.val < b.val; });
            if (asWhite) std::reverse(out.begin(), out.end());
        }
        return out;
    }
};

// The engine searches for the side to move.
struct ReferenceCase {
    const char* name;
    cgBoard board;
    SearchDepths depths;
};

std::string describe(const std::vector<cgMove>& moves) {
    std::string out;
    for (const cgMove& m : moves) out += moveText(m) + "=" + std::to_string(m.val) + " ";
    return out;
}

void expectSameAsReference(const ReferenceCase& c, bool cache) {
    const bool asWhite = c.board.whiteTurnToMove();
    Reference ref;
    const std::vector<cgMove> expected = ref.delivered(c.board, asWhite, c.depths);
    if (cache) {
        std::vector<int32_t> keys = ref.candidateKeys;
        std::sort(keys.begin(), keys.end());
        ASSERT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end())
            << c.name << ": two candidates share a key";
        for (int32_t k : ref.deeperKeys)
            ASSERT_FALSE(std::binary_search(keys.begin(), keys.end(), k))
                << c.name << ": a deeper position shares a candidate's key";
    }

    cgEngine engine;
    engine.positionCache = cache;
    engine.SearchDepthWeak = c.depths.weak;
    engine.SearchDepthStrong = c.depths.strong;
    engine.SearchDepthEndGame = c.depths.endGame;
    const Delivery d = searchNow(engine, c.board, asWhite);
    ASSERT_TRUE(d.delivered) << c.name;
    ASSERT_EQ(engine.Moves.size(), expected.size()) << c.name;
    bool same = true;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        same = same && engine.Moves[i].from == expected[i].from &&
               engine.Moves[i].to == expected[i].to && engine.Moves[i].kind == expected[i].kind &&
               engine.Moves[i].val == expected[i].val;
    }
    EXPECT_TRUE(same) << c.name << "\n engine:    " << describe(engine.Moves)
                      << "\n reference: " << describe(expected);
    EXPECT_EQ(moveText(d.move), moveText(expected[0])) << c.name;
}

// Without the cache, alpha-beta over a full window must give the plain minimax value.
TEST(EngineReference, ScoresAndOrderMatchPlainMinimaxWithoutCache) {
    const std::vector<ReferenceCase> cases = {
        {"queen against rook, black to move",
         boardWith({{"e1", 6}, {"e8", -6}, {"d1", 5}, {"a8", -2}, {"h7", -1}, {"b2", 1}}, false),
         {2, 2, 3}},
        {"en passant inside the search",
         boardWith({{"e1", 6}, {"e8", -6}, {"e2", 1}, {"d4", -1}, {"a2", 1}, {"h7", -1}}),
         {2, 2, 3}},
        {"back-rank mate for black",
         boardWith({{"g1", 6}, {"f2", 1}, {"g2", 1}, {"h2", 1}, {"a8", -2}, {"e8", -6}, {"h7", -1}},
                   false),
         {2, 2, 2}},
        // Nine or fewer candidates: every one at the end-game depth, not weak or strong.
        {"few candidates use end-game depth", kingAndPawnsForBlack(), {1, 1, 3}},
        {"8 pieces, white", randomArmies(21, 4), {2, 3, 3}},
        {"8 pieces, black", randomArmies(22, 4, false), {2, 3, 3}},
        {"12 pieces, white", randomArmies(23, 6), {1, 2, 3}},
        {"12 pieces, black", randomArmies(24, 6, false), {1, 2, 3}},
        // More than 16 pieces: white's replies come from the approximate generator.
        {"full armies, black", randomArmies(25, 16, false), {1, 2, 3}},
        {"full armies, white", randomArmies(26), {1, 2, 3}},
    };
    for (const ReferenceCase& c : cases) expectSameAsReference(c, false);
}

// Black rooks change no board key (XOR with -2 just negates an odd hash, wherever the rook
// stands), so boards for the cache comparison have none.
cgBoard withoutBlackRooks(const cgBoard& board) {
    std::array<int8_t, 64> codes = board.squares();
    std::replace(codes.begin(), codes.end(), int8_t{-2}, int8_t{-3});
    // Set up afresh: a board keeps its square sets in step only through its own writes.
    cgBoard changed(codes);
    changed._whiteTurnToMove = board.whiteTurnToMove();
    return changed;
}

// At depth 1 the cache stores only positions one half-move deep. When no two of those share
// a key, and no deeper position shares one of theirs (the reference checks both), the cache
// can never answer, so it must not change a score.
TEST(EngineReference, CacheChangesNothingAtDepthOne) {
    const std::vector<ReferenceCase> cases = {
        {"full armies, black", withoutBlackRooks(randomArmies(31, 16, false)), {1, 1, 1}},
        {"full armies, white", withoutBlackRooks(randomArmies(32)), {1, 1, 1}},
        {"12 pieces, black", withoutBlackRooks(randomArmies(33, 6, false)), {1, 1, 1}},
        {"start position, white", withoutBlackRooks(cgBoard()), {1, 1, 1}},
    };
    for (const ReferenceCase& c : cases) expectSameAsReference(c, true);
}

// A black rook moving along an open line often keeps the getBoardKey it had, so a cache keyed
// on it would hand one rook move's score to the others. Keyed on the placement, each rook move
// gets its own score, the one plain minimax gives (at depth 1 nothing else can be cached).
TEST(EngineReference, CacheTellsApartPlacementsThatShareABoardKey) {
    const cgBoard board =
        boardWith({{"e8", -6}, {"f7", -2}, {"d5", 5}, {"h4", -3}, {"e1", 6}}, false);
    cgBoard probe = board;
    std::map<int32_t, std::set<int32_t>> scoresByKey;
    Reference ref;
    const std::vector<cgMove> expected = ref.delivered(board, false, {1, 1, 1});
    for (const cgMove& m : expected) {
        cgMove copy = m;
        probe.move(copy);
        scoresByKey[probe.getBoardKey()].insert(m.val);
        probe.revert();
    }
    const bool shared = std::any_of(scoresByKey.begin(), scoresByKey.end(),
                                    [](const auto& entry) { return entry.second.size() > 1; });
    ASSERT_TRUE(shared) << "the fixture needs two moves that share a key and score apart";

    cgEngine engine;
    engine.SearchDepthWeak = engine.SearchDepthStrong = engine.SearchDepthEndGame = 1;
    const Delivery d = searchNow(engine, board, false);
    ASSERT_TRUE(d.delivered);
    EXPECT_EQ(describe(engine.Moves), describe(expected));
}

}  // namespace
}  // namespace askew
