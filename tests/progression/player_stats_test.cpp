// The player's page's numbers against hand-made histories. The page's "today" is Monday
// 4 January 2027, the first day of week 1 of 2027; 2026 ends with a week 53 (28 December to
// 3 January).

#include "progression/player_stats.h"

#include <gtest/gtest.h>

namespace askew {
namespace {

// Yesterday, 3 January, still lies in week 53 of 2026, so a daily or weekly run that is alive
// today has to be followed across the turn of the year.
constexpr LocalDateTime kToday{2027, 1, 4, 12, 0, 0, 0};
// Builds a weekly seed: week(2026, 53) is 30260053 and week(2027, 1) is 30270001. These two weeks
// are neighbours although their numbers lie 9948 apart, so adding one to a seed does not lead to
// the next week here.
constexpr int32_t week(int32_t year, int32_t n) { return 10000000 + year * 10000 + n; }

// Makes a save with one daily history and whatever integer keys a case needs. Entries are
// day:result joined by semicolons; the day is written as in 20270104, and the result is the number
// of moves of a win or L for a loss.
SaveContents withDaily(const std::string& history, std::map<std::string, int32_t> ints = {}) {
    SaveContents c;
    c.strings[kDailyHistoryKey] = history;
    c.ints = std::move(ints);
    return c;
}
// Fills the weekly history key and leaves the daily one unset, so a weekly case cannot pass thanks
// to daily data.
SaveContents withWeekly(const std::string& history, std::map<std::string, int32_t> ints = {}) {
    SaveContents c;
    c.strings[kWeeklyHistoryKey] = history;
    c.ints = std::move(ints);
    return c;
}
// Joins the entries with a semicolon before each one but the first: weeks 52 and 53 of 2026 with
// "30" and "41" become 30260052:30;30260053:41. The result is text and not a number so that a case
// can also write L.
std::string weeklyHistory(std::initializer_list<std::pair<int32_t, const char*>> weeks) {
    std::string out;
    for (const auto& [seed, result] : weeks) out += (out.empty() ? "" : ";") + std::to_string(seed) + ":" + result;
    return out;
}

// The current run must end today or yesterday, otherwise it is 0; the longest run is sought in the
// whole history. Wins on 1, 2 and 4 January leave out the 3rd, so the current run is the 4th alone
// (1) and the longest is the 1st and 2nd (2).
TEST(PlayerStats, DailyStreaksFromTheHistory) {
    struct Case {
        const char* what;
        // The streak keys stand for days that may have no entry: a dailyStreak of 4 with its last
        // win on 20270103 covers 31 December to 3 January. A day told by both sources counts once,
        // so a history win on the 3rd beside a streak of 3 ending that day gives 3, not 4.
        SaveContents save;
        // In the bad copy, the entry with x brings no win and reading goes on behind it, so the
        // win of 4 January still counts and both numbers are 1.
        int32_t current, longest;
    } cases[] = {
        {"a gap of one day ends the run before it", withDaily("20270101:20;20270102:18;20270104:25"), 1, 2},
        {"a lost day resets the streak", withDaily("20270101:20;20270102:L;20270103:30"), 1, 1},
        {"today not played yet: yesterday's run lives, across the turn of the year",
         withDaily("20261230:20;20261231:22;20270101:19;20270102:40;20270103:33"), 5, 5},
        {"a whole day without a win breaks it", withDaily("20261231:20;20270101:20;20270102:20"), 0, 3},
        {"a longer run long ago stays the longest",
         withDaily("20261101:9;20261102:9;20261103:9;20261104:9;20270103:12;20270104:15"), 2, 4},
        {"an older save: the streak keys alone",
         withDaily("", {{"dailyStreak", 4}, {"dailyStreakLastWin", 20270103}, {"longestdailyStreak", 9}}), 4, 9},
        {"the history and the streak keys tell of the same days",
         withDaily("20270103:22", {{"dailyStreak", 3}, {"dailyStreakLastWin", 20270103}, {"longestdailyStreak", 3}}),
         3, 3},
        {"nothing at all", SaveContents{}, 0, 0},
        {"a history from a bad copy is read as far as it goes", withDaily("20270103:x;20270104:17;junk;;"), 1, 1},
    };
    for (const Case& c : cases) {
        const Streaks s = dailyStreaks(c.save, kToday);
        EXPECT_EQ(s.current, c.current) << c.what;
        EXPECT_EQ(s.longest, c.longest) << c.what;
    }
}

// The weekly run follows the same rule as the daily one, with this week and last week in place of
// today and yesterday. Wins in weeks 50 and 51 alone therefore give a current run of 0 and a
// longest of 2.
TEST(PlayerStats, WeeklyStreaksAndTheRowOfWeeksAcrossTheTurnOfTheYear) {
    struct Case {
        const char* what;
        SaveContents save;
        int32_t current, longest;
        // This week without a game reads NotPlayed, not Future. In the older save a streak of 2
        // ending in week 53 marks weeks 52 and 53 as won without any history entry.
        std::vector<Mark> lastFour;  // weeks 51, 52, 53 of 2026 and 1 of 2027
    } cases[] = {
        {"weeks 52 and 53 of 2026 and week 1 of 2027 are one run",
         withWeekly(weeklyHistory({{week(2026, 52), "30"}, {week(2026, 53), "41"}, {week(2027, 1), "28"}})), 3, 3,
         {Mark::NotPlayed, Mark::Won, Mark::Won, Mark::Won}},
        {"a week missed between: last week's win still counts this week",
         withWeekly(weeklyHistory({{week(2026, 51), "30"}, {week(2026, 53), "41"}})), 1, 1,
         {Mark::Won, Mark::NotPlayed, Mark::Won, Mark::NotPlayed}},
        {"a lost week resets",
         withWeekly(weeklyHistory({{week(2026, 51), "30"}, {week(2026, 52), "L"}, {week(2026, 53), "41"}})), 1, 1,
         {Mark::Won, Mark::Lost, Mark::Won, Mark::NotPlayed}},
        {"no win last week or this: broken",
         withWeekly(weeklyHistory({{week(2026, 50), "30"}, {week(2026, 51), "29"}})), 0, 2,
         {Mark::Won, Mark::NotPlayed, Mark::NotPlayed, Mark::NotPlayed}},
        {"an older save: the streak keys alone, across the year",
         withWeekly("", {{"weeklyStreak", 2}, {"weeklyStreakLastWin", week(2026, 53)}}), 2, 2,
         {Mark::NotPlayed, Mark::Won, Mark::Won, Mark::NotPlayed}},
    };
    for (const Case& c : cases) {
        const Streaks s = weeklyStreaks(c.save, kToday);
        EXPECT_EQ(s.current, c.current) << c.what;
        EXPECT_EQ(s.longest, c.longest) << c.what;
        const std::vector<WeekCell> row = weeksRow(c.save, kToday, 4);
        // An ASSERT, because the checks below index up to row[3] and must not run on a shorter
        // row.
        ASSERT_EQ(row.size(), 4u);
        std::vector<Mark> marks;
        for (const WeekCell& w : row) marks.push_back(w.mark);
        EXPECT_EQ(marks, c.lastFour) << c.what;
        // The cells run from the oldest week to this one, and their numbers start again with the
        // year: 51, 52, 53, 1.
        EXPECT_EQ(row[0].week, 51);
        EXPECT_EQ(row[2].week, 53);
        EXPECT_EQ(row[3].week, 1);
        EXPECT_TRUE(row[3].thisWeek);
    }
    // A row of two weeks holds last week and this one, so row[0] is week 53 with the 41 moves from
    // its history entry.
    const std::vector<WeekCell> row =
        weeksRow(withWeekly(weeklyHistory({{week(2026, 53), "41"}})), kToday, 2);
    EXPECT_EQ(row[0].moves, 41);
    EXPECT_EQ(row[0].seed, week(2026, 53));
}

TEST(PlayerStats, TheMonthOfDailies) {
    // Two sources meet in December: the history gives the 1st, 2nd and 31st, while the streak of 2
    // ending on the 15th gives the 14th and 15th.
    const SaveContents save = withDaily("20261201:23;20261202:L;20261231:17;20270104:30",
                                        {{"dailyStreak", 2}, {"dailyStreakLastWin", 20261215}});
    const MonthGrid dec = dailyMonth(save, 2026, 12, kToday);
    // Weekdays count from Monday as 0, so a Tuesday is 1 and the Friday below is 4.
    EXPECT_EQ(dec.firstWeekday, 1);  // 1 December 2026 is a Tuesday
    ASSERT_EQ(dec.days.size(), 31u);
    // days is indexed by the day of the month less one: days[0] is the 1st, days[13] the 14th and
    // days[30] the 31st.
    EXPECT_EQ(dec.days[0].mark, Mark::Won);
    EXPECT_EQ(dec.days[0].moves, 23);
    EXPECT_EQ(dec.days[1].mark, Mark::Lost);
    EXPECT_EQ(dec.days[2].mark, Mark::NotPlayed);
    // Days a streak counted, their moves not known.
    EXPECT_EQ(dec.days[13].mark, Mark::Won);
    EXPECT_EQ(dec.days[13].moves, 0);
    EXPECT_EQ(dec.days[14].mark, Mark::Won);
    // The 16th lies behind the streak's last win and has no entry, so the streak must not spill
    // over to it.
    EXPECT_EQ(dec.days[15].mark, Mark::NotPlayed);
    EXPECT_EQ(dec.days[30].moves, 17);
    EXPECT_FALSE(dec.days[30].today);

    const MonthGrid jan = dailyMonth(save, 2027, 1, kToday);
    EXPECT_EQ(jan.firstWeekday, 4);  // a Friday
    EXPECT_TRUE(jan.days[3].today);
    EXPECT_EQ(jan.days[3].moves, 30);
    // 5 January is the first day after today; a past day without a game, such as 3 December above,
    // is NotPlayed instead.
    EXPECT_EQ(jan.days[4].mark, Mark::Future);
    // 2028 is a leap year; a month wholly in the future still gets all its days.
    EXPECT_EQ(dailyMonth(save, 2028, 2, kToday).days.size(), 29u);
}

// The rank history counts in UTC; the page shows local dates, and the last 30 days are
// counted back from this moment whatever the zone.
TEST(PlayerStats, TheRankChartInEveryTimeZone) {
    struct Zone {
        const char* what;
        // Seconds to add to UTC to get the local time: 5:45 is 20700, which turns 10:00 into
        // 15:45.
        int32_t offset;
        LocalDateTime local;  // the same moment, 2027-01-04 10:00 UTC
    } zones[] = {
        {"UTC", 0, {2027, 1, 4, 10, 0, 0, 0}},
        {"UTC+2", 2 * 3600, {2027, 1, 4, 12, 0, 0, 0}},
        {"UTC-11", -11 * 3600, {2027, 1, 3, 23, 0, 0, 0}},
        {"UTC+5:45", 5 * 3600 + 45 * 60, {2027, 1, 4, 15, 45, 0, 0}},
    };
    const PageTime utc{{2027, 1, 4, 10, 0, 0, 0}, 0};
    // History times are seconds in UTC, so each zone below must come to this same number from its
    // own local time and offset.
    const int64_t now = utc.historyTime();
    constexpr int64_t day = 86400;
    SaveContents c;
    c.ints = {{"playerRank", 31}, {"highscoreSpread", 44}};
    const auto at = [&](int64_t t, int rank) { return std::to_string(t) + ":" + std::to_string(rank); };
    // Six points chosen around the edges: one exactly 30 days old, which still counts, one a
    // second older, which does not, and two equal ranks of 33 to show which of them becomes the
    // best.
    c.strings[kRankHistoryKey] = at(now - 90 * day, 20) + ";" + at(now - 30 * day - 1, 44) + ";" +
                                 at(now - 30 * day, 26) + ";" + at(now - 2 * day, 33) + ";" +
                                 at(now - day, 33) + ";" + at(now - 600, 31);
    for (const Zone& z : zones) {
        const PageTime t{z.local, z.offset};
        EXPECT_EQ(t.historyTime(), now) << z.what;
        EXPECT_EQ(t.localAt(now), z.local) << z.what;
        const RankChart month = rankChart(c, RankSpan::Last30Days, t);
        ASSERT_EQ(month.points.size(), 4u) << z.what;  // the point a second too old stays out
        EXPECT_EQ(month.points.front().rank, 26) << z.what;
        ASSERT_TRUE(month.best) << z.what;
        EXPECT_EQ(month.best->time, now - day) << z.what;  // the later of two equal highs
        // The month's own best is 33; 44 is the value of highscoreSpread and also the rank of the
        // point just outside the month, so bestEver is not held to the chosen span.
        EXPECT_EQ(month.bestEver, 44);
        // Bounds and not exact values, so the chart's scale may leave room around its points but
        // may not cut one off.
        EXPECT_LE(month.low, 26);
        EXPECT_GE(month.high, 33);
        const RankChart all = rankChart(c, RankSpan::AllTime, t);
        EXPECT_EQ(all.points.size(), 6u) << z.what;
        EXPECT_EQ(all.from, now - 90 * day);
        EXPECT_EQ(all.best->rank, 44);
    }
    // A game late in the evening in UTC is the next morning east and the same day west.
    const int64_t late = PageTime{{2027, 1, 3, 22, 30, 0, 0}, 0}.historyTime();
    // The local time is left at its default here, since localAt turns a history time into a local
    // one by the offset.
    EXPECT_EQ(PageTime({}, 2 * 3600).localAt(late), (LocalDateTime{2027, 1, 4, 0, 30, 0, 0}));
    EXPECT_EQ(PageTime({}, -5 * 3600).localAt(late), (LocalDateTime{2027, 1, 3, 17, 30, 0, 0}));

    // An older save: no history, the chart is empty and says the rank.
    SaveContents old;
    old.ints = {{"playerRank", 31}};
    const RankChart none = rankChart(old, RankSpan::AllTime, utc);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.current, 31);
    // Even without points the scale has to take in the current rank.
    EXPECT_LE(none.low, 31);
    EXPECT_GE(none.high, 31);
}

TEST(PlayerStats, RecordsOfEveryModeAndWhatAnOlderSaveStillTells) {
    SaveContents c;
    // Ranked: 12 wins and 8 losses make 20 games, and 300 moves over 12 wins average 25. Daily: 50
    // moves over the 2 counted wins also give 25, although 9 wins are shown; dividing by 9 would
    // give about 5.6.
    c.ints = {{"rankedWins", 12}, {"rankedLosses", 8}, {"rankedWinMoves", 300}, {"rankedPlaySeconds", 7200},
              {"highscoreSpread", 41}, {"dailyWins", 2}, {"dailyWinMoves", 50}, {"dailyTotalStreakWins", 9},
              {"bestDailyEver", 19}, {"weeklyLosses", 1}, {"freeplayWins", 3}, {"freeplayBestWin", 60},
              {"versusWins", 4}, {"versusLosses", 5}, {"versusDraws", 1}, {"bestWeeklyEver", 9999999}};
    // Two entries against 20 counted games: the length of the history must not replace counts that
    // exist, nor its highest rank of 20 the best of 41.
    c.strings[kRankHistoryKey] = "1:15;2:20";
    const std::vector<ModeRecord> r = modeRecords(c);
    // The order is fixed, as the checks below go by index: ranked, daily, weekly, free play,
    // versus.
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[0].mode, "ranked");
    EXPECT_EQ(r[0].games, 20);
    EXPECT_EQ(r[0].best, 41);
    EXPECT_DOUBLE_EQ(*r[0].averageMoves, 25.0);
    EXPECT_EQ(r[0].seconds, 7200);
    // Daily wins from before the counts were kept live on in the streak total; the average is
    // of the wins whose moves were kept.
    EXPECT_EQ(r[1].wins, 9);
    EXPECT_EQ(r[1].games, 9);
    EXPECT_DOUBLE_EQ(*r[1].averageMoves, 25.0);
    EXPECT_EQ(r[1].best, 19);
    EXPECT_EQ(r[2].games, 1);
    EXPECT_FALSE(r[2].best);  // the "none yet" best
    // The only weekly game is a loss, so there is no win to average over and the value stays unset
    // instead of 0.
    EXPECT_FALSE(r[2].averageMoves);
    EXPECT_EQ(r[3].best, 60);
    EXPECT_EQ(r[4].games, 10);
    EXPECT_EQ(r[4].draws, 1);
    EXPECT_FALSE(r[4].best);

    // Ranked games from before the counts: the history's length. Counters gone bad read as 0.
    SaveContents old;
    old.strings[kRankHistoryKey] = "1:15;2:20;3:18";
    old.ints = {{"rankedLosses", -4}};
    // The history has three entries, so three games; the loss count of -4 is read as 0 and does
    // not lower them.
    EXPECT_EQ(modeRecords(old)[0].games, 3);
    EXPECT_EQ(modeRecords(old)[0].losses, 0);
}

}  // namespace
}  // namespace askew
