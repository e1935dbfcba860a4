#pragma once
// Where things live on disk: the assets folder and the per-user data folder.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace askew {

using EnvLookup = std::function<std::optional<std::string>(const char* name)>;
// The process environment.
std::optional<std::string> processEnv(const char* name);

// The folder holding this executable (from /proc/self/exe), or empty.
std::filesystem::path executableDir();

// The places the game's assets may be, as installed programs look for their data.
struct AssetsPlaces {
    std::filesystem::path exeDir;       // the running executable's folder
    std::filesystem::path fromExeDir;   // the install's data folder relative to its bin folder
    std::filesystem::path installedDir; // <prefix>/share/askew-chess as configured
    std::filesystem::path sourceDir;    // the source tree's assets as configured
    // This program's: /proc/self/exe and the values recorded when the build was configured.
    static AssetsPlaces ofThisProgram();
};

// ASKEW_ASSETS_DIR when set (taken as it is), else the first of: "assets" beside the
// executable, the install's share/askew-chess (relative to the executable, then the configured
// prefix), the source tree's assets; the first that holds the piece font wins. Empty when
// none does.
std::filesystem::path findAssetsDir(const AssetsPlaces& places = AssetsPlaces::ofThisProgram(),
                                    const EnvLookup& env = processEnv);

// Where the desktop keeps the player's pictures: XDG_PICTURES_DIR as the user's
// user-dirs.dirs names it (under XDG_CONFIG_HOME, else ~/.config; "$HOME" in it expanded),
// else ~/Pictures. Empty without a home folder.
std::filesystem::path picturesDir(const EnvLookup& env = processEnv);
// A file name from `name` that stays one name in any folder: letters, digits, '-', '_' and
// '.', the rest made '-', never "." or ".." or empty.
std::string safeFileName(std::string_view name);

// Empty when `dir` holds a readable piece font and palette image; else one line saying what
// is missing and how to point the game at its assets.
std::string assetsProblem(const std::filesystem::path& dir);

// --data-dir, else ASKEW_DATA_DIR, else $XDG_DATA_HOME/askew-chess (when absolute),
// else ~/.local/share/askew-chess. Empty when none of these can be formed.
std::filesystem::path resolveDataDir(const std::optional<std::string>& flag,
                                     const EnvLookup& env = processEnv);

// Makes the data folder when it is missing; empty when it is a folder we can write in, else
// one line saying what is wrong with it and what to do.
std::string prepareDataDir(const std::filesystem::path& dir);

// Starts `xdg-open url` without a shell and without waiting for it. False for an empty
// URL, one that could pass for an option, or one with control characters.
// Starts a program with these arguments (no shell) and does not wait for it to end; false
// when it could not be started.
bool runDetached(const std::vector<std::string>& argv);
// An executable of that name in one of PATH's absolute folders, or nothing.
std::optional<std::filesystem::path> findOnPath(std::string_view program,
                                                const EnvLookup& env = processEnv);
bool openUrlDetached(const std::string& url, const std::string& opener = "xdg-open");

}  // namespace askew
