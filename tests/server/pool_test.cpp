// The storage's connection pool: a burst of transactions waits for a free connection
// instead of opening more than the bound, and a call made inside a transaction still runs.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "server/storage.h"
#include "tests/support/temp_dir.h"

namespace askew::test {
namespace {

using server::SqlConnection;

// Counts the connections of a database that are open at once.
class CountingDatabase final : public server::SqlDatabase {
  public:
    explicit CountingDatabase(std::unique_ptr<server::SqlDatabase> inner) : inner_(std::move(inner)) {}
    server::Dialect dialect() const override { return inner_->dialect(); }
    std::string describe() const override { return inner_->describe(); }
    std::unique_ptr<SqlConnection> connect() override {
        const int now = ++open_;
        int seen = most_.load();
        while (now > seen && !most_.compare_exchange_weak(seen, now)) {
        }
        return std::make_unique<Counted>(inner_->connect(), open_);
    }
    int most() const { return most_; }

  private:
    class Counted final : public SqlConnection {
      public:
        Counted(std::unique_ptr<SqlConnection> inner, std::atomic<int>& open)
            : inner_(std::move(inner)), open_(open) {}
        ~Counted() override { --open_; }
        server::Dialect dialect() const override { return inner_->dialect(); }
        void begin(bool write) override { inner_->begin(write); }
        void commit() override { inner_->commit(); }
        void rollback() override { inner_->rollback(); }
        std::vector<server::SqlRow> query(const std::string& sql,
                                          const std::vector<server::SqlParam>& params) override {
            return inner_->query(sql, params);
        }
        void script(const std::string& sql) override { inner_->script(sql); }

      private:
        std::unique_ptr<SqlConnection> inner_;
        std::atomic<int>& open_;
    };
    std::unique_ptr<server::SqlDatabase> inner_;
    std::atomic<int> open_{0};
    std::atomic<int> most_{0};
};

TEST(ConnectionPool, ABurstWaitsForTheBoundAndNestedCallsStillRun) {
    TempDir dir;
    auto db = std::make_unique<CountingDatabase>(server::openSqlite((dir.path() / "pool.sqlite3").string()));
    CountingDatabase& counting = *db;
    server::Storage storage(std::move(db), 3);
    storage.addIdentityPool("pool");
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                storage.inTransaction(false, [&](SqlConnection& c) {
                    c.query("SELECT 1");
                    std::this_thread::yield();
                });
                if (storage.hasIdentityPool("pool")) ++done;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(done, 16 * 20);
    EXPECT_LE(counting.most(), 3);
    // With every connection of a bound of one in use, a call inside the transaction takes
    // one beyond the bound rather than waiting for itself.
    server::Storage one(std::make_unique<CountingDatabase>(
                            server::openSqlite((dir.path() / "pool.sqlite3").string())),
                        1);
    bool inner = false;
    one.inTransaction(false, [&](SqlConnection&) { inner = one.hasIdentityPool("pool"); });
    EXPECT_TRUE(inner);
}

}  // namespace
}  // namespace askew::test
