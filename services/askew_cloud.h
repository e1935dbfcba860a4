#pragma once
// Cloud saves on the Askew Online platform: each save is opened by name and committed on top
// of the version the save store last wrote or merged. When the platform holds another one
// (another device wrote, another account signed in) nothing is committed: the store is
// handed that copy to merge, and saves the merged progress again. Two devices committing
// at the same moment meet the platform's rule, which keeps the other copy aside; the one
// whose copy lost is handed the winner to merge in turn.

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "persistence/kettle_cloud.h"
#include "persistence/save_data.h"
#include "services/askew_online.h"

namespace askew {

enum class ConflictResolutionStrategy { UseLongestPlaytime };

// A copy the platform set aside (it lost a race with another device's), newest first.
struct KeptCopy {
    Bytes bytes;
    int64_t modifiedMillis = 0;  // when the device that made it saved it (ms since 1970)
    std::string description;     // what it holds and where it was made
};

class KettleCloudAskewImplementation final : public KettleCloudImplementation {
  public:
    using MetaDataBuilder = std::function<SaveMetadata()>;
    // The account signed in now, whose versions the saves are; empty: nobody.
    using AccountOf = std::function<std::string()>;

    class Builder {
      public:
        explicit Builder(MetaDataBuilder metaDataBuilder)
            : metaDataBuilder_(std::move(metaDataBuilder)) {}
        // A second rule is refused with an error line; the first stays.
        Builder& WithAutoResolution(ConflictResolutionStrategy strategy);
        // Without a rule there is nothing to build.
        std::unique_ptr<KettleCloudAskewImplementation> Build(HttpTransport& transport,
                                                             AskewOnlineEndpoint endpoint,
                                                             AccountOf account = {}) const;

      private:
        MetaDataBuilder metaDataBuilder_;
        std::optional<ConflictResolutionStrategy> strategy_;
    };

    KettleCloudAskewImplementation(HttpTransport& transport, AskewOnlineEndpoint endpoint,
                                   MetaDataBuilder metaDataBuilder, AccountOf account = {})
        : transport_(transport),
          endpoint_(std::move(endpoint)),
          metaDataBuilder_(std::move(metaDataBuilder)),
          account_(std::move(account)) {}

    std::string ServiceName() const override { return "Askew Online"; }
    void SaveGameDataAsync(const std::string& filename, Bytes bytes,
                           std::function<void(CloudSaveResult)> done) override;
    PreparedSave prepareSave(const std::string& filename, Bytes bytes, CloudVersion base) override;
    void LoadGameDataAsync(const std::string& filename,
                           std::function<void(CloudLoadResult)> done) override;
    void DeleteGameDataAsync(const std::string& filename,
                             std::function<void(CloudSaveResult)> done) override;
    void FetchAllSaveNames(std::function<void(std::vector<std::string>)> done) override;
    // The copies of `filename` the platform keeps aside; empty when there are none or the
    // platform cannot be reached (logged).
    void FetchKeptCopies(const std::string& filename, std::function<void(std::vector<KeptCopy>)> done);

  private:
    // Nobody signed in: the platform's client is missing.
    bool signedIn() const;
    std::string owner() const { return account_ ? account_() : std::string(); }
    void commit(const std::string& filename, Bytes bytes, CloudVersion base, SaveMetadata meta,
                std::function<void(CloudSaveResult)> done);
    // Opens `filename` and answers its bytes (empty when there is none) and version.
    void readCurrent(const std::string& filename, std::function<void(CloudLoadResult)> done);

    HttpTransport& transport_;
    AskewOnlineEndpoint endpoint_;
    MetaDataBuilder metaDataBuilder_;
    AccountOf account_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace askew
