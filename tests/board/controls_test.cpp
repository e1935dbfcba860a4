// Undo, the engine's suggestion and the board flip, driven through the scene's controls.

#include "tests/board/board_fixture.h"

namespace askew::testing {
namespace {

class ControlsTest : public BoardFixture {
  protected:
    void pressControl(const std::string& name) {
        GameObject* o = h().scene().find(name);
        ASSERT_NE(o, nullptr) << name;
        ASSERT_TRUE(h().tapObject(*o)) << name;
    }
    bool inCapturedRows(const cgChessPieceScript* v) {
        const auto& dead = board()._deadPieces;
        return std::find(dead.begin(), dead.end(), v) != dead.end();
    }
};

TEST_F(ControlsTest, UndoAfterTheReplyReturnsTheCapturedQueenAndItsPoints) {
    startMode("ranked");
    setPosition(boardFrom({"k.......", "ppp.....", "........", "...q....", "........", "........",
                           "...Q....", "....K..."}));
    drag("d2", "d5");
    ASSERT_EQ(board().materialScore, 9);
    ASSERT_TRUE(waitForEngine());
    h().step();
    ASSERT_EQ(board()._abstractBoard.moves.size(), 2u);
    pressControl("undoButton");
    EXPECT_EQ(board()._abstractBoard.moves.size(), 0u);
    EXPECT_EQ(board().materialScore, 0);
    EXPECT_EQ(board().moveScore, 1) << "taking back never lowers the move count";
    EXPECT_TRUE(board().whiteTurnToMove);
    cgChessPieceScript* queen = pieceOn("d5");
    ASSERT_NE(queen, nullptr);
    EXPECT_EQ(queen->code(), -Queen);
    EXPECT_FALSE(inCapturedRows(queen));
    EXPECT_TRUE(board()._deadPieces.empty());
    EXPECT_FALSE(board().undoAvailable);
    EXPECT_FALSE(board().undoButton->get<BoxCollider>()->enabled());
    EXPECT_EQ(board().undoButtonText->text, "• undo (∞)");
}

// An en-passant capture adds nothing to the material score, so taking it back takes nothing.
TEST_F(ControlsTest, UndoOfAnEnPassantCaptureLeavesTheMaterialScore) {
    startMode("ranked");
    cgBoard b = boardFrom({"k.......", "...p....", "........", "....P...", "........", "........",
                           "........", "....K..."},
                          false);
    for (cgMove m : b.findStrictLegalMoves(false)) {
        if (numToPlace(m.from) == "d7" && numToPlace(m.to) == "d5") {
            b.move(m);
            break;
        }
    }
    ASSERT_TRUE(b.whiteTurnToMove());
    setPosition(b);
    board().materialScore = 4;
    drag("e5", "d6");
    ASSERT_EQ(codeOn("d5"), 0) << "the passed pawn is taken";
    EXPECT_EQ(board().materialScore, 4);
    ASSERT_TRUE(waitForEngine());
    h().step();
    pressControl("undoButton");
    EXPECT_EQ(codeOn("d5"), -Pawn);
    EXPECT_EQ(board().materialScore, 4);
}

TEST_F(ControlsTest, UndoWhileTheEngineThinksTakesBackOnlyThePersonsMoveAndShowsCheck) {
    startMode("ranked");
    // The white king steps out of the rook's check; taking that back shows the check again.
    setPosition(boardFrom({"k...r...", "pp......", "........", "........", "........", "........",
                           "........", "....K..."}));
    // Held (MakeMove clears only the other flag): a search this small could end in the frame.
    board().engine().paused2 = true;
    drag("e1", "d1");
    ASSERT_FALSE(board().whiteTurnToMove);
    ASSERT_TRUE(board().engine().searching());
    board().undo();
    EXPECT_FALSE(board().engine().searching());
    EXPECT_TRUE(board().whiteTurnToMove);
    EXPECT_EQ(codeOn("e1"), King);
    EXPECT_TRUE(board()._getSquare("e1")->checkedNow);
    EXPECT_EQ(board().failedTaps, 0);
    h().advance(2.f);
    EXPECT_TRUE(board()._abstractBoard.moves.empty()) << "no late engine move arrives";
}

TEST_F(ControlsTest, SuggestionIsPlayedThroughTheTouchHandlers) {
    startMode("ranked");
    // White has one move that saves the queen: the suggestion takes the rook.
    setPosition(boardFrom({"k......r", "p.......", "........", "........", "........", "........",
                           "........", "K......Q"}));
    pressControl("suggestButton");
    EXPECT_FALSE(board().engine().updateLoadBar);
    // Bounded by waiting, not by frames: on a busy machine the search may not even have
    // started after many quick frames.
    for (int i = 0; i < 50000 && board()._abstractBoard.moves.empty(); ++i) {
        h().step();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // The engine's reply may already have come in the same frame on a busy machine.
    ASSERT_GE(board()._abstractBoard.moves.size(), 1u);
    EXPECT_EQ(numToPlace(board()._abstractBoard.moves[0].from), "h1");
    EXPECT_EQ(numToPlace(board()._abstractBoard.moves[0].to), "h8");
    EXPECT_TRUE(board().engine().updateLoadBar);
    // As a person's move: undo is offered and the engine answers.
    EXPECT_TRUE(board().undoAvailable);
    EXPECT_EQ(board().moveScore, 1);
    EXPECT_EQ(board().materialScore, 5);
    EXPECT_TRUE(board().engine().searching() || board().whiteTurnToMove);
    // While the engine thinks a suggestion does nothing, and the bar keeps moving.
    if (!board().whiteTurnToMove) {
        board().SuggestMove();
        EXPECT_TRUE(board().engine().updateLoadBar);
    }
}

// Hint pressed again while its move is searched or being played: nothing more starts, so
// presses do not queue up moves.
TEST_F(ControlsTest, HintPressedAgainWhileItsMoveIsOnItsWayDoesNothing) {
    startMode("ranked");
    setPosition(boardFrom({"k......r", "p.......", "........", "........", "........", "........",
                           "........", "K......Q"}));
    board().engine().paused2 = true;  // held, so the presses meet the search under way
    pressControl("suggestButton");
    ASSERT_TRUE(board().engine().searching());
    pressControl("suggestButton");
    board().engine().paused2 = false;
    for (int i = 0; i < 50000 && board().engine().searching(); ++i) {
        h().step(0.f);  // the clock stands still, so the answer is not played yet
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    h().step(0.05f);
    ASSERT_TRUE(board()._abstractBoard.moves.empty()) << "the suggestion is still being shown";
    board().engine().paused2 = true;
    pressControl("suggestButton");  // while the piece is lifted
    EXPECT_FALSE(board().engine().searching());
    board().engine().paused2 = false;
    h().advance(2.f);
    ASSERT_TRUE(waitForEngine());
    h().advance(2.f);
    EXPECT_EQ(board()._abstractBoard.moves.size(), 2u) << "one suggestion and the reply";
}

TEST_F(ControlsTest, OvertakenOrBlockedSuggestionsLeaveTheBarRunning) {
    // The person moves before the suggestion arrives: the engine's reply animates its bar.
    startMode("ranked");
    board().SuggestMove();
    ASSERT_FALSE(board().engine().updateLoadBar);
    MoveList moves = board()._abstractBoard.findStrictLegalMoves(true);
    drag(numToPlace(moves[0].from), numToPlace(moves[0].to));
    ASSERT_FALSE(board().whiteTurnToMove);
    EXPECT_TRUE(board().engine().updateLoadBar);
    // Undo drops a suggestion still searching for the position it leaves.
    ASSERT_TRUE(waitForEngine());
    board().SuggestMove();
    board().undo();
    EXPECT_FALSE(board().engine().searching());

    // Today's finished daily board takes no suggestion.
    startMode("daily");
    board().Surrender();
    board().gameOverManager->hide();
    board().SuggestMove();
    EXPECT_FALSE(board().engine().searching());
}

TEST_F(ControlsTest, ScoresOpenTheLeaderboardsOfTheMode) {
    struct Screens : LeaderboardScreens {
        std::vector<std::string> opened;
        void showPlatformLeaderboard(const std::string& id) override {
            opened.push_back("platform " + id);
        }
        void showGameLeaderboard(const std::string& family) override {
            opened.push_back("game " + family);
        }
    } screens;
    leaderboards = &screens;
    build();
    struct Case {
        const char* mode;
        bool shown;
    };
    // Ranked shows its control only while signed in to the platform (never, offline).
    for (Case c : {Case{"ranked", false}, Case{"daily", true}, Case{"weekly", true},
                   Case{"freeplay", false}, Case{"versus", false}}) {
        SCOPED_TRACE(c.mode);
        startMode(c.mode);
        GameObject* button = h().scene().find("scoresButton");
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->activeSelf(), c.shown);
        if (c.shown) {
            ASSERT_TRUE(h().tapObject(*button));
            EXPECT_EQ(screens.opened.back(), std::string("game ") + c.mode);
        }
    }
    board().startMode("ranked");
    board().showScores();
    EXPECT_EQ(screens.opened.back(), "platform RankedModeHighscore");
    EXPECT_EQ(screens.opened.size(), 3u);
}

TEST_F(ControlsTest, TwoFlipsRestoreTheViewAndTheFlippedBoardStillPlays) {
    startMode("ranked");
    h().step();
    auto rotations = [&] {
        std::vector<float> r{board().flipTarget->transform().localRotation};
        for (cgChessPieceScript* p : board()._livePieces) r.push_back(p->transform().localRotation);
        return r;
    };
    const auto before = rotations();
    const Color border = board().border->color;
    const Vec2 e1 = at("e1"), d8 = at("d8");
    pressControl("flipButton");
    EXPECT_TRUE(board().flipped());
    EXPECT_FLOAT_EQ(board().flipTarget->transform().localRotation, 180.f);
    for (cgChessPieceScript* p : board()._livePieces) {
        // Upright for the viewer: the board's half turn and the view's own cancel out.
        float world = std::fmod(p->transform().rotation() + 720.f, 360.f);
        EXPECT_NEAR(std::min(world, 360.f - world), 0.f, 0.01f);
    }
    EXPECT_NE(board().border->color.r, border.r);
    // A half turn: e1 now sits where d8 was.
    EXPECT_NEAR((at("e1") - d8).length(), 0.f, 0.01f);
    // Touches still reach the right squares.
    MoveList moves = board()._abstractBoard.findStrictLegalMoves(true);
    ASSERT_FALSE(moves.empty());
    std::string from = numToPlace(moves[0].from), to = numToPlace(moves[0].to);
    drag(from, to);
    EXPECT_EQ(board()._abstractBoard.moves.size(), 1u);
    board().undo();

    pressControl("flipButton");
    EXPECT_FALSE(board().flipped());
    EXPECT_EQ(rotations(), before);
    EXPECT_EQ(board().border->color.r, border.r);
    EXPECT_NEAR((at("e1") - e1).length(), 0.f, 0.01f);
}

}  // namespace
}  // namespace askew::testing
