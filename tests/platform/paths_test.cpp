/*
 * Checks how the program chooses its data, assets and pictures folders, what it reports when a
 * folder cannot be used, and how sound names, file names and URLs are filtered before use. The
 * folder lookups read variables through a function, so the tests pass in a made-up environment and
 * leave the process's own alone. Folder contents are real: they are built under the system temp
 * directory, in places named after the process id. The asset tests copy the program's real assets
 * there, so its source folder must be present when they run.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/services.h"

namespace askew {
namespace {
namespace fs = std::filesystem;

// The lambda holds its own copy of the map, so the lookup stays valid after the argument is gone.
// A name not in the map gives nullopt, which differs from a variable set to an empty string.
EnvLookup envOf(std::map<std::string, std::string> vars) {
    return [vars](const char* name) -> std::optional<std::string> {
        auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

// Rows go from the strongest source to the weakest, with lower sources still set, so the first
// three show precedence and not just a lone value being found. A relative XDG_DATA_HOME is passed
// over for HOME, an empty flag counts as no flag, and with nothing set the result is an empty
// path.
TEST(DataDir, FlagThenEnvironmentThenXdgThenHome) {
    struct Case {
        std::optional<std::string> flag;
        std::map<std::string, std::string> env;
        fs::path expected;
    };
    const Case cases[] = {
        {"/flag",
         {{"ASKEW_DATA_DIR", "/env"}, {"XDG_DATA_HOME", "/xdg"}, {"HOME", "/home/u"}},
         "/flag"},
        {std::nullopt,
         {{"ASKEW_DATA_DIR", "/env"}, {"XDG_DATA_HOME", "/xdg"}, {"HOME", "/home/u"}},
         "/env"},
        {std::nullopt, {{"XDG_DATA_HOME", "/xdg"}, {"HOME", "/home/u"}}, "/xdg/askew-chess"},
        {std::nullopt,
         {{"XDG_DATA_HOME", "relative/xdg"}, {"HOME", "/home/u"}},
         "/home/u/.local/share/askew-chess"},
        {std::nullopt, {{"HOME", "/home/u"}}, "/home/u/.local/share/askew-chess"},
        {"", {{"HOME", "/home/u"}}, "/home/u/.local/share/askew-chess"},
        {std::nullopt, {}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(resolveDataDir(c.flag, envOf(c.env)), c.expected);
}

class AssetsDir : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes running side by side out of each other's folder; the
        // removal below clears leftovers from an earlier process that had the same id.
        tmp = fs::temp_directory_path() / ("askew-assets-" + std::to_string(::getpid()));
        fs::remove_all(tmp);
        fs::create_directories(tmp / "prefix" / "bin");
    }
    void TearDown() override { fs::remove_all(tmp); }
    // A copy of the real assets at `dir`.
    void install(const fs::path& dir) {
        // The copy creates at most the last folder of its target, so the parents must exist first.
        // It also fails on a file that is already there, so callers install only into a place
        // without assets.
        fs::create_directories(dir);
        fs::copy(AssetsPlaces::ofThisProgram().sourceDir, dir, fs::copy_options::recursive);
    }
    fs::path tmp;
};

TEST_F(AssetsDir, OverrideThenBesideTheExecutableThenTheInstallThenTheSourceTree) {
    AssetsPlaces places;
    places.exeDir = tmp / "prefix" / "bin";
    // Joined to exeDir this is prefix/bin/../share/askew-chess. Paths compare by their text, so
    // the result must come back without the ".." to equal `relative` below.
    places.fromExeDir = "../share/askew-chess";
    places.installedDir = tmp / "configured-prefix" / "share" / "askew-chess";
    places.sourceDir = tmp / "source" / "assets";
    const fs::path beside = places.exeDir / "assets";
    const fs::path relative = tmp / "prefix" / "share" / "askew-chess";
    // Filled one by one from the last choice to the first: each new one wins.
    EXPECT_EQ(findAssetsDir(places, envOf({})), "") << "none holds the assets";
    fs::create_directories(places.installedDir);  // a folder without the piece font is passed
    EXPECT_EQ(findAssetsDir(places, envOf({})), "");
    // Earlier copies stay in place, so each pass pits the new folder against those already filled:
    // in the third, `relative` wins while the source and installed folders hold assets too.
    for (const fs::path& dir : {places.sourceDir, places.installedDir, relative, beside}) {
        install(dir);
        EXPECT_EQ(findAssetsDir(places, envOf({})), dir);
    }
    // All four places hold assets by now, yet the variable wins, even naming a folder that does
    // not exist.
    EXPECT_EQ(findAssetsDir(places, envOf({{"ASKEW_ASSETS_DIR", "/elsewhere"}})), "/elsewhere");
    EXPECT_NE(assetsProblem("/elsewhere"), "") << "an override is taken as it is, then checked";
}

TEST_F(AssetsDir, UnreadablePieceFontOrPalettesAreNamedInOneLine) {
    const fs::path dir = tmp / "assets";
    install(dir);
    EXPECT_EQ(assetsProblem(dir), "");
    EXPECT_EQ(assetsProblem(AssetsPlaces::ofThisProgram().sourceDir), "");
    // Opening for output empties the file first, so a damaged font holds these bytes and nothing
    // of the real one.
    auto write = [](const fs::path& file, const std::string& bytes) {
        std::ofstream(file, std::ios::binary) << bytes;
    };
    struct Case {
        const char* what;
        std::function<void()> damage;
        std::string named;
    };
    // With the whole folder gone both files are missing, and the font is the one that must be
    // named. Cut to 40 bytes, the palettes keep the PNG signature and header (8 + 25 = 33 bytes)
    // but no pixel data.
    const std::vector<Case> cases = {
        {"no font", [&] { fs::remove(dir / "fonts" / "AskewPieces.ttf"); }, "piece font"},
        {"font not a font", [&] { write(dir / "fonts" / "AskewPieces.ttf", "<html>"); },
         "piece font"},
        {"no palettes", [&] { fs::remove(dir / "palettes.png"); }, "palettes"},
        {"palettes cut short", [&] { fs::resize_file(dir / "palettes.png", 40); }, "palettes"},
        {"no folder", [&] { fs::remove_all(dir); }, "piece font"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the last case's damage, and the copy would fail on files still present.
        fs::remove_all(dir);
        install(dir);
        c.damage();
        std::string problem = assetsProblem(dir);
        EXPECT_NE(problem.find(c.named), std::string::npos) << problem;
        EXPECT_NE(problem.find("ASKEW_ASSETS_DIR"), std::string::npos) << problem;
        EXPECT_EQ(problem.find('\n'), std::string::npos);
    }
    // An empty path is what findAssetsDir returns when no place holds the assets.
    EXPECT_NE(assetsProblem("").find("cannot find"), std::string::npos);
}

TEST_F(AssetsDir, DataFolderIsMadeWhenMissingAndRefusedWhenItCannotHoldFiles) {
    EXPECT_EQ(prepareDataDir(tmp / "a" / "b"), "");
    EXPECT_TRUE(fs::is_directory(tmp / "a" / "b"));
    EXPECT_EQ(prepareDataDir(tmp / "a" / "b"), "") << "an existing folder is fine";
    EXPECT_TRUE(fs::is_empty(tmp / "a" / "b")) << "the write probe is gone";
    std::ofstream(tmp / "file") << "x";
    EXPECT_NE(prepareDataDir(tmp / "file").find("is a file, not a folder"), std::string::npos);
    if (::geteuid() != 0) {  // root writes anywhere
        // Only the write permission goes; the folder can still be listed and entered, so the
        // refusal comes from writing.
        fs::permissions(tmp / "a" / "b", fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_NE(prepareDataDir(tmp / "a" / "b").find("cannot be written"), std::string::npos);
        fs::permissions(tmp / "a" / "b", fs::perms::owner_all);
    }
}

// The desktop's pictures folder as the user's dirs file names it, else ~/Pictures.
TEST(PicturesDir, UserDirsFileThenHomePictures) {
    const fs::path home = fs::temp_directory_path() / ("askew-pictures-" + std::to_string(::getpid()));
    fs::create_directories(home / ".config");
    fs::create_directories(home / "xdg");
    struct Case {
        const char* what;
        const char* dirsFile;  // the user-dirs.dirs text, under ~/.config; none: no file
        bool xdgConfig;        // XDG_CONFIG_HOME set to home/xdg (whose file says "Bilder")
        fs::path expected;
    } cases[] = {
        {"no file", nullptr, false, home / "Pictures"},
        {"$HOME named", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Fotos\"\n", false,
         home / "Fotos"},
        {"an absolute folder", "XDG_PICTURES_DIR=\"/srv/pics\"\n", false, "/srv/pics"},
        {"the home folder itself means not set", "XDG_PICTURES_DIR=\"$HOME/\"\n", false, home / "Pictures"},
        {"a relative value is refused", "XDG_PICTURES_DIR=\"Pictures2\"\n", false, home / "Pictures"},
        {"XDG_CONFIG_HOME's file wins", "XDG_PICTURES_DIR=\"$HOME/Fotos\"\n", true, home / "Bilder"},
    };
    // This file exists for all rows, so those without XDG_CONFIG_HOME also show that it is ignored
    // until the variable points to it. In the last row both files exist and Bilder beats Fotos.
    std::ofstream(home / "xdg" / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
    for (const Case& c : cases) {
        fs::remove(home / ".config" / "user-dirs.dirs");
        if (c.dirsFile) std::ofstream(home / ".config" / "user-dirs.dirs") << c.dirsFile;
        std::map<std::string, std::string> env{{"HOME", home.string()}};
        if (c.xdgConfig) env["XDG_CONFIG_HOME"] = (home / "xdg").string();
        EXPECT_EQ(picturesDir(envOf(env)), c.expected) << c.what;
    }
    EXPECT_EQ(picturesDir(envOf({})), fs::path()) << "no home, no folder";
    fs::remove_all(home);

    // Separators and spaces turn into dashes, leaving a single name that cannot climb out of a
    // folder. An empty name or ".." names no file, so "picture" takes its place.
    EXPECT_EQ(safeFileName("askew-daily-20261222.png"), "askew-daily-20261222.png");
    EXPECT_EQ(safeFileName("../../etc/passwd"), "..-..-etc-passwd");
    EXPECT_EQ(safeFileName(".."), "picture");
    EXPECT_EQ(safeFileName(""), "picture");
    EXPECT_EQ(safeFileName("a/b\\c d"), "a-b-c-d");
}

// One plain name after "Sounds/" maps to a .wav file; a further slash, an empty name or another
// prefix gives an empty string.
TEST(Resources, SoundPathsStayInsideTheSoundsFolder) {
    const std::pair<const char*, const char*> cases[] = {
        {"Sounds/playerMove", "sounds/playerMove.wav"},
        {"Sounds/clackHard", "sounds/clackHard.wav"},
        {"Sounds/../../etc/passwd", ""},
        {"Sounds/a/b", ""},
        {"Sounds/", ""},
        {"Music/theme", ""},
        {"", ""},
    };
    for (auto [in, out] : cases) EXPECT_EQ(soundFileFor(in), out) << in;
}

TEST(OpenUrl, RefusesWhatCouldBeTakenForAnOptionAndStartsTheOpenerDirectly) {
    // The opener here is one that starts, so a false result comes from the URL itself: empty, led
    // by a dash, or holding a control character.
    for (const char* bad : {"", "-e", "--help", "http://x\n", "a\x7f"})
        EXPECT_FALSE(openUrlDetached(bad, "true"));
    // Spaces and shell characters are accepted, and "true" ignores its arguments, so this checks
    // the start alone.
    EXPECT_TRUE(openUrlDetached("https://example.org/a b;c$(d)", "true"));
    // Though the opener runs detached, a failure to start it must still reach the caller.
    EXPECT_FALSE(openUrlDetached("https://example.org", "/nonexistent/opener"));
}

}  // namespace
}  // namespace askew
