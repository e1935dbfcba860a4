// The game as a process of its own against a real askew-services, on SQLite and on
// PostgreSQL: stopped (SIGTERM, as the system or the window does), the account's cloud copy
// holds what the save file holds; killed (SIGKILL) at random moments of a commit-heavy
// session, the cloud is never ahead of the file, and the next start brings it level, with
// nothing set aside.

#include <gtest/gtest.h>
#include <signal.h>
#include <sodium.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "persistence/settings_store.h"
#include "services/askew_online_social.h"
#include "services/local_highscores.h"
#include "tests/crash/child.h"
#include "tests/support/service_process.h"

namespace askew {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

json readJson(const fs::path& p) {
    std::ifstream in(p);
    return json::parse(std::string(std::istreambuf_iterator<char>(in), {}), nullptr, false);
}

// The device's folder: its settings name the service, its save is past the quiz.
void prepareDevice(const fs::path& dir, const std::string& server) {
    std::ofstream(dir / kPlainSettingsFileName)
        << json{{"onlineServer", server}, {"KettleSocial_AutoSignIn", 1}}.dump();
    std::ofstream(dir / "SaveData.sav")
        << R"({"_intData":{"playerRank":22,"achievement_firstWin":1},"_boolData":{"firstLaunch":true}})";
}

// The save as the service holds it for the device's own account; null when there is none yet.
json cloudCopy(const fs::path& dir, int port) {
    ObscuredSettingsStore identity(dir / kObscuredSettingsFileName,
                                   LocalHighscoreListManager::kObscuredStoreKey);
    const std::string account = identity.getString(KettleSocialAskewImplementation::kAccountKey);
    const std::string secret = identity.getString(KettleSocialAskewImplementation::kDeviceSecretKey);
    if (account.empty() || secret.empty()) return nullptr;
    const test::Answer in = test::post(port, "/platform/sign-in",
                                       json{{"accountId", account}, {"deviceSecret", secret}}.dump());
    if (in.status != 200) return nullptr;
    const std::string token = in.body.value("accessToken", "");
    const test::Answer open = test::post(port, "/platform/saves/open", R"({"name":"SaveData"})", token);
    if (!open.body.value("exists", false)) return nullptr;
    const std::string b64 = open.body.value("data", "");
    std::string text(b64.size(), '\0');
    std::size_t n = 0;
    sodium_base642bin(reinterpret_cast<unsigned char*>(text.data()), text.size(), b64.data(), b64.size(),
                      nullptr, &n, nullptr, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    text.resize(n);
    json copy = json::parse(text, nullptr, false);
    const test::Answer kept = test::post(port, "/platform/saves/kept", R"({"name":"SaveData"})", token);
    copy["keptAside"] = kept.body.value("kept", json::array()).size();
    return copy;
}

// The progress of a save text, without the file's own note of where it stands in the cloud.
json progressIn(json save) {
    if (save.is_object()) {
        save.erase("_cloud");
        save.erase("keptAside");
    }
    return save;
}

int stopAndWait(Child& c, int signal) {
    ::kill(c.pid, signal);
    std::string ignored;
    while (readFor(c.out, 200, ignored)) {
    }
    ::close(c.out);
    int status = 0;
    ::waitpid(c.pid, &status, 0);
    return status;
}

// On the service's own SQLite file, or on a throw-away PostgreSQL cluster.
class CloudQuitTest : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        std::string db;
        if (GetParam()) {
            if (!test::PostgresCluster::available()) GTEST_SKIP() << "PostgreSQL is not installed";
            cluster_ = std::make_unique<test::PostgresCluster>();
            db = cluster_->createDatabase("askew_services");
        }
        test::provisionGame(serviceDir_.path(), db);
        // No rate limit: the crash session saves and commits after every move it plays, many
        // a second.
        std::vector<std::string> args{"--password-cost", "min", "--rate-limit", "0"};
        if (!db.empty()) args.insert(args.end(), {"--db", db});
        service_ = std::make_unique<test::ServiceProcess>(serviceDir_.path(), args);
        prepareDevice(device_.path(), service_->address());
    }
    // Waits, without judging how long it takes, until the game has its device account.
    bool waitForAccount() {
        for (int i = 0; i < 600; ++i) {
            ObscuredSettingsStore identity(device_.path() / kObscuredSettingsFileName,
                                           LocalHighscoreListManager::kObscuredStoreKey);
            if (!identity.getString(KettleSocialAskewImplementation::kDeviceSecretKey).empty()) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    std::unique_ptr<test::PostgresCluster> cluster_;
    test::TempDir serviceDir_{"askew-quit-service"}, device_{"askew-quit-device"};
    std::unique_ptr<test::ServiceProcess> service_;
};

TEST_P(CloudQuitTest, AStoppedGameLeavesItsLastSaveInTheCloud) {
    Child game = spawn({ASKEW_GAME, "--headless", "--frames", "1000000000", "--data-dir",
                        device_.path().string()});
    ASSERT_GT(game.pid, 0);
    ASSERT_TRUE(waitForAccount()) << "the game never signed in";
    std::this_thread::sleep_for(300ms);  // some play time, which the quit's save adds
    const int status = stopAndWait(game, SIGTERM);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    const json local = readJson(device_.path() / "SaveData.sav");
    const json cloud = cloudCopy(device_.path(), service_->port());
    ASSERT_TRUE(local.is_object());
    EXPECT_NE(local["TotalPlayTime"], nullptr) << "the quit saved nothing";
    EXPECT_EQ(progressIn(cloud), progressIn(local)) << "the cloud is behind the save file";
    ASSERT_TRUE(cloud.is_object()) << "the cloud has nothing";
    EXPECT_EQ(cloud["_intData"]["achievement_firstWin"], 1);
    EXPECT_EQ(cloud.value("keptAside", 99), 0);
}

// The session of the crash test, online: it saves (and commits) after every move.
TEST_P(CloudQuitTest, KilledDuringCommitsTheNextStartLosesNothingAndSetsNothingAside) {
    std::mt19937 rng(11);
    int reported = 0;
    for (int k = 0; k < 8; ++k) {
        Child c = spawn({ASKEW_CRASH_SESSION, device_.path().string()});
        ASSERT_GT(c.pid, 0);
        std::string out;
        for (int i = 0; i < 200 && out.find('\n') == std::string::npos; ++i)
            if (!readFor(c.out, 50, out)) break;
        readFor(c.out, 100 + static_cast<int>(rng() % 400), out);
        stopAndWait(c, SIGKILL);
        ASSERT_EQ(out.rfind("ready ", 0), 0u) << "run " << k << " did not start: " << out;
        const std::size_t at = out.rfind("saved ");
        if (at != std::string::npos) reported = std::max(reported, std::atoi(out.c_str() + at + 6));

        const json local = readJson(device_.path() / "SaveData.sav");
        ASSERT_TRUE(local.is_object()) << "after kill " << k;
        const int probe = local["_intData"].value("crashProbe", 0);
        EXPECT_GE(probe, reported) << "after kill " << k << ": a reported save was lost";
        const json cloud = cloudCopy(device_.path(), service_->port());
        if (cloud.is_object()) {
            EXPECT_LE(cloud["_intData"].value("crashProbe", 0), probe) << "after kill " << k;
        }
    }
    // A clean start and stop brings the cloud level with the file.
    Child game = spawn({ASKEW_GAME, "--headless", "--frames", "200", "--data-dir", device_.path().string()});
    const int status = stopAndWait(game, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const json local = readJson(device_.path() / "SaveData.sav");
    const json cloud = cloudCopy(device_.path(), service_->port());
    EXPECT_GE(local["_intData"].value("crashProbe", 0), reported);
    EXPECT_EQ(progressIn(cloud), progressIn(local));
    EXPECT_EQ(local["_intData"]["achievement_firstWin"], 1);
    EXPECT_EQ(cloud.value("keptAside", 99), 0) << "a device's own commits were set aside";
}

INSTANTIATE_TEST_SUITE_P(OnSqliteAndPostgres, CloudQuitTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "PostgreSQL" : "SQLite"; });

}  // namespace
}  // namespace askew
