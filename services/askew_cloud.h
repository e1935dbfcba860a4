#pragma once
// Cloud saves on the Askew Online platform: each save is opened by name with the conflict
// rule, then committed with its played time on top of the version this device last wrote.
// When another device committed meanwhile (or this one has not written since it started),
// the platform keeps the version played longest and sets the other aside; a device whose
// copy lost is handed the one that won.

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "persistence/kettle_cloud.h"
#include "persistence/save_data.h"
#include "services/askew_online.h"

namespace askew {

enum class ConflictResolutionStrategy { UseLongestPlaytime };

class KettleCloudAskewImplementation final : public KettleCloudImplementation {
  public:
    using MetaDataBuilder = std::function<SaveMetadata()>;

    class Builder {
      public:
        explicit Builder(MetaDataBuilder metaDataBuilder)
            : metaDataBuilder_(std::move(metaDataBuilder)) {}
        // A second rule is refused with an error line; the first stays.
        Builder& WithAutoResolution(ConflictResolutionStrategy strategy);
        // Without a rule there is nothing to build.
        std::unique_ptr<KettleCloudAskewImplementation> Build(HttpTransport& transport,
                                                             AskewOnlineEndpoint endpoint) const;

      private:
        MetaDataBuilder metaDataBuilder_;
        std::optional<ConflictResolutionStrategy> strategy_;
    };

    KettleCloudAskewImplementation(HttpTransport& transport, AskewOnlineEndpoint endpoint,
                                   MetaDataBuilder metaDataBuilder)
        : transport_(transport),
          endpoint_(std::move(endpoint)),
          metaDataBuilder_(std::move(metaDataBuilder)) {}

    std::string ServiceName() const override { return "Askew Online"; }
    void SaveGameDataAsync(const std::string& filename, Bytes bytes,
                           std::function<void(CloudSaveResult)> done) override;
    PreparedSave prepareSave(const std::string& filename, Bytes bytes) override;
    void LoadGameDataAsync(const std::string& filename,
                           std::function<void(CloudLoadResult)> done) override;
    void DeleteGameDataAsync(const std::string& filename,
                             std::function<void(CloudSaveResult)> done) override;
    void FetchAllSaveNames(std::function<void(std::vector<std::string>)> done) override;

    // Another account signed in: nothing read or written so far belongs to it.
    void forgetVersions() { bases_.clear(); }

  private:
    // Nobody signed in: the platform's client is missing.
    bool signedIn() const;
    void commit(const std::string& filename, Bytes bytes, SaveMetadata meta,
                std::function<void(CloudSaveResult)> done);
    // Opens `filename` and answers its bytes (empty when there is none).
    void readCurrent(const std::string& filename, std::function<void(CloudLoadResult)> done);

    HttpTransport& transport_;
    AskewOnlineEndpoint endpoint_;
    MetaDataBuilder metaDataBuilder_;
    std::map<std::string, int64_t> bases_;  // per save: the version last written
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace askew
