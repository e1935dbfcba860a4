#include "services/askew_cloud.h"

#include <chrono>

#include "persistence/base64.h"
#include "persistence/kettle_log.h"

namespace askew {
namespace {

constexpr const char* kCloudClass = "KettleCloudAskewImplementation";
constexpr const char* kPolicy = "longest_played_time";

// Without a signed-in session there is no client to save through; say which it is, since the
// usual cause is a server out of reach at start rather than anything wrong with the game.
std::string clientMissing(const char* what) {
    return std::string(what) + " error: not signed in to Askew Online; the cloud copy waits for "
                               "the next sign-in";
}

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
    HttpTransport& transport, AskewOnlineEndpoint endpoint) const {
    if (!strategy_) return nullptr;
    return std::make_unique<KettleCloudAskewImplementation>(transport, std::move(endpoint),
                                                            metaDataBuilder_);
}

bool KettleCloudAskewImplementation::signedIn() const {
    return endpoint_.accessToken && !endpoint_.accessToken().empty();
}

void KettleCloudAskewImplementation::SaveGameDataAsync(const std::string& filename, Bytes bytes,
                                                       std::function<void(CloudSaveResult)> done) {
    prepareSave(filename, std::move(bytes))(std::move(done));
}

KettleCloudImplementation::PreparedSave KettleCloudAskewImplementation::prepareSave(
    const std::string& filename, Bytes bytes) {
    const SaveMetadata meta = metaDataBuilder_ ? metaDataBuilder_() : SaveMetadata{};
    return [this, alive = std::weak_ptr<bool>(alive_), filename, bytes = std::move(bytes),
            meta](std::function<void(CloudSaveResult)> done) mutable {
        if (alive.expired()) return;
        commit(filename, std::move(bytes), meta, std::move(done));
    };
}

void KettleCloudAskewImplementation::commit(const std::string& filename, Bytes bytes,
                                            SaveMetadata meta,
                                            std::function<void(CloudSaveResult)> done) {
    if (!signedIn()) return done({false, clientMissing("Save data")});
    askewOnlineCall(
        transport_, endpoint_, "/platform/saves/open", {{"name", filename}, {"policy", kPolicy}},
        [this, alive = std::weak_ptr<bool>(alive_), filename, bytes = std::move(bytes), meta,
         done = std::move(done)](AskewOnlineAnswer open) {
            if (alive.expired()) return;
            if (open.status != 200 || !open.number("version"))
                return done({false, "Could not open save file. Error: " + open.statusText()});
            // The version this device last wrote, not the latest one: a copy that another
            // device committed meanwhile is a conflict for the rule to settle, never silently
            // replaced. A device that has not written since it started builds on nothing.
            const auto base = bases_.find(filename);
            const nlohmann::json commit{
                {"name", filename},
                {"baseVersion", base == bases_.end() ? 0 : base->second},
                {"data", base64UrlEncode(bytes)},
                {"playedTimeMillis",
                 std::chrono::duration_cast<std::chrono::milliseconds>(meta.totalPlayTime).count()},
                {"description", ""},
                {"modifiedTime", unixMillis()},
                {"policy", kPolicy}};
            askewOnlineCall(transport_, endpoint_, "/platform/saves/commit", commit,
                            [this, alive, filename, done](AskewOnlineAnswer c) {
                                if (alive.expired()) return;
                                const auto version = c.number("version");
                                if (c.status != 200 || !version)
                                    return done({false, "Data commit error: " + c.statusText()});
                                if (c.text("outcome") != "lost_conflict") {
                                    bases_[filename] = *version;
                                    return done({true, std::nullopt});
                                }
                                // The platform keeps the longer played version and sets ours
                                // aside. The base stays: a save still on its way with our old
                                // contents then loses again instead of replacing the winner.
                                kettleLog(LogLevel::Warning, kCloudClass, "SaveGameDataAsync",
                                          "The saved game of another device was played longer "
                                          "and stays current; this one is kept aside.");
                                readCurrent(filename, [done](CloudLoadResult current) {
                                    if (current.failure || !current.bytes || current.bytes->empty())
                                        return done({true, std::nullopt});
                                    done({true, std::nullopt, std::move(current.bytes)});
                                });
                            });
        });
}

void KettleCloudAskewImplementation::LoadGameDataAsync(const std::string& filename,
                                                       std::function<void(CloudLoadResult)> done) {
    if (!signedIn()) return done({std::nullopt, clientMissing("Save data")});
    // What was read becomes no base: the store may keep its own copy, played longer, and
    // then its next save has to meet the cloud's as a conflict.
    readCurrent(filename, std::move(done));
}

void KettleCloudAskewImplementation::readCurrent(const std::string& filename,
                                                 std::function<void(CloudLoadResult)> done) {
    askewOnlineCall(transport_, endpoint_, "/platform/saves/open",
                    {{"name", filename}, {"policy", kPolicy}},
                    [alive = std::weak_ptr<bool>(alive_), done = std::move(done)](AskewOnlineAnswer a) {
                        if (alive.expired()) return;
                        if (a.status != 200) return done({std::nullopt, a.statusText()});
                        if (!a.flag("exists").value_or(false)) return done({Bytes{}, std::nullopt});
                        const auto text = a.text("data");
                        const auto data = text ? base64UrlDecode(*text) : std::nullopt;
                        if (!data) return done({std::nullopt, "Read data error: the saved data is not base64"});
                        done({*data, std::nullopt});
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
                        done({a.flag("deleted").value_or(false), std::nullopt});
                    });
}

void KettleCloudAskewImplementation::FetchAllSaveNames(
    std::function<void(std::vector<std::string>)> done) {
    if (!signedIn()) {
        kettleLog(LogLevel::Warning, kCloudClass, "FetchAllSaveNames", clientMissing("Save data"));
        return done({});
    }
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
                        done(std::move(names));
                    });
}

}  // namespace askew
