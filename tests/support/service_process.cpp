/*
 * Runs the real service binary and a throwaway PostgreSQL cluster as child processes, and talks to
 * the service over HTTP as a game client would. A test usually provisions a data folder,
 * constructs a ServiceProcess on it, which blocks until the child has written its port, and then
 * passes that port to the request helpers. Child processes go through one spawn and one exit code
 * convention, whether they run to completion or stay up as a server. Requests report a missing
 * response as status 0, while setup steps throw, so a broken environment stops the test early.
 */
#include <algorithm>
#include "tests/support/service_process.h"

#include "server/storage.h"

#include <httplib.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>

// Handed to posix_spawn below, so children see the test program's own environment variables.
extern char** environ;

namespace askew::test {
namespace {

// `log`, when given, receives the child's stderr.
pid_t spawn(const std::vector<std::string>& args, const std::string& log = "") {
    // argv holds pointers into these copies, so texts must be complete before the first data()
    // call and must outlive posix_spawn. The copy also gives the mutable char* that argv requires.
    std::vector<std::string> texts = args;
    std::vector<char*> argv;
    for (auto& t : texts) argv.push_back(t.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!log.empty()) {
        // The child opens the log before the program starts, so under runuser it is opened with
        // root's rights and not those of postgres. O_APPEND lets several commands share one log
        // without overwriting each other.
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0600);
        // Must follow the open above: stdout becomes a copy of whatever stderr is at that moment,
        // which puts both streams in the log.
        posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    }
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + args[0]);
    return pid;
}

// Folds a wait status into one number the way a shell does: a normal exit keeps its code, and
// death by signal gives 128 plus the signal, so SIGKILL (9) becomes 137. Anything else is -1.
int exitCode(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// Blocks until the child ends and reaps it. A signal arriving in the test program interrupts
// waitpid with EINTR, which is no news about the child, so the wait is repeated.
int waitFor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return exitCode(status);
}

int run(const std::vector<std::string>& args, const std::string& log = "") {
    return waitFor(spawn(args, log));
}

// Every PostgreSQL tool is taken from this folder, so the check in available() speaks for the same
// installation that the cluster later uses.
constexpr const char* kPgBin = "/usr/lib/postgresql/15/bin";

// As root the cluster runs as "postgres" (PostgreSQL refuses root).
std::vector<std::string> asPostgres(std::vector<std::string> cmd) {
    // Any other user owns the cluster folder already and runs the command unchanged. For root, the
    // "--" ends runuser's own options, so flags such as -D reach the PostgreSQL tool.
    if (geteuid() != 0) return cmd;
    std::vector<std::string> out{"/usr/sbin/runuser", "-u", "postgres", "--"};
    out.insert(out.end(), cmd.begin(), cmd.end());
    return out;
}

}  // namespace

int connectFrom(int port, const char* source) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source, &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        if (fd >= 0) close(fd);
        throw std::runtime_error(std::string("cannot connect from ") + source);
    }
    return fd;
}

const char* servicesProgram() {
    // Another build of the service, to compare two builds with one bench in the same minutes.
    const char* other = std::getenv("ASKEW_SERVICES_BINARY");
    return other && *other ? other : ASKEW_SERVICES_PATH;
}

// The zeroed sin_port asks the kernel for an unused port, and getsockname reads back which one it
// chose. The number comes in network byte order, hence ntohs.
int freePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

int runServices(const std::vector<std::string>& args) {
    std::vector<std::string> full{servicesProgram()};
    full.insert(full.end(), args.begin(), args.end());
    return run(full);
}

void provisionGame(const std::filesystem::path& dataDir, const std::string& db,
                   const std::string& familiesJson) {
    const std::filesystem::path file = dataDir / "families.json";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the provision command reads the file.
    std::ofstream(file) << (familiesJson.empty() ? R"([
 {"family_id": "daily", "score_descending": 0, "store_if_better": 1, "store_multiple_per_user": 0, "replayed": 0},
 {"family_id": "weekly", "score_descending": 0, "store_if_better": 1, "store_multiple_per_user": 0, "replayed": 0},
 {"family_id": "bulk", "store_if_better": 0, "store_multiple_per_user": 1}
])"
                                                    : familiesJson);
    std::vector<std::string> args{"provision", "--client-id", "askew", "--game-id", "askew-chess",
                                  "--families", file.string(), "--data-dir", dataDir.string()};
    // An empty db leaves the option out altogether, so the service falls back to its own choice of
    // database for the data folder.
    if (!db.empty()) {
        args.push_back("--db");
        args.push_back(db);
    }
    if (runServices(args) != 0) throw std::runtime_error("provision failed");
    // The platform's leaderboards and achievements too, as `make serve` does: without them
    // every unlock is refused.
    args = {"provision-platform", "--config", ASKEW_GAME_PLATFORM_CONFIG, "--data-dir", dataDir.string()};
    if (!db.empty()) {
        args.push_back("--db");
        args.push_back(db);
    }
    if (runServices(args) != 0) throw std::runtime_error("provision-platform failed");
}

ServiceProcess::ServiceProcess(const std::filesystem::path& dataDir,
                               std::vector<std::string> args) {
    // A name no earlier start in this folder used, so a stale port is never read.
    static std::atomic<int> starts{0};
    // The process id keeps test programs running side by side apart, and the counter separates
    // starts within one program: process 4242 uses port-4242-1, then port-4242-2. Removing the
    // files below covers a process id that the system has used again.
    const std::filesystem::path portFile =
        dataDir / ("port-" + std::to_string(getpid()) + "-" + std::to_string(++starts));
    const std::filesystem::path metricsPortFile = portFile.string() + "-metrics";
    std::filesystem::remove(portFile);
    std::filesystem::remove(metricsPortFile);
    // Port 0 lets the service take any free port, and the port files are how the real numbers come
    // back. The caller's arguments are appended after these.
    std::vector<std::string> full{servicesProgram(), "serve",
                                  "--listen",          "127.0.0.1:0",
                                  "--metrics-listen",  "127.0.0.1:0",
                                  "--data-dir",        dataDir.string(),
                                  "--port-file",       portFile.string(),
                                  "--metrics-port-file", metricsPortFile.string()};
    full.insert(full.end(), args.begin(), args.end());
    // Tests and benchmarks make many players from one address; the tests of that limit
    // set it themselves.
    if (std::find(args.begin(), args.end(), "--identities-per-address") == args.end())
        full.insert(full.end(), {"--identities-per-address", "0"});
    // Later starts in the same data folder append to the same service.log, so the output from
    // before a restart is kept.
    pid_ = spawn(full, (dataDir / "service.log").string());
    // Start-up commits to the database; on a busy disk that takes what it takes.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(kAnswerWaitSeconds);
    // Each round first checks that the child is still alive, so a failed start is reported at once
    // and not after the full wait. The port stays 0 while the file is missing or still empty,
    // which keeps the loop going.
    while (port_ == 0) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            // waitpid has already reaped the child, so its id must not be signalled or waited for
            // again.
            pid_ = -1;
            throw std::runtime_error("askew-services did not start");
        }
        if (std::chrono::steady_clock::now() > giveUp) break;
        std::ifstream in(portFile);
        if (!(in >> port_)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (port_ == 0) throw std::runtime_error("askew-services wrote no port");
    // Written just before the service's own port; a build without a metrics listener of its
    // own serves /metrics on its port.
    if (!(std::ifstream(metricsPortFile) >> metricsPort_)) metricsPort_ = port_;
}

ServiceProcess::~ServiceProcess() {
    // The id is -1 once the child has been reaped. Without this test, stop() would call kill with
    // -1, which signals every process the user may signal.
    if (pid_ > 0) stop();
}

int ServiceProcess::wait() {
    const int rc = waitFor(pid_);
    pid_ = -1;
    return rc;
}

// Asks for an orderly shutdown and returns the exit code. Needs a running child: call it once per
// start, and not after wait() or killHard().
int ServiceProcess::stop() {
    kill(pid_, SIGTERM);
    // A service that does not stop fails the test (-1) instead of hanging it.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(kAnswerWaitSeconds);
    int status = 0;
    pid_t ended = 0;
    // With WNOHANG, 0 means the child is still running. An interrupted call counts as the same,
    // and both lead to another round 5 ms later until the time is up.
    while ((ended = waitpid(pid_, &status, WNOHANG)) == 0 ||
           (ended < 0 && errno == EINTR)) {
        if (std::chrono::steady_clock::now() > giveUp) {
            killHard();
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = -1;
    return exitCode(status);
}

// SIGKILL gives the service no chance to finish its work, as in a crash. The wait afterwards reaps
// the child, so on return it is gone and a new service can start on the same data.
void ServiceProcess::killHard() {
    kill(pid_, SIGKILL);
    wait();
}

// Check this before constructing a cluster: as root, the constructor uses the postgres account's
// entry without testing it for null.
bool PostgresCluster::available() {
    return access((std::string(kPgBin) + "/initdb").c_str(), X_OK) == 0 &&
           (geteuid() != 0 || getpwnam("postgres") != nullptr);
}

PostgresCluster::PostgresCluster(bool durable) : durable_(durable) {
    std::string pattern = (std::filesystem::temp_directory_path() / "askew-pg-XXXXXX").string();
    // mkdtemp writes the final name over the X characters in place, so it needs a mutable string,
    // and dir_ is taken from it only afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    if (geteuid() == 0) {
        const passwd* pg = getpwnam("postgres");
        // mkdtemp makes the folder accessible to its owner alone, so initdb running as postgres
        // could not enter it while root owns it.
        if (chown(dir_.c_str(), pg->pw_uid, pg->pw_gid) != 0)
            throw std::runtime_error("cannot hand the cluster folder to postgres");
    }
    port_ = freePort();
    const std::string data = (dir_ / "data").string();
    const std::string log = (dir_ / "setup.log").string();
    // The superuser is named askew and needs no password, which is why createDatabase and its
    // connection string give a user and nothing more.
    if (run(asPostgres({std::string(kPgBin) + "/initdb", "-D", data, "-A", "trust", "-U",
                        "askew", "-E", "UTF8", "--no-sync"}),
            log) != 0)
        throw std::runtime_error("initdb failed");
    start();
}

void PostgresCluster::control(const std::string& action) {
    // The server listens on no TCP address, only on a Unix socket inside dir_, where the port
    // merely forms part of the socket's name. These options are given on the command line and not
    // stored in the cluster, so a restart has to pass them again.
    const std::string options = "-p " + std::to_string(port_) + " -k " + dir_.string() +
                                " -c listen_addresses='' -c max_connections=200" +
                                (durable_ ? "" : " -c fsync=off");
    // The -w flag makes pg_ctl wait until the action is complete, so the cluster accepts
    // connections when start() returns. Server output goes to "log", and that of pg_ctl itself to
    // "setup.log".
    if (run(asPostgres({std::string(kPgBin) + "/pg_ctl", "-D", (dir_ / "data").string(), "-o",
                        options, "-m", "fast", "-l", (dir_ / "log").string(), "-w", "-s",
                        action}),
            (dir_ / "setup.log").string()) != 0)
        throw std::runtime_error("pg_ctl " + action + " failed");
}

void PostgresCluster::start() {
    control("start");
}
void PostgresCluster::stop() {
    control("stop");
}
void PostgresCluster::restart() {
    control("restart");
}

PostgresCluster::~PostgresCluster() {
    // Immediate mode skips the shutdown checkpoint, since the data is deleted next. The server
    // must be down before its folder goes. A failed stop or removal is ignored, as a destructor
    // should not throw.
    run(asPostgres({std::string(kPgBin) + "/pg_ctl", "-D", (dir_ / "data").string(), "-m",
                    "immediate", "-w", "-s", "stop"}));
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

std::string PostgresCluster::createDatabase(const std::string& name) {
    if (run({std::string(kPgBin) + "/createdb", "-h", dir_.string(), "-p",
             std::to_string(port_), "-U", "askew", name}) != 0)
        throw std::runtime_error("createdb failed");
    return "postgresql:///" + name + "?host=" + dir_.string() + "&port=" +
           std::to_string(port_) + "&user=askew";
}

void waitForAnswers(httplib::Client& client) {
    client.set_read_timeout(std::chrono::seconds(kAnswerWaitSeconds));
    client.set_write_timeout(std::chrono::seconds(kAnswerWaitSeconds));
}

Answer post(int port, const std::string& path, const std::string& body,
            const std::string& token) {
    httplib::Client c("127.0.0.1", port);
    waitForAnswers(c);
    httplib::Headers headers;
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    const auto res = c.Post(path.c_str(), headers, body, "application/json");
    // Status 0 means no HTTP response came at all. Below, parsing with exceptions off turns a body
    // that is not JSON into a discarded value, so the caller can still check the status.
    if (!res) return Answer{0, nullptr};
    return Answer{res->status, nlohmann::json::parse(res->body, nullptr, false)};
}

Answer get(int port, const std::string& path, const std::string& token) {
    httplib::Client c("127.0.0.1", port);
    waitForAnswers(c);
    httplib::Headers headers;
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    const auto res = c.Get(path.c_str(), headers);
    if (!res) return Answer{0, nullptr};
    return Answer{res->status, nlohmann::json::parse(res->body, nullptr, false)};
}

// Collects the rows of a leaderboard in ascending order, page by page. The null start asks for the
// first page, and each LastEvaluatedKey is sent back as the start of the next. An error status
// ends the loop and returns the rows read so far, and the page limit stops a key that never runs
// out.
std::vector<nlohmann::json> leaderboardRows(int port, const std::string& token,
                                            const std::string& combined) {
    std::vector<nlohmann::json> rows;
    nlohmann::json start = nullptr;
    for (int pages = 0; pages < 10000; ++pages) {
        const Answer a = post(port, "/tables/query", leaderboardQuery(combined, false, start), token);
        if (a.status != 200) break;
        for (const nlohmann::json& item : a.body["Items"]) rows.push_back(item);
        if (!a.body.contains("LastEvaluatedKey")) break;
        start = a.body["LastEvaluatedKey"];
    }
    return rows;
}

// Polls up to 2000 times with 10 ms between reads, so at least 20 seconds before giving up. It
// returns the last read either way, so the caller must check the size: it may be below count, or
// above it.
std::vector<nlohmann::json> waitForRows(int port, const std::string& token,
                                        const std::string& combined, std::size_t count) {
    std::vector<nlohmann::json> rows;
    for (int i = 0; i < 2000; ++i) {
        rows = leaderboardRows(port, token, combined);
        if (rows.size() >= count) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return rows;
}

bool waitForEmptyQueue(int port, std::chrono::milliseconds limit) {
    httplib::Client scraper("127.0.0.1", port);
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto metrics = scraper.Get("/metrics");
        const std::string text = metrics ? metrics->body : "";
        // The leading newline matches the sample line and not the HELP or TYPE comments, where the
        // name follows a space. The searched text is 19 characters long, so the value starts at
        // offset 19. A failed scrape finds nothing and is tried again until the limit.
        const auto at = text.find("\naskew_queue_depth ");
        if (at != std::string::npos && std::atoll(text.c_str() + at + 19) == 0) return true;
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void publishTogether(
    int port, const std::vector<Identity>& players, const std::string& family,
    const std::string& board, int count,
    const std::function<bool(const Identity&, int score, const httplib::Response*)>& answered) {
    std::mutex mutex;
    std::vector<std::thread> threads;
    for (const Identity& p : players) {
        // Each player gets a thread and a client of its own and sends scores 0 to count - 1 in
        // order, while the players overlap. The identity is captured by copy and everything else
        // by reference, which holds because all threads are joined before returning.
        threads.emplace_back([&, p] {
            httplib::Client c("127.0.0.1", port);
            waitForAnswers(c);
            c.set_default_headers({{"Authorization", "Bearer " + p.token}});
            for (int i = 0; i < count; ++i) {
                const auto res = c.Post("/notify/publish", scorePublish(p.id, family, board, i),
                                        "application/json");
                // The callback runs under the lock, so it may update shared test state without
                // locking. Returning false ends this player's thread only. The response pointer is
                // null when no answer came, and is valid only during the call.
                std::lock_guard lock(mutex);
                if (!answered(p, i, res ? &*res : nullptr)) return;
            }
        });
    }
    for (std::thread& t : threads) t.join();
}

// Builds a query in the DynamoDB request format. The board id travels as the bound value :v_cid,
// and rows whose is_deleted is 1 are filtered out. ScanIndexForward means ascending, hence the
// negation.
std::string leaderboardQuery(const std::string& combined, bool descending,
                             const nlohmann::json& start) {
    nlohmann::json q{{"TableName", "lfg_brkt_leaderboards_askew_askew-chess_users"},
                     {"IndexName", "leaderboard-family-score-index"},
                     {"KeyConditionExpression", "leaderboard_family_combined_id = :v_cid"},
                     {"FilterExpression", "is_deleted <> :one"},
                     {"ExpressionAttributeValues", {{":v_cid", combined}, {":one", 1}}},
                     {"ScanIndexForward", !descending}};
    if (!start.is_null()) q["ExclusiveStartKey"] = start;
    return q.dump();
}

Identity newIdentity(int port) {
    const Answer a = post(port, "/identity/credentials", R"({"IdentityPoolId":"askew-local-pool"})");
    if (a.status != 200)
        throw std::runtime_error("no credentials: " + std::to_string(a.status) + " " + a.body.dump());
    // Converting these fields to strings throws if one is missing or of another type, so an
    // incomplete answer also ends the setup.
    return Identity{a.body["IdentityId"], a.body["IdentitySecret"], a.body["Token"]};
}

// Writes a best rank straight into the service's database, without playing ranked games. The
// account comes from the access token through the running service, so db and dataDir must be the
// ones that service uses.
void grantCheckedBestRank(const std::filesystem::path& dataDir, const std::string& db, int port,
                          const std::string& accessToken, int64_t best) {
    const Answer me = get(port, "/platform/me", accessToken);
    const std::string account = me.body.value("accountId", "");
    if (account.empty()) throw std::runtime_error("no account: " + me.body.dump());
    server::Storage storage(server::openDatabase(db, dataDir.string()));
    storage.inTransaction(true, [&](server::SqlConnection& c) {
        // A new row gets best as both its current and best rank, with one game. If the player
        // already has a row, only best_rank is replaced, even by a lower value, and the current
        // rank and games stay.
        c.query("INSERT INTO ranked_ranks (client_id, game_id, user_id, player_rank, best_rank, "
                "games, updated_at) VALUES ('askew', 'askew-chess', $1, $2, $2, 1, 0) "
                "ON CONFLICT (client_id, game_id, user_id) DO UPDATE SET best_rank = excluded.best_rank",
                {account, best});
    });
}

// Builds the body of a publish request in the SNS format, with JSON wrapped as text twice: the
// score message is a string under "default", and that object is itself a string under "Message". A
// reader has to parse three times to reach the score.
std::string scorePublish(const std::string& user, const std::string& family,
                         const std::string& leaderboard, int64_t score, const std::string& journal) {
    nlohmann::json message{{"client_id", "askew"},         {"game_id", "askew-chess"},
                           {"leaderboard_id", leaderboard}, {"leaderboard_family", family},
                           {"user_id", user},               {"user_name", "N/A"},
                           {"user_type", "ios"},            {"score", score}};
    // The key is left out for an empty journal, so the message then looks like one from a client
    // that sends none.
    if (!journal.empty()) message["journal"] = journal;
    return nlohmann::json{
        {"TopicArn", "arn:askew:notify:us-east-1:askew-services:leaderboards_lambda_save"},
        {"MessageStructure", "json"},
        {"Message", nlohmann::json{{"default", message.dump()}}.dump()}}
        .dump();
}

}  // namespace askew::test
