#pragma once
// Everything the service keeps, behind one class that owns all SQL: identity pools and
// identities, topics, the games rows, the durable queue of published messages and the
// score rows. The same statements run on SQLite and PostgreSQL; the schema is created and
// migrated when a Storage is opened.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "server/sql.h"

namespace askew::server {

struct Topic {
    std::string name;
    std::string arn;
};

// A published message waiting for its subscriber.
struct QueuedMessage {
    std::string message_id;
    std::string client_id;
    std::string game_id;
    std::string family;
    std::string body;  // the delivered text
    int64_t received_us = 0;  // set when it is taken from the queue
};

struct ScoreRow {
    std::string user_id;
    std::string user_name;
    std::string provider;
    std::string entry_id;  // the id of the message that stored it
    int64_t score = 0;
    int64_t is_deleted = 0;
};

// Where a page of a query ended; the next page starts after it.
struct ScoreKey {
    int64_t score = 0;
    std::string user_id;
    std::string entry_id;
    bool operator==(const ScoreKey&) const = default;
};

struct ScoreQuery {
    std::string client_id;
    std::string game_id;
    std::string combined_id;  // family + "-" + leaderboard id
    bool descending = true;
    int64_t skipDeletedValue = 1;  // rows whose is_deleted equals this are left out
    std::optional<std::vector<std::string>> user_ids;
    int64_t limit = 100;
    std::optional<ScoreKey> start;  // exclusive
};

struct ScorePage {
    std::vector<ScoreRow> items;
    std::optional<ScoreKey> last;  // set when more rows may follow
};

// The rows of one leaderboard, inside the subscriber's transaction.
class LeaderboardTable {
  public:
    virtual ~LeaderboardTable() = default;
    virtual std::vector<ScoreRow> rowsOf(const std::string& user_id) = 0;
    // The user's best live row, without reading the others.
    virtual std::optional<ScoreRow> bestOf(const std::string& user_id, bool descending) = 0;
    virtual void insert(const ScoreRow& row) = 0;
    virtual void remove(const std::string& user_id, const std::string& entry_id) = 0;
    // Live rows after the best `keep` (ties: the older row ranks first).
    virtual std::vector<ScoreRow> beyond(int64_t keep, bool descending) = 0;
};

// What the subscriber made of one message: an outcome ("stored", "not better", …), or why it
// can never be applied, in which case it is set aside.
struct Verdict {
    Verdict() = default;
    Verdict(std::string why, bool aside = false) : outcome(std::move(why)), setAside(aside) {}
    std::string outcome;
    bool setAside = false;
    // A checked ranked win that raised the player's best rank: the new best, for the
    // platform's ranked board once the batch is committed.
    std::optional<int64_t> bestRank;
};

// A message that left the queue, and what became of it.
struct HandledMessage {
    QueuedMessage message;
    Verdict verdict;
};

// What the subscriber needs to apply one message.
struct Delivery {
    const QueuedMessage& message;
    // The games row's families text; empty when the game has no row.
    const std::optional<std::string>& families;
    // The table of the message's leaderboard, shared by the messages of one batch.
    std::function<LeaderboardTable&(const std::string& combined_id)> table;
    // The user's ranked attempts at a leaderboard so far, and one more counted.
    std::function<int64_t(const std::string& combined_id, const std::string& user_id)> attempts;
    std::function<void(const std::string& combined_id, const std::string& user_id)> countAttempt;
    // A checked ranked game: the user's rank is now `rank`; the new best rank, when a win
    // raised it.
    std::function<std::optional<int64_t>(const std::string& user_id, int64_t rank, bool won)>
        rankedGame;
};

// Rank counts: the live rows of a ranked list (a leaderboard of the users table, or a
// platform leaderboard's period) per score and per block of 2^8, 2^16 and 2^24 scores, kept
// in score_counts beside the rows, so a place or a total is a sum of a few hundred counts
// rather than a count over the rows. Changes are gathered over a transaction and written at
// its end.
class RankCounts {
  public:
    void add(const std::string& client_id, const std::string& game_id,
             const std::string& combined_id, int64_t score, int64_t delta);
    void merge(const RankCounts& other);
    void flush(SqlConnection& c);

  private:
    using Key = std::tuple<std::string, std::string, std::string, int, int64_t>;
    std::map<Key, int64_t> deltas_;
};

// The live rows of a list whose score is `score` or better (higher when `descending`).
int64_t rowsAtLeastAsGood(SqlConnection& c, const std::string& client_id,
                          const std::string& game_id, const std::string& combined_id,
                          int64_t score, bool descending);
// The score at a 1-based rank of a list and how many live rows rank before that score,
// found from the counts level by level (never by stepping over the rows ahead); nullopt
// when the list is shorter.
struct RankSeek {
    int64_t score = 0;
    int64_t before = 0;
};
std::optional<RankSeek> scoreAtRank(SqlConnection& c, const std::string& client_id,
                                    const std::string& game_id, const std::string& combined_id,
                                    int64_t rank, bool descending);
// Every live row of a list.
int64_t rankedRows(SqlConnection& c, const std::string& client_id, const std::string& game_id,
                   const std::string& combined_id);
// The client id of the platform leaderboards' counts.
inline constexpr const char* kPlatformRankClient = "";

class Storage {
  public:
    static constexpr int kSchemaVersion = 11;
    // Connections open at once, by default; a request that finds them all busy waits for
    // one, so a burst of requests never opens more than the database allows.
    static constexpr std::size_t kDefaultConnections = 32;

    explicit Storage(std::unique_ptr<SqlDatabase> db,
                     std::size_t maxConnections = kDefaultConnections);
    ~Storage();
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;

    Dialect dialect() const { return dialect_; }
    std::string describe() const { return db_->describe(); }
    int schemaVersion();
    // Whether a small write commits, tried at most once a second (a full disk or a
    // read-only database answers false).
    bool writable();

    void addIdentityPool(const std::string& pool);
    bool hasIdentityPool(const std::string& pool);
    void addIdentity(const std::string& pool, const std::string& id,
                     const std::string& secretHash);
    std::optional<std::string> identitySecretHash(const std::string& pool, const std::string& id);

    // Idempotent: an existing topic of that name is kept.
    void addTopic(const Topic& topic);
    // Topics ordered by resource name, starting after `after` (empty: from the first).
    std::vector<Topic> topics(const std::string& after, int64_t limit);
    std::optional<Topic> topicByArn(const std::string& arn);

    void putGame(const std::string& client_id, const std::string& game_id,
                 const std::string& families);
    std::optional<std::string> gameFamilies(const std::string& client_id,
                                            const std::string& game_id);
    // Every (client id, game id) with a games row.
    std::vector<std::pair<std::string, std::string>> games();

    // Stored durably (committed) when it returns.
    void enqueue(const std::vector<QueuedMessage>& messages);
    int64_t queueDepth();
    // Takes up to `max` queued messages and hands each to `apply`, in one transaction that
    // also removes them: a message leaves the queue only together with its effect, exactly
    // once even with several processes on one database. A message `apply` sets aside (it
    // decides so before changing anything), or whose statements fail for good (an SqlError
    // that is not transient), moves to the set-aside table with its reason instead; in the
    // second case the batch rolls back and goes again without it. Any other failure rolls
    // the batch back and throws: everything stays queued. Returns the messages that left
    // the queue, once committed.
    // The oldest queued messages, read without taking them: what the subscriber can check
    // before its transaction. `lastSeq` is the queue position of the last one (-1: none).
    std::vector<QueuedMessage> peekQueue(std::size_t max, int64_t& lastSeq);
    // `upToSeq`: only messages queued up to that position (those peeked), so none arrives in
    // the batch unchecked.
    std::vector<HandledMessage> processQueue(std::size_t max,
                                             const std::function<Verdict(const Delivery&)>& apply,
                                             std::optional<int64_t> upToSeq = std::nullopt);
    // The messages set aside, oldest first: an operator may queue them again once the
    // reason is mended (a games row provisioned, say).
    std::vector<HandledMessage> setAsideMessages(int64_t limit);

    ScorePage queryScores(const ScoreQuery& q);
    // Many rows at once, in one transaction (imports and benchmarks).
    void insertScores(const std::string& client_id, const std::string& game_id,
                      const std::string& combined_id, const std::vector<ScoreRow>& rows);
    // 1-based position a score would take on a leaderboard (ties rank after older rows),
    // from the rank counts kept with the rows, never a count over the rows.
    int64_t rankOf(const std::string& client_id, const std::string& game_id,
                   const std::string& combined_id, int64_t score, bool descending);

    // Called after each commit that changed score rows, with the (client id, game id) pairs
    // it touched and the queued messages it applied. Set before the storage is shared
    // between threads.
    using ScoresChanged =
        std::function<void(const std::vector<std::pair<std::string, std::string>>& games,
                           const std::vector<std::string>& messageIds)>;
    void onScoresChanged(ScoresChanged f) { scoresChanged_ = std::move(f); }

    // One transaction on tables kept by other parts of the service (platform_storage.h).
    void inTransaction(bool write, const std::function<void(SqlConnection&)>& f);

  private:
    class Lease;
    struct Claimed {
        int64_t seq;
        QueuedMessage message;
    };
    std::vector<HandledMessage> applyBatch(std::size_t max,
                                           const std::function<Verdict(const Delivery&)>& apply,
                                           std::optional<int64_t> upToSeq, bool exact,
                                           std::optional<Claimed>& failed);
    std::unique_ptr<SqlConnection> acquire();
    void release(std::unique_ptr<SqlConnection> conn, bool healthy);
    void dropIdle();
    void closed(std::size_t connections);
    template <class F>
    auto transact(bool write, F&& f, bool derived = false);
    void migrate();


    void tellScoresChanged(const std::vector<HandledMessage>& handled);

    std::unique_ptr<SqlDatabase> db_;
    Dialect dialect_;
    ScoresChanged scoresChanged_;
    std::size_t maxConnections_;
    std::mutex poolMutex_;
    std::condition_variable poolFree_;
    std::size_t open_ = 0;  // idle and leased
    std::vector<std::unique_ptr<SqlConnection>> idle_;
    std::mutex probeMutex_;
    std::chrono::steady_clock::time_point probedAt_{};
    bool probeWrote_ = false;
};

// The database named on the command line: "postgresql://…" / "postgres://…" / "sqlite:PATH",
// or empty for the SQLite file in the data folder.
std::unique_ptr<SqlDatabase> openDatabase(const std::string& address,
                                          const std::string& dataDir);

}  // namespace askew::server
