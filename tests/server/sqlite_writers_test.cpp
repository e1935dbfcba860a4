// SQLite's writers within one process: they take turns without failing, the WAL is copied
// back into the database beside them, so it stays bounded however long they write, and a
// commit that was let off waiting for the disk leaves every later one waiting for it again.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "server/storage.h"
#include "tests/support/temp_dir.h"

namespace askew::test {
namespace {

TEST(SqliteWriters, ManyWritersAllCommitAndTheWalStaysBounded) {
    TempDir dir("askew-sqlite-writers");
    const std::filesystem::path file = dir.path() / "w.sqlite3";
    server::Storage storage(server::openSqlite(file.string()), 8);
    storage.inTransaction(true, [](server::SqlConnection& c) {
        c.script("CREATE TABLE filler (writer INTEGER NOT NULL, body TEXT NOT NULL)");
    });
    // 16 KB a commit, 24 MB in all: four times the WAL's mark of about 4 MB.
    constexpr int kWriters = 6, kCommits = 250;
    const std::string body(16 * 1024, 'x');
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([&, w] {
            for (int i = 0; i < kCommits; ++i)
                storage.inTransaction(true, [&](server::SqlConnection& c) {
                    c.query("INSERT INTO filler (writer, body) VALUES ($1, $2)", {int64_t{w}, body});
                });
        });
    // A reader beside them, as page reads are.
    std::thread reader([&] {
        for (int i = 0; i < 200; ++i)
            storage.inTransaction(false, [](server::SqlConnection& c) { c.query("SELECT COUNT(*) FROM filler", {}); });
    });
    for (std::thread& t : writers) t.join();
    reader.join();
    storage.inTransaction(false, [&](server::SqlConnection& c) {
        EXPECT_EQ(c.query("SELECT COUNT(*) FROM filler", {})[0][0].value_or(""), std::to_string(kWriters * kCommits));
    });
    const auto wal = std::filesystem::file_size(file.string() + "-wal");
    EXPECT_LT(wal, 16u << 20) << "the WAL was not copied back while the writers went on";
}

// PRAGMA synchronous: 2 is FULL, every commit on the disk before it returns.
TEST(SqliteWriters, OnlyTheDeferredTransactionSkipsTheWaitForTheDisk) {
    TempDir dir("askew-sqlite-sync");
    auto db = server::openSqlite((dir.path() / "s.sqlite3").string());
    auto c = db->connect();
    c->script("CREATE TABLE t (x INTEGER PRIMARY KEY)");
    const auto level = [&] { return c->query("PRAGMA synchronous", {})[0][0].value_or(""); };
    EXPECT_EQ(level(), "2");
    struct Case {
        const char* what;
        bool fails;
    };
    for (const Case& k : {Case{"committed", false}, Case{"rolled back", true}}) {
        c->deferNextSync();
        c->begin(true);
        EXPECT_EQ(level(), "1") << k.what;
        if (k.fails) {
            EXPECT_THROW(c->query("INSERT INTO t (x) VALUES (1), (1)", {}), server::SqlError);
            c->rollback();
        } else {
            c->query("INSERT INTO t (x) VALUES (7)", {});
            c->commit();
        }
        EXPECT_EQ(level(), "2") << k.what;
    }
    // The next writer, another connection, is not held up by the first's turn.
    auto other = db->connect();
    other->begin(true);
    other->query("INSERT INTO t (x) VALUES (8)", {});
    other->commit();
    EXPECT_EQ(c->query("SELECT COUNT(*) FROM t", {})[0][0].value_or(""), "2");
}

}  // namespace
}  // namespace askew::test
