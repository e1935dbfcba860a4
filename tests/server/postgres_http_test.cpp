// Several askew-services processes on one PostgreSQL database: any of them answers for the
// data, and their subscribers share the queue without applying a message twice.

#include <gtest/gtest.h>
#include <httplib.h>

#include <set>
#include <thread>

#include "tests/support/service_process.h"

namespace askew::test {
namespace {

using nlohmann::json;

TEST(PostgresService, TwoProcessesOnOneDatabaseShareScoresAndQueue) {
    if (!PostgresCluster::available()) GTEST_SKIP() << "PostgreSQL is not installed";
    PostgresCluster cluster;
    const std::string db = cluster.createDatabase("askew_services");
    TempDir dirA("askew-pg-a"), dirB("askew-pg-b");
    provisionGame(dirA.path(), db);
    // One signing key for both, as behind a load balancer.
    const std::string key = (dirA.path() / "shared.key").string();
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
        EXPECT_EQ(daily[0]["user_id"], bob.id);
        EXPECT_EQ(leaderboardRows(b.port(), bob.token, "daily-7"), daily);
        // A token from one process is good at the other.
        EXPECT_EQ(get(b.port(), "/notify/topics", alice.token).status, 200);

        // Both queues fed at once: every message lands once.
        std::vector<std::thread> threads;
        std::mutex mutex;
        for (const auto& [who, port] : {std::pair{alice, a.port()}, std::pair{bob, b.port()}}) {
            threads.emplace_back([&, who = who, port = port] {
                httplib::Client c("127.0.0.1", port);
                c.set_default_headers({{"Authorization", "Bearer " + who.token}});
                for (int i = 0; i < 150; ++i) {
                    const auto res = c.Post("/notify/publish",
                                            scorePublish(who.id, "bulk", "x", i), "application/json");
                    if (res && res->status == 200) {
                        std::lock_guard lock(mutex);
                        accepted.insert(json::parse(res->body)["MessageId"].get<std::string>());
                    }
                }
            });
        }
        for (std::thread& t : threads) t.join();
        ASSERT_EQ(accepted.size(), 300u);
        const auto bulk = waitForRows(b.port(), bob.token, "bulk-x", accepted.size());
        std::multiset<std::string> stored;
        for (const json& r : bulk) stored.insert(r["entry_id"].get<std::string>());
        EXPECT_EQ(stored.size(), accepted.size());
        for (const std::string& id : accepted) EXPECT_EQ(stored.count(id), 1u) << id;
        EXPECT_EQ(a.stop(), 0);
        EXPECT_EQ(b.stop(), 0);
    }
    // And after both restart.
    ServiceProcess again(dirB.path(), {"--db", db, "--key-file", key});
    const Identity carol = newIdentity(again.port());
    EXPECT_EQ(leaderboardRows(again.port(), carol.token, "daily-7").size(), 2u);
    EXPECT_EQ(leaderboardRows(again.port(), carol.token, "bulk-x").size(), accepted.size());
}

}  // namespace
}  // namespace askew::test
