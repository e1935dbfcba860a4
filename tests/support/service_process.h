#pragma once
// A real askew-services on loopback for tests: a child process on an ephemeral port with
// its own data folder, and a throw-away PostgreSQL cluster when a test needs one.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace httplib {
class Client;
struct Response;
}

namespace askew::test {

// Runs askew-services with `args` and waits for it to end; the exit code, or 128 + signal.
// The askew-services program the tests start: the one built beside them, or the one
// ASKEW_SERVICES_BINARY names.
const char* servicesProgram();
int runServices(const std::vector<std::string>& args);

// Writes the game's families file into `dir` and provisions client "askew", game
// "askew-chess" and identity pool "askew-local-pool" in the given database, and the
// platform's leaderboards and achievements of server/platform.json.
void provisionGame(const std::filesystem::path& dataDir, const std::string& db = "",
                   const std::string& familiesJson = "");

class ServiceProcess {
  public:
    // Starts `serve` on 127.0.0.1 on an ephemeral port with `dataDir` and the extra `args`,
    // and waits until it has written its port; its log goes to dataDir/service.log.
    ServiceProcess(const std::filesystem::path& dataDir, std::vector<std::string> args = {});
    ~ServiceProcess();
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    int port() const { return port_; }
    int metricsPort() const { return metricsPort_; }  // /metrics, on a listener of its own
    pid_t pid() const { return pid_; }
    std::string address() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // SIGTERM, then the exit code (-1 and SIGKILL when it does not stop).
    int stop();
    void killHard();  // SIGKILL, no goodbye

  private:
    int wait();
    pid_t pid_ = -1;
    int port_ = 0;
    int metricsPort_ = 0;
};

// initdb + pg_ctl on a free port, as the postgres user when running as root; stopped and
// removed with the object. `available()` is false when the PostgreSQL programs are missing.
class PostgresCluster {
  public:
    static bool available();
    // Tests skip the disk flushes; `durable` keeps them, as a real deployment would.
    explicit PostgresCluster(bool durable = false);
    ~PostgresCluster();
    PostgresCluster(const PostgresCluster&) = delete;
    PostgresCluster& operator=(const PostgresCluster&) = delete;
    // A fresh empty database in the cluster, as a postgresql:// address.
    std::string createDatabase(const std::string& name);
    // pg_ctl stop / start / restart ("fast": open connections are cut), each waiting until
    // it is done.
    void stop();
    void start();
    void restart();

  private:
    void control(const std::string& action);
    bool durable_;
    std::filesystem::path dir_;
    int port_ = 0;
};

// How long the helpers wait for a service to start or answer. A publish is answered only
// once its commit is on disk, which on a loaded machine can take seconds: this only keeps a
// hung service from hanging the tests, it is no expectation of speed.
inline constexpr int kAnswerWaitSeconds = 300;
// Sets a client's read and write timeouts to that wait (the library's own are 5 s).
void waitForAnswers(httplib::Client& client);

// A small HTTP+JSON client for the service's routes.
struct Answer {
    int status = 0;
    nlohmann::json body;
};
Answer post(int port, const std::string& path, const std::string& body,
            const std::string& token = "");
Answer get(int port, const std::string& path, const std::string& token = "");

// A new identity's token (and id, secret) in "askew-local-pool".
struct Identity {
    std::string id, secret, token;
};
Identity newIdentity(int port);

// Writes, where the service keeps it, that the account of `accessToken` reached rank `best`
// in checked ranked games: the platform's ranked board then takes the game's reports up to
// it. For tests of the boards themselves, which need players with ranks.
void grantCheckedBestRank(const std::filesystem::path& dataDir, const std::string& db, int port,
                          const std::string& accessToken, int64_t best);
// The publish body of one score message as the game builds it.
std::string scorePublish(const std::string& user, const std::string& family,
                         const std::string& leaderboard, int64_t score,
                         const std::string& journal = "");

// Every player publishes scores 0 … count-1 to `family`-`board` on a connection of their
// own, all at once. `answered` sees each answer (null when none came) under one lock, and
// stops that player by returning false.
void publishTogether(
    int port, const std::vector<Identity>& players, const std::string& family,
    const std::string& board, int count,
    const std::function<bool(const Identity&, int score, const httplib::Response*)>& answered);

// The body of a query of one leaderboard as the game sends it.
std::string leaderboardQuery(const std::string& combined, bool descending = false,
                             const nlohmann::json& start = nullptr);
// Every row of a leaderboard, following the pages.
std::vector<nlohmann::json> leaderboardRows(int port, const std::string& token,
                                            const std::string& combined);
// Waits (without judging how long it takes) until the subscriber has stored `count` rows.
std::vector<nlohmann::json> waitForRows(int port, const std::string& token,
                                        const std::string& combined, std::size_t count);

// Waits until the service's queue of published messages is empty, as /metrics on
// `metricsPort` tells, for at most `limit`; whether it emptied.
bool waitForEmptyQueue(int metricsPort, std::chrono::milliseconds limit);

int freePort();

// A TCP connection to 127.0.0.1:`port` from `source` (any address of 127/8, so one test can be
// many clients); throws when it cannot connect.
int connectFrom(int port, const char* source);

}  // namespace askew::test
