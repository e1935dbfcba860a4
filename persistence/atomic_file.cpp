/*
 * Replaces, reads and sets aside whole files so that a failed write does not cost the content
 * already on disk. A write goes to a temporary with its own name, is synced, and takes the
 * target's name by rename; removeStaleTemporaries relies on the same naming to find leftovers.
 * keepBeside and moveAside both take numbered candidates from besideName, the first to write new
 * bytes and the second to move the existing file. Failures come back in the return value, with the
 * reason as text.
 */
#include "persistence/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/log.h"

namespace askew {
namespace {

// Reads errno when called, so it has to run before a close or unlink that could change the value.
std::string errnoText(const char* what, const std::filesystem::path& p) {
    return std::string(what) + " " + p.string() + ": " + std::strerror(errno);
}

// write() may take only part of the bytes, so the loop moves on by what was taken until nothing is
// left. Empty input succeeds without a call.
bool writeAll(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            // A signal came before anything was written; the same range is tried again.
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

void syncFolder(const std::filesystem::path& folder) {
    // Makes the rename itself durable; a folder that cannot be opened only loses that.
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The file already has its new content by now, so failures here are not reported.
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         std::string& error) {
    // Together with the process id this gives each call its own temporary, also when threads write
    // the same path at once.
    static std::atomic<unsigned> counter{0};
    const std::filesystem::path folder = path.parent_path();
    std::error_code ec;
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, ec);
        if (ec) {
            error = "cannot create " + folder.string() + ": " + ec.message();
            return false;
        }
    }
    // Process 41 writing "a.dat" first uses "a.dat.tmp-41-0", then "a.dat.tmp-41-1" for its next
    // write. The temporary sits in the target's folder because rename() cannot cross file systems.
    const std::filesystem::path temp =
        path.string() + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    // O_EXCL refuses a name that already exists instead of writing into it, and 0600 leaves the
    // file to its owner alone.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = errnoText("cannot create", temp);
        return false;
    }
    bool ok = writeAll(fd, bytes);
    if (!ok) error = errnoText("cannot write", temp);
    // The sync must come before the rename, or a crash could leave the target's name on content
    // that never reached the disk.
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        error = errnoText("cannot sync", temp);
    }
    // close() comes first in the condition so that it runs even after a failure; testing ok second
    // keeps the earlier error text.
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errnoText("cannot close", temp);
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        error = errnoText("cannot replace", path);
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    syncFolder(folder);
    return true;
}

void removeStaleTemporaries(const std::filesystem::path& path) {
    const std::string prefix = path.filename().string() + ".tmp-";
    // This process's own may be a write in flight.
    const std::string ours = prefix + std::to_string(::getpid()) + "-";
    std::error_code ec;
    const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
    std::filesystem::directory_iterator it(folder, ec), end;
    // A folder that cannot be listed sets ec and ends the loop; the caller is not told.
    for (; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code rm;
        // For "a.dat" in process 12, "a.dat.tmp-99-0" goes and "a.dat.tmp-12-3" stays. The dash
        // that ends `ours` stops files of process 123 from counting as those of process 12.
        if (name.rfind(prefix, 0) == 0 && name.rfind(ours, 0) != 0 && it->is_regular_file(rm))
            std::filesystem::remove(it->path(), rm);
    }
}

ReadStatus readWholeFile(const std::filesystem::path& path, std::string& out, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // An absent file is a normal answer, so `error` is left as it was.
        if (errno == ENOENT) return ReadStatus::Missing;
        error = errnoText("cannot open", path);
        return ReadStatus::Failed;
    }
    struct stat st {};
    // Opening a directory for reading succeeds, so the type is checked on the open descriptor.
    if (::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = path.string() + " is not a regular file";
        return ReadStatus::Failed;
    }
    std::string data;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errnoText("cannot read", path);
            ::close(fd);
            return ReadStatus::Failed;
        }
        if (n == 0) break;
        data.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    // `out` changes only here, so a read that fails halfway leaves the caller's text alone.
    out = std::move(data);
    return ReadStatus::Ok;
}

namespace {
// "<path>.<what>-<UTC timestamp>", then "-2", "-3", ... for the n-th try.
std::filesystem::path besideName(const std::filesystem::path& path, const std::string& what,
                                 int n) {
    // The stamp counts whole seconds in UTC, so two copies made within one second need the number
    // to tell them apart.
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    const std::string base = path.string() + "." + what + "-" + stamp;
    return n == 1 ? base : base + "-" + std::to_string(n);
}
// The loops stop below this value, so the numbers tried are 1 to 999.
constexpr int kMaxBesideCopies = 1000;
}  // namespace

std::optional<std::filesystem::path> keepBeside(const std::filesystem::path& path,
                                                const std::string& what, std::string_view bytes,
                                                std::string& error) {
    for (int n = 1; n < kMaxBesideCopies; ++n) {
        const std::filesystem::path target = besideName(path, what, n);
        std::error_code ec;
        if (std::filesystem::exists(target, ec)) continue;
        if (!writeFileAtomically(target, bytes, error)) return std::nullopt;
        return target;
    }
    error = "too many kept copies beside " + path.string();
    return std::nullopt;
}

std::optional<std::filesystem::path> moveAside(const std::filesystem::path& path,
                                               std::string& error) {
    for (int n = 1; n < kMaxBesideCopies; ++n) {
        const std::filesystem::path target = besideName(path, "bad", n);
        // link() never replaces an existing file, unlike rename(); an earlier set-aside
        // copy with the same stamp stays.
        if (::link(path.c_str(), target.c_str()) == 0) {
            // Between link() and unlink() both names lead to the same file, so its content is
            // never without a name. If the unlink fails, both names remain and the caller gets a
            // failure.
            if (::unlink(path.c_str()) != 0) {
                error = errnoText("cannot remove", path);
                return std::nullopt;
            }
            return target;
        }
        if (errno == EEXIST) continue;
        if (errno == EPERM || errno == EXDEV || errno == ENOSYS || errno == EMLINK) {
            // Folders without hard links: fall back to a rename when the name is free.
            std::error_code ec;
            if (std::filesystem::exists(target, ec)) continue;
            if (::rename(path.c_str(), target.c_str()) == 0) return target;
        }
        error = errnoText("cannot move aside", path);
        return std::nullopt;
    }
    error = "too many set-aside copies of " + path.string();
    return std::nullopt;
}

bool setAsideUnusable(const std::filesystem::path& path) {
    std::string error;
    if (const auto target = moveAside(path, error)) {
        logWarning("Kept the unreadable file " + path.string() + " as " + target->string());
        return true;
    }
    logError("Could not move the unreadable file " + path.string() +
             " aside; it will not be overwritten. Error: " + error);
    return false;
}

}  // namespace askew
