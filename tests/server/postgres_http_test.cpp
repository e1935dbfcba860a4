// Several askew-services processes on one PostgreSQL database: any of them answers for the
// data, and their subscribers share the queue without applying a message twice.

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <chrono>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "tests/support/service_process.h"

namespace askew::test {
namespace {

using nlohmann::json;

// Runs real service processes against a throw-away PostgreSQL cluster and talks to them over HTTP.
// A publish is answered with a MessageId before its score has to be visible, so the tests collect
// the ids of accepted publishes and then wait for leaderboard rows whose entry_id matches them.
// That match is how a lost or doubly applied message shows up. The three tests cover two processes
// sharing one database, a database that goes away and returns, and a restart in the middle of
// publishing. They skip when PostgreSQL is not installed.
TEST(PostgresService, TwoProcessesOnOneDatabaseShareScoresAndQueue) {
    if (!PostgresCluster::available()) GTEST_SKIP() << "PostgreSQL is not installed";
    PostgresCluster cluster;
    const std::string db = cluster.createDatabase("askew_services");
    TempDir dirA("askew-pg-a"), dirB("askew-pg-b");
    // Only A's directory is provisioned; B is started on an empty one, so it has to find the game
    // in the shared database.
    provisionGame(dirA.path(), db);
    // One signing key for both, as behind a load balancer.
    const std::string key = (dirA.path() / "shared.key").string();
    // Outlives the block below because its size is compared again after both processes have
    // stopped.
    std::set<std::string> accepted;
    {
        ServiceProcess a(dirA.path(), {"--db", db, "--key-file", key, "--rate-limit", "0"});
        ServiceProcess b(dirB.path(), {"--db", db, "--key-file", key, "--rate-limit", "0"});
        const Identity alice = newIdentity(a.port());
        const Identity bob = newIdentity(b.port());

        // Published to one, read from the other.
        ASSERT_EQ(post(a.port(), "/notify/publish", scorePublish(alice.id, "daily", "7", 21),
                       alice.token)
                      .status,
                  200);
        ASSERT_EQ(post(b.port(), "/notify/publish", scorePublish(bob.id, "daily", "7", 9),
                       bob.token)
                      .status,
                  200);
        const auto daily = waitForRows(a.port(), alice.token, "daily-7", 2);
        ASSERT_EQ(daily.size(), 2u);
        // The lower score ranks first here: Bob's 9 comes before Alice's 21, although hers was
        // published earlier.
        EXPECT_EQ(daily[0]["user_id"], bob.id);
        // Compares whole rows in order, so both processes must agree on the ranking as well as on
        // the content.
        EXPECT_EQ(leaderboardRows(b.port(), bob.token, "daily-7"), daily);
        // A token from one process is good at the other.
        EXPECT_EQ(get(b.port(), "/notify/topics", alice.token).status, 200);

        // Both queues fed at once: every message lands once.
        std::vector<std::thread> threads;
        // Guards accepted, which both publishing threads insert into.
        std::mutex mutex;
        for (const auto& [who, port] : {std::pair{alice, a.port()}, std::pair{bob, b.port()}}) {
            // who and port are copied into the closure, since the loop's bindings are gone by the
            // time the thread uses them. Everything else is captured by reference and outlives the
            // join.
            threads.emplace_back([&, who = who, port = port] {
                httplib::Client c("127.0.0.1", port);
                c.set_default_headers({{"Authorization", "Bearer " + who.token}});
                for (int i = 0; i < 150; ++i) {
                    const auto res = c.Post("/notify/publish",
                                            scorePublish(who.id, "bulk", "x", i), "application/json");
                    // A failed publish is not reported from the thread; it only leaves its id out,
                    // and the count after the join catches it.
                    if (res && res->status == 200) {
                        std::lock_guard lock(mutex);
                        accepted.insert(json::parse(res->body)["MessageId"].get<std::string>());
                    }
                }
            });
        }
        for (std::thread& t : threads) t.join();
        // Two players with 150 publishes each make 300. A MessageId handed out twice would
        // collapse in the set and also fail this.
        ASSERT_EQ(accepted.size(), 300u);
        const auto bulk = waitForRows(b.port(), bob.token, "bulk-x", accepted.size());
        // A multiset keeps repeats, so a message applied twice would count 2 instead of vanishing
        // as it would in a set.
        std::multiset<std::string> stored;
        for (const json& r : bulk) stored.insert(r["entry_id"].get<std::string>());
        EXPECT_EQ(stored.size(), accepted.size());
        for (const std::string& id : accepted) EXPECT_EQ(stored.count(id), 1u) << id;
        // Both processes must be gone before the third one starts, so that its rows cannot come
        // from the memory of either.
        EXPECT_EQ(a.stop(), 0);
        EXPECT_EQ(b.stop(), 0);
    }
    // And after both restart.
    ServiceProcess again(dirB.path(), {"--db", db, "--key-file", key});
    // Carol has published nothing, so the two daily rows she reads are Alice's and Bob's.
    const Identity carol = newIdentity(again.port());
    EXPECT_EQ(leaderboardRows(again.port(), carol.token, "daily-7").size(), 2u);
    EXPECT_EQ(leaderboardRows(again.port(), carol.token, "bulk-x").size(), accepted.size());
}

// Asks /healthz until it answers 200 (the service reconnects on its own); false when it never
// does within many tries.
bool waitUntilHealthy(int port) {
    httplib::Client c("127.0.0.1", port);
    // 2000 tries with 10 ms between them give at least 20 seconds; a request without any response
    // counts as not healthy yet.
    for (int i = 0; i < 2000; ++i) {
        const auto res = c.Get("/healthz");
        if (res && res->status == 200) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(PostgresService, WhileTheDatabaseIsGoneEveryRouteAnswers503WithRetryAfter) {
    if (!PostgresCluster::available()) GTEST_SKIP() << "PostgreSQL is not installed";
    PostgresCluster cluster;
    const std::string db = cluster.createDatabase("askew_services");
    TempDir dir("askew-pg-down");
    provisionGame(dir.path(), db);
    // The cluster trusts local users, so the password is only there to be kept out of the log.
    const std::string withPassword =
        "postgresql://askew:hunter2-not-logged@/" + db.substr(std::string("postgresql:///").size());
    // Provisioning used the plain address; only the running service gets the one with the
    // password, which the log is searched for at the end.
    ServiceProcess service(dir.path(), {"--db", withPassword, "--rate-limit", "0"});
    const Identity me = newIdentity(service.port());
    ASSERT_EQ(post(service.port(), "/notify/publish", scorePublish(me.id, "daily", "5", 40),
                   me.token)
                  .status,
              200);
    // The 40 must be stored before the cluster stops, or it could still be waiting in the queue
    // when the outage begins.
    ASSERT_EQ(waitForRows(service.port(), me.token, "daily-5", 1).size(), 1u);

    cluster.stop();
    struct Route {
        const char* method;
        const char* path;
        std::string body;
    };
    // The refused publish carries a 3, which ranks better than both the 40 before it and the 7
    // after it, so it would show on the board if it were applied later.
    const std::vector<Route> routes{
        {"POST", "/notify/publish", scorePublish(me.id, "daily", "5", 3)},
        {"POST", "/tables/query", leaderboardQuery("daily-5")},
        {"POST", "/tables/get-item",
         R"({"TableName":"lfg_brkt_leaderboards_askew_games","Key":{"game_id":"askew-chess"}})"},
        {"GET", "/notify/topics", ""},
        {"POST", "/identity/credentials", R"({"IdentityPoolId":"askew-local-pool"})"},
        {"GET", "/healthz", ""},
    };
    httplib::Client c("127.0.0.1", service.port());
    c.set_default_headers({{"Authorization", "Bearer " + me.token}});
    for (int round = 0; round < 2; ++round) {  // the second round finds no pooled connection
        for (const Route& r : routes) {
            const auto res = std::string(r.method) == "GET"
                                 ? c.Get(r.path)
                                 : c.Post(r.path, r.body, "application/json");
            // The service itself has to stay up and answer during the outage; a missing response
            // would also make the dereferences below invalid.
            ASSERT_TRUE(res) << r.path;
            EXPECT_EQ(res->status, 503) << r.path << ": " << res->body;
            EXPECT_FALSE(res->get_header_value("Retry-After").empty()) << r.path;
        }
    }

    // Only the database comes back. The service process is the same one as before and has to
    // reconnect without being restarted.
    cluster.start();
    ASSERT_TRUE(waitUntilHealthy(service.port()));
    ASSERT_EQ(post(service.port(), "/notify/publish", scorePublish(me.id, "daily", "5", 7),
                   me.token)
                  .status,
              200);
    // The publish refused during the outage is not there; the one after it is.
    bool sawSeven = false;
    // The row may still show 40 until the new score is applied, so this polls until it reads 7.
    // One player has one row, hence the size of 1 on each pass.
    for (int i = 0; i < 2000 && !sawSeven; ++i) {
        const auto now = leaderboardRows(service.port(), me.token, "daily-5");
        ASSERT_EQ(now.size(), 1u);
        EXPECT_NE(now[0]["score"], 3);
        sawSeven = now[0]["score"] == 7;
        if (!sawSeven) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(sawSeven);
    EXPECT_EQ(service.stop(), 0);
    std::ifstream in(dir.path() / "service.log");
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Shows that the refused requests did reach the log, so the two searches below do not pass
    // merely because it is empty.
    EXPECT_NE(log.find("503"), std::string::npos);
    EXPECT_EQ(log.find("hunter2"), std::string::npos);
    EXPECT_EQ(log.find(me.token), std::string::npos);
    // PostgreSQL's messages run over several lines; each log entry stays on one.
    EXPECT_NE(log.find("request failed: "), std::string::npos);
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("provisioned ", 0) == 0) continue;  // the provision command's output
        // Expects a line to open with a stamp shaped like YYYY-MM-DDThh:mm:ssZ: 20 characters,
        // with '-' at index 4, 'T' at 10 and 'Z' at 19, and more text after it. The length is
        // tested first, so the indexes stay in range. The second line of a message that was not
        // joined would fail here.
        EXPECT_TRUE(line.size() > 20 && line[4] == '-' && line[10] == 'T' && line[19] == 'Z') << line;
    }
}

TEST(PostgresService, ARestartDuringPublishesLosesNoAcceptedScoreAndTheRefusedOnesGoLater) {
    if (!PostgresCluster::available()) GTEST_SKIP() << "PostgreSQL is not installed";
    PostgresCluster cluster;
    const std::string db = cluster.createDatabase("askew_services");
    TempDir dir("askew-pg-restart");
    provisionGame(dir.path(), db);
    ServiceProcess service(dir.path(), {"--db", db, "--rate-limit", "0"});
    std::vector<Identity> players;
    for (int i = 0; i < 4; ++i) players.push_back(newIdentity(service.port()));

    std::set<std::string> accepted;
    std::vector<std::pair<Identity, int>> refused;
    std::vector<std::string> wrongAnswers;
    // Atomic because this thread reads it while publishing goes on; the containers above are read
    // only after the join.
    std::atomic<int> answered{0};
    std::thread publishing([&] {
        // Four players with 150 scores each make the 600 publishes counted below.
        publishTogether(service.port(), players, "bulk", "r", 150,
                        [&](const Identity& p, int score, const httplib::Response* res) {
                            ++answered;
                            if (res && res->status == 200) {
                                accepted.insert(json::parse(res->body)["MessageId"].get<std::string>());
                            } else if (res && res->status == 503 && res->has_header("Retry-After")) {
                                // Keeps the player and the score so that the same publish can be
                                // sent again after the restart.
                                refused.emplace_back(p, score);
                            } else {
                                wrongAnswers.push_back(res ? std::to_string(res->status) + " " + res->body
                                                           : "no answer");
                            }
                            return true;
                        });
    });
    while (answered < 100) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // At least 100 of the 600 publishes have been answered by now, so the restart follows work
    // already done.
    cluster.restart();
    publishing.join();
    // The message is evaluated only when the expectation fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(wrongAnswers.empty()) << wrongAnswers.front();
    EXPECT_EQ(accepted.size() + refused.size(), 600u);

    // What was refused is sent again once the service is healthy, as the game does.
    ASSERT_TRUE(waitUntilHealthy(service.port()));
    for (const auto& [p, i] : refused) {
        Answer a;
        // Only a 503 is tried again, up to 100 times; another status ends the loop and is judged
        // by the assertion after it.
        for (int tries = 0; tries < 100; ++tries) {
            a = post(service.port(), "/notify/publish", scorePublish(p.id, "bulk", "r", i), p.token);
            if (a.status != 503) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_EQ(a.status, 200) << a.body.dump();
        accepted.insert(a.body["MessageId"].get<std::string>());
    }
    // Each resent score brings a MessageId of its own, which fills the set up to 600 distinct ids.
    ASSERT_EQ(accepted.size(), 600u);
    const auto rows = waitForRows(service.port(), players[0].token, "bulk-r", accepted.size());
    std::multiset<std::string> stored;
    for (const json& r : rows) stored.insert(r["entry_id"].get<std::string>());
    // Looks up accepted ids only, because a row left by a refused publish has an id the test was
    // never told.
    for (const std::string& id : accepted) EXPECT_EQ(stored.count(id), 1u) << id;
    // A commit cut by the restart may have landed after all though answered 503: at most
    // one extra row per refusal, never one nobody sent.
    EXPECT_LE(stored.size(), accepted.size() + refused.size());
    EXPECT_EQ(service.stop(), 0);
}

}  // namespace
}  // namespace askew::test
