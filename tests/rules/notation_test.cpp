/*
 * Checks that text becomes moves and moves become text, in coordinate form (e2-e4) and in
 * algebraic form (Nf3). Read fills a record's moves and reports trouble through its return value
 * and readProblem. LoadGame then plays such a record on a board up to the first move it refuses,
 * and a cgNotation built from a board writes the game out again. Moves are compared as pairs of
 * squares, so one expected list serves either form of input.
 */
#include "rules/notation.h"

#include <gtest/gtest.h>

#include <random>

#include "rules/board.h"
#include "tests/rules/test_boards.h"

namespace askew {
namespace {

using testing::moveText;
using testing::sq;

// Brings moves to their from-to squares, whichever form they were read from. Promotion and en
// passant do not show in this text, so tests that care about them also look at queened or
// isEnPassant.
std::vector<std::string> texts(const cgNotation& n) {
    std::vector<std::string> out;
    for (const cgMove& m : n.moves) out.push_back(moveText(m));
    return out;
}

// A space closes a token, so without one the last move is dropped. The record is reused, which
// also shows that Read replaces the moves of an earlier call instead of adding to them.
TEST(Notation, CoordinateTokensNeedTheirSpace) {
    cgNotation record;
    EXPECT_TRUE(record.Read("e2-e4 e7-e5 "));
    EXPECT_EQ(texts(record), (std::vector<std::string>{"e2-e4", "e7-e5"}));
    record.Read("e2-e4 e7-e5");
    EXPECT_EQ(texts(record), (std::vector<std::string>{"e2-e4"}));
    EXPECT_EQ(cgNotation().writeFullNotation(), "");
}

TEST(Notation, WriteThenReadKeepsSquares) {
    cgBoard board;
    for (const char* text : {"e2-e4", "e7-e5", "g1-f3", "b8-c6"}) {
        // The text splits at fixed places: in e2-e4 the first two characters give e2, and text + 3
        // skips the dash to reach e4.
        cgMove m = cgSimpleMove(sq(std::string(text, 2).c_str()), sq(text + 3), 0);
        board.move(m);
    }
    const std::string written =
        cgNotation(&board).writeFullNotation(NotationType::Coordinate, FormatType::None);
    // The space after the last token matters: Read needs it to take b8-c6 when this text goes back
    // in.
    EXPECT_EQ(written, "e2-e4 e7-e5 g1-f3 b8-c6 ");
    cgNotation back;
    back.Read(written);
    EXPECT_EQ(texts(back), (std::vector<std::string>{"e2-e4", "e7-e5", "g1-f3", "b8-c6"}));
}

TEST(Notation, AlgebraicFromTheStandardStart) {
    // Move numbers may stand apart or touch the move, bracketed tags and braced comments are
    // skipped, and a newline ends a token as a space does. Castling is expected as the king's move
    // alone, e1-g1 for White.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"e4 e5 Nf3 Nc6 ", {"e2-e4", "e7-e5", "g1-f3", "b8-c6"}},
        {"1. e4 e5 2. Nf3 ", {"e2-e4", "e7-e5", "g1-f3"}},
        {"1.e4 e5 2.Nf3+ ", {"e2-e4", "e7-e5", "g1-f3"}},
        {"[Event \"x\"] e4 {a comment} e5 ", {"e2-e4", "e7-e5"}},
        {"e4 d5 exd5 ", {"e2-e4", "d7-d5", "e4-d5"}},
        {"e4 e5 Qh5 Ke7 Qxe5+ ", {"e2-e4", "e7-e5", "d1-h5", "e8-e7", "h5-e5"}},
        {"e4 e5 Nf3 Nf6 Bc4 Bc5 O-O O-O ",
         {"e2-e4", "e7-e5", "g1-f3", "g8-f6", "f1-c4", "f8-c5", "e1-g1", "e8-g8"}},
        {"e4\ne5\nNf3\n", {"e2-e4", "e7-e5", "g1-f3"}},
        {"e4 Ke2 e5 ", {"e2-e4"}},  // black has no king move to e2: reading stops
    };
    for (const auto& [text, expected] : cases) {
        cgNotation record;
        record.Read(text);
        EXPECT_EQ(texts(record), expected) << text;
    }
    // Knights on b1 and f3 can both reach d2: the file letter picks one.
    cgNotation record;
    record.Read("Nf3 e5 d3 e4 Nbd2 ");
    ASSERT_EQ(record.moves.size(), 5u);
    EXPECT_EQ(moveText(record.moves[4]), "b1-d2");
}

// Check, mate and quality marks and the promotion piece say nothing about the squares.
TEST(Notation, AnnotatedTokensReadAsTheirMove) {
    const std::string mate = "e4 e5 Qh5 Nc6 Bc4 Nf6 ";  // six moves, then the queen's
    const std::string promotion = "h4 g5 hxg5 Nf6 gxf6 Rg8 fxe7 Rg6 ";  // eight, then the pawn's
    const std::string tokens[] = {"Qxf7#", "Qxf7+", "Qxf7!", "Qxf7?", "Qxf7!!", "Qxf7?!", "Qxf7#!"};
    for (const std::string& token : tokens) {
        cgNotation record;
        EXPECT_TRUE(record.Read(mate + token + " ")) << token;
        ASSERT_EQ(record.moves.size(), 7u) << token;
        EXPECT_EQ(moveText(record.moves[6]), "h5-f7") << token;
    }
    for (const std::string token : {"exd8=Q", "exd8=Q#", "exd8=Q!", "exd8=Q+!"}) {
        cgNotation record;
        EXPECT_TRUE(record.Read(promotion + token + " ")) << token;
        ASSERT_EQ(record.moves.size(), 9u) << token;
        EXPECT_EQ(moveText(record.moves[8]), "e7-d8") << token;
        // The squares e7-d8 would read the same without a promotion, so the flag is checked apart.
        EXPECT_TRUE(record.moves[8].queened) << token;
    }
    // Marks on every move do not stop the reading.
    cgNotation record;
    // a6# is read although it mates nobody: marks are dropped, not checked against the position.
    EXPECT_TRUE(record.Read("e4! e5? Nf3!? Nc6?! Bb5!! a6# "));
    EXPECT_EQ(texts(record),
              (std::vector<std::string>{"e2-e4", "e7-e5", "g1-f3", "b8-c6", "f1-b5", "a7-a6"}));
}

// Two pieces of a kind reach the square: the hint after the letter (a pawn's own file) picks
// one; a hint matching both needs the full origin square, and without one the token is
// skipped and the next token is read for the same side.
TEST(Notation, DisambiguationByFileRankOrSquare) {
    // Knights on b1 and f3 both reach d2.
    const std::string fileCase = "Nf3 e5 d3 e4 ";
    // Knights on b1 and b5 both reach c3.
    const std::string rankCase = "Nf3 Nf6 Nd4 Nd5 Nb5 Nb4 ";
    // Pawns on c4 and e4 both take on d5.
    const std::string pawnCase = "e4 d5 c4 Nf6 ";
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {fileCase + "Nbd2 ", {"b1-d2"}},    {fileCase + "Nfd2 ", {"f3-d2"}},
        {rankCase + "N1c3 ", {"b1-c3"}},    {rankCase + "N5c3 ", {"b5-c3"}},
        {rankCase + "Nb1c3 ", {"b1-c3"}},   {rankCase + "Nb5c3 ", {"b5-c3"}},
        {rankCase + "Nbc3 a3 ", {"a2-a3"}},  // still ambiguous: skipped
        {pawnCase + "cxd5 ", {"c4-d5"}},    {pawnCase + "exd5 ", {"e4-d5"}},
    };
    for (const auto& [text, tail] : cases) {
        cgNotation record;
        record.Read(text);
        const std::vector<std::string> read = texts(record);
        // Stepping back tail.size() places from the end is valid only if at least that many moves
        // were read.
        ASSERT_GE(read.size(), tail.size()) << text;
        EXPECT_EQ(std::vector<std::string>(read.end() - static_cast<long>(tail.size()), read.end()),
                  tail)
            << text;
        // rfind at position 0 asks whether the text begins with rankCase, whose set-up has six
        // moves against four in the other two. The total then shows that the ambiguous Nbc3 added
        // nothing: 6 + 1 moves, the one being White's a2-a3.
        const std::size_t prefixMoves = text.rfind(rankCase, 0) == 0 ? 6 : 4;
        EXPECT_EQ(read.size(), prefixMoves + tail.size()) << text;
    }
}

TEST(Notation, PromotionTokenFindsItsSquare) {
    cgNotation record;
    record.Read("h4 g5 hxg5 Nf6 gxf6 Rg8 fxe7 Rg6 exd8=Q+ ");
    ASSERT_EQ(record.moves.size(), 9u);
    EXPECT_EQ(moveText(record.moves[8]), "e7-d8");
    EXPECT_TRUE(record.moves[8].queened);
}

// Coordinate text gives two squares and nothing else, so castling and en passant have to be
// recognised from the position. The game holds e5-d6 right after d7-d5, and a castling by each
// side.
TEST(LoadGame, CoordinateReplayRestoresCastlingAndEnPassant) {
    const std::string game = "e2-e4 g8-f6 e4-e5 d7-d5 e5-d6 e7-d6 g1-f3 f8-e7 f1-e2 e8-g8 e1-g1 ";
    cgNotation record;
    ASSERT_TRUE(record.Read(game));
    cgBoard board;
    const ReplayResult result = board.LoadGame(record);
    ASSERT_TRUE(result.complete) << result.problem;
    EXPECT_EQ(result.applied, 11u);
    EXPECT_TRUE(record.moves[4].isEnPassant());
    EXPECT_EQ(board.squares()[sq("d5")], 0);  // the passed pawn is gone
    // The text names only the kings' moves, so the rooks must have followed to f8 and f1. Black's
    // codes are negative: -6 is its king, -2 its rook.
    EXPECT_EQ(board.squares()[sq("g8")], -6);
    EXPECT_EQ(board.squares()[sq("f8")], -2);
    EXPECT_EQ(board.squares()[sq("g1")], 6);
    EXPECT_EQ(board.squares()[sq("f1")], 2);
    EXPECT_TRUE(board.whiteHasCastled && board.blackHasCastled);
    EXPECT_EQ(cgNotation(&board).writeFullNotation(), game);
}

TEST(LoadGame, StopsAtAnIllegalMove) {
    cgNotation record;
    // Read accepts e1-e3 because both names are squares; whether the move can be played is settled
    // in LoadGame.
    ASSERT_TRUE(record.Read("e2-e4 e7-e5 e1-e3 g1-f3 "));
    cgBoard board;
    const ReplayResult result = board.LoadGame(record);
    EXPECT_FALSE(result.complete);
    // The two moves before the refused one stay on the board, and g1-f3 after it is not tried.
    EXPECT_EQ(result.applied, 2u);
    EXPECT_NE(result.problem.find("e1-e3"), std::string::npos);
    EXPECT_EQ(board.moves.size(), 2u);
}

TEST(Notation, AnyTextIsReadWithoutHarm) {
    // Nothing is compared: the test passes if reading and replaying these texts ends normally. The
    // NUL characters need the count constructor, since a literal would end at the first one.
    const std::string samples[] = {"",
                                   " ",
                                   "-",
                                   "e2-e4",
                                   "  e2-e4  ",
                                   "zz-zz ",
                                   "e2-e9 ",
                                   "{ e4 ",
                                   "[ e4",
                                   "O-O-O ",
                                   "Q ",
                                   "x x x ",
                                   std::string(3, '\0') + " ",
                                   "e2-e4 " + std::string(1 << 20, 'a') + " "};
    for (const std::string& text : samples) {
        cgNotation record;
        record.Read(text);
        cgBoard board;
        board.LoadGame(record);
    }
    // The fixed seed gives the same texts on each run. About one character in seven is an
    // arbitrary byte; the rest come from notation's own characters, so that nearly valid tokens
    // turn up.
    std::mt19937 rng(12345);
    const std::string alphabet = "abcdefgh12345678-= +#xNBRQKO.{}[]\n";
    for (int i = 0; i < 2000; ++i) {
        std::string text;
        const int length = static_cast<int>(rng() % 40);
        for (int k = 0; k < length; ++k)
            text += (rng() % 7 == 0) ? static_cast<char>(rng() % 256)
                                     : alphabet[rng() % alphabet.size()];
        cgNotation record;
        record.Read(text);
        cgBoard board;
        board.LoadGame(record);
    }
}

// A move that leaves its own king attacked is not read, so no later move can take the king.
TEST(Notation, AlgebraicReadingStopsAtAMoveIntoCheck) {
    cgNotation record;
    // The bishop on c4 guards f7 through d5 and e6, so Kxf7 would leave the king attacked. The
    // seven moves before it are kept.
    EXPECT_FALSE(record.Read("e4 e5 Bc4 Nc6 Qh5 Nf6 Qxf7 Kxf7 Bxf7 "));
    EXPECT_EQ(record.moves.size(), 7u);
    // The number counts single moves from 1, so Black's fourth move is move 8.
    EXPECT_EQ(record.readProblem(), "move 8 \"Kxf7\" is not a legal move");
    cgBoard board;
    EXPECT_TRUE(board.LoadGame(record).complete) << "what was read replays whole";
    EXPECT_TRUE(record.Read("e4 e5 "));
    EXPECT_EQ(record.readProblem(), "");
    EXPECT_FALSE(record.Read("e2-e4 zz-e5 "));
    EXPECT_EQ(record.readProblem(), "move 2 \"zz-e5\" is not two square names");
}

}  // namespace
}  // namespace askew
