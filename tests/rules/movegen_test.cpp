/*
 * Pins the move lists that cgBoard generates and the helpers behind them. findLegalMoves gives an
 * approximate list, highest weight first, that can hold king moves into attack and falls back to a
 * single pass move when nothing is left. findStrictLegalMoves drops such king moves and can be
 * empty, and verifyLegality gives the verdict for one move. En passant and castling depend on what
 * was played before, so their tests play moves or set a counter besides placing pieces.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "rules/board.h"
#include "tests/rules/test_boards.h"

namespace askew {
namespace {

using testing::boardWith;
using testing::hasMove;
using testing::moveText;
using testing::sq;

// The order is lost but repeats are kept, so a move generated twice still fails a comparison.
std::multiset<std::string> texts(const MoveList& list) {
    std::multiset<std::string> out;
    for (const cgMove& m : list) out.insert(moveText(m));
    return out;
}

TEST(LegalMoves, StartPositionOrderAndWeights) {
    cgBoard board;
    const MoveList list = board.findLegalMoves(true);
    // Highest weight first; equal weights come out in reverse generation order.
    const std::vector<std::pair<std::string, int>> expected = {
        {"e2-e4", 22}, {"g1-f3", 20}, {"b1-c3", 20}, {"f2-f3", 15}, {"e2-e3", 15},
        {"d2-d4", 15}, {"d2-d3", 15}, {"c2-c4", 15}, {"c2-c3", 15}, {"f2-f4", 12},
        {"g2-g4", 7},  {"g1-h3", 5},  {"b1-a3", 5},  {"h2-h3", 5},  {"g2-g3", 5},
        {"b2-b3", 5},  {"a2-a3", 5},  {"h2-h4", 0},  {"b2-b4", 0},  {"a2-a4", 0},
    };
    ASSERT_EQ(list.size(), 20);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(moveText(list[i]), expected[i].first) << i;
        EXPECT_EQ(list[i].positionalVal, expected[i].second) << i;
    }
    EXPECT_FALSE(board.isChecked(true));
}

TEST(LegalMoves, MateAndStalemate) {
    // Mate: the approximate list still offers the king's capture of a defended queen.
    cgBoard mate = boardWith({{"h1", 6}, {"g2", -5}, {"g3", -6}});
    const MoveList loose = mate.findLegalMoves(true);
    ASSERT_EQ(loose.size(), 1);
    EXPECT_EQ(moveText(loose[0]), "h1-g2");
    EXPECT_EQ(loose[0].positionalVal, 127);
    // An empty strict list with check is mate; the same list without check, below, is stalemate.
    EXPECT_TRUE(mate.findStrictLegalMoves(true).empty());
    EXPECT_TRUE(mate.isChecked(true));

    // Stalemate: nothing survives, the pass move stands in.
    cgBoard stale = boardWith({{"h1", 6}, {"f2", -5}, {"e8", -6}});
    const MoveList passOnly = stale.findLegalMoves(true);
    ASSERT_EQ(passOnly.size(), 1);
    // The list's size is 1 here as it was in the mate above, so callers must ask isPass.
    EXPECT_TRUE(passOnly[0].isPass());
    EXPECT_TRUE(stale.findStrictLegalMoves(true).empty());
    EXPECT_FALSE(stale.isChecked(true));
}

TEST(LegalMoves, PinnedRookStaysOnItsLine) {
    cgBoard board = boardWith({{"e1", 6}, {"e2", 2}, {"e8", -2}, {"a8", -6}});
    const MoveList list = board.findLegalMoves(true);
    for (const char* to : {"e3", "e4", "e5", "e6", "e7", "e8"})
        EXPECT_TRUE(hasMove(list, "e2", to)) << to;
    for (const cgMove& m : list) {
        if (m.from == sq("e2")) {
            // The remainder by 8 is the file: e2 is 52 and 52 % 8 = 4, as for all e squares.
            EXPECT_EQ(m.to % 8, 4) << moveText(m);
        }
        if (m.to == sq("e8")) {
            EXPECT_EQ(m.positionalVal, 127);
        }
    }
    // With the check filters off the pin is not looked for.
    EXPECT_TRUE(hasMove(board.findLegalMoves(true, true), "e2", "a2"));
}

TEST(LegalMoves, SingleCheckAllowsCaptureBlockAndKingMoves) {
    // The white rook on a8 checks along the back rank.
    cgBoard board = boardWith({{"e8", -6}, {"a8", 2}, {"e1", 6}, {"c6", -4}, {"h5", -3}}, false);
    const MoveList list = board.findLegalMoves(false);
    EXPECT_TRUE(hasMove(list, "c6", "d7") == false);
    EXPECT_TRUE(hasMove(list, "c6", "a8"));  // capture the checker
    EXPECT_TRUE(hasMove(list, "c6", "b7") == false);
    // Moves of other pieces must capture on a8 or land on b8, c8 or d8, between the rook and the
    // king.
    for (const cgMove& m : list) {
        const bool king = m.from == sq("e8");
        const bool allowed =
            m.to == sq("a8") || m.to == sq("b8") || m.to == sq("c8") || m.to == sq("d8");
        EXPECT_TRUE(king || allowed) << moveText(m);
    }
    EXPECT_FALSE(hasMove(list, "h5", "g7"));
    EXPECT_TRUE(board.isChecked(false));
}

TEST(LegalMoves, DoubleCheckLeavesOnlyKingMoves) {
    // The rook checks down the e-file and the bishop along b4-c3-d2-e1. No single move of the a1
    // rook can stop both, so only the king's moves remain.
    cgBoard board = boardWith({{"e1", 6}, {"e8", -2}, {"b4", -4}, {"a1", 2}, {"h8", -6}});
    const MoveList list = board.findLegalMoves(true);
    ASSERT_FALSE(list.empty());
    for (const cgMove& m : list) EXPECT_EQ(m.from, sq("e1")) << moveText(m);

    // Nowhere to go: only the pass move is left.
    cgBoard boxed =
        boardWith({{"h1", 6}, {"h8", -2}, {"g3", -3}, {"g1", 2}, {"g2", 1}, {"a1", -6}});
    // The king is in check from the rook and the knight, its neighbours g1 and g2 hold its own
    // pieces and h2 lies on the rook's file. The pass move therefore appears in mate as well as in
    // stalemate; isChecked tells them apart.
    const MoveList passOnly = boxed.findLegalMoves(true);
    ASSERT_EQ(passOnly.size(), 1);
    EXPECT_TRUE(passOnly[0].isPass());
}

TEST(LegalMoves, EnPassantIsOfferedForOneMove) {
    cgBoard board =
        boardWith({{"e1", 6}, {"e8", -6}, {"e5", 1}, {"d7", -1}, {"h2", 1}, {"h7", -1}}, false);
    cgMove push = cgSimpleMove(sq("d7"), sq("d5"), 0);
    // The generator learns of the double step from the move played here; the placed pieces alone
    // do not show it.
    board.move(push);
    const MoveList list = board.findLegalMoves(true);
    const auto ep =
        std::find_if(list.begin(), list.end(), [](const cgMove& m) { return m.isEnPassant(); });
    ASSERT_NE(ep, list.end());
    EXPECT_EQ(moveText(*ep), "e5-d6");
    EXPECT_EQ(ep->attackingSquare, sq("d5"));
    EXPECT_EQ(ep->positionalVal, 127);

    cgMove quiet = cgSimpleMove(sq("h2"), sq("h3"), 0);
    board.move(quiet);
    cgMove reply = cgSimpleMove(sq("h7"), sq("h6"), 0);
    board.move(reply);
    // After one move by each side it is white's turn again, and the chance to capture on d6 is
    // gone though the pawns still stand on e5 and d5.
    const MoveList later = board.findLegalMoves(true);
    EXPECT_TRUE(
        std::none_of(later.begin(), later.end(), [](const cgMove& m) { return m.isEnPassant(); }));
}

// The whole list for positions where a check decides what is left. The check filters take
// the king's own moves and, for a single check, captures of the checker and moves onto the
// line between.
TEST(LegalMoves, ChecksLeaveTheseMoves) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, int>> pieces;
        bool whiteToMove;
        // The full list as texts, in any order. In the first case e2 is missing because it lies on
        // the rook's file, and f2 because the knight on d3 reaches it, which leaves d1, d2 and f1.
        std::multiset<std::string> expected;
    } cases[] = {
        // The bishop could take the knight and the rook could block on e5: neither helps.
        {"double check by rook and knight",
         {{"e1", 6}, {"e8", -2}, {"d3", -3}, {"b1", 4}, {"a5", 2}, {"h8", -6}},
         true,
         {"e1-d1", "e1-d2", "e1-f1"}},
        // The knight could take the pawn and the rook could block on g3: neither helps.
        {"double check by bishop and pawn",
         {{"e1", 6}, {"h4", -4}, {"d2", -1}, {"b3", 3}, {"g8", 2}, {"a8", -6}},
         true,
         {"e1-d1", "e1-d2", "e1-e2", "e1-f1"}},
        {"pawn checks white from the left",
         {{"e1", 6}, {"d2", -1}, {"a3", 2}, {"h8", -6}},
         true,
         {"e1-d1", "e1-d2", "e1-e2", "e1-f1", "e1-f2"}},
        {"pawn checks white from the right",
         {{"e1", 6}, {"f2", -1}, {"a3", 2}, {"h8", -6}},
         true,
         {"e1-d1", "e1-d2", "e1-e2", "e1-f1", "e1-f2"}},
        {"pawn checks black from the left",
         {{"e8", -6}, {"d7", 1}, {"a6", -2}, {"h1", 6}},
         false,
         {"e8-d8", "e8-d7", "e8-e7", "e8-f8", "e8-f7"}},
        {"pawn checks black from the right",
         {{"e8", -6}, {"f7", 1}, {"a6", -2}, {"h1", 6}},
         false,
         {"e8-d8", "e8-d7", "e8-e7", "e8-f8", "e8-f7"}},
        // h6 is a4 less nine squares, but a pawn there attacks nothing on the a-file.
        {"no pawn check across the board's edge",
         {{"a4", 6}, {"h6", -1}, {"c1", 2}, {"e8", -6}},
         true,
         {"a4-a3", "a4-a5", "a4-b3", "a4-b4", "a4-b5", "c1-a1", "c1-b1", "c1-c2", "c1-c3", "c1-c4",
          "c1-c5", "c1-c6", "c1-c7", "c1-c8", "c1-d1", "c1-e1", "c1-f1", "c1-g1", "c1-h1"}},
    };
    for (const Case& c : cases) {
        std::array<int8_t, 64> codes{};
        for (const auto& [name, code] : c.pieces) codes[sq(name)] = static_cast<int8_t>(code);
        cgBoard board(codes);
        board._whiteTurnToMove = c.whiteToMove;
        EXPECT_EQ(texts(board.findLegalMoves(c.whiteToMove)), c.expected) << c.name;
    }
}

// Only a pawn's double step opens en passant; a rook or queen moving two squares does not.
TEST(LegalMoves, EnPassantFollowsOnlyAPawnsDoubleStep) {
    struct Case {
        const char* name;
        int mover;
        const char* from;
        const char* to;
        const char* capturer;  // a pawn of the other side beside the destination
        const char* expected;  // the en-passant capture, or "" for none
    } cases[] = {
        {"black pawn", -1, "d7", "d5", "e5", "e5-d6"}, {"white pawn", 1, "e2", "e4", "d4", "d4-e3"},
        {"black rook", -2, "d7", "d5", "e5", ""},      {"black queen", -5, "d7", "d5", "c5", ""},
        {"white rook", 2, "e2", "e4", "f4", ""},       {"white queen", 5, "b2", "b4", "a4", ""},
    };
    for (const Case& c : cases) {
        const bool moverWhite = c.mover > 0;
        cgBoard board =
            boardWith({{"e1", 6}, {"e8", -6}, {c.from, c.mover}, {c.capturer, moverWhite ? -1 : 1}},
                      moverWhite);
        // Rook and queen make the same two-square step as a pawn, so the squares alone cannot
        // decide; the generator must look at the piece that moved.
        cgMove step = cgSimpleMove(sq(c.from), sq(c.to), 0);
        board.move(step);
        std::string found;
        for (const cgMove& m : board.findLegalMoves(!moverWhite))
            if (m.isEnPassant()) found = moveText(m);
        EXPECT_EQ(found, c.expected) << c.name;
    }
}

// One row of the castling table: the white king and both rooks at home, plus what this row changes
// and which sides may still castle.
struct CastlingCase {
    const char* name;
    std::vector<std::pair<const char*, int>> extra;  // pieces besides Ke1, Ra1, Rh1, Ke8
    // The king steps out and back, so the squares end as they began and only the record of its
    // moves differs.
    bool kingWandered;
    bool rookCounter;
    bool longExpected;
    bool shortExpected;
};

TEST(LegalMoves, CastlingRefusals) {
    const CastlingCase cases[] = {
        {"free", {}, false, false, true, true},
        {"king moved and came back", {}, true, false, false, false},
        {"a-rook counter", {}, false, true, false, true},
        {"square between occupied", {{"b1", 3}, {"g1", 3}}, false, false, false, false},
        {"king in check", {{"e4", -2}}, false, false, false, false},
        {"rook attacks f1", {{"f5", -2}}, false, false, true, false},
        {"bishop attacks d1", {{"a4", -4}}, false, false, false, true},
        {"pawn on e2 does not stop short", {{"e2", -1}}, false, false, true, true},
    };
    for (const CastlingCase& c : cases) {
        std::array<int8_t, 64> codes{};
        codes[sq("e1")] = 6;
        codes[sq("a1")] = 2;
        codes[sq("h1")] = 2;
        codes[sq("e8")] = -6;
        for (const auto& [name, code] : c.extra) codes[sq(name)] = static_cast<int8_t>(code);
        cgBoard board(codes);
        if (c.kingWandered) {
            // 60-52-60 is e1-e2-e1 for white, with 4-3-4, e8-d8-e8, for black in between to keep
            // the turns in order.
            cgMove out = cgSimpleMove(60, 52, 0);
            board.move(out);
            cgMove wait = cgSimpleMove(4, 3, 0);
            board.move(wait);
            cgMove back = cgSimpleMove(52, 60, 0);
            board.move(back);
            cgMove wait2 = cgSimpleMove(3, 4, 0);
            board.move(wait2);
        }
        if (c.rookCounter) board._whiteARookMoves = 1;
        // The king crosses f1 on the short side and d1 on the long side, so a rook on f5 stops
        // only the first and a bishop on a4 only the second. A knight on b1 stops long castling
        // although the king never goes there, because the rook must pass.
        const MoveList list = board.findLegalMoves(true);
        bool hasLong = false, hasShort = false;
        for (const cgMove& m : list) {
            if (!m.isCastling()) continue;
            EXPECT_EQ(m.positionalVal, 30);
            // The king's destination tells the sides apart: 58 is c1 and 62 is g1.
            if (m.to == 58) hasLong = true;
            if (m.to == 62) hasShort = true;
        }
        EXPECT_EQ(hasLong, c.longExpected) << c.name;
        EXPECT_EQ(hasShort, c.shortExpected) << c.name;
    }

    // The corner must hold a rook of the castling side.
    cgBoard noRook = boardWith({{"e1", 6}, {"a1", 3}, {"h1", -2}, {"e8", -6}});
    for (const cgMove& m : noRook.findLegalMoves(true)) EXPECT_FALSE(m.isCastling());
}

TEST(LegalMoves, CastlingMovesBothPiecesAndVerifies) {
    cgBoard board = boardWith({{"e1", 6}, {"h1", 2}, {"e2", -1}, {"e8", -6}});
    const MoveList list = board.findStrictLegalMoves(true);
    const auto castle =
        std::find_if(list.begin(), list.end(), [](const cgMove& m) { return m.isCastling(); });
    ASSERT_NE(castle, list.end());
    EXPECT_EQ(castle->secondFrom, 63);
    EXPECT_EQ(castle->secondTo, 61);
}

TEST(VerifyLegality, KingStepsNextToPawnAndOntoDefendedPieces) {
    // The pawn on e3 attacks d2 and f2. The first list still offers both steps, and the strict one
    // drops them.
    cgBoard board = boardWith({{"e1", 6}, {"e3", -1}, {"h8", -6}});
    EXPECT_EQ(texts(board.findLegalMoves(true)),
              (std::multiset<std::string>{"e1-f1", "e1-d1", "e1-f2", "e1-e2", "e1-d2"}));
    EXPECT_EQ(texts(board.findStrictLegalMoves(true)),
              (std::multiset<std::string>{"e1-f1", "e1-d1", "e1-e2"}));

    // The rook on e4 defends the knight on e2 through the empty e3, so the capture would leave the
    // king in check.
    cgBoard defended = boardWith({{"e1", 6}, {"e2", -3}, {"e4", -2}, {"h8", -6}});
    EXPECT_TRUE(hasMove(defended.findLegalMoves(true), "e1", "e2"));
    EXPECT_FALSE(defended.verifyLegality(cgSimpleMove(sq("e1"), sq("e2"), 127)));
    EXPECT_FALSE(defended.verifyLegality(passMove()));
    EXPECT_TRUE(
        defended.verifyLegality(cgSimpleMove(sq("e4"), sq("e3"), 0)));  // not a king: accepted
    EXPECT_EQ(defended.squares()[sq("e2")], -3);
}

TEST(RayHelpers, FullRayRayInAndBlockSquares) {
    const cgMoveSet& rook =
        cgBoard()._findMoveSetFor(2, 56);  // a1: up, left (empty), right, down (empty)
    EXPECT_EQ(cgBoard::_getFullRayFor(rook, 59),
              (std::vector<uint8_t>{57, 58, 59, 60, 61, 62, 63}));
    // A knight's jump from b1 to c3 crosses no squares and so has no ray.
    EXPECT_TRUE(cgBoard::_getFullRayFor(cgBoard()._findMoveSetFor(3, 57), 42).empty());
    // Only the squares before the target are given: 48 and 40 lead to 32, which is left out.
    EXPECT_EQ(cgBoard::_getRayIn(rook, 32), (std::vector<uint8_t>{48, 40}));
    // 255 is not a square, as those end at 63, so it must not be used as an index.
    EXPECT_EQ(cgBoard::_getRayIn(rook, 60), (std::vector<uint8_t>{255, 57, 58, 59}));

    cgBoard board = boardWith({{"a1", -2}, {"e1", 6}});
    // The attacker's own square 56 comes first, since capturing there also ends the attack, then
    // the ray up to but not including the king on 60.
    EXPECT_EQ(board._getBlockAttackSquares(cgSimpleMove(56, 60, 50)),
              (std::vector<uint8_t>{56, 255, 57, 58, 59}));
}

}  // namespace
}  // namespace askew
