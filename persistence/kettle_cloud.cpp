/*
 * Passes save, load, delete and list operations to one storage implementation, and also supplies
 * the local implementation, which keeps one file per save in a folder. Save, load and delete share
 * a path: check for an implementation, raise the start event, set busy_, go through
 * authenticateThen, call the storage, then clear busy_ before handing the result to done. Listing
 * raises no events, refuses to start while busy_ is set and has its own sign-in step. Initialize
 * has to come first; until then operations answer at once with a failure or an empty result.
 * Storage answers check alive_ before they touch the facade, so after its destruction they end
 * without calling done.
 */
#include "persistence/kettle_cloud.h"

#include <cstdio>
#include <regex>
#include <system_error>

#include "persistence/atomic_file.h"
#include "persistence/kettle_log.h"

namespace askew {
namespace {

constexpr const char* kFacade = "KettleCloud";

// Whole milliseconds since `start`, for the log.
std::string elapsedMs(std::chrono::steady_clock::time_point start) {
    // The steady clock keeps the figure right when the wall clock is changed during an operation.
    // The cast truncates, so 1.9 ms is logged as 1.
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - start)
                              .count());
}

std::string outcome(bool success) {
    return success ? "successfully" : "unsuccessfully";
}

}  // namespace

// The whole name has to match, so an empty name, "a/b" and ".." are refused while "slot.1" passes,
// and the length is limited to 1 to 100 characters. With no separator allowed, folder_ / (name +
// ".dat") stays directly inside the folder, which is why each local operation on a named save asks
// this first.
bool validSaveName(const std::string& name) {
    static const std::regex pattern("[A-Za-z0-9_-][A-Za-z0-9._-]{0,99}");
    return std::regex_match(name, pattern);
}

// Despite the name, the write happens inside the call and done runs before it returns. The answer
// carries no version; the wrapper made by prepareSave fills in the base copy on success.
void KettleCloudLocalImplementation::SaveGameDataAsync(const std::string& filename, Bytes bytes,
                                                       std::function<void(CloudSaveResult)> done) {
    if (!validSaveName(filename)) return done({false, "not a save name: " + filename});
    std::string error;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!writeFileAtomically(folder_ / (filename + ".dat"), text, error)) return done({false, error});
    done({true, std::nullopt});
}

void KettleCloudLocalImplementation::LoadGameDataAsync(const std::string& filename,
                                                       std::function<void(CloudLoadResult)> done) {
    if (!validSaveName(filename)) return done({std::nullopt, "not a save name: " + filename});
    // A copy written when the game was killed mid-save leaves its temporary behind.
    removeStaleTemporaries(folder_ / (filename + ".dat"));
    std::string text, error;
    switch (readWholeFile(folder_ / (filename + ".dat"), text, error)) {
        // A save that does not exist yet is no failure: it answers with empty bytes, whereas a
        // file that cannot be read answers with no bytes and a message.
        case ReadStatus::Missing: return done({Bytes{}, std::nullopt});
        case ReadStatus::Failed: return done({std::nullopt, error});
        case ReadStatus::Ok: break;
    }
    done({Bytes(text.begin(), text.end()), std::nullopt});
}

// Has three outcomes: removed gives success, an error gives a message, and a file that was not
// there gives success false without a message. The error_code overload delivers file system errors
// through done instead of throwing.
void KettleCloudLocalImplementation::DeleteGameDataAsync(const std::string& filename,
                                                         std::function<void(CloudSaveResult)> done) {
    if (!validSaveName(filename)) return done({false, "not a save name: " + filename});
    std::error_code ec;
    const bool existed = std::filesystem::remove(folder_ / (filename + ".dat"), ec);
    if (ec) return done({false, ec.message()});
    done({existed, std::nullopt});
}

void KettleCloudLocalImplementation::FetchAllSaveNames(
    std::function<void(std::vector<std::string>)> done) {
    kettleLog(LogLevel::Warning, "KettleCloudLocalImplementation", "FetchAllSaveNames",
              "Method not available for local save games.");
    // Still has to answer, because the facade clears busy_ only in this callback.
    done({});
}

// Either hook may be empty: without authenticate the operations run straight away, and without
// ensureSignedIn listing skips its sign-in check.
KettleCloud::KettleCloud(Authenticate authenticate, EnsureSignedIn ensureSignedIn)
    : authenticate_(std::move(authenticate)), ensureSignedIn_(std::move(ensureSignedIn)) {}

const char* editorBehaviourName(EditorBehaviour behaviour) {
    switch (behaviour) {
        case EditorBehaviour::Normal: return "Normal";
        case EditorBehaviour::SimulateSuccess: return "SimulateSuccess";
        case EditorBehaviour::SimulateFailure: return "SimulateFailure";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "Normal";
}

void KettleCloud::Initialize(std::unique_ptr<KettleCloudImplementation> implementation,
                             EditorBehaviour editorBehaviour) {
    // Replacing the implementation could destroy one that still has an answer pending, so the
    // first is kept and the one passed in is destroyed with the parameter.
    if (implementation_) {
        kettleLog(LogLevel::Warning, kFacade, "Initialize", "KettleCloud is already initialized");
        return;
    }
    implementation_ = std::move(implementation);
    kettleLog(LogLevel::Info, kFacade, "Initialize",
              std::string("Initialized successfully. Editor behaviour set to: ") +
                  editorBehaviourName(editorBehaviour));
}

// Works without an implementation too, so messages can be built before the null check, as
// SaveDataAsync does.
std::string KettleCloud::serviceName() const {
    return implementation_ ? implementation_->ServiceName() : "no cloud service";
}

bool KettleCloud::IsReady(const std::string& methodName) const {
    if (!implementation_) {
        kettleLog(LogLevel::Warning, kFacade, methodName,
                  methodName + " failed: KettleCloud is not initialized.");
        return false;
    }
    if (busy_) {
        kettleLog(LogLevel::Warning, kFacade, methodName,
                  methodName + " failed: KettleCloud is busy with another operation.");
        return false;
    }
    return true;
}

// With no sign-in hook, `then` runs inside this call. Otherwise the hook's bool is ignored, so a
// refused sign-in still goes on to the storage, which reports its own failure.
void KettleCloud::authenticateThen(std::function<void()> then) {
    if (!authenticate_) return then();
    // The flag is captured weakly because a shared copy would keep it alive and the check could
    // not notice that the facade is gone. The callbacks passed as `then` use a raw `this`, so they
    // must not run after that.
    authenticate_([alive = std::weak_ptr<bool>(alive_), then = std::move(then)](bool) {
        if (!alive.expired()) then();
    });
}

void KettleCloud::SaveDataAsync(const std::string& filename, Bytes bytes,
                                std::function<void(CloudSaveResult)> done, CloudVersion base) {
    const std::string failed = "Failed to save data to " + serviceName() + ". Error: ";
    // Empty bytes are refused because a load uses them to report a missing save. This early exit
    // raises no event and leaves busy_ as it was; if both conditions hold, the message names the
    // empty data.
    if (bytes.empty() || !implementation_) {
        const std::string why = bytes.empty() ? "data provided was null or empty!"
                                              : "KettleCloud is not initialized.";
        kettleLog(LogLevel::Error, kFacade, "SaveDataAsync", failed + why);
        if (done) done({false, failed + why});
        return;
    }
    kettleLog(LogLevel::Info, kFacade, "SaveDataAsync",
              "Saving data (filename: '" + filename + "') to " + serviceName() + "...");
    GameDataSaveStart.raise();
    busy_ = true;
    const auto start = std::chrono::steady_clock::now();
    // The captures are evaluated now, so prepareSave takes over the bytes and base before the
    // sign-in starts; neither may be used below this point. Since done is moved out when the
    // lambda runs, the lambda is good for one run only.
    authenticateThen([this, failed, start, save = implementation_->prepareSave(filename, std::move(bytes), std::move(base)),
                      done = std::move(done)]() mutable {
        save(
            [this, alive = std::weak_ptr<bool>(alive_), failed, start,
             done = std::move(done)](CloudSaveResult r) {
                if (alive.expired()) return;
                // A message decides the outcome, even if the storage also reported success. The
                // prefix gives the caller the same form as the early exit, for example "Failed to
                // save data to Local Data. Error: not a save name: a/b".
                if (r.failure) {
                    r.success = false;
                    GameDataSaveFinish.raise(false);
                    r.failure = failed + *r.failure;  // the save store logs it
                }
                kettleLog(LogLevel::Info, kFacade, "SaveDataAsync",
                          "Save operation finished " + outcome(r.success) + " in " +
                              elapsedMs(start) + "ms");
                // Cleared before done runs, because done may start the next operation, and
                // clearing afterwards would wipe the flag that operation has just set.
                busy_ = false;
                GameDataSaveFinish.raise(r.success);
                if (done) done(r);
            });
    });
}

void KettleCloud::LoadDataAsync(const std::string& filename,
                                std::function<void(CloudLoadResult)> done) {
    if (!implementation_) {
        kettleLog(LogLevel::Warning, kFacade, "LoadDataAsync",
                  "Failed to load data from no cloud service. Error: KettleCloud is not initialized.");
        if (done) done({});
        return;
    }
    kettleLog(LogLevel::Info, kFacade, "LoadDataAsync",
              "Loading save data (filename '" + filename + "') from the " + serviceName() + "...");
    GameDataLoadStart.raise();
    busy_ = true;
    const auto start = std::chrono::steady_clock::now();
    authenticateThen([this, filename, start, done = std::move(done)]() mutable {
        implementation_->LoadGameDataAsync(
            filename, [this, alive = std::weak_ptr<bool>(alive_), start,
                       done = std::move(done)](CloudLoadResult r) {
                if (alive.expired()) return;
                // The message goes to the log only; the caller receives a default result, the same
                // as when there is no implementation.
                if (r.failure) {
                    kettleLog(LogLevel::Warning, kFacade, "LoadDataAsync",
                              "Failed to load data from " + serviceName() + ". Error: " + *r.failure);
                    r = CloudLoadResult{};
                }
                // Tests for the presence of bytes, not their number: a missing local save answers
                // with empty bytes and so counts as a successful load.
                const bool present = r.bytes.has_value();
                kettleLog(LogLevel::Info, kFacade, "LoadDataAsync",
                          "Load operation finished " + outcome(present) + " in " +
                              elapsedMs(start) + "ms");
                busy_ = false;
                GameDataLoadFinish.raise(present);
                if (done) done(r);
            });
    });
}

void KettleCloud::DeleteGameDataAsync(const std::string& filename, std::function<void(bool)> done) {
    if (!implementation_) {
        kettleLog(LogLevel::Error, kFacade, "DeleteGameDataAsync",
                  "Failed to delete game data file '" + filename +
                      "'. Error: KettleCloud is not initialized.");
        if (done) done(false);
        return;
    }
    kettleLog(LogLevel::Info, kFacade, "DeleteGameDataAsync", "Deleting game data...");
    GameDataDeleteStart.raise();
    busy_ = true;
    const auto start = std::chrono::steady_clock::now();
    authenticateThen([this, filename, start, done = std::move(done)]() mutable {
        implementation_->DeleteGameDataAsync(
            filename, [this, alive = std::weak_ptr<bool>(alive_), filename, start,
                       done = std::move(done)](CloudSaveResult r) {
                if (alive.expired()) return;
                // Only a message is logged as an error. Deleting a local save that does not exist
                // has none, so it ends as "unsuccessfully" in the log and as false for the event
                // and done.
                if (r.failure) {
                    r.success = false;
                    kettleLog(LogLevel::Error, kFacade, "DeleteGameDataAsync",
                              "Failed to delete game data file '" + filename + "'. Error: " + *r.failure);
                }
                kettleLog(LogLevel::Info, kFacade, "DeleteGameDataAsync",
                          "Delete operation finished " + outcome(r.success) + " in " +
                              elapsedMs(start) + "ms");
                busy_ = false;
                GameDataDeleteFinish.raise(r.success);
                if (done) done(r.success);
            });
    });
}

// Here done is called without a check, so it must hold a function, unlike in the other operations.
void KettleCloud::GetGameDataFilenames(std::function<void(std::vector<std::string>)> done) {
    if (!IsReady("GetGameDataFilenames")) return done({});
    // True falls through to the listing. On false the hook later runs one of the two callbacks,
    // and the retry starts this method afresh, IsReady included; busy_ is not yet set, so the wait
    // for sign-in does not block its own retry. Both callbacks and the code below need done, hence
    // the copies.
    if (ensureSignedIn_ &&
        !ensureSignedIn_([this, done] { GetGameDataFilenames(done); },
                         [done] {
                             kettleLog(LogLevel::Warning, kFacade, "GetGameDataFilenames",
                                       "Failed to get game data filenames. KettleSocial could "
                                       "not authenticate.");
                             done({});
                         })) {
        kettleLog(LogLevel::Info, kFacade, "GetGameDataFilenames",
                  "Not authenticated, attempting authentication first...");
        return;
    }
    kettleLog(LogLevel::Info, kFacade, "GetGameDataFilenames", "Retrieving game data filenames...");
    busy_ = true;
    implementation_->FetchAllSaveNames(
        [this, alive = std::weak_ptr<bool>(alive_), done](std::vector<std::string> names) {
            if (alive.expired()) return;
            kettleLog(LogLevel::Info, kFacade, "GetGameDataFilenames",
                      std::to_string(names.size()) + " game data files were found.");
            busy_ = false;
            done(std::move(names));
        });
}

std::string KettleCloud::GetFileSizeString(int64_t length) {
    if (length == 0) return "0B";
    static constexpr const char* kUnits[] = {"B", "KB", "MB", "GB", "TB"};
    double value = static_cast<double>(length);
    std::size_t unit = 0;
    // The second condition stops at the last unit and keeps the index in range, so 2048 times
    // 1024^4 bytes prints as "2048.00TB". Negative lengths never enter the loop and print in
    // bytes.
    while (value >= 1024 && unit + 1 < std::size(kUnits)) {
        value /= 1024;
        ++unit;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.2f%s", value, kUnits[unit]);
    return text;
}

}  // namespace askew
