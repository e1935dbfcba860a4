#pragma once
// The cloud step of the save store: a slot of bytes per save name, each stored version
// numbered per account. NoSaveCloud (a store with no cloud at all) answers "no data".

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace askew {

using Bytes = std::vector<uint8_t>;

// Which stored copy: the account it belongs to and its version there (0: none yet). A
// cloud without accounts or versions leaves both empty.
struct CloudVersion {
    std::string owner;
    int64_t version = 0;
    bool operator==(const CloudVersion&) const = default;
};

// A copy in the cloud and where it stands.
struct CloudCopy {
    Bytes bytes;
    CloudVersion at;
};

struct CloudSaveResult {
    bool success = false;
    std::optional<std::string> failure;  // set when the operation failed outright
    // The cloud holds a copy this device has not merged yet (another device wrote, or
    // another account signed in): nothing was written, the store merges and saves again.
    std::optional<CloudCopy> newer = std::nullopt;
    // Where the bytes now stand, when they were written.
    std::optional<CloudVersion> written = std::nullopt;
};

struct CloudLoadResult {
    std::optional<Bytes> bytes;          // nothing: no cloud copy
    std::optional<std::string> failure;  // set when the operation failed outright
    CloudVersion at = {};
};

// Answers may come on any thread; the save store moves them onto the main loop.
class SaveCloud {
  public:
    virtual ~SaveCloud() = default;
    // Writes `bytes` on top of `base`, the copy this device last wrote or merged; a cloud
    // that holds another answers it as `newer` instead.
    virtual void saveAsync(const std::string& slot, Bytes bytes, CloudVersion base,
                           std::function<void(CloudSaveResult)> done) = 0;
    virtual void loadAsync(const std::string& slot, std::function<void(CloudLoadResult)> done) = 0;
};

class NoSaveCloud final : public SaveCloud {
  public:
    void saveAsync(const std::string&, Bytes, CloudVersion base,
                   std::function<void(CloudSaveResult)> done) override {
        done(CloudSaveResult{true, std::nullopt, std::nullopt, base});
    }
    void loadAsync(const std::string&, std::function<void(CloudLoadResult)> done) override {
        done(CloudLoadResult{});
    }
};

}  // namespace askew
