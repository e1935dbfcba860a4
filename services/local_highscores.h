#pragma once
// Local high-score lists: one ranked list per leaderboard family ("daily", "weekly") and
// board seed, kept in the obscured settings store. The local player's scores are handed to
// the online client and stay unposted until it confirms them; friends' scores fetched from
// the service are merged into the same lists.

#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "persistence/settings_serializer.h"
#include "progression/challenges.h"
#include "services/leaderboard_client.h"

namespace askew {

class ObscuredSettingsStore;

// The name the local player's scores are stored under.
inline constexpr const char* CURRENT_LOCAL_USER = "!";

struct LocalHighscore {
    int32_t score = 0;
    bool posted = true;  // the local player's entries: false until the service confirms them
    std::string name;
    std::string platform;
    int32_t rank = -1;
    std::string data;

    bool operator==(const LocalHighscore&) const = default;
};

// User ids of the player's friends and the names shown for them.
struct FriendRealNameList {
    std::map<std::string, std::string> names;

    void addDisplayName(const std::string& userName, const std::string& displayName);
    std::vector<std::string> getFriendsList() const;
    // The mapped name (or the user name itself), cut to 15 characters and "..." when it has
    // 16 or more.
    std::string getDisplayName(const std::string& userName) const;
};

class LocalHighscoreListGroup;

class LocalHighscoreList {
  public:
    LocalHighscoreListGroup* myGroup = nullptr;
    std::string seed;
    std::vector<LocalHighscore> scores;  // best first
    bool currentlyLoadingFromCloud = false;

    // Applies the group's rules; false when the score was refused.
    // `data`: the game's journal, kept so a later retry still carries it.
    bool submitScore(int32_t score, const std::string& name, const std::string& platform,
                     const std::string& data = "");
    // -1 when `name` has no entry.
    int32_t getBestScoreForName(const std::string& name) const;
    // The best entry of anybody else; null when there is none.
    const LocalHighscore* getBestScoreNotForName(const std::string& name) const;
    // Fetches the friends' scores of this family and seed and merges them in under their
    // display names, then stores the group. A failed answer changes no entry.
    void loadFriendScores(LeaderboardClient& cloud, const FriendRealNameList& friends);

    // One page of the list, lines joined with "\n"; the local player reads "You", coloured
    // when playerColor (six or eight hex digits) is not empty.
    std::string toStringNamesOnly(const std::string& playerColor, int32_t page,
                                  int32_t page_size) const;
    std::string toStringScoresOnly(const std::string& playerColor, int32_t page,
                                   int32_t page_size) const;
    std::string toStringNamesAndScores(const std::string& spacer, const std::string& playerColor,
                                       int32_t page, int32_t page_size) const;
};

struct LocalHighscoreListPrefixConfig {
    std::string prefix = "default";
    int32_t maxScores = 0;  // 0: no limit
    bool higherIsBetter = true;
    bool storeMultipleScoresPerUser = false;
    bool allowOnlyOneSubmissionPerUser = false;
};

struct LocalHighscoreListPrefixConfigs {
    std::map<std::string, LocalHighscoreListPrefixConfig> configs;

    void addGroupConfig(const std::string& prefix, int32_t maxScores, bool higherIsBetter,
                        bool storeMultipleScoresPerUser, bool allowOnlyOneSubmissionPerUser);
};

// All lists of one family. Stored whole under "LHGroup" + family after every change.
class LocalHighscoreListGroup {
  public:
    std::string family;
    int32_t maxScores = 0;
    bool higherIsBetter = true;
    bool storeMultipleScoresPerUser = false;
    bool allowOnlyOneSubmissionPerUser = false;
    std::map<std::string, LocalHighscoreList> highscoreLists;

    LocalHighscoreListGroup() = default;
    explicit LocalHighscoreListGroup(const LocalHighscoreListPrefixConfig& config);
    // Copies and moves point their lists' myGroup at themselves.
    LocalHighscoreListGroup(const LocalHighscoreListGroup& other);
    LocalHighscoreListGroup(LocalHighscoreListGroup&& other) noexcept;
    LocalHighscoreListGroup& operator=(const LocalHighscoreListGroup& other);
    LocalHighscoreListGroup& operator=(LocalHighscoreListGroup&& other) noexcept;

    // Creates the seed's list when it is missing, submits, then stores the group whatever
    // the outcome.
    bool submitScore(int32_t score, const std::string& name, const std::string& seed,
                     const std::string& platform, const std::string& data = "");
    int32_t getBestScoreForName(const std::string& name, const std::string& seed) const;
    const LocalHighscore* getBestScoreNotForName(const std::string& name,
                                                 const std::string& seed) const;
    LocalHighscoreList* getList(const std::string& seed);
    const LocalHighscoreList* getList(const std::string& seed) const;

    // Writes the group under "LHGroup" + family; false when it has no store or the write
    // failed.
    bool saveGroup();

    // Where saveGroup writes (not stored); null: nowhere.
    void setSerializer(SettingsSerializer* serializer) { serializer_ = serializer; }
    // Gates the lists' diagnostic lines (not stored).
    bool verbose = false;

    static std::string storeKey(const std::string& family) { return "LHGroup" + family; }

  private:
    friend class LocalHighscoreList;
    void relink();
    // Pending cloud answers hold a weak reference, so an answer after the group is gone
    // does nothing.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    SettingsSerializer* serializer_ = nullptr;
};

// The text in the leaderboard's rich-text colour tag; plain when no colour is set.
std::string coloured(const std::string& colour, const std::string& text);

void to_json(nlohmann::json& j, const LocalHighscore& v);
void from_json(const nlohmann::json& j, LocalHighscore& v);
void to_json(nlohmann::json& j, const LocalHighscoreListGroup& v);
void from_json(const nlohmann::json& j, LocalHighscoreListGroup& v);
void to_json(nlohmann::json& j, const FriendRealNameList& v);
void from_json(const nlohmann::json& j, FriendRealNameList& v);

class LocalHighscoreListManager final : public ScoreValidatorClass, public HighscoreReader {
  public:
    static constexpr int32_t NUM_FRIENDS_TO_LOAD = 100;
    static constexpr const char* SCORE_PLATFORM_FOR_SYNC = "ios";
    // The obscured store's key, set when the manager starts.
    static constexpr const char* kObscuredStoreKey = "tilted-rooks26";
    static constexpr const char* kFriendListKey = "LHFriendList";

    // The game's lists: "daily" and "weekly" keep one entry per player, fewer moves first;
    // any other family takes the "default" settings.
    static std::vector<LocalHighscoreListPrefixConfig> gameConfigs();

    // Sets the store's key, loads or creates a group for every config and registers with
    // the online client (which may be null: nothing is ever published).
    LocalHighscoreListManager(ObscuredSettingsStore& store,
                              std::vector<LocalHighscoreListPrefixConfig> defaultConfigs,
                              LeaderboardClient* cloudLeaderboardsManager, bool verbose = false);
    ~LocalHighscoreListManager() override;
    LocalHighscoreListManager(const LocalHighscoreListManager&) = delete;
    LocalHighscoreListManager& operator=(const LocalHighscoreListManager&) = delete;

    // False when the list refused the score (or no settings exist for the family).
    // `journal`: the won game's moves and take-backs, which the service replays.
    bool submitScore(int32_t score, const std::string& name, const std::string& family,
                     const std::string& seed, const std::string& platform,
                     const std::string& journal = "");
    // A ranked game's result, published when signed in to the service (there is no local
    // list of them): the board "seed:target", the rank change as the score, and the journal.
    void publishRankedResult(int32_t seed, int32_t target, int32_t rankChange,
                             const std::string& journal);
    const LocalHighscoreList* getScores(const std::string& prefix, const std::string& seed) const;
    LocalHighscoreList* getScores(const std::string& prefix, const std::string& seed);
    int32_t getBestScoreForName(const std::string& name, const std::string& prefix,
                                const std::string& seed) const override;
    const LocalHighscore* getBestScoreNotForName(const std::string& name, const std::string& prefix,
                                                 const std::string& seed) const;
    const LocalHighscoreListGroup* getGroup(const std::string& family) const;

    void addGroupConfig(const std::string& prefix, int32_t maxScores, bool higherIsBetter,
                        bool storeMultipleScoresPerUser, bool allowOnlyOneSubmissionPerUser);
    void saveGroupConfigs() {}

    void SetServiceInfo(const std::string& alias, const std::string& display,
                        const std::string& platform);
    void AddNameToFriendsList(const std::string& userName, const std::string& displayName);

    void scoreSuccessfullySubmitted(const ScoreValidationObject& obj) override;
    // Publishes every unposted local score again (when the client is online).
    void checkForScoresToReSubmit();
    void submitTestScore();

    void setVerbose(bool on);
    bool verbose() const { return verbose_; }

    const LocalHighscoreListPrefixConfigs& groupConfigs() const { return groupConfigs_; }
    const FriendRealNameList& Friends_List() const { return friends_; }
    const std::string& serviceAlias() const { return serviceAlias_; }
    const std::string& serviceDisplayName() const { return serviceDisplayName_; }
    const std::string& platformCode() const { return platformCode_; }
    LeaderboardClient* cloudLeaderboardsManager() const { return cloud_; }

    // Set by the sign-in bridge.
    bool loggedIntoService = false;

  private:
    template <class T>
    bool loadStored(const std::string& key, T& value);
    void publish(const std::string& seed, const std::string& family, const std::string& provider,
                 int32_t score, const std::string& journal);

    ObscuredSettingsStore& store_;
    SettingsSerializer serializer_;
    LeaderboardClient* cloud_;
    bool verbose_;
    std::map<std::string, LocalHighscoreListGroup> groups_;
    LocalHighscoreListPrefixConfigs groupConfigs_;
    FriendRealNameList friends_;
    std::string serviceAlias_;
    std::string serviceDisplayName_;
    std::string platformCode_;
};

}  // namespace askew
