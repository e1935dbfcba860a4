#pragma once
// Whole-file reads and crash-safe writes for the save file and the settings stores.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace askew {

// Writes `bytes` to a temporary file in the target's folder, syncs it, renames it over
// `path` and syncs the folder: the file holds either its old or its new content, never a
// part. Creates missing folders. On failure the target is untouched and `error` says why.
bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         std::string& error);

// Deletes temporaries that a writer killed mid-write left beside `path`; those of this
// process stay, so a write in flight is never cut.
void removeStaleTemporaries(const std::filesystem::path& path);

enum class ReadStatus { Ok, Missing, Failed };

// Reads the whole file into `out`; `error` says why when Failed.
ReadStatus readWholeFile(const std::filesystem::path& path, std::string& out, std::string& error);

// Renames an unusable file to "<name>.bad-<UTC timestamp>" beside it, so nothing written
// later can replace it. Returns the new path, or nothing (with `error`) when it cannot.
std::optional<std::filesystem::path> moveAside(const std::filesystem::path& path,
                                               std::string& error);

// Writes `bytes` to a new file "<name>.<what>-<UTC timestamp>" beside `path` (never over an
// existing one) and returns its path, or nothing (with `error`).
std::optional<std::filesystem::path> keepBeside(const std::filesystem::path& path,
                                                const std::string& what, std::string_view bytes,
                                                std::string& error);

// moveAside with its log line; false when the file could not be moved (then it must not be
// overwritten either).
bool setAsideUnusable(const std::filesystem::path& path);

}  // namespace askew
