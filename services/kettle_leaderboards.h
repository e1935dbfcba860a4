#pragma once
// The game-services platform's leaderboards: score reports, and pages of one leaderboard for
// a time span among everyone or friends with the player's own place. Operations that need
// the player make sure of sign-in first and run again once a late sign-in succeeds. The
// platform's screen is ours to draw; the facade only says which leaderboard it should open.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "progression/challenges.h"
#include "services/askew_online.h"
#include "services/kettle_social.h"

namespace askew {

// The platform's time spans, and the engine's time scopes, which map one step up onto them.
enum class LeaderboardTimeSpan { Daily = 1, Weekly = 2, AllTime = 3 };
enum class TimeScope { Today = 0, Week = 1, AllTime = 2 };
enum class UserScope { Global, FriendsOnly };

LeaderboardTimeSpan timeSpanOf(TimeScope scope);
TimeScope timeScopeOf(LeaderboardTimeSpan span);

// The first entry (from 1) and how many.
struct LeaderboardRange {
    int64_t from = 1;
    int64_t count = 10;
};

struct LeaderboardScore {
    int64_t rank = 0;
    std::string userID;
    std::string userName;
    int64_t value = 0;
};

struct UserProfile {
    std::string id;
    std::string userName;
};

// One loaded page of a leaderboard.
struct PlatformLeaderboard {
    std::string id;
    UserScope userScope = UserScope::Global;
    TimeScope timeScope = TimeScope::AllTime;
    LeaderboardRange range;
    std::vector<LeaderboardScore> scores;
    std::optional<LeaderboardScore> localUserScore;  // none: the player has no score there
    int64_t maxRange = 0;  // entries in the whole leaderboard for these scopes
};

// The player's own all-time bests as the platform keeps them.
struct PlatformBests {
    struct Best {
        int64_t score = 0;
        bool higherIsBetter = true;
    };
    std::map<std::string, Best> byId;  // boards the player has a score on, by platform id

    // Whether `score` on that leaderboard (name or platform id) is better than the
    // platform's best there, or the platform has none.
    bool betters(const std::string& leaderboardId, int64_t score) const;
};

class KettleLeaderboards final : public PlatformLeaderboardReporter {
  public:
    using Loaded = std::function<void(std::optional<PlatformLeaderboard>, std::vector<UserProfile>)>;
    // Whether the platform took a score; when not, its status ("NotFound: no such …").
    using Reported = std::function<void(bool, const std::string&)>;

    KettleLeaderboards(KettleSocial& social, HttpTransport& transport, AskewOnlineEndpoint endpoint);
    ~KettleLeaderboards() override;
    KettleLeaderboards(const KettleLeaderboards&) = delete;
    KettleLeaderboards& operator=(const KettleLeaderboards&) = delete;

    // The leaderboard being loaded, or none.
    std::optional<std::string> loadingLeaderboard;

    // Reports to the leaderboard of that name or platform id.
    void ReportScore(int64_t score, const std::string& leaderboardId, Reported callback);
    // The game's own reports as it plays: they wait for a sign-in rather than start one
    // (a player who chose to play offline is not signed in by a win), and the next sign-in
    // reports the stored bests anyway.
    void ReportScore(int64_t score, const std::string& leaderboardId) override;
    // The screen of every leaderboard; opened after an interactive sign-in.
    void ShowLeaderboardUI(std::function<void(bool)> callback);
    void ShowLeaderboardUI(const std::string& leaderboardId, LeaderboardTimeSpan timeSpan,
                           std::function<void(bool)> callback);
    void ShowLeaderboardUI(const std::string& leaderboardId, TimeScope timeScope,
                           std::function<void(bool)> callback);
    void GetLeaderboard(const std::string& leaderboardId, Loaded callback, LeaderboardRange range,
                        UserScope userScope, TimeScope timeScope);
    // The signed-in player's bests on every board, in one request; none when they did not
    // arrive.
    void LoadBests(std::function<void(std::optional<PlatformBests>)> done);

    // Our drawing of the platform's screen: opens on that leaderboard (none: the first) and span.
    std::function<void(const std::optional<std::string>&, LeaderboardTimeSpan)> openScreen;

  private:
    void open(const std::optional<std::string>& leaderboardId, LeaderboardTimeSpan span);

    KettleSocial& social_;
    HttpTransport& transport_;
    AskewOnlineEndpoint endpoint_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// One leaderboard as configured: its names on each platform, and the range and scopes its
// loads ask for.
struct KettleLeaderboard {
    std::string localIdentifier = "NewKettleLeaderboard";
    std::string appleIdentifier;
    std::string googleIdentifier;
    std::string steamIdentifier;
    int64_t startIndex = 1;
    int64_t maxEntries = 10;
    TimeScope timeScope = TimeScope::AllTime;
    UserScope userScope = UserScope::Global;
    // What the screen calls it.
    std::string title;

    const std::string& PlatformIdentifier() const { return googleIdentifier; }
    void ReportScore(KettleLeaderboards& boards, int64_t score, KettleLeaderboards::Reported callback) const;
    void GetLeaderboard(KettleLeaderboards& boards, KettleLeaderboards::Loaded callback) const;
};

// The ten leaderboards the game reports to, in the order the screen shows them.
const std::vector<KettleLeaderboard>& gameLeaderboards();
// The configured leaderboard with that name or platform id, or none.
const KettleLeaderboard* findLeaderboard(const std::string& nameOrId);

}  // namespace askew
