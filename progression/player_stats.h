#pragma once
// The numbers of the player's page, read from the save's contents without changing them: the
// rank over time, the month of dailies with the streaks, the row of weekly challenges and the
// records of each mode. Saves from before the histories were kept show what the streaks,
// bests and counters still tell.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "persistence/progress_history.h"
#include "persistence/save_merge.h"
#include "progression/clock.h"

namespace askew {

// Where the page stands in time: the local date and time, and how far local time is ahead of
// UTC (the rank history counts in UTC, the calendar in local days).
struct PageTime {
    LocalDateTime local;
    int32_t utcOffsetSeconds = 0;
    // Now as the rank history counts time (seconds since 2020-01-01 UTC).
    int64_t historyTime() const;
    // The local date of a rank history time.
    LocalDateTime localAt(int64_t historyTime) const;
};

// The device's zone now (the local clock the seeds read is the device's too).
int32_t deviceUtcOffsetSeconds();

enum class RankSpan { Last30Days, AllTime };

struct RankChart {
    std::vector<RankPoint> points;  // the span's, oldest first
    int64_t from = 0, to = 0;       // the time axis
    int32_t low = 0, high = 0;      // the rank axis, with some room
    std::optional<RankPoint> best;  // the highest point shown (the latest of equals)
    int32_t bestEver = -1;          // the best rank ever, kept apart from the history
    int32_t current = 15;
    // No game in the span (an old save, or none lately): the chart says so.
    bool empty() const { return points.empty(); }
};
RankChart rankChart(const SaveContents& c, RankSpan span, const PageTime& now);

enum class Mark { NotPlayed, Won, Lost, Future };

struct DayCell {
    int32_t day = 1;
    Mark mark = Mark::NotPlayed;
    int32_t moves = 0;  // of a win; 0 when not known (a win an old save only counts)
    bool today = false;
};
struct MonthGrid {
    int32_t year = 2000, month = 1;
    int32_t firstWeekday = 0;  // 0 Monday: the first day's column
    std::vector<DayCell> days;
};
MonthGrid dailyMonth(const SaveContents& c, int32_t year, int32_t month, const LocalDateTime& today);

struct Streaks {
    int32_t current = 0, longest = 0;
};
Streaks dailyStreaks(const SaveContents& c, const LocalDateTime& today);
Streaks weeklyStreaks(const SaveContents& c, const LocalDateTime& today);

struct WeekCell {
    int32_t seed = 0;
    int32_t week = 1;  // its number in its year
    Mark mark = Mark::NotPlayed;
    int32_t moves = 0;
    bool thisWeek = false;
};
// The last `count` weeks, this week last.
std::vector<WeekCell> weeksRow(const SaveContents& c, const LocalDateTime& today, int count);

struct ModeRecord {
    std::string mode;
    int32_t games = 0, wins = 0, losses = 0, draws = 0;
    std::optional<int32_t> best;          // best rank (ranked, freeplay) or fewest moves
    std::optional<double> averageMoves;   // of the wins whose moves were kept
    int64_t seconds = 0;                  // of ended games
};
std::vector<ModeRecord> modeRecords(const SaveContents& c);

}  // namespace askew
