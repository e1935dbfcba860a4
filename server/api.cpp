/*
 * Holds what the groups of routes share, and the credentials route itself. installApi sets up the
 * logger, error bodies, failure answer and /healthz, then a per-address limit ahead of routing,
 * then the route groups; installMonitoring reuses the common part for the metrics address.
 * authenticate, newIdentityAllowed and body answer a failure themselves, so a caller that gets
 * nothing back must return and leave the response alone. The caller's identity reaches the log
 * line through a thread-local, set while the request is served and taken by the logger, which
 * therefore has to run on the same thread.
 */
#include "server/api.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "server/accounts.h"

namespace askew::server {
namespace {

// Per request, on the thread that serves it: who made it, once a token or a sign-in says.
thread_local std::string requestIdentity;

// Folds unknown paths into one label, since clients can ask for endless different paths and would
// otherwise fill the metrics with them: /tables/query keeps its name, /favicon.ico becomes other.
// A new route outside the platform group has to be added to the set, or its requests are counted
// and logged as other.
std::string routeLabel(const std::string& path) {
    static const std::set<std::string> known{
        "/identity/credentials", "/notify/topics", "/notify/publish", "/tables/get-item",
        "/tables/query",         "/healthz",       "/metrics"};
    return known.count(path) != 0 || isPlatformRoute(path) ? path : "other";
}

}  // namespace

// dump throws on a string that is not valid UTF-8, so text put into a body must already be valid.
// Member names echoed from a request are, as the JSON parser refuses bad UTF-8.
void reply(httplib::Response& res, int status, const nlohmann::json& body) {
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

void fail(httplib::Response& res, int status, const std::string& message) {
    reply(res, status, nlohmann::json{{"error", message}});
}

// For example, leaderboards_lambda_save gives
// arn:askew:notify:us-east-1:askew-services:leaderboards_lambda_save.
std::string topicArn(const std::string& name) {
    return "arn:askew:notify:us-east-1:askew-services:" + name;
}

// Callers already hold mutex_, which is not recursive, so it must not be locked here again. The
// reload runs on the calling thread under that lock: other callers wait for it instead of reading
// the database too.
void ProvisionedCache::refresh() {
    const auto now = std::chrono::steady_clock::now();
    // A default readAt_ means nothing was read yet. Without the second test, a steady clock still
    // within a second of its epoch would pass for a fresh cache and answer empty lists.
    if (now - readAt_ < std::chrono::seconds(1) && readAt_ != std::chrono::steady_clock::time_point{})
        return;
    games_ = storage_.games();
    // Rebuilt from nothing, so that a removed game does not leave its families behind.
    families_.clear();
    for (const auto& game : games_)
        if (auto text = storage_.gameFamilies(game.first, game.second)) families_[game] = *text;
    topics_ = storage_.topics("", 10000);
    // Set last: if a storage call throws, readAt_ stays old and the next call reads everything
    // again instead of serving half-filled lists.
    readAt_ = now;
}

std::vector<std::pair<std::string, std::string>> ProvisionedCache::games() {
    std::lock_guard lock(mutex_);
    refresh();
    // A copy made under the lock, as another thread's refresh may replace games_ once it is
    // released.
    return games_;
}

bool ProvisionedCache::hasGame(const std::string& client_id, const std::string& game_id) {
    std::lock_guard lock(mutex_);
    refresh();
    return std::find(games_.begin(), games_.end(), std::make_pair(client_id, game_id)) !=
           games_.end();
}

std::optional<std::string> ProvisionedCache::families(const std::string& client_id,
                                                      const std::string& game_id) {
    std::lock_guard lock(mutex_);
    refresh();
    const auto it = families_.find({client_id, game_id});
    if (it == families_.end()) return std::nullopt;
    return it->second;
}

std::optional<Topic> ProvisionedCache::topicByArn(const std::string& arn) {
    std::lock_guard lock(mutex_);
    refresh();
    for (const Topic& t : topics_)
        if (t.arn == arn) return t;
    return std::nullopt;
}

namespace {

// Walked with a stack of its own: a body may nest as deep as its size allows.
bool holdsNul(const nlohmann::json& body) {
    // Searches the whole length of the string; a C string function would stop at the very
    // character looked for.
    const auto nul = [](const std::string& t) { return t.find('\0') != std::string::npos; };
    std::vector<const nlohmann::json*> todo{&body};
    while (!todo.empty()) {
        const nlohmann::json& j = *todo.back();
        todo.pop_back();
        if (j.is_string() && nul(j.get_ref<const std::string&>())) return true;
        if (j.is_object())
            for (const auto& [name, value] : j.items()) {
                // Names are checked as well as values: the allowed names in ApiContext::body cover
                // only the top level, so nested objects can bring names of their own.
                if (nul(name)) return true;
                todo.push_back(&value);
            }
        if (j.is_array())
            for (const auto& e : j) todo.push_back(&e);
    }
    return false;
}

}  // namespace

// Goes from token to kind to rate limit, so a request with a bad token uses up nothing of an
// identity's allowance.
std::optional<Claims> ApiContext::authenticate(const httplib::Request& req,
                                               httplib::Response& res, TokenKind kind) {
    const std::string header = req.get_header_value("Authorization");
    const std::string prefix = "Bearer ";
    std::optional<Claims> claims;
    if (header.rfind(prefix, 0) == 0)
        claims = identities.check(header.substr(prefix.size()), unixSeconds());
    if (!claims) {
        fail(res, 401, "missing, invalid or expired token");
        return std::nullopt;
    }
    // The two kinds are signed with one key: each route takes only its own.
    if ((claims->pool_id == kPlatformPool) != (kind == TokenKind::platform)) {
        fail(res, 401, kind == TokenKind::platform ? "not a platform account token"
                                                   : "not a leaderboard identity token");
        return std::nullopt;
    }
    // Noted before the limit is asked, so that a 429 is still logged with the identity that ran
    // into it.
    requestIdentity = claims->identity_id;
    // The prefix keeps identities apart from the addr: keys that handleCredentials uses in the
    // same limiter.
    if (!limiter.allow("id:" + claims->identity_id)) {
        res.set_header("Retry-After", "1");
        fail(res, 429, "too many requests");
        return std::nullopt;
    }
    return claims;
}

bool ApiContext::newIdentityAllowed(const httplib::Request& req, httplib::Response& res) {
    if (identityLimiter == nullptr) return true;
    const double wait = identityLimiter->take(addressBucket(req.remote_addr));
    if (wait == 0) return true;
    // Rounded up, so that a wait of 0.2 s is announced as 1 and not as 0, which would invite a
    // retry at once.
    const auto seconds = static_cast<int64_t>(std::ceil(wait));
    res.set_header("Retry-After", std::to_string(seconds));
    fail(res, 429, "too many new players from this address; try again in " + std::to_string(seconds) +
                       " seconds");
    return false;
}

std::optional<nlohmann::json> ApiContext::body(const httplib::Request& req,
                                               httplib::Response& res,
                                               const std::set<std::string>& allowed) {
    // With exceptions off, a parse error gives a discarded value, which is not an object: broken
    // JSON and a bare array end in the same 400.
    nlohmann::json j = nlohmann::json::parse(req.body, nullptr, false);
    if (!j.is_object()) {
        fail(res, 400, "the body must be a JSON object");
        return std::nullopt;
    }
    // Refusing unknown members keeps a misspelt optional name from changing what a request means:
    // with IdentityId misspelt and ignored, a returning player would be given a new identity.
    for (const auto& [name, value] : j.items()) {
        if (allowed.count(name) == 0) {
            fail(res, 400, "unknown member " + name);
            return std::nullopt;
        }
    }
    if (holdsNul(j)) {
        fail(res, 400, "texts may not hold NUL characters");
        return std::nullopt;
    }
    return j;
}

namespace {

// What every request of either address goes through: the log line and metrics (only the
// path, never the query or headers: tokens and continuation keys stay out), error bodies,
// and the answer when a route throws.
void installCommon(HttpRoutes& routes, ApiContext& ctx) {
    routes.setLogger([&ctx](const httplib::Request& req, const httplib::Response& res,
                            double seconds) {
        const std::string route = routeLabel(req.path);
        ctx.metrics.countRequest(route, res.status, seconds);
        // Taken, so that the next request on this thread starts without one.
        const std::string identity = std::exchange(requestIdentity, std::string());
        // Times are whole microseconds, so 0.25 s is written as 250000us. A request that never got
        // an identity, such as one with an invalid token, shows a dash.
        logLine((req.method.empty() ? "-" : req.method) + " " + route + " " +
                std::to_string(res.status) + " " + std::to_string(res.body.size()) + "B " +
                std::to_string(static_cast<int64_t>(seconds * 1e6)) + "us " +
                (identity.empty() ? "-" : identity) + " " + req.remote_addr);
    });
    routes.setErrorBody([](const httplib::Request&, httplib::Response& res) {
        // The status is already set and stays as it is; codes not named here share the last text.
        const char* what = res.status == 404   ? "no such route"
                           : res.status == 408 ? "the request took too long to arrive"
                           : res.status == 413 ? "request body too large"
                           : res.status == 431 ? "request header too large"
                                               : "bad request";
        fail(res, res.status, what);
    });
    routes.setFailure([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
        try {
            // Rethrown to get at the exception's type. Its text goes to the log alone, while the
            // client gets a fixed sentence.
            std::rethrow_exception(ep);
        } catch (const std::exception& e) {
            logLine(std::string("request failed: ") + e.what());
        } catch (...) {
            logLine("request failed");
        }
        // The database is gone or failing: nothing was stored, and the client may send
        // the same request again once it is back.
        res.set_header("Retry-After", "2");
        fail(res, 503, "the service cannot answer now");
    });
    routes.Get("/healthz", [&ctx](const httplib::Request&, httplib::Response& res) {
        ctx.storage.schemaVersion();  // throws (503) when the database is gone
        // A database that reads but cannot store (a full disk) loses every save and score.
        if (!ctx.storage.writable()) {
            // Written by hand, as this route answers plain text where fail would write JSON.
            res.status = 503;
            res.set_header("Retry-After", "5");
            return res.set_content("storage cannot be written\n", "text/plain");
        }
        res.set_content("ok\n", "text/plain");
    });
}

}  // namespace

void installApi(HttpRoutes& routes, ApiContext& ctx) {
    installCommon(routes, ctx);
    routes.setPreRouting([&ctx](const httplib::Request& req, httplib::Response& res) {
        // A thread serves many requests; clearing here keeps an identity left by an earlier one
        // out of this request's log line.
        requestIdentity.clear();
        // Asked before routing, so a refused request costs no token check and no database read.
        // The handler returns true when it has answered the request itself, false to let it go on.
        if (ctx.addressLimiter != nullptr && !ctx.addressLimiter->allow(req.remote_addr)) {
            res.set_header("Retry-After", "1");
            fail(res, 429, "too many requests");
            return true;
        }
        return false;
    });
    installIdentityRoutes(routes, ctx);
    installNotificationRoutes(routes, ctx);
    installTableRoutes(routes, ctx);
    installPlatformRoutes(routes, ctx);
}

// No pre-routing step is set here, so the address limit does not apply to scrapes and health
// checks made through these routes.
void installMonitoring(HttpRoutes& routes, ApiContext& ctx) {
    installCommon(routes, ctx);
    routes.Get("/metrics", [&ctx](const httplib::Request&, httplib::Response& res) {
        const std::string text = ctx.metrics.render([&ctx] {
            return "# HELP askew_queue_depth Published messages not yet applied.\n"
                   "# TYPE askew_queue_depth gauge\naskew_queue_depth " +
                   std::to_string(ctx.storage.queueDepth()) + "\n";
        });
        res.set_content(text, "text/plain; version=0.0.4");
    });
}

void handleCredentials(ApiContext& ctx, const httplib::Request& req, httplib::Response& res) {
    // New identities are limited per address, as they are made before any token exists.
    if (!ctx.limiter.allow("addr:" + req.remote_addr)) {
        res.set_header("Retry-After", "1");
        fail(res, 429, "too many requests");
        return;
    }
    const auto j = ctx.body(req, res, {"IdentityPoolId", "IdentityId", "IdentitySecret", "PlatformToken"});
    if (!j) return;
    // Keeps three cases apart: a missing member reads as empty text, a string as itself, and
    // another type, null included, as nullopt, which the check below turns into a 400.
    const auto text = [&](const char* name) -> std::optional<std::string> {
        const auto it = j->find(name);
        if (it == j->end()) return std::string();
        if (!it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    const auto pool = text("IdentityPoolId");
    const auto id = text("IdentityId");
    const auto secret = text("IdentitySecret");
    const auto account = text("PlatformToken");
    // The pool alone asks for a new identity, pool with id and secret renews a known one, and pool
    // with PlatformToken uses an account. An id without its secret, or a PlatformToken beside an
    // id or secret, is refused.
    if (!pool || !id || !secret || !account || pool->empty() || (!id->empty() && secret->empty()) ||
        (!account->empty() && (!id->empty() || !secret->empty()))) {
        fail(res, 400,
             "IdentityPoolId, with IdentityId and its IdentitySecret or with a PlatformToken alone, "
             "is needed");
        return;
    }
    // Only a new identity counts, once the request is known to be well formed.
    if (id->empty() && account->empty() && !ctx.newIdentityAllowed(req, res)) return;
    const auto result = account->empty()
                            ? ctx.identities.credentials(*pool, *id, *secret, unixSeconds())
                            : ctx.identities.credentialsForAccount(*pool, *account, kPlatformPool, unixSeconds());
    if (const auto* error = std::get_if<CredentialsError>(&result)) {
        fail(res, error->status, error->message);
        return;
    }
    const auto& c = std::get<Credentials>(result);
    // This route does not go through authenticate, so the identity for the log line is set here.
    requestIdentity = c.identity_id;
    nlohmann::json out{{"IdentityId", c.identity_id}, {"Token", c.token},
                       {"Expiration", c.expires}};
    // Filled only for an identity just made. The storage was given its hash alone, so the client
    // has to keep the secret: a later call cannot answer it again.
    if (!c.identity_secret.empty()) out["IdentitySecret"] = c.identity_secret;
    reply(res, 200, out);
}

void installIdentityRoutes(HttpRoutes& routes, ApiContext& ctx) {
    routes.Post("/identity/credentials", [&ctx](const httplib::Request& req,
                                                httplib::Response& res) {
        handleCredentials(ctx, req, res);
    });
}

}  // namespace askew::server
