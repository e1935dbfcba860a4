/*
 * Runs the built game as a separate headless process and judges each start by its exit code, its
 * error output and the files it leaves. Every test makes a temporary home, passes it through
 * runGame, and then looks under profileOf for what was or was not written. The cases cover damaged
 * assets, a plain start, data folders that cannot be used, and spoken announcements.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>
#include <string>
#include <vector>

#include "tests/tools/tool_runner.h"

namespace askew::test {
namespace {
namespace fs = std::filesystem;

ToolRun runGame(const std::vector<std::string>& args, const fs::path& home,
                const std::vector<std::string>& env = {}) {
    return runProgram(ASKEW_GAME_PATH, args, home, env);
}

// The default profile inside a test's home. Its absence after a run is the proof that nothing was
// saved there.
fs::path profileOf(const fs::path& home) {
    return home / ".local" / "share" / "askew-chess";
}

TEST(Startup, MissingOrUnreadableAssetsStopTheGameBeforeAnythingIsSaved) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> damage;
        // Text the error output must contain. Removing the whole folder is expected to name the
        // piece font, just as removing the font alone does.
        std::string named;
    };
    const std::vector<Case> cases = {
        {"no such folder", [](const fs::path& d) { fs::remove_all(d); }, "piece font"},
        {"font missing", [](const fs::path& d) { fs::remove(d / "fonts" / "AskewPieces.ttf"); },
         "piece font"},
        {"palettes not an image",
         [](const fs::path& d) { std::ofstream(d / "palettes.png") << "not a png"; },
         "palettes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new home for each case, so neither the damage nor a saved file carries over to the
        // next.
        TempDir home;
        const fs::path assets = home.path() / "assets";
        // The damage is done to a copy, which leaves the source assets whole for the other cases
        // and tests.
        fs::copy(ASKEW_SOURCE_ASSETS, assets, fs::copy_options::recursive);
        c.damage(assets);
        // Daily mode stores a fresh board as soon as it starts, so a game that got past its assets
        // would leave a save for the last check to find.
        ToolRun run = runGame({"--headless", "--frames", "3", "--mode", "daily"}, home.path(),
                              {"ASKEW_ASSETS_DIR=" + assets.string()});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(profileOf(home.path()))) << "nothing may be saved";
    }
}

TEST(Startup, FindsItsAssetsWithoutHelpAndSaves) {
    TempDir home;
    // No ASKEW_ASSETS_DIR and no --data-dir here: the game has to find its assets itself and save
    // to the default profile.
    ToolRun run = runGame({"--headless", "--frames", "3"}, home.path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(fs::exists(profileOf(home.path()) / "SaveData.sav"));
}

// A data folder that cannot hold the save stops the game at once with one clear line,
// instead of a session that saves nothing.
TEST(Startup, AnUnusableDataFolderIsRefusedOnceAndClearly) {
    struct Case {
        const char* what;
        std::function<std::string(const fs::path& home)> dataDir;  // makes it, returns it
        // 2 when the option has no usable value, 1 when a path was given but cannot serve as the
        // folder.
        int exitCode;
        std::string said;
    };
    const std::vector<Case> cases = {
        {"empty value, as from an unset variable", [](const fs::path&) { return std::string(); },
         2, "--data-dir needs a folder"},
        {"a regular file",
         [](const fs::path& home) {
             std::ofstream(home / "plain-file") << "not a folder";
             return (home / "plain-file").string();
         },
         1, "is a file, not a folder"},
        {"below a regular file",
         [](const fs::path& home) {
             std::ofstream(home / "plain-file") << "not a folder";
             return (home / "plain-file" / "data").string();
         },
         1, "cannot be made"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir home;
        // Needs the home to exist already, since two of the cases write a plain file into it.
        const std::string dir = c.dataDir(home.path());
        ToolRun run = runGame({"--headless", "--frames", "3", "--data-dir", dir}, home.path());
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        // Only the exit code 1 cases are held to a single line; the empty value is checked for its
        // message alone.
        if (c.exitCode == 1) {
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << "said once\n" << run.err;
        }
        EXPECT_FALSE(fs::exists(profileOf(home.path()))) << "the real profile is never used";
    }
}

// The announcements of a headless game go to the data folder's log; --speak hands them to
// spd-say (a stand-in first on PATH here), or says once that it is not installed.
TEST(Startup, SpeakReadsTheAnnouncementsThroughSpdSayOrSaysWhyNot) {
    TempDir home, bin, empty;
    const fs::path record = home.path() / "spoken.txt";
    const fs::path standIn = bin.path() / "spd-say";
    // Writes each argument followed by a bar, which shows where one ends: the arguments "--" and
    // "a b" are recorded as "--|a b|".
    std::ofstream(standIn) << "#!/bin/sh\nprintf '%s|' \"$@\" >> '" << record.string() << "'\n";
    fs::permissions(standIn, fs::perms::owner_all);
    // Copied into a string because the setenv calls below may invalidate the pointer getenv
    // returns. The copy also restores PATH after both runs.
    const std::string path = ::getenv("PATH") ? ::getenv("PATH") : "";
    const std::vector<std::string> args = {"--headless", "--frames", "30", "--mode", "ranked",
                                           "--skip-splash", "--speak"};
    const std::string said = "ranked: new board, white to move, your turn";

    ::setenv("PATH", (bin.path().string() + ":" + path).c_str(), 1);
    ToolRun run = runGame(args, home.path());
    ::setenv("PATH", empty.path().c_str(), 1);
    ToolRun without = runGame(args, home.path());
    ::setenv("PATH", path.c_str(), 1);

    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err.find("spd-say"), std::string::npos) << run.err;
    // Waits at most 300 times 10 ms, about 3 s, for the record to appear.
    for (int i = 0; i < 300 && !fs::exists(record); ++i) ::usleep(10000);  // it runs detached
    std::ifstream spoken(record);
    std::string line;
    std::getline(spoken, line);
    // The bars on both sides show that the whole sentence arrived as one argument, straight after
    // the "--" that ends the options.
    EXPECT_NE(line.find("--|" + said + "|"), std::string::npos) << line;

    EXPECT_EQ(without.exitCode, 0) << without.err;
    EXPECT_NE(without.err.find("spd-say is not installed"), std::string::npos) << without.err;
    // Both runs share this home, and the log's first line must be the same sentence that was
    // spoken.
    std::ifstream log(profileOf(home.path()) / "announcements.txt");
    std::string first;
    std::getline(log, first);
    EXPECT_EQ(first, said);
}

}  // namespace
}  // namespace askew::test
