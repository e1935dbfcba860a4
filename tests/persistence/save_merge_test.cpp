/*
 * Checks mergeProgress, which joins two copies of a player's progress with the help of the base,
 * the copy both grew from. Each key follows a rule of its own: some add up, some keep the better
 * value, and some go with the later game or day. Most integer rules sit in a table that is run in
 * both directions, so that two devices merging the same pair reach the same result. Boards that no
 * rule settles come back as conflicts for a choice. The remaining tests cover the helpers that
 * recognise real progress, number streak periods and describe a copy in words.
 */
#include "persistence/save_merge.h"

#include <gtest/gtest.h>

namespace askew {
namespace {

using Ints = std::map<std::string, int32_t>;

// One row of the merge table. An empty base and no base are different things: the first says that
// both sides started from nothing, the second that their common past is unknown.
struct IntCase {
    const char* what;
    std::optional<Ints> base;  // none: no shared history known
    Ints mine, theirs, expected;  // expected: the keys checked, each with its merged value
};

// Wraps integers alone, leaving strings, flags and play time at their defaults so that they cannot
// affect a row.
SaveContents withInts(const Ints& ints) {
    SaveContents c;
    c.ints = ints;
    return c;
}

// Wins of 1 to 3 January 2027 (Fri–Sun) and weeks 1 to 3 of 2027.
constexpr int32_t kJan1 = 20270101, kJan2 = 20270102, kJan3 = 20270103, kJan5 = 20270105;
// A week is coded as 10000000 + year * 10000 + week, so week 53 of 2026 is 30260053 and week 1 of
// 2027 is 30270001. The codes of neighbouring weeks can lie far apart, so they cannot simply be
// subtracted.
constexpr int32_t kWeek52 = 10000000 + 2026 * 10000 + 52, kWeek53 = 10000000 + 2026 * 10000 + 53;
constexpr int32_t kWeek1 = 10000000 + 2027 * 10000 + 1, kWeek2 = 10000000 + 2027 * 10000 + 2;

// Counters take the base plus both changes: undosRemaining goes from 20 to 15 here and 18 there,
// so 20 - 5 - 2 = 13. Without a base the larger count stands, since shared games cannot be told
// from new ones. Attempts on the same day are not added up; the smaller remainder stays, so 2 and
// 1 give 1. A streak is a length and its last win: 2 ending on 2 January and 1 on 3 January touch,
// which makes 3, while a win on 5 January leaves a gap and stands alone.
const IntCase kIntCases[] = {
    {"achievements and tutorial flags unite",
     Ints{},
     {{"achievement_firstWin", 1}, {"seenRankedTutorialBefore", 1}},
     {{"achievement_rank25", 1}, {"seenDailyTutorialBefore", 1}, {"achievement_firstWin", 0}},
     {{"achievement_firstWin", 1}, {"achievement_rank25", 1}, {"seenRankedTutorialBefore", 1},
      {"seenDailyTutorialBefore", 1}}},
    {"a best keeps the better, higher or lower",
     Ints{{"highscoreSpread", 18}, {"bestDailyEver", 30}, {"longestdailyStreak", 2}},
     {{"highscoreSpread", 31}, {"bestDailyEver", 25}, {"longestdailyStreak", 2}},
     {{"highscoreSpread", 26}, {"bestDailyEver", 12}, {"longestdailyStreak", 4}},
     {{"highscoreSpread", 31}, {"bestDailyEver", 12}, {"longestdailyStreak", 4}}},
    {"counters add what each side added since the base",
     Ints{{"numPlaysTotal", 10}, {"dailyTotalStreakWins", 3}, {"undosRemaining", 20}},
     {{"numPlaysTotal", 12}, {"dailyTotalStreakWins", 4}, {"undosRemaining", 15}},
     {{"numPlaysTotal", 11}, {"dailyTotalStreakWins", 5}, {"undosRemaining", 18}},
     {{"numPlaysTotal", 13}, {"dailyTotalStreakWins", 6}, {"undosRemaining", 13}}},
    {"the records of each mode add each side's games; the best freeplay win keeps the higher",
     Ints{{"rankedWins", 10}, {"dailyLosses", 2}, {"versusDraws", 1}, {"weeklyWinMoves", 300},
          {"freeplayPlaySeconds", 600}, {"freeplayBestWin", 40}},
     {{"rankedWins", 12}, {"dailyLosses", 2}, {"versusDraws", 2}, {"weeklyWinMoves", 330},
      {"freeplayPlaySeconds", 900}, {"freeplayBestWin", 44}},
     {{"rankedWins", 11}, {"dailyLosses", 3}, {"versusDraws", 1}, {"weeklyWinMoves", 352},
      {"freeplayPlaySeconds", 660}, {"freeplayBestWin", 52}},
     {{"rankedWins", 13}, {"dailyLosses", 3}, {"versusDraws", 2}, {"weeklyWinMoves", 382},
      {"freeplayPlaySeconds", 960}, {"freeplayBestWin", 52}}},
    {"without a known base a counter is never counted twice",
     std::nullopt,
     {{"numPlaysTotal", 12}},
     {{"numPlaysTotal", 9}},
     {{"numPlaysTotal", 12}}},
    {"a counter seen on one side only is taken",
     Ints{},
     {},
     {{"numPlaysTotal", 4}},
     {{"numPlaysTotal", 4}}},
    {"the rank follows the later ranked game, whatever the rank",
     Ints{{"playerRank", 18}, {kRankedGameTimeKey, 100}},
     {{"playerRank", 31}, {kRankedGameTimeKey, 200}},
     {{"playerRank", 26}, {kRankedGameTimeKey, 300}},
     {{"playerRank", 26}, {kRankedGameTimeKey, 300}}},
    {"a rank that fell on the later game stays fallen",
     Ints{{"playerRank", 20}},
     {{"playerRank", 12}, {kRankedGameTimeKey, 500}},
     {{"playerRank", 25}, {kRankedGameTimeKey, 400}},
     {{"playerRank", 12}, {kRankedGameTimeKey, 500}}},
    {"older saves without the minute: the side that played takes the rank",
     Ints{{"playerRank", 18}},
     {{"playerRank", 18}},
     {{"playerRank", 31}},
     {{"playerRank", 31}}},
    {"daily streaks on both devices join into one run",
     Ints{{"dailyStreak", 1}, {"dailyStreakLastWin", kJan1}},
     {{"dailyStreak", 2}, {"dailyStreakLastWin", kJan2}},
     {{"dailyStreak", 1}, {"dailyStreakLastWin", kJan3}},  // won the 3rd without knowing the 2nd
     {{"dailyStreak", 3}, {"dailyStreakLastWin", kJan3}, {"longestdailyStreak", 3}}},
    {"a gap between the runs leaves the later run alone",
     Ints{},
     {{"dailyStreak", 2}, {"dailyStreakLastWin", kJan2}},
     {{"dailyStreak", 1}, {"dailyStreakLastWin", kJan5}},
     {{"dailyStreak", 1}, {"dailyStreakLastWin", kJan5}}},
    {"the same last win: the longer run",
     Ints{},
     {{"dailyProStreak", 4}, {"dailyProStreakLastWin", kJan3}},
     {{"dailyProStreak", 2}, {"dailyProStreakLastWin", kJan3}},
     {{"dailyProStreak", 4}, {"dailyProStreakLastWin", kJan3}}},
    {"weekly runs join across the turn of the year",
     Ints{},
     {{"weeklyStreak", 2}, {"weeklyStreakLastWin", kWeek53}},
     {{"weeklyStreak", 1}, {"weeklyStreakLastWin", kWeek1}},
     {{"weeklyStreak", 3}, {"weeklyStreakLastWin", kWeek1}}},
    {"a weekly run a week apart does not join",
     Ints{},
     {{"weeklyStreak", 3}, {"weeklyStreakLastWin", kWeek52}},
     {{"weeklyStreak", 1}, {"weeklyStreakLastWin", kWeek2}},
     {{"weeklyStreak", 1}, {"weeklyStreakLastWin", kWeek2}}},
    {"the day's attempts belong to the later day",
     Ints{},
     {{"dailyLastDayPlayed", kJan2}, {"dailyRemainingAttempts", 0}, {"dailyBoardGameOvered", 1}},
     {{"dailyLastDayPlayed", kJan3}, {"dailyRemainingAttempts", 2}, {"dailyBoardGameOvered", 0}},
     {{"dailyLastDayPlayed", kJan3}, {"dailyRemainingAttempts", 2}, {"dailyBoardGameOvered", 0}}},
    {"one day on two devices: attempts used on either are gone, the fewer moves stay",
     Ints{{"dailyLastDayPlayed", kJan3}, {"dailyRemainingAttempts", 3}, {"dailyScore", -1}, {"dailySeed", kJan3}},
     {{"dailyLastDayPlayed", kJan3}, {"dailyRemainingAttempts", 2}, {"dailyBoardGameOvered", 0}, {"dailyScore", 14}, {"dailySeed", kJan3}},
     {{"dailyLastDayPlayed", kJan3}, {"dailyRemainingAttempts", 1}, {"dailyBoardGameOvered", 1}, {"dailyScore", 11}, {"dailySeed", kJan3}},
     {{"dailyRemainingAttempts", 1}, {"dailyBoardGameOvered", 1}, {"dailyScore", 11}}},
    {"a setting changed on both sides keeps this device's",
     Ints{{"versusSpread", 50}},
     {{"versusSpread", 57}},
     {{"versusSpread", 43}},
     {{"versusSpread", 57}}},
};

TEST(MergeProgress, IntegerKeysFollowTheirOwnRule) {
    for (const IntCase& c : kIntCases) {
        // Keeps a missing base missing. Turning it into empty contents would make the merge add 12
        // and 9 games as if none were shared.
        const std::optional<SaveContents> base =
            c.base ? std::optional<SaveContents>(withInts(*c.base)) : std::nullopt;
        const MergeResult r = mergeProgress(base, withInts(c.mine), withInts(c.theirs));
        // Just the keys listed in the row are compared, so a merge may add others, such as a
        // longest streak.
        for (const auto& [key, value] : c.expected) {
            const auto it = r.merged.ints.find(key);
            // Stops the test here, because the next line would otherwise dereference the end of
            // the map.
            ASSERT_NE(it, r.merged.ints.end()) << c.what << ": " << key << " is missing";
            EXPECT_EQ(it->second, value) << c.what << ": " << key;
        }
        // The same two copies the other way round give the same progress, but for the
        // settings a device keeps as its own.
        if (std::string(c.what).find("setting") != std::string::npos) continue;
        // If the order mattered, two devices merging the same pair would each write a different
        // result. The whole map is compared here, not just the keys of the row.
        const MergeResult back = mergeProgress(base, withInts(c.theirs), withInts(c.mine));
        EXPECT_EQ(back.merged.ints, r.merged.ints) << c.what << " (the other way round)";
    }
}

TEST(MergeProgress, FlagsUniteAndBoardsNoRuleSettlesAreKeptForAChoice) {
    SaveContents base, mine, theirs;
    // Each board takes another path: ranked changed on both sides, daily on theirs alone, and
    // weekly and freeplay were emptied on one side and changed on the other.
    base.strings = {{"ranked", "R0"}, {"daily", "D0"}, {"weekly", "W0"}, {"freeplay", "F0"}};
    mine.strings = {{"ranked", "R-mine"}, {"daily", "D0"}, {"weekly", ""}, {"freeplay", "F-mine"}};
    theirs.strings = {{"ranked", "R-theirs"}, {"daily", "D-theirs"}, {"weekly", "W-theirs"}, {"freeplay", ""}};
    mine.bools = {{"firstLaunch", true}, {"FaceModeActive", true}};
    theirs.bools = {{"firstLaunch", false}, {"playerSeenCheckTutorial", true}};
    base.played = std::chrono::minutes(10);
    mine.played = std::chrono::minutes(15);
    theirs.played = std::chrono::minutes(30);

    const MergeResult r = mergeProgress(base, mine, theirs);
    EXPECT_EQ(r.merged.strings.at("daily"), "D-theirs");    // only they played on
    EXPECT_EQ(r.merged.strings.at("weekly"), "W-theirs");   // an unfinished board beats none
    EXPECT_EQ(r.merged.strings.at("freeplay"), "F-mine");
    EXPECT_EQ(r.merged.strings.at("ranked"), "R-mine");     // kept here, theirs offered
    // Only ranked is left open. Both sides hold a different unfinished board, so the merge keeps
    // this device's and hands over both texts.
    ASSERT_EQ(r.conflicts.size(), 1u);
    EXPECT_EQ(r.conflicts[0].key, "ranked");
    EXPECT_EQ(r.conflicts[0].mine, "R-mine");
    EXPECT_EQ(r.conflicts[0].theirs, "R-theirs");
    // A flag set on either side stays set, even where the other side says false or lacks it.
    EXPECT_TRUE(r.merged.bools.at("firstLaunch"));
    EXPECT_TRUE(r.merged.bools.at("playerSeenCheckTutorial"));
    EXPECT_TRUE(r.merged.bools.at("FaceModeActive"));
    EXPECT_EQ(r.merged.played, std::chrono::minutes(35));  // 10 + 5 + 20
}

TEST(MergeProgress, ACopyMergedWithItselfOrItsBaseIsUnchanged) {
    SaveContents c;
    // The longest streak already covers the current run of 2, so the merge has no record to raise
    // and the copy can come out unchanged.
    c.ints = {{"playerRank", 26}, {"numPlaysTotal", 9}, {"dailyStreak", 2}, {"dailyStreakLastWin", kJan2},
              {"longestdailyStreak", 2}};
    c.strings = {{"ranked", "R"}};
    c.played = std::chrono::minutes(3);
    // Nothing changed since the base, so every difference is zero; counting the 9 games of each
    // side afresh would give 18.
    EXPECT_EQ(mergeProgress(c, c, c).merged, c);
    SaveContents fresh;
    fresh.ints = {{"playerRank", 15}};
    // A fresh device adopting an account's copy (its own copy standing as the base).
    EXPECT_EQ(mergeProgress(fresh, fresh, c).merged.ints, c.ints);
}

TEST(MergeProgress, RealProgressIsWhatWasEarned) {
    // Rank 15 or lower, games played and tutorial flags do not count in these rows, nor does a
    // bestDailyEver of 9999999. A recorded ranked game does count, even when the rank still reads
    // 15.
    const std::pair<Ints, bool> cases[] = {
        {{{"playerRank", 15}, {"numPlaysTotal", 3}, {"seenRankedTutorialBefore", 1}, {"bestDailyEver", 9999999}}, false},
        {{{"playerRank", 0}}, false},
        {{{"playerRank", -999}}, false},
        {{{"playerRank", 17}}, true},
        {{{"achievement_firstWin", 1}}, true},
        {{{"weeklyTotalStreakWins", 1}}, true},
        {{{"bestWeeklyEver", 40}}, true},
        {{{kRankedGameTimeKey, 1000}, {"playerRank", 15}}, true},
    };
    for (const auto& [ints, progress] : cases)
        EXPECT_EQ(hasRealProgress(withInts(ints)), progress) << ::testing::PrintToString(ints);
}

TEST(MergeProgress, StreakPeriodsCountDaysAndMondays) {
    // Neighbouring periods must differ by exactly 1, since that is how a merge can tell that two
    // runs touch. The raw dates 20261231 and 20270101 differ by 8870.
    EXPECT_EQ(*streakPeriod("daily", 20270101) + 1, *streakPeriod("daily", 20270102));
    EXPECT_EQ(*streakPeriod("dailyPro", 20261231) + 1, *streakPeriod("dailyPro", 20270101));
    EXPECT_EQ(*streakPeriod("weekly", kWeek53) + 1, *streakPeriod("weekly", kWeek1));
    EXPECT_EQ(*streakPeriod("weeklyPro", kWeek1) + 1, *streakPeriod("weeklyPro", kWeek2));
    // Zero, a negative number, a thirteenth month and a number too short for a date give no period
    // at all, rather than one that might happen to join a run.
    for (const int32_t bad : {0, -1, 20271301, 99})
        EXPECT_FALSE(streakPeriod("daily", bad)) << bad;
    // No year has 54 weeks under this numbering, so the code is refused although it has the right
    // form.
    EXPECT_FALSE(streakPeriod("weekly", 10000000 + 2027 * 10000 + 54));
}

// Each copy says when and on which device it was played last; the later play's pair stays,
// and copies from before the pair was kept still merge.
TEST(MergeProgress, TheLastPlayedTimeAndDeviceFollowTheLaterPlay) {
    // A field left empty means that the key is absent from the copy, which is not the same as a
    // zero or an empty name.
    struct Side {
        std::optional<int32_t> at;
        std::optional<std::string> device;
    };
    struct Case {
        const char* what;
        Side mine, theirs, expected;
    };
    // In the last row the later play has no device name. The result must then have none either,
    // because keeping "laptop" would pair that name with a time at which another device was
    // played.
    const Case cases[] = {
        {"the later play names its device", {100, "phone"}, {200, "laptop"}, {200, "laptop"}},
        {"an older save without the pair", {{}, {}}, {50, "laptop"}, {50, "laptop"}},
        {"neither says", {{}, {}}, {{}, {}}, {{}, {}}},
        {"a later play on a device with no name", {300, {}}, {200, "laptop"}, {300, {}}},
    };
    // Writes a key only when its value is given, so that comparing whole maps also catches a key
    // that should have been dropped.
    const auto contents = [](const Side& s) {
        SaveContents c;
        c.ints["playerRank"] = 20;
        if (s.at) c.ints[kLastPlayedTimeKey] = *s.at;
        if (s.device) c.strings[kLastPlayedDeviceKey] = *s.device;
        return c;
    };
    for (const Case& c : cases) {
        const SaveContents mine = contents(c.mine), theirs = contents(c.theirs);
        const SaveContents expected = contents(c.expected);
        for (const bool swapped : {false, true}) {
            SaveContents base;
            // With a base name that neither side still holds, the name cannot be settled by asking
            // which side changed it, and "tablet" must not come back in any row.
            base.strings[kLastPlayedDeviceKey] = "tablet";  // both sides changed it since
            const MergeResult r = swapped ? mergeProgress(base, theirs, mine) : mergeProgress(base, mine, theirs);
            EXPECT_EQ(r.merged.ints, expected.ints) << c.what << (swapped ? " (swapped)" : "");
            EXPECT_EQ(r.merged.strings, expected.strings) << c.what << (swapped ? " (swapped)" : "");
        }
    }
}

TEST(MergeProgress, ACopysSummarySaysWhenAndWhereItWasLastPlayed) {
    SaveContents c;
    c.ints = {{"playerRank", 26}, {"numPlaysTotal", 4}, {"achievement_ROOK", 1}};
    // One achievement is written in the singular and four games in the plural. With no time stored
    // the second line is left out altogether.
    EXPECT_EQ(copySummary(c), "rank 26 \u00b7 1 achievement \u00b7 4 games");  // an older save
    // The value counts seconds: 221202720 is 2560 days and 18720 seconds, and 18720 seconds are 5
    // h 12 min, the time of day expected below.
    c.ints[kLastPlayedTimeKey] = 221202720;  // 2027-01-04 05:12 UTC
    EXPECT_EQ(copySummary(c), "rank 26 \u00b7 1 achievement \u00b7 4 games\nlast played 2027-01-04 05:12 UTC");
    // The device name is added to the end of the time line, so a copy with a time but no name
    // still reads as a complete sentence.
    c.strings[kLastPlayedDeviceKey] = "kim-laptop";
    EXPECT_EQ(copySummary(c),
              "rank 26 \u00b7 1 achievement \u00b7 4 games\nlast played 2027-01-04 05:12 UTC on kim-laptop");
}

}  // namespace
}  // namespace askew
