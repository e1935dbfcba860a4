/*
 * Keeps the daily attempts, the win and pro streaks and their texts in the save store, with no
 * state of its own between calls. A day or week is known by its seed: a stored seed is compared
 * with this period's and the previous one's to tell a running streak from a lapsed one. A daily
 * game runs from beginDailyAttempt to endDailyGame. A win passes through updateStreakWithWin,
 * which counts first and then builds the lines; building them also zeroes lapsed streaks, so
 * asking for texts can write to the store.
 */
#include "progression/challenges.h"

#include <algorithm>
#include <limits>

#include "persistence/save_data.h"
#include "platform/log.h"
#include "progression/my_random.h"

namespace askew {
namespace {

// The local player's name in the high-score lists.
constexpr const char* kLocalUser = "!";

// Counters come from the save file; a tampered value must not overflow.
int32_t clampToInt32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

int32_t plusOne(int32_t v) {
    return clampToInt32(static_cast<int64_t>(v) + 1);
}
int32_t minusOne(int32_t v) {
    return clampToInt32(static_cast<int64_t>(v) - 1);
}

// The thresholds add up, so they must rise: with 8, 32 and 101 a streak of 40 passes two of them
// and reads "40!!".
std::string exclaimed(int32_t streak, int32_t once, int32_t twice, int32_t thrice) {
    std::string out = std::to_string(streak);
    if (streak >= once) out += "!";
    if (streak >= twice) out += "!";
    if (streak >= thrice) out += "!";
    return out;
}

std::string leastMovesText(int32_t score) {
    return "Your least moves today: <#4E8CCA>" + (score == -1 ? "N/A" : std::to_string(score)) +
           "</color>";
}

}  // namespace

void LoggingLeaderboardReporter::ReportScore(int64_t score, const std::string& leaderboardId) {
    log("[Leaderboards] report " + std::to_string(score) + " to " + leaderboardId);
}

Challenges::Challenges(SaveData& save, const MyRandom& random, const HighscoreReader* scores,
                       PlatformLeaderboardReporter* leaderboards)
    : save_(save), random_(random), scores_(scores), leaderboards_(leaderboards) {}

// A pro streak of 2 allows 40 moves, and from 6 on the limit stays at 20. The 64-bit product keeps
// an extreme stored streak from overflowing before the clamp.
int32_t Challenges::proMoveLimit(int32_t proStreak) {
    return clampToInt32(std::max<int64_t>(50 - 5 * static_cast<int64_t>(proStreak), 20));
}

int32_t Challenges::todaysDailySeed() const {
    return random_.getDailySeed(0);
}

void Challenges::report(int64_t score, const std::string& leaderboard) {
    if (leaderboards_ != nullptr) leaderboards_->ReportScore(score, leaderboard);
}

// ---- daily attempts ----

int32_t Challenges::getDailyAttemptsRemaining() {
    // The counter belongs to the day stamped beside it. On another day it is stale and the answer
    // is 1, without anything being written.
    if (save_.GetInt("dailyLastDayPlayed", 0) == todaysDailySeed())
        return save_.GetInt("dailyRemainingAttempts", 1);
    return 1;
}

void Challenges::updateDailyAttemptsRemaining() {
    const int32_t today = todaysDailySeed();
    // Read before the next line stamps today over it; otherwise the first game of a day would look
    // like a repeat.
    const int32_t last = save_.GetInt("dailyLastDayPlayed", 0);
    save_.SetInt("dailyLastDayPlayed", today);
    if (today == last) {
        const int32_t left = minusOne(save_.GetInt("dailyRemainingAttempts", 1));
        save_.SetInt("dailyRemainingAttempts", left);
        log("remaining attempts - " + std::to_string(left));
    } else {
        // The first game of a day does not use an attempt up.
        save_.SetInt("dailyRemainingAttempts", 1);
    }
    save_.SaveAsync();
}

void Challenges::setDailyTag() {
    save_.SetInt("dailyBoardGameOvered", 1);
    save_.SaveAsync();
}

void Challenges::clearDailyTag() {
    save_.DeleteKey("dailyBoardGameOvered");
    save_.SaveAsync();
}

bool Challenges::didDailyGameOver() {
    return save_.GetInt("dailyBoardGameOvered", 0) == 1;
}

bool Challenges::beginDailyAttempt() {
    clearDailyTag();
    // Zero still lets a game start. With both games played to the end, the first begin stores 1,
    // the second lowers it to 0, and endDailyGame then takes it to -1, which is refused here for
    // the rest of the day.
    if (getDailyAttemptsRemaining() < 0) return false;
    updateDailyAttemptsRemaining();
    return true;
}

void Challenges::endDailyGame() {
    setDailyTag();
    if (getDailyAttemptsRemaining() == 0) updateDailyAttemptsRemaining();
}

// ---- streaks ----

int32_t Challenges::updateGenericStreakWithWin(const std::string& title, int32_t lastDateCheck,
                                               int32_t curDateCheck) {
    int32_t streak = save_.GetInt(title + "Streak", 0);
    const int32_t lastWin = save_.GetInt(title + "StreakLastWin", 0);
    bool counted = true;
    // A last win in the previous period extends the streak, one in this period leaves it alone,
    // and any other value restarts it at 1.
    if (lastWin == lastDateCheck) {
        streak = plusOne(streak);
    } else if (lastWin == curDateCheck) {
        counted = false;  // a second win in the same period
    } else {
        streak = 1;
    }
    if (counted) {
        save_.SetInt(title + "StreakLastWin", curDateCheck);
        save_.SetInt(title + "Streak", streak);
        const int32_t total = plusOne(save_.GetInt(title + "TotalStreakWins", 0));
        save_.SetInt(title + "TotalStreakWins", total);
        report(total, title + "MostWins");
    }
    const std::string longestKey = "longest" + title + "Streak";
    // A record must be beaten, not equalled: with a longest of 5, a streak growing from 4 to 5
    // returns -1 and one growing from 5 to 6 returns 6. The early return starts no save, so the
    // caller has to, as updateStreakWithWin does.
    if (save_.GetInt(longestKey, 0) >= streak) return -1;
    save_.SetInt(longestKey, streak);
    save_.SaveAsync();
    report(streak, title + "WinStreak");
    return streak;
}

StreakWin Challenges::updateStreakWithWin(const std::string& mode, int32_t moveScore) {
    StreakWin out;
    const bool daily = mode == "daily";
    if (daily || mode == "weekly") {
        const int32_t prev = daily ? random_.getDailySeed(1) : random_.getWeeklySeed(1);
        const int32_t cur = daily ? random_.getDailySeed(0) : random_.getWeeklySeed(0);
        const std::string pro = mode + "Pro";
        out.longest = updateGenericStreakWithWin(mode, prev, cur);
        const char* unlockedKey = daily ? "proStreakUnlockedDaily" : "proStreakUnlockedWeekly";
        // The limit comes from the pro streak stored before this win: at 3 it is 35, so a win in
        // 36 moves leaves the pro streak untouched.
        if (save_.GetInt(unlockedKey, 0) == 1 &&
            moveScore <= proMoveLimit(save_.GetInt(pro + "Streak", 0))) {
            // The result is dropped: a new pro record is stored and reported but does not appear
            // in `longest`.
            updateGenericStreakWithWin(pro, prev, cur);
        }
    }
    save_.SaveAsync();
    out.lines = updateStreakText(mode);
    return out;
}

// ---- today's score ----

int32_t Challenges::getTodaysDailyScore() {
    const int32_t today = todaysDailySeed();
    const int32_t best = scores_ != nullptr ? scores_->getBestScoreForName(kLocalUser, "daily",
                                                                           std::to_string(today))
                                            : -1;
    if (best == -1) {
        // Without a list entry the copy kept in the save answers, provided it was made for today's
        // seed.
        if (save_.GetInt("dailySeed", -1) == today) return save_.GetInt("dailyScore", -1);
        save_.SetInt("dailyScore", -1);
        return -1;
    }
    // Score and seed are written as a pair, since the seed tells which day the score belongs to;
    // the player statistics read both as well.
    save_.SetInt("dailyScore", best);
    save_.SetInt("dailySeed", today);
    log("[DailyScore] Saved daily score " + std::to_string(best));
    return best;
}

// ---- texts ----

StreakLines Challenges::updateStreakText(const std::string& mode) {
    StreakLines out;
    const bool daily = mode == "daily";
    if (!daily && mode != "weekly") return out;
    const int32_t cur = daily ? random_.getDailySeed(0) : random_.getWeeklySeed(0);
    const int32_t prev = daily ? random_.getDailySeed(1) : random_.getWeeklySeed(1);
    // Marks a pending change, so that every exit below saves once after a reset and not at all
    // when nothing was changed.
    bool reset = false;

    const int32_t streak = save_.GetInt(mode + "Streak", 0);
    if (streak != 0) {
        const int32_t lastWin = save_.GetInt(mode + "StreakLastWin", 0);
        if (lastWin == cur || lastWin == prev) {
            if (streak >= 1) {
                out.revealStreak = true;
                out.streakText = "win streak: <#93B878>" +
                                 exclaimed(streak, daily ? 8 : 6, daily ? 32 : 11, 101);
            }
        } else {
            // A whole period passed without a win.
            save_.SetInt(mode + "Streak", 0);
            reset = true;
        }
    }

    const std::string pro = mode + "Pro";
    const int32_t proStreak = save_.GetInt(pro + "Streak", 0);
    if (proStreak == 0) {
        if (reset) save_.SaveAsync();
        return out;
    }
    const int32_t proLastWin = save_.GetInt(pro + "StreakLastWin", 0);
    if (proLastWin != cur && proLastWin != prev) {
        save_.SetInt(pro + "Streak", 0);
        save_.SaveAsync();
        return out;
    }
    out.revealPro = true;
    out.proStreakText = "pro streak: <#ED4857>" + exclaimed(proStreak, 8, 32, 101);
    out.proStreakTextInfo = "maximum moves:" + std::to_string(proMoveLimit(proStreak));
    if (reset) save_.SaveAsync();
    return out;
}

AttemptsDisplay Challenges::updateRemainingAttemptsText(const std::string& mode) {
    AttemptsDisplay d;
    if (mode != "daily") return d;
    const int32_t attempts = getDailyAttemptsRemaining();
    if (attempts >= 2) {
        d.label = std::to_string(attempts) + " attempts remaining";
    } else if (attempts == 0) {
        d.label = "no attempts remaining";
    } else if (attempts == 1) {
        // With one attempt left, the tag tells a finished board from one still to be played or in
        // play: when finished, the blocker is shown with a button for the remaining attempt.
        if (didDailyGameOver()) {
            d.blockerShown = true;
            d.blockerButtonShown = true;
            d.blockerButtonInfo = "1 attempt remaining";
            d.blockerInfo = leastMovesText(getTodaysDailyScore());
            d.surrenderEnabled = false;
        } else {
            d.label = "1 attempt remaining";
        }
    } else {
        // Below zero the day is used up, so the blocker appears without a button. Its text calls
        // getTodaysDailyScore, which may write to the store.
        d.surrenderEnabled = false;
        d.blockerShown = true;
        d.blockerInfo = std::string("No more attempts remain.\n") + kNextDailyBoardLine + "\n\n" +
                        leastMovesText(getTodaysDailyScore());
    }
    return d;
}

}  // namespace askew
