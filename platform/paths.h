#pragma once
// Where things live on disk: the assets folder and the per-user data folder.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace askew {

using EnvLookup = std::function<std::optional<std::string>(const char* name)>;
// The process environment.
std::optional<std::string> processEnv(const char* name);

// The folder holding this executable (from /proc/self/exe), or empty.
std::filesystem::path executableDir();

// ASKEW_ASSETS_DIR when set, else the first "assets" folder beside the executable or up
// to three levels above it (so build/app/askew-chess finds the repository's assets), else
// "assets" under the working folder. Never fails; the folder may not exist.
std::filesystem::path findAssetsDir(const std::filesystem::path& exeDir,
                                    const EnvLookup& env = processEnv);

// --data-dir, else ASKEW_DATA_DIR, else $XDG_DATA_HOME/askew-chess (when absolute),
// else ~/.local/share/askew-chess. Empty when none of these can be formed.
std::filesystem::path resolveDataDir(const std::optional<std::string>& flag,
                                     const EnvLookup& env = processEnv);

// Starts `xdg-open url` without a shell and without waiting for it. False for an empty
// URL, one that could pass for an option, or one with control characters.
bool openUrlDetached(const std::string& url, const std::string& opener = "xdg-open");

}  // namespace askew
