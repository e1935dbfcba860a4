/*
 * Checks what playing a move changes on the board and that revert puts it back, for passes,
 * promotions, en passant and castling. The tests set up small positions from square names and
 * piece codes, positive for white and negative for black; move() then updates the board and fills
 * in the move it was given, and revert() undoes the last one from the board's history. Further
 * tests pin the evaluation, the position key, the text that names an impossible position and the
 * stops of the checked build. Each test makes its own boards, so their order does not matter.
 */
#include "rules/board.h"

#include <gtest/gtest.h>

#include "tests/rules/test_boards.h"

namespace askew {
namespace {

using testing::boardWith;
using testing::sq;

// A pass goes into the history and the move count but does not hand the turn over, so the revert
// must not switch sides either.
TEST(Board, PassMoveKeepsBoardAndSide) {
    cgBoard board;
    cgMove pass = passMove();
    board.move(pass);
    EXPECT_EQ(board.moves.size(), 1u);
    EXPECT_EQ(board.moveCount, 1);
    EXPECT_TRUE(board.whiteTurnToMove());
    EXPECT_EQ(board.revert(), 0);
    EXPECT_TRUE(board.moves.empty());
    EXPECT_TRUE(board.whiteTurnToMove());
    EXPECT_EQ(board.squares(), cgBoard::defaultStartPosition);
}

// With nothing to undo, revert returns 0 and does not count itself in revertCount.
TEST(Board, RevertOnEmptyHistoryChangesNothing) {
    cgBoard board;
    EXPECT_EQ(board.revert(), 0);
    EXPECT_EQ(board.revertCount, 0);
    EXPECT_EQ(board.squares(), cgBoard::defaultStartPosition);
}

TEST(Board, PromotionByCaptureAndRevert) {
    cgBoard board = boardWith({{"e1", 6}, {"e8", -6}, {"b7", 1}, {"a8", -2}});
    cgMove m = cgSimpleMove(sq("b7"), sq("a8"), 127);
    board.move(m);
    // move() has written into m: queened and capturedType are results, not something the caller
    // sets.
    EXPECT_TRUE(m.queened);
    EXPECT_EQ(m.capturedType, -2);
    EXPECT_EQ(board.squares()[sq("a8")], 5);
    EXPECT_EQ(board.remainingPieces, 3);
    EXPECT_EQ(board._blackARookMoves, 0);  // a captured corner rook moved nowhere
    // The value of the captured rook, not the code of the new queen, which happens to be 5 as
    // well.
    EXPECT_EQ(board.revert(), 5);
    EXPECT_EQ(board.squares()[sq("b7")], 1);
    EXPECT_EQ(board.squares()[sq("a8")], -2);
    EXPECT_EQ(board.remainingPieces, 4);
}

// The promoted piece takes the pawn's sign: -1 becomes -5, and the revert must bring back the pawn
// and not the queen.
TEST(Board, BlackPromotes) {
    cgBoard board = boardWith({{"e1", 6}, {"e8", -6}, {"c2", -1}}, false);
    cgMove m = cgSimpleMove(sq("c2"), sq("c1"), 0);
    board.move(m);
    EXPECT_TRUE(m.queened);
    EXPECT_EQ(board.squares()[sq("c1")], -5);
    board.revert();
    EXPECT_EQ(board.squares()[sq("c2")], -1);
    EXPECT_EQ(board.squares()[sq("c1")], 0);
}

// The back ranks end at the corner squares a8 = 0, h8 = 7, a1 = 56 and h1 = 63; one
// square short of them a pawn stays a pawn.
TEST(Board, PromotionOnEveryEdgeFileAndRevert) {
    struct Case {
        const char* from;
        const char* to;
        int8_t pawn;
        // 0 leaves the destination empty, so one table holds both plain pushes and captures.
        int8_t captured;  // on the destination before the move
        bool queens;
    } cases[] = {
        {"a7", "a8", 1, 0, true},  {"h7", "h8", 1, 0, true},   {"b7", "a8", 1, -3, true},
        {"g7", "h8", 1, -2, true}, {"a2", "a1", -1, 0, true},  {"h2", "h1", -1, 0, true},
        {"b2", "a1", -1, 2, true}, {"g2", "h1", -1, 4, true},  {"a6", "a7", 1, 0, false},
        {"h6", "h7", 1, 0, false}, {"a3", "a2", -1, 0, false}, {"h3", "h2", -1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + "-" + c.to);
        const bool white = c.pawn > 0;
        cgBoard board =
            boardWith({{"e1", 6}, {"e8", -6}, {c.from, c.pawn}, {c.to, c.captured}}, white);
        const auto before = board.squares();
        cgMove m = cgSimpleMove(sq(c.from), sq(c.to), 0);
        board.move(m);
        EXPECT_EQ(m.queened, c.queens);
        EXPECT_EQ(m.capturedType, c.captured);
        // The pawn is 1 or -1, so multiplying by 5 gives the queen of its own colour.
        EXPECT_EQ(board.squares()[sq(c.to)], c.queens ? 5 * c.pawn : c.pawn);
        EXPECT_EQ(board.squares()[sq(c.from)], 0);
        board.revert();
        EXPECT_EQ(board.squares(), before);
        EXPECT_EQ(board.whiteTurnToMove(), white);
    }
}

TEST(Board, EnPassantCaptureAndRevert) {
    cgBoard board = boardWith({{"e1", 6}, {"e8", -6}, {"e5", 1}, {"d5", -1}});
    // The last argument is the square of the captured pawn, d5, which is not the destination d6.
    // Both squares have to be checked after the move and after the revert.
    cgMove m = cgEnPassantMove(sq("e5"), sq("d6"), 127, sq("d5"));
    board.move(m);
    EXPECT_EQ(m.capturedType, -1);
    EXPECT_EQ(board.squares()[sq("d5")], 0);
    EXPECT_EQ(board.squares()[sq("d6")], 1);
    EXPECT_EQ(board.remainingPieces, 3);
    EXPECT_EQ(board.revert(), 1);
    EXPECT_EQ(board.squares()[sq("d5")], -1);
    EXPECT_EQ(board.squares()[sq("e5")], 1);
    EXPECT_EQ(board.squares()[sq("d6")], 0);
    EXPECT_EQ(board.remainingPieces, 4);
}

TEST(Board, ShortCastlingAndRevert) {
    cgBoard board = boardWith({{"e1", 6}, {"h1", 2}, {"e8", -6}});
    // The king goes from e1 (60) to g1 (62) and the rook from h1 (63) to f1 (61).
    cgMove m = cgCastlingMove(60, 62, 30, 63, 61);
    board.move(m);
    EXPECT_EQ(board.squares()[sq("g1")], 6);
    EXPECT_EQ(board.squares()[sq("f1")], 2);
    EXPECT_TRUE(board.whiteHasCastled);
    EXPECT_EQ(board._whiteKingMoves, 1);
    // Castling counts as a move of the king alone; the rook's counter stays at 0.
    EXPECT_EQ(board._whiteHRookMoves, 0);
    board.revert();
    EXPECT_EQ(board.squares()[sq("e1")], 6);
    EXPECT_EQ(board.squares()[sq("h1")], 2);
    EXPECT_FALSE(board.whiteHasCastled);
    EXPECT_EQ(board._whiteKingMoves, 0);
}

// The score depends on the sign of the captured piece and not on who took it. Here a black rook
// takes pieces of either colour, which works because move() does not ask whether a move is legal.
TEST(Board, RevertScoresOnlyBlackMaterial) {
    const std::pair<int, int> cases[] = {{-1, 1}, {-2, 5}, {-3, 3}, {-4, 3}, {-5, 9},
                                         {-6, 0}, {1, 0},  {5, 0},  {6, 0}};
    for (const auto& [captured, score] : cases) {
        cgBoard board = boardWith({{"a1", 2}, {"a2", -2}, {"a3", captured}});
        cgMove m = cgSimpleMove(sq("a2"), sq("a3"), 127);
        board.move(m);
        EXPECT_EQ(board.revert(), score) << captured;
    }
}

TEST(Board, CopyToKeepsTargetHistoryAndGenerationFields) {
    cgBoard source;
    cgMove m = cgSimpleMove(sq("e2"), sq("e4"), 22);
    source.move(m);
    source.seed = 7;
    cgBoard target;
    target.seed = 9;
    source.copyTo(target);
    EXPECT_EQ(target.squares(), source.squares());
    EXPECT_FALSE(target.whiteTurnToMove());
    EXPECT_EQ(target.moveCount, 1);
    // The history stays behind, so the copy starts at move count 1 with nothing to revert. The
    // seed, too, remains the target's own.
    EXPECT_TRUE(target.moves.empty());
    EXPECT_EQ(target.seed, 9);
}

// The numbers are pinned, so a change to how keys are made shows up here.
TEST(Board, Keys) {
    EXPECT_EQ(cgBoard().getBoardKey(), 489886980);
    EXPECT_EQ(boardWith({}).getBoardKey(), 1595322684);
    cgBoard white;
    cgBoard black;
    black._whiteTurnToMove = false;
    // The side to move is not part of the key. Whoever stores results by key has to keep the two
    // sides apart in another way.
    EXPECT_EQ(white.getBoardKey(), black.getBoardKey());
}

TEST(Evaluate, StartAndFirstMove) {
    cgBoard board;
    EXPECT_EQ(board.Evaluate(), -10);
    cgMove m = cgSimpleMove(sq("e2"), sq("e4"), 22);
    board.move(m);
    // From -10 to 12 is a gain of 22, the same number that the move was given as its third
    // argument.
    EXPECT_EQ(board.Evaluate(), 12);
}

TEST(Evaluate, CastlingTerms) {
    // Only kings and rooks on their corners: the tables give them nothing on e1/e8/h1/a1/h8/a8.
    cgBoard board =
        boardWith({{"e1", 6}, {"a1", 2}, {"h1", 2}, {"e8", -6}, {"a8", -2}, {"h8", -2}});
    const int32_t before = board.Evaluate();

    cgMove castle = cgCastlingMove(60, 62, 30, 63, 61);
    board.move(castle);
    // +85 for castling, -15 -22 for the rights; the rook moves h1 (0) -> f1 (7).
    EXPECT_EQ(board.Evaluate() - before, 85 - 15 - 22 + 7);
    board.revert();

    cgMove kingStep = cgSimpleMove(60, 52, 0);
    board.move(kingStep);
    // -15 and -22 together: a king's step gives up castling on both sides.
    EXPECT_EQ(board.Evaluate() - before, -37);
    board.revert();

    cgMove rookOut = cgSimpleMove(56, 48, 0);
    board.move(rookOut);
    // Only the a1 side is lost, which shows that the 15 belongs to it and the 22 to the h1 side.
    EXPECT_EQ(board.Evaluate() - before, -15);
    // Hands the turn back to white without a black move, which would change the evaluation by
    // itself.
    board._whiteTurnToMove = true;
    cgMove rookBack = cgSimpleMove(48, 56, 0);
    board.move(rookBack);
    EXPECT_EQ(board._whiteARookMoves, 1);  // net count out of a1: the right stays lost
    EXPECT_EQ(board.Evaluate() - before, -15);
    // Two moves were played, so two reverts are needed before the rook's counter and with it the
    // right are back.
    board.revert();
    board.revert();
    EXPECT_EQ(board.Evaluate(), before);
}

TEST(Board, PositionProblemsNameWhatIsWrong) {
    using testing::boardWith;
    struct Case {
        cgBoard board;
        // Empty means that nothing is wrong with the position. The rook on a8 shows that the turn
        // matters: a checked black king is normal with black to move, but with white to move black
        // would have left it in check.
        std::string problem;
    };
    const Case cases[] = {
        {cgBoard(), ""},
        {boardWith({{"e1", 6}, {"e8", -6}}), ""},
        {boardWith({{"e8", -6}}), "white has 0 kings, not one"},
        {boardWith({{"e1", 6}, {"e8", -6}, {"d8", -6}}), "black has 2 kings, not one"},
        {boardWith({{"e1", 6}, {"e8", -6}, {"c8", 1}}), "a white pawn stands on c8, its promotion rank"},
        {boardWith({{"e1", 6}, {"e8", -6}, {"h1", -1}}), "a black pawn stands on h1, its promotion rank"},
        {boardWith({{"e1", 6}, {"e8", -6}, {"b1", 1}, {"h8", -1}}), ""},  // pawns on their home rank
        {boardWith({{"e1", 6}, {"e8", -6}, {"a8", 2}}, true),
         "black's king is in check with white to move"},
        {boardWith({{"e1", 6}, {"e8", -6}, {"a8", 2}}, false), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(positionProblem(c.board), c.problem);
}

// The checked build stops at a broken invariant with what broke; the other builds pay nothing.
TEST(CheckedBuild, AReadOutsideAMoveListStopsWithWhatBroke) {
#if defined(ASKEW_CHECKED)
    // The threadsafe style starts the test program anew for each death test instead of only
    // forking it, which is slower but does not depend on the state of other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    cgBoard board;
    MoveList list = board.findLegalMoves(true);
    // The valid indexes are 0 to 19, so list[20] is the first one outside; with another size that
    // check would mean something else.
    ASSERT_EQ(list.size(), 20);
    EXPECT_DEATH((void)list[20], "invariant broken: index inside the list");
    EXPECT_DEATH(list.erase(-1), "invariant broken: erase inside the list");
    // One element more than the list has room for.
    EXPECT_DEATH(list.grewTo(list.begin() + MoveList::Capacity + 1),
                 "invariant broken: a list grows within its room");
#else
    GTEST_SKIP() << "invariants are checked in the sanitizer build";
#endif
}

}  // namespace
}  // namespace askew
