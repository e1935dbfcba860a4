#pragma once
// The player's progress: three typed maps and the played time, kept in memory, written whole
// as one indented JSON file (and handed to the cloud slot) on every SaveAsync.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "persistence/kettle_event.h"
#include "persistence/save_cloud.h"
#include "persistence/save_merge.h"
#include "persistence/settings_store.h"

namespace askew {

// "[-][d.]hh:mm:ss[.fffffff]": days only when not zero, fraction only when not zero.
std::string formatPlayTime(PlayTime t);
// Reads that form (the fraction may have 1 to 7 digits); nothing when it is not one.
std::optional<PlayTime> parsePlayTime(std::string_view text);

// Runs work on the main loop; an empty one runs it at once.
using PostToMain = std::function<void(std::function<void()>)>;
using SteadyNow = std::function<std::chrono::steady_clock::time_point()>;

struct SaveDataOptions {
    std::optional<std::filesystem::path> localSavePath = {};  // nothing: never writes a file
    SettingsStore* obscured = nullptr;                        // older versions' progress keys
    SaveCloud* cloud = nullptr;                               // nothing: "no data", saves complete
    PostToMain postToMain = {};
    SteadyNow now = {};  // empty: std::chrono::steady_clock
    std::string deviceName = {};  // named in the description of each cloud copy
};

struct SaveMetadata {
    PlayTime totalPlayTime{0};
    // What the copy holds and where it was made ("rank 26 · 3 achievements · 14 games · on
    // kim-laptop"), shown beside the copies the cloud kept.
    std::string description = {};
};

class SaveData {
  public:
    static constexpr const char* Filename = "SaveData";           // the cloud slot
    static constexpr const char* LocalFileName = "SaveData.sav";  // in the data folder

    explicit SaveData(SaveDataOptions options = {});
    ~SaveData();
    SaveData(const SaveData&) = delete;
    SaveData& operator=(const SaveData&) = delete;

    static std::filesystem::path localSavePathIn(const std::filesystem::path& dataFolder) {
        return dataFolder / LocalFileName;
    }

    // A read of a missing key stores and returns the default. A key still held by the
    // obscured store moves from there into the map first.
    int32_t GetInt(const std::string& key, int32_t defaultValue);
    bool GetBool(const std::string& key, bool defaultValue);
    std::string GetString(const std::string& key, const std::string& defaultValue);
    // Setters never write to disk.
    void SetInt(const std::string& key, int32_t value);
    void SetBool(const std::string& key, bool value);
    void SetString(const std::string& key, const std::string& value);
    void DeleteKey(const std::string& key);
    bool HasKey(const std::string& key) const;

    // Writes the file now and hands the same bytes to the cloud slot; `done` runs on the
    // main loop once the cloud answered (true) or after a failure (false).
    void SaveAsync(std::function<void(bool)> done = {});
    // Loads the local file, then the cloud copy, which replaces it when present; `done`
    // runs on the main loop when both steps are over.
    void LoadAsync(std::function<void()> done = {});
    // Reads the cloud copy again and merges what another device added meanwhile (the game
    // coming back to the foreground); the merged progress goes up when the cloud lacks it.
    void syncWithCloud();
    SaveMetadata UpdateMetaData() const;
    // Notes now and this device as where the progress was last played (not saved yet).
    void markPlayed();
    // Takes an earlier copy (one the cloud kept) as the progress, achievements still united,
    // and saves it; false (nothing changed) when the copy cannot be read.
    bool restoreCopy(const Bytes& bytes);

    // A stored value that could not be used (a board that does not replay): kept in a file
    // beside the save, or in the log when there is no file, with a warning saying why.
    void keepRejected(const std::string& key, std::string_view value, const std::string& why);

    // The file's text for the current contents.
    std::string toJsonText() const;
    // Replaces the contents with those of a save text; false (contents unchanged) when the
    // text is not a valid save.
    bool loadFromJsonText(std::string_view text, std::string& error);

    PlayTime TotalPlayTime() const { return data_.played; }
    const std::map<std::string, int32_t>& intData() const { return data_.ints; }
    const std::map<std::string, bool>& boolData() const { return data_.bools; }
    const std::map<std::string, std::string>& stringData() const { return data_.strings; }
    const SaveContents& contents() const { return data_; }

    // No cloud copy being read, no commit on its way, none waiting: what was saved has
    // been answered (a read may still find progress the cloud lacks, and commit it).
    bool cloudSettled() const { return !committing_ && !asking_; }
    // Where this device's copy stands in the cloud: the copy it last wrote or merged.
    const CloudVersion& cloudVersion() const { return cloudAt_; }
    // Raised on the main loop when a copy from the cloud changed the progress: screens that
    // show it read it again.
    KettleEvent<> ProgressMerged;
    // Unfinished boards that two devices played apart, the other device's kept here (and
    // beside the save) until the player chooses; the merged progress holds this device's.
    const std::vector<MergeConflict>& unsettledBoards() const { return unsettled_; }
    // The player's choice for the board of `key`: the other device's (`theirs`) or this
    // one's; saved at once.
    void chooseBoard(const std::string& key, bool theirs);
    const std::optional<std::filesystem::path>& localSavePath() const {
        return options_.localSavePath;
    }

  private:
    std::chrono::steady_clock::time_point now() const;
    void post(std::function<void()> work) const;
    void forgetObscured(const std::string& key);
    // The device's name cut to fit a copy's description.
    std::string shortDeviceName() const;
    void finishLoad(std::function<void()> done);
    // The cloud's copy, merged; at load, `loaded` runs once it is.
    void askCloud(bool atLoad, std::function<void()> loaded);
    // The file's text: the contents and where they stand in the cloud.
    std::string fileText() const;
    // Writes the file (when there is one); false, said once in the log, when it failed.
    bool writeLocal();
    // One commit at a time: a save made while one is on its way goes once it is answered,
    // with everything saved by then, on top of the version the first one wrote.
    void startCommit(std::vector<std::function<void(bool)>> waiters);
    void sendCommit(std::string text);
    void commitAnswered(const std::string& sent, CloudSaveResult r);
    void finishCommit(bool ok);
    // Merges a copy from the cloud into the contents; true when the cloud lacks something
    // of the merged progress and has to be written.
    bool settleWithCloud(const Bytes& bytes, const CloudVersion& at);
    void keepUnsettled(std::vector<MergeConflict> conflicts);

    SaveDataOptions options_;
    SaveContents data_;
    // The common base of the next merge, kept in the file so a restart still knows it.
    CloudVersion cloudAt_;
    std::optional<SaveContents> cloudBase_;
    std::string pendingDigest_;  // of a commit sent and not answered: it may have landed
    bool committing_ = false;
    bool asking_ = false;  // the cloud copy is being read
    bool commitQueued_ = false;
    int mergesInARow_ = 0;
    std::vector<std::function<void(bool)>> inFlight_, queued_;  // done callbacks
    std::vector<MergeConflict> unsettled_;
    std::chrono::steady_clock::time_point lastSaveTime_;
    bool obscuredChanged_ = false;  // keys moved out of the obscured store since its last flush
    bool localBlocked_ = false;     // an unreadable save could not be set aside
    bool localFailing_ = false;     // the last write of the file failed (and was reported)
    std::string cloudFailure_;      // why the last cloud save failed (reported); empty: it did not
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace askew
