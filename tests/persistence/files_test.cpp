/*
 * Checks that a save file is replaced as a whole or not at all, and that the data folder is chosen
 * in a fixed order. The main test forks a child that saves in a loop and reports each finished
 * write through a pipe. The parent kills it at varying moments and loads what is on disk, which
 * must be one complete save. The other tests cover plain replacement, failed writes, read statuses
 * and the data folder, the last with the environment put back afterwards.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "persistence/atomic_file.h"
#include "persistence/save_data.h"
#include "platform/paths.h"
#include "tests/persistence/test_support.h"

namespace askew {
namespace {

using askew::testing::filesStartingWith;
using askew::testing::LogCapture;
using askew::testing::readText;
using askew::testing::TempDir;
using askew::testing::writeText;

// Depends on the round alone, so the parent can rebuild the expected text from the saved round
// number. Round 8 gives 350000 times 'i'.
std::string blobFor(int32_t round) {
    // Sizes change every round, so a torn write could not pass for a whole one.
    return std::string(static_cast<std::size_t>(200000 + (round % 7) * 150000),
                       static_cast<char>('a' + round % 26));
}

// Writes save texts in a loop in a child process, reporting each finished write through a
// pipe. The texts are built first, so the child spends its time inside the write itself.
[[noreturn]] void saveForever(const std::filesystem::path& path, int reportFd) {
    setLogSink([](LogLevel, std::string_view) {});
    std::vector<std::string> texts;
    for (int32_t i = 0; i < 26; ++i) {
        SaveData s;
        s.SetString("blob", blobFor(i));
        s.SetInt("round", i);
        texts.push_back(s.toJsonText());
    }
    // Has no normal end: the child leaves by the parent's SIGKILL, or by exit code 1 when a write
    // fails.
    for (std::size_t i = 0;; ++i) {
        std::string error;
        // _exit skips the exit handlers and stdio buffers that fork copied from the test process.
        if (!writeFileAtomically(path, texts[i % texts.size()], error)) ::_exit(1);
        // Sent only after the save has returned, so n bytes read mean at least n finished saves.
        if (::write(reportFd, "x", 1) != 1) ::_exit(1);
    }
}

// All six rounds share one path, so later writers start over the file an earlier kill left behind.
TEST(AtomicWrite, KilledWriterNeverLeavesAPartialSaveFile) {
    TempDir dir;
    const auto path = dir / "SaveData.sav";
    for (int round = 0; round < 6; ++round) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            saveForever(path, fds[1]);
        }
        ::close(fds[1]);
        // Let a few saves finish, then kill during the following one.
        char c;
        // Waits for 2 saves in round 0 and 7 in round 5. The parent has closed its own write end,
        // so if the child dies early, read returns 0 and the test fails instead of hanging.
        for (int n = 0; n < 2 + round; ++n) ASSERT_EQ(::read(fds[0], &c, 1), 1);
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(fds[0]);
        // Fails if the child left through _exit, meaning a save or a report went wrong before the
        // kill.
        ASSERT_TRUE(WIFSIGNALED(status));

        LogCapture log;
        SaveData loaded({.localSavePath = path});
        loaded.LoadAsync();
        EXPECT_FALSE(log.hasPrefix("Failed to load save data!", LogLevel::Error)) << round;
        const int32_t saved = loaded.GetInt("round", -1);
        ASSERT_GE(saved, 0);
        // Round and blob were written in one text, so a mix of two saves would not match here.
        EXPECT_EQ(loaded.GetString("blob", ""), blobFor(saved));
        EXPECT_TRUE(filesStartingWith(dir.path(), "SaveData.sav.bad-").empty());
        // The kill's leftover temporary is cleared by the next load.
        EXPECT_TRUE(filesStartingWith(dir.path(), "SaveData.sav.tmp").empty());
    }
}

// The second text is shorter on purpose: overwriting in place without truncating would leave
// "2irst".
TEST(AtomicWrite, ReplacesWholeAndCreatesFolders) {
    TempDir dir;
    const auto path = dir / "a" / "b" / "f.json";
    std::string error;
    ASSERT_TRUE(writeFileAtomically(path, "first", error)) << error;
    ASSERT_TRUE(writeFileAtomically(path, "2", error)) << error;
    EXPECT_EQ(readText(path), "2");
    EXPECT_EQ(filesStartingWith(path.parent_path(), "f.json.tmp").size(), 0u);
}

TEST(AtomicWrite, FailuresLeaveNoTemporaryAndSayWhy) {
    TempDir dir;
    writeText(dir / "plain", "x");
    std::filesystem::create_directories(dir / "folder" / "inside");
    // The first target has a plain file where its parent folder should be; the second is itself a
    // folder, and not an empty one, so no file can be renamed over it.
    for (const auto& path : {dir / "plain" / "f.json", dir / "folder"}) {
        std::string error;
        EXPECT_FALSE(writeFileAtomically(path, "new", error)) << path;
        EXPECT_FALSE(error.empty()) << path;
    }
    EXPECT_EQ(readText(dir / "plain"), "x");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "folder" / "inside"));
    EXPECT_EQ(filesStartingWith(dir.path(), "folder.tmp").size(), 0u);
}

TEST(AtomicWrite, ReadStatuses) {
    TempDir dir;
    std::string out, error;
    EXPECT_EQ(readWholeFile(dir / "none", out, error), ReadStatus::Missing);
    EXPECT_EQ(readWholeFile(dir.path(), out, error), ReadStatus::Failed);
    // The explicit length keeps the zero byte; built from the literal alone, the string would end
    // after "a".
    writeText(dir / "f", std::string("a\0b", 3));
    EXPECT_EQ(readWholeFile(dir / "f", out, error), ReadStatus::Ok);
    EXPECT_EQ(out, std::string("a\0b", 3));
}

// Restores the named variables when the scope ends, also when an assertion leaves the test early.
class EnvGuard {
  public:
    explicit EnvGuard(std::vector<std::string> names) : names_(std::move(names)) {
        for (const auto& n : names_) {
            const char* v = std::getenv(n.c_str());
            // An unset variable is kept apart from an empty one, so the destructor unsets it again
            // rather than setting it to "".
            saved_.push_back(v ? std::optional<std::string>(v) : std::nullopt);
        }
    }
    ~EnvGuard() {
        for (std::size_t i = 0; i < names_.size(); ++i) set(names_[i], saved_[i]);
    }
    static void set(const std::string& name, const std::optional<std::string>& value) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }

  private:
    std::vector<std::string> names_;
    std::vector<std::optional<std::string>> saved_;
};

TEST(DataDirectory, FlagThenVariableThenXdgThenHome) {
    EnvGuard guard({"ASKEW_DATA_DIR", "XDG_DATA_HOME", "HOME"});
    using O = std::optional<std::string>;
    struct Case {
        O flag, askew, xdg, home;
        std::filesystem::path expected;
    };
    // An empty flag or variable counts as not given, and a relative XDG path is passed over for
    // HOME. With nothing set, the result is an empty path.
    const Case cases[] = {
        {"/f", "/a", "/x", "/h", "/f"},
        {O{}, "/a", "/x", "/h", "/a"},
        {"", "/a", "/x", "/h", "/a"},
        {O{}, O{}, "/x", "/h", "/x/askew-chess"},
        {O{}, "", "relative", "/h", "/h/.local/share/askew-chess"},
        {O{}, O{}, O{}, "/h", "/h/.local/share/askew-chess"},
        {O{}, O{}, O{}, O{}, ""},
    };
    for (const Case& c : cases) {
        EnvGuard::set("ASKEW_DATA_DIR", c.askew);
        EnvGuard::set("XDG_DATA_HOME", c.xdg);
        EnvGuard::set("HOME", c.home);
        EXPECT_EQ(resolveDataDir(c.flag), c.expected);
    }
}

}  // namespace
}  // namespace askew
