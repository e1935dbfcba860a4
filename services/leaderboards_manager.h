#pragma once
// The game's client for its own leaderboard service: scores are published to the service's
// notification topic, ranked lists are read from its tables, both with short-lived
// credentials of the player's identity. Every answer is handled on the main loop.

#include <cstdint>
#include <deque>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "services/http_transport.h"
#include "services/leaderboard_client.h"

namespace askew {

class SettingsStore;

// Where the service is and who the game is to it; the defaults serve a local
// `askew-services` on its standard port.
struct LeaderboardSettings {
    std::string server = "http://127.0.0.1:8787";
    std::string IdentityPoolId = "askew-local-pool";
    std::string ClientId = "askew";
    std::string GameId = "askew-chess";

    // Keys "onlineServer", "onlineIdentityPoolId", "onlineClientId", "onlineGameId"; a
    // missing key keeps its default (the server's: the platform's when it names one).
    static LeaderboardSettings fromStore(const SettingsStore& store);
};

// The settings of one leaderboard family as the service's games row holds them.
struct LeaderboardConfig {
    std::optional<std::string> game_id;
    std::string leaderboard_id;
    std::string family_id;
    std::string family_name;
    float start_date = 0;
    float end_date = 0;
    int32_t min_score = 0;
    int32_t max_score = 0;
    int32_t score_descending = 1;
    int32_t scores_max = 0;
    int32_t store_if_better = 1;
    int32_t store_multiple_per_user = 1;
    int32_t store_one_score_only = 0;
    int32_t CurrentIndex = -1;
};
// Throws on members of the wrong type.
void from_json(const nlohmann::json& j, LeaderboardConfig& c);

struct DelayedLeaderboardRequestInfo {
    std::string leaderboard_id;
    std::string leaderboard_family;
    int32_t starting_index = 0;
    int32_t records_to_return = 0;
    std::string provider;
    std::optional<std::vector<std::string>> friends;
    GetLeaderboardCallback callback;
};

class LeaderboardsManager final : public LeaderboardClient {
  public:
    static constexpr const char* _LEADERBOARD_SAVE_TOPIC = "leaderboards_lambda_save";
    static constexpr const char* _LEADERBOARD_DYNDB_PREFIX = "lfg_brkt_leaderboards_";
    static constexpr int32_t _lbGetLeaderboardFriendBatchSize = 50;

    // `identityStore` keeps the player's identity between runs (the obscured store); null:
    // a new identity every run.
    LeaderboardsManager(LeaderboardSettings settings, HttpTransport& notifications,
                        HttpTransport& tables, SettingsStore* identityStore);

    // Checks the configuration and starts looking for the topic. Throws
    // LeaderboardsManagerException when ClientId or GameId is empty.
    void Start();
    // The app came back from the background: look for the topic again.
    void onReturnFromBackground();
    // While the service does not answer, looks for the topic again now and then.
    void retryWhenDue();

    bool loggedIn() const override { return _topicArnsLoaded; }
    void setLocalHighscoreManager(ScoreValidatorClass* manager) override {
        localHighscoreManager = manager;
    }
    void SubmitScore(const std::string& leaderboard, const std::string& leaderboard_family,
                     const std::string& userId, const std::string& userName,
                     const std::string& provider, int32_t score,
                     const std::string& journal = "") override;
    void GetLeaderboard(const std::string& leaderboard_id, const std::string& leaderboard_family,
                        int32_t starting_index, int32_t records_to_return,
                        const std::string& provider,
                        const std::optional<std::vector<std::string>>& friends,
                        GetLeaderboardCallback callback) override;
    void CancelGetLeaderboard() { _lbGetLeaderboardCancelRequest = true; }

    // The player's service identity once credentials were received (empty before): the
    // platform account's id while one is signed in, else this device's own identity.
    const std::string& identityId() const { return accountId_.empty() ? identityId_ : accountId_; }
    // The account's id is the player's identity from now on, before the next exchange of
    // credentials confirms it (or a refused token brings this device's own back).
    void useAccount(const std::string& accountId, std::function<std::string()> accessToken) override {
        accountId_ = accountId;
        accountToken_ = std::move(accessToken);
    }
    // Runs each time the topic lookup succeeds.
    std::function<void()> onOnline;
    // Shows "DEBUG: " + every diagnostic line when set.
    std::function<void(const std::string&)> StatusField;
    const std::string& lastMessage() const { return _lastMessage; }
    // The message a publication of these values sends (for tests and the log).
    std::string buildMessage(const LeaderboardRecord& record, const std::string& leaderboard_id,
                             const std::string& family, const std::string& journal = "") const;

    ScoreValidatorClass* localHighscoreManager = nullptr;

  private:
    using TokenCallback = std::function<void(const std::string& token, const std::string& error)>;
    using Step = std::function<void()>;

    void log(const std::string& line);
    void credentials(HttpTransport& via, TokenCallback done, bool fresh = false, bool asAccount = true,
                     bool probe = false);
    void call(HttpTransport& via, HttpRequest request, HttpCallback done);

    void listTopics();
    void onTopics(const HttpResponse& res);
    void publish(const LeaderboardRecord& record, const std::string& leaderboard_id,
                 const std::string& family, const std::string& journal);
    void confirm(const std::string& message);

    void startRead(const DelayedLeaderboardRequestInfo& request);
    void onGamesRow(const DelayedLeaderboardRequestInfo& request, const HttpResponse& res);
    void startReadLeaderboards(const DelayedLeaderboardRequestInfo& request,
                               const nlohmann::json& row);
    void buildQueryRequest();
    void sendQuery(uint64_t read, bool first);
    void readLeaderboards(const nlohmann::json& answer);
    void finish();
    void resetRead();
    // Runs a read step; a failure is logged, answered and ends the read.
    void guarded(const Step& step);

    LeaderboardSettings settings_;
    HttpTransport& notifications_;
    HttpTransport& tables_;
    SettingsStore* identityStore_;
    bool credentialsCreated_ = false;
    std::string identityId_;
    std::string identitySecret_;
    std::string accountId_;
    std::function<std::string()> accountToken_;
    // Every request of this client shares it: a stalled service costs one timeout.
    std::shared_ptr<ServiceReach> reach_ = std::make_shared<ServiceReach>();
    RetrySchedule retries_;
    bool lookupUnanswered_ = false;  // the last topic lookup got no answer
    bool lookingUp_ = false;

    bool _topicArnsLoaded = false;
    std::string _lbSaveTopicArn;
    std::string _lbSaveListToken;
    std::string _lastMessage;
    uint64_t lookup_ = 0;  // the topic lookup in progress; older answers are ignored

    GetLeaderboardCallback _lbGetLeaderboardCallback;
    bool _lbGetLeaderboardCancelRequest = false;
    std::deque<std::string> _lbGetLeaderboardFriendsQueue;
    std::vector<LeaderboardRecord> _lbGetLeaderboardResultsList;
    std::vector<DelayedLeaderboardRequestInfo> delayedleaderboardRequests;
    uint64_t read_ = 0;  // the read in flight; answers of an ended read are ignored

    DelayedLeaderboardRequestInfo request_;  // the read in flight, after its checks
    LeaderboardConfig config_;
    nlohmann::json query_;
    nlohmann::json startKey_;
    int32_t position_ = 0;
    static constexpr int kMaxTopicPages = 100;
    static constexpr int kMaxEmptyPages = 10;
    int topicPages_ = 0;  // of the topic lookup in progress
    int emptyPages_ = 0;  // in a row, of the read in progress
};

}  // namespace askew
