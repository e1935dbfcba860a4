// askew-services under load, on loopback, against servers this program starts itself:
// publishes and leaderboard page reads per second with their p50/p99 latencies on SQLite
// and PostgreSQL, redis-benchmark's ZADD/ZREVRANGE on a private redis-server as the
// in-memory reference, and on a million stored scores the "what is my position" query and
// the platform leaderboard's page with the viewer's place. Bounded: a fixed number of
// requests per phase.

#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "progression/my_random.h"
#include "progression/random.h"
#include "referee/referee.h"
#include "server/platform_storage.h"
#include "server/storage.h"
#include "tests/support/service_process.h"

// The parts run one after another from main, each on its own database or server, and print their
// figures as they finish. The HTTP parts prepare a game directory, start the service on it, create
// identities outside the timed span and then send requests. The rank parts skip HTTP and call the
// storage classes directly on a filled database. Raw latencies are collected, sorted and read at a
// fixed index for the percentiles.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using askew::test::Identity;
using nlohmann::json;

// Totals for a whole phase, not per client: 10000 publishes over 32 clients are 312 or 313 each,
// over 256 clients 39 or 40.
constexpr int kPublishes = 10000;
constexpr int kReads = 20000;
constexpr int kRankScores = 1000000;

// Failed requests count too: their latencies are in the rate and the percentiles, so figures with
// failures do not describe successful work alone.
struct Figures {
    double perSecond = 0;
    double p50ms = 0;
    double p99ms = 0;
    int failures = 0;
};

// `total` requests spread over one keep-alive connection per identity.
template <class MakeBody>
Figures load(int port, const std::vector<Identity>& ids, const std::string& path, int total,
             MakeBody body) {
    // Needs at least one identity and one request, because the percentiles index into the merged
    // latencies.
    const int clients = static_cast<int>(ids.size());
    // One list per thread, all created before the threads start, so each thread appends to its own
    // without a lock.
    std::vector<std::vector<double>> latencies(ids.size());
    std::atomic<int> failures{0};
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        // The client number is copied because the loop goes on changing it; the rest is captured
        // by reference, which holds because the threads are joined before this function returns.
        threads.emplace_back([&, c] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            // Without this, small writes on a kept connection can be held back waiting for an
            // acknowledgement, and that delay would show up as service latency.
            client.set_tcp_nodelay(true);
            client.set_default_headers({{"Authorization", "Bearer " + ids[c].token}});
            // Strided, so each request number is sent exactly once: with 32 clients, client 3
            // sends 3, 35, 67 and so on.
            for (int i = c; i < total; i += clients) {
                // The clock starts before the body is built, so a costly body callback is part of
                // the measured latency.
                const auto t0 = Clock::now();
                const auto res = client.Post(path.c_str(), body(ids[c], i), "application/json");
                latencies[c].push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                if (!res || res->status != 200) {
                    // The increment returns the old value atomically, so one thread alone prints
                    // the first failure and the rest are only counted.
                    if (failures++ == 0)
                        std::fprintf(stderr, "first failure: %s\n",
                                     res ? (std::to_string(res->status) + " " + res->body).c_str()
                                         : httplib::to_string(res.error()).c_str());
                }
            }
        });
    }
    for (auto& t : threads) t.join();
    // Taken before merging and sorting, so that work stays out of the rate; starting the threads
    // and connecting are in it.
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<double> all;
    for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
    std::sort(all.begin(), all.end());
    Figures f;
    f.perSecond = static_cast<double>(all.size()) / seconds;
    // Plain index into the sorted list, without interpolation: of 10000 latencies the p50 is
    // element 5000 and the p99 element 9900.
    f.p50ms = all[all.size() / 2];
    f.p99ms = all[all.size() * 99 / 100];
    f.failures = failures;
    return f;
}

void print(const char* what, const Figures& f) {
    std::printf("  %-22s %9.0f /s   p50 %6.2f ms   p99 %6.2f ms%s\n", what, f.perSecond, f.p50ms,
                f.p99ms, f.failures ? ("   (" + std::to_string(f.failures) + " failed)").c_str() : "");
}

// An empty db leaves out the --db option and so measures SQLite; otherwise the same string goes to
// both the provisioning and the service.
void serviceLoad(const char* name, const std::string& db, int clients) {
    // Declared before the service, so it is destroyed after it and the directory outlives the
    // process working in it.
    askew::test::TempDir dir("askew-bench");
    askew::test::provisionGame(dir.path(), db);
    // A worker per keep-alive connection, and some to spare.
    std::vector<std::string> args{"--rate-limit", "0", "--threads", std::to_string(clients + 64)};
    if (!db.empty()) {
        args.push_back("--db");
        args.push_back(db);
    }
    askew::test::ServiceProcess service(dir.path(), args);
    std::vector<Identity> ids;
    for (int c = 0; c < clients; ++c) ids.push_back(askew::test::newIdentity(service.port()));
    std::printf("%s (%d clients)\n", name, clients);
    // Scores repeat every 5000 requests: numbers 1 and 5001 both publish a score of 1, so 10000
    // publishes give each score from 0 to 4999 twice.
    const Figures pub = load(service.port(), ids, "/notify/publish", kPublishes,
                             [](const Identity& id, int i) {
                                 return askew::test::scorePublish(id.id, "bulk", "bench", i % 5000);
                             });
    print("publish", pub);
    // How long the subscriber takes to apply what was accepted, counted from the end of the
    // publishing (bounded: gives up after a minute).
    const auto drainStart = Clock::now();
    // Also keeps the reads below from competing with the subscriber, unless the wait gives up
    // first.
    const bool drained = askew::test::waitForEmptyQueue(service.metricsPort(), std::chrono::minutes(1));
    std::printf("  %-22s %9.1f s after the last publish%s\n", "queue applied",
                std::chrono::duration<double>(Clock::now() - drainStart).count(),
                drained ? "" : " (not empty after a minute)");
    askew::test::waitForRows(service.port(), ids[0].token, "bulk-bench", 1);
    // Built once and shared by every read, so no JSON work falls inside the timed span; the
    // uncached reads below do build theirs inside it.
    const std::string page = [] {
        json q = json::parse(askew::test::leaderboardQuery("bulk-bench", true));
        q["Limit"] = 11;  // one page of ten and a look at the next
        return q.dump();
    }();
    const Figures reads = load(service.port(), ids, "/tables/query", kReads,
                               [&page](const Identity&, int) { return page; });
    print("page read (11 rows)", reads);
    // Every read a page of its own (its own start key), so none is served from the kept pages.
    const Figures uncached = load(service.port(), ids, "/tables/query", kReads, [](const Identity&, int i) {
        // The request number goes into the start key, so none of the 20000 keys repeats: request 7
        // starts at score 7, user "7".
        json q = json::parse(askew::test::leaderboardQuery(
            "bulk-bench", true,
            json{{"leaderboard_family_combined_id", "bulk-bench"}, {"score", i}, {"user_id", std::to_string(i)},
                 {"entry_id", "e"}}));
        q["Limit"] = 11;
        return q.dump();
    });
    print("uncached page read", uncached);
}

// A million rows on one leaderboard, written straight into the store, then the rank of
// random scores.
void rankQuery(const char* name, std::unique_ptr<askew::server::SqlDatabase> db) {
    askew::server::Storage storage(std::move(db));
    const auto t0 = Clock::now();
    // A fixed seed gives both databases the same rows, so their times can be compared.
    std::mt19937 fill(3);
    std::vector<askew::server::ScoreRow> rows;
    rows.reserve(kRankScores);
    for (int i = 0; i < kRankScores; ++i) {
        const std::string user = "user" + std::to_string(i);
        // A million rows over the 100001 scores from 0 to 100000 make about ten rows per score, so
        // the rank is found among many ties.
        rows.push_back(askew::server::ScoreRow{user, "N/A", "ios", "e" + std::to_string(i),
                                               std::uniform_int_distribution<int64_t>(0, 100000)(fill), 0});
    }
    // The load time covers making the rows in memory as well as inserting them.
    storage.insertScores("askew", "askew-chess", "daily-rank", rows);
    const double loadS = std::chrono::duration<double>(Clock::now() - t0).count();
    std::mt19937 rng(7);
    std::vector<double> ms;
    for (int i = 0; i < 50; ++i) {
        const int64_t score = std::uniform_int_distribution<int64_t>(0, 100000)(rng);
        const auto q0 = Clock::now();
        // The returned rank is dropped; only the time matters. The score is drawn before the clock
        // starts.
        storage.rankOf("askew", "askew-chess", "daily-rank", score, false);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - q0).count());
    }
    // With 50 samples the p50 is element 25 and the p99 is element 49, which is simply the slowest
    // query.
    std::sort(ms.begin(), ms.end());
    std::printf("%s: rank on %d scores (loaded in %.1f s): p50 %.2f ms, p99 %.2f ms\n", name,
                kRankScores, loadS, ms[ms.size() / 2], ms[ms.size() * 99 / 100]);
}

// A million accounts with a best score each on one platform leaderboard, written straight
// into the store, then the first page with a random viewer's place and the board's total.
void platformPage(const char* name, std::unique_ptr<askew::server::SqlDatabase> db) {
    askew::server::Storage storage(std::move(db));
    askew::server::PlatformStorage platform(storage);
    platform.putLeaderboard({"bench-board", "Bench board", true});
    const auto t0 = Clock::now();
    // Must stay the same formula as in the score INSERT below, or the rank counts would disagree
    // with the stored scores. Account 13 gets 102947 % 100001 = 2946. The product reaches about
    // 7.9 billion, hence 64 bits here and BIGINT in the SQL. 7919 shares no factor with 100001, so
    // each score falls to nine or ten accounts.
    const auto scoreOf = [](int64_t i) { return i * 7919 % 100001; };
    // Accounts, scores and rank counts go in as one transaction, so they become visible together.
    storage.inTransaction(true, [&](askew::server::SqlConnection& c) {
        // Counts from 0 up to and including $1, so passing kRankScores - 1 yields exactly a
        // million rows, made inside the database rather than sent one by one.
        const std::string numbers = "WITH RECURSIVE n(i) AS (SELECT CAST(0 AS BIGINT) UNION ALL "
                                    "SELECT i + 1 FROM n WHERE i < $1) ";
        c.query(numbers +
                    "INSERT INTO accounts (account_id, display_name, name_key, password_hash, "
                    "device_secret_hash, friend_code, created_at) SELECT 'acct' || i, "
                    "'Player ' || i, 'acct' || i, '', '', 'fc' || i, 0 FROM n",
                {int64_t{kRankScores - 1}});
        c.query(numbers +
                    "INSERT INTO platform_scores (leaderboard_id, period, account_id, score, "
                    "stored_at) SELECT 'bench-board', 'all', 'acct' || i, i * 7919 % 100001, i FROM n",
                {int64_t{kRankScores - 1}});
        // The scores are inserted with plain SQL, so their rank counts have to be added here by
        // hand, then written on the same connection before the transaction ends.
        askew::server::RankCounts counts;
        for (int64_t i = 0; i < kRankScores; ++i)
            counts.add(askew::server::kPlatformRankClient, "bench-board", "all", scoreOf(i), 1);
        counts.flush(c);
    });
    const double loadS = std::chrono::duration<double>(Clock::now() - t0).count();
    std::mt19937 rng(11);
    std::vector<double> ms;
    for (int i = 0; i < 50; ++i) {
        // Drawn from the accounts just inserted, all of which have a score, so a page without the
        // viewer's place is wrong.
        const std::string viewer =
            "acct" + std::to_string(std::uniform_int_distribution<int>(0, kRankScores - 1)(rng));
        const auto q0 = Clock::now();
        const auto page = platform.leaderboardPage(
            {"bench-board", askew::server::TimeScope::allTime, false, viewer, 1, 10, 0});
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - q0).count());
        // Checked after the time is taken; a wrong page is reported but its latency still counts.
        if (page.total != kRankScores || !page.player) std::printf("  wrong page for %s\n", viewer.c_str());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%s: platform page with place on %d scores (loaded in %.1f s): p50 %.2f ms, "
                "p99 %.2f ms\n",
                name, kRankScores, loadS, ms[ms.size() / 2], ms[ms.size() * 99 / 100]);
}

// The final text of each line of a program that redraws its progress with carriage returns.
std::string lastOfEachLine(const std::string& text) {
    // "10%\r55%\rdone\n" becomes "done\n": a carriage return drops what the line held so far, a
    // newline keeps it. A last line without a newline is kept as it stands.
    std::string out, line;
    for (const char c : text) {
        if (c == '\r') {
            line.clear();
        } else if (c == '\n') {
            out += line + "\n";
            line.clear();
        } else {
            line += c;
        }
    }
    return out + line;
}

// Runs a program and returns what it printed.
std::string capture(const std::vector<std::string>& args) {
    // Only standard output is collected. A pipe or spawn failure gives an empty string, the same
    // as a program that printed nothing, and the exit status is ignored.
    int fds[2];
    if (pipe(fds) != 0) return "";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    // argv needs writable strings, so the arguments are copied; the copies must not change or move
    // once their addresses are taken.
    std::vector<std::string> texts = args;
    std::vector<char*> argv;
    for (auto& t : texts) argv.push_back(t.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must be closed before reading, or the read loop would never see the
    // end of the output.
    close(fds[1]);
    std::string out;
    if (rc == 0) {
        // Reads to the end before waiting: a child that filled the pipe would block, and waiting
        // for it first would never return.
        std::array<char, 4096> buf{};
        ssize_t n;
        while ((n = read(fds[0], buf.data(), buf.size())) > 0) out.append(buf.data(), static_cast<std::size_t>(n));
        waitpid(pid, nullptr, 0);
    }
    close(fds[0]);
    return out;
}

// Starts the server, polls until it answers, runs the two benchmarks in order and stops it.
// Without redis-server the part is skipped with a message.
void redisReference() {
    const std::string port = std::to_string(askew::test::freePort());
    std::vector<std::string> texts{"redis-server", "--port", port, "--save", "", "--appendonly", "no",
                                   "--bind", "127.0.0.1"};
    std::vector<char*> argv;
    for (auto& t : texts) argv.push_back(t.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The server's own log would otherwise mix with the printed figures.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "redis-server", &actions, nullptr, argv.data(), environ) != 0) {
        std::printf("redis: redis-server not found, no reference\n");
        return;
    }
    posix_spawn_file_actions_destroy(&actions);
    // Up to 500 pings with 10 ms pauses, so at least five seconds for a silent server; after that
    // the benchmarks run regardless.
    for (int i = 0; i < 500; ++i) {
        if (capture({"redis-cli", "-p", port, "ping"}).find("PONG") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Must come before the range benchmark, because these ZADDs fill the "lb" set that it reads.
    std::printf("redis-benchmark (50 clients, in memory, no persistence)\n%s",
                lastOfEachLine(capture({"redis-benchmark", "-p", port, "-q", "-n", "100000", "-c", "50", "-r",
                         "100000", "ZADD", "lb", "__rand_int__", "member:__rand_int__"}))
                    .c_str());
    // Both ends of the range are inclusive, so 0 to 10 asks for 11 members, matching the 11-row
    // page read of the service.
    std::printf("%s", lastOfEachLine(capture({"redis-benchmark", "-p", port, "-q", "-n", "100000",
                                              "-c", "50", "ZREVRANGE", "lb", "0", "10", "WITHSCORES"}))
                          .c_str());
    kill(pid, SIGTERM);
    // Reaps the server, so it has really ended before the next part starts.
    waitpid(pid, nullptr, 0);
}

}  // namespace

// The subscriber replaying played games: distinct 40-move games of today's daily board (white
// at random, black the engine; replayed in full, then set aside as not won, which costs the
// same as ranking a win), published at once, timed from the first publish until the queue is
// empty. Per core: SQLite runs one subscriber thread.
void replayLoad(int games) {
    // Whole days since the epoch, added to noon on the first one: 49 hours / 24 gives 2 days, so 3
    // January 1970 at 12:00. The clock is fixed, so the seed cannot change during the run.
    const askew::FixedClock utc(askew::LocalDateTime{1970, 1, 1, 12, 0, 0, 0}.plusDays(
        std::chrono::duration_cast<std::chrono::hours>(
            std::chrono::system_clock::now().time_since_epoch()).count() / 24));
    const int32_t seed = askew::MyRandom(utc).getDailySeed(0);
    std::string why;
    const askew::cgBoard start = *askew::startOf("daily", seed, -1, why);
    // Sized up front, so the four makers write to separate elements without a lock.
    std::vector<std::string> journals(static_cast<std::size_t>(games));
    {
        std::vector<std::thread> makers;
        for (int t = 0; t < 4; ++t)
            makers.emplace_back([&, t] {
                // Maker 1 plays games 1, 5, 9 and so on; 64 games are 16 for each maker.
                for (int g = t; g < games; g += 4) {
                    // Seeded by the game number, so a game's random moves do not depend on which
                    // thread plays it or when.
                    askew::RandomStream rng(g + 1);
                    journals[static_cast<std::size_t>(g)] =
                        askew::playAgainstEngine(start, [&rng](askew::cgBoard& b) -> std::optional<askew::cgMove> {
                            const askew::MoveList legal = b.findStrictLegalMoves(true);
                            if (legal.empty()) return std::nullopt;
                            return legal[rng.drawInt(0, legal.size())];
                        }, 40).text();
                }
            });
        // All games are finished before the service starts, so the engine's playing time stays out
        // of the measurement.
        for (std::thread& m : makers) m.join();
    }
    askew::test::TempDir dir("askew-bench-replay");
    askew::test::provisionGame(dir.path(), "", R"([{"family_id": "daily", "score_descending": 0,
        "store_if_better": 1, "store_multiple_per_user": 0, "min_score": 1, "max_score": 10000}])");
    askew::test::ServiceProcess service(dir.path(), {"--rate-limit", "0"});
    std::vector<Identity> ids;
    // A separate player for each game, since this board does not store several scores per user.
    for (int g = 0; g < games; ++g) ids.push_back(askew::test::newIdentity(service.port()));
    const auto begin = Clock::now();
    // Sent one after another from this thread; the seed doubles as the board's name within the
    // daily family.
    for (int g = 0; g < games; ++g)
        askew::test::post(service.port(), "/notify/publish",
                          askew::test::scorePublish(ids[static_cast<std::size_t>(g)].id, "daily",
                                                    std::to_string(seed), 40,
                                                    journals[static_cast<std::size_t>(g)]),
                          ids[static_cast<std::size_t>(g)].token);
    const bool drained = askew::test::waitForEmptyQueue(service.metricsPort(), std::chrono::minutes(5));
    // Covers publishing and replaying together. If the wait gave up, the rate also counts games
    // still queued, which is why the note is printed.
    const double s = std::chrono::duration<double>(Clock::now() - begin).count();
    std::printf("askew-services replaying %d distinct 40-move dailies (SQLite, one subscriber)\n"
                "  %-22s %9.1f per s%s\n",
                games, "replayed", games / s, drained ? "" : " (queue not empty after 5 minutes)");
}

// With no argument every part runs; "load", "redis", "replay" or "rank" runs only that one,
// "load-sqlite" the load on SQLite alone.
int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as soon as it is known
    const std::string only = argc > 1 ? argv[1] : "";
    // An unknown argument matches no part, so the program prints no figures and returns 0.
    const auto runs = [&only](const char* part) { return only.empty() || only == part; };
    std::unique_ptr<askew::test::PostgresCluster> cluster;
    // Stays null when PostgreSQL is not available, and the PostgreSQL parts are then left out
    // without a message.
    if (askew::test::PostgresCluster::available())
        cluster = std::make_unique<askew::test::PostgresCluster>(true);
    // "load-sqlite" needs its own test because runs compares whole names, so it does not switch on
    // the PostgreSQL loads below.
    if (runs("load") || only == "load-sqlite") serviceLoad("askew-services on SQLite", "", 32);
    if (runs("load")) {
        if (cluster) {
            // A new database for each client count, so no run starts with the rows of the one
            // before.
            serviceLoad("askew-services on PostgreSQL", cluster->createDatabase("askew_bench"), 32);
            // More players at once: each commit of the queue carries more publishes.
            serviceLoad("askew-services on PostgreSQL", cluster->createDatabase("askew_bench_many"), 128);
            serviceLoad("askew-services on PostgreSQL", cluster->createDatabase("askew_bench_more"), 256);
        }
    }
    if (runs("redis")) redisReference();
    if (runs("replay")) replayLoad(64);
    if (runs("rank")) {
        // Outlives both SQLite stores: each database is handed over to its function and closed
        // when that returns.
        askew::test::TempDir dir("askew-bench-rank");
        rankQuery("SQLite", askew::server::openSqlite((dir.path() / "rank.sqlite3").string()));
        if (cluster) rankQuery("PostgreSQL", askew::server::openPostgres(cluster->createDatabase("askew_rank")));
        platformPage("SQLite", askew::server::openSqlite((dir.path() / "platform.sqlite3").string()));
        if (cluster)
            platformPage("PostgreSQL", askew::server::openPostgres(cluster->createDatabase("askew_platform")));
    }
    return 0;
}
