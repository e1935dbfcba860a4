#pragma once
// The tables of the game-services platform: accounts and their refresh tokens, friends,
// the platform leaderboards with their daily, weekly and all-time bests, achievements and
// saved games. Every method is one transaction; times are passed in (seconds since the
// epoch) so the day and week rules can be tested.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "server/sql.h"

namespace askew::server {

class Storage;

// The schema steps that add these tables, and later the sessions' indexes, the sign-in
// failures and the fold of the name keys.
std::string platformSchema(Dialect d);
std::string platformSessionsSchema();

struct Account {
    std::string id;
    std::string displayName;  // empty for a device account not yet given a name
    std::string friendCode;
};

struct NewAccount {
    std::string id;
    std::string displayName;   // empty: a device account
    std::string nameKey;       // the name folded for uniqueness
    std::string passwordHash;  // crypto_pwhash_str text, or empty
    std::string deviceSecretHash;  // or empty
    std::string friendCode;
};

struct LoginRecord {
    std::string accountId;
    std::string passwordHash;      // empty when the account has no password
    std::string deviceSecretHash;  // empty when it has no device secret
};

// `repeated`: the token was used a moment ago (two tabs, a retried request) and the same
// successor stands.
enum class RefreshOutcome { rotated, repeated, unknown, expired, reused };

// What a refresh made of a token: `usedAt` is when it was first used.
struct Rotation {
    RefreshOutcome outcome = RefreshOutcome::unknown;
    std::string accountId;
    int64_t usedAt = 0;
};

// Wrong passwords in a row for one account, and until when its password sign-in waits.
struct SignInFailures {
    int64_t failures = 0;
    int64_t lockedUntil = 0;
};

struct PlatformLeaderboard {
    std::string id;
    std::string name;
    bool higherIsBetter = true;
};

enum class TimeScope { allTime, weekly, daily };

struct LeaderboardEntry {
    int64_t rank = 0;
    std::string accountId;
    std::string displayName;
    int64_t score = 0;
};

struct LeaderboardPageQuery {
    std::string leaderboardId;
    TimeScope timeScope = TimeScope::allTime;
    bool friendsOnly = false;
    std::string viewer;  // whose friends, and whose position
    int64_t start = 1;   // 1-based rank of the first entry
    int64_t count = 10;
    int64_t now = 0;
};

struct LeaderboardPage {
    std::vector<LeaderboardEntry> entries;
    std::optional<LeaderboardEntry> player;  // the viewer's own row, when they have a score
    int64_t total = 0;
    bool pastEnd = false;  // `start` lies beyond the row after the last: nothing was read
};

struct AchievementState {
    std::string id;
    std::string name;
    std::string description;
    int64_t points = 0;
    bool unlocked = false;
    int64_t unlockedAt = 0;
};

struct SavedGame {
    std::string name;
    int64_t version = 0;  // 0: nothing stored under the name
    std::string data;     // base64 text as the client sent it
    int64_t playedTimeMillis = 0;
    std::string description;
    int64_t modifiedTime = 0;  // the client's, in milliseconds
};

// The versions kept aside per saved game: the newest stay, older ones go, so a device that
// keeps meeting conflicts cannot fill the database.
inline constexpr int64_t kKeptVersionsPerSave = 20;

// `wonConflict`: another device had committed since the open, and this version, the one
// played longer, replaced it; `lostConflict`: the other one stays and this one is kept aside.
// `tooManySaves` and `tooManyBytes`: refused by the account's quota, nothing stored.
enum class CommitOutcome { committed, wonConflict, lostConflict, tooManySaves, tooManyBytes };

// What one account may keep in saved games: names, and the bytes of their data together.
struct SaveQuota {
    int64_t saves = 16;
    int64_t bytes = 1024 * 1024;
};

struct CommitResult {
    CommitOutcome outcome = CommitOutcome::committed;
    int64_t version = 0;  // the version now current
};

// The platform board of the best rank reached in ranked games, and the board of the number
// of achievements unlocked.
inline constexpr const char* kRankedBoard = "RankedModeHighscore";
inline constexpr const char* kAchievementsBoard = "AchievementsAchieved";
// The achievements a rank earns, by platform id: unlocked only once a checked ranked game
// reached that rank.
struct RankAchievement {
    const char* id;
    int64_t rank;
};
inline constexpr RankAchievement kRankAchievements[] = {{"askew.achievement.even_footing", 50},
                                                        {"askew.achievement.underdog", 75},
                                                        {"askew.achievement.champion", 100}};

class PlatformStorage {
  public:
    explicit PlatformStorage(Storage& storage) : storage_(storage) {}

    void putLeaderboard(const PlatformLeaderboard& board);
    void putAchievement(const AchievementState& definition);

    // False when the name (folded) or the friend code is taken; nothing is stored then.
    bool createAccount(const NewAccount& account, int64_t now);
    std::optional<Account> account(const std::string& id);
    std::optional<Account> accountByFriendCode(const std::string& code);
    std::optional<LoginRecord> loginByName(const std::string& nameKey) {
        return login("name_key", nameKey);
    }
    std::optional<LoginRecord> loginById(const std::string& id) { return login("account_id", id); }
    // Gives an account (a device one, usually) its name and password and signs it out
    // everywhere (signOutEverywhere) in the same transaction; false, changing nothing, when
    // the name is taken by another account.
    bool setCredentials(const std::string& id, const std::string& displayName,
                        const std::string& nameKey, const std::string& passwordHash,
                        const std::string& deviceSecretHash);
    // Revokes every refresh token of the account and replaces its device secret's hash, if
    // it has one, by `deviceSecretHash`; false when it has none.
    bool signOutEverywhere(const std::string& id, const std::string& deviceSecretHash);

    SignInFailures signInFailures(const std::string& accountId);
    // One more wrong password; the account's password sign-in then waits until
    // `lockedUntil(failures)`.
    SignInFailures addSignInFailure(const std::string& accountId,
                                    const std::function<int64_t(int64_t failures)>& lockedUntil);
    void clearSignInFailures(const std::string& accountId);
    bool nameTaken(const std::string& nameKey);
    // Names are unique by a fold that changes with its rules and ICU's data: the keys of
    // accounts stored under another fold are made again with `key`, once, by the first
    // process to start. Of two names that now fold alike the older account keeps the name
    // for signing in; the other keeps its account, device and sessions. The number of such
    // names.
    int64_t refoldNames(const std::string& fold, const std::function<std::string(const std::string&)>& key);

    // A new family (a session); expired tokens of every account go, and an account's oldest
    // sessions beyond kMaxSessions are revoked.
    void addRefreshToken(const std::string& tokenHash, const std::string& accountId,
                         const std::string& family, int64_t expires, int64_t now);
    // Uses up a refresh token and stores its successor `nextHash` (always the same for one
    // token) in the same family. A token used again within `graceSeconds` of its first use
    // answers `repeated` while its successor stands; used later, it revokes its whole
    // family, as it has been copied. A family keeps its kKeptUsedTokens latest used tokens
    // to tell a reuse.
    Rotation rotateRefreshToken(const std::string& tokenHash, const std::string& nextHash,
                                int64_t nextExpires, int64_t now, int64_t graceSeconds);
    static constexpr int64_t kMaxSessions = 32;
    static constexpr int64_t kKeptUsedTokens = 8;
    // Revokes the family of a token of `accountId`; false when it is not theirs.
    bool revokeRefreshFamily(const std::string& tokenHash, const std::string& accountId);

    // Both ways; false when they already were friends.
    bool addFriend(const std::string& a, const std::string& b);
    std::vector<Account> friends(const std::string& id);
    // `from` asks `to`: they become friends when `to` had asked `from` already (the
    // consent), else the request waits for it.
    enum class FriendRequest { requested, becameFriends, alreadyFriends };
    FriendRequest requestFriend(const std::string& from, const std::string& to, int64_t now);
    // The requests waiting for `id`'s answer, oldest first.
    std::vector<Account> friendRequests(const std::string& id);
    // Ends the friendship both ways and drops a request either way (declining it); false when
    // there was neither.
    bool removeFriend(const std::string& a, const std::string& b);

    std::vector<PlatformLeaderboard> leaderboards();
    // The account's all-time best on each board it has one on, by board id.
    std::map<std::string, int64_t> bestsOf(const std::string& accountId);
    // By id or by name.
    std::optional<PlatformLeaderboard> leaderboard(const std::string& idOrName);
    // Keeps the best of the day, the week and all time; true when the all-time best moved.
    bool reportScore(const PlatformLeaderboard& board, const std::string& accountId,
                     int64_t score, int64_t now);
    LeaderboardPage leaderboardPage(const LeaderboardPageQuery& q);
    // The account's all-time score on a board; nothing before its first.
    std::optional<int64_t> allTimeScore(const std::string& leaderboardId, const std::string& accountId);
    // The best rank the account reached in ranked games the service checked; nothing before
    // its first checked win.
    std::optional<int64_t> checkedBestRank(const std::string& accountId);

    std::vector<AchievementState> achievements(const std::string& accountId);
    bool hasAchievement(const std::string& id);
    // True when this call unlocked it.
    bool unlockAchievement(const std::string& accountId, const std::string& id, int64_t now);
    // Unlocks it and, when that is new, sets the account's kAchievementsBoard to its count of
    // unlocked achievements; true when this call unlocked it.
    bool unlockAndCount(const std::string& accountId, const std::string& id, int64_t now);

    SavedGame savedGame(const std::string& accountId, const std::string& name);
    // Atomic. When `baseVersion` is not the current version another device has committed
    // since this one opened the save: the version with the longer played time stays
    // current and the other is kept for `keepSeconds`, among the newest
    // kKeptVersionsPerSave kept of that save.
    CommitResult commitSavedGame(const std::string& accountId, const SavedGame& game,
                                 int64_t baseVersion, int64_t now, int64_t keepSeconds,
                                 const SaveQuota& quota = {});
    bool deleteSavedGame(const std::string& accountId, const std::string& name);
    std::vector<std::string> savedGameNames(const std::string& accountId);
    // Versions that lost a conflict and are still kept, newest first.
    std::vector<SavedGame> keptVersions(const std::string& accountId, const std::string& name,
                                        int64_t now);

  private:
    // `column` is one of ours, never outside text.
    std::optional<LoginRecord> login(const char* column, const std::string& value);

    Storage& storage_;
};

// Stores the leaderboards and achievements of a configuration text:
// {"leaderboards": [{"id", "name", "higherIsBetter"}], "achievements": [{"id", "name",
// "description", "points"}]}. False with the reason, storing nothing, when it is malformed.
bool loadPlatformConfig(PlatformStorage& storage, const std::string& jsonText, std::string* why);

// The day (yyyymmdd, UTC) and the week (its Monday as yyyymmdd) of a time.
int64_t dayOf(int64_t unixSeconds);
int64_t weekOf(int64_t unixSeconds);

}  // namespace askew::server
