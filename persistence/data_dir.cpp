/*
 * Picks the per-user data folder by trying the flag and then the environment variables in order,
 * without touching the disk.
 */
#include "persistence/data_dir.h"

#include <cstdlib>

namespace askew {
namespace {

// A variable that is set but empty counts as unset, so the next choice is tried.
std::optional<std::string> env(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') return std::nullopt;
    return std::string(v);
}

}  // namespace

std::optional<std::filesystem::path> dataDirectory(const std::optional<std::string>& flag) {
    if (flag && !flag->empty()) return std::filesystem::path(*flag);
    if (auto d = env("ASKEW_DATA_DIR")) return std::filesystem::path(*d);
    if (auto x = env("XDG_DATA_HOME")) {
        const std::filesystem::path p(*x);
        // A relative value is skipped and the search goes on to HOME.
        if (p.is_absolute()) return p / "askew-chess";
    }
    if (auto home = env("HOME"))
        return std::filesystem::path(*home) / ".local" / "share" / "askew-chess";
    return std::nullopt;
}

}  // namespace askew
