/*
 * Stores, reads, lists and deletes named saves through JSON requests, and reports each result to a
 * callback. A save runs in two steps: prepareSave fixes the bytes, their base version and the
 * metadata, then commit opens the stored copy, compares versions, and either writes or hands the
 * stored copy back. Loading shares readCurrent with the path where a commit loses a race. Requests
 * start only with a session, otherwise the callback gets its failure at once. Every answer handler
 * first checks a weak reference to alive_, so an answer that comes after the object's end is
 * dropped and its callback never runs.
 */
#include "services/askew_cloud.h"

#include <chrono>

#include "persistence/base64.h"
#include "persistence/kettle_log.h"

namespace askew {
namespace {

constexpr const char* kCloudClass = "KettleCloudAskewImplementation";
// Sent with every open and with the commit, so both steps of a save name the same rule to the
// platform.
constexpr const char* kPolicy = "longest_played_time";

// Without a signed-in session there is no client to save through; say which it is, since the
// usual cause is a server out of reach at start rather than anything wrong with the game.
std::string clientMissing(const char* what) {
    return std::string(what) + " error: not signed in to Askew Online; the cloud copy waits for "
                               "the next sign-in";
}

// Wall-clock time, so it follows changes to the device's clock; a moment 1.5 s after the epoch
// gives 1500.
int64_t unixMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

KettleCloudAskewImplementation::Builder& KettleCloudAskewImplementation::Builder::WithAutoResolution(
    ConflictResolutionStrategy strategy) {
    if (strategy_) {
        kettleLog(LogLevel::Error, "Builder", "WithAutoResolution",
                  "Conflict resolution strategy has already been set!");
        return *this;
    }
    strategy_ = strategy;
    return *this;
}

std::unique_ptr<KettleCloudAskewImplementation> KettleCloudAskewImplementation::Builder::Build(
    HttpTransport& transport, AskewOnlineEndpoint endpoint, AccountOf account) const {
    // Only the presence of a strategy is checked here. The rule that reaches the platform is
    // kPolicy, so a new enum value alone would not change the requests.
    if (!strategy_) return nullptr;
    // The transport is kept by reference and must outlive the result. The metadata builder is
    // copied, which leaves this Builder able to build again.
    return std::make_unique<KettleCloudAskewImplementation>(transport, std::move(endpoint),
                                                            metaDataBuilder_, std::move(account));
}

bool KettleCloudAskewImplementation::signedIn() const {
    // The function itself may be unset, and calling an empty std::function throws, so it is tested
    // before the token it returns.
    return endpoint_.accessToken && !endpoint_.accessToken().empty();
}

void KettleCloudAskewImplementation::SaveGameDataAsync(const std::string& filename, Bytes bytes,
                                                       std::function<void(CloudSaveResult)> done) {
    // Version 0 stands for having merged nothing: if the platform already holds version 3, this
    // save writes nothing and answers with that copy.
    prepareSave(filename, std::move(bytes), CloudVersion{owner(), 0})(std::move(done));
}

KettleCloudImplementation::PreparedSave KettleCloudAskewImplementation::prepareSave(
    const std::string& filename, Bytes bytes, CloudVersion base) {
    // Taken now and not when the save is sent, so play time and description belong to these bytes
    // even if the returned function runs much later.
    const SaveMetadata meta = metaDataBuilder_ ? metaDataBuilder_() : SaveMetadata{};
    // Run the returned function once: it is mutable and moves the bytes and the base out, so a
    // second run would no longer have them.
    return [this, alive = std::weak_ptr<bool>(alive_), filename, bytes = std::move(bytes),
            base = std::move(base), meta](std::function<void(CloudSaveResult)> done) mutable {
        if (alive.expired()) return;
        commit(filename, std::move(bytes), std::move(base), meta, std::move(done));
    };
}

namespace {

// The stored copy of an open's answer; a failure when its data is no base64.
std::optional<Bytes> dataOf(const AskewOnlineAnswer& a) {
    // No stored save is a success with empty bytes, and a missing flag reads the same way. Only an
    // existing save with absent or undecodable data gives nullopt.
    if (!a.flag("exists").value_or(false)) return Bytes{};
    const auto text = a.text("data");
    return text ? base64UrlDecode(*text) : std::nullopt;
}

}  // namespace

void KettleCloudAskewImplementation::commit(const std::string& filename, Bytes bytes,
                                            CloudVersion base, SaveMetadata meta,
                                            std::function<void(CloudSaveResult)> done) {
    if (!signedIn()) return done({false, clientMissing("Save data")});
    // Read before the request goes out, so the version in the answer is tied to the account that
    // asked, even if another signs in meanwhile.
    const std::string account = owner();
    askewOnlineCall(
        transport_, endpoint_, "/platform/saves/open", {{"name", filename}, {"policy", kPolicy}},
        [this, alive = std::weak_ptr<bool>(alive_), filename, bytes = std::move(bytes), base,
         account, meta, done = std::move(done)](AskewOnlineAnswer open) {
            if (alive.expired()) return;
            // A 200 without an integer version is a failure too: with no version there is nothing
            // to compare with the base or to commit on.
            const auto current = open.number("version");
            if (open.status != 200 || !current)
                return done({false, "Could not open save file. Error: " + open.statusText()});
            // Account and version are compared together, since equal numbers under two accounts
            // are different copies. With base 7, a stored 7 goes on to the commit, while a stored
            // 9 is handed back.
            const CloudVersion at{account, *current};
            // A copy this device has not merged yet is never written over: the store merges
            // it first. Its own successive saves build on what it wrote, and are no conflict.
            if (*current != 0 && at != base) {
                auto data = dataOf(open);
                if (!data) return done({false, "Read data error: the saved data is not base64"});
                // This counts as success although nothing was written: the filled copy and the
                // absent new version tell the caller to merge and save again.
                return done({true, std::nullopt, CloudCopy{std::move(*data), at}});
            }
            // The base sent is the version just opened, 0 for a first save, which lets the
            // platform notice a write that slipped in between open and commit. Play time goes out
            // in whole milliseconds, so 90 seconds become 90000.
            const nlohmann::json commit{
                {"name", filename},
                {"baseVersion", *current},
                {"data", base64UrlEncode(bytes)},
                {"playedTimeMillis",
                 std::chrono::duration_cast<std::chrono::milliseconds>(meta.totalPlayTime).count()},
                {"description", meta.description},
                {"modifiedTime", unixMillis()},
                {"policy", kPolicy}};
            askewOnlineCall(transport_, endpoint_, "/platform/saves/commit", commit,
                            [this, alive, filename, account, done](AskewOnlineAnswer c) {
                                if (alive.expired()) return;
                                const auto version = c.number("version");
                                if (c.status != 200 || !version)
                                    return done({false, "Data commit error: " + c.statusText()});
                                // A missing outcome counts as written. The new version is returned
                                // for the caller to use as the base of its next save; with the old
                                // base, that save would meet its own copy as a conflict.
                                if (c.text("outcome") != "lost_conflict")
                                    return done({true, std::nullopt, std::nullopt,
                                                 CloudVersion{account, *version}});
                                // Another device committed in the same moment and its copy
                                // stays; ours is kept aside there, and merged here.
                                kettleLog(LogLevel::Warning, kCloudClass, "SaveGameDataAsync",
                                          "Another device saved at the same moment; its copy "
                                          "is merged with this one.");
                                // The commit's answer is not used for the winning bytes, so the
                                // save is opened again to fetch them together with their version.
                                readCurrent(filename, [done](CloudLoadResult winner) {
                                    // If that read fails, the whole save is reported as failed,
                                    // because there is no copy to hand over for merging.
                                    if (winner.failure || !winner.bytes)
                                        return done({false, winner.failure.value_or("no copy")});
                                    done({true, std::nullopt,
                                          CloudCopy{std::move(*winner.bytes), winner.at}});
                                });
                            });
        });
}

void KettleCloudAskewImplementation::LoadGameDataAsync(const std::string& filename,
                                                       std::function<void(CloudLoadResult)> done) {
    if (!signedIn()) return done({std::nullopt, clientMissing("Save data")});
    readCurrent(filename, std::move(done));
}

void KettleCloudAskewImplementation::readCurrent(const std::string& filename,
                                                 std::function<void(CloudLoadResult)> done) {
    // The handler uses no member, so it captures the account and the weak reference but not this.
    askewOnlineCall(transport_, endpoint_, "/platform/saves/open",
                    {{"name", filename}, {"policy", kPolicy}},
                    [alive = std::weak_ptr<bool>(alive_), account = owner(),
                     done = std::move(done)](AskewOnlineAnswer a) {
                        if (alive.expired()) return;
                        if (a.status != 200) return done({std::nullopt, a.statusText()});
                        auto data = dataOf(a);
                        if (!data) return done({std::nullopt, "Read data error: the saved data is not base64"});
                        // A missing version becomes 0, which commit never takes for a stored
                        // copy's version: a save based on it is handed the copy again and does not
                        // overwrite it.
                        done({std::move(*data), std::nullopt,
                              CloudVersion{account, a.number("version").value_or(0)}});
                    });
}

void KettleCloudAskewImplementation::DeleteGameDataAsync(const std::string& filename,
                                                         std::function<void(CloudSaveResult)> done) {
    if (!signedIn()) return done({false, clientMissing("Delete data")});
    askewOnlineCall(transport_, endpoint_, "/platform/saves/delete", {{"name", filename}},
                    [alive = std::weak_ptr<bool>(alive_), filename, done = std::move(done)](AskewOnlineAnswer a) {
                        if (alive.expired()) return;
                        if (a.status != 200)
                            return done({false, "Failed to delete '" + filename + "'. Error: " + a.statusText()});
                        // An answered request that deleted nothing gives false with no failure
                        // text, which sets it apart from the error above.
                        done({a.flag("deleted").value_or(false), std::nullopt});
                    });
}

void KettleCloudAskewImplementation::FetchAllSaveNames(
    std::function<void(std::vector<std::string>)> done) {
    if (!signedIn()) {
        kettleLog(LogLevel::Warning, kCloudClass, "FetchAllSaveNames", clientMissing("Save data"));
        return done({});
    }
    // The null body makes this a GET.
    askewOnlineCall(transport_, endpoint_, "/platform/saves", nullptr,
                    [alive = std::weak_ptr<bool>(alive_), done = std::move(done)](AskewOnlineAnswer a) {
                        if (alive.expired()) return;
                        std::vector<std::string> names;
                        if (a.status == 200 && a.body.contains("names") && a.body["names"].is_array()) {
                            for (const auto& n : a.body["names"])
                                if (n.is_string()) names.push_back(n.get<std::string>());
                        } else {
                            kettleLog(LogLevel::Warning, kCloudClass, "FetchAllSaveNames",
                                      "Failed to fetch all saved games. Error: " + a.statusText());
                        }
                        // A failed fetch also ends here with an empty list, so the caller can't
                        // tell it from having no saves; only the log does.
                        done(std::move(names));
                    });
}

}  // namespace askew

namespace askew {

void KettleCloudAskewImplementation::FetchKeptCopies(
    const std::string& filename, std::function<void(std::vector<KeptCopy>)> done) {
    if (!signedIn()) {
        kettleLog(LogLevel::Warning, kCloudClass, "FetchKeptCopies", clientMissing("Save data"));
        return done({});
    }
    askewOnlineCall(transport_, endpoint_, "/platform/saves/kept", {{"name", filename}},
                    [alive = std::weak_ptr<bool>(alive_), done = std::move(done)](AskewOnlineAnswer a) {
                        if (alive.expired()) return;
                        std::vector<KeptCopy> copies;
                        const auto list = a.body.find("kept");
                        // The list is checked before the loop because find gives end() when the
                        // member is missing, and that must not be dereferenced.
                        if (a.status != 200 || list == a.body.end() || !list->is_array()) {
                            kettleLog(LogLevel::Warning, kCloudClass, "FetchKeptCopies",
                                      "Failed to fetch the kept copies. Error: " + a.statusText());
                            return done({});
                        }
                        for (const auto& k : *list) {
                            // One malformed entry is skipped and the rest are still returned, in
                            // the order the platform sent them.
                            if (!k.is_object() || !k.contains("data") || !k["data"].is_string()) continue;
                            auto data = base64UrlDecode(k["data"].get<std::string>());
                            if (!data) continue;
                            KeptCopy c;
                            c.bytes = std::move(*data);
                            // Time and description are optional: without them the copy is still
                            // returned, with time 0 and empty text.
                            if (k.contains("modifiedTime") && k["modifiedTime"].is_number_integer())
                                c.modifiedMillis = k["modifiedTime"].get<int64_t>();
                            if (k.contains("description") && k["description"].is_string())
                                c.description = k["description"].get<std::string>();
                            copies.push_back(std::move(c));
                        }
                        done(std::move(copies));
                    });
}

}  // namespace askew
