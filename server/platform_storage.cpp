/*
 * Stores the platform side of the server through SQL: accounts, sign-in tokens, friends,
 * leaderboards, achievements and saved games. A method usually runs its statements in one
 * storage_.inTransaction lambda, passing true when it writes and false when it only reads, and
 * hands the result out through a captured local, so a return inside the lambda only ends that
 * transaction early. Scores are kept once per period, with rank counts moved in the same
 * transaction, and leaderboardPage reads ranks from those counts. The tables from platformSchema
 * must exist before platformSessionsSchema adds its indexes to them.
 */
#include "server/platform_storage.h"

#include <chrono>
#include <limits>
#include <set>
#include <nlohmann/json.hpp>

#include "server/auth.h"
#include "server/storage.h"

namespace askew::server {
namespace {

// NULL reads as 0, which callers use as "not set", as with an unlock time that is missing. Text
// that is not a number makes std::stoll throw, so this is for integer columns only.
int64_t toInt(const std::optional<std::string>& text) {
    return text ? std::stoll(*text) : 0;
}

// NULL reads as the empty text, so a caller that must tell the two apart has to look at the
// optional itself.
std::string toText(const std::optional<std::string>& text) {
    return text.value_or("");
}

// Names in the index key first; accounts, their friends and their saves all lead with
// the account id, so they can be spread by account later.
constexpr const char* kPlatformTables = R"(
CREATE TABLE accounts (
  account_id TEXT PRIMARY KEY, display_name TEXT NOT NULL, name_key TEXT,
  password_hash TEXT NOT NULL, device_secret_hash TEXT NOT NULL,
  friend_code TEXT NOT NULL UNIQUE, created_at BIGINT NOT NULL);
CREATE UNIQUE INDEX accounts_by_name ON accounts (name_key);
CREATE TABLE refresh_tokens (
  token_hash TEXT PRIMARY KEY, account_id TEXT NOT NULL, family TEXT NOT NULL,
  expires_at BIGINT NOT NULL, used BIGINT NOT NULL DEFAULT 0);
CREATE INDEX refresh_tokens_by_family ON refresh_tokens (family);
CREATE TABLE friends (
  account_id TEXT NOT NULL, friend_id TEXT NOT NULL, PRIMARY KEY (account_id, friend_id));
CREATE TABLE platform_leaderboards (
  leaderboard_id TEXT PRIMARY KEY, name TEXT NOT NULL UNIQUE, higher_is_better BIGINT NOT NULL);
CREATE TABLE platform_scores (
  leaderboard_id TEXT NOT NULL, period TEXT NOT NULL, account_id TEXT NOT NULL,
  score BIGINT NOT NULL, stored_at BIGINT NOT NULL,
  PRIMARY KEY (leaderboard_id, period, account_id));
CREATE INDEX platform_scores_by_score ON platform_scores (leaderboard_id, period, score);
CREATE TABLE platform_achievements (
  achievement_id TEXT PRIMARY KEY, name TEXT NOT NULL, description TEXT NOT NULL,
  points BIGINT NOT NULL);
CREATE TABLE account_achievements (
  account_id TEXT NOT NULL, achievement_id TEXT NOT NULL, unlocked_at BIGINT NOT NULL,
  PRIMARY KEY (account_id, achievement_id));
CREATE TABLE saved_games (
  account_id TEXT NOT NULL, name TEXT NOT NULL, version BIGINT NOT NULL, data TEXT NOT NULL,
  played_ms BIGINT NOT NULL, description TEXT NOT NULL, modified_ms BIGINT NOT NULL,
  PRIMARY KEY (account_id, name));
CREATE TABLE saved_games_kept (
  account_id TEXT NOT NULL, name TEXT NOT NULL, kept_id TEXT NOT NULL, version BIGINT NOT NULL,
  data TEXT NOT NULL, played_ms BIGINT NOT NULL, description TEXT NOT NULL,
  modified_ms BIGINT NOT NULL, kept_until BIGINT NOT NULL,
  PRIMARY KEY (account_id, name, kept_id));
)";

// The leaderboards the game reports to, higher is better on each.
constexpr const char* kNamedLeaderboards[] = {
    "RankedModeHighscore", "dailyMostWins",      "weeklyMostWins",      "dailyWinStreak",
    "weeklyWinStreak",     "dailyProWinStreak",  "weeklyProWinStreak",  "AchievementsAchieved",
    "dailyProMostWins",    "weeklyProMostWins"};

// Builds the text that keeps the scores of one period apart from another. For a time on Tuesday 5
// March 2024, daily gives "d20240305" and weekly gives "w20240304", the Monday of that week. The
// letter matters on Mondays, when both dates are the same number. These keys are stored in
// platform_scores, so a changed format would leave existing rows unfound.
std::string periodKey(TimeScope scope, int64_t now) {
    switch (scope) {
        case TimeScope::daily: return "d" + std::to_string(dayOf(now));
        case TimeScope::weekly: return "w" + std::to_string(weekOf(now));
        case TimeScope::allTime: break;
    }
    // All-time ignores the time, which is why callers that want only this period pass 0 for now.
    return "all";
}

// Packs a date into one decimal number, so 5 March 2024 becomes 2024 * 10000 + 3 * 100 + 5 =
// 20240305. Such numbers sort by date, but their difference is not a count of days.
int64_t yyyymmdd(std::chrono::sys_days day) {
    const std::chrono::year_month_day ymd(day);
    return static_cast<int>(ymd.year()) * 10000 + static_cast<int64_t>(unsigned(ymd.month())) * 100 +
           unsigned(ymd.day());
}

// Gives the UTC day that holds the time. Floor rounds towards the past, so -1 falls on 31 December
// 1969, where plain integer division would put it on 1 January 1970.
std::chrono::sys_days dayFloor(int64_t unixSeconds) {
    return std::chrono::floor<std::chrono::days>(std::chrono::sys_seconds(std::chrono::seconds(unixSeconds)));
}

// Reads by position: the query must select account_id, display_name and friend_code in that order.
Account accountRow(const SqlRow& r) {
    return Account{toText(r[0]), toText(r[1]), toText(r[2])};
}

// A device account shows its friend code until it has a name.
std::string shownName(const std::optional<std::string>& name, const std::optional<std::string>& code) {
    // A NULL name and an empty one are treated alike, so either shows as "Player " and the code.
    return name && !name->empty() ? *name : "Player " + toText(code);
}

// Reads by position: version, data, played_ms, description, modified_ms. The name is no column of
// these queries, because the caller already has it. Both saved_games and saved_games_kept are read
// through here, so their selects must keep the same order.
SavedGame savedRow(const std::string& name, const SqlRow& r) {
    return SavedGame{name, toInt(r[0]), toText(r[1]), toInt(r[2]), toText(r[3]), toInt(r[4])};
}

}  // namespace

// Each statement has IF NOT EXISTS, so it can run again on a database that already has these
// objects. The two indexes need refresh_tokens, which platformSchema creates.
std::string platformSessionsSchema() {
    return R"(
CREATE INDEX IF NOT EXISTS refresh_tokens_by_account ON refresh_tokens (account_id, used);
CREATE INDEX IF NOT EXISTS refresh_tokens_by_expiry ON refresh_tokens (expires_at);
CREATE TABLE IF NOT EXISTS sign_in_failures (
  account_id TEXT PRIMARY KEY, failures BIGINT NOT NULL, locked_until BIGINT NOT NULL);
CREATE TABLE IF NOT EXISTS name_fold (fold TEXT NOT NULL);
)";
}

// The SQL is the same for both dialects, so the parameter has no name. Its CREATE statements lack
// IF NOT EXISTS and fail on a database that already has the tables, so it is for a new one.
std::string platformSchema(Dialect) {
    std::string sql = kPlatformTables;
    // The names go into the SQL as plain text without escaping, so a name added to the list must
    // not hold a quote. The 1 marks higher as better.
    for (const char* name : kNamedLeaderboards) {
        // The names are ours and plain letters; they are also the ids.
        sql += std::string("INSERT INTO platform_leaderboards (leaderboard_id, name, "
                           "higher_is_better) VALUES ('") +
               name + "', '" + name + "', 1);\n";
    }
    return sql;
}

// The UTC date as a number: 0 gives 19700101 and 86400 gives 19700102.
int64_t dayOf(int64_t unixSeconds) {
    return yyyymmdd(dayFloor(unixSeconds));
}

// Names a week by the date of its Monday in UTC, so the seven days from Monday to Sunday share one
// number, also across a change of month or year.
int64_t weekOf(int64_t unixSeconds) {
    const std::chrono::sys_days day = dayFloor(unixSeconds);
    // iso_encoding counts Monday as 1 and Sunday as 7, so this gives 0 for Monday and 6 for
    // Sunday. Time 0 is a Thursday: (4 + 6) % 7 = 3, and three days back is 19691229.
    const unsigned sinceMonday = (std::chrono::weekday(day).iso_encoding() + 6) % 7;
    return yyyymmdd(day - std::chrono::days(sinceMonday));
}

// Checks the whole text before it writes anything, so a bad entry leaves the tables as they were.
// On failure it returns false and writes the reason through why, which must not be null. Boards
// and achievements already stored but absent from the text are kept, since the puts only insert or
// update.
bool loadPlatformConfig(PlatformStorage& storage, const std::string& jsonText, std::string* why) {
    using nlohmann::json;
    // With exceptions turned off, bad JSON gives a discarded value that is not an object, so it
    // ends in the same message as a wrong shape.
    const json j = json::parse(jsonText, nullptr, false);
    const auto list = [&](const char* name) -> const json* {
        const auto it = j.find(name);
        return it != j.end() && it->is_array() ? &*it : nullptr;
    };
    const json* boards = j.is_object() ? list("leaderboards") : nullptr;
    const json* achievements = j.is_object() ? list("achievements") : nullptr;
    if (boards == nullptr || achievements == nullptr) {
        *why = "want an object with the arrays leaderboards and achievements";
        return false;
    }
    std::vector<PlatformLeaderboard> b;
    std::vector<AchievementState> a;
    const auto textOf = [](const json& e, const char* name) {
        // The is_object test comes first, so an entry that is a number or a text is refused before
        // any member is looked up. An empty text is refused as well.
        return e.is_object() && e.contains(name) && e[name].is_string() && !e[name].get<std::string>().empty();
    };
    for (const json& e : *boards) {
        // The contains test must stand before the lookup: operator[] on a const json needs the key
        // to be there. A 1 or 0 in place of true or false is refused.
        if (!textOf(e, "id") || !textOf(e, "name") || !e.contains("higherIsBetter") ||
            !e["higherIsBetter"].is_boolean()) {
            *why = "a leaderboard wants id, name (texts) and higherIsBetter (true or false)";
            return false;
        }
        b.push_back(PlatformLeaderboard{e["id"], e["name"], e["higherIsBetter"]});
    }
    for (const json& e : *achievements) {
        // The description may be empty, unlike the id and the name. Points must be written as a
        // whole number: 10 passes, but 10.0 is read as a float and refused.
        if (!textOf(e, "id") || !textOf(e, "name") || !e.contains("description") ||
            !e["description"].is_string() || !e.contains("points") || !e["points"].is_number_integer()) {
            *why = "an achievement wants id, name, description (texts) and points (a whole number)";
            return false;
        }
        // The last two values are the unlocked flag and its time, which belong to an account and
        // are not stored by putAchievement.
        a.push_back(AchievementState{e["id"], e["name"], e["description"], e["points"], false, 0});
    }
    // Each put is a transaction of its own, boards first.
    for (const auto& x : b) storage.putLeaderboard(x);
    for (const auto& x : a) storage.putAchievement(x);
    return true;
}

// Inserts the board or, when the id is known, updates its name and direction. Only a clash on the
// id is handled that way: a name already held by another board breaks the UNIQUE rule and the
// query fails. Scores stored under the id stay as they are.
void PlatformStorage::putLeaderboard(const PlatformLeaderboard& b) {
    storage_.inTransaction(true, [&](SqlConnection& c) {
        c.query(
            "INSERT INTO platform_leaderboards (leaderboard_id, name, higher_is_better) "
            "VALUES ($1, $2, $3) ON CONFLICT (leaderboard_id) DO UPDATE SET name = excluded.name, "
            "higher_is_better = excluded.higher_is_better",
            {b.id, b.name, int64_t{b.higherIsBetter ? 1 : 0}});
    });
}

// Inserts or updates by id. Unlocks refer to the id alone, so a new name, text or number of points
// shows at once for accounts that already have the achievement.
void PlatformStorage::putAchievement(const AchievementState& a) {
    storage_.inTransaction(true, [&](SqlConnection& c) {
        c.query(
            "INSERT INTO platform_achievements (achievement_id, name, description, points) "
            "VALUES ($1, $2, $3, $4) ON CONFLICT (achievement_id) DO UPDATE SET "
            "name = excluded.name, description = excluded.description, points = excluded.points",
            {a.id, a.name, a.description, a.points});
    });
}

// Returns false, with nothing written, when the name key or the friend code is in use. The result
// does not say which of the two it was. The checks and the insert share one write transaction, and
// the unique columns still guard the table beneath them.
bool PlatformStorage::createAccount(const NewAccount& a, int64_t now) {
    bool created = false;
    storage_.inTransaction(true, [&](SqlConnection& c) {
        // An empty name key means an account without a name, which has nothing to clash with.
        if (!a.nameKey.empty() &&
            !c.query("SELECT 1 FROM accounts WHERE name_key = $1", {a.nameKey}).empty())
            return;
        if (!c.query("SELECT 1 FROM accounts WHERE friend_code = $1", {a.friendCode}).empty())
            return;
        const std::vector<SqlParam> params{a.id,           a.displayName,      a.nameKey,
                                           a.passwordHash, a.deviceSecretHash, a.friendCode,
                                           now};
        // A device account has no name key (NULL), so any number of them fit the index.
        c.query("INSERT INTO accounts (account_id, display_name, name_key, password_hash, "
                "device_secret_hash, friend_code, created_at) "
                "VALUES ($1, $2, NULLIF($3, ''), $4, $5, $6, $7)",
                params);
        created = true;
    });
    return created;
}

// Gives no value when the id is unknown.
std::optional<Account> PlatformStorage::account(const std::string& id) {
    std::optional<Account> out;
    storage_.inTransaction(false, [&](SqlConnection& c) {
        const auto rows = c.query(
            "SELECT account_id, display_name, friend_code FROM accounts WHERE account_id = $1",
            {id});
        if (!rows.empty()) out = accountRow(rows[0]);
    });
    return out;
}

// The friend code is compared exactly as given, so the caller must pass it in the form in which
// createAccount stored it. It is UNIQUE, so at most one row comes back.
std::optional<Account> PlatformStorage::accountByFriendCode(const std::string& code) {
    std::optional<Account> out;
    storage_.inTransaction(false, [&](SqlConnection& c) {
        const auto rows = c.query(
            "SELECT account_id, display_name, friend_code FROM accounts WHERE friend_code = $1",
            {code});
        if (!rows.empty()) out = accountRow(rows[0]);
    });
    return out;
}

// The column becomes part of the SQL text, because a column name cannot be bound as a parameter.
// It must therefore be a fixed name of an accounts column chosen in code, while the value to look
// for is bound.
std::optional<LoginRecord> PlatformStorage::login(const char* column, const std::string& value) {
    std::optional<LoginRecord> out;
    storage_.inTransaction(false, [&](SqlConnection& c) {
        const auto rows = c.query(std::string("SELECT account_id, password_hash, device_secret_hash "
                                              "FROM accounts WHERE ") +
                                      column + " = $1",
                                  {value});
        if (!rows.empty()) out = LoginRecord{toText(rows[0][0]), toText(rows[0][1]), toText(rows[0][2])};
    });
    return out;
}

namespace {

// Ends the sessions of an account inside the caller's transaction, so that both changes take
// effect together or not at all. The refresh tokens go, and the device secret is replaced only
// where one is set: an account with an empty hash keeps it empty and does not gain a device
// sign-in. The result is true when the secret was replaced, and says nothing about the tokens.
bool revokeEverything(SqlConnection& c, const std::string& id, const std::string& deviceSecretHash) {
    c.query("DELETE FROM refresh_tokens WHERE account_id = $1", {id});
    return !c.query("UPDATE accounts SET device_secret_hash = $2 "
                    "WHERE account_id = $1 AND device_secret_hash <> '' RETURNING account_id",
                    {id, deviceSecretHash})
                .empty();
}

}  // namespace

// Gives an account its name and password and ends its existing sessions in the same transaction.
// Returns false, with nothing changed, when the name key belongs to another account.
bool PlatformStorage::setCredentials(const std::string& id, const std::string& displayName,
                                     const std::string& nameKey, const std::string& passwordHash,
                                     const std::string& deviceSecretHash) {
    bool done = false;
    storage_.inTransaction(true, [&](SqlConnection& c) {
        const auto owner = c.query("SELECT account_id FROM accounts WHERE name_key = $1", {nameKey});
        // An account may keep its own key, for example to change only its password or the way its
        // name is written.
        if (!owner.empty() && toText(owner[0][0]) != id) return;
        c.query(
            "UPDATE accounts SET display_name = $2, name_key = $3, password_hash = $4 "
            "WHERE account_id = $1",
            {id, displayName, nameKey, passwordHash});
        // The result is not needed here: an account without a device secret has none to replace,
        // and its tokens are removed either way.
        revokeEverything(c, id, deviceSecretHash);
        done = true;
    });
    return done;
}

// True means the device secret is now the given one, so the caller can hand out the new secret.
// False means no secret was replaced, though the refresh tokens are removed all the same.
bool PlatformStorage::signOutEverywhere(const std::string& id, const std::string& deviceSecretHash) {
    bool rotated = false;
    storage_.inTransaction(true, [&](SqlConnection& c) { rotated = revokeEverything(c, id, deviceSecretHash); });
    return rotated;
}

// An account without a row has no counted failures, and the result keeps its default values.
SignInFailures PlatformStorage::signInFailures(const std::string& accountId) {
    SignInFailures out;
    storage_.inTransaction(false, [&](SqlConnection& c) {
        const auto rows = c.query(
            "SELECT failures, locked_until FROM sign_in_failures WHERE account_id = $1", {accountId});
        if (!rows.empty()) out = SignInFailures{toInt(rows[0][0]), toInt(rows[0][1])};
    });
    return out;
}

// Adds one failure and stores the lock that follows from the new count. The callback receives the
// count, 1 on the first failure, and returns the time to lock until. It runs inside the write
// transaction, so it should be quick and must not call back into the storage.
SignInFailures PlatformStorage::addSignInFailure(
    const std::string& accountId, const std::function<int64_t(int64_t)>& lockedUntil) {
    SignInFailures out;
    storage_.inTransaction(true, [&](SqlConnection& c) {
        // One statement both creates the row and raises the count, so two failures at once are
        // both counted, where reading first and writing later could lose one. RETURNING always
        // gives a row here, which is why rows[0] is read without a check.
        const auto rows = c.query(
            "INSERT INTO sign_in_failures (account_id, failures, locked_until) VALUES ($1, 1, 0) "
            "ON CONFLICT (account_id) DO UPDATE SET failures = sign_in_failures.failures + 1 "
            "RETURNING failures",
            {accountId});
        out.failures = toInt(rows[0][0]);
        // The lock is worked out from the count just stored, so the two columns become visible
        // together at commit.
        out.lockedUntil = lockedUntil(out.failures);
        c.query("UPDATE sign_in_failures SET locked_until = $2 WHERE account_id = $1",
                {accountId, out.lockedUntil});
    });
    return out;
}

// Removes the row, so the next failure counts from 1 again and any lock is gone.
void PlatformStorage::clearSignInFailures(const std::string& accountId) {
    storage_.inTransaction(true, [&](SqlConnection& c) {
        c.query("DELETE FROM sign_in_failures WHERE account_id = $1", {accountId});
    });
}

// Rebuilds the name keys when the rule for folding names has changed. The text fold identifies the
// rule and is stored at the end, so a later call with the same text returns 0 at once. The key
// function is applied to the display name, since the old key may have lost what the new rule
// needs. Returns how many accounts lost their key to another one.
int64_t PlatformStorage::refoldNames(const std::string& fold,
                                     const std::function<std::string(const std::string&)>& key) {
    int64_t clashes = 0;
    storage_.inTransaction(true, [&](SqlConnection& c) {
        // The lock lasts until the transaction ends, so of two servers starting together the
        // second waits, then finds the fold stored and does nothing.
        if (c.dialect() == Dialect::postgres) c.query("SELECT pg_advisory_xact_lock(874212)");
        const auto stored = c.query("SELECT fold FROM name_fold");
        if (!stored.empty() && toText(stored[0][0]) == fold) return;
        // Oldest account first, with the id to settle equal times. The order decides who keeps a
        // contested key, so it must be the same on each run. Accounts without a name key are left
        // out and stay NULL.
        const auto named = c.query(
            "SELECT account_id, display_name FROM accounts WHERE name_key IS NOT NULL "
            "ORDER BY created_at, account_id");
        // Cleared first, so the unique index never holds an old key beside a new one.
        c.query("UPDATE accounts SET name_key = NULL WHERE name_key IS NOT NULL");
        std::set<std::string> taken;
        for (const SqlRow& r : named) {
            std::string k = key(toText(r[1]));
            // No name folds to a text holding a newline, so this key is found by no sign-in.
            if (!taken.insert(k).second) {
                // The account id makes the key unique, so the index accepts it. If "Ana" and "ANA"
                // both fold to "ana", the older account gets "ana" and the other gets "ana", a
                // newline and its id.
                k += "\n" + toText(r[0]);
                ++clashes;
            }
            c.query("UPDATE accounts SET name_key = $2 WHERE account_id = $1", {toText(r[0]), k});
        }
        // The table holds a single row, so the old one goes before the new one is written. Both
        // share the transaction with the keys: if anything fails, the old fold stays and the next
        // call starts over.
        c.query("DELETE FROM name_fold");
        c.query("INSERT INTO name_fold (fold) VALUES ($1)", {fold});
    });
    return clashes;
}

// The answer can be out of date as soon as it is given. createAccount and setCredentials check
// again inside their own write transaction, and their result is the one that counts.
bool PlatformStorage::nameTaken(const std::string& nameKey) {
    bool taken = false;
    storage_.inTransaction(false, [&](SqlConnection& c) {
        taken = !c.query("SELECT 1 FROM accounts WHERE name_key = $1", {nameKey}).empty();
    });
    return taken;
}

// Starts a session: a new token that leads its own family. Tokens that replace it later join the
// same family through rotateRefreshToken.
void PlatformStorage::addRefreshToken(const std::string& tokenHash, const std::string& accountId,
                                      const std::string& family, int64_t expires, int64_t now) {
    storage_.inTransaction(true, [&](SqlConnection& c) {
        // Clears expired tokens of all accounts, not just this one. The index on expires_at keeps
        // this cheap.
        c.query("DELETE FROM refresh_tokens WHERE expires_at <= $1", {now});
        // One unused token per family: the account's sessions, newest first.
        const auto sessions = c.query(
            "SELECT family FROM refresh_tokens WHERE account_id = $1 AND used = 0 "
            "ORDER BY expires_at DESC, family",
            {accountId});
        // Starts at kMaxSessions - 1 to leave room for the session added below. With a limit of 5,
        // indexes 0 to 3 stay and the rest go, so the new one is the fifth. Deleting by family
        // also removes the used tokens of that session.
        for (std::size_t i = kMaxSessions - 1; i < sessions.size(); ++i)
            c.query("DELETE FROM refresh_tokens WHERE family = $1", {toText(sessions[i][0])});
        c.query(
            "INSERT INTO refresh_tokens (token_hash, account_id, family, expires_at) "
            "VALUES ($1, $2, $3, $4)",
            {tokenHash, accountId, family, expires});
    });
}

// Trades a refresh token for its successor, once. A used token that comes back is either a client
// repeating a request whose answer it missed, or a sign that two parties hold the token. An
// unknown hash leaves the result at its default values.
Rotation PlatformStorage::rotateRefreshToken(const std::string& tokenHash,
                                             const std::string& nextHash, int64_t nextExpires,
                                             int64_t now, int64_t graceSeconds) {
    Rotation out;
    storage_.inTransaction(true, [&](SqlConnection& c) {
        // Locks the row, so that of two requests with the same token the second waits and then
        // sees it as used, instead of both making a successor. SQLite has no FOR UPDATE and relies
        // on its write lock.
        const std::string lock = c.dialect() == Dialect::postgres ? " FOR UPDATE" : "";
        const auto rows = c.query(
            "SELECT account_id, family, expires_at, used FROM refresh_tokens WHERE token_hash = $1" +
                lock,
            {tokenHash});
        if (rows.empty()) return;
        const std::string family = toText(rows[0][1]);
        // `used` holds when the token was used (1 in rows from before that was kept).
        const int64_t usedAt = toInt(rows[0][3]);
        // This test stands before the one for expiry, so a used token that comes back is treated
        // as reuse even when its time has run out.
        if (usedAt != 0) {
            // The successor is found by nextHash, so the caller must arrive at the same nextHash
            // for the same token each time. A random one would make an honest repeat look like
            // reuse.
            const bool successorStands =
                !c.query("SELECT 1 FROM refresh_tokens WHERE token_hash = $1 AND family = $2",
                         {nextHash, family})
                     .empty();
            // With a grace of 30 seconds, a token used at 1000 may be repeated up to 1029, while
            // at 1030 it counts as reuse. A row with used = 1 lies far in the past and falls
            // outside any ordinary grace.
            if (now - usedAt < graceSeconds && successorStands) {
                out = Rotation{RefreshOutcome::repeated, toText(rows[0][0]), usedAt};
                return;
            }
            // The whole family goes, its newest token included, so whoever holds that one has to
            // sign in again.
            c.query("DELETE FROM refresh_tokens WHERE family = $1", {family});
            out.outcome = RefreshOutcome::reused;
            return;
        }
        // A token is expired from the very second it names, the same limit by which
        // addRefreshToken deletes.
        if (toInt(rows[0][2]) <= now) {
            out.outcome = RefreshOutcome::expired;
            return;
        }
        // Set before the insert, which takes the account id from it.
        out = Rotation{RefreshOutcome::rotated, toText(rows[0][0]), now};
        // Marked as used rather than deleted, because the row is what lets a later repeat or reuse
        // be recognised.
        c.query("UPDATE refresh_tokens SET used = $2 WHERE token_hash = $1", {tokenHash, now});
        c.query(
            "INSERT INTO refresh_tokens (token_hash, account_id, family, expires_at) "
            "VALUES ($1, $2, $3, $4)",
            {nextHash, out.accountId, family, nextExpires});
        const auto used = c.query(
            "SELECT token_hash FROM refresh_tokens WHERE family = $1 AND used <> 0 "
            "ORDER BY used DESC, token_hash",
            {family});
        // Keeps the latest kKeptUsedTokens used tokens of the family, so a session that is
        // refreshed for months does not grow without end. A token dropped here is unknown from
        // then on and no longer revokes its family.
        for (std::size_t i = kKeptUsedTokens; i < used.size(); ++i)
            c.query("DELETE FROM refresh_tokens WHERE token_hash = $1", {toText(used[i][0])});
    });
    // A reuse revokes the family for good, so its deletion is committed above.
    return out;
}

// Signs out one session. Any token of the family will do, a used one too, but it must belong to
// the given account. Otherwise nothing is deleted and the result is false.
bool PlatformStorage::revokeRefreshFamily(const std::string& tokenHash,
                                          const std::string& accountId) {
    bool revoked = false;
    storage_.inTransaction(true, [&](SqlConnection& c) {
        const auto rows = c.query(
            "SELECT family FROM refresh_tokens WHERE token_hash = $1 AND account_id = $2",
            {tokenHash, accountId});
        if (rows.empty()) return;
        c.query("DELETE FROM refresh_tokens WHERE family = $1", {toText(rows[0][0])});
        revoked = true;
    });
    return revoked;
}

// A friendship is two rows, one for each direction, so that the friends of an account can be read
// by its own id alone. Both are written in one transaction. Returns true when at least one row was
// new.
bool PlatformStorage::addFriend(const std::string& a, const std::string& b) {
    bool added = false;
    storage_.inTransaction(true, [&](SqlConnection& c) {
        for (const auto& [from, to] : {std::pair{a, b}, std::pair{b, a}}) {
            // The query stands to the left of ||, so it runs for both directions. With added
            // first, a success in the first round would skip the second insert and leave half a
            // friendship.
            added = !c.query("INSERT INTO friends (account_id, friend_id) VALUES ($1, $2) "
                             "ON CONFLICT DO NOTHING RETURNING friend_id",
                             {from, to})
                         .empty() ||
                    added;
        }
    });
    return added;
}

// Asks for a friendship, or completes it when the other side has already asked. A row in
// friend_requests is stored under the account that was asked, with the asking one as requester_id.
PlatformStorage::FriendRequest PlatformStorage::requestFriend(const std::string& from,
                                                              const std::string& to, int64_t now) {
    FriendRequest outcome = FriendRequest::requested;
    storage_.inTransaction(true, [&](SqlConnection& c) {
        if (!c.query("SELECT 1 FROM friends WHERE account_id = $1 AND friend_id = $2", {from, to}).empty()) {
            outcome = FriendRequest::alreadyFriends;
            return;
        }
        // Looks for a request in the opposite direction, made by to and waiting at from, and takes
        // it away in the same step. If A has asked B and B now asks A, A's request is consumed
        // here and the two become friends without a separate acceptance.
        const bool asked = !c.query("DELETE FROM friend_requests WHERE account_id = $1 AND "
                                    "requester_id = $2 RETURNING requester_id",
                                    {from, to})
                                .empty();
        if (!asked) {
            // A row that conflicts is left as it stands, and the outcome is still requested.
            c.query("INSERT INTO friend_requests (account_id, requester_id, requested_at) "
                    "VALUES ($1, $2, $3) ON CONFLICT DO NOTHING",
                    {to, from, now});
            return;
        }
        for (const auto& [a, b] : {std::pair{from, to}, std::pair{to, from}})
            c.query("INSERT INTO friends (account_id, friend_id) VALUES ($1, $2) ON CONFLICT DO NOTHING",
                    {a, b});
        outcome = FriendRequest::becameFriends;
    });
    return outcome;
}

// Lists the accounts that have asked this one, oldest request first. Requests this account has
// sent are not included. The join leaves out a requester whose account row is gone.
std::vector<Account> PlatformStorage::friendRequests(const std::string& id) {
    std::vector<Account> out;
    storage_.inTransaction(false, [&](SqlConnection& c) {
        for (const SqlRow& r : c.query(
                 "SELECT a.account_id, a.display_name, a.friend_code FROM friend_requests q "
                 "JOIN accounts a ON a.account_id = q.requester_id WHERE q.account_id = $1 "
                 "ORDER BY q.requested_at, a.account_id",
                 {id}))
            out.push_back(accountRow(r));
    });
    return out;
}

// Removes all ties between two accounts: the friendship and any open request, in both directions.
// It therefore also serves to decline or withdraw a request. Returns true when any row was
// deleted.
bool PlatformStorage::removeFriend(const std::string& a, const std::string& b) {
    bool removed = false;
    storage_.inTransaction(true, [&](SqlConnection& c) {
        for (const auto& [x, y] : {std::pair{a, b}, std::pair{b, a}}) {
            // As in addFriend, the query must stay to the left of || so that each deletion runs
            // whatever the ones before it found.
            removed = !c.query("DELETE FROM friends WHERE account_id = $1 AND friend_id = $2 "
                               "RETURNING friend_id",
                               {x, y})
                           .empty() ||
                      removed;
            removed = !c.query("DELETE FROM friend_requests WHERE account_id = $1 AND "
                               "requester_id = $2 RETURNING requester_id",
                               {x, y})
                           .empty() ||
                      removed;
        }
    });
    return removed;
}

// Sorted by name, with the account id to settle equal names so that the order stays the same
// between calls.
std::vector<Account> PlatformStorage::friends(const std::string& id) {
    std::vector<Account> out;
    storage_.inTransaction(false, [&](SqlConnection& c) {
        for (const SqlRow& r : c.query(
                 "SELECT a.account_id, a.display_name, a.friend_code FROM friends f "
                 "JOIN accounts a ON a.account_id = f.friend_id WHERE f.account_id = $1 "
                 "ORDER BY a.display_name, a.account_id",
                 {id}))
            out.push_back(accountRow(r));
    });
    return out;
}

std::vector<PlatformLeaderboard> PlatformStorage::leaderboards() {
    std::vector<PlatformLeaderboard> out;
    storage_.inTransaction(false, [&](SqlConnection& c) {
        for (const SqlRow& r : c.query("SELECT leaderboard_id, name, higher_is_better "
                                       "FROM platform_leaderboards ORDER BY leaderboard_id"))
            out.push_back(PlatformLeaderboard{toText(r[0]), toText(r[1]), toInt(r[2]) != 0});
    });
    return out;
}

// Maps leaderboard ids to the all-time scores of one account. A board without a score has no
// entry, so a missing key is not the same as a score of 0.
std::map<std::string, int64_t> PlatformStorage::bestsOf(const std::string& accountId) {
    std::map<std::string, int64_t> out;
    storage_.inTransaction(false, [&](SqlConnection& c) {
        for (const SqlRow& r : c.query("SELECT leaderboard_id, score FROM platform_scores "
                                       "WHERE account_id = $1 AND period = $2",
                                       {accountId, periodKey(TimeScope::allTime, 0)}))
            out[toText(r[0])] = toInt(r[1]);
    });
    return out;
}

// Accepts an id or a name. One text may be the id of one board and the name of another, and the
// sort then puts the match by id first.
std::optional<PlatformLeaderboard> PlatformStorage::leaderboard(const std::string& idOrName) {
    std::optional<PlatformLeaderboard> out;
    storage_.inTransaction(false, [&](SqlConnection& c) {
        const auto rows = c.query(
            "SELECT leaderboard_id, name, higher_is_better FROM platform_leaderboards "
            "WHERE leaderboard_id = $1 OR name = $1 ORDER BY leaderboard_id = $1 DESC LIMIT 1",
            {idOrName});
        if (!rows.empty())
            out = PlatformLeaderboard{toText(rows[0][0]), toText(rows[0][1]), toInt(rows[0][2]) != 0};
    });
    return out;
}

// Records a score for all time, the week and the day, each of which keeps its own best. Returns
// whether the all-time best moved, which is also true for a first score. A new best for the day
// alone returns false.
bool PlatformStorage::reportScore(const PlatformLeaderboard& board, const std::string& accountId,
                                  int64_t score, int64_t now) {
    bool best = false;
    storage_.inTransaction(true, [&](SqlConnection& c) {
        RankCounts counts;
        // Each report takes the three rows in this same order, so two reports for one account on
        // one board do not lock them crosswise and block each other.
        for (const TimeScope scope : {TimeScope::allTime, TimeScope::weekly, TimeScope::daily}) {
            const std::string period = periodKey(scope, now);
            const std::vector<SqlParam> key{board.id, period, accountId};
            // Tries the insert first: a returned row means this is the first score of the account
            // in the period. No row means one exists already, and it is then compared below.
            bool moved = !c.query("INSERT INTO platform_scores (leaderboard_id, period, account_id, "
                                  "score, stored_at) VALUES ($1, $2, $3, $4, $5) "
                                  "ON CONFLICT DO NOTHING RETURNING score",
                                  {board.id, period, accountId, score, now})
                              .empty();
            if (moved) {
                counts.add(kPlatformRankClient, board.id, period, score, 1);
            } else {
                // The row is there: locked, so a report of another process waits for this
                // one and its counts move from the score this one leaves.
                const int64_t was = toInt(
                    c.query(std::string("SELECT score FROM platform_scores WHERE leaderboard_id = $1 "
                                        "AND period = $2 AND account_id = $3") +
                                (c.dialect() == Dialect::postgres ? " FOR UPDATE" : ""),
                            key)[0][0]);
                // An equal score does not count as better, so the row keeps its old stored_at and
                // with it its place among ties.
                moved = board.higherIsBetter ? score > was : score < was;
                if (moved) {
                    c.query("UPDATE platform_scores SET score = $4, stored_at = $5 "
                            "WHERE leaderboard_id = $1 AND period = $2 AND account_id = $3",
                            {board.id, period, accountId, score, now});
                    // The account leaves its old score and joins the new one, so the total stays
                    // the same. Going from 50 to 70 takes one from the count at 50 and adds one at
                    // 70.
                    counts.add(kPlatformRankClient, board.id, period, was, -1);
                    counts.add(kPlatformRankClient, board.id, period, score, 1);
                }
            }
            if (scope == TimeScope::allTime) best = moved;
        }
        // Written in the same transaction as the scores, so the counts that leaderboardPage reads
        // agree with the rows.
        counts.flush(c);
    });
    return best;
}

// Gives no value when the account has no score on the board. It wants the id of the board, not its
// name.
std::optional<int64_t> PlatformStorage::allTimeScore(const std::string& leaderboardId,
                                                     const std::string& accountId) {
    std::optional<int64_t> score;
    storage_.inTransaction(false, [&](SqlConnection& c) {
        const auto rows = c.query("SELECT score FROM platform_scores WHERE leaderboard_id = $1 AND "
                                  "period = $2 AND account_id = $3",
                                  {leaderboardId, periodKey(TimeScope::allTime, 0), accountId});
        if (!rows.empty()) score = toInt(rows[0][0]);
    });
    return score;
}

std::optional<int64_t> PlatformStorage::checkedBestRank(const std::string& accountId) {
    std::optional<int64_t> best;
    storage_.inTransaction(false, [&](SqlConnection& c) {
        // MAX without GROUP BY returns one row even when nothing matches, and its value is then
        // NULL. That is why the value itself is tested below, and a negative rank is treated as no
        // rank too.
        const auto rows =
            c.query("SELECT MAX(best_rank) FROM ranked_ranks WHERE user_id = $1", {accountId});
        if (!rows.empty() && rows[0][0] && toInt(rows[0][0]) >= 0) best = toInt(rows[0][0]);
    });
    return best;
}

// Builds one page of a board, its total and the viewer's own place. Ranks count from 1 and no two
// rows share one: equal scores are ordered by stored_at, then by account id. The listing and the
// viewer's rank must use the same order, or the viewer would see two different ranks. An unknown
// board gives the default page.
LeaderboardPage PlatformStorage::leaderboardPage(const LeaderboardPageQuery& q) {
    LeaderboardPage page;
    const auto board = leaderboard(q.leaderboardId);
    if (!board) return page;
    const std::string dir = board->higherIsBetter ? "DESC" : "ASC";
    const std::string period = periodKey(q.timeScope, q.now);
    // The shared part of the queries below, with $1 as the board, $2 as the period and $3 as the
    // viewer. Further parameters are added after these three. A friends board includes the viewer
    // as well as the friends.
    const std::string from =
        " FROM platform_scores s JOIN accounts a ON a.account_id = s.account_id "
        "WHERE s.leaderboard_id = $1 AND s.period = $2" +
        // Every query binds the viewer ($3), so the global one names it too.
        std::string(q.friendsOnly ? " AND (s.account_id = $3 OR s.account_id IN "
                                    "(SELECT friend_id FROM friends WHERE account_id = $3))"
                                  : " AND CAST($3 AS TEXT) IS NOT NULL");
    const std::vector<SqlParam> base{board->id, period, q.viewer};
    storage_.inTransaction(false, [&](SqlConnection& c) {
        // A friends board is as long as the friends list; the global one is summed from the
        // rank counts.
        page.total = q.friendsOnly ? toInt(c.query("SELECT COUNT(*)" + from, base)[0][0])
                                   : rankedRows(c, kPlatformRankClient, board->id, period);
        // Starting one past the last row is allowed and gives an empty page, so a reader can page
        // on until nothing is left. With 10 rows, 11 is empty and 12 is past the end, where the
        // player entry is not filled either.
        if (q.start > page.total + 1) {
            page.pastEnd = true;
            return;
        }
        int64_t rank = q.start;
        const auto add = [&](const std::vector<SqlRow>& rows) {
            for (const SqlRow& r : rows)
                page.entries.push_back(LeaderboardEntry{rank++, toText(r[0]), shownName(r[1], r[2]), toInt(r[3])});
        };
        const std::string columns = "SELECT s.account_id, a.display_name, a.friend_code, s.score";
        // Must match the order scoreAtRank assumes and the rule in earlierTie below.
        const std::string order = " ORDER BY s.score " + dir + ", s.stored_at, s.account_id";
        if (q.friendsOnly) {
            // As long as the friends list: an offset over it is cheap.
            std::vector<SqlParam> params = base;
            params.push_back(q.count);
            params.push_back(q.start - 1);
            add(c.query(columns + from + order + " LIMIT $4 OFFSET $5", params));
        } else if (const auto seek = scoreAtRank(c, kPlatformRankClient, board->id, period, q.start,
                                                 board->higherIsBetter)) {
            // A deep page starts at the score the counts name: only its ties are stepped over,
            // then the rows after it follow in index order.
            std::vector<SqlParam> params = base;
            params.push_back(seek->score);
            params.push_back(q.count);
            // before is the number of rows ahead of that score. With scores 90, 80, 80, 80, 70 and
            // start 3, the score is 80 and before is 1, so the offset is 3 - 1 - 1 = 1 and the
            // page opens at the second 80.
            params.push_back(q.start - 1 - seek->before);
            add(c.query(columns + from + " AND s.score = $4" + order + " LIMIT $5 OFFSET $6", params));
            // The ties may not fill the page. With a count of 3 in that example, the two remaining
            // 80s take ranks 3 and 4, and one row is still wanted.
            const int64_t rest = q.count - static_cast<int64_t>(page.entries.size());
            if (rest > 0) {
                // Keeps the three base values and the score, and drops the old limit and offset,
                // so that rest is bound as $5. The rank goes on counting from the rows already
                // added.
                params.resize(base.size() + 1);
                params.push_back(rest);
                add(c.query(columns + from + " AND s.score " + (board->higherIsBetter ? "<" : ">") +
                                " $4" + order + " LIMIT $5",
                            params));
            }
        }
        const auto mine = c.query(
            "SELECT s.score, s.stored_at, a.display_name, a.friend_code" + from +
                " AND s.account_id = $3",
            base);
        // A viewer without a score in this period gets the page without a player entry.
        if (mine.empty()) return;
        const int64_t score = toInt(mine[0][0]);
        std::vector<SqlParam> ahead = base;
        ahead.push_back(score);
        ahead.push_back(toInt(mine[0][1]));
        // Equal scores rank by when they were stored, then by account.
        const std::string earlierTie =
            "s.score = $4 AND (s.stored_at < $5 OR (s.stored_at = $5 AND s.account_id < $3))";
        int64_t before = 0;
        if (q.friendsOnly) {
            before = toInt(c.query("SELECT COUNT(*)" + from + " AND (s.score " +
                                       (board->higherIsBetter ? ">" : "<") + " $4 OR (" +
                                       earlierTie + "))",
                                   ahead)[0][0]);
        } else {
            // At the end of the int64 range no score can be better, and score + 1 or score - 1
            // below would overflow. The count of better rows is then simply 0.
            const bool top = board->higherIsBetter ? score == std::numeric_limits<int64_t>::max()
                                                   : score == std::numeric_limits<int64_t>::min();
            // The counts answer "at least as good", so asking one step further gives the rows that
            // are strictly better. For a score of 80 this asks for 81 and up, or for 79 and down
            // where lower is better.
            if (!top)
                before = rowsAtLeastAsGood(c, kPlatformRankClient, board->id, period,
                                           board->higherIsBetter ? score + 1 : score - 1,
                                           board->higherIsBetter);
            // Adds the ties that were stored earlier, which the counts cannot tell apart. Only
            // rows with this very score are looked at.
            before += toInt(c.query("SELECT COUNT(*) FROM platform_scores s WHERE "
                                    "s.leaderboard_id = $1 AND s.period = $2 AND " + earlierTie,
                                    ahead)[0][0]);
        }
        // The rank is one more than the number of rows ahead, so the leader gets 1.
        page.player = LeaderboardEntry{before + 1, q.viewer, shownName(mine[0][2], mine[0][3]), score};
    });
    return page;
}

// Lists the defined achievements with the state of one account. The LEFT JOIN keeps those not
// unlocked: their time is NULL, which gives false and 0. The account must be tested in the ON
// part, because in a WHERE it would drop these rows.
std::vector<AchievementState> PlatformStorage::achievements(const std::string& accountId) {
    std::vector<AchievementState> out;
    storage_.inTransaction(false, [&](SqlConnection& c) {
        for (const SqlRow& r : c.query(
                 "SELECT p.achievement_id, p.name, p.description, p.points, u.unlocked_at "
                 "FROM platform_achievements p LEFT JOIN account_achievements u "
                 "ON u.achievement_id = p.achievement_id AND u.account_id = $1 "
                 "ORDER BY p.achievement_id",
                 {accountId}))
            out.push_back(AchievementState{toText(r[0]), toText(r[1]), toText(r[2]), toInt(r[3]),
                                           r[4].has_value(), toInt(r[4])});
    });
    return out;
}

// Unlocks an achievement and reports the account's new total as a score. A repeated unlock stops
// at the first line, so the total is reported only when it has grown. The count is taken after the
// unlock is stored and so includes it: the third unlock reports 3. A missing board skips the
// report but still returns true.
bool PlatformStorage::unlockAndCount(const std::string& accountId, const std::string& id,
                                     int64_t now) {
    if (!unlockAchievement(accountId, id, now)) return false;
    if (const auto board = leaderboard(kAchievementsBoard)) {
        int64_t unlocked = 0;
        for (const AchievementState& a : achievements(accountId)) unlocked += a.unlocked ? 1 : 0;
        reportScore(*board, accountId, unlocked, now);
    }
    return true;
}

// Tells whether the achievement is defined. unlockAchievement does not check this itself.
bool PlatformStorage::hasAchievement(const std::string& id) {
    bool found = false;
    storage_.inTransaction(false, [&](SqlConnection& c) {
        found = !c.query("SELECT 1 FROM platform_achievements WHERE achievement_id = $1", {id})
                     .empty();
    });
    return found;
}

// Returns true only for the first unlock. A later one conflicts with the primary key, returns no
// row and leaves the original time in place.
bool PlatformStorage::unlockAchievement(const std::string& accountId, const std::string& id,
                                        int64_t now) {
    bool unlocked = false;
    storage_.inTransaction(true, [&](SqlConnection& c) {
        unlocked = !c.query("INSERT INTO account_achievements (account_id, achievement_id, "
                            "unlocked_at) VALUES ($1, $2, $3) ON CONFLICT DO NOTHING "
                            "RETURNING achievement_id",
                            {accountId, id, now})
                        .empty();
    });
    return unlocked;
}

// With no row, the result holds the name and otherwise its default values, so the caller gets a
// SavedGame in either case.
SavedGame PlatformStorage::savedGame(const std::string& accountId, const std::string& name) {
    SavedGame out;
    out.name = name;
    storage_.inTransaction(false, [&](SqlConnection& c) {
        const auto rows = c.query(
            "SELECT version, data, played_ms, description, modified_ms FROM saved_games "
            "WHERE account_id = $1 AND name = $2",
            {accountId, name});
        if (!rows.empty()) out = savedRow(name, rows[0]);
    });
    return out;
}

// Stores a new version of a save and settles the conflict when another device has saved in
// between. baseVersion is the version the client started from. The side that loses a conflict is
// not thrown away but kept for keepSeconds, where keptVersions can find it. A commit beyond the
// quota is refused before anything is written.
CommitResult PlatformStorage::commitSavedGame(const std::string& accountId, const SavedGame& game,
                                              int64_t baseVersion, int64_t now,
                                              int64_t keepSeconds, const SaveQuota& quota) {
    CommitResult result;
    storage_.inTransaction(true, [&](SqlConnection& c) {
        // Two commits of one account wait for each other here (SQLite's write lock does the
        // same), also when neither finds a row yet, so the quota holds for both.
        if (c.dialect() == Dialect::postgres)
            c.query("SELECT pg_advisory_xact_lock(hashtext($1))", {"saves/" + accountId});
        // Counts the other saves only, since this one is about to be replaced and its old size
        // must not count. Kept versions are not part of the quota.
        const auto others = c.query(
            "SELECT COUNT(*), COALESCE(SUM(LENGTH(data)), 0) FROM saved_games "
            "WHERE account_id = $1 AND name <> $2",
            {accountId, game.name});
        if (toInt(others[0][0]) >= quota.saves) {
            // At the limit only a new name is refused. With a quota of 3 and three other saves, a
            // fourth name fails, but an account that already holds the save may go on writing to
            // it.
            const bool exists = !c.query("SELECT 1 FROM saved_games WHERE account_id = $1 AND name = $2",
                                         {accountId, game.name})
                                     .empty();
            if (!exists) {
                result.outcome = CommitOutcome::tooManySaves;
                return;
            }
        }
        if (toInt(others[0][1]) + static_cast<int64_t>(game.data.size()) > quota.bytes) {
            result.outcome = CommitOutcome::tooManyBytes;
            return;
        }
        // Removes expired kept versions of the whole account. keptVersions uses the matching
        // limit, so a version is still listed in the second kept_until names.
        c.query("DELETE FROM saved_games_kept WHERE account_id = $1 AND kept_until < $2",
                {accountId, now});
        const auto rows = c.query(
            "SELECT version, data, played_ms, description, modified_ms FROM saved_games "
            "WHERE account_id = $1 AND name = $2",
            {accountId, game.name});
        SavedGame current;
        if (!rows.empty()) current = savedRow(game.name, rows[0]);
        // Puts one side of a conflict away under a random id, as one save can have several. It
        // then trims this save to the kKeptVersionsPerSave rows that last longest, in the same
        // order keptVersions lists them.
        const auto keep = [&](const SavedGame& g, int64_t version) {
            c.query(
                "INSERT INTO saved_games_kept (account_id, name, kept_id, version, data, "
                "played_ms, description, modified_ms, kept_until) "
                "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)",
                {accountId, game.name, randomHex(8), version, g.data, g.playedTimeMillis,
                 g.description, g.modifiedTime, now + keepSeconds});
            c.query(
                "DELETE FROM saved_games_kept WHERE account_id = $1 AND name = $2 AND kept_id NOT IN "
                "(SELECT kept_id FROM saved_games_kept WHERE account_id = $1 AND name = $2 "
                "ORDER BY kept_until DESC, kept_id LIMIT $3)",
                {accountId, game.name, kKeptVersionsPerSave});
        };
        // Version 0 means there is no stored save, so nothing can conflict. Otherwise any
        // difference counts: a client that started from 5 while 7 is stored has missed a change.
        const bool conflict = current.version != 0 && current.version != baseVersion;
        // The side with more play time wins. Equal times go to the incoming save, because only a
        // strictly longer stored one stops it.
        if (conflict && current.playedTimeMillis > game.playedTimeMillis) {
            // The refused save never became a version, so it is kept with 0. The client gets the
            // number of the stored version in the result, to load it and build on it.
            keep(game, 0);
            result = CommitResult{CommitOutcome::lostConflict, current.version};
            return;
        }
        if (conflict) keep(current, current.version);
        // The number goes up from the stored version, not from baseVersion. In the example above
        // the incoming save becomes 8, so the client that wrote 7 will notice it on its next
        // commit.
        result = CommitResult{conflict ? CommitOutcome::wonConflict : CommitOutcome::committed,
                              current.version + 1};
        c.query(
            "INSERT INTO saved_games (account_id, name, version, data, played_ms, description, "
            "modified_ms) VALUES ($1, $2, $3, $4, $5, $6, $7) "
            "ON CONFLICT (account_id, name) DO UPDATE SET version = excluded.version, "
            "data = excluded.data, played_ms = excluded.played_ms, "
            "description = excluded.description, modified_ms = excluded.modified_ms",
            {accountId, game.name, result.version, game.data, game.playedTimeMillis,
             game.description, game.modifiedTime});
    });
    return result;
}

// Removes the current save only. Its kept versions stay until they expire, and a later commit
// under the same name starts without a stored version and so without a conflict.
bool PlatformStorage::deleteSavedGame(const std::string& accountId, const std::string& name) {
    bool deleted = false;
    storage_.inTransaction(true, [&](SqlConnection& c) {
        deleted = !c.query("DELETE FROM saved_games WHERE account_id = $1 AND name = $2 "
                           "RETURNING name",
                           {accountId, name})
                       .empty();
    });
    return deleted;
}

std::vector<std::string> PlatformStorage::savedGameNames(const std::string& accountId) {
    std::vector<std::string> out;
    storage_.inTransaction(false, [&](SqlConnection& c) {
        for (const SqlRow& r :
             c.query("SELECT name FROM saved_games WHERE account_id = $1 ORDER BY name", {accountId}))
            out.push_back(toText(r[0]));
    });
    return out;
}

// Lists what lost a conflict and has not yet expired, longest lasting first. Version 0 marks an
// incoming save that was refused, while another number is a stored version that was replaced.
// Expired rows are skipped here and deleted by the next commit that passes the quota.
std::vector<SavedGame> PlatformStorage::keptVersions(const std::string& accountId,
                                                     const std::string& name, int64_t now) {
    std::vector<SavedGame> out;
    storage_.inTransaction(false, [&](SqlConnection& c) {
        for (const SqlRow& r : c.query(
                 "SELECT version, data, played_ms, description, modified_ms FROM saved_games_kept "
                 "WHERE account_id = $1 AND name = $2 AND kept_until >= $3 "
                 "ORDER BY kept_until DESC, kept_id",
                 {accountId, name, now}))
            out.push_back(savedRow(name, r));
    });
    return out;
}

}  // namespace askew::server
