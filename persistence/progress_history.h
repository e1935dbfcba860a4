#pragma once
// What the player's page draws from besides the counters: the rank after each ranked game and
// the result of each daily and weekly board, kept as short texts in the save store. Each is
// bounded, so the save stays small enough for the cloud: the rank history keeps its last
// kRankHistoryRecent games as played and thins the older ones; the challenge histories keep
// their latest periods. A text from another device or an older version is read entry by entry:
// entries that do not parse are skipped, never the whole history.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace askew {

inline constexpr const char* kRankHistoryKey = "rankHistory";
inline constexpr const char* kDailyHistoryKey = "dailyHistory";
inline constexpr const char* kWeeklyHistoryKey = "weeklyHistory";

inline constexpr std::size_t kRankHistoryRecent = 1000;  // kept one by one
inline constexpr std::size_t kRankHistoryThinned = 200;  // at most, of the games before those
inline constexpr std::size_t kDailyHistoryKept = 730;    // days
inline constexpr std::size_t kWeeklyHistoryKept = 160;   // weeks

// The rank after one ranked game; `time` in seconds since 2020-01-01 UTC (rankedGameTimeNow).
struct RankPoint {
    int32_t time = 0;
    int32_t rank = 0;
    bool operator==(const RankPoint&) const = default;
};

// "time:rank;time:rank": oldest first, one entry per time.
std::vector<RankPoint> parseRankHistory(std::string_view text);
std::string formatRankHistory(const std::vector<RankPoint>& points);
// The last kRankHistoryRecent points as they are; of the older ones, every other one goes
// (oldest first) until at most kRankHistoryThinned are left. Sorted input, sorted output.
std::vector<RankPoint> boundRankHistory(std::vector<RankPoint> points);
// The stored text with one more game, bounded.
std::string withRankPoint(std::string_view stored, RankPoint p);
// Both sides' games by time (one side's point where both have a time), then the bound.
std::string mergeRankHistories(std::string_view mine, std::string_view theirs);

// One daily or weekly board's result: `moves` of the win, 0 when it ended without one.
struct ChallengeResult {
    int32_t seed = 0;
    int32_t moves = 0;
    bool won() const { return moves > 0; }
    bool operator==(const ChallengeResult&) const = default;
};

// "seed:moves;seed:L" (L: lost): by seed, one entry per seed.
std::vector<ChallengeResult> parseChallengeHistory(std::string_view text);
std::string formatChallengeHistory(const std::vector<ChallengeResult>& results);
// The better of two results of one board: a win over none, then the fewer moves.
ChallengeResult betterResult(const ChallengeResult& a, const ChallengeResult& b);
// The stored text with one more result (the better one where the board has one), keeping the
// latest `kept` boards.
std::string withChallengeResult(std::string_view stored, ChallengeResult r, std::size_t kept);
std::string mergeChallengeHistories(std::string_view mine, std::string_view theirs,
                                    std::size_t kept);

}  // namespace askew
