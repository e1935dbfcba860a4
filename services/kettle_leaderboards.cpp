/*
 * Sends scores to the leaderboard service and reads back single pages of a board or the player's
 * stored bests, turning JSON answers into typed values and refusing malformed ones. Calls that
 * need a player first pass through the social facade, which takes one closure to run the same call
 * again and another to tell the caller it failed. Board names are turned into platform ids through
 * a fixed table just before a request goes out, and an id the table does not know travels
 * unchanged. Answers arrive later through callbacks holding a weak pointer to the facade, so those
 * that outlive it do nothing. One page load runs at a time, marked by the id being loaded.
 */
#include "services/kettle_leaderboards.h"

#include "persistence/kettle_log.h"

namespace askew {
namespace {

constexpr const char* kLeaderboardsFacade = "KettleLeaderboards";
using nlohmann::json;

// The words the page request sends for each scope. AllTime leaves the switch for the shared
// return, so a value outside the enum also reads as "all_time".
const char* timeScopeName(TimeScope scope) {
    switch (scope) {
        case TimeScope::Today: return "daily";
        case TimeScope::Week: return "weekly";
        case TimeScope::AllTime: break;
    }
    return "all_time";
}

// Reads one leaderboard row, or none unless all four fields are there with the right type. Each
// iterator is compared with end() before it is dereferenced, so the order within each pair of
// tests matters. Ranks count from 1, so a rank of 0 refuses the row.
std::optional<LeaderboardScore> scoreIn(const json& j) {
    if (!j.is_object()) return std::nullopt;
    const auto rank = j.find("rank"), id = j.find("accountId"), name = j.find("displayName"),
               value = j.find("score");
    if (rank == j.end() || !rank->is_number_integer() || rank->get<int64_t>() < 1 ||
        id == j.end() || !id->is_string() || name == j.end() || !name->is_string() ||
        value == j.end() || !value->is_number_integer())
        return std::nullopt;
    return LeaderboardScore{rank->get<int64_t>(), id->get<std::string>(), name->get<std::string>(),
                            value->get<int64_t>()};
}

// The page in a platform answer, or none when any part of it is not what a page holds.
std::optional<PlatformLeaderboard> pageIn(const json& body) {
    // The body is const, and operator[] on a const json may not be used with a missing key, so
    // each contains() has to come before its lookup.
    if (!body.is_object() || !body.contains("entries") || !body["entries"].is_array() ||
        !body.contains("total") || !body["total"].is_number_integer() || body["total"].get<int64_t>() < 0)
        return std::nullopt;
    PlatformLeaderboard page;
    for (const json& e : body["entries"]) {
        auto score = scoreIn(e);
        // One bad row refuses the whole page, so a caller never gets a page with silent gaps in
        // it.
        if (!score) return std::nullopt;
        page.scores.push_back(std::move(*score));
    }
    // A missing or null "player" means the player has no score on this board and the page stands;
    // one that is present but malformed refuses the page.
    if (const auto player = body.find("player"); player != body.end() && !player->is_null()) {
        page.localUserScore = scoreIn(*player);
        if (!page.localUserScore) return std::nullopt;
    }
    // The size of the whole board, not of this page: ten rows can come with a total of 250.
    page.maxRange = body["total"].get<int64_t>();
    return page;
}

}  // namespace

// The two enums list the same spans in the same order, one starting at 0 and the other at 1: Today
// (0) becomes Daily (1), AllTime (2) becomes AllTime (3). Reordering or inserting a value in
// either enum breaks both conversions.
LeaderboardTimeSpan timeSpanOf(TimeScope scope) {
    return static_cast<LeaderboardTimeSpan>(static_cast<int>(scope) + 1);
}

// The inverse of timeSpanOf: Weekly (2) becomes Week (1).
TimeScope timeScopeOf(LeaderboardTimeSpan span) {
    return static_cast<TimeScope>(static_cast<int>(span) - 1);
}

KettleLeaderboards::KettleLeaderboards(KettleSocial& social, HttpTransport& transport,
                                       AskewOnlineEndpoint endpoint)
    : social_(social), transport_(transport), endpoint_(std::move(endpoint)) {}

KettleLeaderboards::~KettleLeaderboards() {
    *alive_ = false;
}

void KettleLeaderboards::ReportScore(int64_t score, const std::string& leaderboardId, Reported callback) {
    // Lets the callback be empty, which the two-argument overload relies on.
    const auto answer = [callback](bool ok, const std::string& status) {
        if (callback) callback(ok, status);
    };
    // False means the call stops here: the first closure starts it again from the top after a late
    // sign-in, the second reports the failure. The closures copy the arguments because they can
    // run after this call has returned.
    if (!social_.Authenticate(
            "ReportScore", [this, score, leaderboardId, callback] { ReportScore(score, leaderboardId, callback); },
            [answer] { answer(false, "NotAuthorized: not signed in"); }))
        return;
    const KettleLeaderboard* board = findLeaderboard(leaderboardId);
    const std::string platformId = board ? board->PlatformIdentifier() : leaderboardId;
    askewOnlineCall(transport_, endpoint_, "/platform/leaderboards/report",
                    {{"leaderboard", platformId}, {"score", score}},
                    [alive = std::weak_ptr<bool>(alive_), score, leaderboardId, answer](AskewOnlineAnswer a) {
                        // alive_ is released together with the facade, which makes the weak
                        // pointer expire. A late answer then ends here and the caller's callback
                        // is not run. Capturing the shared pointer itself would keep it from ever
                        // expiring.
                        if (alive.expired()) return;
                        // Status 200 alone is not enough; the body must also name the leaderboard.
                        // contains() is simply false on a body that is not an object.
                        const bool ok = a.status == 200 && a.body.contains("leaderboard");
                        const std::string what = "report score (" + std::to_string(score) + ") to " + leaderboardId;
                        if (ok) {
                            kettleLog(LogLevel::Info, kLeaderboardsFacade, "ReportScore", "Successfully reported score (" +
                                      std::to_string(score) + ") to " + leaderboardId);
                        } else {
                            kettleLog(LogLevel::Warning, kLeaderboardsFacade, "ReportScore",
                                      "Unable to " + what + ": " + a.statusText());
                        }
                        answer(ok, ok ? std::string() : a.statusText());
                    });
}

// A tie is not better, in either direction. With a stored best of 40 where lower wins, 35 gives
// true while 40 and 45 give false.
bool PlatformBests::betters(const std::string& leaderboardId, int64_t score) const {
    const KettleLeaderboard* board = findLeaderboard(leaderboardId);
    const auto it = byId.find(board ? board->PlatformIdentifier() : leaderboardId);
    if (it == byId.end()) return true;
    return it->second.higherIsBetter ? score > it->second.score : score < it->second.score;
}

// Does no sign-in check of its own, and calls `done` without testing it, so it must not be empty.
void KettleLeaderboards::LoadBests(std::function<void(std::optional<PlatformBests>)> done) {
    askewOnlineCall(transport_, endpoint_, "/platform/leaderboards", nullptr,
                    [alive = std::weak_ptr<bool>(alive_), done](AskewOnlineAnswer a) {
                        if (alive.expired()) return;
                        const auto it = a.body.find("leaderboards");
                        if (a.status != 200 || it == a.body.end() || !it->is_array()) {
                            kettleLog(LogLevel::Warning, kLeaderboardsFacade, "LoadBests",
                                      "Unable to load the player's bests: " + a.statusText());
                            return done(std::nullopt);
                        }
                        PlatformBests bests;
                        // The test against INT64_MAX is for numbers the parser keeps as unsigned:
                        // 9223372036854775808 would turn into a negative best when read as
                        // int64_t. If a board id comes twice, the later entry wins.
                        for (const json& b : *it) {
                            // A board without a best of the player's, or one garbled, is left out:
                            // its best is reported again, which the platform takes as it is.
                            if (!b.is_object() || !b.contains("id") || !b["id"].is_string() ||
                                !b.contains("best") || !b["best"].is_number_integer() ||
                                (b["best"].is_number_unsigned() && b["best"].get<uint64_t>() > uint64_t(INT64_MAX)))
                                continue;
                            // Higher wins unless the service says exactly false; a missing flag or
                            // one of another type counts as true.
                            const bool higher = !b.contains("higherIsBetter") || b["higherIsBetter"] != false;
                            bests.byId[b["id"].get<std::string>()] = {b["best"].get<int64_t>(), higher};
                        }
                        done(std::move(bests));
                    });
}

void KettleLeaderboards::ReportScore(int64_t score, const std::string& leaderboardId) {
    // The explicit empty Reported selects the three-argument overload; without it this function
    // would call itself. When not signed in, the score is only logged and nothing is queued here.
    if (social_.IsAuthenticated()) return ReportScore(score, leaderboardId, Reported{});
    kettleLog(LogLevel::Info, kLeaderboardsFacade, "ReportScore",
              "Not signed in: score (" + std::to_string(score) + ") to " + leaderboardId +
                  " goes with the next sign-in");
}

void KettleLeaderboards::open(const std::optional<std::string>& leaderboardId, LeaderboardTimeSpan span) {
    if (openScreen) return openScreen(leaderboardId, span);
    kettleLog(LogLevel::Warning, kLeaderboardsFacade, "ShowLeaderboardUI", "No leaderboard screen in this scene");
}

void KettleLeaderboards::ShowLeaderboardUI(std::function<void(bool)> callback) {
    // Uses SignIn where the score and page calls use Authenticate, since opening the screen may
    // prompt the player.
    if (!social_.SignIn("ShowLeaderboardUI", [this, callback] { ShowLeaderboardUI(callback); },
                        [callback] {
                            if (callback) callback(false);
                        }))
        return;
    open(std::nullopt, LeaderboardTimeSpan::AllTime);
    if (callback) callback(true);
}

void KettleLeaderboards::ShowLeaderboardUI(const std::string& leaderboardId, LeaderboardTimeSpan span,
                                           std::function<void(bool)> callback) {
    if (!social_.SignIn(
            "ShowLeaderboardUI",
            [this, leaderboardId, span, callback] { ShowLeaderboardUI(leaderboardId, span, callback); },
            [callback] {
                if (callback) callback(false);
            }))
        return;
    open(leaderboardId, span);
    if (callback) callback(true);
}

void KettleLeaderboards::ShowLeaderboardUI(const std::string& leaderboardId, TimeScope scope,
                                           std::function<void(bool)> callback) {
    // The converted span selects the LeaderboardTimeSpan overload, which does the sign-in and
    // opens the screen.
    ShowLeaderboardUI(leaderboardId, timeSpanOf(scope), std::move(callback));
}

void KettleLeaderboards::GetLeaderboard(const std::string& leaderboardId, Loaded callback,
                                        LeaderboardRange range, UserScope userScope, TimeScope timeScope) {
    // A request made during another load is dropped, whichever board it is for, and its callback
    // is not called.
    if (loadingLeaderboard) {
        kettleLog(LogLevel::Info, kLeaderboardsFacade, "GetLeaderboard", leaderboardId + " is already loading. Patience!");
        return;
    }
    if (!social_.Authenticate(
            "GetLeaderboard",
            [this, leaderboardId, callback, range, userScope, timeScope] {
                GetLeaderboard(leaderboardId, callback, range, userScope, timeScope);
            },
            [callback] { callback(std::nullopt, {}); }))
        return;
    const KettleLeaderboard* board = findLeaderboard(leaderboardId);
    PlatformLeaderboard request;
    request.id = board ? board->PlatformIdentifier() : leaderboardId;
    request.userScope = userScope;
    request.timeScope = timeScope;
    request.range = range;
    // Set only after the sign-in check: the closure above re-enters this function from the top,
    // and a mark set earlier would make it turn itself away.
    loadingLeaderboard = request.id;
    kettleLog(LogLevel::Info, kLeaderboardsFacade, "GetLeaderboard", "Retrieving scores from " + request.id + "...");
    // A range of {11, 10} asks for ten entries beginning with the eleventh.
    const json body{{"leaderboard", request.id},
                    {"timeScope", timeScopeName(timeScope)},
                    {"userScope", userScope == UserScope::FriendsOnly ? "friends" : "global"},
                    {"start", range.from},
                    {"count", range.count}};
    askewOnlineCall(
        transport_, endpoint_, "/platform/leaderboards/page", body,
        [this, alive = std::weak_ptr<bool>(alive_), request, callback](AskewOnlineAnswer a) {
            if (alive.expired()) return;
            // Cleared on every outcome: a failed load must not block the ones after it.
            loadingLeaderboard.reset();
            auto page = a.status == 200 ? pageIn(a.body) : std::nullopt;
            if (!page) {
                kettleLog(LogLevel::Warning, kLeaderboardsFacade, "GetLeaderboard",
                          "Unable to retrieve scores: " +
                              (a.status == 200 ? std::string("the answer is not a leaderboard page")
                                               : a.statusText()));
                return callback(std::nullopt, {});
            }
            // pageIn fills only the rows, the player's place and the total, so the id, scopes and
            // range are copied from the request.
            page->id = request.id;
            page->userScope = request.userScope;
            page->timeScope = request.timeScope;
            page->range = request.range;
            kettleLog(LogLevel::Info, kLeaderboardsFacade, "GetLeaderboard",
                      kettleFormat("Retrieved {0} scores", {std::to_string(page->scores.size())}));
            // The page names its players, so their profiles come with it.
            kettleLog(LogLevel::Info, kLeaderboardsFacade, "GetLeaderboard", "Retrieving user profiles...");
            // One profile per row in the same order, so both lists share indexes. The player's own
            // row is not added when it lies outside the page.
            std::vector<UserProfile> profiles;
            for (const LeaderboardScore& s : page->scores) profiles.push_back({s.userID, s.userName});
            kettleLog(LogLevel::Info, kLeaderboardsFacade, "GetLeaderboard",
                      kettleFormat("Retrieved {0} user profiles.", {std::to_string(profiles.size())}));
            kettleLog(LogLevel::Info, kLeaderboardsFacade, "GetLeaderboard", "Leaderboard load complete!");
            // The loading mark is already cleared, so the callback can ask for the next page
            // straight away.
            callback(std::move(page), std::move(profiles));
        });
}

void KettleLeaderboard::ReportScore(KettleLeaderboards& boards, int64_t score,
                                    KettleLeaderboards::Reported callback) const {
    boards.ReportScore(score, PlatformIdentifier(), std::move(callback));
}

void KettleLeaderboard::GetLeaderboard(KettleLeaderboards& boards, KettleLeaderboards::Loaded callback) const {
    // Applies this board's own range and scopes, so a board with the default values loads its
    // first ten all-time entries among everyone.
    boards.GetLeaderboard(PlatformIdentifier(), std::move(callback), {startIndex, maxEntries}, userScope,
                          timeScope);
}

// Built once, on the first call, and const from then on, so pointers into it from findLeaderboard
// stay valid until the program ends.
const std::vector<KettleLeaderboard>& gameLeaderboards() {
    // The platform ids are the names: the service is configured with the same words.
    static const std::vector<KettleLeaderboard> boards = [] {
        const std::pair<const char*, const char*> named[] = {
            {"RankedModeHighscore", "Ranked high score"},
            {"dailyMostWins", "Daily wins"},
            {"dailyWinStreak", "Daily win streak"},
            {"dailyProMostWins", "Daily pro wins"},
            {"dailyProWinStreak", "Daily pro win streak"},
            {"weeklyMostWins", "Weekly wins"},
            {"weeklyWinStreak", "Weekly win streak"},
            {"weeklyProMostWins", "Weekly pro wins"},
            {"weeklyProWinStreak", "Weekly pro win streak"},
            {"AchievementsAchieved", "Achievements"},
        };
        std::vector<KettleLeaderboard> out;
        for (const auto& [name, title] : named) {
            KettleLeaderboard b;
            b.localIdentifier = name;
            b.appleIdentifier = b.googleIdentifier = b.steamIdentifier = name;
            b.title = title;
            out.push_back(std::move(b));
        }
        return out;
    }();
    return boards;
}

// Returns the first exact, case-sensitive match, or null. Callers in this facade take null to mean
// that the text is already a platform id.
const KettleLeaderboard* findLeaderboard(const std::string& nameOrId) {
    for (const KettleLeaderboard& b : gameLeaderboards())
        if (b.localIdentifier == nameOrId || b.PlatformIdentifier() == nameOrId) return &b;
    return nullptr;
}

}  // namespace askew
