// Pictures of the board for people to look at: the start, a game in progress with its
// highlights and a check, and the game-over panel. Written to $ASKEW_SCREENSHOT_DIR when
// set, else to a temporary folder.

#include <cstdlib>

#include "tests/board/board_fixture.h"

namespace askew::testing {
namespace {

class Screenshots : public BoardFixture {
  protected:
    std::filesystem::path out() {
        const char* env = std::getenv("ASKEW_SCREENSHOT_DIR");
        std::filesystem::path d = env && *env ? std::filesystem::path(env) : dataDir / "shots";
        std::filesystem::create_directories(d);
        return d;
    }
    // Prefers captures, so the rows fill up.
    static const cgMove* pick(const MoveList& moves, const cgBoard& b) {
        const cgMove* best = nullptr;
        for (const cgMove& m : moves) {
            if (best == nullptr || (b.squares()[m.to] != 0 && b.squares()[best->to] == 0)) best = &m;
        }
        return best;
    }
};

TEST_F(Screenshots, StartMidGameAndGameOver) {
    startMode("ranked");
    h().advance(0.5f);
    ASSERT_TRUE(h().screenshot(out() / "board-start.png"));

    // White moves by touch; black answers directly, with a check as soon as it has one.
    bool checked = false;
    for (int round = 0; round < 30 && !checked; ++round) {
        board().engine().cancel();
        MoveList white = board()._abstractBoard.findStrictLegalMoves(true);
        if (white.empty()) break;
        // Captures after the opening moves, so the rows fill and the armies open up.
        const cgMove* w =
            round < 4 ? &white[white.size() / 2] : pick(white, board()._abstractBoard);
        tap(numToPlace(w->from));
        tap(numToPlace(w->to));
        board().engine().cancel();
        if (board().gameOverManager->showing) break;
        ASSERT_FALSE(board().whiteTurnToMove) << round;
        MoveList black = board()._abstractBoard.findStrictLegalMoves(false);
        if (black.empty()) break;
        const cgMove* chosen = pick(black, board()._abstractBoard);
        for (const cgMove& m : black) {
            cgBoard trial = board()._abstractBoard;
            cgMove t = m;
            trial.move(t);
            if (trial.isChecked(true) && !trial.findStrictLegalMoves(true).empty() && round >= 2) {
                chosen = &m;
                checked = true;
                break;
            }
        }
        board()._engineCallback(*chosen);
    }
    ASSERT_TRUE(checked) << "no checking reply found; game over "
                         << board().gameOverManager->showing << " moves "
                         << board()._abstractBoard.moves.size();
    h().advance(0.3f);
    ASSERT_TRUE(board()._abstractBoard.isChecked(true));
    ASSERT_TRUE(h().screenshot(out() / "board-midgame-check.png"));

    board()._abstractBoard.currentGameProxToSpread = 2;
    board().handleGameOver(2);
    h().advance(12.f);
    ASSERT_TRUE(h().screenshot(out() / "board-game-over.png"));
    for (const char* f : {"board-start.png", "board-midgame-check.png", "board-game-over.png"})
        EXPECT_GT(std::filesystem::file_size(out() / f), 1000u) << f;
}

}  // namespace
}  // namespace askew::testing

namespace askew::testing {
namespace {

TEST_F(Screenshots, FreeplayAndTheInGameMenu) {
    startMode("freeplay");
    h().advance(0.2f);
    ASSERT_TRUE(h().screenshot(out() / "board-freeplay.png"));
    h().pressKey(KeyEscape);
    ASSERT_TRUE(scene->menu->showing());
    ASSERT_TRUE(h().screenshot(out() / "board-menu.png"));
}

}  // namespace
}  // namespace askew::testing

namespace askew::testing {
namespace {

// A daily game with a few captures, saved and resumed in a new scene, then turned round.
TEST_F(Screenshots, ResumedGameAndFlippedBoard) {
    startMode("daily");
    for (int round = 0; round < 6; ++round) {
        MoveList white = board()._abstractBoard.findStrictLegalMoves(true);
        if (white.empty()) break;
        const cgMove* w =
            round < 3 ? &white[white.size() / 2] : pick(white, board()._abstractBoard);
        tap(numToPlace(w->from));
        tap(numToPlace(w->to));
        board().engine().cancel();
        if (board().gameOverManager->showing) break;
        MoveList black = board()._abstractBoard.findStrictLegalMoves(false);
        if (black.empty()) break;
        board()._engineCallback(*pick(black, board()._abstractBoard));
    }
    ASSERT_TRUE(board().whiteTurnToMove);
    auto before = board()._abstractBoard.squares();
    board().saveProgress();
    save->SaveAsync();
    build();
    startMode("daily");
    h().advance(0.3f);
    ASSERT_EQ(board()._abstractBoard.squares(), before);
    ASSERT_TRUE(h().screenshot(out() / "board-resumed.png"));
    board().FlipBoard();
    h().advance(0.3f);
    ASSERT_TRUE(h().screenshot(out() / "board-flipped.png"));
}

}  // namespace
}  // namespace askew::testing
