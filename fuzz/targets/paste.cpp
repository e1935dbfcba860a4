// A game pasted onto the daily board through the board controller, as Ctrl+V does. A
// refused text changes neither the board nor anything stored; an accepted one shows a
// position that its own record, pasted again, shows the same way.

#include <memory>
#include <string>

#include "board/chess_board.h"
#include "fuzz/targets/check.h"
#include "persistence/save_data.h"
#include "platform/headless/headless.h"
#include "progression/clock.h"
#include "shell/game_scene.h"

using namespace askew;

namespace {

struct Game {
    HeadlessHarness harness;
    SaveData save;
    FixedClock clock{LocalDateTime{2026, 12, 22, 12, 0, 0, 0}};
    GameScene scene;

    Game() {
        GameSceneOptions o;
        o.save = &save;
        o.clock = &clock;
        o.startMode = "daily";
        scene = buildGameScene(harness.scene(), o);
        for (int f = 0; f < 3; ++f) harness.step();
    }
    cgChessBoardScript& board() { return *scene.board; }
};

Game& game() {
    static Game* g = (fuzzQuietLog(), new Game());
    return *g;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Game& g = game();
    cgChessBoardScript& board = g.board();
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string recordBefore = board.boardRecordText(true);
    const std::string storedBefore = g.save.toJsonText();

    const bool pasted = board.pasteGame(text);
    board.engine().cancel();
    if (!pasted) {
        FUZZ_CHECK(board.boardRecordText(true) == recordBefore);
        FUZZ_CHECK(g.save.toJsonText() == storedBefore);
        return 0;
    }
    const auto squares = board._abstractBoard.squares;
    const bool whiteToMove = board._abstractBoard.whiteTurnToMove();
    FUZZ_CHECK(board.pasteGame(board.boardRecordText(false)));
    board.engine().cancel();
    FUZZ_CHECK(board._abstractBoard.squares == squares);
    FUZZ_CHECK(board._abstractBoard.whiteTurnToMove() == whiteToMove);
    return 0;
}
