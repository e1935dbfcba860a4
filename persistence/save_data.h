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

#include "persistence/save_cloud.h"
#include "persistence/settings_store.h"

namespace askew {

// 100-nanosecond ticks.
using PlayTime = std::chrono::duration<int64_t, std::ratio<1, 10000000>>;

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
};

struct SaveMetadata {
    PlayTime totalPlayTime{0};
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
    SaveMetadata UpdateMetaData() const { return SaveMetadata{totalPlayTime_}; }

    // A stored value that could not be used (a board that does not replay): kept in a file
    // beside the save, or in the log when there is no file, with a warning saying why.
    void keepRejected(const std::string& key, std::string_view value, const std::string& why);

    // The file's text for the current contents.
    std::string toJsonText() const;
    // Replaces the contents with those of a save text; false (contents unchanged) when the
    // text is not a valid save.
    bool loadFromJsonText(std::string_view text, std::string& error);

    PlayTime TotalPlayTime() const { return totalPlayTime_; }
    const std::map<std::string, int32_t>& intData() const { return intData_; }
    const std::map<std::string, bool>& boolData() const { return boolData_; }
    const std::map<std::string, std::string>& stringData() const { return stringData_; }
    const std::optional<std::filesystem::path>& localSavePath() const {
        return options_.localSavePath;
    }

  private:
    std::chrono::steady_clock::time_point now() const;
    void post(std::function<void()> work) const;
    void forgetObscured(const std::string& key);
    void finishLoad(std::function<void()> done);
    // Writes the file (when there is one); false, said once in the log, when it failed.
    bool writeLocal(const std::string& text);
    // The cloud copy at load: it replaces the contents unless they were played longer.
    void takeCloudCopy(const Bytes& bytes);
    // The cloud kept a copy played longer: it replaces the contents, here and in the file.
    void takeLongerPlayedCopy(const Bytes& bytes);

    SaveDataOptions options_;
    std::map<std::string, int32_t> intData_;
    std::map<std::string, bool> boolData_;
    std::map<std::string, std::string> stringData_;
    PlayTime totalPlayTime_{0};
    std::chrono::steady_clock::time_point lastSaveTime_;
    bool obscuredChanged_ = false;  // keys moved out of the obscured store since its last flush
    bool localBlocked_ = false;     // an unreadable save could not be set aside
    bool localFailing_ = false;     // the last write of the file failed (and was reported)
    std::string cloudFailure_;      // why the last cloud save failed (reported); empty: it did not
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace askew
