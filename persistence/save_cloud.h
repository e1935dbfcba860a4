#pragma once
// The cloud step of the save store: a slot of bytes per save name. NoSaveCloud (a store
// with no cloud at all) answers "no data".

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace askew {

using Bytes = std::vector<uint8_t>;

struct CloudSaveResult {
    bool success = false;
    std::optional<std::string> failure;  // set when the operation failed outright
    // The cloud kept another device's copy, played longer, and set this one aside: that
    // copy, which the store takes in place of its own.
    std::optional<Bytes> longerPlayedCopy = std::nullopt;
};

struct CloudLoadResult {
    std::optional<Bytes> bytes;          // nothing: no cloud copy
    std::optional<std::string> failure;  // set when the operation failed outright
};

// Answers may come on any thread; the save store moves them onto the main loop.
class SaveCloud {
  public:
    virtual ~SaveCloud() = default;
    virtual void saveAsync(const std::string& slot, Bytes bytes,
                           std::function<void(CloudSaveResult)> done) = 0;
    virtual void loadAsync(const std::string& slot, std::function<void(CloudLoadResult)> done) = 0;
};

class NoSaveCloud final : public SaveCloud {
  public:
    void saveAsync(const std::string&, Bytes, std::function<void(CloudSaveResult)> done) override {
        done(CloudSaveResult{true, std::nullopt});
    }
    void loadAsync(const std::string&, std::function<void(CloudLoadResult)> done) override {
        done(CloudLoadResult{});
    }
};

}  // namespace askew
