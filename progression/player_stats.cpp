/*
 * Turns a snapshot of the save into figures for display: rank chart, calendar, weeks, streaks and
 * totals per mode, without changing the snapshot. The challenge views rest on resultsOf, which
 * merges the stored history with what the streak keys and the day's score still tell, giving one
 * result per seed. Seeds are mapped to consecutive day or week numbers so that neighbouring
 * periods differ by 1. Rank points are timed in seconds since 2020 in UTC, and PageTime converts
 * between those and local time.
 */
#include "progression/player_stats.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <set>

#include "progression/my_random.h"

namespace askew {
namespace {

constexpr int64_t k2020 = 1577836800;  // 2020-01-01T00:00:00Z in Unix seconds
constexpr int64_t kDay = 86400;
constexpr int32_t kWonUnknown = 0, kLost = -1;  // in a results map, beside the moves of a win

// Plain division rounds towards zero, which would misplace dates before 1970: -1 / 7 gives 0,
// while this gives -1.
int64_t floorDiv(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

std::optional<int32_t> intOf(const SaveContents& c, const std::string& key) {
    const auto it = c.ints.find(key);
    if (it == c.ints.end()) return std::nullopt;
    return it->second;
}
int32_t intOr(const SaveContents& c, const std::string& key, int32_t fallback) {
    return intOf(c, key).value_or(fallback);
}
std::string textOf(const SaveContents& c, const char* key) {
    const auto it = c.strings.find(key);
    return it == c.strings.end() ? std::string() : it->second;
}

LocalDateTime dateOfDay(int64_t daysSince1970) {
    return LocalDateTime{1970, 1, 1}.plusDays(daysSince1970);
}
int64_t dayOf(const LocalDateTime& t) {
    return daysFromCivil(t.year, t.month, t.day);
}
int32_t dailySeedOfDay(int64_t day) {
    return MyRandom::dailySeed(dateOfDay(day));
}
// Periods count days since 1970 for daily titles and weeks (Monday-based) for weekly ones.
int32_t seedOfPeriod(bool daily, int64_t period) {
    // 1 January 1970 was a Thursday, so week 0 starts on Monday, day -3, and week 1 on day 4.
    return daily ? dailySeedOfDay(period) : MyRandom::getWeeklySeed(dateOfDay(period * 7 - 3));
}
int64_t periodOf(bool daily, const LocalDateTime& t) {
    const int64_t day = dayOf(t);
    // The inverse of seedOfPeriod's week step: Sunday, day 3, gives 6 / 7 = 0 and Monday, day 4,
    // gives 7 / 7 = 1.
    return daily ? day : floorDiv(day + 3, 7);
}

// Seed to the moves of its win (kWonUnknown when only counted) or kLost: the history first,
// then the wins the streak keys and the day's score still tell.
std::map<int32_t, int32_t> resultsOf(const SaveContents& c, bool daily) {
    std::map<int32_t, int32_t> out;
    for (const ChallengeResult& r : parseChallengeHistory(textOf(c, daily ? kDailyHistoryKey : kWeeklyHistoryKey)))
        out[r.seed] = r.won() ? r.moves : kLost;
    const std::string title = daily ? "daily" : "weekly";
    const int32_t streak = intOr(c, title + "Streak", 0);
    if (const auto last = intOf(c, title + "StreakLastWin")) {
        if (const auto end = streakPeriod(title, *last)) {
            // Walks back from the last win: a streak of 3 ending in period 100 marks 100, 99 and
            // 98. The cap of 5000 bounds the loop for an extreme stored streak, and a negative one
            // marks nothing.
            for (int64_t p = *end; p > *end - std::min(streak, 5000); --p) {
                const int32_t seed = seedOfPeriod(daily, p);
                auto it = out.find(seed);
                // A streak implies a win, so it overrides a recorded loss, but a known move count
                // is kept.
                if (it == out.end() || it->second == kLost) out[seed] = kWonUnknown;
            }
        }
    }
    if (daily) {
        const int32_t seed = intOr(c, "dailySeed", -1), score = intOr(c, "dailyScore", -1);
        auto it = out.find(seed);
        // The day's score replaces a missing entry, a loss, a win without a count or a higher move
        // count: 24 replaces 30, but 30 does not replace 24.
        if (seed > 0 && score > 0 && (it == out.end() || it->second <= 0 || score < it->second))
            out[seed] = score;
    }
    return out;
}

// `moves` is set to 0 for unplayed and lost boards, and also for a win known without its count, so
// 0 with Mark::Won means unknown.
Mark markOf(const std::map<int32_t, int32_t>& results, int32_t seed, int32_t& moves) {
    const auto it = results.find(seed);
    moves = 0;
    if (it == results.end()) return Mark::NotPlayed;
    if (it->second == kLost) return Mark::Lost;
    moves = it->second;
    return Mark::Won;
}

Streaks streaksOf(const SaveContents& c, bool daily, const LocalDateTime& today) {
    const std::string title = daily ? "daily" : "weekly";
    // Sorted and free of duplicates, which the run count below relies on: periods 10, 11, 12 and
    // 15 give runs of 1, 2, 3 and 1, so the longest is 3.
    std::set<int64_t> won;
    for (const auto& [seed, moves] : resultsOf(c, daily)) {
        if (moves == kLost) continue;
        if (const auto p = streakPeriod(title, seed)) won.insert(*p);
    }
    Streaks s;
    int64_t run = 0, previous = 0;
    for (const int64_t p : won) {
        run = (run > 0 && p == previous + 1) ? run + 1 : 1;
        previous = p;
        s.longest = std::max<int32_t>(s.longest, static_cast<int32_t>(std::min<int64_t>(run, INT32_MAX)));
    }
    // A streak lives through the period after its last win.
    const int64_t now = periodOf(daily, today);
    int64_t p = won.count(now) ? now : now - 1;
    while (won.count(p)) {
        ++s.current;
        --p;
    }
    s.longest = std::max({s.longest, s.current, intOr(c, "longest" + title + "Streak", 0)});
    return s;
}

}  // namespace

int64_t PageTime::historyTime() const {
    // The local fields are first counted as if they were UTC, then the offset is taken off: 01:00
    // on 1 January 2020 at an offset of 3600 gives 0.
    const int64_t seconds = dayOf(local) * kDay + int64_t{local.hour} * 3600 +
                            int64_t{local.minute} * 60 + local.second;
    return seconds - utcOffsetSeconds - k2020;
}

LocalDateTime PageTime::localAt(int64_t historyTime) const {
    const int64_t s = historyTime + k2020 + utcOffsetSeconds;
    const int64_t day = floorDiv(s, kDay), rest = s - day * kDay;
    LocalDateTime t = dateOfDay(day);
    t.hour = static_cast<int32_t>(rest / 3600);
    t.minute = static_cast<int32_t>(rest / 60 % 60);
    t.second = static_cast<int32_t>(rest % 60);
    return t;
}

int32_t deviceUtcOffsetSeconds() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) return 0;
    return static_cast<int32_t>(std::clamp<long>(local.tm_gmtoff, -14 * 3600, 14 * 3600));
}

RankChart rankChart(const SaveContents& c, RankSpan span, const PageTime& now) {
    RankChart chart;
    chart.to = now.historyTime();
    chart.current = intOr(c, "playerRank", 15);
    chart.bestEver = intOr(c, "highscoreSpread", -1);
    // The history has to be in time order, since the first entry is used as the start of the full
    // span and the last as its possible end.
    const std::vector<RankPoint> all = parseRankHistory(textOf(c, kRankHistoryKey));
    chart.from = span == RankSpan::Last30Days ? chart.to - 30 * kDay
                                              : (all.empty() ? chart.to - kDay : all.front().time);
    for (const RankPoint& p : all)
        if (p.time >= chart.from) chart.points.push_back(p);
    // A game stamped by a device whose clock runs ahead still shows.
    if (!chart.points.empty()) chart.to = std::max<int64_t>(chart.to, chart.points.back().time);
    if (chart.to - chart.from < kDay) chart.from = chart.to - kDay;
    if (chart.points.empty()) {
        chart.low = std::max(0, chart.current - 5);
        chart.high = chart.low + 10;
        return chart;
    }
    int32_t low = chart.points.front().rank, high = low;
    for (const RankPoint& p : chart.points) {
        low = std::min(low, p.rank);
        high = std::max(high, p.rank);
        // With >=, the latest of several equal bests is chosen.
        if (!chart.best || p.rank >= chart.best->rank) chart.best = p;
    }
    // Leaves 2 ranks of margin and at least 10 in height: ranks 20 to 23 give 18 to 28, since 23 +
    // 2 is less than 18 + 10.
    chart.low = std::max(0, low - 2);
    chart.high = std::max(high + 2, chart.low + 10);
    return chart;
}

MonthGrid dailyMonth(const SaveContents& c, int32_t year, int32_t month, const LocalDateTime& today) {
    MonthGrid g;
    g.year = year;
    g.month = month;
    const int64_t first = daysFromCivil(year, month, 1);
    // December takes 1 January of the next year; the difference of the two day numbers gives the
    // month's length, leap years included.
    const int64_t next = month == 12 ? daysFromCivil(year + 1, 1, 1) : daysFromCivil(year, month + 1, 1);
    g.firstWeekday = dateOfDay(first).weekdayIndex();
    const std::map<int32_t, int32_t> results = resultsOf(c, true);
    const int64_t todayDay = dayOf(today);
    for (int64_t d = first; d < next; ++d) {
        DayCell cell;
        cell.day = static_cast<int32_t>(d - first + 1);
        cell.today = d == todayDay;
        cell.mark = d > todayDay ? Mark::Future : markOf(results, dailySeedOfDay(d), cell.moves);
        g.days.push_back(cell);
    }
    return g;
}

Streaks dailyStreaks(const SaveContents& c, const LocalDateTime& today) {
    return streaksOf(c, true, today);
}
Streaks weeklyStreaks(const SaveContents& c, const LocalDateTime& today) {
    return streaksOf(c, false, today);
}

std::vector<WeekCell> weeksRow(const SaveContents& c, const LocalDateTime& today, int count) {
    const std::map<int32_t, int32_t> results = resultsOf(c, false);
    std::vector<WeekCell> row;
    for (int i = count - 1; i >= 0; --i) {
        // Steps of 7 days keep today's weekday and land once in each week, oldest first; a count
        // of 0 or less leaves the row empty.
        const LocalDateTime t = today.plusDays(-7 * int64_t{i});
        WeekCell cell;
        cell.seed = MyRandom::getWeeklySeed(t);
        cell.week = MyRandom::getWeekNumber(t);
        cell.thisWeek = i == 0;
        cell.mark = markOf(results, cell.seed, cell.moves);
        row.push_back(cell);
    }
    return row;
}

std::vector<ModeRecord> modeRecords(const SaveContents& c) {
    std::vector<ModeRecord> out;
    for (const char* m : {"ranked", "daily", "weekly", "freeplay", "versus"}) {
        const std::string mode = m;
        ModeRecord r;
        r.mode = mode;
        // Kept apart from r.wins, which may be raised below: the move total belongs to these
        // counted wins. With 4 counted, 100 moves and 10 streak wins, r.wins is 10 and the average
        // 25.
        const int32_t counted = std::max(0, intOr(c, mode + "Wins", 0));
        r.wins = counted;
        r.losses = std::max(0, intOr(c, mode + "Losses", 0));
        r.draws = std::max(0, intOr(c, mode + "Draws", 0));
        r.seconds = std::max(0, intOr(c, mode + "PlaySeconds", 0));
        // Wins of older versions live on in the streak totals, one a period.
        if (mode == "daily" || mode == "weekly") r.wins = std::max(r.wins, intOr(c, mode + "TotalStreakWins", 0));
        r.games = r.wins + r.losses + r.draws;
        if (mode == "ranked")
            r.games = std::max<int32_t>(r.games, static_cast<int32_t>(
                                                     parseRankHistory(textOf(c, kRankHistoryKey)).size()));
        const int32_t winMoves = intOr(c, mode + "WinMoves", 0);
        if (counted > 0 && winMoves > 0) r.averageMoves = static_cast<double>(winMoves) / counted;
        if (mode == "ranked" && intOr(c, "highscoreSpread", -1) >= 0) r.best = intOr(c, "highscoreSpread", -1);
        // The fallback 9999999 is also the bound, so a missing record leaves r.best untouched.
        if (mode == "daily" && intOr(c, "bestDailyEver", 9999999) < 9999999) r.best = intOr(c, "bestDailyEver", 0);
        if (mode == "weekly" && intOr(c, "bestWeeklyEver", 9999999) < 9999999) r.best = intOr(c, "bestWeeklyEver", 0);
        if (mode == "freeplay" && intOr(c, kFreeplayBestWinKey, -1) >= 0) r.best = intOr(c, kFreeplayBestWinKey, 0);
        out.push_back(r);
    }
    return out;
}

}  // namespace askew
