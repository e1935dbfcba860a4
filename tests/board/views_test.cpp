// Piece placement from a position and its history, captured rows, square colours, the
// game-over shower, and the small toggles.

#include "rules/notation.h"
#include "tests/board/board_fixture.h"

namespace askew::testing {
namespace {

// These tests look at the piece and square views as well as the position behind them. Ranked mode
// is started first so that the views exist before a test lays its own position or moves them
// about.
class ViewsTest : public BoardFixture {
  protected:
    void SetUp() override {
        BoardFixture::SetUp();
        startMode("ranked");
    }
    // Plays coordinate moves on `b` as the game would.
    static void play(cgBoard& b, const char* record) {
        // The notation object reads the record and LoadGame replays it on the same board, so `b`
        // ends with both the final position and its history. A failed ASSERT leaves only this
        // helper; the calling test still runs on.
        cgNotation n(&b);
        ASSERT_TRUE(n.Read(record));
        ReplayResult r = b.LoadGame(n);
        ASSERT_TRUE(r.complete) << r.problem;
    }
    int countDeadOfCode(int8_t code) {
        int n = 0;
        // The comparison adds 1 for a match. Codes are signed, so 5 counts white queens and leaves
        // out black ones.
        for (cgChessPieceScript* p : board()._deadPieces) n += p->code() == code;
        return n;
    }
};

TEST_F(ViewsTest, PromotedQueensAreLiveOrInTheCapturedRowsNeverLost) {
    cgBoard b = boardFrom({"....k...", "P.......", "........", "........", "........", "........",
                           "........", "....K..."});
    play(b, "a7-a8 e8-d7 ");
    // The view side gets only the finished board, so it must work out from the history that the
    // pawn became the queen. Both kings and that queen make three live pieces.
    board()._setBoardTo(b);
    EXPECT_EQ(board()._livePieces.size(), 3u);
    EXPECT_EQ(board()._deadPieces.size(), 0u) << "the pawn lives on as the queen";
    EXPECT_EQ(pieceOn("a8")->code(), 5);

    // Now the promoted queen is taken: it must show in the rows, not vanish.
    cgBoard c = boardFrom({"...rk...", "P.......", "........", "........", "........", "........",
                           "........", "....K..."});
    play(c, "a7-a8 d8-a8 ");
    board()._setBoardTo(c);
    // The two kings and the capturing rook are left. The captured piece has to appear as a queen
    // (5), not as the pawn (1) it started as.
    EXPECT_EQ(board()._livePieces.size(), 3u);
    ASSERT_EQ(board()._deadPieces.size(), 1u);
    EXPECT_EQ(countDeadOfCode(5), 1);
    EXPECT_EQ(countDeadOfCode(1), 0);
    // The rest of the 32 views are out of sight, neither live nor dead in the rows.
    int hidden = 0;
    std::vector<cgChessPieceScript*> all;
    collectInChildren(board().gameObject(), all);
    for (cgChessPieceScript* v : all) hidden += !v->gameObject().activeSelf();
    // Three live views and one captured view stay active, which leaves 28 hidden.
    EXPECT_EQ(hidden, 32 - 4);
}

TEST_F(ViewsTest, CapturedRowsStepRightByPieceAndSplitByColour) {
    // Nine white captures from the board's left edge (-2 and half a piece): the ninth sits at
    // -1.88 + 8 * 0.24.
    std::vector<cgChessPieceScript*> all;
    // Any ten views will do, since SetType gives each the code it needs. The list and both
    // counters are reset together so that the first piece laid starts at the left edge.
    collectInChildren(board().gameObject(), all);
    board()._deadPieces.clear();
    board()._deadWhitePieces = board()._deadBlackPieces = 0;
    for (int i = 0; i < 9; ++i) {
        all[static_cast<std::size_t>(i)]->SetType(1, true);
        board()._setDeadPiece(*all[static_cast<std::size_t>(i)]);
    }
    all[9]->SetType(-2, true);
    board()._setDeadPiece(*all[9]);
    // The ninth piece has eight steps before it: -1.88 + 8 * 0.24 = 0.04.
    EXPECT_NEAR(all[8]->transform().localPosition.x, 0.04f, 1e-5f);
    EXPECT_NEAR(all[8]->transform().localPosition.y, 0.6f - 3.5f - 0.39f, 1e-5f);
    // The first black capture starts again at the left edge although nine white ones are already
    // laid, so each colour keeps its own place. Its row lies 0.6 below the white one, at -3.89
    // against -3.29.
    EXPECT_NEAR(all[9]->transform().localPosition.x, -1.88f, 1e-5f);
    EXPECT_NEAR(all[9]->transform().localPosition.y, -3.89f, 1e-5f);
    EXPECT_EQ(all[9]->whiteSprite->sortingOrder, 18) << "drawn over the ones laid before";
    board()._setDeadPiece(*all[9]);
    EXPECT_EQ(board()._deadPieces.size(), 10u) << "laying a view twice changes nothing";
}

TEST_F(ViewsTest, CheckColourSurvivesRequestsForThePlainTile) {
    cgSquareScript* s = board()._getSquare("e1");
    s->checkColor();
    // While the square is marked as in check, a request for its plain colour is ignored; another
    // colour, such as the legal-move one, is still shown. Only resetColor here ends the mark and
    // brings the plain tile back.
    s->changeColor(s->startColor);
    EXPECT_EQ(s->shownColor(), s->checkedPieceColor);
    s->changeColor(s->legalMoveToColor);
    EXPECT_EQ(s->shownColor(), s->legalMoveToColor);
    s->resetColor();
    EXPECT_EQ(s->shownColor(), s->startColor);
    EXPECT_FALSE(s->checkedNow);
    EXPECT_EQ(board()._getSquare("z9"), nullptr);
}

TEST_F(ViewsTest, CheckFromTheEngineColoursTheKingSquare) {
    setPosition(boardFrom({"....k...", "........", "........", "........", "........", "........",
                           "........", "r...K..."},
                          false));
    board().Mode = BoardMode::PlayerVsEngine;
    // Squares are numbered from a8 = 0 along each rank, so 56 is a1 and 48 is a2. From a2 the rook
    // no longer looks along the king's rank.
    board()._engineCallback(cgSimpleMove(56, 48, 0));  // Ra1-a2: no check
    EXPECT_FALSE(board()._getSquare("e1")->checkedNow);
    // Through the board again, black to move: the rook checks along the first rank.
    setPosition(boardFrom({"....k...", "........", "........", "........", "........", "........",
                           "r.......", "....K..."},
                          false));
    // The reverse move, a2 to a1: b1, c1 and d1 are empty, so the rook attacks e1.
    board()._engineCallback(cgSimpleMove(48, 56, 0));
    EXPECT_TRUE(board()._getSquare("e1")->checkedNow);
    EXPECT_TRUE(played("Sounds/computerCheck"));
    // The first check also records in the save that the tutorial was seen, and its help bubble is
    // on show.
    EXPECT_TRUE(save->GetBool("playerSeenCheckTutorial", false));
    EXPECT_TRUE(board().helpBubble->activeSelf());
    // The engine's path colour is the recent-move colour: black moved.
    EXPECT_EQ(colorOf("a1"), board()._getSquare("a1")->recentMoveColor);
}

TEST_F(ViewsTest, RejectedEngineMovesFallBackToTheNextCandidate) {
    // The white rook holds the d-file: the king may not step onto it.
    setPosition(boardFrom({"....k...", "........", "........", "........", "........", "........",
                           "........", "K..R...."},
                          false));
    board().Mode = BoardMode::PlayerVsEngine;
    cgMove attacked = cgSimpleMove(4, 3, 0);  // Ke8-d8
    cgMove good = cgSimpleMove(4, 5, 0);      // Ke8-f8
    // The callback gets the engine's first choice, while Moves holds all the candidates. The rook
    // on d1 attacks d8, so that move is dropped from the list and the next one, to f8, is played;
    // one candidate remains.
    board().engine().Moves = {attacked, good};
    board()._engineCallback(attacked);
    EXPECT_EQ(codeOn("d8"), 0);
    EXPECT_EQ(codeOn("f8"), -6);
    EXPECT_TRUE(board().engine().Moves.size() == 1u);
    EXPECT_TRUE(board().whiteTurnToMove);
    // Calls while the person may move are ignored.
    board()._engineCallback(cgSimpleMove(5, 6, 0));
    // The ignored call asked for f8 to g8, so a king still on f8 shows that it had no effect.
    EXPECT_EQ(codeOn("f8"), -6);
}

TEST_F(ViewsTest, GameOverLinesShareTextsAndBackingTiming) {
    GameOverManager& g = *scene->gameOver;
    // "^" separates the lines and "~" sets off a line's share text. "with~share" gives both parts,
    // while "two~tilde~s" has one separator too many and gets no share text. Four lines fill
    // objects 0 to 3, so object 4 stays unused.
    g.show("Title^plain^with~share^two~tilde~s", "Go", false);
    auto& objs = g.TOS->objects;
    EXPECT_EQ(objs[0]->textComponent->text, "Title");
    EXPECT_EQ(objs[2]->textComponent->text, "with");
    EXPECT_EQ(objs[2]->shareImageText, "share");
    EXPECT_EQ(objs[3]->shareImageText, "") << "two separators clear the share text";
    EXPECT_TRUE(objs[3]->showThis);
    EXPECT_FALSE(objs[4]->showThis);
    EXPECT_EQ(g.buttonLabel->text, "• Go");
    EXPECT_FLOAT_EQ(g.backing->color.a, 0.f);
    h().advance(0.9f);
    EXPECT_FLOAT_EQ(g.backing->color.a, 0.f) << "the fade waits a second";
    // 1.9 seconds after show() the one-second wait and the fade are both over, and the backing
    // rests at 0.82.
    h().advance(1.0f);
    EXPECT_NEAR(g.backing->color.a, 0.82f, 1e-4f);
    EXPECT_TRUE(g.TOS->showing);
    // Lines appear one per second; the advance control skips the wait.
    h().advance(1.05f);
    // 2.95 seconds have passed since show(), yet only one line is out, so the lines do not count
    // their seconds from that call.
    EXPECT_TRUE(objs[0]->visible());
    EXPECT_FALSE(objs[1]->visible());
    g.TOS->advance();
    h().step();
    EXPECT_TRUE(objs[1]->visible());
    g.hide();
    EXPECT_FALSE(objs[0]->visible());
    EXPECT_FALSE(g.showing);
    // More lines than objects: the extra ones are not shown.
    g.show("1^2^3^4^5^6^7^8", "Ok", true);
    for (std::size_t i = 0; i + 1 < objs.size(); ++i) EXPECT_TRUE(objs[i]->showThis);
    // The last object may have no text component, hence the test before reading it. With eight
    // lines given, it must still be without text.
    EXPECT_EQ(objs.back()->textComponent ? objs.back()->textComponent->text : "", "");
}

TEST_F(ViewsTest, FaceModeRevealsOnTheTenthTapAndHapticsCycle) {
    ASSERT_FALSE(board().faceModeButton->activeSelf());
    // Nine taps must leave no trace, neither the button nor a notice; the tenth shows the button,
    // hides the tapped control and stores the flag.
    for (int i = 0; i < 9; ++i) board().faceModeActivate();
    EXPECT_FALSE(board().faceModeButton->activeSelf());
    EXPECT_EQ(*h().textOf("boardNotice"), "");
    board().faceModeActivate();
    EXPECT_EQ(*h().textOf("boardNotice"), cgChessBoardScript::kFaceModeFoundNote) << "a cue";
    EXPECT_TRUE(board().faceModeButton->activeSelf());
    EXPECT_FALSE(board().faceModeActivator->activeSelf());
    EXPECT_TRUE(save->GetBool("FaceModeVisible", false));
    board().toggleFaceMode();
    EXPECT_EQ(board().faceModeButtonText->text, "• Face Mode (on)");
    // The face is looked for only after a mode starts with the setting on. Free play hides it even
    // so.
    startMode("ranked");
    EXPECT_TRUE(board().faceDisplay->gameObject().activeSelf());
    EXPECT_EQ(board().faceDisplay->text, "a");
    startMode("freeplay");
    EXPECT_FALSE(board().faceDisplay->gameObject().activeSelf());

    // The fourth label repeats the first, which proves that the cycle wraps round. It ends on "a
    // lot", stored as 2.
    const char* labels[] = {"Haptic Feedback (a lot)", "Haptic Feedback (some)",
                            "Haptic Feedback (off)", "Haptic Feedback (a lot)"};
    for (const char* l : labels) {
        board().toggleHaptics();
        EXPECT_EQ(board().hapticsButtonText->text, l);
    }
    EXPECT_EQ(save->GetInt("hapticAmt", -1), 2);
}

TEST_F(ViewsTest, ModesSetWhoMovesAndTheControls) {
    startMode("versus");
    EXPECT_EQ(board().Mode, BoardMode::PlayerVsPlayer);
    EXPECT_FALSE(board().undoButton->activeSelf());
    EXPECT_FALSE(board().fillbar->activeSelf());
    EXPECT_TRUE(scene->difficulty->root->activeSelf());
    startMode("ranked");
    EXPECT_EQ(board().Mode, BoardMode::PlayerVsEngine);
    EXPECT_EQ(board().undoButtonText->text, "  • undo (∞)");
    EXPECT_NEAR(board().undoBackdrop->transform().localScale.x, 0.465f, 1e-6f);
    EXPECT_FALSE(scene->difficulty->root->activeSelf());
    // The request is not refused: the game starts as player against engine instead.
    board().StartGame(BoardMode::EngineVsEngine);
    EXPECT_EQ(board().Mode, BoardMode::PlayerVsEngine) << "no mode for engine against engine";
    // Play counts: the third start lets the strip slide.
    EXPECT_EQ(save->GetInt("numPlaysTotal", 0), 3);
}

}  // namespace
}  // namespace askew::testing
