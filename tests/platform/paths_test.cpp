#include "platform/paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "platform/services.h"

namespace askew {
namespace {
namespace fs = std::filesystem;

EnvLookup envOf(std::map<std::string, std::string> vars) {
    return [vars](const char* name) -> std::optional<std::string> {
        auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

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

TEST(AssetsDir, OverrideOrTheNearestAssetsFolderAbove) {
    fs::path tmp = fs::temp_directory_path() / ("askew-assets-" + std::to_string(::getpid()));
    fs::create_directories(tmp / "assets");
    fs::create_directories(tmp / "build" / "app");
    EXPECT_EQ(findAssetsDir(tmp / "build" / "app", envOf({})), tmp / "assets");
    EXPECT_EQ(findAssetsDir(tmp / "build" / "app", envOf({{"ASKEW_ASSETS_DIR", "/elsewhere"}})),
              "/elsewhere");
    fs::remove_all(tmp);
    EXPECT_EQ(findAssetsDir(tmp / "build" / "app", envOf({})), "assets");
}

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
    for (const char* bad : {"", "-e", "--help", "http://x\n", "a\x7f"})
        EXPECT_FALSE(openUrlDetached(bad, "true"));
    EXPECT_TRUE(openUrlDetached("https://example.org/a b;c$(d)", "true"));
    EXPECT_FALSE(openUrlDetached("https://example.org", "/nonexistent/opener"));
}

}  // namespace
}  // namespace askew
