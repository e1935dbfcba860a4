// askew-services as a process on each engine (SQLite, a throw-away PostgreSQL): what no
// request can store, what no filter can show, and a database that stops taking writes.

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/mount.h>

#include <fstream>
#include <memory>
#include <thread>

#include "server/auth.h"
#include "server/storage.h"
#include "tests/support/service_process.h"

namespace askew::test {
namespace {

using nlohmann::json;

// Runs the service as a child process against the database engine named by the test parameter and
// checks what it answers over HTTP. SetUp creates a PostgreSQL cluster when asked for one, and an
// empty db_ otherwise means SQLite. start() provisions the game and the platform into the same
// store before it launches the process, so it must come before port() or openStorage(). A test
// that wants the small file system has to call onSmallDisk() before start(), or the database files
// would land beneath the mount.
class EngineServiceTest : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        if (GetParam() == "postgres") {
            if (!PostgresCluster::available()) GTEST_SKIP() << "PostgreSQL is not installed";
            cluster_ = std::make_unique<PostgresCluster>();
            db_ = cluster_->createDatabase("askew_services");
        }
    }
    void TearDown() override {
        // The process stops first because it keeps files open under the mount. The detaching
        // unmount then works even if something still holds the folder.
        service_.reset();
        if (mounted_) umount2(dataDir().c_str(), MNT_DETACH);
    }
    // The data folder on a small file system of its own; false when this user cannot mount.
    bool onSmallDisk() {
        std::filesystem::create_directories(dataDir());
        mounted_ = mount("tmpfs", dataDir().c_str(), "tmpfs", 0, "size=4m") == 0;
        return mounted_;
    }
    std::filesystem::path dataDir() const { return dir_.path() / "data"; }
    void start() {
        std::filesystem::create_directories(dataDir());
        provisionGame(dataDir(), db_);
        std::vector<std::string> provision{"provision-platform", "--config", ASKEW_PLATFORM_CONFIG,
                                           "--data-dir", dataDir().string()};
        std::vector<std::string> args{"--password-cost", "min", "--rate-limit", "0"};
        // Both commands need the same --db, or the service would open a different database from
        // the one just provisioned.
        if (!db_.empty())
            for (auto* list : {&provision, &args}) list->insert(list->end(), {"--db", db_});
        ASSERT_EQ(runServices(provision), 0);
        service_ = std::make_unique<ServiceProcess>(dataDir(), args);
    }
    int port() const { return service_->port(); }
    // Runs one statement on the PostgreSQL database, outside any transaction.
    void psql(const std::string& statement) {
        // The statement sits between single quotes in the shell command, so it must not contain
        // one itself.
        const std::string command = "/usr/lib/postgresql/15/bin/psql -q '" + db_ + "' -c '" + statement + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    // A second handle on the database of the running service, for planting rows or reading state
    // past the HTTP routes.
    server::Storage openStorage() { return server::Storage(server::openDatabase(db_, dataDir().string())); }

    // Members are destroyed in reverse order, so the process ends before the cluster it talks to,
    // and the folder goes last.
    TempDir dir_{"askew-engine-test"};
    std::unique_ptr<PostgresCluster> cluster_;
    std::string db_;  // empty: SQLite in the data folder
    std::unique_ptr<ServiceProcess> service_;
    bool mounted_ = false;
};

TEST_P(EngineServiceTest, HealthSaysWhenTheStorageCannotBeWritten) {
    if (GetParam() == "sqlite" && !onSmallDisk()) GTEST_SKIP() << "cannot mount a small file system";
    start();
    EXPECT_EQ(get(port(), "/healthz").status, 200);
    if (GetParam() == "sqlite") {
        // A full disk.
        std::ofstream fill(dataDir() / "filler", std::ios::binary);
        const std::string block(64 * 1024, 'x');
        // Writes until the stream fails. At 64 KiB a block, the 4 MiB file system takes fewer than
        // 64 of them beside the database.
        while (fill.write(block.data(), static_cast<std::streamsize>(block.size()))) {
        }
    } else {
        // A database that only reads (a standby, a disk the server turned read-only).
        psql("ALTER SYSTEM SET default_transaction_read_only = on");
        // ALTER SYSTEM only writes the setting down; the reload makes the running server take it
        // up without dropping the service's connections.
        psql("SELECT pg_reload_conf()");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    httplib::Client c("127.0.0.1", port());
    const auto res = c.Get("/healthz");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 503);
    EXPECT_EQ(res->body, "storage cannot be written\n");
    // Mended, the same process says so again.
    if (GetParam() == "sqlite") {
        // The stream was closed at the end of its block, so removing the file really frees its
        // space.
        std::filesystem::remove(dataDir() / "filler");
    } else {
        psql("ALTER SYSTEM RESET default_transaction_read_only");
        psql("SELECT pg_reload_conf()");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_EQ(get(port(), "/healthz").status, 200);
}

TEST_P(EngineServiceTest, NoTextWithANulIsStoredFromAnyRoute) {
    start();
    // The explicit length keeps the bytes after the NUL; without it the string would end at "A".
    const std::string nul("A\0B", 3);
    const Answer device = post(port(), "/platform/accounts/device", "{}");
    ASSERT_EQ(device.status, 200);
    const std::string account = device.body["accessToken"];
    const Identity me = newIdentity(port());
    std::string publish = scorePublish(me.id, "daily", "3", 5);
    // Eight backslashes here are four in the body. Each JSON decoding halves them, so two are left
    // after the first and one after the second, and only a third decoding yields the NUL.
    publish.replace(publish.find("N/A"), 3, "N\\\\\\\\u0000A");  // a NUL inside the message's own JSON
    json query = json::parse(leaderboardQuery("daily-3"));
    query["ExpressionAttributeValues"][":v_cid"] = "daily" + nul;
    struct Case {
        std::string path, body, token;
    };
    // dump() writes the NUL as an escape, so these bodies are valid JSON and the NUL appears only
    // once they are decoded.
    const std::vector<Case> cases{
        {"/platform/accounts", json{{"displayName", "Ann" + nul}, {"password", "long enough"}}.dump(), ""},
        {"/platform/names/check", json{{"displayName", "Ann" + nul}}.dump(), ""},
        {"/platform/saves/commit",
         json{{"name", "SaveData"}, {"baseVersion", 0}, {"data", "eyJhIjoxfQ"}, {"playedTimeMillis", 1},
              {"modifiedTime", 1}, {"description", "rank" + nul}}.dump(),
         account},
        {"/platform/leaderboards/report", json{{"leaderboard", "RankedModeHighscore" + nul}, {"score", 1}}.dump(),
         account},
        {"/notify/publish", publish, me.token},
        {"/tables/query", query.dump(), me.token},
    };
    for (const Case& c : cases) {
        const Answer a = post(port(), c.path, c.body, c.token);
        EXPECT_EQ(a.status, 400) << c.path << " " << a.body.dump();
    }
    // Here the NUL travels inside the base64url text of a paging token, where the raw query string
    // does not show it.
    EXPECT_EQ(get(port(), "/notify/topics?NextToken=" + server::encodeBase64url("arn" + nul), me.token).status, 400);
    // The same name without the NUL passes, so the refusals above are not about the name. The next
    // two checks show that the refused save and publish left nothing behind.
    EXPECT_TRUE(post(port(), "/platform/names/check", json{{"displayName", "Ann"}}.dump()).body["ok"]);
    EXPECT_FALSE(post(port(), "/platform/saves/open", json{{"name", "SaveData"}}.dump(), account).body["exists"]);
    EXPECT_EQ(openStorage().queueDepth(), 0);
}

TEST_P(EngineServiceTest, SoftDeletedRowsStayHiddenWhateverTheFilterBinds) {
    start();
    const Identity me = newIdentity(port());
    // The last value of each row is its is_deleted mark: 0, 1 and 2.
    openStorage().insertScores("askew", "askew-chess", "daily-3",
                               {server::ScoreRow{"live", "Live", "ios", "e1", 5, 0},
                                server::ScoreRow{"gone", "Gone", "ios", "e2", 7, 1},
                                server::ScoreRow{"other", "Other", "ios", "e3", 9, 2}});
    // The caller chooses the value its own filter compares with, so values other than 1 try to
    // bring "gone" back.
    for (const int64_t one : {1, 0, 2, -1}) {
        json query = json::parse(leaderboardQuery("daily-3"));
        query["ExpressionAttributeValues"][":one"] = one;
        const Answer a = post(port(), "/tables/query", query.dump(), me.token);
        ASSERT_EQ(a.status, 200) << one;
        for (const json& row : a.body["Items"]) EXPECT_NE(row["is_deleted"], 1) << one << " " << row.dump();
        // The filter drops rows whose mark equals the bound value, and "gone" is missing in any
        // case. Binding 1 leaves "live" and "other", 0 leaves "other", 2 leaves "live", and -1
        // matches no mark, so again two remain.
        EXPECT_EQ(a.body["Items"].size(), one == 1 ? 2u : one == 0 || one == 2 ? 1u : 2u) << one;
    }
}

// The parameter doubles as the test name suffix, where only letters, digits and underscores are
// allowed.
INSTANTIATE_TEST_SUITE_P(Engines, EngineServiceTest, ::testing::Values("sqlite", "postgres"),
                         [](const ::testing::TestParamInfo<std::string>& engine) { return engine.param; });

}  // namespace
}  // namespace askew::test
