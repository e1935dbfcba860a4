// askew-services: the game's own online back end.
//
//   askew-services serve [--listen 127.0.0.1:8787] [--db ADDRESS] [--data-dir DIR] [...]
//   askew-services provision --client-id ID --game-id ID --families FILE.json
//                            [--identity-pool ID] [--db ADDRESS] [--data-dir DIR]

#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "server/accounts.h"
#include "server/api.h"
#include "server/guarded_server.h"
#include "server/leaderboard_rules.h"
#include "server/page_cache.h"
#include "server/platform_storage.h"
#include "server/score_queue.h"
#include "server/storage.h"

namespace fs = std::filesystem;
using namespace askew::server;

namespace {

// Turns a command line into either a running HTTP service or a one-time set-up of its database.
// main blocks the stop signals, parses the arguments into Args and hands them to serve, provision
// or provisionPlatform, which find their folder through dataDir and open the storage. serve builds
// its parts as locals in order of dependence, so that whatever uses the storage is destroyed
// before it, then binds, listens until told to stop and shuts down. Bad arguments are reported by
// throwing std::invalid_argument, which main answers with this usage text and exit code 2.
constexpr const char* kUsage =
    "usage: askew-services serve [--listen HOST:PORT] [--db ADDRESS] [--data-dir DIR]\n"
    "                            [--key-file FILE] [--threads N] [--port-file FILE]\n"
    "                            [--topic-page-size N] [--query-page-limit N]\n"
    "                            [--body-limit BYTES] [--rate-limit PER_SECOND]\n"
    "                            [--rate-burst N] [--address-rate-limit PER_SECOND]\n"
    "                            [--read-timeout SECONDS] [--request-timeout SECONDS]\n"
    "                            [--connections-per-address N] [--token-minutes N] [--quiet]\n"
    "                            [--db-connections N] [--page-cache-ms N] [--queue-writers N]\n"
    "                            [--subscribers N]\n"
    "                            [--password-cost interactive|moderate|min]\n"
    "                            [--refresh-days N] [--keep-lost-saves-days N]\n"
    "       askew-services provision --client-id ID --game-id ID --families FILE.json\n"
    "                            [--identity-pool ID] [--db ADDRESS] [--data-dir DIR]\n"
    "       askew-services provision-platform --config FILE.json [--db ADDRESS]\n"
    "                            [--data-dir DIR]\n";

// Flags are kept as raw text under their full name, dashes included, so a lookup says "--db" and
// not "db". Values are checked where they are read, not while parsing.
struct Args {
    std::string command;
    std::map<std::string, std::string> values;
    bool quiet = false;

    // The fallback stands in for a missing flag only: a flag given with an empty value returns
    // that empty string.
    std::string get(const std::string& name, const std::string& fallback = "") const {
        const auto it = values.find(name);
        return it != values.end() ? it->second : fallback;
    }
    int64_t number(const std::string& name, int64_t fallback) const {
        const auto it = values.find(name);
        if (it == values.end()) return fallback;
        std::size_t used = 0;
        const int64_t n = std::stoll(it->second, &used);
        // stoll stops at the first character it cannot use, so the count it consumed is compared
        // with the length: "12x" uses 2 of 3 characters and is refused, and "-5" falls to the sign
        // test. Text without digits makes stoll itself throw std::invalid_argument, which reaches
        // the user the same way.
        if (used != it->second.size() || n < 0)
            throw std::invalid_argument(name + " wants a whole number");
        return n;
    }
};

Args parseArgs(int argc, char** argv) {
    if (argc < 2) throw std::invalid_argument("no command");
    Args a;
    a.command = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--quiet") {
            a.quiet = true;
            continue;
        }
        if (flag.rfind("--", 0) != 0 || i + 1 >= argc)
            throw std::invalid_argument("bad argument " + flag);
        // Apart from --quiet a flag takes the next argument as its value, whatever that looks
        // like, and the increment keeps the loop from reading the value as a flag. A repeated flag
        // keeps its last value.
        a.values[flag] = argv[++i];
    }
    return a;
}

// Tries --data-dir, ASKEW_SERVICES_DATA_DIR, XDG_DATA_HOME and HOME in that order; an empty value
// of the first two counts as not given. The folder is created as a side effect, whatever --db
// says.
fs::path dataDir(const Args& a) {
    fs::path dir = a.get("--data-dir");
    if (dir.empty()) {
        if (const char* env = std::getenv("ASKEW_SERVICES_DATA_DIR")) dir = env;
    }
    if (dir.empty()) {
        const char* xdg = std::getenv("XDG_DATA_HOME");
        const char* home = std::getenv("HOME");
        // A relative XDG_DATA_HOME is passed over in favour of HOME, as it would make the data
        // folder depend on the directory the program was started from.
        if (xdg != nullptr && fs::path(xdg).is_absolute()) {
            dir = fs::path(xdg) / "askew-services";
        } else if (home != nullptr) {
            dir = fs::path(home) / ".local" / "share" / "askew-services";
        } else {
            throw std::invalid_argument("no data folder: give --data-dir");
        }
    }
    fs::create_directories(dir);
    // By default the signing key is kept in this folder, so access is cut to the owner. The mode
    // is replaced on each run, also on a folder that already existed.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
    return dir;
}

// Splits at the last colon, so that an address keeps the colons of its own: "::1:8787" gives "::1"
// and 8787. Port 0 is valid and makes serve ask the system for a free port.
std::pair<std::string, int> splitListen(const std::string& listen) {
    const auto colon = listen.rfind(':');
    if (colon == std::string::npos) throw std::invalid_argument("--listen wants HOST:PORT");
    const int port = std::stoi(listen.substr(colon + 1));
    if (port < 0 || port > 65535) throw std::invalid_argument("--listen port out of range");
    return {listen.substr(0, colon), port};
}

// Compares text without resolving the name. The answer decides whether serve logs its warning and
// has no effect on what is bound.
bool isLoopback(const std::string& host) {
    return host == "127.0.0.1" || host == "localhost" || host == "::1" ||
           host.rfind("127.", 0) == 0;
}

std::string readText(const std::string& file) {
    std::ifstream in(file);
    if (!in) throw std::invalid_argument("cannot read " + file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int provision(const Args& a) {
    const std::string client = a.get("--client-id");
    const std::string game = a.get("--game-id");
    const std::string familiesFile = a.get("--families");
    const std::string pool = a.get("--identity-pool", "askew-local-pool");
    if (client.empty() || game.empty() || familiesFile.empty())
        throw std::invalid_argument("provision needs --client-id, --game-id and --families");
    const std::string text = readText(familiesFile);
    std::string why;
    // Checked before the database is opened, so that a faulty families file changes nothing there.
    // Just the verdict and the message are used; the parsed configs are thrown away.
    if (!parseFamilies(text, &why)) throw std::invalid_argument(familiesFile + ": " + why);
    Storage storage(openDatabase(a.get("--db"), dataDir(a).string()));
    // The families text is stored compact, as the client reads it back as one string.
    storage.putGame(client, game, nlohmann::json::parse(text).dump());
    storage.addTopic(Topic{kSaveTopic, topicArn(kSaveTopic)});
    storage.addIdentityPool(pool);
    std::cout << "provisioned client " << client << ", game " << game << ", identity pool "
              << pool << " in " << storage.describe() << "\n";
    return 0;
}

// The platform's configured leaderboards and achievements.
int provisionPlatform(const Args& a) {
    const std::string file = a.get("--config");
    if (file.empty()) throw std::invalid_argument("provision-platform needs --config");
    Storage storage(openDatabase(a.get("--db"), dataDir(a).string()));
    PlatformStorage platform(storage);
    std::string why;
    // The reason comes back through `why` and is rethrown with the file name in front, so that
    // main prints it together with the usage text.
    if (!loadPlatformConfig(platform, readText(file), &why))
        throw std::invalid_argument(file + ": " + why);
    std::cout << "provisioned the platform from " << file << " in " << storage.describe() << "\n";
    return 0;
}

int serve(const Args& a) {
    setLogQuiet(a.quiet);
    const auto [host, port] = splitListen(a.get("--listen", "127.0.0.1:8787"));
    const fs::path dir = dataDir(a);
    const TokenSigner signer =
        TokenSigner::fromKeyFile(a.get("--key-file", (dir / "signing.key").string()));

    Storage storage(openDatabase(a.get("--db"), dir.string()),
                    static_cast<std::size_t>(
                        a.number("--db-connections", Storage::kDefaultConnections)));
    // Page answers kept for a moment (0: none), dropped as soon as this process changes
    // their game's scores; set up before the subscriber starts changing them.
    PageCache::Limits pageLimits;
    pageLimits.maxAge = std::chrono::milliseconds(std::max<int64_t>(0, a.number("--page-cache-ms", 1000)));
    PageCache pages(pageLimits);
    // An age of 0 leaves the cache out altogether: neither the callback below nor ctx.pages is
    // set.
    const bool cachePages = pageLimits.maxAge.count() > 0;
    // The callback holds a reference to pages, so pages must outlive whatever changes scores.
    // queue and subscriber are declared after it and are therefore destroyed first.
    if (cachePages)
        storage.onScoresChanged([&pages](const auto& games, const auto& messageIds) {
            pages.changed(games, messageIds);
        });
    const bool postgres = storage.dialect() == Dialect::postgres;
    Metrics metrics;
    // With the defaults one key may send 40 requests at once and 20 a second after that.
    RateLimiter limiter(static_cast<double>(a.number("--rate-limit", 20)),
                        static_cast<double>(a.number("--rate-burst", 40)));
    // Lifetimes are handed over in seconds: 15 minutes become 900. AccountService below reads the
    // same flag, so the two change together.
    IdentityService identities(storage, signer, a.number("--token-minutes", 15) * 60);
    // SQLite has one writer at a time; PostgreSQL commits several batches side by side.
    QueueWriter queue(storage, static_cast<std::size_t>(std::max<int64_t>(
                                   1, a.number("--queue-writers", postgres ? 4 : 1))));
    // As for the queue writers, a count given by flag wins over the default chosen by database,
    // and 0 is raised to 1.
    Subscriber subscriber(storage, metrics,
                          static_cast<std::size_t>(std::max<int64_t>(
                              1, a.number("--subscribers", postgres ? 2 : 1))));

    ApiOptions options;
    options.topicPageSize = std::max<int64_t>(1, a.number("--topic-page-size", 3));
    options.queryPageLimit = std::max<int64_t>(1, a.number("--query-page-limit", 100));
    options.bodyLimit = static_cast<std::size_t>(a.number("--body-limit", 64 * 1024));
    // Days become seconds: 30 * 24 * 3600 is 2,592,000.
    options.keepLostSavesSeconds = a.number("--keep-lost-saves-days", 30) * 24 * 3600;
    PlatformStorage platform(storage);
    AccountService accounts(platform, signer, a.number("--token-minutes", 15) * 60,
                            a.number("--refresh-days", 60) * 24 * 3600,
                            passwordCost(a.get("--password-cost", "interactive")));
    // The pointers set here lead to locals of this function. They stay valid while requests run,
    // because serve does not return before listen_after_bind has.
    ApiContext ctx{storage, identities, queue, &subscriber, metrics, limiter, options};
    if (cachePages) ctx.pages = &pages;
    ctx.platform = &platform;
    ctx.accounts = &accounts;
    // Off by default: behind a reverse proxy every request comes from the proxy's address.
    const auto perAddress = static_cast<double>(a.number("--address-rate-limit", 0));
    // The burst is twice the rate: with 10 a second, 20 requests pass at once. At rate 0 the
    // limiter is built but ctx never points to it.
    RateLimiter addressLimiter(perAddress, 2 * perAddress);
    if (perAddress > 0) ctx.addressLimiter = &addressLimiter;

    // A request trickled in a byte at a time is cut off after this long, and one address
    // holds at most this many connections (off by default, as the address-rate limit).
    ConnectionLimits limits;
    limits.requestSeconds =
        static_cast<time_t>(std::max<int64_t>(1, a.number("--request-timeout", 10)));
    limits.perAddress = static_cast<std::size_t>(a.number("--connections-per-address", 0));
    GuardedServer server(limits);
    const auto threads = static_cast<std::size_t>(a.number("--threads", 64));
    // The library calls this when it starts to listen and deletes the pool itself, hence the bare
    // new. The count is captured by value.
    server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    // A client that stalls longer than this while sending a request, or sits idle between
    // requests, loses its connection and the worker it held.
    const auto readTimeout = static_cast<time_t>(std::max<int64_t>(1, a.number("--read-timeout", 5)));
    server.set_read_timeout(readTimeout, 0);
    server.set_keep_alive_timeout(readTimeout);
    installApi(server, ctx);

    // bind_to_any_port returns the port it got or a negative number, bind_to_port just success or
    // failure; both are brought to one form, so that bound is the real port or below 0.
    const int bound = port == 0 ? server.bind_to_any_port(host)
                                : (server.bind_to_port(host, port) ? port : -1);
    if (bound < 0) throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port));
    server.widenBacklog();
    if (!isLoopback(host))
        logLine("warning: listening on " + host + "; put a TLS reverse proxy in front");
    logLine("askew-services listening on " + host + ":" + std::to_string(bound) + ", storage " +
            storage.describe() + ", schema " + std::to_string(storage.schemaVersion()));
    if (const std::string portFile = a.get("--port-file"); !portFile.empty()) {
        // The stream is a temporary, closed at the end of this statement, so the number is on file
        // before the rename. Whoever waits for the port file sees either no new file or a complete
        // one, never half a number.
        std::ofstream(portFile + ".tmp") << bound << "\n";
        fs::rename(portFile + ".tmp", portFile);
    }

    // SIGTERM and SIGINT are taken by this thread alone (blocked everywhere else): stop
    // accepting, let the workers finish what they hold, then leave.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    std::atomic<bool> stopped{false};
    // sigwait needs its signals blocked, which main has done. This thread leaves in one of two
    // ways: a real signal makes it stop the server, or serve wakes it after the server has ended
    // by itself.
    std::thread stopper([&server, &stopped, signals] {
        int sig = 0;
        sigwait(&signals, &sig);
        // Woken by serve's own pthread_kill: the server is already down, so there is nothing to
        // log or stop.
        if (stopped) return;
        logLine("stopping on signal " + std::to_string(sig));
        // A signal that comes before the server has begun to accept would be lost by stop():
        // wait until it runs (or has given up).
        while (!server.is_running() && !stopped)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        server.stop();
    });
    // Blocks until the server stops; requests are answered in the meantime.
    server.listen_after_bind();
    // Must be set before the signal is sent, or the woken thread would take it for a real one.
    stopped = true;
    // If the server ended without a signal, the thread still sits in sigwait and join would hang.
    // If it has already finished, its handle is still valid, as it is joined only afterwards.
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    // Stopped after the server, since request handlers are given a pointer to the subscriber.
    subscriber.stop();
    logLine("askew-services stopped");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    // Done before any thread is started, because new threads inherit the mask. A thread without it
    // could receive SIGTERM and end the process by the default action, skipping the orderly stop.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Writing to a connection the client has closed then fails with an error in that write instead
    // of killing the process.
    signal(SIGPIPE, SIG_IGN);
    try {
        const Args a = parseArgs(argc, argv);
        if (a.command == "serve") return serve(a);
        if (a.command == "provision") return provision(a);
        if (a.command == "provision-platform") return provisionPlatform(a);
        throw std::invalid_argument("unknown command " + a.command);
    } catch (const std::invalid_argument& e) {
        std::cerr << "askew-services: " << e.what() << "\n" << kUsage;
        return 2;
    } catch (const std::exception& e) {
        // Failures other than bad arguments, such as a port that cannot be bound, give exit code 1
        // without the usage text, so that scripts can tell the two apart.
        std::cerr << "askew-services: " << e.what() << "\n";
        return 1;
    }
}
