// The subscriber against a failing database: a message leaves the queue only with its
// committed effect; what fails for a while is tried again, what can never apply is set aside
// with its reason.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "server/leaderboard_rules.h"
#include "server/operations.h"
#include "server/score_queue.h"
#include "tests/server/storage_fixture.h"

namespace askew::test {
namespace {

using server::SqlConnection;
using server::SqlError;
using server::SqlParam;

// Hands each statement and commit to a hook first, which may throw the fault under test.
class FaultyDatabase final : public server::SqlDatabase {
  public:
    using Hook = std::function<void(const std::string& sql, const std::vector<SqlParam>& params)>;

    explicit FaultyDatabase(std::unique_ptr<server::SqlDatabase> inner) : inner_(std::move(inner)) {}
    server::Dialect dialect() const override { return inner_->dialect(); }
    std::string describe() const override { return inner_->describe(); }
    // Each connection keeps a reference to this object instead of a copy of the hook, so a hook
    // set later also reaches connections that are already open. The database must therefore
    // outlive its connections.
    std::unique_ptr<SqlConnection> connect() override {
        return std::make_unique<Connection>(inner_->connect(), *this);
    }
    // "COMMIT" stands for the commit; the hook runs on every thread that uses the database.
    void setHook(Hook hook) {
        std::lock_guard lock(mutex_);
        hook_ = std::move(hook);
    }

  private:
    // The hook is copied under the lock and called after it is released. Threads can then be
    // inside the hook at the same time, and a hook that throws or takes long does not hold up
    // setHook. An empty hook lets the statement through.
    void check(const std::string& sql, const std::vector<SqlParam>& params) {
        Hook hook;
        {
            std::lock_guard lock(mutex_);
            hook = hook_;
        }
        if (hook) hook(sql, params);
    }

    // Only queries and commits are checked. begin, rollback and script go straight to the real
    // connection, so the rollback that follows an injected fault is not disturbed.
    class Connection final : public SqlConnection {
      public:
        Connection(std::unique_ptr<SqlConnection> inner, FaultyDatabase& db)
            : inner_(std::move(inner)), db_(db) {}
        server::Dialect dialect() const override { return inner_->dialect(); }
        void begin(bool write) override { inner_->begin(write); }
        void commit() override {
            // The fault comes before the real commit, so the transaction is still open and nothing
            // of it has been made permanent.
            db_.check("COMMIT", {});
            inner_->commit();
        }
        void rollback() override { inner_->rollback(); }
        std::vector<server::SqlRow> query(const std::string& sql,
                                          const std::vector<SqlParam>& params) override {
            // A statement refused by the hook never reaches the database.
            db_.check(sql, params);
            return inner_->query(sql, params);
        }
        void script(const std::string& sql) override { inner_->script(sql); }

      private:
        std::unique_ptr<SqlConnection> inner_;
        FaultyDatabase& db_;
    };

    std::unique_ptr<server::SqlDatabase> inner_;
    std::mutex mutex_;
    Hook hook_;
};

// Throws `error` the first `times` times a statement starting with `prefix` runs.
FaultyDatabase::Hook failing(const std::string& prefix, SqlError error, int times = 1) {
    // The counter is shared because check copies the hook for each call. A plain captured number
    // would be copied along with it and start from `times` again, so the fault would never stop.
    auto left = std::make_shared<int>(times);
    return [=](const std::string& sql, const std::vector<SqlParam>&) {
        // rfind with position 0 can match only at the start, which makes it a prefix test.
        if (sql.rfind(prefix, 0) == 0 && *left > 0) {
            --*left;
            throw error;
        }
    };
}

// Runs each test on the engine named by its parameter. The PostgreSQL database is shared between
// tests, so each test works on a game named after itself, and the helpers below look only at that
// game.
class QueueTest : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        // Skipping in SetUp also skips the test body, which matters because storage_ is still null
        // at this point.
        if (GetParam() == "postgres" && !PostgresCluster::available())
            GTEST_SKIP() << "PostgreSQL is not installed";
        auto db = std::make_unique<FaultyDatabase>(openInner());
        // The plain pointer is taken before ownership moves into the storage. It stays valid as
        // long as storage_ lives and is how a test reaches setHook.
        faulty_ = db.get();
        storage_ = std::make_unique<server::Storage>(std::move(db));
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        game_ = std::string("g_") + info->name();
        // The name of a parameterised test contains a slash before its parameter; the game id gets
        // an underscore instead.
        std::replace(game_.begin(), game_.end(), '/', '_');
        storage_->putGame("c", game_, R"([{"family_id":"f","store_if_better":0}])");
    }
    std::unique_ptr<server::SqlDatabase> openInner() const {
        return GetParam() == "postgres" ? server::openPostgres(sharedPostgres())
                                        : server::openSqlite((dir_.path() / "q.sqlite3").string());
    }

    // The message id starts with the game, which keeps short ids such as "1" apart between tests
    // on the shared database; setAsideIds cuts that prefix off again.
    server::QueuedMessage score(const std::string& id, const std::string& user, int64_t value) {
        const nlohmann::json m{{"client_id", "c"},       {"game_id", game_},
                               {"leaderboard_id", "lb"}, {"leaderboard_family", "f"},
                               {"user_id", user},        {"user_name", "N/A"},
                               {"user_type", "ios"},     {"score", value}};
        return server::QueuedMessage{game_ + id, "c", game_, "f", m.dump(), 0};
    }
    // The users with a stored row, sorted.
    std::vector<std::string> stored() {
        server::ScoreQuery q;
        q.client_id = "c";
        q.game_id = game_;
        // Family "f" and leaderboard "lb" from score(), joined by a hyphen. A user with two rows
        // is listed twice, so comparing this list also catches a score stored twice.
        q.combined_id = "f-lb";
        std::vector<std::string> users;
        for (const auto& r : storage_->queryScores(q).items) users.push_back(r.user_id);
        std::sort(users.begin(), users.end());
        return users;
    }
    std::vector<std::string> setAsideIds() {
        std::vector<std::string> ids;
        // The filter uses the game of the queued message, not the one in its body, so a message
        // sent under another game id does not show up here.
        for (const auto& h : storage_->setAsideMessages(100))
            if (h.message.game_id == game_) ids.push_back(h.message.message_id.substr(game_.size()));
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // The queued messages of this test's game.
    int64_t queued() {
        int64_t n = 0;
        storage_->inTransaction(false, [&](SqlConnection& c) {
            // COUNT returns exactly one row with a non-null value, which comes back as text. This
            // query passes through the hook like any other, so a hook must not match it if the
            // test counts while the hook is active.
            n = std::stoll(*c.query("SELECT COUNT(*) FROM score_queue WHERE game_id = $1",
                                    {game_})[0][0]);
        });
        return n;
    }

    server::Storage& storage() { return *storage_; }
    FaultyDatabase& faults() { return *faulty_; }
    const std::string& game() const { return game_; }

  private:
    // Members are destroyed in reverse order, so the storage closes its SQLite file before the
    // directory is removed. Keep dir_ above storage_.
    TempDir dir_;
    FaultyDatabase* faulty_ = nullptr;
    std::unique_ptr<server::Storage> storage_;
    std::string game_;
};

// Each round breaks one step of the batch once. The whole batch must still be queued afterwards,
// and the next drain must store both messages exactly once, which shows that rows, rank counts and
// queue removal are committed together or not at all.
TEST_P(QueueTest, ATransientFailureAnywhereInTheBatchKeepsItQueuedAndTheRetryStoresItOnce) {
    // The prefixes must match how the storage's statements begin. If one is reworded there, its
    // fault never fires and EXPECT_THROW fails.
    const struct {
        const char* where;
        const char* prefix;
    } cases[]{
        {"reading the player's best", "SELECT user_id, user_name"},
        {"storing the row", "INSERT INTO scores"},
        {"removing the batch from the queue", "DELETE FROM score_queue"},
        {"updating the rank counts", "INSERT INTO score_counts"},
        {"committing", "COMMIT"},
    };
    server::Metrics metrics;
    // With 0 threads nothing drains in the background, so each attempt is a call to drainOnce on
    // this thread.
    server::Subscriber subscriber(storage(), metrics, 0);
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        // The round number makes new messages and new users, such as a0 and b0 and then a1 and b1,
        // so no round competes with rows stored earlier.
        const std::string r = std::to_string(round++);
        storage().enqueue({score(r + "a", "a" + r, 1), score(r + "b", "b" + r, 2)});
        // Set after enqueue, so that the single fault is left for the drain. An SqlError made
        // without a second argument counts as transient.
        faults().setHook(failing(c.prefix, SqlError("deadlock detected")));
        EXPECT_THROW(subscriber.drainOnce(), SqlError);
        EXPECT_EQ(queued(), 2);
        faults().setHook({});
        EXPECT_EQ(subscriber.drainOnce(), 2u);
        EXPECT_EQ(queued(), 0);
    }
    std::vector<std::string> expected;
    // Five rounds give ten users, a0 to a4 and b0 to b4. They are sorted because stored() sorts
    // too.
    for (int i = 0; i < round; ++i)
        for (const char* u : {"a", "b"}) expected.push_back(u + std::to_string(i));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(stored(), expected);
    EXPECT_TRUE(setAsideIds().empty());
}

TEST_P(QueueTest, AStatementThatFailsForGoodSetsAsideItsMessageAloneAndTheBatchGoesOn) {
    storage().enqueue({score("1", "a", 1), score("2", "b", 2), score("3", "c", 3)});
    // The row of b breaks a constraint every time it is stored, alone or with others (ten
    // columns a row, the user the fourth).
    faults().setHook([](const std::string& sql, const std::vector<SqlParam>& params) {
        if (sql.rfind("INSERT INTO scores", 0) != 0) return;
        // In a three-row insert the users sit at 3, 13 and 23, so b is found at 13; when its row
        // is stored alone it is at 3. The step of 10 has to follow if a column is added to the
        // insert. The false passed to SqlError marks the failure as permanent.
        for (std::size_t user = 3; user < params.size(); user += 10)
            if (std::get<std::string>(params[user]) == "b")
                throw SqlError("value too long for type", false);
    });
    server::Metrics metrics;
    server::Subscriber subscriber(storage(), metrics, 0);
    // All three messages count as handled, including the one set aside.
    EXPECT_EQ(subscriber.drainOnce(), 3u);
    EXPECT_EQ(queued(), 0);
    EXPECT_EQ(stored(), (std::vector<std::string>{"a", "c"}));
    ASSERT_EQ(setAsideIds(), (std::vector<std::string>{"2"}));
    const auto aside = storage().setAsideMessages(100);
    // Other tests may have set messages aside in the same database, so the entry is looked up by
    // game. The assertion above guarantees that it exists.
    const auto it = std::find_if(aside.begin(), aside.end(),
                                 [&](const auto& h) { return h.message.game_id == game(); });
    EXPECT_NE(it->verdict.outcome.find("value too long for type"), std::string::npos);
    // score() builds the same body for the same arguments, so this checks that the message was
    // kept unchanged.
    EXPECT_EQ(it->message.body, score("2", "b", 2).body);
    EXPECT_EQ(subscriber.drainOnce(), 0u);
}

TEST_P(QueueTest, MessagesOfTheWrongShapeAreSetAsideWithTheirReasonAndNotTriedAgain) {
    server::QueuedMessage unreadable = score("1", "a", 1);
    // The body is valid JSON, but its score is text and the other fields are absent.
    unreadable.body = R"({"score": "lots"})";
    server::QueuedMessage noGame = score("2", "b", 2);
    // Only the game id beside the body changes; the body still names the provisioned game. The
    // expected reason carries the changed id, so the game is looked up by that one.
    noGame.game_id = game() + "_unprovisioned";
    storage().enqueue({unreadable, noGame, score("3", "c", 3)});
    server::Metrics metrics;
    server::Subscriber subscriber(storage(), metrics, 0);
    EXPECT_EQ(subscriber.drainOnce(), 3u);
    EXPECT_EQ(subscriber.drainOnce(), 0u);
    EXPECT_EQ(stored(), (std::vector<std::string>{"c"}));
    // Selected by message id, because the second message carries a different game id and
    // setAsideIds would miss it.
    std::vector<std::string> reasons;
    for (const auto& h : storage().setAsideMessages(100))
        if (h.message.message_id.rfind(game(), 0) == 0) reasons.push_back(h.verdict.outcome);
    std::sort(reasons.begin(), reasons.end());
    EXPECT_EQ(reasons, (std::vector<std::string>{"no games row for c/" + noGame.game_id,
                                                 "unreadable message"}));
}

TEST_P(QueueTest, TheRunningSubscriberRetriesAfterAPauseUntilTheDatabaseRecovers) {
    storage().enqueue({score("1", "a", 1)});
    // The hook is in place before the subscriber exists, so its first three attempts to store the
    // row fail and the fourth goes through.
    faults().setHook(failing("INSERT INTO scores", SqlError("could not serialize access"), 3));
    ::testing::internal::CaptureStderr();
    {
        // The block ends the subscriber before the captured log is read. Metrics is declared first
        // because the subscriber refers to it and must be destroyed before it.
        server::Metrics metrics;
        server::Subscriber subscriber(storage(), metrics, 1);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The deadline only stops a hang; the check on queued() below reports the failure.
        while (queued() > 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(queued(), 0);
    EXPECT_EQ(stored(), (std::vector<std::string>{"a"}));
    // The first failure announces a pause of 100 ms, and within the three failures it has grown to
    // 400 ms.
    EXPECT_NE(log.find("could not serialize access; the batch stays queued, next try in 100 ms"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("next try in 400 ms"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Engines, QueueTest, ::testing::Values("sqlite", "postgres"), engineName);

// A real lock held elsewhere: the subscriber's statement times out, which is transient.
TEST(PostgresQueue, ALockTimeoutLeavesTheBatchQueued) {
    if (!PostgresCluster::available()) GTEST_SKIP() << "PostgreSQL is not installed";
    // Decoded, the option reads -c lock_timeout=200, so a statement waiting for a lock fails after
    // 200 ms. It is joined with & because the shared address already has a query part. The lock
    // holder below connects without it.
    const std::string address = sharedPostgres() + "&options=-c%20lock_timeout%3D200";
    server::Storage storage(server::openPostgres(address));
    const std::string game = "g_lock_timeout";
    storage.putGame("c", game, R"([{"family_id":"f"}])");
    const nlohmann::json m{{"client_id", "c"},       {"game_id", game},
                           {"leaderboard_id", "lb"}, {"leaderboard_family", "f"},
                           {"user_id", "a"},         {"user_name", "N/A"},
                           {"user_type", "ios"},     {"score", 5}};
    storage.enqueue({server::QueuedMessage{"lock-1", "c", game, "f", m.dump(), 0}});

    auto holder = server::openPostgres(sharedPostgres())->connect();
    holder->begin(true);
    // The row lock lasts until the holder's transaction ends, so the drain, which needs this games
    // row, has to wait for it.
    holder->query("SELECT families FROM games WHERE game_id = $1 FOR UPDATE", {game});
    server::Metrics metrics;
    server::Subscriber subscriber(storage, metrics, 0);
    // A try block instead of EXPECT_THROW, because both the transient flag and the text of the
    // error are checked.
    try {
        subscriber.drainOnce();
        ADD_FAILURE() << "the locked games row did not stop the batch";
    } catch (const SqlError& e) {
        EXPECT_TRUE(e.transient) << e.what();
        EXPECT_NE(std::string(e.what()).find("lock timeout"), std::string::npos) << e.what();
    }
    // The depth covers the whole queue and not one game, so this holds only if the other tests
    // have left no messages behind.
    EXPECT_EQ(storage.queueDepth(), 1);
    // The lock must go before the second drain, or that one would time out as well.
    holder->rollback();
    EXPECT_EQ(subscriber.drainOnce(), 1u);
    EXPECT_EQ(storage.queueDepth(), 0);
}

}  // namespace
}  // namespace askew::test
