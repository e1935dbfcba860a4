/*
 * Builds the store, the two HTTP workers, the client, the lists and the handler in the order the
 * class declares them, since the later ones are given the earlier ones. A component added to the
 * scene then polls once a frame, passing on returns from the background and driving the client's
 * retries. When not online, the client is null and the lists and handler are built without one.
 * connect() lends a session pointers into this object, so it must outlive their use.
 */
#include "shell/online_scores.h"

#include "platform/log.h"
#include "shell/game_session.h"

namespace askew {
namespace {

std::optional<std::filesystem::path> storePath(const std::filesystem::path& dataDir,
                                               const char* name) {
    // An empty folder joined to a name would give a bare file name, relative to the current
    // directory.
    if (dataDir.empty()) return std::nullopt;
    return dataDir / name;
}

LeaderboardSettings settingsIn(const std::filesystem::path& dataDir) {
    if (dataDir.empty()) return {};
    // Read only: the session owns this file and writes it.
    const PlainSettingsStore plain(dataDir / kPlainSettingsFileName);
    return LeaderboardSettings::fromStore(plain);
}

}  // namespace

// Each frame: the return from the background, and the retries of a service out of reach.
class OnlineScores::Upkeep : public Component {
  public:
    explicit Upkeep(OnlineScores& owner) : owner_(owner) {}
    void update(float) override {
        if (!owner_.online_) return;
        // The exchange reads and clears the flag in one step, so a return set from another thread
        // in between is not lost. Several returns before one frame count as one.
        if (owner_.returnedFromBackground.exchange(false)) {
            owner_.online_->onReturnFromBackground();
            owner_.handler.onReturnFromBackground();
        }
        owner_.online_->retryWhenDue();
    }

  private:
    OnlineScores& owner_;
};

void OnlineScores::connect(GameSessionOptions& session) {
    session.highScores = &hooks;
    session.highscoreReader = &lists;
    session.gamecenter = &handler;
    session.obscured = &store_;
}

bool OnlineScores::serverConfigured(const std::filesystem::path& dataDir) {
    if (dataDir.empty()) return false;
    const PlainSettingsStore plain(dataDir / kPlainSettingsFileName);
    return plain.hasKey("onlineServer");
}

OnlineScores::OnlineScores(const std::filesystem::path& dataDir, Scene& scene, bool goOnline)
    : store_(storePath(dataDir, kObscuredSettingsFileName),
             LocalHighscoreListManager::kObscuredStoreKey),
      notifications_(goOnline ? makeHttpTransport(scene.dispatchHandle()) : nullptr),
      tables_(goOnline ? makeHttpTransport(scene.dispatchHandle()) : nullptr),
      online_(goOnline ? std::make_unique<LeaderboardsManager>(settingsIn(dataDir), *notifications_,
                                                               *tables_, &store_)
                       : nullptr),
      lists(store_, LocalHighscoreListManager::gameConfigs(), online_.get()),
      hooks(lists),
      handler(lists, online_.get(), [&scene] { return scene.time().now; }) {
    scene.create("OnlineScores").add<Upkeep>(*this);
    if (!online_) return;
    // The service's identity of this device is the player's online identity for now.
    online_->onOnline = [this] { handler.serviceOnline(online_->identityId(), "You"); };
    // onOnline is set by now, so an answer during the start finds it. A
    // LeaderboardsManagerException is only logged, and construction still completes.
    try {
        online_->Start();
    } catch (const LeaderboardsManagerException& e) {
        logError(std::string("Leaderboards stay offline: ") + e.what());
    }
}

}  // namespace askew
