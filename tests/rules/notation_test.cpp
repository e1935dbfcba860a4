#include "rules/notation.h"

#include <gtest/gtest.h>

#include <random>

#include "rules/board.h"
#include "tests/rules/test_boards.h"

namespace askew {
namespace {

using testing::moveText;
using testing::sq;

std::vector<std::string> texts(const cgNotation& n) {
    std::vector<std::string> out;
    for (const cgMove& m : n.moves) out.push_back(moveText(m));
    return out;
}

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
        cgMove m = cgSimpleMove(sq(std::string(text, 2).c_str()), sq(text + 3), 0);
        board.move(m);
    }
    const std::string written =
        cgNotation(&board).writeFullNotation(NotationType::Coordinate, FormatType::None);
    EXPECT_EQ(written, "e2-e4 e7-e5 g1-f3 b8-c6 ");
    cgNotation back;
    back.Read(written);
    EXPECT_EQ(texts(back), (std::vector<std::string>{"e2-e4", "e7-e5", "g1-f3", "b8-c6"}));
}

TEST(Notation, AlgebraicFromTheStandardStart) {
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

TEST(Notation, PromotionTokenFindsItsSquare) {
    cgNotation record;
    record.Read("h4 g5 hxg5 Nf6 gxf6 Rg8 fxe7 Rg6 exd8=Q+ ");
    ASSERT_EQ(record.moves.size(), 9u);
    EXPECT_EQ(moveText(record.moves[8]), "e7-d8");
    EXPECT_TRUE(record.moves[8].queened);
}

TEST(LoadGame, CoordinateReplayRestoresCastlingAndEnPassant) {
    const std::string game = "e2-e4 g8-f6 e4-e5 d7-d5 e5-d6 e7-d6 g1-f3 f8-e7 f1-e2 e8-g8 e1-g1 ";
    cgNotation record;
    ASSERT_TRUE(record.Read(game));
    cgBoard board;
    const ReplayResult result = board.LoadGame(record);
    ASSERT_TRUE(result.complete) << result.problem;
    EXPECT_EQ(result.applied, 11u);
    EXPECT_TRUE(record.moves[4].isEnPassant());
    EXPECT_EQ(board.squares[sq("d5")], 0);  // the passed pawn is gone
    EXPECT_EQ(board.squares[sq("g8")], -6);
    EXPECT_EQ(board.squares[sq("f8")], -2);
    EXPECT_EQ(board.squares[sq("g1")], 6);
    EXPECT_EQ(board.squares[sq("f1")], 2);
    EXPECT_TRUE(board.whiteHasCastled && board.blackHasCastled);
    EXPECT_EQ(cgNotation(&board).writeFullNotation(), game);
}

TEST(LoadGame, StopsAtAnIllegalMove) {
    cgNotation record;
    ASSERT_TRUE(record.Read("e2-e4 e7-e5 e1-e3 g1-f3 "));
    cgBoard board;
    const ReplayResult result = board.LoadGame(record);
    EXPECT_FALSE(result.complete);
    EXPECT_EQ(result.applied, 2u);
    EXPECT_NE(result.problem.find("e1-e3"), std::string::npos);
    EXPECT_EQ(board.moves.size(), 2u);
}

TEST(Notation, AnyTextIsReadWithoutHarm) {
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

}  // namespace
}  // namespace askew
