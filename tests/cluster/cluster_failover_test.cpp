// askew-services as a cluster (scripts/cluster): two service processes behind HAProxy on a
// pg_auto_failover pair. Under publishes and saved-game commits the primary's machine dies,
// then one service process; every write acknowledged before, during and after is there
// afterwards, once, and the old primary comes back as the standby.

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/service_process.h"

namespace askew::test {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

bool installed(const char* program) {
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// The cluster's script, with the test's folder; false when it failed.
bool cluster(const std::string& dir, const std::string& args) {
    const std::string command = std::string(ASKEW_SOURCE_DIR) + "/scripts/cluster --dir " + dir +
                                " " + args + " >>" + dir + "-script.log 2>&1";
    return std::system(command.c_str()) == 0;
}

// The script's output, for the commands that print what they made.
std::string clusterOutput(const std::string& dir, const std::string& args) {
    const std::string command = std::string(ASKEW_SOURCE_DIR) + "/scripts/cluster --dir " + dir +
                                " " + args + " 2>>" + dir + "-script.log";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
        pclose(p);
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What every writer adds to.
struct Tally {
    std::mutex mutex;
    std::set<std::string> published;  // message ids answered 200
    std::map<std::string, int> refusals;  // "publish 503", "commit no answer", …
    int unexpected = 0;                   // answers other than 200 and 503 with Retry-After
    Clock::time_point lastRefusal{};
    void refused(const std::string& what, bool expected) {
        std::lock_guard lock(mutex);
        ++refusals[what];
        unexpected += !expected;
        lastRefusal = Clock::now();
    }
};

// One player through the balancer: publishes a score, then commits its save with the count
// in it, again and again. `acked` is the last commit answered "committed".
struct Writer {
    Identity me;
    std::string token;  // the platform account's, for saves
    int sent = 0;
    std::atomic<int> acked{0};
};

void write(Writer& w, int port, const std::atomic<bool>& stop, const std::atomic<bool>& lenient,
           Tally& tally) {
    httplib::Client c("127.0.0.1", port);
    waitForAnswers(c);
    int64_t version = 0, score = 0;
    while (!stop.load()) {
        const auto refuse = [&](const std::string& what, const httplib::Result& res) {
            // During the gap a write is refused as "not now", never taken and lost. A 502
            // comes only from the balancer, for a process killed with the request in it.
            const bool expected = (res && res->status == 503 && res->has_header("Retry-After")) ||
                                  (lenient.load() && (!res || res->status == 502));
            tally.refused(what + (res ? " " + std::to_string(res->status) : " no answer"), expected);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        };
        const auto pub = c.Post("/notify/publish", {{"Authorization", "Bearer " + w.me.token}},
                                scorePublish(w.me.id, "bulk", "load", ++score), "application/json");
        if (pub && pub->status == 200) {
            std::lock_guard lock(tally.mutex);
            tally.published.insert(json::parse(pub->body)["MessageId"].get<std::string>());
        } else {
            refuse("publish", pub);
            continue;
        }
        const int k = ++w.sent;
        const json commit{{"name", "SaveData"}, {"baseVersion", version},
                          {"data", "c2F2ZQ"},  {"playedTimeMillis", k * 1000},
                          {"description", std::to_string(k)}, {"modifiedTime", k}};
        const auto res = c.Post("/platform/saves/commit", {{"Authorization", "Bearer " + w.token}},
                                commit.dump(), "application/json");
        if (res && res->status == 200) {
            const json body = json::parse(res->body);
            // A commit on a version made stale by a commit whose answer was lost still
            // becomes the current copy: it played longer.
            if (body["outcome"] != "committed" && body["outcome"] != "won_conflict") {
                tally.refused("commit " + body["outcome"].get<std::string>(), false);
                return;
            }
            version = body["version"].get<int64_t>();
            w.acked.store(k);
        } else {
            refuse("commit", res);
            // The commit may have been stored without its answer: read where it stands.
            const auto open = c.Post("/platform/saves/open", {{"Authorization", "Bearer " + w.token}},
                                     R"({"name":"SaveData"})", "application/json");
            if (open && open->status == 200) version = json::parse(open->body).value("version", version);
        }
    }
}

class ClusterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!PostgresCluster::available() || !installed("pg_autoctl") || !installed("haproxy"))
            GTEST_SKIP() << "pg_autoctl or haproxy is not installed (scripts/bootstrap installs them)";
        // As root PostgreSQL runs as postgres, which must reach the cluster's folder.
        std::filesystem::permissions(scratch_.path(), std::filesystem::perms::others_exec,
                                     std::filesystem::perm_options::add);
        dir_ = (scratch_.path() / "cluster").string();
        const std::string families = (scratch_.path() / "families.json").string();
        std::ofstream(families) << R"([{"family_id": "bulk", "store_if_better": 0, "store_multiple_per_user": 1}])";
        const std::string up = std::string("up --services 2 --fast-failover --families ") + families +
                               " --bin " + ASKEW_SERVICES_PATH +
                               " -- --rate-limit 0 --identities-per-address 0 --password-cost min --quiet";
        // Bringing up three PostgreSQL servers on a machine busy with every other test can
        // fail for reasons of the machine; a second try says whether it is ours.
        up_ = cluster(dir_, up);
        if (!up_) {
            std::printf("the cluster did not come up; once more. Its log:\n%s\n",
                        fileText(dir_ + "-script.log").c_str());
            cluster(dir_, "down");
            std::filesystem::remove(dir_ + "-script.log");
            up_ = cluster(dir_, up);
        }
        ASSERT_TRUE(up_) << fileText(dir_ + "-script.log");
        const json state = json::parse(fileText(dir_ + "/cluster.json"));
        balancer_ = state["balancer"]["port"];
        for (const json& s : state["services"]) metrics_.push_back(s["metrics_port"]);
    }
    void TearDown() override {
        if (up_) cluster(dir_, "down");
    }

    TempDir scratch_{"askew-cluster"};
    std::string dir_;
    bool up_ = false;
    int balancer_ = 0;
    std::vector<int> metrics_;
};

TEST_F(ClusterTest, AcknowledgedWritesSurviveAPrimaryCrashAndAServiceKill) {
    std::vector<Writer> writers(6);
    for (std::size_t i = 0; i < writers.size(); ++i) {
        writers[i].me = newIdentity(balancer_);
        const Answer account = post(balancer_, "/platform/accounts",
                                    json{{"displayName", "Writer" + std::to_string(i)},
                                         {"password", "long enough"}}.dump());
        ASSERT_EQ(account.status, 200) << account.body.dump();
        writers[i].token = account.body["accessToken"];
    }
    Tally tally;
    std::atomic<bool> stop{false}, lenient{false};
    std::vector<std::thread> threads;
    for (Writer& w : writers)
        threads.emplace_back(write, std::ref(w), balancer_, std::cref(stop), std::cref(lenient),
                             std::ref(tally));
    const auto published = [&] {
        std::lock_guard lock(tally.mutex);
        return tally.published.size();
    };
    // Writes have flowed, or the test stops waiting (no judgement of speed in this).
    const auto flowing = [&](std::size_t more) {
        const std::size_t from = published();
        const auto giveUp = Clock::now() + std::chrono::seconds(120);
        while (published() < from + more && Clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return published() >= from + more;
    };
    ASSERT_TRUE(flowing(50));

    // (a) the primary's machine dies: the standby is promoted and writes come back there.
    const auto crash = Clock::now();
    ASSERT_TRUE(cluster(dir_, "crash-node node1"));
    ASSERT_TRUE(cluster(dir_, "wait-state node2 wait_primary 120")) << fileText(dir_ + "-script.log");
    ASSERT_TRUE(flowing(50)) << "writes did not come back after the failover";
    {
        std::lock_guard lock(tally.mutex);
        const double gap = std::chrono::duration<double>(tally.lastRefusal - crash).count();
        std::printf("failover: last refused write %.1f s after the crash\n", gap);
    }

    // (b) one service process dies with requests in it: the balancer routes around it.
    lenient.store(true);
    ASSERT_TRUE(cluster(dir_, "kill-service 0"));
    ASSERT_TRUE(flowing(50)) << "writes did not go on through the other process";
    lenient.store(false);

    // (c) the old primary comes back, as the standby of the new one.
    ASSERT_TRUE(cluster(dir_, "start-node node1"));
    ASSERT_TRUE(cluster(dir_, "wait-state node1 secondary 120")) << fileText(dir_ + "-script.log");
    ASSERT_TRUE(flowing(20));
    stop.store(true);
    for (std::thread& t : threads) t.join();

    EXPECT_EQ(tally.unexpected, 0);
    for (const auto& [what, n] : tally.refusals) std::printf("  %-24s %d\n", what.c_str(), n);

    // Every acknowledged publish is stored exactly once.
    // The metrics are not served through the balancer; process 0 was killed.
    ASSERT_TRUE(waitForEmptyQueue(metrics_.at(1), std::chrono::minutes(2)));
    const Identity reader = newIdentity(balancer_);
    const auto rows = waitForRows(balancer_, reader.token, "bulk-load", tally.published.size());
    std::multiset<std::string> stored;
    for (const json& r : rows) stored.insert(r["entry_id"].get<std::string>());
    std::size_t lost = 0, twice = 0;
    for (const std::string& id : tally.published) {
        lost += stored.count(id) == 0;
        twice += stored.count(id) > 1;
    }
    EXPECT_EQ(lost, 0u) << "of " << tally.published.size() << " acknowledged publishes";
    EXPECT_EQ(twice, 0u);

    // Every save holds its last acknowledged commit, or the one after whose answer was lost.
    for (Writer& w : writers) {
        const Answer open = post(balancer_, "/platform/saves/open", R"({"name":"SaveData"})", w.token);
        ASSERT_EQ(open.status, 200);
        const int k = std::atoi(open.body.value("description", "0").c_str());
        EXPECT_GE(k, w.acked.load());
        EXPECT_LE(k, w.sent);
    }

    // The balancer keeps the metrics internal.
    EXPECT_EQ(get(balancer_, "/metrics").status, 404);

    // A base backup of the new primary, restored on its own, holds every stored score.
    ASSERT_FALSE(clusterOutput(dir_, "backup after-failover").empty()) << fileText(dir_ + "-script.log");
    const std::string restored = clusterOutput(dir_, "restore after-failover");
    ASSERT_EQ(restored.rfind("postgresql://", 0), 0u) << restored << fileText(dir_ + "-script.log");
    const std::string count = clusterOutput(
        dir_, "sql " + restored +
                  " \"select count(*) from scores where leaderboard_family_combined_id = 'bulk-load'\"");
    EXPECT_EQ(count, std::to_string(stored.size()));
    cluster(dir_, "restore-stop after-failover");
}

}  // namespace
}  // namespace askew::test
