#include "server/storage.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <limits>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "server/operations.h"
#include "server/platform_storage.h"

namespace askew::server {
namespace {

int64_t nowMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

int64_t toInt(const std::optional<std::string>& text) {
    return text ? std::stoll(*text) : 0;
}

std::string toText(const std::optional<std::string>& text) {
    return text.value_or("");
}

// Every table that grows with play leads its key with the game id and the leaderboard
// family, so it can be distributed by game id later; pools, identities and topics are small
// tables every node may hold whole.
std::string schemaV1(Dialect d) {
    // SQLite numbers the queue itself when seq is the row id (one SQLite file is never
    // spread over machines).
    const std::string queueSeq =
        d == Dialect::postgres ? "seq BIGSERIAL" : "seq INTEGER PRIMARY KEY AUTOINCREMENT";
    const std::string queueKey =
        std::string(d == Dialect::postgres ? "PRIMARY KEY (game_id, leaderboard_family, seq), "
                                           : "") +
        "UNIQUE (game_id, leaderboard_family, message_id)";
    return R"(
CREATE TABLE identity_pools (pool_id TEXT PRIMARY KEY);
CREATE TABLE identities (
  pool_id TEXT NOT NULL, identity_id TEXT NOT NULL, secret_hash TEXT NOT NULL,
  created_at BIGINT NOT NULL, PRIMARY KEY (pool_id, identity_id));
CREATE TABLE topics (name TEXT PRIMARY KEY, arn TEXT NOT NULL UNIQUE);
CREATE TABLE games (
  game_id TEXT NOT NULL, client_id TEXT NOT NULL, families TEXT NOT NULL,
  PRIMARY KEY (game_id, client_id));
CREATE TABLE score_queue (
  )" + queueSeq + R"( NOT NULL, game_id TEXT NOT NULL, leaderboard_family TEXT NOT NULL,
  message_id TEXT NOT NULL, client_id TEXT NOT NULL, body TEXT NOT NULL,
  received_at BIGINT NOT NULL, )" + queueKey + R"();
CREATE TABLE scores (
  game_id TEXT NOT NULL, leaderboard_family_combined_id TEXT NOT NULL, client_id TEXT NOT NULL,
  user_id TEXT NOT NULL, entry_id TEXT NOT NULL, user_name TEXT NOT NULL,
  provider TEXT NOT NULL, score BIGINT NOT NULL, is_deleted BIGINT NOT NULL DEFAULT 0,
  stored_at BIGINT NOT NULL,
  PRIMARY KEY (game_id, leaderboard_family_combined_id, client_id, user_id, entry_id));
CREATE INDEX scores_by_score ON scores
  (game_id, leaderboard_family_combined_id, client_id, score, user_id, entry_id);
)";
}

// The score index also carries is_deleted, so counting the rows ahead of a score (the
// player's rank) reads the index alone.
constexpr const char* kCoveringScoreIndex = R"(
DROP INDEX scores_by_score;
CREATE INDEX scores_by_score ON scores
  (game_id, leaderboard_family_combined_id, client_id, score, user_id, entry_id, is_deleted);
)";

constexpr int kRankLevels = 4;

// A player's rank without counting every row ahead: live score rows counted per score
// (level 0) and per block of 2^8, 2^16 and 2^24 scores (levels 1-3), kept with the rows.
// The rows ahead of a score are then the sum of at most 256 counts on each level. Filled
// from the rows already stored.
// Counts the rows of `source`, a query of (game_id, leaderboard_family_combined_id,
// client_id, score) rows, into score_counts.
std::string rankCountsFill(const std::string& source) {
    std::string sql;
    for (int level = 0; level < kRankLevels; ++level) {
        const std::string bucket = "score >> " + std::to_string(8 * level);
        sql += "INSERT INTO score_counts SELECT game_id, leaderboard_family_combined_id, "
               "client_id, " + std::to_string(level) + ", " + bucket + ", COUNT(*) FROM (" +
               source + ") AS counted GROUP BY game_id, leaderboard_family_combined_id, "
               "client_id, " + bucket + ";\n";
    }
    return sql;
}

std::string rankCountsSchema() {
    return R"(
CREATE TABLE score_counts (
  game_id TEXT NOT NULL, leaderboard_family_combined_id TEXT NOT NULL, client_id TEXT NOT NULL,
  level BIGINT NOT NULL, bucket BIGINT NOT NULL, live_rows BIGINT NOT NULL,
  PRIMARY KEY (game_id, leaderboard_family_combined_id, client_id, level, bucket));
)" + rankCountsFill("SELECT game_id, leaderboard_family_combined_id, client_id, score FROM scores "
                    "WHERE is_deleted <> 1");
}

// The platform's leaderboards keep their counts in score_counts too, under client id ""
// (which no provisioned game has): the leaderboard id as game id, the period as list.
// Ties are counted from the rows, through an index that ends with the tie order.
std::string platformRankCountsSchema() {
    return rankCountsFill(std::string("SELECT leaderboard_id AS game_id, period AS "
                                      "leaderboard_family_combined_id, '") +
                          kPlatformRankClient + "' AS client_id, score FROM platform_scores") +
           "DROP INDEX platform_scores_by_score;\n"
           "CREATE INDEX platform_scores_by_score ON platform_scores "
           "(leaderboard_id, period, score, stored_at, account_id);\n";
}

// Queued messages that can never be applied, kept with the reason instead of being retried
// forever or lost.
constexpr const char* kSetAsideSchema = R"(
CREATE TABLE IF NOT EXISTS score_queue_set_aside (
  game_id TEXT NOT NULL, leaderboard_family TEXT NOT NULL, message_id TEXT NOT NULL,
  client_id TEXT NOT NULL, body TEXT NOT NULL, received_at BIGINT NOT NULL,
  set_aside_at BIGINT NOT NULL, reason TEXT NOT NULL,
  PRIMARY KEY (game_id, leaderboard_family, message_id));
)";

// How often each user's score was ranked on a leaderboard: a day's board takes only as many
// as the game allows attempts.
constexpr const char* kAttemptsSchema = R"(
CREATE TABLE IF NOT EXISTS score_attempts (
  client_id TEXT NOT NULL, game_id TEXT NOT NULL, combined_id TEXT NOT NULL,
  user_id TEXT NOT NULL, attempts BIGINT NOT NULL,
  PRIMARY KEY (client_id, game_id, combined_id, user_id));
)";

// Each identity's rank as its checked ranked games left it, and the best it reached by a
// win (-1 before its first): the platform's ranked board takes only what is here.
constexpr const char* kRankedSchema = R"(
CREATE TABLE IF NOT EXISTS ranked_ranks (
  client_id TEXT NOT NULL, game_id TEXT NOT NULL, user_id TEXT NOT NULL,
  player_rank BIGINT NOT NULL, best_rank BIGINT NOT NULL, games BIGINT NOT NULL,
  updated_at BIGINT NOT NULL,
  PRIMARY KEY (client_id, game_id, user_id));
CREATE INDEX IF NOT EXISTS ranked_ranks_by_user ON ranked_ranks (user_id);
)";

// One row /healthz writes, to find out that the database takes writes.
constexpr const char* kHealthProbeSchema = R"(
CREATE TABLE IF NOT EXISTS health_probe (probe_id BIGINT PRIMARY KEY, written_at BIGINT NOT NULL);
)";

// A friendship needs both sides: a request waits here until the other side asks back.
constexpr const char* kFriendRequestsSchema = R"(
CREATE TABLE IF NOT EXISTS friend_requests (
  account_id TEXT NOT NULL, requester_id TEXT NOT NULL, requested_at BIGINT NOT NULL,
  PRIMARY KEY (account_id, requester_id));
)";

// Migrations in order; a database at version n gets every entry after its n-th.
std::vector<std::string> migrations(Dialect d) {
    // The queue is taken and removed by seq; on SQLite seq is the row id already.
    const std::string queueBySeq =
        d == Dialect::postgres ? "CREATE INDEX IF NOT EXISTS score_queue_by_seq ON score_queue (seq);"
                               : "SELECT 1;";
    return {schemaV1(d),        platformSchema(d), kCoveringScoreIndex,
            rankCountsSchema(), queueBySeq,        kSetAsideSchema,
            platformRankCountsSchema(), kAttemptsSchema,
            platformSessionsSchema() + kHealthProbeSchema, kFriendRequestsSchema,
            kRankedSchema};
}

// "`head` VALUES (…), (…) `tail`" for `rows` rows of `columns` parameters each.
std::string rowsStatement(const std::string& head, const std::string& tail, std::size_t columns,
                          std::size_t rows) {
    std::string sql = head + " VALUES ";
    for (std::size_t r = 0; r < rows; ++r) {
        sql += r > 0 ? ", (" : "(";
        for (std::size_t k = 1; k <= columns; ++k)
            sql += "$" + std::to_string(r * columns + k) + (k < columns ? ", " : ")");
    }
    return sql + tail;
}

// Runs `statement(n)`, a statement on n rows of `columns` parameters each, over the rows of
// `params` in chunks of 256, 128, … 1 rows, so a connection prepares at most nine forms of
// it. Atomic only inside a transaction.
void runInChunks(SqlConnection& c, const std::function<std::string(std::size_t rows)>& statement,
                 std::size_t columns, const std::vector<SqlParam>& params) {
    const std::size_t rows = params.size() / columns;
    std::size_t done = 0;
    for (std::size_t chunk = 256; chunk > 0; chunk /= 2) {
        if (rows - done < chunk) continue;
        const std::string sql = statement(chunk);
        for (; rows - done >= chunk; done += chunk) {
            const auto from = params.begin() + static_cast<std::ptrdiff_t>(done * columns);
            c.query(sql, std::vector<SqlParam>(from, from + static_cast<std::ptrdiff_t>(chunk * columns)));
        }
    }
}

void insertRows(SqlConnection& c, const std::string& head, const std::string& tail,
                std::size_t columns, const std::vector<SqlParam>& params) {
    runInChunks(
        c, [&](std::size_t rows) { return rowsStatement(head, tail, columns, rows); }, columns,
        params);
}

}  // namespace

void RankCounts::add(const std::string& client_id, const std::string& game_id,
                     const std::string& combined_id, int64_t score, int64_t delta) {
    for (int level = 0; level < kRankLevels; ++level)
        deltas_[Key{game_id, combined_id, client_id, level, score >> (8 * level)}] += delta;
}

void RankCounts::merge(const RankCounts& other) {
    for (const auto& [key, delta] : other.deltas_) deltas_[key] += delta;
}

void RankCounts::flush(SqlConnection& c) {
    // In key order, so transactions of several processes lock the count rows they share in
    // one order and never wait on each other in a circle.
    std::vector<SqlParam> params;
    for (const auto& [key, delta] : deltas_) {
        if (delta == 0) continue;
        const auto& [game, combined, client, level, bucket] = key;
        for (SqlParam p : std::vector<SqlParam>{game, combined, client, int64_t{level}, bucket, delta})
            params.push_back(std::move(p));
    }
    deltas_.clear();
    insertRows(c,
               "INSERT INTO score_counts (game_id, leaderboard_family_combined_id, "
               "client_id, level, bucket, live_rows)",
               " ON CONFLICT (game_id, leaderboard_family_combined_id, client_id, level, "
               "bucket) DO UPDATE SET live_rows = score_counts.live_rows + excluded.live_rows",
               6, params);
}

int64_t rowsAtLeastAsGood(SqlConnection& c, const std::string& client_id,
                          const std::string& game_id, const std::string& combined_id,
                          int64_t score, bool descending) {
    // Summed from the counts: on each level the blocks better than the score's own within
    // the same block one level up, on level 0 the score itself too, and on the top level
    // every better block.
    std::vector<SqlParam> params{game_id, combined_id, client_id};
    std::string sql = "SELECT SUM(live_rows) FROM (";
    for (int level = 0; level < kRankLevels; ++level) {
        const int64_t own = score >> (8 * level);
        const int64_t first = (own >> 8) << 8;
        const int64_t last = first + 255;
        const bool top = level == kRankLevels - 1;
        const int64_t self = level == 0 ? 0 : 1;  // a block of its own is not ahead of it
        int64_t low = descending ? own + self : (top ? std::numeric_limits<int64_t>::min() : first);
        int64_t high = descending ? (top ? std::numeric_limits<int64_t>::max() : last) : own - self;
        if (level > 0) sql += " UNION ALL ";
        params.push_back(int64_t{level});
        const std::string l = "$" + std::to_string(params.size());
        params.push_back(low);
        const std::string lo = "$" + std::to_string(params.size());
        params.push_back(high);
        const std::string hi = "$" + std::to_string(params.size());
        sql += "SELECT live_rows FROM score_counts WHERE game_id = $1 AND "
               "leaderboard_family_combined_id = $2 AND client_id = $3 AND level = " + l +
               " AND bucket BETWEEN " + lo + " AND " + hi;
    }
    sql += ") AS ahead";
    return toInt(c.query(sql, params)[0][0]);
}

std::optional<RankSeek> scoreAtRank(SqlConnection& c, const std::string& client_id,
                                    const std::string& game_id, const std::string& combined_id,
                                    int64_t rank, bool descending) {
    const std::string order = descending ? " DESC" : " ASC";
    int64_t before = 0;
    std::optional<int64_t> parent;  // the block chosen one level up
    for (int level = kRankLevels - 1; level >= 0; --level) {
        std::vector<SqlParam> params{game_id, combined_id, client_id, int64_t{level}};
        std::string sql =
            "SELECT bucket, live_rows FROM score_counts WHERE game_id = $1 AND "
            "leaderboard_family_combined_id = $2 AND client_id = $3 AND level = $4 AND live_rows > 0";
        if (parent) {
            // The blocks of this level inside the parent block: at most 256 rows.
            params.push_back(*parent << 8);
            params.push_back((*parent << 8) + 255);
            sql += " AND bucket BETWEEN $5 AND $6";
        }
        std::optional<int64_t> chosen;
        for (const SqlRow& r : c.query(sql + " ORDER BY bucket" + order, params)) {
            const int64_t rows = toInt(r[1]);
            if (before + rows >= rank) {
                chosen = toInt(r[0]);
                break;
            }
            before += rows;
        }
        if (!chosen) return std::nullopt;
        parent = chosen;
    }
    return RankSeek{*parent, before};
}

int64_t rankedRows(SqlConnection& c, const std::string& client_id, const std::string& game_id,
                   const std::string& combined_id) {
    // The top level has one count per block of 2^24 scores: few rows whatever the size.
    return toInt(c.query("SELECT SUM(live_rows) FROM score_counts WHERE game_id = $1 AND "
                         "leaderboard_family_combined_id = $2 AND client_id = $3 AND level = $4",
                         {game_id, combined_id, client_id, int64_t{kRankLevels - 1}})[0][0]);
}

namespace {

// Live rows are those whose is_deleted is not 1; only they are ranked and counted.
bool live(int64_t is_deleted) {
    return is_deleted != 1;
}

// One leaderboard within a subscriber's batch. New rows are written together when the batch
// ends (or before anything reads past them), and a player's best is read once per batch
// and then kept up to date; with `writeEach` every row is written at once, so a statement
// that fails belongs to the message that caused it.
class SqlLeaderboardTable final : public LeaderboardTable {
  public:
    SqlLeaderboardTable(SqlConnection& conn, RankCounts& counts, const QueuedMessage& m,
                        std::string combined, bool writeEach)
        : conn_(conn),
          counts_(counts),
          client_(m.client_id),
          game_(m.game_id),
          combined_(std::move(combined)),
          writeEach_(writeEach) {}

    std::vector<ScoreRow> rowsOf(const std::string& user_id) override {
        write();
        return rows(conn_.query(
            "SELECT user_id, user_name, provider, entry_id, score, is_deleted FROM scores "
            "WHERE game_id = $1 AND leaderboard_family_combined_id = $2 AND client_id = $3 "
            "AND user_id = $4 ORDER BY stored_at",
            {game_, combined_, client_, user_id}));
    }
    std::optional<ScoreRow> bestOf(const std::string& user_id, bool descending) override {
        const auto key = std::make_pair(user_id, descending);
        if (const auto known = bests_.find(key); known != bests_.end()) return known->second;
        if (unwritten_.count(user_id) != 0) write();
        auto best = rows(conn_.query(
            std::string("SELECT user_id, user_name, provider, entry_id, score, is_deleted "
                        "FROM scores WHERE game_id = $1 AND leaderboard_family_combined_id = $2 "
                        "AND client_id = $3 AND user_id = $4 AND is_deleted <> 1 ORDER BY score ") +
                (descending ? "DESC" : "ASC") + " LIMIT 1",
            {game_, combined_, client_, user_id}));
        std::optional<ScoreRow> found;
        if (!best.empty()) found = best.front();
        bests_[key] = found;
        return found;
    }
    void insert(const ScoreRow& r) override {
        for (const SqlParam& p :
             std::vector<SqlParam>{game_, combined_, client_, r.user_id, r.entry_id, r.user_name,
                                   r.provider, r.score, r.is_deleted, nowMicros()})
            pending_.push_back(p);
        unwritten_.insert(r.user_id);
        if (live(r.is_deleted)) {
            counts_.add(client_, game_, combined_, r.score, 1);
            for (const bool descending : {true, false}) {
                const auto known = bests_.find({r.user_id, descending});
                if (known == bests_.end()) continue;
                std::optional<ScoreRow>& best = known->second;
                if (!best || (descending ? r.score > best->score : r.score < best->score))
                    best = r;
            }
        }
        if (writeEach_) write();
    }
    void remove(const std::string& user_id, const std::string& entry_id) override {
        write();
        bests_.erase({user_id, true});
        bests_.erase({user_id, false});
        for (const SqlRow& gone : conn_.query(
                 "DELETE FROM scores WHERE game_id = $1 AND leaderboard_family_combined_id = $2 "
                 "AND client_id = $3 AND user_id = $4 AND entry_id = $5 RETURNING score, is_deleted",
                 {game_, combined_, client_, user_id, entry_id}))
            if (live(toInt(gone[1]))) counts_.add(client_, game_, combined_, toInt(gone[0]), -1);
    }
    std::vector<ScoreRow> beyond(int64_t keep, bool descending) override {
        write();
        return rows(conn_.query(
            std::string("SELECT user_id, user_name, provider, entry_id, score, is_deleted "
                        "FROM scores WHERE game_id = $1 AND leaderboard_family_combined_id = $2 "
                        "AND client_id = $3 AND is_deleted <> 1 ORDER BY score ") +
                (descending ? "DESC" : "ASC") +
                ", stored_at, entry_id LIMIT 1000000000 OFFSET $4",
            {game_, combined_, client_, keep}));
    }

    // Writes the new rows not yet written.
    void write() {
        if (pending_.empty()) return;
        insertRows(conn_,
                   "INSERT INTO scores (game_id, leaderboard_family_combined_id, client_id, "
                   "user_id, entry_id, user_name, provider, score, is_deleted, stored_at)",
                   "", 10, pending_);
        pending_.clear();
        unwritten_.clear();
    }

    static std::vector<ScoreRow> rows(const std::vector<SqlRow>& result) {
        std::vector<ScoreRow> out;
        out.reserve(result.size());
        for (const SqlRow& r : result) {
            out.push_back(ScoreRow{toText(r[0]), toText(r[1]), toText(r[2]), toText(r[3]),
                                   toInt(r[4]), toInt(r[5])});
        }
        return out;
    }

  private:
    SqlConnection& conn_;
    RankCounts& counts_;
    std::string client_, game_, combined_;
    bool writeEach_;
    std::vector<SqlParam> pending_;  // the new rows' columns, in insertion order
    std::set<std::string> unwritten_;  // users with rows in pending_
    std::map<std::pair<std::string, bool>, std::optional<ScoreRow>> bests_;  // by (user, descending)
};

}  // namespace

// A pooled connection, handed back when the lease ends; a connection whose transaction
// failed is closed instead, so a broken link is never reused.
class Storage::Lease {
  public:
    explicit Lease(Storage& s) : s_(s), conn_(s.acquire()) {}
    ~Lease() {
        if (conn_) s_.release(std::move(conn_), healthy_);
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    SqlConnection& operator*() { return *conn_; }
    void fail() { healthy_ = false; }

  private:
    Storage& s_;
    std::unique_ptr<SqlConnection> conn_;
    bool healthy_ = true;
};

Storage::Storage(std::unique_ptr<SqlDatabase> db, std::size_t maxConnections)
    : db_(std::move(db)), dialect_(db_->dialect()), maxConnections_(std::max<std::size_t>(1, maxConnections)) {
    migrate();
}

Storage::~Storage() = default;

namespace {
// Connections this thread holds: a thread that already holds one (a call made inside a
// transaction) takes another without waiting, so the bound never deadlocks it.
thread_local int leasesHeld = 0;
constexpr auto kConnectionWait = std::chrono::seconds(10);
}  // namespace

std::unique_ptr<SqlConnection> Storage::acquire() {
    std::unique_lock lock(poolMutex_);
    const bool nested = leasesHeld > 0;
    if (!poolFree_.wait_for(lock, kConnectionWait, [&] {
            return !idle_.empty() || open_ < maxConnections_ || nested;
        }))
        throw SqlError("every database connection stayed busy");
    if (!idle_.empty()) {
        auto conn = std::move(idle_.back());
        idle_.pop_back();
        ++leasesHeld;
        return conn;
    }
    ++open_;
    lock.unlock();
    try {
        auto conn = db_->connect();
        ++leasesHeld;
        return conn;
    } catch (...) {
        closed(1);
        throw;
    }
}

void Storage::closed(std::size_t connections) {
    {
        std::lock_guard lock(poolMutex_);
        open_ -= std::min(open_, connections);
    }
    poolFree_.notify_all();
}

void Storage::dropIdle() {
    std::size_t dropped = 0;
    {
        std::lock_guard lock(poolMutex_);
        dropped = idle_.size();
        idle_.clear();
    }
    closed(dropped);
}

void Storage::release(std::unique_ptr<SqlConnection> conn, bool healthy) {
    --leasesHeld;
    if (!healthy) {
        conn.reset();
        // Most failures are the database going away, which leaves every idle connection
        // broken too: they are dropped rather than failing one request each.
        dropIdle();
        closed(1);
        return;
    }
    {
        std::lock_guard lock(poolMutex_);
        idle_.push_back(std::move(conn));
    }
    poolFree_.notify_one();
}

template <class F>
auto Storage::transact(bool write, F&& f, bool derived) {
    Lease lease(*this);
    SqlConnection& conn = *lease;
    try {
        if (derived) conn.deferNextSync();
        conn.begin(write);
        if constexpr (std::is_void_v<decltype(f(conn))>) {
            f(conn);
            conn.commit();
        } else {
            auto result = f(conn);
            conn.commit();
            return result;
        }
    } catch (...) {
        try {
            conn.rollback();
        } catch (...) {
        }
        lease.fail();
        throw;
    }
}

void Storage::migrate() {
    transact(true, [&](SqlConnection& c) {
        // Two processes starting at once on one PostgreSQL: the second waits here.
        if (dialect_ == Dialect::postgres) c.query("SELECT pg_advisory_xact_lock(874211)");
        c.query("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
        const auto rows = c.query("SELECT MAX(version) FROM schema_version");
        const int64_t current = rows.empty() ? 0 : toInt(rows[0][0]);
        const std::vector<std::string> steps = migrations(dialect_);
        if (current > static_cast<int64_t>(steps.size()))
            throw SqlError("the database has schema version " + std::to_string(current) +
                           ", newer than this program knows (" + std::to_string(steps.size()) +
                           ")");
        for (auto v = static_cast<std::size_t>(current); v < steps.size(); ++v) {
            c.script(steps[v]);
            c.query("INSERT INTO schema_version (version) VALUES ($1)",
                    {static_cast<int64_t>(v + 1)});
        }
    });
}

void Storage::inTransaction(bool write, const std::function<void(SqlConnection&)>& f) {
    transact(write, f);
}

int Storage::schemaVersion() {
    return static_cast<int>(transact(false, [](SqlConnection& c) {
        return toInt(c.query("SELECT MAX(version) FROM schema_version")[0][0]);
    }));
}

bool Storage::writable() {
    const std::lock_guard lock(probeMutex_);
    const auto now = std::chrono::steady_clock::now();
    if (probedAt_ != std::chrono::steady_clock::time_point{} && now - probedAt_ < std::chrono::seconds(1))
        return probeWrote_;
    probedAt_ = now;
    try {
        transact(true, [](SqlConnection& c) {
            c.query("INSERT INTO health_probe (probe_id, written_at) VALUES (1, $1) "
                    "ON CONFLICT (probe_id) DO UPDATE SET written_at = excluded.written_at",
                    {nowMicros()});
        });
        probeWrote_ = true;
    } catch (const SqlError& e) {
        logLine(std::string("storage cannot be written: ") + e.what());
        probeWrote_ = false;
    }
    return probeWrote_;
}

void Storage::addIdentityPool(const std::string& pool) {
    transact(true, [&](SqlConnection& c) {
        c.query("INSERT INTO identity_pools (pool_id) VALUES ($1) ON CONFLICT DO NOTHING", {pool});
    });
}

bool Storage::hasIdentityPool(const std::string& pool) {
    return transact(false, [&](SqlConnection& c) {
        return !c.query("SELECT 1 FROM identity_pools WHERE pool_id = $1", {pool}).empty();
    });
}

void Storage::addIdentity(const std::string& pool, const std::string& id,
                          const std::string& secretHash) {
    transact(true, [&](SqlConnection& c) {
        c.query(
            "INSERT INTO identities (pool_id, identity_id, secret_hash, created_at) "
            "VALUES ($1, $2, $3, $4)",
            {pool, id, secretHash, nowMicros()});
    });
}

std::optional<std::string> Storage::identitySecretHash(const std::string& pool,
                                                       const std::string& id) {
    return transact(false, [&](SqlConnection& c) -> std::optional<std::string> {
        const auto rows = c.query(
            "SELECT secret_hash FROM identities WHERE pool_id = $1 AND identity_id = $2",
            {pool, id});
        if (rows.empty()) return std::nullopt;
        return rows[0][0];
    });
}

void Storage::addTopic(const Topic& topic) {
    transact(true, [&](SqlConnection& c) {
        c.query("INSERT INTO topics (name, arn) VALUES ($1, $2) ON CONFLICT DO NOTHING",
                {topic.name, topic.arn});
    });
}

std::vector<Topic> Storage::topics(const std::string& after, int64_t limit) {
    return transact(false, [&](SqlConnection& c) {
        std::vector<Topic> out;
        for (const SqlRow& r :
             c.query("SELECT name, arn FROM topics WHERE arn > $1 ORDER BY arn LIMIT $2",
                     {after, limit}))
            out.push_back(Topic{toText(r[0]), toText(r[1])});
        return out;
    });
}

std::optional<Topic> Storage::topicByArn(const std::string& arn) {
    return transact(false, [&](SqlConnection& c) -> std::optional<Topic> {
        const auto rows = c.query("SELECT name, arn FROM topics WHERE arn = $1", {arn});
        if (rows.empty()) return std::nullopt;
        return Topic{toText(rows[0][0]), toText(rows[0][1])};
    });
}

void Storage::putGame(const std::string& client_id, const std::string& game_id,
                      const std::string& families) {
    transact(true, [&](SqlConnection& c) {
        c.query(
            "INSERT INTO games (game_id, client_id, families) VALUES ($1, $2, $3) "
            "ON CONFLICT (game_id, client_id) DO UPDATE SET families = excluded.families",
            {game_id, client_id, families});
    });
}

std::optional<std::string> Storage::gameFamilies(const std::string& client_id,
                                                 const std::string& game_id) {
    return transact(false, [&](SqlConnection& c) -> std::optional<std::string> {
        const auto rows = c.query(
            "SELECT families FROM games WHERE game_id = $1 AND client_id = $2",
            {game_id, client_id});
        if (rows.empty()) return std::nullopt;
        return rows[0][0];
    });
}

std::vector<std::pair<std::string, std::string>> Storage::games() {
    return transact(false, [&](SqlConnection& c) {
        std::vector<std::pair<std::string, std::string>> out;
        for (const SqlRow& r : c.query("SELECT client_id, game_id FROM games"))
            out.emplace_back(toText(r[0]), toText(r[1]));
        return out;
    });
}

void Storage::enqueue(const std::vector<QueuedMessage>& messages) {
    if (messages.empty()) return;
    const int64_t now = nowMicros();
    std::vector<SqlParam> params;
    params.reserve(messages.size() * 6);
    for (const QueuedMessage& m : messages) {
        for (SqlParam p : std::vector<SqlParam>{m.game_id, m.family, m.message_id, m.client_id,
                                                m.body, now})
            params.push_back(std::move(p));
    }
    const std::string head =
        "INSERT INTO score_queue (game_id, leaderboard_family, message_id, client_id, body, "
        "received_at)";
    // On PostgreSQL a small batch is one statement that commits by itself, saving the round
    // trips of BEGIN and COMMIT; each size is a statement of its own, so they are few. On
    // SQLite those cost nothing, and a write inside BEGIN waits its turn among the writers.
    constexpr std::size_t kOneStatement = 64;
    if (messages.size() <= kOneStatement && dialect_ == Dialect::postgres) {
        Lease lease(*this);
        try {
            (*lease).query(rowsStatement(head, "", 6, messages.size()), params);
        } catch (...) {
            lease.fail();
            throw;
        }
        return;
    }
    transact(true, [&](SqlConnection& c) { insertRows(c, head, "", 6, params); });
}

int64_t Storage::queueDepth() {
    return transact(false, [](SqlConnection& c) {
        return toInt(c.query("SELECT COUNT(*) FROM score_queue")[0][0]);
    });
}

namespace {

void setAside(SqlConnection& c, const QueuedMessage& m, const std::string& reason) {
    c.query(
        "INSERT INTO score_queue_set_aside (game_id, leaderboard_family, message_id, client_id, "
        "body, received_at, set_aside_at, reason) VALUES ($1, $2, $3, $4, $5, $6, $7, $8) "
        "ON CONFLICT (game_id, leaderboard_family, message_id) DO UPDATE SET "
        "reason = excluded.reason, set_aside_at = excluded.set_aside_at",
        {m.game_id, m.family, m.message_id, m.client_id, m.body, m.received_us, nowMicros(),
         reason});
}

constexpr const char* kMessageColumns =
    "message_id, client_id, game_id, leaderboard_family, body, received_at";

QueuedMessage queuedMessage(const SqlRow& r, std::size_t first) {
    return QueuedMessage{toText(r[first]),     toText(r[first + 1]), toText(r[first + 2]),
                         toText(r[first + 3]), toText(r[first + 4]), toInt(r[first + 5])};
}

}  // namespace

std::vector<QueuedMessage> Storage::peekQueue(std::size_t max, int64_t& lastSeq) {
    return transact(false, [&](SqlConnection& c) {
        std::vector<QueuedMessage> out;
        lastSeq = -1;
        for (const SqlRow& r : c.query(std::string("SELECT seq, ") + kMessageColumns +
                                           " FROM score_queue ORDER BY seq LIMIT $1",
                                       {static_cast<int64_t>(max)})) {
            lastSeq = toInt(r[0]);
            out.push_back(queuedMessage(r, 1));
        }
        return out;
    });
}

namespace {
// A checked ranked game of `user`: their rank is now `rank`; the best rank, when a win raised it.
std::optional<int64_t> recordRankedGame(SqlConnection& c, const QueuedMessage& m,
                                        const std::string& user, int64_t rank, bool won) {
    const auto rows = c.query(std::string("SELECT best_rank FROM ranked_ranks WHERE client_id = $1 "
                                          "AND game_id = $2 AND user_id = $3") +
                                  (c.dialect() == Dialect::postgres ? " FOR UPDATE" : ""),
                              {m.client_id, m.game_id, user});
    const int64_t best = rows.empty() ? -1 : toInt(rows[0][0]);
    const bool raised = won && rank > best;
    c.query("INSERT INTO ranked_ranks (client_id, game_id, user_id, player_rank, best_rank, games, "
            "updated_at) VALUES ($1, $2, $3, $4, $5, 1, $6) ON CONFLICT (client_id, game_id, user_id) "
            "DO UPDATE SET player_rank = excluded.player_rank, best_rank = excluded.best_rank, "
            "games = ranked_ranks.games + 1, updated_at = excluded.updated_at",
            {m.client_id, m.game_id, user, rank, raised ? rank : best, nowMicros()});
    if (!raised) return std::nullopt;
    return rank;
}
}  // namespace

std::vector<HandledMessage> Storage::processQueue(
    std::size_t max, const std::function<Verdict(const Delivery&)>& apply,
    std::optional<int64_t> upToSeq) {
    std::vector<HandledMessage> handled;
    bool exact = false;  // each message's rows written before the next, after a failure
    for (;;) {
        std::optional<Claimed> failed;  // the message whose statement failed for good
        try {
            std::vector<HandledMessage> batch = applyBatch(max, apply, upToSeq, exact, failed);
            tellScoresChanged(batch);
            handled.insert(handled.end(), std::make_move_iterator(batch.begin()),
                           std::make_move_iterator(batch.end()));
            return handled;
        } catch (const SqlError& e) {
            // A failure for good among rows written together: again, a message at a time,
            // to find the message it belongs to.
            if (!failed && !e.transient && !exact) {
                exact = true;
                continue;
            }
            // What was set aside before is reported; the failure comes again next time.
            if (!failed) {
                if (handled.empty()) throw;
                return handled;
            }
            // The batch rolled back: the message that failed goes aside alone, so it holds
            // up neither the queue nor the rest of its batch, which goes again.
            const std::string reason = std::string("a statement failed: ") + e.what();
            const bool moved = transact(true, [&](SqlConnection& c) {
                if (c.query("DELETE FROM score_queue WHERE seq = $1 RETURNING seq", {failed->seq})
                        .empty())
                    return false;  // another process took it meanwhile
                setAside(c, failed->message, reason);
                return true;
            });
            if (moved) {
                handled.push_back(HandledMessage{failed->message, Verdict{reason, true}});
                tellScoresChanged({handled.back()});
            }
        }
    }
}

std::vector<HandledMessage> Storage::applyBatch(
    std::size_t max, const std::function<Verdict(const Delivery&)>& apply,
    std::optional<int64_t> upToSeq, bool exact, std::optional<Claimed>& failed) {
    // The commit need not wait for the disk: the messages leave the queue in the same
    // transaction, so if the power takes it they are still queued and applied again (once:
    // rows carry their message id), while every acknowledged publish is on the disk already.
    // The subscriber then holds the one writer's turn for far less time.
    return transact(true, [&](SqlConnection& c) {
        // Rows another process has locked are skipped, not waited for, so several
        // processes drain one queue side by side.
        std::vector<Claimed> claimed;
        for (const SqlRow& r :
             c.query(std::string("SELECT seq, ") + kMessageColumns + " FROM score_queue WHERE seq <= $2" +
                         " ORDER BY seq LIMIT $1" +
                         (dialect_ == Dialect::postgres ? " FOR UPDATE SKIP LOCKED" : ""),
                     {static_cast<int64_t>(max), upToSeq.value_or(INT64_MAX)}))
            claimed.push_back(Claimed{toInt(r[0]), queuedMessage(r, 1)});
        // Each game's row is read once, and on PostgreSQL locked, in key order: the rules
        // read a leaderboard before they change it (a player's best, the rows beyond
        // scores_max), so two batches of one game must not apply side by side.
        std::map<std::pair<std::string, std::string>, std::optional<std::string>> families;
        for (const Claimed& m : claimed) families[{m.message.game_id, m.message.client_id}];
        for (auto& [game, text] : families) {
            const auto g = c.query(
                std::string("SELECT families FROM games WHERE game_id = $1 AND client_id = $2") +
                    (dialect_ == Dialect::postgres ? " FOR UPDATE" : ""),
                {game.first, game.second});
            if (!g.empty()) text = g[0][0];
        }
        RankCounts counts;
        std::map<std::tuple<std::string, std::string, std::string>, SqlLeaderboardTable> tables;
        std::vector<HandledMessage> handled;
        std::vector<SqlParam> taken;  // the seq of each claimed row, removed at the end
        for (const Claimed& claim : claimed) {
            const QueuedMessage& m = claim.message;
            Verdict verdict;
            try {
                verdict = apply(Delivery{
                    m, families[{m.game_id, m.client_id}],
                    [&](const std::string& combined) -> LeaderboardTable& {
                        return tables
                            .try_emplace({m.client_id, m.game_id, combined}, c, counts, m,
                                         combined, exact)
                            .first->second;
                    },
                    [&](const std::string& combined, const std::string& user) -> int64_t {
                        const auto rows = c.query(
                            "SELECT attempts FROM score_attempts WHERE client_id = $1 AND "
                            "game_id = $2 AND combined_id = $3 AND user_id = $4",
                            {m.client_id, m.game_id, combined, user});
                        return rows.empty() ? 0 : toInt(rows[0][0]);
                    },
                    [&](const std::string& combined, const std::string& user) {
                        c.query(
                            "INSERT INTO score_attempts (client_id, game_id, combined_id, "
                            "user_id, attempts) VALUES ($1, $2, $3, $4, 1) ON CONFLICT "
                            "(client_id, game_id, combined_id, user_id) DO UPDATE SET "
                            "attempts = score_attempts.attempts + 1",
                            {m.client_id, m.game_id, combined, user});
                    },
                    [&](const std::string& user, int64_t rank, bool won) {
                        return recordRankedGame(c, m, user, rank, won);
                    }});
            } catch (const SqlError& e) {
                // Only when each row is written at once is the failure this message's.
                if (!e.transient && exact) failed = Claimed{claim.seq, m};
                throw;
            }
            if (verdict.setAside) setAside(c, m, verdict.outcome);
            handled.push_back(HandledMessage{m, std::move(verdict)});
            taken.push_back(claim.seq);
        }
        runInChunks(
            c,
            [](std::size_t n) {
                std::string sql = "DELETE FROM score_queue WHERE seq IN (";
                for (std::size_t i = 1; i <= n; ++i)
                    sql += (i > 1 ? ", $" : "$") + std::to_string(i);
                return sql + ")";
            },
            1, taken);
        for (auto& [key, table] : tables) table.write();
        counts.flush(c);
        return handled;
    }, true);
}

std::vector<HandledMessage> Storage::setAsideMessages(int64_t limit) {
    return transact(false, [&](SqlConnection& c) {
        std::vector<HandledMessage> out;
        for (const SqlRow& r :
             c.query(std::string("SELECT reason, ") + kMessageColumns +
                         " FROM score_queue_set_aside ORDER BY set_aside_at, message_id LIMIT $1",
                     {limit}))
            out.push_back(HandledMessage{queuedMessage(r, 1), Verdict{toText(r[0]), true}});
        return out;
    });
}

void Storage::tellScoresChanged(const std::vector<HandledMessage>& handled) {
    if (!scoresChanged_ || handled.empty()) return;
    std::set<std::pair<std::string, std::string>> games;
    std::vector<std::string> ids;
    for (const HandledMessage& h : handled) {
        games.emplace(h.message.client_id, h.message.game_id);
        ids.push_back(h.message.message_id);
    }
    scoresChanged_({games.begin(), games.end()}, ids);
}

ScorePage Storage::queryScores(const ScoreQuery& q) {
    std::vector<SqlParam> params{q.game_id, q.combined_id, q.client_id, q.skipDeletedValue};
    std::string sql =
        "SELECT user_id, user_name, provider, entry_id, score, is_deleted FROM scores "
        "WHERE game_id = $1 AND leaderboard_family_combined_id = $2 AND client_id = $3 "
        // Soft-deleted rows stay hidden whatever the client's filter binds.
        "AND is_deleted <> 1 AND is_deleted <> $4";
    const auto next = [&](SqlParam p) {
        params.push_back(std::move(p));
        return "$" + std::to_string(params.size());
    };
    if (q.user_ids) {
        sql += " AND user_id IN (";
        for (std::size_t i = 0; i < q.user_ids->size(); ++i) {
            if (i > 0) sql += ", ";
            sql += next((*q.user_ids)[i]);
        }
        if (q.user_ids->empty()) sql += "NULL";
        sql += ")";
    }
    const char* cmp = q.descending ? "<" : ">";
    if (q.start) {
        const std::string s = next(q.start->score);
        const std::string u = next(q.start->user_id);
        const std::string e = next(q.start->entry_id);
        sql += std::string(" AND (score, user_id, entry_id) ") + cmp + " (" + s + ", " + u + ", " +
               e + ")";
    }
    const char* dir = q.descending ? " DESC" : " ASC";
    sql += std::string(" ORDER BY score") + dir + ", user_id" + dir + ", entry_id" + dir +
           " LIMIT " + next(q.limit + 1);
    return transact(false, [&](SqlConnection& c) {
        ScorePage page;
        page.items = SqlLeaderboardTable::rows(c.query(sql, params));
        if (static_cast<int64_t>(page.items.size()) > q.limit) {
            page.items.resize(static_cast<std::size_t>(q.limit));
            const ScoreRow& last = page.items.back();
            page.last = ScoreKey{last.score, last.user_id, last.entry_id};
        }
        return page;
    });
}

void Storage::insertScores(const std::string& client_id, const std::string& game_id,
                           const std::string& combined_id, const std::vector<ScoreRow>& rows) {
    constexpr std::size_t kColumns = 10;
    const int64_t now = nowMicros();
    RankCounts counts;
    std::vector<SqlParam> params;
    params.reserve(rows.size() * kColumns);
    for (const ScoreRow& r : rows) {
        for (SqlParam p : std::vector<SqlParam>{game_id, combined_id, client_id, r.user_id,
                                                r.entry_id, r.user_name, r.provider, r.score,
                                                r.is_deleted, now})
            params.push_back(std::move(p));
        if (live(r.is_deleted)) counts.add(client_id, game_id, combined_id, r.score, 1);
    }
    transact(true, [&](SqlConnection& c) {
        insertRows(c,
                   "INSERT INTO scores (game_id, leaderboard_family_combined_id, client_id, "
                   "user_id, entry_id, user_name, provider, score, is_deleted, stored_at)",
                   "", kColumns, params);
        counts.flush(c);
    });
    if (scoresChanged_) scoresChanged_({{client_id, game_id}}, {});
}

int64_t Storage::rankOf(const std::string& client_id, const std::string& game_id,
                        const std::string& combined_id, int64_t score, bool descending) {
    return transact(false, [&](SqlConnection& c) {
        return 1 + rowsAtLeastAsGood(c, client_id, game_id, combined_id, score, descending);
    });
}

std::unique_ptr<SqlDatabase> openDatabase(const std::string& address,
                                          const std::string& dataDir) {
    if (address.rfind("postgresql://", 0) == 0 || address.rfind("postgres://", 0) == 0)
        return openPostgres(address);
    if (address.rfind("sqlite:", 0) == 0) return openSqlite(address.substr(7));
    if (!address.empty())
        throw SqlError("unknown database address (want postgresql://… or sqlite:PATH)");
    return openSqlite((std::filesystem::path(dataDir) / "askew-services.sqlite3").string());
}

}  // namespace askew::server
