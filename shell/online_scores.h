#pragma once
// The local high-score lists with the game's online leaderboard client behind them: the
// obscured store beside the save, the client and its two HTTP workers, and the sign-in
// bridge, which signs in once the service has given this device an identity.

#include <atomic>
#include <filesystem>
#include <memory>

#include "persistence/settings_store.h"
#include "platform/scene.h"
#include "services/gamecenter_handler.h"
#include "services/leaderboards_manager.h"
#include "services/local_highscores.h"
#include "shell/local_scores.h"

namespace askew {
struct GameSessionOptions;
}

namespace askew {

class OnlineScores {
  public:
    // Online when `goOnline`; the server and ids come from the plain settings in `dataDir`.
    OnlineScores(const std::filesystem::path& dataDir, Scene& scene, bool goOnline);
    OnlineScores(const OnlineScores&) = delete;
    OnlineScores& operator=(const OnlineScores&) = delete;

    // Hands the lists, the bridge and the obscured store to a game session.
    void connect(GameSessionOptions& session);

    // Whether a server is named in the settings (headless runs go online only then).
    static bool serverConfigured(const std::filesystem::path& dataDir);
    // Set from any thread when the app comes back from the background.
    std::atomic<bool> returnedFromBackground{false};

  private:
    class Upkeep;
    ObscuredSettingsStore store_;
    std::unique_ptr<HttpTransport> notifications_, tables_;
    std::unique_ptr<LeaderboardsManager> online_;

  public:
    LocalHighscoreListManager lists;
    LocalScoreLists hooks;
    GamecenterHandler handler;
    ObscuredSettingsStore& store() { return store_; }
    LeaderboardsManager* online() { return online_.get(); }
};

}  // namespace askew
