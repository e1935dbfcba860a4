// The platform routes of askew-services (/platform/…) run straight on their handlers over a
// scratch SQLite database. The first byte picks the route, the second the caller's token
// (Ann's, Ben's, a leaderboard identity's, none); the rest is the body, in which "@refresh",
// "@secret" and "@id" stand for a live refresh token, the device secret and the account id
// of Ann's device account and "@code" for Ben's friend code, so sign-ins and friends can
// succeed. Whatever the input: the answer is a JSON object with a status the routes use,
// an error always says why and a refused request changes nothing stored but a wrong
// password's count; a session answered carries an access token of its account, a refresh
// token used again at once answers the same session, and a committed save reads back as
// sent.

#include <cstdint>
#include <set>
#include <string>

#include "fuzz/targets/check.h"
#include "fuzz/targets/scratch_service.h"

using namespace askew::server;
using nlohmann::json;

namespace {

constexpr const char* kConfig = R"({
  "leaderboards": [{"id": "RankedModeHighscore", "name": "RankedModeHighscore", "higherIsBetter": true},
                   {"id": "fewestMoves", "name": "Fewest moves", "higherIsBetter": false}],
  "achievements": [{"id": "firstWin", "name": "First win", "description": "Win a game", "points": 10}]
})";

Session session(const SessionOrError& result) {
    FUZZ_CHECK(std::holds_alternative<Session>(result));
    return std::get<Session>(result);
}

struct Service : askew::fuzz::ScratchService {
    Session ann, ben;
    std::string identityToken;

    Service() {
        std::string why;
        FUZZ_CHECK(loadPlatformConfig(platform, kConfig, &why));
        ann = session(accounts.createDevice(unixSeconds()));
        ben = session(accounts.create("Ben Fuzz", "correct horse", unixSeconds()));
        identityToken = signer.issue(Claims{"0123456789abcdef0123456789abcdef", "askew-local-pool",
                                            unixSeconds() + 3600});
    }

    // What the placeholders stand for; a refresh token is made only when one is asked for.
    std::string expand(std::string body) {
        const auto replace = [&body](const std::string& name, const std::string& value) {
            for (auto at = body.find(name); at != std::string::npos;
                 at = body.find(name, at + value.size()))
                body.replace(at, name.size(), value);
        };
        if (body.find("@refresh") != std::string::npos) {
            auto opened = accounts.signInDevice(ann.account.id, ann.deviceSecret, unixSeconds());
            // Signed out everywhere by an earlier input, the device secret is gone with the
            // old sessions: Ann starts again on a new device account.
            if (!std::holds_alternative<Session>(opened)) {
                ann = session(accounts.createDevice(unixSeconds()));
                opened = accounts.signInDevice(ann.account.id, ann.deviceSecret, unixSeconds());
            }
            replace("@refresh", session(opened).refreshToken);
        }
        replace("@secret", ann.deviceSecret);
        replace("@id", ann.account.id);
        replace("@code", ben.account.friendCode);
        return body;
    }

    // Keeps the tables small: everything but the two accounts and the configuration goes.
    void trim() {
        if (rows("accounts") + rows("refresh_tokens") + rows("saved_games_kept") +
                rows("platform_scores") < 500)
            return;
        for (const char* table : {"refresh_tokens", "friends", "platform_scores",
                                  "account_achievements", "saved_games", "saved_games_kept"})
            reading->query(std::string("DELETE FROM ") + table);
        reading->query("DELETE FROM accounts WHERE account_id <> $1 AND account_id <> $2",
                       {ann.account.id, ben.account.id});
    }

    json call(const std::string& method, const std::string& path, const std::string& body,
              const std::string& token, int* status) {
        httplib::Request req;
        req.method = method;
        req.path = path;
        req.remote_addr = "127.0.0.1";
        req.body = body;
        if (!token.empty()) req.set_header("Authorization", "Bearer " + token);
        httplib::Response res;
        handlePlatform(ctx, req, res);
        *status = res.status;
        return json::parse(res.body, nullptr, false);
    }
};

// A session answer names an account whose access token it carries.
void checkSession(Service& service, const json& answer) {
    FUZZ_CHECK(answer["accountId"].is_string() && answer["accessToken"].is_string() &&
               answer["refreshToken"].is_string());
    FUZZ_CHECK(service.accounts.check(answer["accessToken"].get<std::string>(), unixSeconds()) ==
               answer["accountId"].get<std::string>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Service service;
    static const std::vector<PlatformRoute> routes = platformRoutes();
    if (size < 2) return 0;
    service.trim();
    const PlatformRoute& route = routes[data[0] % routes.size()];
    const std::string tokens[] = {service.ann.accessToken, service.ben.accessToken,
                                  service.identityToken, ""};
    const std::string& token = tokens[data[1] % std::size(tokens)];
    const std::string body =
        service.expand(std::string(reinterpret_cast<const char*>(data + 2), size - 2));

    const int64_t before = service.dataVersion();
    int status = 0;
    const json answer = service.call(route.method, route.path, body, token, &status);
    static const std::set<int> statuses{200, 400, 401, 403, 404, 409, 429};
    FUZZ_CHECK(statuses.count(status) == 1);
    FUZZ_CHECK(answer.is_object());
    if (status != 200) {
        FUZZ_CHECK(answer.contains("error") && answer["error"].is_string());
        // A wrong password is counted against its account; nothing else is stored.
        const bool wrongPassword = (route.path == "/platform/sign-in" ||
                                    route.path == "/platform/accounts/credentials") &&
                                   (status == 401 || status == 403 || status == 429);
        FUZZ_CHECK(wrongPassword || service.dataVersion() == before);
        return 0;
    }
    // A device account named with its secret goes on with the new one.
    if (route.path == "/platform/accounts/credentials" && token == service.ann.accessToken &&
        answer.contains("deviceSecret"))
        service.ann.deviceSecret = answer["deviceSecret"];
    FUZZ_CHECK(!answer.contains("error"));

    if (answer.contains("refreshToken")) checkSession(service, answer);
    if (route.path == "/platform/refresh") {
        // The token just used is spent: used again at once (a second tab), it answers the
        // same session, never a second line.
        const json used = json::parse(body);
        int again = 0;
        const json repeated = service.call("POST", route.path,
                                           json{{"refreshToken", used["refreshToken"]}}.dump(), "", &again);
        FUZZ_CHECK(again == 200 && repeated["refreshToken"] == answer["refreshToken"] &&
                   repeated["accessToken"] == answer["accessToken"]);
    }
    // Every commit stores something, even one that lost (it is kept aside).
    if (route.path == "/platform/saves/commit") FUZZ_CHECK(service.dataVersion() != before);
    if (route.path == "/platform/saves/commit" && answer["outcome"] != "lost_conflict") {
        const json sent = json::parse(body);
        int opened = 0;
        const json stored = service.call("POST", "/platform/saves/open",
                                         json{{"name", sent["name"]}}.dump(), token, &opened);
        FUZZ_CHECK(opened == 200);
        FUZZ_CHECK(stored["version"] == answer["version"] && stored["data"] == sent["data"] &&
                   stored["playedTimeMillis"] == sent["playedTimeMillis"] &&
                   stored["modifiedTime"] == sent["modifiedTime"] &&
                   stored["description"] == sent.value("description", ""));
    }
    return 0;
}
