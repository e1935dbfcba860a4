#pragma once
// What the local high-score lists need from the game's online leaderboard client: publishing
// the local player's scores, reading ranked lists, and the confirmation that comes back.
// LeaderboardsManager (leaderboards_manager.h) implements it over the game's own service.

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace askew {

// The client's failure type; publishes that the client refuses raise it.
class LeaderboardsManagerException : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct LeaderboardRecord {
    std::string UserId;
    std::string UserName;
    int32_t Score = 0;
    std::string Provider;
};

struct LeaderboardResults {
    bool Success = false;
    std::string Message;
    std::vector<LeaderboardRecord> Records;
};

using GetLeaderboardCallback = std::function<void(const LeaderboardResults&)>;

// A publication the online service accepted.
struct ScoreValidationObject {
    std::string leaderboard_id;  // the seed text
    std::string leaderboard_family;
    std::string user_id;
    int32_t score = 0;
};

class ScoreValidatorClass {
  public:
    virtual ~ScoreValidatorClass() = default;
    virtual void scoreSuccessfullySubmitted(const ScoreValidationObject& obj) = 0;
};

class LeaderboardClient {
  public:
    virtual ~LeaderboardClient() = default;

    // Online: the publish topic has been found.
    virtual bool loggedIn() const = 0;
    // Who hears about accepted publications; null to stop.
    virtual void setLocalHighscoreManager(ScoreValidatorClass* manager) = 0;
    // Starts a publication and returns before it finishes. May throw
    // LeaderboardsManagerException when an argument is missing or the client is offline.
    // `journal`: the won game's moves and take-backs, which the service replays before it
    // ranks the score.
    virtual void SubmitScore(const std::string& leaderboard, const std::string& leaderboard_family,
                             const std::string& userId, const std::string& userName,
                             const std::string& provider, int32_t score,
                             const std::string& journal = "") = 0;
    // Reads 1-based positions starting_index .. starting_index + records_to_return - 1,
    // optionally only of the given user ids; the answer comes through `callback` on the
    // main loop.
    virtual void GetLeaderboard(const std::string& leaderboard_id,
                                const std::string& leaderboard_family, int32_t starting_index,
                                int32_t records_to_return, const std::string& provider,
                                const std::optional<std::vector<std::string>>& friends,
                                GetLeaderboardCallback callback) = 0;
    // From now on the player is known by the signed-in platform account `accountId`, whose
    // access token this gives (empty: none now, this device's identity serves).
    virtual void useAccount(const std::string& /*accountId*/,
                            std::function<std::string()> /*accessToken*/) {}
};

}  // namespace askew
