#pragma once
// The HTTP interface. Each group of routes parses and checks its requests and talks to the
// storage; the shared checks (tokens, the rate limit, JSON bodies, the log line and the
// metrics of every request) live in ApiContext, so a further group of routes slots in
// beside these with the same rules.

#include <httplib.h>

#include <chrono>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>

#include "server/auth.h"
#include "server/http_server.h"
#include "server/operations.h"
#include "server/storage.h"

namespace askew::server {

class QueueWriter;
class Subscriber;
class PlatformStorage;
class AccountService;
class PageCache;

struct ApiOptions {
    int64_t topicPageSize = 3;     // small, so that clients page through topics
    int64_t queryPageLimit = 100;  // most rows a query answers at once
    std::size_t bodyLimit = 64 * 1024;
    double ratePerSecond = 20;  // per identity; 0: no limit
    double rateBurst = 40;
    std::string tablePrefix = "lfg_brkt_leaderboards_";
    int64_t keepLostSavesSeconds = 30 * 24 * 3600;  // a saved game that lost a conflict
    int64_t savesPerAccount = 16;  // saved-game names one account keeps
    int64_t saveBytesPerAccount = 1024 * 1024;  // their data together
};

// What changes only when an operator provisions: the games rows' (client, game) pairs and
// the topics, read again once they are a second old. Losing it costs one read.
class ProvisionedCache {
  public:
    explicit ProvisionedCache(Storage& storage) : storage_(storage) {}
    std::vector<std::pair<std::string, std::string>> games();
    bool hasGame(const std::string& client_id, const std::string& game_id);
    // The games row's families text; nothing for no such game.
    std::optional<std::string> families(const std::string& client_id, const std::string& game_id);
    std::optional<Topic> topicByArn(const std::string& arn);

  private:
    void refresh();
    Storage& storage_;
    std::mutex mutex_;
    std::chrono::steady_clock::time_point readAt_{};
    std::vector<std::pair<std::string, std::string>> games_;
    std::map<std::pair<std::string, std::string>, std::string> families_;
    std::vector<Topic> topics_;
};

struct ApiContext {
    Storage& storage;
    IdentityService& identities;
    QueueWriter& queue;
    Subscriber* subscriber;  // woken after a publish; may be null
    Metrics& metrics;
    RateLimiter& limiter;
    ApiOptions options;
    ProvisionedCache provisioned{storage};
    // The game-services platform; its routes are left out without them.
    PlatformStorage* platform = nullptr;
    AccountService* accounts = nullptr;
    // Every request from one address, before anything else is read; null: no limit.
    RateLimiter* addressLimiter = nullptr;
    // New identities and accounts made from one address; null: no limit.
    RateLimiter* identityLimiter = nullptr;
    // Leaderboard page answers kept for a moment; null: every read asks the database.
    PageCache* pages = nullptr;

    // Whose tokens a route takes: the leaderboard service's identities, or platform accounts.
    enum class TokenKind { identity, platform };
    // The caller's claims, or nullopt after answering 401 (no, forged or expired token, or
    // one of the other kind) or 429 (over the rate limit).
    std::optional<Claims> authenticate(const httplib::Request& req, httplib::Response& res,
                                       TokenKind kind = TokenKind::identity);
    // Whether the client's address may make one more identity or account now, or false
    // after answering 429 with the wait.
    bool newIdentityAllowed(const httplib::Request& req, httplib::Response& res);
    // The body as a JSON object whose members are all in `allowed` and whose texts hold no
    // NUL (PostgreSQL cannot store one), or nullopt after answering 400.
    std::optional<nlohmann::json> body(const httplib::Request& req, httplib::Response& res,
                                       const std::set<std::string>& allowed);
};

void reply(httplib::Response& res, int status, const nlohmann::json& body);
void fail(httplib::Response& res, int status, const std::string& message);

// The log line and metrics of every request, /healthz, and every group of routes.
void installApi(HttpRoutes& routes, ApiContext& ctx);
// /metrics and /healthz, for the metrics address.
void installMonitoring(HttpRoutes& routes, ApiContext& ctx);

void installIdentityRoutes(HttpRoutes& routes, ApiContext& ctx);
void installNotificationRoutes(HttpRoutes& routes, ApiContext& ctx);
void installTableRoutes(HttpRoutes& routes, ApiContext& ctx);
void installPlatformRoutes(HttpRoutes& routes, ApiContext& ctx);
bool isPlatformRoute(const std::string& path);

// The platform's routes, and their handlers run without a server (the fuzz target): an
// unknown method and path answers 404.
struct PlatformRoute {
    std::string method;  // "GET" or "POST"
    std::string path;
};
std::vector<PlatformRoute> platformRoutes();
void handlePlatform(ApiContext& ctx, const httplib::Request& req, httplib::Response& res);

// The JSON routes' handlers, also run without a server (the fuzz targets). They throw only
// when the database fails; installApi turns that into 503.
void handleCredentials(ApiContext& ctx, const httplib::Request& req, httplib::Response& res);
void handleTopics(ApiContext& ctx, const httplib::Request& req, httplib::Response& res);
void handlePublish(ApiContext& ctx, const httplib::Request& req, httplib::Response& res);
void handleGetItem(ApiContext& ctx, const httplib::Request& req, httplib::Response& res);
void handleQuery(ApiContext& ctx, const httplib::Request& req, httplib::Response& res);

// The resource name of a topic of this service.
std::string topicArn(const std::string& name);
inline constexpr const char* kSaveTopic = "leaderboards_lambda_save";

}  // namespace askew::server
