#pragma once
// The bridge between the leaderboard screen, the local high-score lists and the online
// client: whether the player is signed in for the online service (for now, signed in means
// the service gave this device an identity), and the fetches whose text the screen shows,
// handed over on the main loop at least half a second after they were asked for.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "services/local_highscores.h"

namespace askew {

class AchievementHandler;
class KettleLeaderboards;
struct PlatformBests;
class SaveData;

// The "Contacting Server" indicator, as the handler drives it.
class ServerContactIndicator {
  public:
    virtual ~ServerContactIndicator() = default;
    virtual void show(bool withFade) = 0;
    virtual void hide() = 0;
};

struct ReturnData {
    std::string names;
    std::string scores;
    std::string combined;  // always empty
    std::string id;
};

class GamecenterHandler {
  public:
    static constexpr double kMinimumWaitSeconds = 0.5;
    static inline GamecenterHandler* Instance = nullptr;

    // `online` may be null (no service at all); `now` is the app clock in seconds.
    GamecenterHandler(LocalHighscoreListManager& localScores, LeaderboardClient* online,
                      std::function<double()> now);
    ~GamecenterHandler();
    GamecenterHandler(const GamecenterHandler&) = delete;
    GamecenterHandler& operator=(const GamecenterHandler&) = delete;

    // Scene links: the screen's two text fields, its page buttons and the indicator.
    std::function<void(const std::string&)> namesDisplay;
    std::function<void(const std::string&)> scoresDisplay;
    std::function<void()> updatePageButtons;
    ServerContactIndicator* idler = nullptr;
    // What a sign-in pushes to the platform: the stored bests (from `save`) and the earned
    // achievements (from `achievements`), through `platformLeaderboards`. Any may be missing.
    SaveData* save = nullptr;
    AchievementHandler* achievements = nullptr;
    KettleLeaderboards* platformLeaderboards = nullptr;
    // Shows the online-services button (and in ranked the board's scores button).
    std::function<void()> setupGCShowingButtons;

    // Per frame: shows the answer of the latest request once its half second has passed.
    void update();

    void getAndDisplayLeaderboard(const std::string& family, const std::string& seed,
                                  const std::string& playerColor, int32_t page, int32_t pageSize);
    void getAndSyncLeaderboard(const std::string& family, const std::string& seed,
                               const std::string& playerColor, int32_t pageSize);
    void getLocalPage(const std::string& family, const std::string& seed,
                      const std::string& playerColor, int32_t page, int32_t pageSize);

    // The online service knows this device as `alias` (shown as `displayName`).
    void serviceOnline(const std::string& alias, const std::string& displayName);
    // The platform's sign-in: on success the earned achievements the platform lacks, then
    // the stored bests and the achievement count that better the platform's, go to it.
    void signInOutcome(bool signedIn);
    // The signed-in platform account becomes the service identity: its id marks the
    // player's rows and goes with every publication, on every device of the account.
    void useAccount(const std::string& accountId, const std::string& displayName,
                    std::function<std::string()> accessToken);
    void setLoggedIntoGamecenter(bool loggedIn);
    // The platform account's friends (id, name) become the friends of the lists: the
    // friends view of the daily and weekly lists, and the names shown for them.
    void usePlatformFriends(const std::vector<std::pair<std::string, std::string>>& friends);
    void onReturnFromBackground();
    // A positive score to the platform leaderboard of that name.
    void ReportLeaderboardScore(int32_t score, const std::string& leaderboard);
    // The stored keys whose bests a sign-in reports, with their leaderboards.
    static const std::vector<std::pair<const char*, const char*>>& storedBests();

    bool loggedIntoGameCenter = false;
    bool friendsListLoaded = false;
    bool morePages = false;
    std::string lastRequestedBoard;
    std::vector<ReturnData> scoreReturnData;
    double waitTime = 0;

  private:
    void request(const std::string& id);
    // Reports each stored best and the achievement count that betters `theirs` (all of
    // them when the platform's are unknown).
    void reportBetterBests(const std::optional<PlatformBests>& theirs);
    std::string renderLocal(const std::string& family, const std::string& seed,
                            const std::string& playerColor, int32_t page, int32_t pageSize,
                            std::string& scores);

    LocalHighscoreListManager& localScores_;
    LeaderboardClient* online_;
    std::function<double()> now_;
    std::string alias_, displayName_;
    std::string accountAlias_;  // the signed-in account's id, once one is in use
    // Answers that arrive after the handler is gone do nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace askew
