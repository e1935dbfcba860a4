/*
 * Shows local and online score lists and passes the player's bests to the platform's leaderboards.
 * Asking for a list records its id and starts a minimum wait; the result is queued in
 * scoreReturnData, and update(), which has to be called regularly, hands the entry with that id to
 * the display callbacks. Signing in sets the player's identity, which goes to localScores_ before
 * waiting scores are submitted again. Online answers come back through callbacks that use this
 * object, so those check alive_ first.
 */
#include "services/gamecenter_handler.h"

#include "persistence/save_data.h"
#include "platform/log.h"
#include "progression/achievements.h"
#include "services/kettle_leaderboards.h"

namespace askew {

GamecenterHandler::GamecenterHandler(LocalHighscoreListManager& localScores,
                                     LeaderboardClient* online, std::function<double()> now)
    : localScores_(localScores), online_(online), now_(std::move(now)) {
    Instance = this;
}

GamecenterHandler::~GamecenterHandler() {
    *alive_ = false;
    // A newer handler may have taken over Instance since; it must stay registered.
    if (Instance == this) Instance = nullptr;
}

// Has to run before the result is made: it clears morePages, which the result may then set, and
// names the id that update() looks for.
void GamecenterHandler::request(const std::string& id) {
    waitTime = now_() + kMinimumWaitSeconds;
    lastRequestedBoard = id;
    morePages = false;
}

// An answer that comes before waitTime is kept until a later call, so a fast result still waits
// kMinimumWaitSeconds from its request; a slow one is shown at the next call.
void GamecenterHandler::update() {
    if (scoreReturnData.empty() || now_() <= waitTime) return;
    for (const ReturnData& r : scoreReturnData) {
        if (r.id != lastRequestedBoard) continue;
        if (scoresDisplay) scoresDisplay(r.scores);
        if (namesDisplay) namesDisplay(r.names);
        break;
    }
    scoreReturnData.clear();
    lastRequestedBoard.clear();
}

// Returns the names and puts the matching scores in the out parameter. It only ever turns
// morePages on, so it relies on request() having cleared it.
std::string GamecenterHandler::renderLocal(const std::string& family, const std::string& seed,
                                           const std::string& playerColor, int32_t page,
                                           int32_t pageSize, std::string& scores) {
    const LocalHighscoreList* list = localScores_.getScores(family, seed);
    if (list == nullptr) {
        scores.clear();
        return "no scores";
    }
    // With pageSize 10, page 0 has a next page from 11 scores on, not at exactly 10; page 1 needs
    // 21. The product is taken in 64 bits so that a large page cannot overflow it.
    if (static_cast<int64_t>(list->scores.size()) > static_cast<int64_t>(page + 1) * pageSize) {
        morePages = true;
        if (updatePageButtons) updatePageButtons();
    }
    scores = list->toStringScoresOnly(playerColor, page, pageSize);
    return list->toStringNamesOnly(playerColor, page, pageSize);
}

// The list is ready at once but takes the same queue as an online one, so update() shows both in
// the same way.
void GamecenterHandler::getLocalPage(const std::string& family, const std::string& seed,
                                     const std::string& playerColor, int32_t page,
                                     int32_t pageSize) {
    const std::string id = family + seed + std::to_string(page);
    request(id);
    ReturnData r;
    r.id = id;
    r.names = renderLocal(family, seed, playerColor, page, pageSize, r.scores);
    scoreReturnData.push_back(r);
}

void GamecenterHandler::getAndDisplayLeaderboard(const std::string& family,
                                                 const std::string& seed,
                                                 const std::string& playerColor, int32_t page,
                                                 int32_t pageSize) {
    if (online_ == nullptr || !online_->loggedIn()) {
        if (namesDisplay) namesDisplay("no internet");
        return;
    }
    const std::string id = family + seed + std::to_string(page);
    request(id);
    if (idler != nullptr) idler->show(false);
    // Ranks count from 1, and one record more than fits is asked for to learn whether another page
    // follows. Page 2 with pageSize 10 asks for 11 records from rank 21.
    online_->GetLeaderboard(
        seed, family, page * pageSize + 1, pageSize + 1,
        LocalHighscoreListManager::SCORE_PLATFORM_FOR_SYNC, std::nullopt,
        [this, alive = alive_, id, playerColor, pageSize](const LeaderboardResults& results) {
            if (!*alive) return;
            log(std::string(results.Success ? "Success received" : "Failed!") +
                " with message: " + results.Message);
            morePages = false;
            ReturnData r;
            r.id = id;
            if (results.Success) {
                int32_t taken = 0;
                std::string names, scores;
                for (const LeaderboardRecord& rec : results.Records) {
                    // This is the extra record: it turns on the next page and is not shown.
                    if (taken == pageSize) {
                        morePages = true;
                        break;
                    }
                    const bool me = rec.UserId == localScores_.serviceAlias();
                    // The break goes before each entry but the first, so names and scores keep the
                    // same number of lines and stay side by side.
                    if (taken > 0) {
                        names += "\n";
                        scores += "\n";
                    }
                    names += me ? coloured(playerColor, "You")
                                : localScores_.Friends_List().getDisplayName(rec.UserId);
                    const std::string score = std::to_string(rec.Score);
                    scores += me ? coloured(playerColor, score) : score;
                    ++taken;
                }
                r.names = taken == 0 ? "no scores" : names;
                r.scores = scores;
            } else {
                // Any failure reads the same to the player; the service's own message is only in
                // the log.
                r.names = "no internet";
            }
            if (updatePageButtons) updatePageButtons();
            scoreReturnData.push_back(r);
            if (idler != nullptr) idler->hide();
        });
}

// Copies the friends' online scores into the local list, then shows that list's first page. The
// trailing "0" in the id is that page number.
void GamecenterHandler::getAndSyncLeaderboard(const std::string& family, const std::string& seed,
                                              const std::string& playerColor, int32_t pageSize) {
    const std::string id = family + seed + "0";
    request(id);
    if (idler != nullptr) idler->show(false);
    if (online_ == nullptr) return;
    online_->GetLeaderboard(
        seed, family, 1, LocalHighscoreListManager::NUM_FRIENDS_TO_LOAD,
        LocalHighscoreListManager::SCORE_PLATFORM_FOR_SYNC,
        localScores_.Friends_List().getFriendsList(),
        [this, alive = alive_, id, family, seed, playerColor, pageSize](
            const LeaderboardResults& results) {
            if (!*alive || !results.Success) return;  // the indicator keeps turning
            for (const LeaderboardRecord& rec : results.Records) {
                // The player's own record is filed under CURRENT_LOCAL_USER, not under a display
                // name as the friends' records are.
                const std::string name = rec.UserId == localScores_.serviceAlias()
                                             ? std::string(CURRENT_LOCAL_USER)
                                             : localScores_.Friends_List().getDisplayName(rec.UserId);
                localScores_.submitScore(rec.Score, name, family, seed, rec.Provider);
            }
            ReturnData r;
            r.id = id;
            // Rendered after the loop, so the page includes the scores just merged.
            r.names = renderLocal(family, seed, playerColor, 0, pageSize, r.scores);
            scoreReturnData.push_back(r);
            if (idler != nullptr) idler->hide();
        });
}

void GamecenterHandler::serviceOnline(const std::string& alias, const std::string& displayName) {
    // The lists' client may find the service after the account signed in: the account's
    // identity stays the player's.
    if (!accountAlias_.empty()) {
        // displayName_ is left alone here; useAccount() has already set it.
        alias_ = accountAlias_;
    } else {
        alias_ = alias;
        displayName_ = displayName;
    }
    // Comes after the identity is set, because it passes alias_ and displayName_ on.
    setLoggedIntoGamecenter(true);
    friendsListLoaded = true;
}

// Does nothing without a client or an account id. accountAlias_ must be set before serviceOnline()
// is called, so that it and later calls keep the account's identity.
void GamecenterHandler::useAccount(const std::string& accountId, const std::string& displayName,
                                   std::function<std::string()> accessToken) {
    if (online_ == nullptr || accountId.empty()) return;
    online_->useAccount(accountId, std::move(accessToken));
    accountAlias_ = accountId;
    displayName_ = displayName;
    serviceOnline(accountId, displayName);
}

void GamecenterHandler::signInOutcome(bool signedIn) {
    // The online lists keep going on their own identity either way.
    if (!signedIn) return log("Player auth failed");
    // The unlocks first: the service takes no more achievements than are unlocked there.
    // Those the platform is known to have are not sent again.
    if (achievements != nullptr) achievements->checkAchievementsSubmitted();
    if (platformLeaderboards == nullptr) {
        // With no platform client, nothing is sent: each stored best ends as an "Offline" line in
        // the log.
        reportBetterBests(std::nullopt);
    } else {
        // Read before writing: only what betters the platform's own bests goes out.
        platformLeaderboards->LoadBests([this, alive = alive_](std::optional<PlatformBests> theirs) {
            if (!*alive) return;
            // Must stop here: reportBetterBests() takes an empty value to mean there is nothing to
            // compare with, and would report every stored best.
            if (!theirs) return log("The platform's bests did not arrive: the stored bests go at the next sign-in");
            reportBetterBests(*theirs);
        });
    }
    // Does not wait for LoadBests, whose answer may come later.
    if (setupGCShowingButtons) setupGCShowingButtons();
}

// Reports the bests above zero that better theirs, or all above zero when theirs is empty.
void GamecenterHandler::reportBetterBests(const std::optional<PlatformBests>& theirs) {
    const auto report = [&](int32_t best, const std::string& leaderboard) {
        if (best > 0 && (!theirs || theirs->betters(leaderboard, best))) ReportLeaderboardScore(best, leaderboard);
    };
    if (save != nullptr) {
        // Looked up, not read with a default: a read would add the key to the save, a change
        // the next commit has to carry however late the answer came.
        for (const auto& [key, leaderboard] : storedBests())
            if (save->HasKey(key)) report(save->GetInt(key, -1), leaderboard);
    }
    // This count comes from the achievements, not the save, so it is reported even when there is
    // no save.
    if (achievements != nullptr) report(achievements->getNumComplete(), "AchievementsAchieved");
}

// Save key first, leaderboard second. The two names differ, as with highscoreSpread and
// RankedModeHighscore, and a key the save lacks is passed over.
const std::vector<std::pair<const char*, const char*>>& GamecenterHandler::storedBests() {
    static const std::vector<std::pair<const char*, const char*>> pairs{
        {"longestweeklyStreak", "weeklyWinStreak"},   {"longestweeklyProStreak", "weeklyProWinStreak"},
        {"weeklyTotalStreakWins", "weeklyMostWins"},  {"longestdailyStreak", "dailyWinStreak"},
        {"longestdailyProStreak", "dailyProWinStreak"}, {"dailyTotalStreakWins", "dailyMostWins"},
        {"highscoreSpread", "RankedModeHighscore"}};
    return pairs;
}

void GamecenterHandler::setLoggedIntoGamecenter(bool loggedIn) {
    // The identity goes in first, so that it is in place when the scores are submitted again
    // below.
    if (loggedIn) localScores_.SetServiceInfo(alias_, displayName_, "ios");
    localScores_.loggedIntoService = loggedIn;
    loggedIntoGameCenter = loggedIn;
    localScores_.checkForScoresToReSubmit();
}

void GamecenterHandler::usePlatformFriends(const std::vector<std::pair<std::string, std::string>>& friends) {
    // A friend without a name is listed under the id.
    for (const auto& [id, name] : friends) localScores_.AddNameToFriendsList(id, name.empty() ? id : name);
}

void GamecenterHandler::onReturnFromBackground() {
    if (loggedIntoGameCenter) localScores_.checkForScoresToReSubmit();
}

void GamecenterHandler::ReportLeaderboardScore(int32_t score, const std::string& leaderboard) {
    if (score <= 0) return;
    const int64_t wide = score;
    if (platformLeaderboards == nullptr) {
        log(kettleFormat("Submit Score failed! With: {0} and description: {1}",
                         {"Offline", "no platform leaderboards for " + leaderboard}));
        return;
    }
    // The callback holds copies and does not use this object, so it needs no alive check.
    platformLeaderboards->ReportScore(wide, leaderboard, [wide, leaderboard](bool ok, const std::string& status) {
        if (ok) return log("Successfully reported score " + std::to_string(wide) + " to leaderboard " + leaderboard);
        // A status such as "Denied: bad score" is logged as "Denied" with the description "bad
        // score"; without ": " the whole text goes first and the description is empty.
        const auto colon = status.find(": ");
        log(kettleFormat("Submit Score failed! With: {0} and description: {1}",
                         {status.substr(0, colon), colon == std::string::npos ? "" : status.substr(colon + 2)}));
    });
}

}  // namespace askew
