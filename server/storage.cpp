#include "server/storage.h"

#include <chrono>
#include <filesystem>
#include <utility>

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

// Migrations in order; a database at version n gets every entry after its n-th.
std::vector<std::string> migrations(Dialect d) {
    return {schemaV1(d), platformSchema(d), kCoveringScoreIndex};
}

class SqlLeaderboardTable final : public LeaderboardTable {
  public:
    SqlLeaderboardTable(SqlConnection& conn, const QueuedMessage& m, std::string combined)
        : conn_(conn), client_(m.client_id), game_(m.game_id), combined_(std::move(combined)) {}

    std::vector<ScoreRow> rowsOf(const std::string& user_id) override {
        return rows(conn_.query(
            "SELECT user_id, user_name, provider, entry_id, score, is_deleted FROM scores "
            "WHERE game_id = $1 AND leaderboard_family_combined_id = $2 AND client_id = $3 "
            "AND user_id = $4 ORDER BY stored_at",
            {game_, combined_, client_, user_id}));
    }
    void insert(const ScoreRow& r) override {
        conn_.query(
            "INSERT INTO scores (game_id, leaderboard_family_combined_id, client_id, user_id, "
            "entry_id, user_name, provider, score, is_deleted, stored_at) "
            "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10)",
            {game_, combined_, client_, r.user_id, r.entry_id, r.user_name, r.provider, r.score,
             r.is_deleted, nowMicros()});
    }
    void remove(const std::string& user_id, const std::string& entry_id) override {
        conn_.query(
            "DELETE FROM scores WHERE game_id = $1 AND leaderboard_family_combined_id = $2 "
            "AND client_id = $3 AND user_id = $4 AND entry_id = $5",
            {game_, combined_, client_, user_id, entry_id});
    }
    std::vector<ScoreRow> beyond(int64_t keep, bool descending) override {
        return rows(conn_.query(
            std::string("SELECT user_id, user_name, provider, entry_id, score, is_deleted "
                        "FROM scores WHERE game_id = $1 AND leaderboard_family_combined_id = $2 "
                        "AND client_id = $3 AND is_deleted <> 1 ORDER BY score ") +
                (descending ? "DESC" : "ASC") +
                ", stored_at, entry_id LIMIT 1000000000 OFFSET $4",
            {game_, combined_, client_, keep}));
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
    std::string client_, game_, combined_;
};

}  // namespace

// A pooled connection, handed back when the lease ends; a connection whose transaction
// failed is closed instead, so a broken link is never reused.
class Storage::Lease {
  public:
    explicit Lease(Storage& s) : s_(s), conn_(s.acquire()) {}
    ~Lease() {
        if (!conn_) return;
        if (healthy_) {
            s_.release(std::move(conn_));
        } else {
            // Most failures are the database going away, which leaves every idle
            // connection broken too: they are dropped rather than failing one request each.
            s_.dropIdle();
        }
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

Storage::Storage(std::unique_ptr<SqlDatabase> db) : db_(std::move(db)), dialect_(db_->dialect()) {
    migrate();
}

Storage::~Storage() = default;

std::unique_ptr<SqlConnection> Storage::acquire() {
    {
        std::lock_guard lock(poolMutex_);
        if (!idle_.empty()) {
            auto conn = std::move(idle_.back());
            idle_.pop_back();
            return conn;
        }
    }
    return db_->connect();
}

void Storage::dropIdle() {
    std::lock_guard lock(poolMutex_);
    idle_.clear();
}

void Storage::release(std::unique_ptr<SqlConnection> conn) {
    std::lock_guard lock(poolMutex_);
    idle_.push_back(std::move(conn));
}

template <class F>
auto Storage::transact(bool write, F&& f) {
    Lease lease(*this);
    SqlConnection& conn = *lease;
    try {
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
    transact(true, [&](SqlConnection& c) {
        const int64_t now = nowMicros();
        for (const QueuedMessage& m : messages) {
            c.query(
                "INSERT INTO score_queue (game_id, leaderboard_family, message_id, client_id, "
                "body, received_at) VALUES ($1, $2, $3, $4, $5, $6)",
                {m.game_id, m.family, m.message_id, m.client_id, m.body, now});
        }
    });
}

int64_t Storage::queueDepth() {
    return transact(false, [](SqlConnection& c) {
        return toInt(c.query("SELECT COUNT(*) FROM score_queue")[0][0]);
    });
}

std::size_t Storage::processQueue(
    std::size_t max, const std::function<void(const Delivery&)>& apply,
    const std::function<void(const QueuedMessage&, const std::string&)>& onFailure) {
    return transact(true, [&](SqlConnection& c) {
        // Rows another process has locked are skipped, not waited for, so several
        // processes drain one queue side by side.
        const std::string claim =
            std::string("SELECT seq, message_id, client_id, game_id, leaderboard_family, body, "
                        "received_at "
                        "FROM score_queue ORDER BY seq LIMIT $1") +
            (dialect_ == Dialect::postgres ? " FOR UPDATE SKIP LOCKED" : "");
        const auto rows = c.query(claim, {static_cast<int64_t>(max)});
        for (const SqlRow& r : rows) {
            const QueuedMessage m{toText(r[1]), toText(r[2]), toText(r[3]), toText(r[4]),
                                  toText(r[5]), toInt(r[6])};
            const std::optional<std::string> families = [&]() -> std::optional<std::string> {
                const auto g = c.query(
                    "SELECT families FROM games WHERE game_id = $1 AND client_id = $2",
                    {m.game_id, m.client_id});
                if (g.empty()) return std::nullopt;
                return g[0][0];
            }();
            // A message that cannot be applied is logged and dropped alone; it must not
            // hold up the queue behind it. A broken connection fails the commit instead, and
            // the whole batch stays queued.
            c.query("SAVEPOINT one_message");
            try {
                apply(Delivery{m, families, [&](const std::string& combined) {
                                   return std::make_unique<SqlLeaderboardTable>(c, m, combined);
                               }});
                c.query("RELEASE SAVEPOINT one_message");
            } catch (const SqlError& e) {
                c.query("ROLLBACK TO SAVEPOINT one_message");
                if (onFailure) onFailure(m, e.what());
            }
            c.query(
                "DELETE FROM score_queue WHERE game_id = $1 AND leaderboard_family = $2 AND "
                "seq = $3",
                {m.game_id, m.family, toInt(r[0])});
        }
        return rows.size();
    });
}

ScorePage Storage::queryScores(const ScoreQuery& q) {
    std::vector<SqlParam> params{q.game_id, q.combined_id, q.client_id, q.skipDeletedValue};
    std::string sql =
        "SELECT user_id, user_name, provider, entry_id, score, is_deleted FROM scores "
        "WHERE game_id = $1 AND leaderboard_family_combined_id = $2 AND client_id = $3 "
        "AND is_deleted <> $4";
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
    constexpr std::size_t kChunk = 500;  // rows per statement, well under the engines' limits
    constexpr std::size_t kColumns = 10;
    transact(true, [&](SqlConnection& c) {
        const int64_t now = nowMicros();
        for (std::size_t from = 0; from < rows.size(); from += kChunk) {
            const std::size_t to = std::min(rows.size(), from + kChunk);
            std::string sql =
                "INSERT INTO scores (game_id, leaderboard_family_combined_id, client_id, user_id, "
                "entry_id, user_name, provider, score, is_deleted, stored_at) VALUES ";
            std::vector<SqlParam> params;
            params.reserve((to - from) * kColumns);
            for (std::size_t i = from; i < to; ++i) {
                const ScoreRow& r = rows[i];
                sql += i > from ? ", (" : "(";
                for (std::size_t k = 1; k <= kColumns; ++k)
                    sql += "$" + std::to_string(params.size() + k) + (k < kColumns ? ", " : ")");
                for (SqlParam p : std::vector<SqlParam>{game_id, combined_id, client_id, r.user_id,
                                                        r.entry_id, r.user_name, r.provider,
                                                        r.score, r.is_deleted, now})
                    params.push_back(std::move(p));
            }
            c.query(sql, params);
        }
    });
}

int64_t Storage::rankOf(const std::string& client_id, const std::string& game_id,
                        const std::string& combined_id, int64_t score, bool descending) {
    return transact(false, [&](SqlConnection& c) {
        const std::string sql = std::string(
                                    "SELECT COUNT(*) FROM scores WHERE game_id = $1 AND "
                                    "leaderboard_family_combined_id = $2 AND client_id = $3 "
                                    "AND is_deleted <> 1 AND score ") +
                                (descending ? ">=" : "<=") + " $4";
        return 1 + toInt(c.query(sql, {game_id, combined_id, client_id, score})[0][0]);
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
