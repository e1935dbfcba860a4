// A save-heavy run of the real game session, headless: two players take turns by touch on
// the versus board and the session saves after every move, as it does when the app is
// sent to the background. Before each save the counter "crashProbe" goes up by one; once
// the save is on disk the line "saved N" is written to stdout. The crash test kills this
// process at random moments and checks that the data folder holds the last or the next save;
// with a server named in the folder's settings every save is committed to the cloud too.
//
// usage: crash_save_session DATA_DIR [MOVES]

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "board/chess_board.h"
#include "persistence/save_data.h"
#include "persistence/settings_store.h"
#include "services/local_highscores.h"
#include "platform/headless/headless.h"
#include "platform/log.h"
#include "shell/game_session.h"

using namespace askew;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DATA_DIR [MOVES]\n", argv[0]);
        return 2;
    }
    const int moves = argc > 2 ? std::atoi(argv[2]) : 1000000;
    setLogSink([](LogLevel, std::string_view line) {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    });
    HeadlessHarness h;
    GameSessionOptions o;
    o.assetsDir = h.assetsDir();
    o.dataDir = argv[1];
    // The online identity, as the game keeps it, for a folder whose settings name a server.
    ObscuredSettingsStore identity(o.dataDir / kObscuredSettingsFileName,
                                   LocalHighscoreListManager::kObscuredStoreKey);
    o.obscured = &identity;
    o.mode = "versus";
    GameSession session(h.scene(), std::move(o));
    // Online, the board comes once the cloud copy has answered.
    for (int f = 0; f < 3 || (session.game().board == nullptr && f < 20000); ++f) {
        h.step();
        if (session.game().board == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (session.game().board == nullptr) return 4;
    cgChessBoardScript& board = *session.game().board;

    int32_t probe = session.save().GetInt("crashProbe", 0);
    std::printf("ready %d\n", probe);
    std::fflush(stdout);
    for (int i = 0; i < moves; ++i) {
        MoveList legal = board._abstractBoard.findStrictLegalMoves(board.whiteTurnToMove);
        if (legal.empty()) {
            // The game is over. The store keeps the board as it was before the last move
            // until a new game starts, so start one, as the player would from the panel;
            // quitting here would leave every later run on the same finished board.
            board.clearSave(board.modeNameText());
            board.restartMode();
            for (int f = 0; f < 3; ++f) h.step();
            continue;
        }
        const cgMove& m = legal[static_cast<std::size_t>(i * 7) % legal.size()];
        const auto from = h.positionOf(cgGlobal::SquareNames[m.from]);
        const auto to = h.positionOf(cgGlobal::SquareNames[m.to]);
        if (!from || !to) return 3;
        h.tap(*from);
        h.tap(*to);
        for (int f = 0; f < 2; ++f) h.step();
        session.save().SetInt("crashProbe", ++probe);
        session.saveOnPause();
        std::printf("saved %d\n", probe);
        std::fflush(stdout);
    }
    return 0;
}
