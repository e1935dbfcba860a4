// askew-services killed (SIGKILL) while a device commits its saved game again and again, on
// SQLite and on PostgreSQL: after each kill the service, started again on the same files and
// database, holds the last commit it answered or the one in flight, whole: its data, played
// time and description all of one commit.

#include <gtest/gtest.h>
#include <sodium.h>

#include <atomic>
#include <fstream>
#include <random>
#include <thread>

#include "tests/support/service_process.h"

namespace askew {
namespace {

using nlohmann::json;

int killCount() {
    const char* env = std::getenv("ASKEW_CRASH_KILLS");
    const int n = env ? std::atoi(env) : 0;
    return n > 0 ? n / 2 : 20;  // each kill also starts a service again
}

std::string logTail(const std::filesystem::path& log) {
    std::ifstream in(log);
    const std::string all((std::istreambuf_iterator<char>(in)), {});
    return all.substr(all.size() > 2000 ? all.size() - 2000 : 0);
}

// Commit k: a 30 KB text made of k alone, so a commit cut in two would show.
std::string dataOf(int k) {
    std::string text;
    while (text.size() < 30000) text += "save " + std::to_string(k) + ";";
    std::string out(sodium_base64_encoded_len(text.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(text.data()),
                      text.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    out.resize(std::char_traits<char>::length(out.c_str()));
    return out;
}

// Commits again and again, killing the service at random moments and starting it again on
// the same folder and database (`db`: empty for its own SQLite file).
void killDuringCommits(const std::string& db) {
    test::TempDir dir("askew-service-kill");
    test::provisionGame(dir.path(), db);
    // No rate limit: the commits follow each other as fast as the service answers.
    std::vector<std::string> args{"--password-cost", "min", "--rate-limit", "0"};
    if (!db.empty()) args.insert(args.end(), {"--db", db});
    auto service = std::make_unique<test::ServiceProcess>(dir.path(), args);
    const test::Answer account = test::post(service->port(), "/platform/accounts",
                                            R"({"displayName":"Kim","password":"long enough"})");
    ASSERT_EQ(account.status, 200);
    const std::string token = account.body["accessToken"];

    std::mt19937 rng(7);
    int answered = 0;  // the last commit the service answered
    int inFlightMidKill = 0, inFlightKept = 0;
    for (int kill = 0; kill < killCount(); ++kill) {
        const int port = service->port();
        const test::Answer open = test::post(port, "/platform/saves/open", R"({"name":"SaveData"})", token);
        ASSERT_EQ(open.status, 200) << "after kill " << kill;
        std::atomic<int> sent{answered}, acked{answered};
        std::atomic<bool> stop{false};
        std::thread device([&, version = open.body["version"].get<int64_t>()]() mutable {
            while (!stop.load()) {
                const int k = sent.load() + 1;
                sent.store(k);
                const json commit{{"name", "SaveData"},   {"baseVersion", version},
                                  {"data", dataOf(k)},    {"playedTimeMillis", k * 1000},
                                  {"description", std::to_string(k)}, {"modifiedTime", k}};
                const test::Answer c = test::post(port, "/platform/saves/commit", commit.dump(), token);
                if (c.status != 200) return;  // killed
                version = c.body["version"].get<int64_t>();
                acked.store(k);
            }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + rng() % 150));
        service->killHard();
        stop.store(true);
        device.join();
        inFlightMidKill += sent.load() != acked.load();

        service = std::make_unique<test::ServiceProcess>(dir.path(), args);
        const test::Answer after = test::post(service->port(), "/platform/saves/open", R"({"name":"SaveData"})", token);
        ASSERT_EQ(after.status, 200) << "the service did not come back after kill " << kill << ": "
                                     << after.body.dump() << "\n"
                                     << logTail(dir.path() / "service.log");
        const int k = std::atoi(after.body.value("description", "").c_str());
        ASSERT_TRUE(k == acked.load() || (k == sent.load() && k == acked.load() + 1))
            << "after kill " << kill << ": stored " << k << ", answered " << acked.load()
            << ", sent " << sent.load();
        EXPECT_EQ(after.body["playedTimeMillis"], k * 1000) << "a mixed save after kill " << kill;
        // Before the first commit is stored the save is still empty. Compared as a whole: a
        // 40 KB text in the failure message would hide the message.
        const std::string data = k == 0 ? std::string() : dataOf(k);
        EXPECT_TRUE(after.body["data"] == data) << "a mixed save after kill " << kill;
        // Every commit was made on the current version: none may have been set aside.
        const test::Answer kept = test::post(service->port(), "/platform/saves/kept", R"({"name":"SaveData"})", token);
        EXPECT_EQ(kept.body["kept"].size(), 0u) << "a commit set aside after kill " << kill;
        inFlightKept += k != acked.load();
        answered = k;
    }
    EXPECT_GT(answered, killCount()) << "the kills should land among many commits";
    std::printf("%d kills, %d with a commit in flight (%d of those kept), %d commits\n", killCount(),
                inFlightMidKill, inFlightKept, answered);
}

TEST(ServiceCrash, AKilledCommitLeavesTheOldOrTheNewSaveWhole) { killDuringCommits(""); }

TEST(ServiceCrash, AKilledCommitOnPostgresLeavesTheOldOrTheNewSaveWhole) {
    if (!test::PostgresCluster::available()) GTEST_SKIP() << "PostgreSQL is not installed";
    test::PostgresCluster cluster;
    killDuringCommits(cluster.createDatabase("askew_services"));
}

}  // namespace
}  // namespace askew
