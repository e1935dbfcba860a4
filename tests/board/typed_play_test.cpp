// Play by typed lines with every answer said aloud: moves in algebraic or coordinate notation,
// refusals that say why and leave the game as it was, commands that read the board out, and
// the announcements of moves, turns and results.

#include "board/game_over.h"
#include "board/spoken.h"
#include "tests/board/board_fixture.h"

namespace askew::testing {
namespace {

// Each test lays its own position over the ranked game that SetUp starts, types a line at the
// board, and compares the result with the list of announcements the harness device has collected.
class TypedPlayTest : public BoardFixture {
  protected:
    void SetUp() override {
        BoardFixture::SetUp();
        startMode("ranked");
    }
    // The announcements are cleared last, so whatever was said while the position was being laid
    // is dropped and the first entry afterwards answers the typed line. A test that wants a reply
    // from the engine has to unset paused2 after calling this.
    void position(const std::vector<const char*>& rows) {
        setPosition(boardFrom(rows));
        board().engine().paused2 = true;  // no reply unless a test waits for one
        said().clear();
    }
    // Returns a reference, so clear() on it empties the device's own list and not a copy.
    std::vector<std::string>& said() { return h().device().announcements; }
    std::string last() { return said().empty() ? "" : said().back(); }
};

// Rows run from rank 8 down to rank 1 and from file a to h, with capitals for White. The last row,
// ".N..K...", therefore puts a white knight on b1 and the king on e1.
const std::vector<const char*> kKnightAndKing = {"....k...", "........", "........", "........",
                                                 "........", "........", "....P...", ".N..K..."};

TEST_F(TypedPlayTest, MovesInEitherNotationArePlayedAndSaid) {
    struct Row {
        const char* typed;
        std::vector<const char*> rows;
        const char* said;
        const char* landsOn;  // where the moved piece stands afterwards
    };
    // Castling is accepted with letters or zeros, and spaces around a line are ignored. In the
    // "Qxe7+" row nothing guards the queen, so the king can take it and only check is said; in the
    // "Qg7#" row the king on f6 guards g7, which makes it mate.
    const Row rows[] = {
        {"Nc3", kKnightAndKing, "white knight b1 to c3", "c3"},
        {"e2e4", kKnightAndKing, "white pawn e2 to e4", "e4"},
        {"  e2-e3 ", kKnightAndKing, "white pawn e2 to e3", "e3"},
        {"O-O", {"....k...", "........", "........", "........", "........", "........",
                 "........", "....K..R"}, "white castles king side", "g1"},
        {"0-0", {"....k...", "........", "........", "........", "........", "........",
                 "........", "....K..R"}, "white castles king side", "g1"},
        {"exd5", {"....k...", "........", "........", "...p....", "....P...", "........",
                  "........", "....K..."}, "white pawn takes d5", "d5"},
        {"Qxe7+", {"....k...", "....p...", "........", "........", "........", "........",
                   "....Q...", "K......."}, "white queen takes e7, check", "e7"},
        {"a8", {"........", "P.......", "........", ".......k", "........", "........",
                "........", "....K..."}, "white pawn a7 to a8, becomes a queen", "a8"},
        {"Qg7#", {".......k", "........", ".....KQ.", "........", "........", "........",
                  "........", "........"}, "white queen g6 to g7, checkmate", "g7"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.typed);
        position(r.rows);
        EXPECT_TRUE(board().typedLine(r.typed));
        // The history starts empty in each row and the paused engine adds nothing, so exactly the
        // typed move is in it.
        EXPECT_EQ(board()._abstractBoard.moves.size(), 1u);
        EXPECT_FALSE(board().whiteTurnToMove);
        ASSERT_FALSE(said().empty());
        // The move itself must be the first thing said; entries after it are not judged here.
        EXPECT_EQ(said().front(), r.said);
        // White pieces have positive codes and black ones negative, so this checks the side that
        // landed, not the kind of piece.
        EXPECT_GT(codeOn(r.landsOn), 0);
        if (std::string(r.said).find("castles") != std::string::npos) {
            EXPECT_EQ(codeOn("f1"), Rook) << "the rook goes with the king";
            ASSERT_NE(pieceOn("f1"), nullptr);
            EXPECT_EQ(pieceOn("f1")->code(), Rook);
        }
    }
}

TEST_F(TypedPlayTest, RefusedMovesSayWhyAndChangeNothing) {
    struct Row {
        std::string typed;
        std::vector<const char*> rows;
        std::string said;
    };
    // The rook on e2 stands between the black rook on e8 and its own king on e1. Leaving the
    // e-file is refused, whichever notation asks for it.
    const std::vector<const char*> pinned = {"k...r...", "........", "........", "........",
                                             "........", "........", "....R...", "....K..."};
    // The knights on b1 and f1 both reach d2, so "Nd2" does not say which one is meant.
    const std::vector<const char*> twoKnights = {"....k...", "........", "........", "........",
                                                 "........", "........", "........", ".N..KN.."};
    const std::vector<const char*> blackPawn = {"....k...", "...p....", "........", "........",
                                                "........", "........", "........", "....K..."};
    // A refusal repeats the typed text with control characters replaced: the escape and bell
    // characters each come back as "?". The line of 200 letters is not repeated at all, and gets
    // only the fixed text.
    const Row rows[] = {
        {"Nc4", kKnightAndKing, "refused Nc4: no white knight can move to c4"},
        {"e3-e4", kKnightAndKing, "refused e3-e4: no piece on e3"},
        {"b1b4", kKnightAndKing, "refused b1b4: the white knight on b1 cannot move to b4"},
        {"d7d5", blackPawn, "refused d7d5: d7 holds a black pawn, not yours"},
        {"Ra2", pinned, "refused Ra2: that would leave your king in check"},
        {"e2-a2", pinned, "refused e2-a2: that would leave your king in check"},
        {"Nd2", twoKnights, std::string("refused Nd2: ") + spoken::kAmbiguous},
        {"hello", kKnightAndKing, std::string("refused hello: ") + spoken::kNotAMove},
        {"e4 e5", kKnightAndKing, std::string("refused e4 e5: ") + spoken::kOneMove},
        {"e9", kKnightAndKing, std::string("refused e9: ") + spoken::kNotAMove},
        {"\x1b[2J\x07", kKnightAndKing, std::string("refused ?[2J?: ") + spoken::kNotAMove},
        {std::string(200, 'x'), kKnightAndKing, spoken::kTooLong},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.typed);
        position(r.rows);
        // A copy of all 64 squares taken before typing, so that a piece moved and not put back
        // would show up in the comparison.
        const std::array<int8_t, 64> before = board()._abstractBoard.squares();
        EXPECT_FALSE(board().typedLine(r.typed));
        EXPECT_EQ(board()._abstractBoard.squares(), before);
        EXPECT_TRUE(board()._abstractBoard.moves.empty());
        EXPECT_TRUE(board().whiteTurnToMove);
        // Comparing the whole list also proves that a refusal is said once, with nothing after it.
        EXPECT_EQ(said(), std::vector<std::string>{r.said});
    }
    // On the engine's turn nothing typed is played.
    position(kKnightAndKing);
    ASSERT_TRUE(board().typedLine("Nc3"));
    said().clear();
    // Ke7 would be a legal step for the black king, so the refusal has to come from whose turn it
    // is.
    EXPECT_FALSE(board().typedLine("Ke7"));
    EXPECT_EQ(last(), std::string("refused Ke7: ") + spoken::kNotYourTurn);
    EXPECT_EQ(board()._abstractBoard.moves.size(), 1u);
}

TEST_F(TypedPlayTest, CommandsReadTheBoardOut) {
    position(kKnightAndKing);
    struct Row {
        const char* typed;
        std::string said;
    };
    // The command word may be in either case, but the case of a single piece letter picks the
    // colour: "N" asks for white knights and "n" for black ones. The full word asks for both.
    const Row rows[] = {
        {"rank 1", "rank 1: b1 white knight, e1 white king"},
        {"Rank 5", "rank 5: empty"},
        {"rank 9", "no rank 9"},
        {"file e", "file e: e1 white king, e2 white pawn, e8 black king"},
        {"where N", "white knights: b1"},
        {"where n", "black knights: none"},
        {"where knight", "white knights: b1; black knights: none"},
        {"where dragon", "no such piece: say pawn, knight, bishop, rook, queen or king"},
        {"board", "white: king e1, knight b1, pawn e2; black: king e8; white to move"},
        {"help", spoken::kCommands},
    };
    // One position serves every row because commands leave the game alone. They return false since
    // true means that a move was played.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.typed);
        said().clear();
        EXPECT_FALSE(board().typedLine(r.typed));
        EXPECT_EQ(said(), std::vector<std::string>{r.said});
    }
    said().clear();
    board().typedLine("score");
    ASSERT_EQ(said().size(), 1u);
    EXPECT_EQ(said()[0], spoken::plain(board().infoText->text));
    // The expected text above went through the same spoken::plain call, so markup it failed to
    // strip would pass that comparison; this check catches it.
    EXPECT_EQ(said()[0].find('<'), std::string::npos) << "no markup is read out";
    EXPECT_TRUE(board()._abstractBoard.moves.empty());
}

TEST_F(TypedPlayTest, TheEnginesReplyThenYourTurnAndTheResultAreSaid) {
    position(kKnightAndKing);
    board().engine().paused2 = false;
    ASSERT_TRUE(board().typedLine("Nc3"));
    ASSERT_TRUE(waitForEngine());
    ASSERT_GE(said().size(), 3u);
    EXPECT_EQ(said()[0], "white knight b1 to c3");
    // rfind with position 0 tests for a prefix. The engine's target square is left open, but the
    // king is Black's only piece, so the start of the sentence is certain.
    EXPECT_EQ(said()[1].rfind("black king ", 0), 0u) << said()[1];
    EXPECT_EQ(said()[2], spoken::kYourTurn);

    said().clear();
    board().Surrender();
    // The result is looked for after one step of the harness, and as the last entry, so other
    // announcements may come before it.
    h().step();
    ASSERT_FALSE(said().empty());
    EXPECT_EQ(said().back().rfind("game over: Surrendered :(", 0), 0u) << said().back();
    EXPECT_EQ(said().back().find('<'), std::string::npos) << said().back();
}

}  // namespace
}  // namespace askew::testing
