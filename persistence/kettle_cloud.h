#pragma once
// Cloud copies of saves: one facade with a pluggable storage implementation (the
// game-services platform's saved games, or a file per save in the data folder), the six
// start and finish events the status badge listens to, and the save store's cloud step.
// Every call comes from the main loop and every implementation answers there.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "persistence/kettle_event.h"
#include "persistence/save_cloud.h"

namespace askew {

class KettleCloudImplementation {
  public:
    virtual ~KettleCloudImplementation() = default;
    virtual std::string ServiceName() const = 0;
    // A failure carries its message; a missing save loads as empty bytes.
    virtual void SaveGameDataAsync(const std::string& filename, Bytes bytes,
                                   std::function<void(CloudSaveResult)> done) = 0;
    using PreparedSave = std::function<void(std::function<void(CloudSaveResult)>)>;
    // The save to run once signed in, with what describes the bytes (their played time)
    // taken now: the sign-in may take a while, and the store moves on meanwhile. `base`:
    // the copy the bytes were made on top of; a store without versions ignores it.
    virtual PreparedSave prepareSave(const std::string& filename, Bytes bytes, CloudVersion base) {
        return [this, filename, bytes = std::move(bytes),
                base](std::function<void(CloudSaveResult)> done) mutable {
            SaveGameDataAsync(filename, std::move(bytes), [base, done = std::move(done)](CloudSaveResult r) {
                if (r.success && !r.written && !r.newer) r.written = base;
                done(std::move(r));
            });
        };
    }
    virtual void LoadGameDataAsync(const std::string& filename,
                                   std::function<void(CloudLoadResult)> done) = 0;
    virtual void DeleteGameDataAsync(const std::string& filename,
                                     std::function<void(CloudSaveResult)> done) = 0;
    virtual void FetchAllSaveNames(std::function<void(std::vector<std::string>)> done) = 0;
};

// A file "<name>.dat" per save in one folder, for devices without the platform.
class KettleCloudLocalImplementation final : public KettleCloudImplementation {
  public:
    explicit KettleCloudLocalImplementation(std::filesystem::path folder)
        : folder_(std::move(folder)) {}
    std::string ServiceName() const override { return "Local Data"; }
    void SaveGameDataAsync(const std::string& filename, Bytes bytes,
                           std::function<void(CloudSaveResult)> done) override;
    void LoadGameDataAsync(const std::string& filename,
                           std::function<void(CloudLoadResult)> done) override;
    void DeleteGameDataAsync(const std::string& filename,
                             std::function<void(CloudSaveResult)> done) override;
    void FetchAllSaveNames(std::function<void(std::vector<std::string>)> done) override;

  private:
    std::filesystem::path folder_;
};

// Save names that are safe as file names and as platform names: letters, digits, '.', '_'
// and '-', not starting with '.'.
bool validSaveName(const std::string& name);

// What the facade does in an editor, where there is no platform; a game run always behaves
// normally, and the setting only names itself in the log.
enum class EditorBehaviour { Normal = 0, SimulateSuccess = 1, SimulateFailure = 2 };
const char* editorBehaviourName(EditorBehaviour behaviour);

class KettleCloud final : public SaveCloud {
  public:
    // Silent sign-in before each operation; its answer is not waited on for success.
    using Authenticate = std::function<void(std::function<void(bool)>)>;
    // True when signed in; otherwise starts a sign-in that runs `retry` or `failure`.
    using EnsureSignedIn = std::function<bool(std::function<void()> retry,
                                              std::function<void()> failure)>;

    explicit KettleCloud(Authenticate authenticate = {}, EnsureSignedIn ensureSignedIn = {});

    // The first implementation stays; a second call warns.
    void Initialize(std::unique_ptr<KettleCloudImplementation> implementation,
                    EditorBehaviour editorBehaviour = EditorBehaviour::Normal);
    bool IsBusy() const { return busy_; }
    std::string serviceName() const;

    void SaveDataAsync(const std::string& filename, Bytes bytes,
                       std::function<void(CloudSaveResult)> done, CloudVersion base = {});
    void LoadDataAsync(const std::string& filename, std::function<void(CloudLoadResult)> done);
    void DeleteGameDataAsync(const std::string& filename, std::function<void(bool)> done);
    void GetGameDataFilenames(std::function<void(std::vector<std::string>)> done);
    bool IsReady(const std::string& methodName) const;

    // 0 → "0B", 1536 → "1.50KB", 1048576 → "1.00MB".
    static std::string GetFileSizeString(int64_t length);

    // The save store's cloud step.
    void saveAsync(const std::string& slot, Bytes bytes, CloudVersion base,
                   std::function<void(CloudSaveResult)> done) override {
        SaveDataAsync(slot, std::move(bytes), std::move(done), std::move(base));
    }
    void loadAsync(const std::string& slot, std::function<void(CloudLoadResult)> done) override {
        LoadDataAsync(slot, std::move(done));
    }

    KettleEvent<> GameDataSaveStart, GameDataLoadStart, GameDataDeleteStart;
    KettleEvent<bool> GameDataSaveFinish, GameDataLoadFinish, GameDataDeleteFinish;

  private:
    // Runs `then` after the silent sign-in has answered (whatever it answered).
    void authenticateThen(std::function<void()> then);

    std::unique_ptr<KettleCloudImplementation> implementation_;
    Authenticate authenticate_;
    EnsureSignedIn ensureSignedIn_;
    bool busy_ = false;
    // Answers check it, so none runs into a destroyed facade.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace askew
