/*
 * Finds the folders the game reads from and writes to, checks that they are usable, and starts
 * other programs. The folder searches take the environment as a lookup function, so a caller can
 * supply its own values. An empty result has two meanings here: from a search it is "not found",
 * but from assetsProblem() and prepareDataDir() it is success, and any text is the message to
 * show. openUrlDetached() filters its URL and leaves the launch to runDetached().
 */
#include "platform/paths.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>
#include <vector>

#include "platform/image.h"
#include "platform/log.h"

namespace askew {
namespace fs = std::filesystem;

// A variable set to an empty string counts as unset, so callers move on to their next choice.
std::optional<std::string> processEnv(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') return std::nullopt;
    return std::string(v);
}

fs::path executableDir() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return exe.parent_path();
}

namespace {
const fs::path kPieceFont = fs::path("fonts") / "AskewPieces.ttf";
const fs::path kPalettes = "palettes.png";
constexpr int kPaletteColumns = 17;  // the board palette reads columns 0 to 16

// Compares only the four-byte signature and does not parse the font. A file shorter than that
// fails the read.
bool isTrueTypeFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    char magic[4] = {};
    if (!in.read(magic, sizeof magic)) return false;
    std::string m(magic, sizeof magic);
    // The explicit length matters: the literal begins with a zero byte, so without it the string
    // would be empty.
    return m == std::string("\0\1\0\0", 4) || m == "OTTO" || m == "true";
}
}  // namespace

// A macro the build leaves undefined leaves its field empty, and findAssetsDir() passes over empty
// places.
AssetsPlaces AssetsPlaces::ofThisProgram() {
    AssetsPlaces p;
    p.exeDir = executableDir();
#ifdef ASKEW_ASSETS_FROM_BINDIR
    p.fromExeDir = ASKEW_ASSETS_FROM_BINDIR;
#endif
#ifdef ASKEW_INSTALLED_ASSETS_DIR
    p.installedDir = ASKEW_INSTALLED_ASSETS_DIR;
#endif
#ifdef ASKEW_SOURCE_ASSETS_DIR
    p.sourceDir = ASKEW_SOURCE_ASSETS_DIR;
#endif
    return p;
}

fs::path findAssetsDir(const AssetsPlaces& places, const EnvLookup& env) {
    // Returned without looking for the font, so a wrong setting is not covered up by falling back
    // to another folder.
    if (auto v = env("ASKEW_ASSETS_DIR")) return fs::path(*v);
    std::vector<fs::path> candidates;
    if (!places.exeDir.empty()) {
        candidates.push_back(places.exeDir / "assets");
        if (!places.fromExeDir.empty()) candidates.push_back(places.exeDir / places.fromExeDir);
    }
    candidates.push_back(places.installedDir);
    candidates.push_back(places.sourceDir);
    std::error_code ec;
    for (const fs::path& dir : candidates) {
        // The empty check comes first because an empty folder joined with the font's path would be
        // looked up in the current directory. With ec passed, a folder that cannot be examined is
        // a miss instead of an exception.
        if (!dir.empty() && fs::is_regular_file(dir / kPieceFont, ec))
            return dir.lexically_normal();
    }
    return {};
}

std::string assetsProblem(const fs::path& dir) {
    const std::string hint =
        "; set ASKEW_ASSETS_DIR to the folder holding fonts/ and palettes.png, or reinstall";
    if (dir.empty()) return "cannot find the game's assets" + hint;
    if (!isTrueTypeFile(dir / kPieceFont))
        return "cannot read the piece font " + (dir / kPieceFont).string() + hint;
    std::optional<Image> palettes = loadPng(dir / kPalettes);
    if (!palettes || palettes->width < kPaletteColumns || palettes->height < 1)
        return "cannot read the palettes " + (dir / kPalettes).string() + hint;
    return {};
}

fs::path resolveDataDir(const std::optional<std::string>& flag, const EnvLookup& env) {
    if (flag && !flag->empty()) return fs::path(*flag);
    if (auto v = env("ASKEW_DATA_DIR")) return fs::path(*v);
    // Relative XDG paths are invalid and must be ignored.
    if (auto v = env("XDG_DATA_HOME"); v && fs::path(*v).is_absolute())
        return fs::path(*v) / "askew-chess";
    if (auto home = env("HOME")) return fs::path(*home) / ".local" / "share" / "askew-chess";
    return {};
}

std::string prepareDataDir(const fs::path& dir) {
    const std::string hint = "; pass --data-dir with a folder you can write in";
    std::error_code ec;
    // The outcome is judged by is_directory() below; ec is kept only for the message.
    fs::create_directories(dir, ec);
    if (!fs::is_directory(dir)) {
        return "the data folder " + dir.string() +
               (fs::exists(dir) ? " is a file, not a folder: move it away" + hint
                                : " cannot be made (" + ec.message() + ")" + hint);
    }
    // Making a real file also catches cases that permission bits do not show, such as a read-only
    // mount. mkstemp() fills in the X's in place, so probe then names the file that has to be
    // removed.
    std::string probe = (dir / ".write-test-XXXXXX").string();
    int fd = mkstemp(probe.data());
    if (fd < 0) return "the data folder " + dir.string() + " cannot be written (" +
                       std::strerror(errno) + ")" + hint;
    close(fd);
    fs::remove(probe, ec);
    return {};
}

bool runDetached(const std::vector<std::string>& argv) {
    if (argv.empty() || argv[0].empty()) return false;
    std::vector<char*> args;
    // The pointers borrow from argv, which outlives the exec attempt. execvp() needs the closing
    // null and does not modify the strings.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // The pipe closes on a successful exec; a failed one writes its errno first, so the
    // caller learns whether the program started without waiting for it to finish.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        log("runDetached: fork failed");
        return false;
    }
    if (child == 0) {
        // A grandchild runs the program, so nobody has to reap it.
        close(fds[0]);
        pid_t grandchild = fork();
        if (grandchild == 0) {
            // Returns only on failure, so the lines after it are the error path.
            execvp(args[0], args.data());
            int err = errno;
            ssize_t ignored = write(fds[1], &err, sizeof err);
            (void)ignored;
            // _exit() skips the exit handlers and stdio flushing inherited from the parent, which
            // must not run twice.
            _exit(127);
        }
        // Leaving at once orphans the grandchild, so the system adopts it. Status 1 reports that
        // the second fork failed.
        _exit(grandchild < 0 ? 1 : 0);
    }
    // Must happen before the read: while the parent holds its own write end open, end-of-file
    // never arrives.
    close(fds[1]);
    int execErr = 0;
    ssize_t got;
    // Blocks until the exec succeeds or fails. Zero bytes means every write end closed without an
    // error being sent; a signal merely restarts the read.
    while ((got = read(fds[0], &execErr, sizeof execErr)) < 0 && errno == EINTR) {
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Both checks are needed. If the second fork fails nobody writes to the pipe, so got is 0
    // there too and only the exit status tells.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && got == 0;
}

bool openUrlDetached(const std::string& url, const std::string& opener) {
    if (url.empty() || url.front() == '-') return false;
    // Read as unsigned so that UTF-8 bytes from 0x80 up are not negative and mistaken for control
    // characters.
    for (unsigned char c : url) {
        if (c < 0x20 || c == 0x7f) return false;
    }
    return runDetached({opener, url});
}

std::optional<std::filesystem::path> findOnPath(std::string_view program, const EnvLookup& env) {
    const std::optional<std::string> path = env("PATH");
    if (!path || program.empty() || program.find('/') != std::string_view::npos) return std::nullopt;
    std::size_t from = 0;
    // For "/usr/bin:/bin" (13 characters) the first colon is at 8, so from becomes 9. The second
    // piece ends at 13, from becomes 14 and the loop stops.
    while (from <= path->size()) {
        std::size_t to = path->find(':', from);
        if (to == std::string::npos) to = path->size();
        const std::string dir = path->substr(from, to - from);
        from = to + 1;
        if (dir.empty() || dir.front() != '/') continue;  // a relative entry means the cwd
        const fs::path candidate = fs::path(dir) / program;
        // X_OK also succeeds on a folder that may be entered, hence the directory test.
        if (access(candidate.c_str(), X_OK) == 0 && !fs::is_directory(candidate)) return candidate;
    }
    return std::nullopt;
}

std::filesystem::path picturesDir(const EnvLookup& env) {
    const std::optional<std::string> home = env("HOME");
    if (!home || home->empty()) return {};
    const std::optional<std::string> config = env("XDG_CONFIG_HOME");
    const std::filesystem::path dirs =
        (config && !config->empty() ? std::filesystem::path(*config) : std::filesystem::path(*home) / ".config") /
        "user-dirs.dirs";
    std::ifstream in(dirs);
    std::string line;
    while (std::getline(in, line)) {
        constexpr std::string_view kKey = "XDG_PICTURES_DIR=";
        if (line.rfind(kKey, 0) != 0) continue;
        std::string value = line.substr(kKey.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        // Runs after the quotes are stripped. With home /home/me, "$HOME/Images" becomes
        // /home/me/Images; 5 is the length of "$HOME".
        if (value.rfind("$HOME", 0) == 0) value = *home + value.substr(5);
        // Only a folder of its own: the home folder itself ("$HOME/") means "not set".
        const auto plain = [](const std::string& p) {
            // Normalising keeps a trailing slash, so it is stripped for "/home/me/" to equal
            // "/home/me". The size test preserves a bare "/".
            std::string t = std::filesystem::path(p).lexically_normal().string();
            while (t.size() > 1 && t.back() == '/') t.pop_back();
            return t;
        };
        // A rejected value does not end the search: later lines are still tried before the
        // ~/Pictures fallback.
        if (!value.empty() && value.front() == '/' && plain(value) != plain(*home)) return plain(value);
    }
    return std::filesystem::path(*home) / "Pictures";
}

std::string safeFileName(std::string_view name) {
    std::string out;
    for (const char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '.';
        // Works byte by byte, so a letter of two UTF-8 bytes becomes two dashes. "e4 e5?.png"
        // becomes "e4-e5-.png".
        out += plain ? c : '-';
    }
    if (out.empty() || out == "." || out == "..") out = "picture";
    return out;
}

}  // namespace askew
