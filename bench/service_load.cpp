// Load on askew-services through PostgreSQL, with faults: many simulated players publish
// scores and read pages against one or two service processes; a third of the way in
// PostgreSQL is restarted (fast: open connections are cut), two thirds in the last service
// process is killed with SIGKILL and started again. A publish that was not answered 200 is
// sent again later, as the game does. At the end every accepted score must be stored exactly
// once. Everything runs on loopback servers this program starts, for a bounded time.
//
//   service_load [--players N] [--seconds S] [--processes 1|2] [--attack 1]
//
// Prints requests per second, latency percentiles, answers by kind and scores lost; exits 1
// when a score was lost or stored twice. With --attack 1 there are no faults; instead
// hostile clients run beside the players (1,000 idle connections, a flood of wrong-password
// sign-ins, a client asking for pages deep down a leaderboard), and the players' p99 must
// stay under 50 ms.

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/service_process.h"

using namespace askew::test;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

struct Options {
    int players = 200;
    int seconds = 20;
    int processes = 2;
    bool attack = false;
    int cluster = 0;  // service processes behind HAProxy on pg_auto_failover; 0: no cluster
};

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        const int value = std::max(1, std::atoi(argv[i + 1]));
        if (flag == "--players") o.players = std::min(value, 1000);
        else if (flag == "--seconds") o.seconds = std::min(value, 600);
        else if (flag == "--processes") o.processes = std::min(value, 2);
        else if (flag == "--attack") o.attack = std::atoi(argv[i + 1]) != 0;
        else if (flag == "--cluster") o.cluster = std::min(value, 8);
    }
    return o;
}

// What every player thread adds to.
struct Tally {
    std::mutex mutex;
    std::vector<double> latencies;  // seconds
    std::map<std::string, int> answers;  // "publish 200", "read 503", "publish no answer", …
    std::set<std::string> accepted;      // message ids answered 200
    int duplicates = 0;                  // a message id answered twice
    std::vector<Clock::time_point> acceptedSent;  // when each accepted publish was sent

    void count(const std::string& what, double seconds) {
        std::lock_guard lock(mutex);
        ++answers[what];
        latencies.push_back(seconds);
    }
};

// Where the players send their requests, and the two faults that strike it, a third and
// two thirds of the way in.
class Target {
  public:
    virtual ~Target() = default;
    virtual int port(std::size_t i) const = 0;  // the i-th choice of a player
    virtual int metricsPort(std::size_t i) const = 0;
    virtual void firstFault() = 0;
    virtual void secondFault() = 0;
};

// One or two processes on one PostgreSQL: the database restarts, then the last process is
// killed and started again.
class Fleet final : public Target {
  public:
    Fleet(const Options& o, PostgresCluster& postgres, const std::string& db,
          const std::string& key, TempDir& dirA, TempDir& dirB)
        : postgres_(postgres),
          options_{"--db", db, "--key-file", key, "--rate-limit", "0", "--threads",
                   std::to_string(o.players + 16), "--quiet"},
          dirs_{&dirA, &dirB},
          count_(static_cast<std::size_t>(o.processes)) {
        for (std::size_t i = 0; i < count_; ++i) start(i);
    }
    int port(std::size_t i) const override { return ports_[i % count_].load(); }
    int metricsPort(std::size_t i) const override { return processes_[i % count_]->metricsPort(); }
    void firstFault() override {
        std::printf("restarting PostgreSQL\n");
        postgres_.restart();
    }
    // SIGKILL the last process and start it again on the same folder.
    void secondFault() override {
        std::printf("killing and restarting service process %zu\n", count_);
        const std::size_t last = count_ - 1;
        processes_[last]->killHard();
        start(last);
    }

  private:
    void start(std::size_t i) {
        auto p = std::make_unique<ServiceProcess>(dirs_[i]->path(), options_);
        ports_[i] = p->port();
        if (i < processes_.size()) {
            processes_[i] = std::move(p);
        } else {
            processes_.push_back(std::move(p));
        }
    }
    PostgresCluster& postgres_;
    std::vector<std::string> options_;
    std::vector<TempDir*> dirs_;
    std::size_t count_;
    std::vector<std::unique_ptr<ServiceProcess>> processes_;
    std::atomic<int> ports_[2]{};
};

// scripts/cluster: processes behind HAProxy on a pg_auto_failover pair. The primary's
// machine dies, then one process; every request goes through the balancer.
class Cluster final : public Target {
  public:
    Cluster(const Options& o, const std::filesystem::path& scratch)
        : dir_((scratch / "cluster").string()) {
        const std::string families = (scratch / "families.json").string();
        std::ofstream(families)
            << R"([{"family_id": "bulk", "store_if_better": 0, "store_multiple_per_user": 1}])";
        if (!script("up --fast-failover --services " + std::to_string(o.cluster) + " --families " +
                    families + " --bin " + askew::test::servicesProgram() +
                    " -- --rate-limit 0 --identities-per-address 0 --quiet --threads " +
                    std::to_string(o.players + 16)))
            throw std::runtime_error("the cluster did not start: see " + dir_ + "-script.log");
        std::ifstream in(dir_ + "/cluster.json");
        const json state = json::parse(in);
        balancer_ = state["balancer"]["port"];
        for (const json& s : state["services"]) metrics_.push_back(s["metrics_port"]);
    }
    ~Cluster() override { script("down"); }
    int port(std::size_t) const override { return balancer_; }
    // The metrics are not served through the balancer; the first process is never killed.
    int metricsPort(std::size_t) const override { return metrics_.front(); }
    void firstFault() override {
        std::printf("the primary's machine dies\n");
        script("crash-node node1");
        crashed_ = Clock::now();
    }
    void secondFault() override {
        std::printf("killing service process %zu\n", metrics_.size());
        script("kill-service " + std::to_string(metrics_.size() - 1));
    }
    Clock::time_point crashed() const { return crashed_; }

  private:
    bool script(const std::string& args) const {
        return std::system((std::string(ASKEW_SOURCE_DIR) + "/scripts/cluster --dir " + dir_ + " " +
                            args + " >>" + dir_ + "-script.log 2>&1")
                               .c_str()) == 0;
    }
    std::string dir_;
    int balancer_ = 0;
    std::vector<int> metrics_;
    Clock::time_point crashed_{};
};

// One player: publishes (two in three requests) or reads a page, on its own connection,
// moving to the other process when one stops answering.
void play(int index, const Target& fleet, Clock::time_point end, Tally& tally,
          std::vector<std::pair<Identity, int64_t>>& unsent, std::mutex& unsentMutex) {
    std::mt19937 random(static_cast<unsigned>(index));
    std::size_t target = static_cast<std::size_t>(index);
    Identity me;
    for (int tries = 0; me.token.empty(); ++tries) {
        try {
            me = newIdentity(fleet.port(target));
        } catch (const std::exception&) {
            tally.count("sign-in refused", 0);
            // Giving up ends this player only: an exception here would end the run without
            // stopping the servers it started.
            if (tries == 20) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
    int64_t score = 0;
    while (Clock::now() < end) {
        httplib::Client c("127.0.0.1", fleet.port(target));
        c.set_default_headers({{"Authorization", "Bearer " + me.token}});
        c.set_keep_alive(true);
        c.set_tcp_nodelay(true);
        while (Clock::now() < end) {
            const bool publish = random() % 3 != 0;
            const auto start = Clock::now();
            const std::string body = publish ? scorePublish(me.id, "bulk", "load", ++score)
                                             : leaderboardQuery("bulk-load", true);
            const auto res = c.Post(publish ? "/notify/publish" : "/tables/query", body,
                                    "application/json");
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            const std::string kind = publish ? "publish " : "read ";
            tally.count(kind + (res ? std::to_string(res->status) : "no answer"), seconds);
            if (publish && res && res->status == 200) {
                const std::string id = json::parse(res->body)["MessageId"];
                std::lock_guard lock(tally.mutex);
                if (!tally.accepted.insert(id).second) ++tally.duplicates;
                tally.acceptedSent.push_back(start);
            } else if (publish) {
                std::lock_guard lock(unsentMutex);
                unsent.emplace_back(me, score);
            }
            if (!res) {
                ++target;  // this process is gone: the next one
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                break;
            }
            if (res->status == 503)
                std::this_thread::sleep_for(std::chrono::milliseconds(100 + random() % 100));
        }
    }
}

// The hostile clients of --attack, each on threads of its own until stopped.
class Attackers {
  public:
    Attackers(int port) {
        // A thousand connections that never send a byte, from four addresses of 127/8 so
        // that the per-address cap lets them all in.
        rlimit files{};
        getrlimit(RLIMIT_NOFILE, &files);
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
        for (int i = 0; i < 1000; ++i) idle_.push_back(connectFrom(port, ("127.0.0." + std::to_string(20 + i % 4)).c_str()));
        const Answer victim = post(port, "/platform/accounts",
                                   json{{"displayName", "Victim"}, {"password", "correct horse"}}.dump());
        const std::string token = victim.body.value("accessToken", "");
        for (int i = 0; i < 8; ++i)
            threads_.emplace_back([this, port] {
                const std::string wrong = json{{"displayName", "Victim"}, {"password", "wrong horse"}}.dump();
                httplib::Client c("127.0.0.1", port);
                c.set_read_timeout(std::chrono::seconds(60));
                while (!stop_) {
                    const auto res = c.Post("/platform/sign-in", wrong, "application/json");
                    ++(res ? signIns_ : failures_);
                }
            });
        for (int i = 0; i < 2; ++i)
            threads_.emplace_back([this, port, token] {
                const std::string deep = json{{"leaderboard", "RankedModeHighscore"}, {"start", 999900}}.dump();
                httplib::Client c("127.0.0.1", port);
                c.set_read_timeout(std::chrono::seconds(60));
                c.set_default_headers({{"Authorization", "Bearer " + token}});
                while (!stop_) {
                    const auto res = c.Post("/platform/leaderboards/page", deep, "application/json");
                    ++(res ? deepPages_ : failures_);
                }
            });
    }
    ~Attackers() {
        stop_ = true;
        for (auto& t : threads_) t.join();
        for (const int fd : idle_) ::close(fd);
    }
    void print() const {
        std::printf("beside them: %zu idle connections, %d wrong sign-ins answered, %d deep pages answered, %d "
                    "attacker requests unanswered\n",
                    idle_.size(), signIns_.load(), deepPages_.load(), failures_.load());
    }

  private:
    std::vector<int> idle_;
    std::vector<std::thread> threads_;
    std::atomic<bool> stop_{false};
    std::atomic<int> signIns_{0}, deepPages_{0}, failures_{0};
};

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = parse(argc, argv);
    if (!PostgresCluster::available()) {
        std::fprintf(stderr, "service_load: PostgreSQL is not installed\n");
        return 2;
    }
    std::optional<PostgresCluster> postgres;
    TempDir dirA("askew-load-a"), dirB("askew-load-b");
    std::unique_ptr<Target> target;
    Cluster* cluster = nullptr;
    if (o.cluster > 0) {
        // As root PostgreSQL runs as postgres, which must reach the cluster's folder.
        std::filesystem::permissions(dirA.path(), std::filesystem::perms::others_exec,
                                     std::filesystem::perm_options::add);
        target = std::make_unique<Cluster>(o, dirA.path());
        cluster = static_cast<Cluster*>(target.get());
    } else {
        postgres.emplace();
        const std::string db = postgres->createDatabase("askew_load");
        provisionGame(dirA.path(), db);
        if (o.attack && runServices({"provision-platform", "--config", ASKEW_PLATFORM_CONFIG, "--db",
                                     db, "--data-dir", dirA.path().string()}) != 0) {
            std::fprintf(stderr, "service_load: cannot provision the platform\n");
            return 2;
        }
        const std::string key = (dirA.path() / "shared.key").string();
        target = std::make_unique<Fleet>(o, *postgres, db, key, dirA, dirB);
    }
    const Target& fleet = *target;
    std::unique_ptr<Attackers> attackers;
    if (o.attack) attackers = std::make_unique<Attackers>(fleet.port(0));

    Tally tally;
    std::vector<std::pair<Identity, int64_t>> unsent;
    std::mutex unsentMutex;
    const auto begin = Clock::now();
    const auto end = begin + std::chrono::seconds(o.seconds);
    std::vector<std::thread> players;
    for (int i = 0; i < o.players; ++i)
        players.emplace_back(play, i, std::cref(fleet), end, std::ref(tally), std::ref(unsent),
                             std::ref(unsentMutex));

    if (!o.attack) {
        std::this_thread::sleep_until(begin + std::chrono::seconds(o.seconds) / 3);
        target->firstFault();
        std::this_thread::sleep_until(begin + std::chrono::seconds(o.seconds) * 2 / 3);
        target->secondFault();
    }
    for (std::thread& t : players) t.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
    if (attackers) attackers->print();
    attackers.reset();

    // The game sends again what was not confirmed.
    int resendFailures = 0;
    for (const auto& [who, score] : unsent) {
        Answer a;
        for (int tries = 0; tries < 50; ++tries) {
            a = post(fleet.port(0), "/notify/publish", scorePublish(who.id, "bulk", "load", score),
                     who.token);
            if (a.status == 200) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (a.status == 200) {
            tally.accepted.insert(a.body["MessageId"].get<std::string>());
        } else {
            ++resendFailures;
        }
    }

    // Publishes that were stored but never answered add rows too, so the count alone can be
    // reached while accepted ones still wait in the queue.
    const auto drainStart = Clock::now();
    const bool drained = waitForEmptyQueue(fleet.metricsPort(0), std::chrono::minutes(5));
    std::printf("queue %s %.1f s after the last publish\n", drained ? "applied" : "still not empty",
                std::chrono::duration<double>(Clock::now() - drainStart).count());
    const Identity reader = newIdentity(fleet.port(0));
    const auto rows = waitForRows(fleet.port(0), reader.token, "bulk-load", tally.accepted.size());
    std::multiset<std::string> stored;
    for (const json& r : rows) stored.insert(r["entry_id"].get<std::string>());
    std::size_t lost = 0, twice = 0;
    for (const std::string& id : tally.accepted) {
        const std::size_t n = stored.count(id);
        if (n == 0) ++lost;
        if (n > 1) ++twice;
    }

    std::size_t requests = 0;
    for (const auto& [kind, n] : tally.answers) requests += static_cast<std::size_t>(n);
    std::printf("%d players, %d process(es)%s, %.1f s: %zu requests, %.0f requests/s\n", o.players,
                o.cluster > 0 ? o.cluster : o.processes, o.cluster > 0 ? " behind HAProxy" : "",
                elapsed, requests, static_cast<double>(requests) / elapsed);
    if (cluster) {
        // From the crash to the first publish sent after it that was accepted.
        auto first = Clock::time_point::max();
        for (const auto t : tally.acceptedSent)
            if (t > cluster->crashed()) first = std::min(first, t);
        if (first != Clock::time_point::max())
            std::printf("failover: writes accepted again %.1f s after the primary died\n",
                        std::chrono::duration<double>(first - cluster->crashed()).count());
    }
    std::printf("latency p50 %.1f ms, p99 %.1f ms, max %.1f ms\n",
                percentile(tally.latencies, 0.5) * 1e3, percentile(tally.latencies, 0.99) * 1e3,
                percentile(tally.latencies, 1.0) * 1e3);
    for (const auto& [kind, n] : tally.answers) std::printf("  %-20s %d\n", kind.c_str(), n);
    std::printf("accepted %zu (%zu sent again after a refusal, %d never accepted), stored %zu rows\n",
                tally.accepted.size(), unsent.size(), resendFailures, stored.size());
    std::printf("scores lost %zu, stored twice %zu, ids answered twice %d\n", lost, twice,
                tally.duplicates);
    const double p99 = percentile(tally.latencies, 0.99);
    if (o.attack) std::printf("players' p99 %.1f ms under attack: goal < 50 ms %s\n", p99 * 1e3, p99 < 0.05 ? "met" : "NOT met");
    const bool kept = lost == 0 && twice == 0 && tally.duplicates == 0 && resendFailures == 0;
    return kept && (!o.attack || p99 < 0.05) ? 0 : 1;
}
