#pragma once
// The game-services platform of the running game: sign-in to Askew Online when the settings
// name a server ("onlineServer"), and the cloud copy of the save store, kept in Askew
// Online's saved games when there is a server and in a file in the data folder when there
// is none. Without a server, or with one out of reach, the game plays offline as before.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "persistence/kettle_cloud.h"
#include "persistence/kettle_event.h"
#include "services/askew_cloud.h"
#include "persistence/settings_store.h"
#include "services/http_transport.h"
#include "services/kettle_social.h"
#include "shell/platform_services.h"

namespace askew {

class HttpTransport;
class KettleAchievements;
class KettleLeaderboards;
class KettleSocialAskewImplementation;
class MainThreadQueue;
class Scene;

struct OnlinePlatformOptions {
    std::filesystem::path dataDir;  // the local cloud's folder; empty: no local cloud
    std::string server;             // "http://host:port" or a page's "/path"; empty: offline
    SettingsStore* settings = nullptr;  // plain: the sign-in keys; none: kept in memory
    SettingsStore* obscured = nullptr;  // the online identity; none: kept in memory
};

class OnlinePlatform final : public SignInService, public CloudSaveService {
  public:
    static constexpr const char* kServerKey = "onlineServer";

    OnlinePlatform(Scene& scene, OnlinePlatformOptions options);
    ~OnlinePlatform() override;
    OnlinePlatform(const OnlinePlatform&) = delete;
    OnlinePlatform& operator=(const OnlinePlatform&) = delete;

    void InitializeAsync(bool interactive, std::function<void()> done) override;
    bool isSignedIn() const override;
    void signIn() override;
    void showLeaderboards() override;
    std::string statusLine() const override;
    void Initialize(const CloudSaveSettings& settings) override;

    bool online() const { return askew_ != nullptr; }
    KettleSocial& social() const { return *social_; }
    KettleCloud& cloud() { return cloud_; }
    // None offline.
    KettleSocialAskewImplementation* askewOnline() const { return askew_.get(); }
    HttpTransport* transport() const { return transport_.get(); }
    // The platform's leaderboards and achievements; none offline.
    KettleLeaderboards* leaderboards() const { return leaderboards_.get(); }
    KettleAchievements* achievements() const { return achievements_.get(); }

    // Raised on the main loop each time somebody signs in (again, or to another account).
    KettleEvent<> SignedIn;
    // Another account than the one the save last met signed in: its cloud copy has to be
    // settled with this device's progress.
    std::function<void()> onAccountChanged;
    // Opens the platform's leaderboards for a signed-in player; empty: only logged.
    std::function<void()> openLeaderboards;

    // The copies of the save the platform keeps aside, newest first; empty offline.
    void keptCopies(std::function<void(std::vector<KeptCopy>)> done);

    // Once a frame: raises the sign-in events as the platform's state changes, and while
    // the service does not answer tries it again, less and less often.
    void update();

  private:
    void retryWhenDue();

    OnlinePlatformOptions options_;
    MemorySettingsStore memorySettings_, memoryObscured_;
    std::unique_ptr<HttpTransport> transport_;
    std::shared_ptr<KettleSocialAskewImplementation> askew_;
    std::unique_ptr<KettleSocial> social_;
    std::unique_ptr<KettleLeaderboards> leaderboards_;
    std::unique_ptr<KettleAchievements> achievements_;
    KettleCloud cloud_;
    KettleCloudAskewImplementation* askewCloud_ = nullptr;  // owned by cloud_
    std::string account_;  // the account last seen signed in
    bool signedIn_ = false;
    std::string lastFailure_;  // why the last sign-in failed, for the status line
    bool retrying_ = false;
    bool wasUnreachable_ = false;
    RetrySchedule retries_;
};

}  // namespace askew
