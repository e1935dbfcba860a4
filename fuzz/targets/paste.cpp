// A game pasted onto the daily board through the board controller, as Ctrl+V does. A
// refused text changes neither the board nor anything stored; an accepted one shows a
// position that its own record, pasted again, shows the same way.

#include <map>
#include <memory>
#include <string>
#include <thread>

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

// What the store holds, compared value by value: cheaper than writing its text twice a run.
struct Stored {
    std::map<std::string, int32_t> ints;
    std::map<std::string, bool> bools;
    std::map<std::string, std::string> strings;
    PlayTime playTime;
    explicit Stored(const SaveData& s)
        : ints(s.intData()), bools(s.boolData()), strings(s.stringData()), playTime(s.TotalPlayTime()) {}
    bool operator==(const Stored&) const = default;
};

Game& game() {
    static Game* g = (fuzzQuietLog(), new Game());
    return *g;
}

// Cancels a search the paste started and waits for its worker to end, so what the worker
// held is freed within the run (else every such run looks like a leak to libFuzzer).
void stopEngine(cgChessBoardScript& board) {
    board.engine().cancel();
    while (board.engine().workersRunning() > 0) std::this_thread::yield();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Game& g = game();
    // A frame between two pastes, as in the game: it also lets the scene drop the work the
    // last paste cancelled, which would otherwise pile up run after run.
    g.harness.step();
    cgChessBoardScript& board = g.board();
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string recordBefore = board.boardRecordText(true);
    const Stored storedBefore(g.save);

    const bool pasted = board.pasteGame(text);
    stopEngine(board);
    if (!pasted) {
        FUZZ_CHECK(board.boardRecordText(true) == recordBefore);
        FUZZ_CHECK(Stored(g.save) == storedBefore);
        return 0;
    }
    const auto squares = board._abstractBoard.squares();
    const bool whiteToMove = board._abstractBoard.whiteTurnToMove();
    FUZZ_CHECK(board.pasteGame(board.boardRecordText(false)));
    stopEngine(board);
    FUZZ_CHECK(board._abstractBoard.squares() == squares);
    FUZZ_CHECK(board._abstractBoard.whiteTurnToMove() == whiteToMove);
    return 0;
}
