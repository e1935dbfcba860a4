// Picking pieces up, tapping and dragging them, and what the board ignores.

#include "tests/board/board_fixture.h"

namespace askew::testing {
namespace {

class InputTest : public BoardFixture {
  protected:
    void SetUp() override {
        BoardFixture::SetUp();
        startMode("ranked");
        setPosition(boardFrom({"....k...", "...p....", "........", "........", "........",
                               "........", "....P...", "....K..."}));
        // No test here wants the reply, and a search this small could come back within the
        // frame of the move; held (MakeMove clears only the other flag), it never does.
        board().engine().paused2 = true;
    }
};

TEST_F(InputTest, TapThenTapDestinationPlaysTheMoveAndHighlightsItsPath) {
    cgChessPieceScript* pawn = pieceOn("e2");
    ASSERT_NE(pawn, nullptr);
    tap("e2");
    EXPECT_TRUE(board().tapMoving);
    EXPECT_EQ(board()._downPiece, pawn);
    EXPECT_TRUE(board().unTapObject->activeSelf());
    // Both destinations show the legal-move colour, the piece's own square the selection.
    cgSquareScript* e2 = board()._getSquare("e2");
    EXPECT_EQ(colorOf("e3"), e2->legalMoveToColor);
    EXPECT_EQ(colorOf("e4"), e2->legalMoveToColor);
    EXPECT_EQ(colorOf("e2"), e2->selectedPieceColor);

    tap("e4");
    EXPECT_EQ(codeOn("e4"), 1);
    EXPECT_EQ(pieceOn("e4"), pawn);
    EXPECT_EQ(pawn->transform().position(), at("e4"));
    EXPECT_FALSE(board().whiteTurnToMove);
    EXPECT_EQ(board().moveScore, 1);
    EXPECT_TRUE(board().undoAvailable);
    EXPECT_FALSE(board().unTapObject->activeSelf());
    EXPECT_TRUE(played("Sounds/playerMove"));
    // White moved: origin, path and destination in the selection colour.
    for (const char* s : {"e2", "e3", "e4"}) EXPECT_EQ(colorOf(s), e2->selectedPieceColor) << s;
    EXPECT_TRUE(board().engine().searching());
    // The thinking bar keeps the full frame rate until the search is over.
    EXPECT_EQ(h().scene().time().targetFps, 60);
    board().engine().cancel();
    h().step();
    EXPECT_EQ(h().scene().time().targetFps, 30);
}

TEST_F(InputTest, DragAcrossTheBoardPlaysTheMove) {
    cgChessPieceScript* pawn = pieceOn("e2");
    drag("e2", "e4");
    EXPECT_EQ(pieceOn("e4"), pawn);
    EXPECT_EQ(codeOn("e2"), 0);
    EXPECT_FALSE(board().dragMoving);
    EXPECT_EQ(board()._downPiece, nullptr);
    EXPECT_FALSE(board().whiteTurnToMove);
}

TEST_F(InputTest, DragBackToItsOwnSquarePutsThePieceBack) {
    cgChessPieceScript* pawn = pieceOn("e2");
    Vec2 home = at("e2");
    h().touchDown(home);
    h().touchMove(home + Vec2{0.3f, 0.4f});
    h().touchMove(home + Vec2{0.3f, 0.4f});
    EXPECT_TRUE(board().dragMoving);
    EXPECT_NE(pawn->transform().position(), home);
    h().touchMove(home + Vec2{0.02f, 0.01f});
    h().touchMove(home + Vec2{0.02f, 0.01f});
    h().touchUp(home + Vec2{0.02f, 0.01f});
    EXPECT_EQ(pawn->transform().position(), home);
    EXPECT_TRUE(board().whiteTurnToMove);
    EXPECT_EQ(board()._downPiece, nullptr);
    EXPECT_EQ(board().moveScore, 0);
}

// A finger would hide the piece it carries: the piece rides a square and a half above it
// (up the screen), and lands where the finger lifts; under a mouse it stays centred.
TEST_F(InputTest, ACarriedPieceStandsAboveAFingerAndCentredUnderAMouse) {
    for (bool mouse : {false, true}) {
        SCOPED_TRACE(mouse ? "mouse" : "finger");
        setPosition(boardFrom({"....k...", "...p....", "........", "........", "........",
                               "........", "....P...", "....K..."}));
        cgChessPieceScript* pawn = pieceOn("e2");
        const Vec2 home = at("e2"), over = at("e3");
        const float square = (over - home).length();
        h().touchDown(home, 0, mouse);
        h().touchMove(over);
        h().touchMove(over);
        ASSERT_TRUE(board().dragMoving);
        const Vec2 lift = pawn->transform().position() - over;
        EXPECT_NEAR(lift.x, 0.f, 1e-3f);
        EXPECT_NEAR(lift.y, mouse ? 0.f : 1.5f * square, 1e-3f);
        h().touchUp(over);
        EXPECT_EQ(pieceOn("e3"), pawn);
        EXPECT_EQ(pawn->transform().position(), over);
    }
}

TEST_F(InputTest, MovementUnderTheThresholdStaysATap) {
    Vec2 home = at("e2");
    h().touchDown(home);
    h().touchMove(home + Vec2{0.04f, -0.04f});
    h().touchUp(home + Vec2{0.04f, -0.04f});
    EXPECT_FALSE(board().dragMoving);
    EXPECT_TRUE(board().tapMoving);
}

TEST_F(InputTest, TouchingTheSelectedPieceAgainDeselectsIt) {
    tap("e2");
    ASSERT_TRUE(board().tapMoving);
    tap("e2");
    EXPECT_FALSE(board().tapMoving);
    EXPECT_EQ(board()._downPiece, nullptr);
    EXPECT_FALSE(board().unTapObject->activeSelf());
    EXPECT_EQ(colorOf("e4"), board()._getSquare("e4")->startColor);
}

TEST_F(InputTest, TouchBesideTheBoardUntaps) {
    tap("e2");
    ASSERT_TRUE(board().unTapObject->activeSelf());
    h().tap(at("e1") + Vec2{0, -1.5f});  // below the board, on nothing but the catcher
    EXPECT_FALSE(board().tapMoving);
    EXPECT_EQ(board()._downPiece, nullptr);
}

TEST_F(InputTest, IllegalDestinationsPutThePieceBack) {
    struct Case {
        const char* target;
        const char* why;
    } cases[] = {{"e5", "too far"}, {"d3", "sideways"}, {"d7", "enemy out of reach"}};
    for (const Case& c : cases) {
        tap("e2");
        tap(c.target);
        EXPECT_EQ(codeOn("e2"), 1) << c.why;
        EXPECT_EQ(pieceOn("e2")->transform().position(), at("e2")) << c.why;
        EXPECT_TRUE(board().whiteTurnToMove) << c.why;
        EXPECT_FALSE(board().tapMoving) << c.why;
        EXPECT_EQ(board()._downPiece, nullptr) << c.why;
    }
    drag("e2", "e6");
    EXPECT_EQ(pieceOn("e2")->transform().position(), at("e2"));
    EXPECT_TRUE(board().whiteTurnToMove);
}

TEST_F(InputTest, TouchesOnTheEnginesTurnAreIgnored) {
    // Held before the move: a request clears `paused`, and a quick search could answer before
    // the next line.
    board().engine().paused2 = true;
    tap("e2");
    tap("e3");
    ASSERT_FALSE(board().whiteTurnToMove);
    cgChessPieceScript* king = pieceOn("e1");
    tap("e1");
    EXPECT_EQ(board()._downPiece, nullptr);
    EXPECT_FALSE(board().tapMoving);
    drag("e1", "d1");
    EXPECT_EQ(pieceOn("e1"), king);
    EXPECT_EQ(king->transform().position(), at("e1"));
    // Black pieces do not answer the person outside versus either.
    tap("d7");
    EXPECT_EQ(board()._downPiece, nullptr);
    EXPECT_EQ(codeOn("e1"), 6);
    board().engine().paused2 = false;
}

TEST_F(InputTest, ThirdFailedPickInCheckShowsTheHelpBubbleOnce) {
    // The white pawn cannot help against the rook's check; only the king can move.
    setPosition(boardFrom({"....k...", "........", "........", "........", "........", "........",
                           "P.......", "r...K..."}));
    board().failedTaps = 0;
    ASSERT_TRUE(board()._abstractBoard.isChecked(true));
    board().helpBubble->setActive(false);
    for (int i = 1; i <= 4; ++i) {
        tap("a2");
        EXPECT_EQ(board().failedTaps, i);
        EXPECT_FALSE(board().tapMoving) << "a piece without moves is never selected";
        EXPECT_EQ(board().helpBubble->activeSelf(), i == 3) << i;
        if (i == 3) {
            Vec2 b = board().helpBubble->transform().position(), k = at("e1");
            EXPECT_FLOAT_EQ(b.x, k.x);
            EXPECT_NEAR(b.y, k.y, 0.05f) << "it floats a little";
            board().helpBubble->setActive(false);
        }
    }
}

}  // namespace
}  // namespace askew::testing

namespace askew::testing {
namespace {

TEST_F(InputTest, ControlAndCInEitherOrderCopyTheGameOncePerPress) {
    tap("e2");
    tap("e4");
    board().engine().cancel();
    const std::string expected = "e2-e4 |" + std::to_string(board()._abstractBoard.seed) + "|" +
                                 std::to_string(board()._abstractBoard.targetForGeneration) +
                                 "|1|0";
    Input& in = h().scene().input();
    for (int first : {static_cast<int>(KeyCtrl), static_cast<int>('c')}) {
        int second = first == KeyCtrl ? static_cast<int>('c') : static_cast<int>(KeyCtrl);
        h().device().clipboard.clear();
        in.keyPress(first);
        h().step();
        EXPECT_EQ(h().device().clipboard, "") << "one key alone copies nothing";
        in.keyPress(second);
        h().step();
        EXPECT_EQ(h().device().clipboard, expected);
        h().device().clipboard.clear();
        h().step();  // both still held: no second copy
        EXPECT_EQ(h().device().clipboard, "");
        in.keyRelease(first);
        in.keyRelease(second);
        h().step();
    }
    h().pressShortcut('c');  // pressed and released between two frames
    EXPECT_EQ(h().device().clipboard, expected);
}

}  // namespace
}  // namespace askew::testing
