// Moves through the pipeline: captures, promotion, castling, en passant, turning views,
// the end of the game, surrender, and one whole game against the real engine.

#include <set>

#include "tests/board/board_fixture.h"

namespace askew::testing {
namespace {

// Plays moves on a live board scene and checks what they leave behind: piece views, square codes,
// colours, sounds, score, rank and the game-over panel. A test starts a mode first and then
// usually lays out a small position, so the outcome follows from a handful of pieces. White moves
// arrive as taps or drags, while black's come from the real engine, from taps in versus, or from a
// direct call to the engine callback when an exact reply is needed. Where an engine reply could
// disturb the checks, paused2 is set before white moves. Sound logs are cleared between table
// cases, so one case cannot satisfy the next.
class TurnFlowTest : public BoardFixture {};

// One move, b7 takes a8, is at once a capture, a promotion and a check, since b8, c8 and d8 are
// empty between the new queen and the king on e8. That makes it a test of which effects win when
// several apply.
TEST_F(TurnFlowTest, PromotionByCaptureScoresCrownsTheViewAndChecks) {
    startMode("ranked");
    setPosition(boardFrom({"r...k...", ".P......", "........", "........", "........", "........",
                           "........", "....K..."}));
    // Held: black's reply could come within the frame and recolour a8 or sound its own cue.
    board().engine().paused2 = true;
    // Both views are fetched before the move: afterwards a8 finds the pawn's view, and the
    // captured rook can no longer be looked up by its square.
    cgChessPieceScript* pawn = pieceOn("b7");
    cgChessPieceScript* rook = pieceOn("a8");
    tap("b7");
    tap("a8");  // the enemy piece stands for its square
    EXPECT_EQ(pieceOn("a8"), pawn);
    // Promotion keeps the same view object and changes its code from 1 to 5, so pointers to the
    // pawn stay valid. The square's own code is checked separately below, because view and board
    // must agree.
    EXPECT_EQ(pawn->code(), 5);
    EXPECT_EQ(pawn->whiteSprite->text, "<size=98%>Q");
    EXPECT_EQ(codeOn("a8"), 5);
    EXPECT_EQ(board().materialScore, 5);
    EXPECT_TRUE(rook->dead);
    EXPECT_EQ(board()._deadBlackPieces, 1);
    EXPECT_NEAR(rook->transform().localPosition.x, -1.88f, 1e-5f) << "at the board's left edge";
    EXPECT_NEAR(rook->transform().localPosition.y, -3.89f, 1e-5f);
    // The new queen checks along the back rank: only the check cue sounds.
    EXPECT_TRUE(played("Sounds/playerCheck"));
    EXPECT_FALSE(played("Sounds/playerTake"));
    // The whole list is compared, so a second achievement or a repeated one would fail too.
    EXPECT_EQ(hooks.achievements, std::vector<std::string>{"PAWNPROMOTED"});
    // The capture is marked under the capturer, and the destination shows the capture colour.
    EXPECT_TRUE(board().takenReferencePiece->shown());
    EXPECT_EQ(colorOf("a8"), board()._getSquare("a8")->tookPieceColor);
}

// Castling is entered as a king move of two squares, e1 to g1, and the rook has to follow from h1
// to f1 without a tap of its own.
TEST_F(TurnFlowTest, CastlingMovesKingAndRookAndHighlightsTheKingsPath) {
    startMode("ranked");
    setPosition(boardFrom({"....k...", "........", "........", "........", "........", "........",
                           "........", "....K..R"}));
    // Held: black's reply to a bare king could come within the frame and recolour the path.
    board().engine().paused2 = true;
    cgChessPieceScript* king = pieceOn("e1");
    cgChessPieceScript* rook = pieceOn("h1");
    tap("e1");
    tap("g1");
    EXPECT_EQ(pieceOn("g1"), king);
    EXPECT_EQ(pieceOn("f1"), rook);
    // Finding the rook under f1 is not enough: its view must also have been moved to that square's
    // place on screen.
    EXPECT_EQ(rook->transform().position(), at("f1"));
    EXPECT_EQ(hooks.achievements, std::vector<std::string>{"CASTLED"});
    // The three squares from the king's start to its goal share the selection colour, while h1,
    // which the rook left, must be back at its starting colour.
    Color sel = board()._getSquare("e1")->selectedPieceColor;
    for (const char* s : {"e1", "f1", "g1"}) EXPECT_EQ(colorOf(s), sel) << s;
    EXPECT_EQ(colorOf("h1"), board()._getSquare("h1")->startColor);
}

// Covers the engine's side of en passant, from finding the move to applying it. The king on h8 has
// no square, as f7 covers g8, g7 and h7, and the knight on d3 blocks the pawn on d4. The engine is
// not held here because its answer is what is being tested.
TEST_F(TurnFlowTest, EngineWhoseOnlyMoveIsEnPassantPlaysIt) {
    startMode("ranked");
    // Black's king is shut in and the d-pawn is blocked: after e2-e4 only dxe3 remains.
    setPosition(boardFrom({".......k", ".....K..", "......P.", "........", "...p....",
                           "...N....", "....P...", "........"}));
    drag("e2", "e4");
    ASSERT_TRUE(waitForEngine(2000));
    // Black's pawn (-1) lands on e3, behind the pawn it takes, so e4 must be emptied although
    // nothing moved onto it.
    EXPECT_EQ(codeOn("e3"), -1);
    EXPECT_EQ(codeOn("e4"), 0);
    EXPECT_TRUE(board().whiteTurnToMove);
}

// The captured pawn is not on the destination square, so its view has to be found and retired
// separately. Versus lets the test choose black's double step itself.
TEST_F(TurnFlowTest, EnPassantRemovesThePassedPawnViewOnTheNextFrame) {
    startMode("versus");
    setPosition(boardFrom({"....k...", "...p....", "........", "....P...", "........", "........",
                           "........", "....K..."}));
    // White is to move first, so the king makes a waiting move. Black can then play d7 to d5
    // directly before the capture, as en passant requires.
    tap("e1");
    tap("f1");
    tap("d7");
    tap("d5");
    // Taken while the pawn still stands on d5; after the capture this pointer is the only way for
    // the test to reach its view.
    cgChessPieceScript* passed = pieceOn("d5");
    ASSERT_NE(passed, nullptr);
    tap("e5");
    tap("d6");
    EXPECT_EQ(codeOn("d5"), 0);
    EXPECT_EQ(codeOn("d6"), 1);
    EXPECT_TRUE(passed->dead);
    // Being marked dead is not enough: the view must also have left the live list, which other
    // code walks to reach the pieces in play.
    EXPECT_EQ(std::count(board()._livePieces.begin(), board()._livePieces.end(), passed), 0);
    EXPECT_EQ(board()._deadBlackPieces, 1);
    EXPECT_EQ(board().materialScore, 0) << "en passant adds no points";
}

// Plays one move for each side and expects the rotation of all live pieces to go from 0 to 180 and
// back to 0. Moves come from the generator, so the test does not depend on a particular opening.
TEST_F(TurnFlowTest, VersusTurnsTheViewsToTheSideToMove) {
    startMode("versus");
    ASSERT_EQ(board().Mode, BoardMode::PlayerVsPlayer);
    for (cgChessPieceScript* p : board()._livePieces) ASSERT_EQ(p->transform().localRotation, 0);
    // Black's first move: a black piece that has one.
    MoveList moves = board()._abstractBoard.findStrictLegalMoves(true);
    ASSERT_FALSE(moves.empty());
    tap(numToPlace(moves[0].from));
    tap(numToPlace(moves[0].to));
    ASSERT_FALSE(board().whiteTurnToMove);
    for (cgChessPieceScript* p : board()._livePieces) EXPECT_EQ(p->transform().localRotation, 180);
    EXPECT_FALSE(board().engine().searching()) << "no engine in versus";
    // Generated only now, because the legal replies depend on the move white has just made.
    MoveList replies = board()._abstractBoard.findStrictLegalMoves(false);
    ASSERT_FALSE(replies.empty());
    tap(numToPlace(replies[0].from));
    tap(numToPlace(replies[0].to));
    EXPECT_TRUE(board().whiteTurnToMove);
    for (cgChessPieceScript* p : board()._livePieces) EXPECT_EQ(p->transform().localRotation, 0);
}

// Stalemate counts as a loss for the side that cannot move, not as a draw. Each case starts one
// queen move before it: after g4 to g6, for example, the king on h8 is not attacked, but g8, g7
// and h7 all are.
TEST_F(TurnFlowTest, StalemateLosesForTheStalematedSide) {
    struct Case {
        const char* mode;
        std::vector<const char*> rows;
        const char* from;
        const char* to;
        const char* firstLine;
        const char* sound;
    } cases[] = {
        // Black stalemated against the engine: the person wins.
        {"freeplay",
         {".......k", ".....K..", "........", "........", "......Q.", "........", "........",
          "........"},
         "g4",
         "g6",
         "Victory!",
         "Sounds/playerWin"},
        // White stalemates black in versus: white wins.
        {"versus",
         {".......k", ".....K..", "........", "........", "......Q.", "........", "........",
          "........"},
         "g4",
         "g6",
         "White Wins!",
         "Sounds/playerWin"},
        // Black stalemates white in versus: black wins, with the loss cue.
        {"versus",
         {"........", "........", "........", "........", "......q.", "........", ".....k..",
          ".......K"},
         "g4",
         "g3",
         "Black Wins!",
         "Sounds/computerWin"},
    };
    for (const Case& c : cases) {
        harness->audio().clear();
        startMode(c.mode);
        // The side to move is read from the expected result: only the case that black wins begins
        // with black. The std::string makes this a comparison of text, not of pointers.
        bool blackMoves = std::string(c.firstLine) == "Black Wins!";
        setPosition(boardFrom(c.rows, !blackMoves));
        tap(c.from);
        tap(c.to);
        ASSERT_TRUE(board().gameOverManager->showing) << c.mode << " " << c.firstLine;
        EXPECT_EQ(panelLines().at(0), c.firstLine);
        EXPECT_TRUE(played(c.sound)) << c.firstLine;
        // Closed so that a panel left from this case cannot pass for the next one's.
        board().gameOverManager->hide();
    }
}

// Each ending in each way of playing that treats it differently: the person plays white
// against the engine, both sides in versus, or black against the engine. What is checked is
// the panel's first line (none: play goes on) and the cue that sounds.
TEST_F(TurnFlowTest, EndingsByWhoPlaysWhichSide) {
    // An empty line with a sound means a check and play goes on; both empty means that nothing
    // happens at all.
    struct Outcome {
        const char* line;  // "" when the game goes on
        const char* sound;
    };
    // The code is what isTheGameOver returns for the position: 0 for play on, 1 for check, 2 for
    // mate or for bare kings with white to move, 3 for stalemate. It does not depend on who plays
    // which side, but the panel line and cue do, hence three outcomes per case. The line and cue
    // must be set separately: in versus black's win by mate sounds playerWin, while its win by
    // stalemate sounds computerWin.
    struct Case {
        const char* name;
        std::vector<const char*> rows;
        bool whiteToMove;
        int code;
        Outcome vsEngine, versus, engineFirst;
    } cases[] = {
        {"white in check",
         {"k...r...", "........", "........", "........", "........", "........", "........",
          "....K..."},
         true,
         1,
         {"", "Sounds/computerCheck"},
         {"", "Sounds/computerCheck"},
         {"", "Sounds/computerCheck"}},
        {"black in check",
         {"R...k...", "........", "........", "........", "........", "........", "........",
          ".......K"},
         false,
         1,
         {"", "Sounds/playerCheck"},
         {"", "Sounds/playerCheck"},
         {"", "Sounds/playerCheck"}},
        {"white mated",
         {"........", "........", "........", "........", "........", "......k.", "......q.",
          ".......K"},
         true,
         2,
         {"Defeat :(", "Sounds/computerWin"},
         {"Black Wins!", "Sounds/playerWin"},
         {"Black Wins!", "Sounds/playerWin"}},
        {"black mated",
         {".......k", "......Q.", "......K.", "........", "........", "........", "........",
          "........"},
         false,
         2,
         {"Victory!", "Sounds/playerWin"},
         {"White Wins!", "Sounds/playerWin"},
         {"White Wins!", "Sounds/computerWin"}},
        {"white stalemated",
         {"....k...", "........", "........", "........", "........", "........", ".....q..",
          ".......K"},
         true,
         3,
         {"Defeat :(", "Sounds/computerWin"},
         {"Black Wins!", "Sounds/computerWin"},
         {"Black Wins!", "Sounds/playerWin"}},  // the person on black wins
        {"black stalemated",
         {".......k", ".....Q..", "........", "........", "........", "........", "........",
          "....K..."},
         false,
         3,
         {"Victory!", "Sounds/playerWin"},
         {"White Wins!", "Sounds/playerWin"},
         {"White Wins!", "Sounds/playerWin"}},
        {"bare kings, white to move",
         {"....k...", "........", "........", "........", "........", "........", "........",
          "....K..."},
         true,
         2,
         {"Defeat :(", "Sounds/computerWin"},
         {"Black Wins!", "Sounds/playerWin"},
         {"Black Wins!", "Sounds/playerWin"}},
        {"bare kings, black to move",
         {"....k...", "........", "........", "........", "........", "........", "........",
          "....K..."},
         false,
         0,
         {"", ""},
         {"", ""},
         {"", ""}},
    };
    // The member pointer picks the column of the case table that belongs to this way of playing,
    // so one loop serves all three.
    struct Way {
        const char* mode;
        BoardMode who;
        Outcome Case::*outcome;
    } ways[] = {{"ranked", BoardMode::PlayerVsEngine, &Case::vsEngine},
                {"versus", BoardMode::PlayerVsPlayer, &Case::versus},
                {"versus", BoardMode::EngineVsPlayer, &Case::engineFirst}};
    const std::set<std::string> cues = {"Sounds/computerCheck", "Sounds/playerCheck",
                                        "Sounds/computerWin", "Sounds/playerWin"};
    for (const Way& w : ways) {
        startMode(w.mode);
        // Set after startMode, which chooses a Mode of its own: versus starts as PlayerVsPlayer,
        // and the third way turns that into EngineVsPlayer. The number in the trace tells these
        // two apart, as they share a mode name.
        board().Mode = w.who;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " in " + w.mode + " " +
                         std::to_string(static_cast<int>(w.who)));
            setPosition(boardFrom(c.rows, c.whiteToMove));
            EXPECT_EQ(board().isTheGameOver(), c.code);
            // Cleared after the position is laid out, so only sounds from the check below are
            // counted.
            harness->audio().clear();
            board()._checkGameOver();
            const Outcome& expected = c.*(w.outcome);
            std::vector<std::string> sounds;
            // Other sounds are ignored, but the four result cues are collected in full, so two
            // cues for one ending fail even if the expected one is among them.
            for (const auto& p : harness->audio().plays())
                if (cues.count(p.path)) sounds.push_back(p.path);
            EXPECT_EQ(sounds, *expected.sound ? std::vector<std::string>{expected.sound}
                                              : std::vector<std::string>{});
            const bool ended = *expected.line != '\0';
            // An assertion that stops the test, because the panel's lines are read next and a
            // wrongly open panel would upset the cases that follow.
            ASSERT_EQ(board().gameOverManager->showing, ended);
            if (ended) {
                EXPECT_EQ(panelLines().at(0), expected.line);
                board().gameOverManager->hide();
            }
        }
    }
}

// Plays through the bare-kings rule that the table above checks as still positions. After the king
// takes on d2 only two pieces remain, but black is to move and play goes on; the game ends once
// black has moved and it is white's turn.
TEST_F(TurnFlowTest, BareKingsEndTheGameForBlackOnlyWhenWhiteIsToMove) {
    startMode("versus");
    setPosition(boardFrom({"....k...", "........", "........", "........", "........", "........",
                           "...p....", "....K..."}));
    tap("e1");
    tap("d2");  // white takes the last other piece
    ASSERT_EQ(board()._abstractBoard.remainingPieces, 2);
    EXPECT_FALSE(board().gameOverManager->showing) << "black to move: play on";
    tap("e8");
    tap("d8");
    ASSERT_TRUE(board().gameOverManager->showing);
    EXPECT_EQ(panelLines().at(0), "Black Wins!");
}

// Follows the engine's pause flag through the menu: set while the menu is open, cleared when the
// confirmed surrender closes it.
TEST_F(TurnFlowTest, SurrenderFromTheMenuLosesRankOnceAndHidesTheMenu) {
    startMode("ranked");
    h().pressKey(KeyEscape);
    ASSERT_TRUE(scene->menu->showing());
    EXPECT_TRUE(board().engine().paused.load());
    ASSERT_TRUE(h().tapObject(*scene->surrenderButton));  // asks to confirm
    ASSERT_TRUE(h().tapObject(*scene->surrenderButton));
    EXPECT_FALSE(scene->menu->showing());
    EXPECT_FALSE(board().engine().paused.load());
    ASSERT_TRUE(board().gameOverManager->showing);
    EXPECT_EQ(panelLines().at(0), "Surrendered :(");
    EXPECT_TRUE(played("Sounds/lossSolo"));
    int32_t after = save->GetInt("playerRank", -1);
    // A player's rank starts at 15, so a lower number shows that the loss was charged.
    EXPECT_LT(after, 15);
    // A second surrender on the finished game changes nothing.
    board().Surrender();
    // A surrender that was charged twice would lower the rank again, so the value must be exactly
    // the one read after the first.
    EXPECT_EQ(save->GetInt("playerRank", -1), after);
    // The dark backing is there at once for a surrender.
    EXPECT_FLOAT_EQ(board().gameOverManager->backing->color.a, 0.82f);
}

// Runs a short ranked game from stored progress to the next board. Black can only push the a-pawn
// or step to g8, and in each case the rook on c8 mates, because the king on g6 covers f7, g7 and
// h7. The result is therefore certain although the engine's choice is not.
TEST_F(TurnFlowTest, WholeGameAgainstTheEngineEndsInMate) {
    startMode("ranked");
    setPosition(boardFrom({".......k", "p.......", "......K.", "........", "........", "........",
                           "........", "..R....."}));
    int32_t rankBefore = save->GetInt("playerRank", 15);
    board().saveProgress();
    // Shows that the key exists before play, so that its absence at the end means it was removed.
    ASSERT_TRUE(save->HasKey("ranked"));
    // Held (MakeMove clears only the other flag): a search this small could end in the frame.
    board().engine().paused2 = true;
    drag("c1", "c2");
    ASSERT_FALSE(board().whiteTurnToMove);
    // Released only after the turn has been seen to pass to black; otherwise the wait below would
    // have no answer to receive.
    board().engine().paused2 = false;
    ASSERT_TRUE(waitForEngine()) << "the engine never answered";
    ASSERT_TRUE(board().whiteTurnToMove);
    EXPECT_TRUE(played("Sounds/computerMove"));
    // Whatever black played, the rook mates on the back rank.
    tap("c2");
    tap("c8");
    ASSERT_TRUE(board().gameOverManager->showing);
    EXPECT_EQ(panelLines().at(0), "Victory!");
    EXPECT_TRUE(played("Sounds/playerWin"));
    EXPECT_GT(save->GetInt("playerRank", 0), rankBefore);
    // Counts white's two moves, c1 to c2 and c2 to c8, and not black's reply.
    EXPECT_EQ(board().moveScore, 2);
    EXPECT_FALSE(save->HasKey("ranked")) << "the finished game is no longer stored";
    // The result lines appear one by one, then the button; pressing it starts a new board.
    h().advance(12.f);
    GameObject& next = scene->gameOver->button->gameObject();
    ASSERT_TRUE(next.activeSelf());
    ASSERT_TRUE(h().tapObject(next));
    EXPECT_FALSE(board().gameOverManager->showing);
    EXPECT_EQ(board().moveScore, 0);
    EXPECT_TRUE(board()._abstractBoard.moves.empty());
    EXPECT_TRUE(board().whiteTurnToMove);
}

}  // namespace
}  // namespace askew::testing

namespace askew::testing {
namespace {

// Black's move is handed straight to the engine callback, so each case gets exactly the move it
// names. The cues exclude one another: a capture replaces the move sound, and a check replaces the
// capture sound.
TEST_F(TurnFlowTest, BlackMovesSoundAndPulseByWhatTheyDo) {
    struct Case {
        const char* why;
        std::vector<const char*> rows;
        // Squares are numbered along the rows from a8 as 0, so 48 is 6 * 8 + 0, which is a2, and
        // 52 is 6 * 8 + 4, which is e2.
        uint8_t from, to;
        int haptic;
        std::vector<std::string> sounds;
        std::vector<int> pulses;
    } cases[] = {
        {"quiet, haptics on",
         {"....k...", "........", "........", "........", "........", "........", "r.......",
          "....K..."},
         48,
         40,
         2,
         {"Sounds/computerMove"},
         {4}},
        {"quiet, haptics off",
         {"....k...", "........", "........", "........", "........", "........", "r.......",
          "....K..."},
         48,
         40,
         0,
         {"Sounds/computerMove"},
         {}},
        {"capture",
         {"....k...", "........", "........", "........", "........", "........", "r......N",
          "....K..."},
         48,
         55,
         2,
         {"Sounds/computerTake"},
         {}},
        {"capture with check",
         {"....k...", "........", "........", "........", "........", "........", "r...N...",
          "....K..."},
         48,
         52,
         2,
         {"Sounds/computerCheck"},
         {}},
    };
    startMode("ranked");
    // With a vibrator present, an empty pulse list comes from the haptic setting or the kind of
    // move, not from a device that cannot vibrate.
    h().device().vibrator = true;
    for (const Case& c : cases) {
        setPosition(boardFrom(c.rows, false));
        board().hapticAmt = c.haptic;
        harness->audio().clear();
        h().device().vibrations.clear();
        board()._engineCallback(cgSimpleMove(c.from, c.to, 0));
        std::vector<std::string> sounds;
        // Unlike the table of endings, nothing is filtered here: any extra sound makes the case
        // fail.
        for (const auto& p : harness->audio().plays()) sounds.push_back(p.path);
        EXPECT_EQ(sounds, c.sounds) << c.why;
        EXPECT_EQ(h().device().vibrations, c.pulses) << c.why;
    }
}

}  // namespace
}  // namespace askew::testing

namespace askew::testing {
namespace {

// The face setting is read when the controller starts, so it is saved first and the scene is then
// built anew. Each case moves the rook from a2, either to a3 (40) or onto the piece on d2 (51).
TEST_F(TurnFlowTest, FacesReactToWhatBlackTakes) {
    save->SetBool("FaceModeActive", true);
    save->SaveAsync();
    build();  // read at the controller's first frame
    startMode("ranked");
    ASSERT_EQ(board().faceDisplay->text, "a");
    struct Case {
        const char* why;
        const char* row2;
        uint8_t to;
        const char* face;
    } cases[] = {
        {"quiet move keeps the face", "r.......", 40, "a"},
        {"losing a knight", "r..N....", 51, "f"},
        {"losing a rook", "r..R....", 51, "g"},
    };
    for (const Case& c : cases) {
        setPosition(boardFrom({"....k...", "........", "........", "........", "........",
                               "........", c.row2, "K......."},
                              false));
        // Put back to the neutral face before each move, so a face from the previous case cannot
        // linger and an unchanged "a" really means no reaction.
        board().setFaceText("a");
        board()._engineCallback(cgSimpleMove(48, c.to, 0));
        EXPECT_EQ(board().faceDisplay->text, c.face) << c.why;
    }
    // Faces are not shown in freeplay.
    startMode("freeplay");
    // Checked in the same scene with the setting still on, so it is the mode that hides the face
    // and empties its text.
    EXPECT_FALSE(board().faceDisplay->gameObject().activeSelf());
    EXPECT_TRUE(board().faceDisplay->text.empty());
}

}  // namespace
}  // namespace askew::testing
