// A disk that fills up mid-game, made real with a file-size limit on the game's process
// (it holds for root too, unlike a read-only folder): the game says so once, plays on, and
// what was stored before stays stored; once there is room again the next save gets through.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "persistence/save_data.h"

namespace askew {
namespace {

namespace fs = std::filesystem;

struct SessionRun {
    int exitCode = -1;
    std::string output;  // stdout and stderr together
};

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The save-heavy session for `moves` moves; with `maxFileBytes` no file it writes may grow
// beyond that size, as on a full disk. Its output goes through a pipe, which the limit
// does not touch.
SessionRun session(const fs::path& dir, int moves, long maxFileBytes = -1) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        ::dup2(fds[1], STDERR_FILENO);
        ::close(fds[0]);
        if (maxFileBytes >= 0) {
            ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of killing
            rlimit limit{static_cast<rlim_t>(maxFileBytes), static_cast<rlim_t>(maxFileBytes)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        const std::string n = std::to_string(moves);
        ::execl(ASKEW_CRASH_SESSION, ASKEW_CRASH_SESSION, dir.c_str(), n.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    SessionRun run;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        run.output.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST(DiskFull, TheGameSaysSoOncePlaysOnAndKeepsWhatWasStored) {
    const fs::path dir = fs::temp_directory_path() / ("askew-full-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path file = SaveData::localSavePathIn(dir);

    ASSERT_EQ(session(dir, 4).exitCode, 0);
    const std::string before = readAll(file);
    ASSERT_NE(before.find("\"crashProbe\": 4"), std::string::npos) << before;

    // Each move makes the stored record longer: with no room for a file of today's size,
    // the saves of the next run fail (unless a game ends and a short board gets through).
    const SessionRun full = session(dir, 12, static_cast<long>(before.size()) - 1);
    EXPECT_EQ(full.exitCode, 0) << full.output;
    EXPECT_NE(full.output.find("saved 16"), std::string::npos) << "play stopped: " << full.output;
    const int failures = count(full.output, "Failed to save 'SaveData'");
    EXPECT_GE(failures, 1) << full.output;
    EXPECT_EQ(failures, 1 + count(full.output, "Saving works again")) << full.output;
    if (failures == 1) {
        EXPECT_EQ(readAll(file), before);  // not cut short, not emptied
    }

    const SessionRun roomAgain = session(dir, 1);
    EXPECT_EQ(roomAgain.exitCode, 0) << roomAgain.output;
    SaveDataOptions o;
    o.localSavePath = file;
    SaveData after(std::move(o));
    after.LoadAsync();
    EXPECT_GT(after.GetInt("crashProbe", 0), 4);  // nothing stored before was lost
    for (const auto& e : fs::directory_iterator(dir))  // no temporary left behind
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
    fs::remove_all(dir);
}

}  // namespace
}  // namespace askew
