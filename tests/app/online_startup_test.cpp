// The game's start against a server that accepts connections and never answers: the splash
// ends on time, and quitting does not wait for the stalled transfers.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <regex>

#include "tests/support/stalling_server.h"
#include "tests/tools/tool_runner.h"

namespace askew::test {
namespace {
namespace fs = std::filesystem;

// A port nothing listens on: every connection is refused at once.
int refusingPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

struct Start {
    std::optional<double> mainMenuMs;
    double wallSeconds = 0;
    int exitCode = -1;
    std::string err;
};

// The windowed game (with SDL's dummy drivers) for `seconds`, its settings naming `port`.
Start startAgainst(int port, double seconds) {
    TempDir home;
    const fs::path data = home.path() / "data";
    fs::create_directories(data);
    std::ofstream(data / "Settings.json")
        << "{\"onlineServer\": \"http://127.0.0.1:" << port << "\"}";
    const auto began = std::chrono::steady_clock::now();
    // The bound only turns a hang at quit into a failure instead of a stuck run.
    const ToolRun run = runProgram(
        "/usr/bin/timeout",
        {"-s", "KILL", std::to_string(static_cast<int>(seconds) + 20), ASKEW_GAME_PATH, "--data-dir",
         data.string(), "--seconds", std::to_string(seconds), "--stats"},
        home.path(), {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"});
    Start s;
    s.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    s.exitCode = run.exitCode;
    s.err = run.err;
    std::smatch m;
    if (std::regex_search(run.out, m, std::regex("main menu ([0-9.]+) ms after start")))
        s.mainMenuMs = std::stod(m[1]);
    return s;
}

TEST(OnlineStartup, AStalledServerCostsTheSplashNothingAndQuittingDoesNotWaitForIt) {
    const Start refused = startAgainst(refusingPort(), 4);
    ASSERT_EQ(refused.exitCode, 0) << refused.err;
    ASSERT_TRUE(refused.mainMenuMs);

    StallingServer stalled;
    const Start s = startAgainst(stalled.port(), 4);
    EXPECT_EQ(s.exitCode, 0) << "the quit waited for the stalled server\n" << s.err;
    ASSERT_TRUE(s.mainMenuMs) << "no main menu in 4 s";
    // Within 3 s, as a start with the server refused takes (a loaded machine slows both).
    EXPECT_LT(*s.mainMenuMs, std::max(3000.0, *refused.mainMenuMs + 700)) << "refused: "
                                                                          << *refused.mainMenuMs;
    EXPECT_LT(s.wallSeconds, 4 + 3) << "closing took too long";
}

}  // namespace
}  // namespace askew::test
