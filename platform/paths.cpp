#include "platform/paths.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "platform/log.h"

namespace askew {
namespace fs = std::filesystem;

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

fs::path findAssetsDir(const fs::path& exeDir, const EnvLookup& env) {
    if (auto v = env("ASKEW_ASSETS_DIR")) return fs::path(*v);
    std::error_code ec;
    fs::path dir = exeDir;
    for (int up = 0; up <= 3 && !dir.empty(); ++up) {
        fs::path candidate = dir / "assets";
        if (fs::is_directory(candidate, ec)) return candidate;
        if (!dir.has_parent_path() || dir.parent_path() == dir) break;
        dir = dir.parent_path();
    }
    return fs::path("assets");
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

bool openUrlDetached(const std::string& url, const std::string& opener) {
    if (url.empty() || url.front() == '-') return false;
    for (unsigned char c : url) {
        if (c < 0x20 || c == 0x7f) return false;
    }
    // The pipe closes on a successful exec; a failed one writes its errno first, so the
    // caller learns whether the opener started without waiting for it to finish.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        log("openUrl: fork failed");
        return false;
    }
    if (child == 0) {
        // A grandchild runs the opener, so nobody has to reap it.
        close(fds[0]);
        pid_t grandchild = fork();
        if (grandchild == 0) {
            execlp(opener.c_str(), opener.c_str(), url.c_str(), static_cast<char*>(nullptr));
            int err = errno;
            ssize_t ignored = write(fds[1], &err, sizeof err);
            (void)ignored;
            _exit(127);
        }
        _exit(grandchild < 0 ? 1 : 0);
    }
    close(fds[1]);
    int execErr = 0;
    ssize_t got;
    while ((got = read(fds[0], &execErr, sizeof execErr)) < 0 && errno == EINTR) {
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && got == 0;
}

}  // namespace askew
