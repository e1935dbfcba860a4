// askew-services: the game's own online back end.
//
//   askew-services serve [--listen 127.0.0.1:8787] [--db ADDRESS] [--data-dir DIR] [...]
//   askew-services provision --client-id ID --game-id ID --families FILE.json
//                            [--identity-pool ID] [--db ADDRESS] [--data-dir DIR]

#include <signal.h>
#include <sys/resource.h>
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
#include "server/http_server.h"
#include "server/leaderboard_rules.h"
#include "server/page_cache.h"
#include "server/platform_storage.h"
#include "server/score_queue.h"
#include "server/storage.h"

namespace fs = std::filesystem;
using namespace askew::server;

namespace {

// Goes to standard output when help is asked for, and to standard error after an invalid_argument.
// The defaults themselves are set where serve and provision read the flags, so a change there may
// need one here.
constexpr const char* kUsage =
    "usage: askew-services serve [--listen HOST:PORT] [--db ADDRESS] [--data-dir DIR]\n"
    "                            [--key-file FILE] [--threads N] [--port-file FILE]\n"
    "                            [--topic-page-size N] [--query-page-limit N]\n"
    "                            [--body-limit BYTES] [--rate-limit PER_SECOND]\n"
    "                            [--rate-burst N] [--address-rate-limit PER_SECOND]\n"
    "                            [--read-timeout SECONDS] [--request-timeout SECONDS]\n"
    "                            [--connections-per-address N (256; 0: no limit)]\n"
    "                            [--token-minutes N] [--quiet]\n"
    "                            [--db-connections N] [--page-cache-ms N] [--queue-writers N]\n"
    "                            [--subscribers N] [--metrics-listen HOST:PORT]\n"
    "                            [--metrics-port-file FILE] [--trusted-proxy CIDR[,CIDR…]]\n"
    "                            [--password-cost interactive|moderate|min]\n"
    "                            [--refresh-days N] [--keep-lost-saves-days N]\n"
    "                            [--saves-per-account N] [--save-bytes-per-account BYTES]\n"
    "                            [--identities-per-address N] [--identity-window-minutes N]\n"
    "                            [--hash-threads N] [--hash-queue N] [--refresh-grace-seconds N]\n"
    "                            [--free-password-failures N] [--max-lock-seconds N]\n"
    "       askew-services provision --client-id ID --game-id ID --families FILE.json\n"
    "                            [--identity-pool ID] [--db ADDRESS] [--data-dir DIR]\n"
    "       askew-services provision-platform --config FILE.json [--db ADDRESS]\n"
    "                            [--data-dir DIR]\n"
    "       askew-services --help\n";

// The command line after parsing. Keys keep their leading dashes, so lookups are written with
// them, as in get("--db").
struct Args {
    std::string command;
    std::multimap<std::string, std::string> values;  // a flag given twice: the last counts
    bool quiet = false;

    // A multimap keeps equal keys in the order they were inserted, so the entry before the end of
    // the range is the one given last. The fallback stands in for an absent flag, not for one
    // given with an empty value.
    std::string get(const std::string& name, const std::string& fallback = "") const {
        const auto [first, last] = values.equal_range(name);
        return first != last ? std::prev(last)->second : fallback;
    }
    // Every value of a flag that may be given more than once, each also split at commas.
    std::vector<std::string> all(const std::string& name) const {
        // "--trusted-proxy a,b --trusted-proxy c" gives a, b, c in that order. Empty items, as in
        // "a,,b", are skipped.
        std::vector<std::string> out;
        for (auto [it, last] = values.equal_range(name); it != last; ++it) {
            std::stringstream items(it->second);
            for (std::string item; std::getline(items, item, ',');)
                if (!item.empty()) out.push_back(item);
        }
        return out;
    }
    // The fallback is returned as it is; the checks apply to text from the command line.
    int64_t number(const std::string& name, int64_t fallback) const {
        if (values.count(name) == 0) return fallback;
        const auto it = std::prev(values.equal_range(name).second);
        std::size_t used = 0;
        const int64_t n = std::stoll(it->second, &used);
        // stoll stops at the first character that is not a digit, so "12x" yields 12 with used = 2
        // of 3 characters and is refused here. Text without a leading number makes stoll itself
        // throw invalid_argument, while a number too large for it throws out_of_range, which main
        // reports without the usage text.
        if (used != it->second.size() || n < 0)
            throw std::invalid_argument(name + " wants a whole number");
        return n;
    }
};

// The word after the program name is the command; it is checked later, in main. Apart from
// --quiet, a flag takes the next argument as its value, whatever that looks like.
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
        // Refuses a stray word without dashes and also a last flag that has no value after it.
        if (flag.rfind("--", 0) != 0 || i + 1 >= argc)
            throw std::invalid_argument("bad argument " + flag);
        a.values.emplace(flag, argv[++i]);
    }
    return a;
}

// Looks in turn at --data-dir, ASKEW_SERVICES_DATA_DIR, XDG_DATA_HOME and HOME. A value that is
// set but empty in the first two counts as not given.
fs::path dataDir(const Args& a) {
    fs::path dir = a.get("--data-dir");
    if (dir.empty()) {
        if (const char* env = std::getenv("ASKEW_SERVICES_DATA_DIR")) dir = env;
    }
    if (dir.empty()) {
        const char* xdg = std::getenv("XDG_DATA_HOME");
        const char* home = std::getenv("HOME");
        // A relative XDG_DATA_HOME is passed over, as the XDG base directory rules ask, and HOME
        // is tried next. Otherwise the folder would depend on where the process was started.
        if (xdg != nullptr && fs::path(xdg).is_absolute()) {
            dir = fs::path(xdg) / "askew-services";
        } else if (home != nullptr) {
            dir = fs::path(home) / ".local" / "share" / "askew-services";
        } else {
            throw std::invalid_argument("no data folder: give --data-dir");
        }
    }
    fs::create_directories(dir);
    // Replaces the mode with 0700 at each start, on a folder that already existed too, so group
    // and others lose their access. The signing key lies in this folder unless --key-file says
    // otherwise.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
    return dir;
}

// Splits at the last colon so that IPv6 hosts work: "[::1]:8787" gives host "::1" and port 8787.
// Port 0 is accepted; the port really bound is what listen() returns later.
std::pair<std::string, int> splitListen(const std::string& listen, const std::string& flag) {
    const auto colon = listen.rfind(':');
    std::size_t used = 0;
    int port = -1;
    if (colon != std::string::npos && colon + 1 < listen.size()) {
        // A failed stoi leaves port at -1, so the check below reports it under the flag's name.
        // Left uncaught, a number too large would end the program with a bare library message.
        try {
            port = std::stoi(listen.substr(colon + 1), &used);
        } catch (const std::exception&) {
        }
    }
    // `used` has to cover everything after the colon: "host:80x" converts 2 of 3 characters and is
    // refused.
    if (colon == std::string::npos || used != listen.size() - colon - 1 || port < 0 || port > 65535)
        throw std::invalid_argument(flag + " wants HOST:PORT");
    std::string host = listen.substr(0, colon);
    // The brackets belong to the HOST:PORT notation, not to the address, so they are taken off.
    if (host.size() > 1 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    return {host, port};
}

void writePortFile(const std::string& file, int port) {
    if (file.empty()) return;
    // The temporary stream is closed at the end of this statement, so the number is written out
    // before the rename. Renaming puts the finished file in place in one step, and a script
    // polling for it does not read a half-written port.
    std::ofstream(file + ".tmp") << port << "\n";
    fs::rename(file + ".tmp", file);
}

// Every open connection is a file descriptor; idle ones are cheap, so the soft limit
// (often 1024) is raised to what the system allows.
void raiseOpenFileLimit() {
    rlimit limit{};
    // Failure is not reported: the service then runs with the limit it was given.
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

bool isLoopback(const std::string& host) {
    return host == "127.0.0.1" || host == "localhost" || host == "::1" ||
           host.rfind("127.", 0) == 0;
}

std::string readText(const std::string& file) {
    std::ifstream in(file);
    // Thrown as invalid_argument, so an unreadable file is answered like a wrong flag, with the
    // usage text and exit code 2.
    if (!in) throw std::invalid_argument("cannot read " + file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Registers a client's game with its families, the save topic and the identity pool, then exits
// without serving.
int provision(const Args& a) {
    const std::string client = a.get("--client-id");
    const std::string game = a.get("--game-id");
    const std::string familiesFile = a.get("--families");
    const std::string pool = a.get("--identity-pool", "askew-local-pool");
    if (client.empty() || game.empty() || familiesFile.empty())
        throw std::invalid_argument("provision needs --client-id, --game-id and --families");
    const std::string text = readText(familiesFile);
    std::string why;
    // Checked before the database is opened, so a bad families file changes nothing there. The
    // parsed configs are thrown away; the text itself is parsed again and stored below, which
    // keeps members that LeaderboardConfig does not know.
    if (!parseFamilies(text, &why)) throw std::invalid_argument(familiesFile + ": " + why);
    // dataDir runs even when --db is given, so the folder is created either way.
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
    // The file is read after the database has been opened, unlike in provision, so a wrong path
    // still leaves the data folder created.
    if (!loadPlatformConfig(platform, readText(file), &why))
        throw std::invalid_argument(file + ": " + why);
    std::cout << "provisioned the platform from " << file << " in " << storage.describe() << "\n";
    return 0;
}

// Builds the service from the flags, then blocks in server.run() until a signal stops it. The
// parts hold references to one another, so their order of declaration matters: locals are
// destroyed in reverse, the server before the limiters and services and the storage after them.
int serve(const Args& a) {
    setLogQuiet(a.quiet);
    raiseOpenFileLimit();
    // Split before the data folder is touched, so a mistyped address fails without side effects.
    const auto [host, port] = splitListen(a.get("--listen", "127.0.0.1:8787"), "--listen");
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
    const bool cachePages = pageLimits.maxAge.count() > 0;
    // With --page-cache-ms 0 neither this callback nor ctx.pages is set. Both hang on cachePages
    // and have to stay in step: a cache in use without the callback would go on giving out old
    // pages after a score changed.
    if (cachePages)
        storage.onScoresChanged([&pages](const auto& games, const auto& messageIds) {
            pages.changed(games, messageIds);
        });
    // Sets two defaults below: 4 queue writers and 2 subscribers on PostgreSQL, 1 of each on
    // SQLite.
    const bool postgres = storage.dialect() == Dialect::postgres;
    Metrics metrics;
    RateLimiter limiter(static_cast<double>(a.number("--rate-limit", 20)),
                        static_cast<double>(a.number("--rate-burst", 40)));
    // The flag is in minutes and the service takes seconds: 15 becomes 900.
    // accountLimits.accessSeconds reads the same flag with the same default, so a change to one
    // default needs the other.
    IdentityService identities(storage, signer, a.number("--token-minutes", 15) * 60);
    // SQLite has one writer at a time; PostgreSQL commits several batches side by side.
    QueueWriter queue(storage, static_cast<std::size_t>(std::max<int64_t>(
                                   1, a.number("--queue-writers", postgres ? 4 : 1))));
    Subscriber subscriber(storage, metrics,
                          static_cast<std::size_t>(std::max<int64_t>(
                              1, a.number("--subscribers", postgres ? 2 : 1))));

    ApiOptions options;
    // A 0 on the command line is raised to 1 here, as for the other sizes and counts wrapped in
    // max.
    options.topicPageSize = std::max<int64_t>(1, a.number("--topic-page-size", 3));
    options.queryPageLimit = std::max<int64_t>(1, a.number("--query-page-limit", 100));
    options.bodyLimit = static_cast<std::size_t>(a.number("--body-limit", 64 * 1024));
    options.keepLostSavesSeconds = a.number("--keep-lost-saves-days", 30) * 24 * 3600;
    // The fallback is the default already in the struct, so that default is kept in one place. The
    // same pattern is used for several account limits below.
    options.savesPerAccount = a.number("--saves-per-account", options.savesPerAccount);
    options.saveBytesPerAccount = a.number("--save-bytes-per-account", options.saveBytesPerAccount);
    PlatformStorage platform(storage);
    // Runs before the server listens, so no sign-in meets names that are still folded the old way.
    if (const int64_t clashes = platform.refoldNames(nameFoldVersion(), nameKey); clashes > 0)
        logLine("names folded anew: " + std::to_string(clashes) +
                " accounts whose name now passes for an older one's can no longer sign in by name");
    AccountLimits accountLimits;
    accountLimits.accessSeconds = a.number("--token-minutes", 15) * 60;
    accountLimits.refreshSeconds = a.number("--refresh-days", 60) * 24 * 3600;
    accountLimits.refreshGraceSeconds = a.number("--refresh-grace-seconds", accountLimits.refreshGraceSeconds);
    accountLimits.freeFailures = a.number("--free-password-failures", accountLimits.freeFailures);
    accountLimits.maxLockSeconds = a.number("--max-lock-seconds", accountLimits.maxLockSeconds);
    // Hashing threads get a floor of 1, while the queue length may be 0.
    accountLimits.hashThreads = static_cast<std::size_t>(std::max<int64_t>(1, a.number("--hash-threads", 2)));
    accountLimits.hashQueue = static_cast<std::size_t>(a.number("--hash-queue", 16));
    AccountService accounts(platform, signer, accountLimits,
                            passwordCost(a.get("--password-cost", "interactive")));
    // The optional parts are pointers, filled in below just when their feature is on. This has to
    // be finished before installApi and installMonitoring receive the context.
    ApiContext ctx{storage, identities, queue, &subscriber, metrics, limiter, options};
    if (cachePages) ctx.pages = &pages;
    ctx.platform = &platform;
    ctx.accounts = &accounts;
    // Off by default: behind a reverse proxy every request comes from the proxy's address.
    const auto perAddress = static_cast<double>(a.number("--address-rate-limit", 0));
    // Declared outside the condition because ctx keeps a pointer to it while the server runs. The
    // burst is two seconds' worth: a rate of 50 allows 100 at once.
    RateLimiter addressLimiter(perAddress, 2 * perAddress);
    if (perAddress > 0) ctx.addressLimiter = &addressLimiter;
    // New identities and accounts: a burst of this many per address, then as many again
    // spread over the window.
    const auto newPerAddress = a.number("--identities-per-address", 20);
    const auto identityWindow = std::max<int64_t>(1, a.number("--identity-window-minutes", 10)) * 60;
    // The default is 20 per 10 minutes: 20 / 600 is about 0.033 a second, one more every 30
    // seconds after a burst of 20. Both operands are cast to double, since whole-number division
    // would make the rate 0.
    RateLimiter identityLimiter(static_cast<double>(newPerAddress) / static_cast<double>(identityWindow),
                                static_cast<double>(newPerAddress));
    if (newPerAddress > 0) ctx.identityLimiter = &identityLimiter;

    ServerLimits limits;
    // The HTTP layer gets the same body limit as the API options, so --body-limit moves both
    // together.
    limits.request.bodyBytes = options.bodyLimit;
    // A client that sends nothing for this long, before a request or in the middle of one,
    // loses its connection; a request trickled in a byte at a time is cut off after
    // --request-timeout; one address holds at most so many connections.
    limits.idle = limits.read =
        std::chrono::seconds(std::max<int64_t>(1, a.number("--read-timeout", 5)));
    // Covers a whole request, while idle and read start over with new data; a slow sender that
    // stays within the read timeout still runs into this one.
    limits.whole = std::chrono::seconds(std::max<int64_t>(1, a.number("--request-timeout", 10)));
    limits.perAddress = static_cast<std::size_t>(
        a.number("--connections-per-address", static_cast<int64_t>(limits.perAddress)));
    // Only these peers' X-Forwarded-For names the client (its rate buckets, its log line).
    TrustedProxies proxies;
    // A malformed range ends the start with the usage text instead of being skipped.
    for (const std::string& cidr : a.all("--trusted-proxy")) {
        std::string why;
        if (!proxies.add(cidr, &why)) throw std::invalid_argument(why);
    }
    HttpServer server(limits, proxies,
                      static_cast<std::size_t>(std::max<int64_t>(1, a.number("--threads", 64))));
    // Two route sets for two addresses: the monitoring routes are installed apart from the API, so
    // the public port does not serve them by way of this set.
    HttpRoutes routes;
    installApi(routes, ctx);
    HttpRoutes monitoring;
    installMonitoring(monitoring, ctx);

    // Returns the port really bound, which differs from the one asked for when that was 0. Both
    // addresses are bound before a port file is written.
    const int bound = server.listen(host, port, routes);
    const auto [metricsHost, metricsPort] =
        splitListen(a.get("--metrics-listen", "127.0.0.1:8788"), "--metrics-listen");
    const int metricsBound = server.listen(metricsHost, metricsPort, monitoring);
    // A warning and no refusal: the service starts on a public address all the same.
    if (!isLoopback(host))
        logLine("warning: listening on " + host + "; put a TLS reverse proxy in front");
    if (!isLoopback(metricsHost))
        logLine("warning: metrics on " + metricsHost + ", open to whoever reaches it");
    logLine("askew-services listening on " + host + ":" + std::to_string(bound) + ", metrics on " +
            metricsHost + ":" + std::to_string(metricsBound) + ", storage " + storage.describe() +
            ", schema " + std::to_string(storage.schemaVersion()));
    // The service's port last: whoever waits for it finds the other written.
    writePortFile(a.get("--metrics-port-file"), metricsBound);
    writePortFile(a.get("--port-file"), bound);

    // SIGTERM and SIGINT are taken by this thread alone (blocked everywhere else): stop
    // accepting, let the workers finish what they hold, then leave.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    std::atomic<bool> stopped{false};
    // `signals` is copied into the thread, while server and stopped are references. That holds
    // because the thread is joined below, before either goes out of scope.
    std::thread stopper([&server, &stopped, signals] {
        int sig = 0;
        // sigwait needs these signals blocked in the process's threads; main has done that before
        // any thread was started.
        sigwait(&signals, &sig);
        // True when the wake-up came from the pthread_kill below and not from outside; the server
        // has then already returned from run().
        if (stopped) return;
        logLine("stopping on signal " + std::to_string(sig));
        server.stop();
    });
    server.run();
    // Set before the signal is sent. The other way round the stopper could wake, still see false,
    // log a stop that nobody asked for and call stop() again.
    stopped = true;
    // Wakes the stopper if run() returned without a signal, as join would otherwise wait forever.
    // If it has already finished, its handle stays valid until the join.
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    // Stopped after the server, once no request is being handled any more, and before the storage
    // and metrics it uses are destroyed.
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
    // Has to come before any thread exists, because new threads inherit the mask. A thread with
    // SIGTERM unblocked could take it with the default action and end the process without the
    // orderly stop in serve.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Writing to a connection the client has closed then fails with an error code instead of
    // killing the whole process.
    signal(SIGPIPE, SIG_IGN);
    // Recognised just as the sole argument. "serve --help" goes to parseArgs, where --help is a
    // flag without a value, and ends with exit code 2.
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h" ||
                      std::string(argv[1]) == "help")) {
        std::cout << kUsage;
        return 0;
    }
    try {
        const Args a = parseArgs(argc, argv);
        if (a.command == "serve") return serve(a);
        if (a.command == "provision") return provision(a);
        if (a.command == "provision-platform") return provisionPlatform(a);
        // Caught right below like any other wrong argument, so an unknown command also prints the
        // usage text.
        throw std::invalid_argument("unknown command " + a.command);
    } catch (const std::invalid_argument& e) {
        // Exit code 2 stands for a wrong command line or input file. This handler has to come
        // first, because invalid_argument is itself a std::exception.
        std::cerr << "askew-services: " << e.what() << "\n" << kUsage;
        return 2;
    } catch (const std::exception& e) {
        // Failures while running, such as a file system error, exit with 1 and without the usage
        // text, which would not help there.
        std::cerr << "askew-services: " << e.what() << "\n";
        return 1;
    }
}
