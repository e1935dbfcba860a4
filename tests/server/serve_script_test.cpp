// `make serve` as a player meets it: the service it starts holds the platform's achievements
// and leaderboards, so an unlock and a best from the game reach the account.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "tests/support/service_process.h"

// Spawns the serve script as a separate process, learns its port from a file, and then signs in a
// device, unlocks an achievement and reports a score over HTTP. Finally it sends SIGTERM and
// expects a clean exit.
extern char** environ;

namespace askew::test {
namespace {

using nlohmann::json;

TEST(ServeScript, ProvisionsThePlatformSoUnlocksAndBestsReachTheAccount) {
    TempDir dir("askew-serve-script");
    const std::string portFile = (dir.path() / "port").string();
    const std::string script = std::string(ASKEW_SOURCE_DIR) + "/scripts/serve";
    std::vector<std::string> args{script,        "--data-dir",  dir.path().string(), "--listen",
                                  "127.0.0.1:0", "--port-file", portFile,            "--quiet"};
    // The pointers refer into the strings of args, which must stay unchanged until the spawn; the
    // list ends with a null pointer.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, script.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    int port = 0;
    // Listening on port 0 lets the system choose, so the file is polled ten times a second for
    // kAnswerWaitSeconds. A missing or still empty file leaves port at 0.
    for (int i = 0; i < kAnswerWaitSeconds * 10 && port == 0; ++i) {
        std::ifstream in(portFile);
        if (!(in >> port)) port = 0;
        if (port == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_NE(port, 0) << "the service did not start";

    const Answer device = post(port, "/platform/accounts/device", "{}");
    ASSERT_EQ(device.status, 200);
    const std::string token = device.body.value("accessToken", "");
    EXPECT_EQ(post(port, "/platform/achievements/unlock", json{{"id", "askew.achievement.first_of_many"}}.dump(), token)
                  .status,
              200);
    EXPECT_EQ(post(port, "/platform/leaderboards/report",
                   json{{"leaderboard", "dailyMostWins"}, {"score", 31}}.dump(), token)
                  .status,
              200);

    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    // The script must exit with 0 by itself; being killed by the signal would fail WIFEXITED.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace askew::test
