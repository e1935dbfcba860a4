/*
 * Tests the cloud save layer from its front object down to the save store that relies on it. The
 * first tests put a fake service behind KettleCloud that keeps the callbacks of saves and loads,
 * so a test can look at the busy state and the events before it answers. The later ones run the
 * folder-backed implementation on real temporary folders, first directly and then beneath
 * SaveData. Results are caught in optionals, which shows whether a callback has run at all by the
 * time it is checked.
 */
#include "persistence/kettle_cloud.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "persistence/save_data.h"
#include "tests/persistence/test_support.h"

namespace askew {
namespace {

using askew::testing::LogCapture;
using askew::testing::TempDir;
using askew::testing::writeText;

Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Holds each request until the test answers it.
struct HeldImplementation : KettleCloudImplementation {
    std::string ServiceName() const override { return "Askew Online"; }
    void SaveGameDataAsync(const std::string&, Bytes bytes,
                           std::function<void(CloudSaveResult)> done) override {
        // Recorded as soon as a request arrives, so an empty list proves that nothing reached the
        // service.
        saved.push_back(std::move(bytes));
        // One slot per kind of request: a second save before the first is answered would overwrite
        // its callback.
        pendingSave = std::move(done);
    }
    void LoadGameDataAsync(const std::string&, std::function<void(CloudLoadResult)> done) override {
        pendingLoad = std::move(done);
    }
    // Deleting and listing answer inside the call, so only saves and loads can be held open.
    void DeleteGameDataAsync(const std::string&, std::function<void(CloudSaveResult)> done) override {
        done({true, std::nullopt});
    }
    void FetchAllSaveNames(std::function<void(std::vector<std::string>)> done) override {
        done({"SaveData"});
    }
    std::vector<Bytes> saved;
    std::function<void(CloudSaveResult)> pendingSave;
    std::function<void(CloudLoadResult)> pendingLoad;
};

// Counts the six events.
struct EventLog {
    // The handlers capture this, so the log must stay alive and in place for as long as the cloud
    // raises events.
    explicit EventLog(KettleCloud& cloud) {
        cloud.GameDataSaveStart.subscribe([this] { lines.push_back("save start"); });
        cloud.GameDataLoadStart.subscribe([this] { lines.push_back("load start"); });
        cloud.GameDataDeleteStart.subscribe([this] { lines.push_back("delete start"); });
        // Builds a handler that adds the outcome to a fixed word: "save" with true gives "save
        // ok". The word is kept as a pointer, which is fine for the string literals passed here.
        const auto finish = [this](const char* what) {
            return [this, what](bool ok) { lines.push_back(std::string(what) + (ok ? " ok" : " failed")); };
        };
        cloud.GameDataSaveFinish.subscribe(finish("save"));
        cloud.GameDataLoadFinish.subscribe(finish("load"));
        cloud.GameDataDeleteFinish.subscribe(finish("delete"));
    }
    std::vector<std::string> lines;
};

// The cloud is declared before the event log because the log subscribes to it while being built.
// Members are built before the constructor body runs, so the log already listens when Initialize
// is called.
struct CloudFixture {
    CloudFixture() {
        auto held = std::make_unique<HeldImplementation>();
        // Taken before the move, which leaves held null. The cloud owns the object; this pointer
        // only lets the test reach it.
        impl = held.get();
        cloud.Initialize(std::move(held));
    }
    KettleCloud cloud;
    HeldImplementation* impl = nullptr;
    EventLog events{cloud};
};

// The refusal comes before the start event and before the service is asked, yet the caller still
// gets an answer, and within the call.
TEST(KettleCloud, AnEmptySaveIsRefusedWithoutEvents) {
    CloudFixture f;
    LogCapture logs;
    std::optional<CloudSaveResult> answer;
    f.cloud.SaveDataAsync("SaveData", {}, [&](CloudSaveResult r) { answer = r; });
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->success);
    EXPECT_TRUE(logs.has("[KETTLE] (KettleCloud : SaveDataAsync) Failed to save data to Askew "
                         "Online. Error: data provided was null or empty!"));
    EXPECT_TRUE(f.events.lines.empty());
    EXPECT_TRUE(f.impl->saved.empty());
}

TEST(KettleCloud, SavesAndLoadsAreBusyBetweenTheirStartAndFinishEvents) {
    CloudFixture f;
    std::optional<CloudSaveResult> saved;
    f.cloud.SaveDataAsync("SaveData", bytesOf("{}"), [&](CloudSaveResult r) { saved = r; });
    EXPECT_TRUE(f.cloud.IsBusy());
    // Listing refuses to start beside it.
    LogCapture logs;
    std::optional<std::vector<std::string>> names;
    f.cloud.GetGameDataFilenames([&](std::vector<std::string> n) { names = n; });
    ASSERT_TRUE(names);
    EXPECT_TRUE(names->empty());
    EXPECT_TRUE(logs.has("[KETTLE] (KettleCloud : GetGameDataFilenames) GetGameDataFilenames "
                         "failed: KettleCloud is busy with another operation."));
    // Answering the held request is what ends the operation: the busy state clears and the
    // caller's callback runs before this line returns.
    f.impl->pendingSave({true, std::nullopt});
    EXPECT_FALSE(f.cloud.IsBusy());
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->success);

    std::optional<CloudLoadResult> loaded;
    f.cloud.LoadDataAsync("SaveData", [&](CloudLoadResult r) { loaded = r; });
    EXPECT_TRUE(f.cloud.IsBusy());
    // The service's "NotFound" is not passed on: the caller gets a result with neither bytes nor
    // failure text.
    f.impl->pendingLoad({std::nullopt, std::string("NotFound")});  // a failure: no data
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(loaded->bytes);
    EXPECT_FALSE(loaded->failure);
    // names still holds the empty list from the refused call, so finding "SaveData" in it shows
    // that a failed load also frees the cloud for the next operation.
    f.cloud.GetGameDataFilenames([&](std::vector<std::string> n) { names = n; });
    EXPECT_EQ(*names, std::vector<std::string>{"SaveData"});
    bool deleted = false;
    f.cloud.DeleteGameDataAsync("SaveData", [&](bool ok) { deleted = ok; });
    EXPECT_TRUE(deleted);
    // Neither the refused listing nor the successful one leaves an entry; only save, load and
    // delete raise events.
    EXPECT_EQ(f.events.lines, (std::vector<std::string>{"save start", "save ok", "load start",
                                                        "load failed", "delete start", "delete ok"}));
}

TEST(KettleCloud, AFailedSaveFinishesTwiceAndNamesTheService) {
    CloudFixture f;
    std::optional<CloudSaveResult> answer;
    f.cloud.SaveDataAsync("SaveData", bytesOf("{}"), [&](CloudSaveResult r) { answer = r; });
    f.impl->pendingSave({false, std::string("Data commit error: ServiceUnavailable")});
    ASSERT_TRUE(answer && answer->failure);
    // The service's own error text is kept whole, behind a prefix that holds its ServiceName.
    EXPECT_EQ(*answer->failure,
              "Failed to save data to Askew Online. Error: Data commit error: ServiceUnavailable");
    // The finish event comes twice for one failed save, so a subscriber must cope with the repeat.
    EXPECT_EQ(f.events.lines,
              (std::vector<std::string>{"save start", "save failed", "save failed"}));
    EXPECT_FALSE(f.cloud.IsBusy());
}

TEST(KettleCloud, EveryOperationWaitsForTheSilentSignInButNotForItsSuccess) {
    std::function<void(bool)> pendingSignIn;
    // The function given to the constructor starts the sign-in. Here it only stores the callback,
    // which leaves the sign-in open until the test ends it.
    KettleCloud cloud([&](std::function<void(bool)> done) { pendingSignIn = std::move(done); });
    auto held = std::make_unique<HeldImplementation>();
    HeldImplementation* impl = held.get();
    cloud.Initialize(std::move(held));
    // If this call replaced the first implementation, impl would point to a destroyed object.
    cloud.Initialize(std::make_unique<HeldImplementation>());  // the first one stays
    // An empty callback is allowed: the caller may not care about the outcome.
    cloud.SaveDataAsync("SaveData", bytesOf("{}"), {});
    EXPECT_TRUE(impl->saved.empty());
    // Even a failed sign-in lets the waiting save through to the service.
    pendingSignIn(false);
    EXPECT_EQ(impl->saved.size(), 1u);
}

TEST(KettleCloud, FileSizes) {
    // Units step by 1024: 1023 is still bytes, and 1536 / 1024 gives 1.50KB. Zero alone has no
    // decimals. The last length is built as int64_t because shifting a plain int by 40 bits would
    // be undefined.
    const std::vector<std::pair<int64_t, std::string>> cases{
        {0, "0B"}, {100, "100.00B"}, {1023, "1023.00B"}, {1024, "1.00KB"},
        {1536, "1.50KB"}, {1048576, "1.00MB"}, {int64_t{5} << 40, "5.00TB"}};
    for (const auto& [length, text] : cases) EXPECT_EQ(KettleCloud::GetFileSizeString(length), text);
}

TEST(KettleCloudLocal, AFilePerSaveInTheFolder) {
    TempDir dir;
    KettleCloudLocalImplementation local(dir.path());
    std::optional<CloudLoadResult> loaded;
    local.LoadGameDataAsync("SaveData", [&](CloudLoadResult r) { loaded = r; });
    ASSERT_TRUE(loaded && loaded->bytes);  // missing: empty bytes, not none
    EXPECT_TRUE(loaded->bytes->empty());

    std::optional<CloudSaveResult> saved;
    local.SaveGameDataAsync("SaveData", bytesOf("{\"a\":1}"), [&](CloudSaveResult r) { saved = r; });
    EXPECT_TRUE(saved && saved->success);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "SaveData.dat"));
    local.LoadGameDataAsync("SaveData", [&](CloudLoadResult r) { loaded = r; });
    EXPECT_EQ(*loaded->bytes, bytesOf("{\"a\":1}"));

    // Names with a separator, a leading dot or a space are refused, as is the empty name, and each
    // refusal carries a failure text.
    for (const std::string bad : {"../SaveData", "a/b", ".hidden", "", "name with space"}) {
        local.SaveGameDataAsync(bad, bytesOf("x"), [&](CloudSaveResult r) { saved = r; });
        EXPECT_FALSE(saved->success) << bad;
        EXPECT_TRUE(saved->failure) << bad;
    }
    // Where "../SaveData" would have ended up had the name been joined to the folder unchecked.
    EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path() / "SaveData.dat"));

    std::optional<CloudSaveResult> deleted;
    local.DeleteGameDataAsync("SaveData", [&](CloudSaveResult r) { deleted = r; });
    EXPECT_TRUE(deleted->success);
    local.DeleteGameDataAsync("SaveData", [&](CloudSaveResult r) { deleted = r; });
    EXPECT_FALSE(deleted->success);  // it no longer existed
    std::optional<std::vector<std::string>> names;
    local.FetchAllSaveNames([&](std::vector<std::string> n) { names = n; });
    EXPECT_TRUE(names && names->empty());
}

// A game killed mid-save leaves a temporary beside the copy; a load clears those of other
// processes and keeps this process's own (a write in flight) and other saves' files.
TEST(KettleCloudLocal, ALoadClearsTemporariesThatKilledWritersLeft) {
    TempDir dir;
    writeText(dir.path() / "SaveData.dat", "{\"a\":2}");
    // Carries this process's id, which marks it as a write that may still be running.
    const std::string ours = "SaveData.dat.tmp-" + std::to_string(::getpid()) + "-7";
    // Process 1 is normally alive, yet its file must go too: what counts is whether the id is our
    // own, not whether its owner still runs. The last name belongs to another save.
    for (const std::string& name : std::vector<std::string>{"SaveData.dat.tmp-999999999-3",
                                                           "SaveData.dat.tmp-1-0", ours,
                                                           "Other.dat.tmp-999999999-1"})
        writeText(dir.path() / name, "{\"half");
    KettleCloudLocalImplementation local(dir.path());
    std::optional<CloudLoadResult> loaded;
    local.LoadGameDataAsync("SaveData", [&](CloudLoadResult r) { loaded = r; });
    ASSERT_TRUE(loaded && loaded->bytes);
    EXPECT_EQ(*loaded->bytes, bytesOf("{\"a\":2}"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "SaveData.dat.tmp-999999999-3"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "SaveData.dat.tmp-1-0"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / ours));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "Other.dat.tmp-999999999-1"));
}

// Follows one value through three stores: the first writes it to disk and cloud, the second loads
// it with a broken local file, and the third sees the cloud alone.
TEST(KettleCloudLocal, TheSaveStoreRecoversItsProgressFromTheCloudCopy) {
    TempDir dir;
    const auto localPath = SaveData::localSavePathIn(dir.path() / "game");
    KettleCloud cloud;
    // The stores below hold a plain pointer to this cloud, so it is declared before them and
    // outlives them.
    cloud.Initialize(std::make_unique<KettleCloudLocalImplementation>(dir.path() / "cloud"));
    {
        SaveData save({.localSavePath = localPath, .cloud = &cloud});
        save.LoadAsync();
        save.SetInt("playerRank", 61);
        bool ok = false;
        save.SaveAsync([&](bool r) { ok = r; });
        EXPECT_TRUE(ok);
    }
    // The local file goes bad; the cloud copy brings the progress back, and the next save
    // writes it, not an empty store, over the cloud copy.
    writeText(localPath, "{ not json");
    SaveData again({.localSavePath = localPath, .cloud = &cloud});
    again.LoadAsync();
    EXPECT_EQ(again.GetInt("playerRank", 0), 61);
    // This save overwrites the cloud copy. Had the second store started out empty, the progress
    // would be lost here.
    again.SaveAsync();
    // With no local path, the value can only come from the cloud; a missing one would read as the
    // default 0.
    SaveData third({.localSavePath = std::nullopt, .cloud = &cloud});
    third.LoadAsync();
    EXPECT_EQ(third.GetInt("playerRank", 0), 61);
}

}  // namespace
}  // namespace askew
