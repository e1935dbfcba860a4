// The game-services platform: accounts and sign-in, friends, platform leaderboards,
// achievements and saved games, under /platform/. Every route but those that make or open
// a session takes a platform access token.

#include <algorithm>
#include <cstdint>
#include <regex>

#include "server/accounts.h"
#include "server/api.h"
#include "server/platform_storage.h"

namespace askew::server {
namespace {

using nlohmann::json;

// The 400 answers of page, report and commitSave spell these three limits out as text, so a
// changed value needs its message changed too.
constexpr int64_t kMaxPageCount = 100;
constexpr std::size_t kMaxDescriptionBytes = 200;
constexpr std::size_t kMaxLeaderboardIdBytes = 64;

// A missing member and one of another type both give nullopt. A handler that must tell them apart,
// because the member is optional, also asks contains().
std::optional<std::string> text(const json& j, const char* name) {
    const auto it = j.find(name);
    if (it == j.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// Takes JSON integers and nothing else: 3 is accepted, 3.0 and "3" give nullopt.
std::optional<int64_t> number(const json& j, const char* name) {
    const auto it = j.find(name);
    if (it == j.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<int64_t>();
}

// This is also how one player sees another, in friend lists, friend requests and the answer of
// addFriend, so a member added here is shown to other players as well.
json accountJson(const Account& a) {
    return json{{"accountId", a.id}, {"displayName", a.displayName}, {"friendCode", a.friendCode}};
}

// Shared ending of the handlers that make or renew a session: the account service returns either a
// session or an error with its own status, and both are answered here. Retry-After is sent just
// when the error carries a wait above 0.
void replySession(httplib::Response& res, const SessionOrError& result) {
    if (const auto* error = std::get_if<AccountError>(&result)) {
        if (error->retryAfter > 0) res.set_header("Retry-After", std::to_string(error->retryAfter));
        return fail(res, error->status, error->message);
    }
    const Session& s = std::get<Session>(result);
    json out = accountJson(s.account);
    out["accessToken"] = s.accessToken;
    out["accessExpires"] = s.accessExpires;
    out["refreshToken"] = s.refreshToken;
    // The member is left out when the session carries no device secret, so a client can tell by
    // its presence whether there is one to keep.
    if (!s.deviceSecret.empty()) out["deviceSecret"] = s.deviceSecret;
    reply(res, 200, out);
}

// The pattern is compiled once, on the first call. regex_match has to cover the whole name, so an
// empty name, a slash or a 101st character makes it fail.
bool validSaveName(const std::string& name) {
    static const std::regex pattern("[A-Za-z0-9._-]{1,100}");
    return std::regex_match(name, pattern);
}

// An unknown name gives nullopt, which page answers with 400 instead of falling back to some
// scope.
std::optional<TimeScope> timeScope(const std::string& name) {
    if (name == "all_time") return TimeScope::allTime;
    if (name == "weekly") return TimeScope::weekly;
    if (name == "daily") return TimeScope::daily;
    return std::nullopt;
}

// Version 0 stands for a save that does not exist, so exists is derived from the version and the
// two cannot disagree.
json savedJson(const SavedGame& g) {
    return json{{"name", g.name},
                {"exists", g.version != 0},
                {"version", g.version},
                {"data", g.data},
                {"playedTimeMillis", g.playedTimeMillis},
                {"description", g.description},
                {"modifiedTime", g.modifiedTime}};
}

// Holds only references: one is made for each request.
class PlatformRoutes {
  public:
    // Dereferences both pointers, so they must be set before an object is made.
    // installPlatformRoutes checks this before it registers a handler; a caller of handlePlatform
    // has to see to it beforehand.
    explicit PlatformRoutes(ApiContext& ctx) : ctx_(ctx), store_(*ctx.platform), accounts_(*ctx.accounts) {}

    using Handler = void (PlatformRoutes::*)(const httplib::Request&, httplib::Response&);
    // Pairs the public description of a route, which platformRoutes hands out, with the member
    // function that answers it.
    struct Route {
        PlatformRoute route;
        Handler handler;
    };
    // The one list behind isPlatformRoute, platformRoutes, handlePlatform and
    // installPlatformRoutes, so a row added here reaches all four. It is built on first use and
    // not changed afterwards, which lets request threads read it without a lock.
    static const std::vector<Route>& table() {
        static const std::vector<Route> routes{
            {{"POST", "/platform/accounts"}, &PlatformRoutes::createAccount},
            {{"POST", "/platform/accounts/device"}, &PlatformRoutes::createDevice},
            {{"POST", "/platform/accounts/credentials"}, &PlatformRoutes::setCredentials},
            {{"POST", "/platform/sign-in"}, &PlatformRoutes::signIn},
            {{"POST", "/platform/refresh"}, &PlatformRoutes::refresh},
            {{"POST", "/platform/sign-out"}, &PlatformRoutes::signOut},
            {{"POST", "/platform/sign-out-everywhere"}, &PlatformRoutes::signOutEverywhere},
            {{"GET", "/platform/me"}, &PlatformRoutes::me},
            {{"POST", "/platform/names/check"}, &PlatformRoutes::checkName},
            {{"GET", "/platform/friends"}, &PlatformRoutes::friends},
            {{"POST", "/platform/friends"}, &PlatformRoutes::addFriend},
            {{"GET", "/platform/leaderboards"}, &PlatformRoutes::leaderboards},
            {{"POST", "/platform/leaderboards/report"}, &PlatformRoutes::report},
            {{"POST", "/platform/leaderboards/page"}, &PlatformRoutes::page},
            {{"GET", "/platform/achievements"}, &PlatformRoutes::achievements},
            {{"POST", "/platform/achievements/unlock"}, &PlatformRoutes::unlock},
            {{"GET", "/platform/saves"}, &PlatformRoutes::saveNames},
            {{"POST", "/platform/saves/open"}, &PlatformRoutes::openSave},
            {{"POST", "/platform/saves/commit"}, &PlatformRoutes::commitSave},
            {{"POST", "/platform/saves/delete"}, &PlatformRoutes::deleteSave},
            {{"POST", "/platform/saves/kept"}, &PlatformRoutes::keptSaves},
        };
        return routes;
    }

  private:

    // The caller's account, or nullopt after answering 401 or 429.
    std::optional<std::string> caller(const httplib::Request& req, httplib::Response& res) {
        // authenticate is given the response and writes the refusal itself, so handlers just
        // return when they get nullopt; answering again would overwrite that refusal.
        const auto claims = ctx_.authenticate(req, res, ApiContext::TokenKind::platform);
        if (!claims) return std::nullopt;
        return claims->identity_id;
    }
    // The one text member `name` of a body that holds nothing else, or nullopt after
    // answering 400.
    std::optional<std::string> onlyText(const httplib::Request& req, httplib::Response& res,
                                        const char* name) {
        // The set names the members the body may have. When this gives nullopt the response is
        // already written, unlike a missing or mistyped value, which is answered below.
        const auto j = ctx_.body(req, res, {name});
        if (!j) return std::nullopt;
        auto value = text(*j, name);
        if (!value) fail(res, 400, std::string(name) + " is needed as a string");
        return value;
    }
    // Routes used before any token exists are limited per address.
    bool addressAllowed(const httplib::Request& req, httplib::Response& res) {
        // The prefix keeps an address from sharing a bucket with another kind of key that happens
        // to have the same text.
        if (ctx_.limiter.allow("addr:" + req.remote_addr)) return true;
        res.set_header("Retry-After", "1");
        fail(res, 429, "too many requests");
        return false;
    }

    void createAccount(const httplib::Request& req, httplib::Response& res) {
        if (!addressAllowed(req, res)) return;
        const auto j = ctx_.body(req, res, {"displayName", "password"});
        if (!j) return;
        const auto name = text(*j, "displayName");
        const auto password = text(*j, "password");
        if (!name || !password) return fail(res, 400, "displayName and password are needed as strings");
        // Asked after the body has passed its checks, so a malformed request is turned away before
        // it reaches the limit on new identities.
        if (!ctx_.newIdentityAllowed(req, res)) return;
        replySession(res, accounts_.create(*name, *password, unixSeconds()));
    }

    // Makes an account without a name or password from the client. The body may have no members,
    // and it is still read so that stray ones are refused before an identity is made.
    void createDevice(const httplib::Request& req, httplib::Response& res) {
        if (!addressAllowed(req, res)) return;
        if (!ctx_.body(req, res, {})) return;
        if (!ctx_.newIdentityAllowed(req, res)) return;
        replySession(res, accounts_.createDevice(unixSeconds()));
    }

    // Sets the name and password of the account behind the access token. The caller adds a proof,
    // either the current password or the device secret; which one is enough is decided by the
    // account service, whose answer goes out through replySession.
    void setCredentials(const httplib::Request& req, httplib::Response& res) {
        const auto me = caller(req, res);
        if (!me) return;
        const auto j = ctx_.body(req, res, {"displayName", "password", "currentPassword", "deviceSecret"});
        if (!j) return;
        const auto name = text(*j, "displayName");
        const auto password = text(*j, "password");
        const auto current = text(*j, "currentPassword");
        const auto secret = text(*j, "deviceSecret");
        // A proof that is present but not a string is refused here. Without the contains() tests
        // it would look absent, and the caller would get a misleading error about a missing proof.
        if (!name || !password || (j->contains("currentPassword") && !current) ||
            (j->contains("deviceSecret") && !secret))
            return fail(res, 400,
                        "displayName and password are needed as strings, with currentPassword "
                        "or (while the account has none) deviceSecret");
        replySession(res, accounts_.setCredentials(*me, *name, *password, current.value_or(""),
                                                   secret.value_or(""), unixSeconds()));
    }

    // Serves both kinds of sign-in from one route, told apart by which strings the body has.
    void signIn(const httplib::Request& req, httplib::Response& res) {
        if (!addressAllowed(req, res)) return;
        const auto j = ctx_.body(req, res, {"displayName", "password", "accountId", "deviceSecret"});
        if (!j) return;
        const auto name = text(*j, "displayName");
        const auto password = text(*j, "password");
        const auto id = text(*j, "accountId");
        const auto secret = text(*j, "deviceSecret");
        // Each branch also demands that the other pair is absent, so a body with strings from both
        // pairs falls through to the 400 below and the server does not have to choose between two
        // accounts.
        if (name && password && !id && !secret)
            return replySession(res, accounts_.signIn(*name, *password, unixSeconds()));
        if (id && secret && !name && !password)
            return replySession(res, accounts_.signInDevice(*id, *secret, unixSeconds()));
        fail(res, 400, "either displayName and password, or accountId and deviceSecret, as strings");
    }

    // Takes no access token, since the usual reason to call it is that the access token has run
    // out. The refresh token is the credential, and the address limit stands in for a limit per
    // account.
    void refresh(const httplib::Request& req, httplib::Response& res) {
        if (!addressAllowed(req, res)) return;
        const auto token = onlyText(req, res, "refreshToken");
        if (!token) return;
        replySession(res, accounts_.refresh(*token, unixSeconds()));
    }

    void signOut(const httplib::Request& req, httplib::Response& res) {
        const auto me = caller(req, res);
        if (!me) return;
        const auto token = onlyText(req, res, "refreshToken");
        if (!token) return;
        // The account id goes along with the token, so the service can match the token to its
        // owner. An unknown token and one of another account get the same 404, which tells the
        // caller nothing about other players' tokens.
        if (!accounts_.signOut(*me, *token)) return fail(res, 404, "no such refresh token of yours");
        reply(res, 200, json{{"signedOut", true}});
    }

    void signOutEverywhere(const httplib::Request& req, httplib::Response& res) {
        const auto me = caller(req, res);
        if (!me) return;
        // The body is checked before anything is ended, so a request with unexpected members
        // leaves the sessions as they were.
        if (!ctx_.body(req, res, {})) return;
        accounts_.signOutEverywhere(*me);
        reply(res, 200, json{{"signedOut", true}});
    }

    void me(const httplib::Request& req, httplib::Response& res) {
        const auto me = caller(req, res);
        if (!me) return;
        const auto account = store_.account(*me);
        // A token can outlast its account, so an accepted token does not prove that the account
        // can still be read.
        if (!account) return fail(res, 404, "the account no longer exists");
        reply(res, 200, accountJson(*account));
    }

    void checkName(const httplib::Request& req, httplib::Response& res) {
        if (!addressAllowed(req, res)) return;
        const auto name = onlyText(req, res, "displayName");
        if (!name) return;
        // The rules on the text come first, so the store is asked just for names that could be
        // used at all. The lookup goes by nameKey, not by the name as typed. Nothing is reserved
        // here: a name reported as ok may be gone by the time an account is made with it.
        std::optional<std::string> why = displayNameProblem(*name);
        if (!why && store_.nameTaken(nameKey(*name))) why = "that display name is taken";
        // A refused name is still a 200: the check itself succeeded, and the client reads ok and
        // reason.
        json out{{"ok", !why}};
        if (why) out["reason"] = *why;
        reply(res, 200, out);
    }

    // The friends, and the requests waiting for this player's answer.
    void friends(const httplib::Request& req, httplib::Response& res) {
        const auto me = caller(req, res);
        if (!me) return;
        json list = json::array(), requests = json::array();
        for (const Account& a : store_.friends(*me)) list.push_back(accountJson(a));
        for (const Account& a : store_.friendRequests(*me)) requests.push_back(accountJson(a));
        reply(res, 200, json{{"friends", list}, {"requests", requests}});
    }

    // A friend code alone makes nobody a friend: it asks, and asking back (with the asker's
    // code, as a request shows it) is the other side's consent. With "remove": true the code
    // ends the friendship for both, or withdraws or declines a request.
    void addFriend(const httplib::Request& req, httplib::Response& res) {
        const auto me = caller(req, res);
        if (!me) return;
        const auto j = ctx_.body(req, res, {"friendCode", "remove"});
        if (!j) return;
        const auto code = text(*j, "friendCode");
        // Kept as an iterator, because three cases matter: absent means ask, a boolean decides,
        // and any other type is refused. The text "true" thus gets a 400 and does not turn into a
        // friend request.
        const auto remove = j->find("remove");
        if (!code) return fail(res, 400, "friendCode is needed as a string");
        if (remove != j->end() && !remove->is_boolean()) return fail(res, 400, "remove is true or false");
        const auto other = store_.accountByFriendCode(*code);
        if (!other) return fail(res, 404, "no account has that friend code");
        // Must come before both store calls below, so neither is run with the same account on both
        // sides.
        if (other->id == *me) return fail(res, 400, "that is your own friend code");
        if (remove != j->end() && remove->get<bool>())
            return reply(res, 200, json{{"removed", store_.removeFriend(*me, other->id)}, {"friend", accountJson(*other)}});
        using Outcome = PlatformStorage::FriendRequest;
        // The store decides in one call whether this is a first request or the answer to one. If A
        // asks B, A gets "requested"; when B then asks with A's code, B gets "friends".
        const Outcome outcome = store_.requestFriend(*me, other->id, unixSeconds());
        // The last branch takes in every remaining outcome, so a new value of the enum would be
        // reported as "already friends" until it gets a branch of its own.
        const char* status = outcome == Outcome::requested       ? "requested"
                             : outcome == Outcome::becameFriends ? "friends"
                                                                 : "already friends";
        reply(res, 200, json{{"status", status}, {"friend", accountJson(*other)}});
    }

    void leaderboards(const httplib::Request& req, httplib::Response& res) {
        const auto me = caller(req, res);
        if (!me) return;
        // With the caller's own all-time bests, so a sign-in reports only what is better.
        const std::map<std::string, int64_t> bests = store_.bestsOf(*me);
        json list = json::array();
        for (const PlatformLeaderboard& b : store_.leaderboards()) {
            json board{{"id", b.id}, {"name", b.name}, {"higherIsBetter", b.higherIsBetter}};
            // Left out where the caller has no score, so that a missing best is not mistaken for a
            // best of 0.
            if (const auto it = bests.find(b.id); it != bests.end()) board["best"] = it->second;
            list.push_back(std::move(board));
        }
        reply(res, 200, json{{"leaderboards", list}});
    }

    // Takes a score from the game in stages: the form of the body, the board's existence, whether
    // the value is possible (400), and whether the player earned it (403). Nothing is stored until
    // all of them pass.
    void report(const httplib::Request& req, httplib::Response& res) {
        const auto me = caller(req, res);
        if (!me) return;
        const auto j = ctx_.body(req, res, {"leaderboard", "score"});
        if (!j) return;
        const auto id = text(*j, "leaderboard");
        const auto score = number(*j, "score");
        if (!id || !score || id->size() > kMaxLeaderboardIdBytes)
            return fail(res, 400, "leaderboard (text up to 64 bytes) and score (whole number) are needed");
        const auto board = store_.leaderboard(*id);
        if (!board) return fail(res, 404, "no such leaderboard");
        // Runs before unearnedValue, which relies on the score being 0 or more.
        if (const std::string why = impossibleValue(*board, *me, *score); !why.empty())
            return fail(res, 400, why);
        if (const std::string why = unearnedValue(*board, *me, *score); !why.empty())
            return fail(res, 403, why);
        // The result says whether the score became the player's new best; a lower one is still
        // answered with 200 and newBest false.
        const bool best = store_.reportScore(*board, *me, *score, unixSeconds());
        reply(res, 200, json{{"leaderboard", board->id}, {"newBest", best}});
    }

    // Reads one page of a board, for all players or the caller's friends. With just a leaderboard
    // id, the query is the first 10 entries of all time among all players.
    void page(const httplib::Request& req, httplib::Response& res) {
        const auto me = caller(req, res);
        if (!me) return;
        const auto j = ctx_.body(req, res, {"leaderboard", "timeScope", "userScope", "start", "count"});
        if (!j) return;
        const auto id = text(*j, "leaderboard");
        const auto scope = timeScope(text(*j, "timeScope").value_or("all_time"));
        const std::string users = text(*j, "userScope").value_or("global");
        LeaderboardPageQuery q;
        // A start or count of the wrong type becomes the default here and is caught by the
        // contains() tests below: for "start": "5" the start is 1 at first, but the member is
        // there without being a number, so the answer is 400.
        q.start = number(*j, "start").value_or(1);
        q.count = number(*j, "count").value_or(10);
        if (!id || id->size() > kMaxLeaderboardIdBytes || !scope || (users != "global" && users != "friends") || q.start < 1 ||
            q.count < 1 || q.count > kMaxPageCount || (j->contains("start") && !number(*j, "start")) ||
            (j->contains("count") && !number(*j, "count")))
            return fail(res, 400,
                        "leaderboard (up to 64 bytes) is needed; timeScope all_time, weekly or daily; userScope "
                        "global or friends; start from 1; count 1 to 100");
        const auto board = store_.leaderboard(*id);
        if (!board) return fail(res, 404, "no such leaderboard");
        q.leaderboardId = board->id;
        q.timeScope = *scope;
        q.friendsOnly = users == "friends";
        // The viewer is needed even for a global page: the store picks the friends by it, and the
        // caller's own entry is returned apart from the page.
        q.viewer = *me;
        q.now = unixSeconds();
        const LeaderboardPage p = store_.leaderboardPage(q);
        // The message carries the total, so a client whose page vanished can work out a start that
        // exists.
        if (p.pastEnd)
            return fail(res, 400, "start is past the end of the board (" + std::to_string(p.total) + " entries)");
        // Shared by the page and the caller's own entry, so both have the same form.
        const auto entry = [](const LeaderboardEntry& e) {
            return json{{"rank", e.rank}, {"accountId", e.accountId}, {"displayName", e.displayName},
                        {"score", e.score}};
        };
        json entries = json::array();
        for (const LeaderboardEntry& e : p.entries) entries.push_back(entry(e));
        // player is null when the store gives no entry for the caller, so the member is there in
        // either case.
        reply(res, 200, json{{"leaderboard", board->id}, {"entries", entries}, {"total", p.total},
                             {"player", p.player ? entry(*p.player) : json(nullptr)}});
    }

    // What the game reports is a count or a rank, never below 0 and within 32 bits (a value of
    // 2^64 - 1 reads as -1 here), and it has no more achievements than this player unlocked.
    std::string impossibleValue(const PlatformLeaderboard& board, const std::string& me,
                                int64_t score) {
        if (score < 0 || score > INT32_MAX)
            return "score " + std::to_string(score) + " is outside 0 to 2147483647";
        // Just this board costs an extra read of the player's achievements. With 3 unlocked, a
        // report of 3 passes and one of 4 is refused.
        if (board.id == kAchievementsBoard) {
            const int64_t unlocked = unlockedCount(me);
            if (score > unlocked)
                return "score " + std::to_string(score) + " is more than the " +
                       std::to_string(unlocked) + " achievements unlocked";
        }
        return "";
    }

    // The ranked board takes no rank above the best the player reached in ranked games the
    // service checked (or, for a board from before checks, the best already on it): the
    // service moves the board itself as it checks the games, so the game's own report only
    // repeats what is known.
    std::string unearnedValue(const PlatformLeaderboard& board, const std::string& me,
                              int64_t score) {
        // A board counts as the ranked one if either its id or its name matches; for other boards
        // no proof is asked.
        if (board.id != kRankedBoard && board.name != kRankedBoard) return "";
        const std::optional<int64_t> checked = store_.checkedBestRank(me);
        const std::optional<int64_t> held = store_.allTimeScore(board.id, me);
        // With neither value the ceiling is -1, so even rank 0 is refused. With a checked best of
        // 7 and 9 already on the board the ceiling is 9: a report of 9 passes, 10 does not.
        const int64_t ceiling = std::max(checked.value_or(-1), held.value_or(-1));
        if (score <= ceiling) return "";
        return "rank " + std::to_string(score) +
               " was not reached in a ranked game the service checked (best checked: " +
               (checked ? std::to_string(*checked) : std::string("none")) + ")";
    }

    // A rank achievement not yet unlocked needs its rank reached in a checked ranked game
    // (the service unlocks it itself as it checks them); one unlocked before stays.
    std::string unearnedAchievement(const std::string& me, const std::string& id) {
        const auto rule = std::find_if(std::begin(kRankAchievements), std::end(kRankAchievements),
                                       [&](const RankAchievement& r) { return r.id == id; });
        // Achievements that are not tied to a rank end here and are taken on the game's word.
        if (rule == std::end(kRankAchievements)) return "";
        // Looked at before the checked rank, so a player who already holds the achievement can
        // repeat the request without an error, even with no checked game.
        for (const AchievementState& a : store_.achievements(me))
            if (a.id == id && a.unlocked) return "";
        const std::optional<int64_t> checked = store_.checkedBestRank(me);
        // No checked game counts as -1, below any rank from 0 up. For a rule of rank 10, a checked
        // best of 9 is refused and 10 is enough.
        if (checked.value_or(-1) >= rule->rank) return "";
        return id + " needs rank " + std::to_string(rule->rank) +
               " reached in a ranked game the service checked (best checked: " +
               (checked ? std::to_string(*checked) : std::string("none")) + ")";
    }
    // Counts from the achievement list on each call and keeps no total, so impossibleValue
    // compares against what the store holds at that moment.
    int64_t unlockedCount(const std::string& me) {
        int64_t unlocked = 0;
        for (const AchievementState& a : store_.achievements(me)) unlocked += a.unlocked ? 1 : 0;
        return unlocked;
    }

    void achievements(const httplib::Request& req, httplib::Response& res) {
        const auto me = caller(req, res);
        if (!me) return;
        json list = json::array();
        // Locked achievements are listed too, so a client tells them apart by unlocked, not by
        // their presence.
        for (const AchievementState& a : store_.achievements(*me))
            list.push_back(json{{"id", a.id}, {"name", a.name}, {"description", a.description},
                                {"points", a.points}, {"unlocked", a.unlocked},
                                {"unlockedAt", a.unlockedAt}});
        reply(res, 200, json{{"achievements", list}});
    }

    void unlock(const httplib::Request& req, httplib::Response& res) {
        const auto me = caller(req, res);
        if (!me) return;
        const auto id = onlyText(req, res, "id");
        if (!id) return;
        // Without this test an unknown id would pass unearnedAchievement, which has no objection
        // to ids outside the rank rules, and reach the store.
        if (!store_.hasAchievement(*id)) return fail(res, 404, "no such achievement");
        if (const std::string why = unearnedAchievement(*me, *id); !why.empty())
            return fail(res, 403, why);
        // The count of achievements is the service's own: whatever the game reports of it,
        // and in whatever order its requests arrive, the board follows the unlocks.
        const bool now = store_.unlockAndCount(*me, *id, unixSeconds());
        // unlocked is true on a repeat as well, so a client may safely send the request again
        // after a lost answer; newlyUnlocked tells the first time from later ones.
        reply(res, 200, json{{"id", *id}, {"unlocked", true}, {"newlyUnlocked", now}});
    }

    // The save name of a body with only `name` (and the members in `more`).
    std::optional<std::pair<std::string, json>> saveRequest(const httplib::Request& req,
                                                            httplib::Response& res,
                                                            std::set<std::string> more) {
        // Added here so that callers list just their further members. The whole body is returned
        // with the name, since commitSave and openSave still have to read those members.
        more.insert("name");
        const auto j = ctx_.body(req, res, more);
        if (!j) return std::nullopt;
        const auto name = text(*j, "name");
        if (!name || !validSaveName(*name)) {
            fail(res, 400, "name must be 1 to 100 letters, digits, '.', '_' or '-'");
            return std::nullopt;
        }
        return std::make_pair(*name, *j);
    }

    void saveNames(const httplib::Request& req, httplib::Response& res) {
        const auto me = caller(req, res);
        if (!me) return;
        reply(res, 200, json{{"names", store_.savedGameNames(*me)}});
    }

    void openSave(const httplib::Request& req, httplib::Response& res) {
        const auto me = caller(req, res);
        if (!me) return;
        const auto r = saveRequest(req, res, {"policy"});
        if (!r) return;
        // The policy is optional and has one accepted value. Naming another gets an error, so a
        // client is not left believing that its own choice of policy is in force.
        if (text(r->second, "policy").value_or("longest_played_time") != "longest_played_time")
            return fail(res, 400, "the only conflict policy is longest_played_time");
        // A save that does not exist is answered with 200, exists false and version 0, and that 0
        // is a valid baseVersion for the first commit.
        reply(res, 200, savedJson(store_.savedGame(*me, r->first)));
    }

    // Stores a new version of a save. baseVersion tells the store which version the client started
    // from, and the store decides whether the commit goes in plainly, wins a conflict or loses
    // one. The save is built completely and checked before the store is called.
    void commitSave(const httplib::Request& req, httplib::Response& res) {
        const auto me = caller(req, res);
        if (!me) return;
        const auto r = saveRequest(req, res,
                                   {"baseVersion", "data", "playedTimeMillis", "description",
                                    "modifiedTime", "policy"});
        if (!r) return;
        const json& j = r->second;
        SavedGame g;
        g.name = r->first;
        const auto base = number(j, "baseVersion");
        const auto data = text(j, "data");
        const auto played = number(j, "playedTimeMillis");
        const auto modified = number(j, "modifiedTime");
        g.description = text(j, "description").value_or("");
        // The data is decoded just to prove that it can be; what is stored below is the text as
        // sent. The description limit counts bytes, so 100 two-byte characters already fill it. A
        // description of the wrong type was read as empty above, and the contains() test refuses
        // it.
        if (!base || *base < 0 || !data || data->empty() || !decodeBase64url(*data) || !played ||
            *played < 0 || !modified || *modified < 0 || g.description.size() > kMaxDescriptionBytes ||
            (j.contains("description") && !text(j, "description")))
            return fail(res, 400,
                        "baseVersion, playedTimeMillis and modifiedTime (whole numbers from 0), "
                        "data (non-empty base64url) and description (up to 200 bytes) are needed");
        if (text(j, "policy").value_or("longest_played_time") != "longest_played_time")
            return fail(res, 400, "the only conflict policy is longest_played_time");
        g.data = *data;
        g.playedTimeMillis = *played;
        g.modifiedTime = *modified;
        // The quota travels with the commit, so the store can judge it together with the write; a
        // check made here beforehand could be outdated by a parallel commit.
        const SaveQuota quota{ctx_.options.savesPerAccount, ctx_.options.saveBytesPerAccount};
        const CommitResult c = store_.commitSavedGame(*me, g, *base, unixSeconds(),
                                                      ctx_.options.keepLostSavesSeconds, quota);
        // Both quota outcomes have to be answered before the outcome text is chosen, whose last
        // branch would otherwise report them as "lost_conflict".
        if (c.outcome == CommitOutcome::tooManySaves)
            return fail(res, 403, "an account keeps at most " + std::to_string(quota.saves) +
                                      " saved games; delete one first");
        if (c.outcome == CommitOutcome::tooManyBytes)
            return fail(res, 403, "an account's saved games hold at most " +
                                      std::to_string(quota.bytes) + " bytes of data together");
        const char* outcome = c.outcome == CommitOutcome::committed     ? "committed"
                              : c.outcome == CommitOutcome::wonConflict ? "won_conflict"
                                                                        : "lost_conflict";
        // A lost conflict is also a 200, so a client must read outcome to learn whether its data
        // is now the current save.
        reply(res, 200, json{{"outcome", outcome}, {"version", c.version}});
    }

    void deleteSave(const httplib::Request& req, httplib::Response& res) {
        const auto me = caller(req, res);
        if (!me) return;
        const auto r = saveRequest(req, res, {});
        if (!r) return;
        // Answered with 200 whatever the store reports; deleted carries its result.
        reply(res, 200, json{{"deleted", store_.deleteSavedGame(*me, r->first)}});
    }

    void keptSaves(const httplib::Request& req, httplib::Response& res) {
        const auto me = caller(req, res);
        if (!me) return;
        const auto r = saveRequest(req, res, {});
        if (!r) return;
        json list = json::array();
        // Each kept version has the same form as an opened save, so a client can read both with
        // the same code. The current time is passed along because commitSave hands the store a
        // keeping time in seconds for saves that lost.
        for (const SavedGame& g : store_.keptVersions(*me, r->first, unixSeconds())) list.push_back(savedJson(g));
        reply(res, 200, json{{"kept", list}});
    }

    // All three refer to objects owned elsewhere, which must outlive the request being handled.
    ApiContext& ctx_;
    PlatformStorage& store_;
    AccountService& accounts_;
};

}  // namespace

// Compares the path alone, so a known path with the wrong method still counts as a platform route;
// handlePlatform then answers it with 404.
bool isPlatformRoute(const std::string& path) {
    const auto& routes = PlatformRoutes::table();
    return std::any_of(routes.begin(), routes.end(),
                       [&](const PlatformRoutes::Route& r) { return r.route.path == path; });
}

// Copies out the method and path of each row, leaving the handlers behind, since their class
// cannot be named outside this file.
std::vector<PlatformRoute> platformRoutes() {
    std::vector<PlatformRoute> out;
    for (const PlatformRoutes::Route& r : PlatformRoutes::table()) out.push_back(r.route);
    return out;
}

// Dispatches a request without a server's own routing: the first row whose method and path both
// match exactly is run. A trailing slash or another method therefore ends in the 404.
void handlePlatform(ApiContext& ctx, const httplib::Request& req, httplib::Response& res) {
    for (const PlatformRoutes::Route& r : PlatformRoutes::table()) {
        if (r.route.method == req.method && r.route.path == req.path) {
            PlatformRoutes routes(ctx);
            (routes.*r.handler)(req, res);
            return;
        }
    }
    fail(res, 404, "no such route");
}

void installPlatformRoutes(HttpRoutes& server, ApiContext& ctx) {
    // Without a platform store or an account service nothing is registered, so the rest of the
    // server can run alone and the handlers cannot meet a null pointer.
    if (ctx.platform == nullptr || ctx.accounts == nullptr) return;
    for (const PlatformRoutes::Route& r : PlatformRoutes::table()) {
        // ctx is captured by reference and must live as long as the server may call the handler.
        // The member pointer is copied, and each request makes its own PlatformRoutes.
        const auto handler = [&ctx, h = r.handler](const httplib::Request& req,
                                                   httplib::Response& res) {
            PlatformRoutes routes(ctx);
            (routes.*h)(req, res);
        };
        // Whatever is not GET is registered as POST, which fits the two methods in the table; a
        // row with a third method needs a branch here.
        if (r.route.method == "GET") server.Get(r.route.path, handler);
        else server.Post(r.route.path, handler);
    }
}

}  // namespace askew::server
