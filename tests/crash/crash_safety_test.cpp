// SIGKILL at random moments of a save-heavy session, again and again on one data folder.
// After every kill the save must load, hold no half-written state, and its counter must be
// that of the last save reported done or of the one in flight; every tenth time the game
// itself starts on the folder. ASKEW_CRASH_KILLS sets the number of kills (`make soak`:
// 1,000).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "persistence/save_data.h"
#include "tests/crash/child.h"

namespace askew {
namespace {

namespace fs = std::filesystem;

int killCount() {
    const char* env = std::getenv("ASKEW_CRASH_KILLS");
    const int n = env ? std::atoi(env) : 0;
    return n > 0 ? n : 50;
}

// The last "saved N" line, or `fallback` when there is none.
int lastSaved(const std::string& text, int fallback) {
    int last = fallback;
    std::size_t at = 0;
    while ((at = text.find("saved ", at)) != std::string::npos) {
        at += 6;
        const std::size_t eol = text.find('\n', at);
        if (eol == std::string::npos) break;  // a line cut by the kill was not reported whole
        last = std::atoi(text.c_str() + at);
    }
    return last;
}

bool anythingSetAside(const fs::path& dir) {
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().find(".bad-") != std::string::npos) return true;
    return false;
}

struct Stored {
    int probe = -1;
    std::string board;  // the unfinished versus game
};

Stored stored(const fs::path& dir, std::string& error) {
    SaveDataOptions o;
    o.localSavePath = SaveData::localSavePathIn(dir);
    SaveData save(std::move(o));
    save.LoadAsync();
    if (anythingSetAside(dir)) error = "the save was set aside as unreadable";
    return {save.GetInt("crashProbe", 0), save.GetString("versus", "")};
}

TEST(CrashSafety, KilledMidSaveTheStoreHoldsTheLastOrTheNextSave) {
    const fs::path dir = fs::temp_directory_path() / ("askew-crash-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::mt19937 rng(42);
    const int kills = killCount();
    int done = 0;  // the last save a run reported finished
    int killedMidRun = 0;
    for (int k = 0; k < kills; ++k) {
        Child c = spawn({ASKEW_CRASH_SESSION, dir.string()});
        ASSERT_GT(c.pid, 0);
        std::string out;
        // Wait until the session is up, then let it save for a random while.
        for (int i = 0; i < 100 && out.find('\n') == std::string::npos; ++i)
            if (!readFor(c.out, 50, out)) break;
        const bool running = readFor(c.out, 1 + static_cast<int>(rng() % 120), out);
        ::kill(c.pid, SIGKILL);
        int status = 0;
        ::waitpid(c.pid, &status, 0);
        while (readFor(c.out, 20, out)) {
        }
        ::close(c.out);
        killedMidRun += running;
        ASSERT_EQ(out.rfind("ready ", 0), 0u) << "run " << k << " did not start: " << out;

        const int reported = lastSaved(out, done);
        std::string error;
        const Stored after = stored(dir, error);
        ASSERT_TRUE(error.empty()) << "after kill " << k << ": " << error;
        ASSERT_TRUE(after.probe == reported || after.probe == reported + 1)
            << "after kill " << k << ": stored " << after.probe << ", last reported " << reported;
        done = after.probe;

        if (k % 10 == 9) {  // the game resumes the board the kill left, and keeps it
            Child game = spawn({ASKEW_GAME, "--headless", "--frames", "3", "--mode", "versus",
                                "--data-dir", dir.string()});
            std::string ignored;
            while (readFor(game.out, 1000, ignored)) {
            }
            ::close(game.out);
            int gameStatus = 0;
            ::waitpid(game.pid, &gameStatus, 0);
            ASSERT_TRUE(WIFEXITED(gameStatus) && WEXITSTATUS(gameStatus) == 0)
                << "the game did not start after kill " << k;
            const Stored resumed = stored(dir, error);
            ASSERT_TRUE(error.empty()) << error;
            EXPECT_EQ(resumed.probe, done);
            // After a finished game there is no board to resume, and the game draws a new one.
            if (!after.board.empty()) {
                ASSERT_EQ(resumed.board, after.board) << "the game did not resume the saved board";
            }
        }
    }
    EXPECT_GT(killedMidRun, kills / 2);  // most kills landed while it was saving
    std::printf("%d kills, %d mid-run, last save %d, no state lost\n", kills, killedMidRun, done);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace askew
