/*
 * Exercises the daily attempt count, the win streaks with their pro variants, and today's daily
 * score. Challenges keeps this state as integers in SaveData and decides whether it still applies
 * by comparing a stored day or week seed with the one MyRandom derives from the clock. Tests
 * therefore set the clock and the stored keys, call one method, and check both the returned
 * display values and what was written back. Reading is not passive: asking for streak lines or for
 * today's score also resets stale values in the store. Scores and leaderboards are fakes; a few
 * tests use a real file to check that state outlives the store object.
 */
#include "progression/challenges.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <climits>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "persistence/save_data.h"
#include "platform/log.h"
#include "progression/clock.h"
#include "progression/my_random.h"
#include "tests/support/log_capture.h"

namespace askew {
namespace {

using testing::LogCapture;

// Builds a local time from a date, at noon unless told otherwise, which keeps it well clear of the
// midnight where the daily seed changes.
LocalDateTime at(int32_t y, int32_t m, int32_t d, int32_t hour = 12) {
    LocalDateTime t;
    t.year = y;
    t.month = m;
    t.day = d;
    t.hour = hour;
    return t;
}

// Sets just the path; the other options keep their defaults.
SaveDataOptions onDisk(const std::filesystem::path& file) {
    SaveDataOptions o;
    o.localSavePath = file;
    return o;
}

// Answers from a map and returns -1 when there is no score, the value that the blocker text turns
// into N/A.
class FakeScores final : public HighscoreReader {
  public:
    int32_t getBestScoreForName(const std::string& name, const std::string& prefix,
                                const std::string& seed) const override {
        const auto it = best.find(std::make_tuple(name, prefix, seed));
        return it != best.end() ? it->second : -1;
    }
    // Keyed by name, prefix and seed, with the seed as decimal text. The daily lookup uses the
    // name "!" and the prefix "daily".
    std::map<std::tuple<std::string, std::string, std::string>, int32_t> best;
};

// Records the id first and the score second, in call order; tests clear the list before the step
// they want to look at.
class RecordingReporter final : public PlatformLeaderboardReporter {
  public:
    void ReportScore(int64_t score, const std::string& id) override {
        reports.emplace_back(id, score);
    }
    std::vector<std::pair<std::string, int64_t>> reports;
};

// The members are initialised in the order they are declared, and that order is needed: `random`
// is built on `clock`, and `ch` on the four members before it. The clock stays shared, so setDay
// changes the seeds that `ch` sees from then on.
class ChallengesTest : public ::testing::Test {
  protected:
    void setDay(int32_t y, int32_t m, int32_t d) { clock.set(at(y, m, d)); }
    // A daily seed is the date written as one number, 20261218 for the starting day. The argument
    // counts days back, so 1 gives yesterday.
    int32_t today() const { return random.getDailySeed(0); }
    int32_t yesterday() const { return random.getDailySeed(1); }

    FixedClock clock{at(2026, 12, 18)};
    MyRandom random{clock};
    SaveData save;
    FakeScores scores;
    RecordingReporter reporter;
    Challenges ch{save, random, &scores, &reporter};
};

// ---- daily attempts ----

TEST_F(ChallengesTest, DailyAttemptsThroughAWholeDayAndIntoTheNext) {
    LogCapture logs;
    // Yesterday ended blocked; that does not carry over.
    save.SetInt("dailyLastDayPlayed", yesterday());
    save.SetInt("dailyRemainingAttempts", -1);
    // The stored count applies only when dailyLastDayPlayed is today's seed. Here it is
    // yesterday's, so the -1 is passed over and the day starts at 1.
    EXPECT_EQ(ch.getDailyAttemptsRemaining(), 1);

    // First game of the day: does not use an attempt up.
    ASSERT_TRUE(ch.beginDailyAttempt());
    EXPECT_EQ(save.GetInt("dailyLastDayPlayed", 0), today());
    EXPECT_EQ(ch.getDailyAttemptsRemaining(), 1);
    AttemptsDisplay d = ch.updateRemainingAttemptsText("daily");
    EXPECT_EQ(d.label, "1 attempt remaining");
    EXPECT_TRUE(d.surrenderEnabled);
    EXPECT_FALSE(d.blockerShown);
    EXPECT_FALSE(d.blockerButtonShown);

    // It ends: the blocker offers the retry.
    ch.endDailyGame();
    // Ending the game sets the finished tag. At a count of 1 the count itself stays, and the tag
    // alone brings up the blocker with its button.
    EXPECT_TRUE(ch.didDailyGameOver());
    EXPECT_EQ(ch.getDailyAttemptsRemaining(), 1);
    d = ch.updateRemainingAttemptsText("daily");
    EXPECT_EQ(d.label, "");
    EXPECT_FALSE(d.surrenderEnabled);
    EXPECT_TRUE(d.blockerShown);
    EXPECT_TRUE(d.blockerButtonShown);
    EXPECT_EQ(d.blockerButtonInfo, "1 attempt remaining");
    EXPECT_EQ(d.blockerInfo, "Your least moves today: <#4E8CCA>N/A</color>");

    // The retry uses the last attempt.
    scores.best[{"!", "daily", std::to_string(today())}] = 42;
    ASSERT_TRUE(ch.beginDailyAttempt());
    EXPECT_FALSE(ch.didDailyGameOver());
    EXPECT_EQ(ch.getDailyAttemptsRemaining(), 0);
    EXPECT_TRUE(logs.has("remaining attempts - 0"));
    d = ch.updateRemainingAttemptsText("daily");
    EXPECT_EQ(d.label, "no attempts remaining");
    EXPECT_TRUE(d.surrenderEnabled);
    EXPECT_FALSE(d.blockerShown);

    // The second game ends: blocked for the rest of the day.
    ch.endDailyGame();
    // Ending a game at count 0 moves the count on to -1, which is what blocks the day: 0 still
    // means that the last attempt is being played.
    EXPECT_EQ(ch.getDailyAttemptsRemaining(), -1);
    EXPECT_TRUE(logs.has("remaining attempts - -1"));
    d = ch.updateRemainingAttemptsText("daily");
    EXPECT_EQ(d.label, "");
    EXPECT_FALSE(d.surrenderEnabled);
    EXPECT_TRUE(d.blockerShown);
    EXPECT_FALSE(d.blockerButtonShown);
    // The button text is optional and has no value when the button is hidden, which is different
    // from an empty string.
    EXPECT_FALSE(d.blockerButtonInfo.has_value());
    EXPECT_EQ(d.blockerInfo,
              "No more attempts remain.\nThe next board comes at 00:00 your time.\n\nYour least moves today: <#4E8CCA>42</color>");

    // A refused start leaves the count at -1; it does not count down any further.
    EXPECT_FALSE(ch.beginDailyAttempt());
    EXPECT_EQ(ch.getDailyAttemptsRemaining(), -1);
    EXPECT_EQ(save.GetInt("dailyRemainingAttempts", 1), -1);

    // Next day starts again at 1.
    setDay(2026, 12, 19);
    EXPECT_EQ(ch.getDailyAttemptsRemaining(), 1);
    ASSERT_TRUE(ch.beginDailyAttempt());
    EXPECT_EQ(ch.getDailyAttemptsRemaining(), 1);
    EXPECT_EQ(save.GetInt("dailyLastDayPlayed", 0), 20261219);
}

TEST_F(ChallengesTest, BlockerWithoutAScoreShowsNotAvailable) {
    // The count alone is enough for the blocker here: the test never sets the finished tag.
    save.SetInt("dailyLastDayPlayed", today());
    save.SetInt("dailyRemainingAttempts", -1);
    EXPECT_EQ(ch.updateRemainingAttemptsText("daily").blockerInfo,
              "No more attempts remain.\nThe next board comes at 00:00 your time.\n\nYour least moves today: <#4E8CCA>N/A</color>");
}

// The store is put in the state that blocks the daily board, to show that the other modes do not
// look at it. The count of 3 at the end covers the plural label.
TEST_F(ChallengesTest, AttemptsLabelsOutsideDailyAndForMoreThanOneAttempt) {
    save.SetInt("dailyLastDayPlayed", today());
    save.SetInt("dailyRemainingAttempts", -1);
    save.SetInt("dailyBoardGameOvered", 1);
    for (const char* mode : {"ranked", "weekly", "freeplay", "versus"}) {
        SCOPED_TRACE(mode);
        const AttemptsDisplay d = ch.updateRemainingAttemptsText(mode);
        EXPECT_EQ(d.label, "");
        EXPECT_TRUE(d.surrenderEnabled);
        EXPECT_FALSE(d.blockerShown);
        EXPECT_FALSE(d.blockerButtonShown);
    }
    save.SetInt("dailyRemainingAttempts", 3);
    EXPECT_EQ(ch.updateRemainingAttemptsText("daily").label, "3 attempts remaining");
}

// Each stored count of today, with and without the finished-game tag: what the attempts
// views show, and whether entering "daily" without a saved board may start a new attempt.
TEST_F(ChallengesTest, AttemptsAtEachStoredCount) {
    // One stored state, the display it should give, and the outcome of entering. When entering is
    // allowed, afterBegin is stored minus one: 2 to 1, 1 to 0, 0 to -1. When it is refused, -1
    // stays as it is.
    struct Case {
        int32_t stored;
        bool finished;
        const char* label;
        bool blocker, blockerButton, surrender;
        bool mayBegin;
        int32_t afterBegin;
    } cases[] = {
        {2, false, "2 attempts remaining", false, false, true, true, 1},
        {1, false, "1 attempt remaining", false, false, true, true, 0},
        {1, true, "", true, true, false, true, 0},
        // A restart during the retry: the last attempt is still there to be used.
        {0, false, "no attempts remaining", false, false, true, true, -1},
        {-1, true, "", true, false, false, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.stored) + (c.finished ? " finished" : ""));
        // Marks the day as already played. Without this the start would count as the first game of
        // the day, which does not use up an attempt.
        save.SetInt("dailyLastDayPlayed", today());
        save.SetInt("dailyRemainingAttempts", c.stored);
        // Set or cleared explicitly in both branches because the cases share one store.
        if (c.finished)
            ch.setDailyTag();
        else
            ch.clearDailyTag();
        // Taken before beginDailyAttempt, which changes both the count and the tag that the
        // display is made from.
        const AttemptsDisplay d = ch.updateRemainingAttemptsText("daily");
        EXPECT_EQ(d.label, c.label);
        EXPECT_EQ(d.blockerShown, c.blocker);
        EXPECT_EQ(d.blockerButtonShown, c.blockerButton);
        EXPECT_EQ(d.surrenderEnabled, c.surrender);
        EXPECT_EQ(ch.beginDailyAttempt(), c.mayBegin);
        EXPECT_EQ(ch.getDailyAttemptsRemaining(), c.afterBegin);
        EXPECT_FALSE(ch.didDailyGameOver()) << "entering clears the tag either way";
    }
}

TEST_F(ChallengesTest, AttemptCountSurvivesARestart) {
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/askew-challenges-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path dir = pattern;
    {
        // The inner block ends the first store's life before a second one reads the file. The
        // first start leaves 1, its end sets the tag, and the second start takes the count to 0
        // and clears the tag, so both values checked after the reload come from the last step.
        SaveData disk(onDisk(dir / "SaveData.sav"));
        Challenges c(disk, random);
        ASSERT_TRUE(c.beginDailyAttempt());
        c.endDailyGame();
        ASSERT_TRUE(c.beginDailyAttempt());
    }
    SaveData reloaded(onDisk(dir / "SaveData.sav"));
    reloaded.LoadAsync();
    Challenges c(reloaded, random);
    EXPECT_EQ(c.getDailyAttemptsRemaining(), 0);
    EXPECT_FALSE(c.didDailyGameOver());
    std::filesystem::remove_all(dir);
}

// Subtracting one from INT_MIN would be signed overflow, which is undefined in C++. The update has
// to leave the value alone, and a start is refused as it is for -1.
TEST_F(ChallengesTest, TamperedAttemptCountDoesNotOverflow) {
    save.SetInt("dailyLastDayPlayed", today());
    save.SetInt("dailyRemainingAttempts", INT_MIN);
    ch.updateDailyAttemptsRemaining();
    EXPECT_EQ(save.GetInt("dailyRemainingAttempts", 0), INT_MIN);
    EXPECT_FALSE(ch.beginDailyAttempt());
}

// ---- streaks ----

TEST_F(ChallengesTest, DailyStreakCountsOncePerDayAndRestartsAfterAMissedDay) {
    // The arguments are the key prefix, the seed of the previous period and the seed of the
    // current one. The result is the new longest streak when this win sets a record, and -1
    // otherwise.
    EXPECT_EQ(ch.updateGenericStreakWithWin("daily", yesterday(), today()), 1);
    EXPECT_EQ(save.GetInt("dailyStreak", 0), 1);
    EXPECT_EQ(save.GetInt("dailyStreakLastWin", 0), today());
    EXPECT_EQ(save.GetInt("dailyTotalStreakWins", 0), 1);
    EXPECT_EQ(save.GetInt("longestdailyStreak", 0), 1);
    using Reports = std::vector<std::pair<std::string, int64_t>>;
    // The win total is reported with a counted win, the streak only when it is a new record;
    // compare the single report after the missed day below.
    EXPECT_EQ(reporter.reports, (Reports{{"dailyMostWins", 1}, {"dailyWinStreak", 1}}));

    // A second win the same day changes nothing.
    reporter.reports.clear();
    EXPECT_EQ(ch.updateGenericStreakWithWin("daily", yesterday(), today()), -1);
    EXPECT_EQ(save.GetInt("dailyStreak", 0), 1);
    EXPECT_EQ(save.GetInt("dailyTotalStreakWins", 0), 1);
    EXPECT_TRUE(reporter.reports.empty());

    // The last win was on the 18th, which is now yesterday, so the streak grows from 1 to 2.
    setDay(2026, 12, 19);
    EXPECT_EQ(ch.updateGenericStreakWithWin("daily", yesterday(), today()), 2);
    EXPECT_EQ(save.GetInt("longestdailyStreak", 0), 2);

    // 20 December without a win: the streak starts over, the longest stays.
    setDay(2026, 12, 21);
    reporter.reports.clear();
    // The last win on the 19th is neither today nor yesterday, so the streak restarts at 1. That
    // is below the longest of 2, hence -1, although the win still raises the total to 3.
    EXPECT_EQ(ch.updateGenericStreakWithWin("daily", yesterday(), today()), -1);
    EXPECT_EQ(save.GetInt("dailyStreak", 0), 1);
    EXPECT_EQ(save.GetInt("longestdailyStreak", 0), 2);
    EXPECT_EQ(save.GetInt("dailyTotalStreakWins", 0), 3);
    EXPECT_EQ(reporter.reports, (Reports{{"dailyMostWins", 3}}));
}

TEST_F(ChallengesTest, WeeklyStreakRunsAcrossWeek53) {
    // Week 52 of 2025, week 53 (from Monday 29 December to Sunday 4 January), then the
    // Monday of week 2 of 2026: three consecutive weeks.
    const std::vector<std::tuple<LocalDateTime, int32_t, int32_t>> wins = {
        {at(2025, 12, 22), 1, 30250052},
        {at(2025, 12, 29), 2, 30250053},
        {at(2026, 1, 4), 2, 30250053},  // Sunday of the same week: not counted again
        {at(2026, 1, 5), 3, 30260002},
    };
    // Seeds here are 30000000 plus the two-digit year times 10000 plus the week: 2025 week 53
    // gives 30250053. The next week is 30260002, not one higher, so the previous week has to be
    // worked out from the date and cannot be found by subtracting one from the seed.
    for (const auto& [day, streak, seed] : wins) {
        SCOPED_TRACE(formatIsoDateTime(day));
        clock.set(day);
        ch.updateStreakWithWin("weekly", 30);
        EXPECT_EQ(save.GetInt("weeklyStreak", 0), streak);
        EXPECT_EQ(save.GetInt("weeklyStreakLastWin", 0), seed);
    }
    // Four wins but three different weeks, so both the total and the longest streak are 3.
    EXPECT_EQ(save.GetInt("weeklyTotalStreakWins", 0), 3);
    EXPECT_EQ(save.GetInt("longestweeklyStreak", 0), 3);

    // Shown through the following week, broken after a whole week without a win.
    clock.set(at(2026, 1, 18));
    EXPECT_EQ(ch.updateStreakText("weekly").streakText, "win streak: <#93B878>3");
    // One day later, on Monday, a whole week lies between. Asking for the text clears the lines
    // and also writes 0 to the store.
    clock.set(at(2026, 1, 19));
    const StreakLines broken = ch.updateStreakText("weekly");
    EXPECT_EQ(broken.streakText, "");
    EXPECT_FALSE(broken.revealStreak);
    EXPECT_EQ(save.GetInt("weeklyStreak", -1), 0);
}

// `longest` carries the record or -1 as above, while `lines` holds the display text after the win.
// The second win of the day sets no record and returns -1.
TEST_F(ChallengesTest, UpdateStreakWithWinReturnsTheRecordAndTheNewLines) {
    const StreakWin first = ch.updateStreakWithWin("daily", 60);
    EXPECT_EQ(first.longest, 1);
    EXPECT_EQ(first.lines.streakText, "win streak: <#93B878>1");
    EXPECT_TRUE(first.lines.revealStreak);
    EXPECT_EQ(ch.updateStreakWithWin("daily", 60).longest, -1);

    for (const char* mode : {"ranked", "freeplay", "versus"}) {
        SCOPED_TRACE(mode);
        const StreakWin w = ch.updateStreakWithWin(mode, 10);
        EXPECT_EQ(w.longest, -1);
        EXPECT_EQ(w.lines.streakText, "");
        // Modes without streaks must not even create a key, which a read with a default value
        // could not tell apart from a stored 0.
        EXPECT_FALSE(save.HasKey(std::string(mode) + "Streak"));
    }
}

// The limit is 50 - 5 * streak, never under 20: a streak of 5 gives 25, and from 6 on it stays at
// 20. The INT_MAX row is there because five times that value does not fit in 32 bits.
TEST(ProMoveLimit, ShrinksByFiveDownToTwenty) {
    const std::vector<std::pair<int32_t, int32_t>> cases = {
        {0, 50}, {1, 45}, {2, 40}, {5, 25}, {6, 20}, {7, 20}, {100, 20}, {INT_MAX, 20}};
    for (const auto& [streak, limit] : cases)
        EXPECT_EQ(Challenges::proMoveLimit(streak), limit) << streak;
}

// The limit comes from the pro streak before the win: at 1 it is 45, so 45 moves count and 46 do
// not. A win over the limit leaves the pro streak as it was and does not reset it. While the pro
// streak is locked, even 10 moves count for nothing.
TEST_F(ChallengesTest, ProStreakCountsOnlyWithinTheMoveLimit) {
    struct Case {
        const char* mode;
        bool unlocked;
        int32_t proStreak;
        int32_t moves;
        bool counted;
    };
    const std::vector<Case> cases = {
        {"daily", true, 0, 50, true},    {"daily", true, 0, 51, false},
        {"daily", true, 1, 45, true},    {"daily", true, 1, 46, false},
        {"daily", true, 6, 20, true},    {"daily", true, 6, 21, false},
        {"daily", true, 12, 21, false},  {"daily", false, 0, 10, false},
        {"weekly", true, 2, 40, true},   {"weekly", true, 2, 41, false},
        {"weekly", false, 0, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " pro " + std::to_string(c.proStreak) + " in " +
                     std::to_string(c.moves));
        // A fresh store for each case, since a win recorded today would stop the next case from
        // counting.
        SaveData s;
        Challenges local(s, random);
        const bool daily = std::string(c.mode) == "daily";
        const std::string pro = std::string(c.mode) + "Pro";
        s.SetInt(daily ? "proStreakUnlockedDaily" : "proStreakUnlockedWeekly", c.unlocked ? 1 : 0);
        s.SetInt(pro + "Streak", c.proStreak);
        // Dates the last pro win to the previous day or week, so that the stored pro streak is
        // still running and a counted win adds one to it.
        s.SetInt(pro + "StreakLastWin", daily ? random.getDailySeed(1) : random.getWeeklySeed(1));
        local.updateStreakWithWin(c.mode, c.moves);
        EXPECT_EQ(s.GetInt(std::string(c.mode) + "Streak", 0), 1);  // the normal streak always
        EXPECT_EQ(s.GetInt(pro + "Streak", 0), c.counted ? c.proStreak + 1 : c.proStreak);
    }
}

// ---- streak lines ----

TEST_F(ChallengesTest, StreakLinesAddExclamationMarksAtEachThreshold) {
    // Daily and weekly streaks have different steps: the first mark comes at 8 for daily and at 6
    // for weekly, while 7 and 5 are still plain. At 101 both show three marks.
    const std::vector<std::tuple<const char*, int32_t, std::string>> cases = {
        {"daily", 7, "7"},     {"daily", 8, "8!"},       {"daily", 31, "31!"},
        {"daily", 32, "32!!"}, {"daily", 101, "101!!!"}, {"weekly", 5, "5"},
        {"weekly", 6, "6!"},   {"weekly", 11, "11!!"},   {"weekly", 101, "101!!!"},
    };
    for (const auto& [mode, streak, shown] : cases) {
        SCOPED_TRACE(std::string(mode) + " " + std::to_string(streak));
        const bool daily = std::string(mode) == "daily";
        save.SetInt(std::string(mode) + "Streak", streak);
        // A last win in the current period keeps the streak alive; otherwise the call would reset
        // it to 0 and show nothing.
        save.SetInt(std::string(mode) + "StreakLastWin",
                    daily ? random.getDailySeed(0) : random.getWeeklySeed(0));
        const StreakLines lines = ch.updateStreakText(mode);
        EXPECT_EQ(lines.streakText, "win streak: <#93B878>" + shown);
        EXPECT_TRUE(lines.revealStreak);
    }
}

TEST_F(ChallengesTest, ProLinesShowTheStreakAndItsMoveLimit) {
    // The limit shown is the one for the next win, worked out from the current pro streak: at 1 it
    // is 50 - 5 = 45, and from 6 on it is 20. The marks follow the daily steps.
    const std::vector<std::tuple<int32_t, std::string, std::string>> cases = {
        {1, "pro streak: <#ED4857>1", "maximum moves:45"},
        {6, "pro streak: <#ED4857>6", "maximum moves:20"},
        {8, "pro streak: <#ED4857>8!", "maximum moves:20"},
        {32, "pro streak: <#ED4857>32!!", "maximum moves:20"},
        {101, "pro streak: <#ED4857>101!!!", "maximum moves:20"},
    };
    save.SetInt("dailyStreak", 3);
    // A win yesterday still counts as a running streak, since today's board can yet be won.
    save.SetInt("dailyStreakLastWin", yesterday());
    for (const auto& [pro, text, info] : cases) {
        SCOPED_TRACE(pro);
        save.SetInt("dailyProStreak", pro);
        save.SetInt("dailyProStreakLastWin", yesterday());
        const StreakLines lines = ch.updateStreakText("daily");
        EXPECT_EQ(lines.streakText, "win streak: <#93B878>3");
        EXPECT_EQ(lines.proStreakText, text);
        EXPECT_EQ(lines.proStreakTextInfo, info);
        EXPECT_TRUE(lines.revealPro);
    }

    // A pro streak of 0 hides both pro lines, including the move limit.
    save.SetInt("dailyProStreak", 0);
    const StreakLines none = ch.updateStreakText("daily");
    EXPECT_EQ(none.proStreakText, "");
    EXPECT_EQ(none.proStreakTextInfo, "");
    EXPECT_FALSE(none.revealPro);
}

TEST_F(ChallengesTest, StaleStreaksAreResetAndKeptResetOnDisk) {
    char pattern[] = "/tmp/askew-streaks-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path file = std::filesystem::path(pattern) / "SaveData.sav";
    {
        SaveData disk(onDisk(file));
        disk.SetInt("dailyStreak", 5);
        // Two days back for the normal streak and three for the pro streak: both are older than
        // yesterday, so both have lapsed.
        disk.SetInt("dailyStreakLastWin", random.getDailySeed(2));
        disk.SetInt("dailyProStreak", 2);
        disk.SetInt("dailyProStreakLastWin", random.getDailySeed(3));
        Challenges c(disk, random);
        // Asking for the text is what resets the two streaks; nothing else in this block would
        // write the zeros that the reload finds.
        const StreakLines lines = c.updateStreakText("daily");
        EXPECT_EQ(lines.streakText, "");
        EXPECT_EQ(lines.proStreakText, "");
        EXPECT_FALSE(lines.revealStreak);
        EXPECT_FALSE(lines.revealPro);
    }
    SaveData reloaded(onDisk(file));
    reloaded.LoadAsync();
    EXPECT_EQ(reloaded.GetInt("dailyStreak", -1), 0);
    EXPECT_EQ(reloaded.GetInt("dailyProStreak", -1), 0);
    EXPECT_EQ(reloaded.GetInt("longestdailyStreak", -1), -1);  // never touched
    std::filesystem::remove_all(pattern);
}

// Another mode gets empty lines, but the running daily streak stays in the store, as the last
// check shows. Clearing the display must not be mixed up with resetting a lapsed streak.
TEST_F(ChallengesTest, OtherModesClearTheStreakLines) {
    save.SetInt("dailyStreak", 4);
    save.SetInt("dailyStreakLastWin", today());
    for (const char* mode : {"ranked", "versus", "freeplay"}) {
        SCOPED_TRACE(mode);
        const StreakLines lines = ch.updateStreakText(mode);
        EXPECT_EQ(lines.streakText, "");
        EXPECT_EQ(lines.proStreakText, "");
        EXPECT_EQ(lines.proStreakTextInfo, "");
        EXPECT_FALSE(lines.revealStreak || lines.revealPro);
    }
    EXPECT_EQ(save.GetInt("dailyStreak", 0), 4);
}

// ---- today's score ----

TEST_F(ChallengesTest, TodaysDailyScoreComesFromTheListThenTheStore) {
    LogCapture logs;
    // Yesterday's score does not count today, and is cleared.
    save.SetInt("dailyScore", 31);
    save.SetInt("dailySeed", yesterday());
    // dailyScore is valid only together with a dailySeed of today. With yesterday's seed the call
    // returns -1 and also overwrites the stored score with -1.
    EXPECT_EQ(ch.getTodaysDailyScore(), -1);
    EXPECT_EQ(save.GetInt("dailyScore", 0), -1);

    // A stored score of today stands in while the list has none.
    save.SetInt("dailyScore", 29);
    save.SetInt("dailySeed", today());
    EXPECT_EQ(ch.getTodaysDailyScore(), 29);

    // The list's best wins and is remembered.
    scores.best[{"!", "daily", "20261218"}] = 27;
    // The list's 27 takes the place of the stored 29 and is written back with today's seed, so it
    // can be found later without the list.
    EXPECT_EQ(ch.getTodaysDailyScore(), 27);
    EXPECT_EQ(save.GetInt("dailyScore", 0), 27);
    EXPECT_EQ(save.GetInt("dailySeed", 0), 20261218);
    EXPECT_TRUE(logs.has("[DailyScore] Saved daily score 27"));

    // Without any lists the store is all there is.
    Challenges noLists(save, random);
    EXPECT_EQ(noLists.getTodaysDailyScore(), 27);
}

}  // namespace
}  // namespace askew
