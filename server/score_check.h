#pragma once
// The checks a score of a played board passes before it is ranked: the families whose
// boards the game draws ("daily", "weekly") carry the journal of the won game, which is
// replayed from the board's seed; the board must be one that is open at the time the score
// was received; and a day's board is ranked at most as often as the game lets it be played.

#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/leaderboard_rules.h"

namespace askew::server {

// The game's mode of a family whose scores are replayed; nothing for other families (an
// operator's own lists, or "daily" and "weekly" set to "replayed": 0), which are stored by
// their rules alone.
std::optional<std::string> checkedMode(const LeaderboardConfig& family);
// Whether a family of that name can be replayed at all.
bool replayable(const std::string& family);

// Ranked results are no list of the families: each is one game of a board drawn for the
// player's rank, "seed:target" as its leaderboard id, the rank change the game gave it as
// its score. The service keeps each player's rank from those it checked.
inline constexpr const char* kRankedFamily = "ranked";
struct RankedBoard {
    int32_t seed = 0;
    int32_t target = 0;
};
std::optional<RankedBoard> rankedBoard(const std::string& leaderboard_id);
// How a ranked game that replays ended: a win or not (a loss, or a surrender when the game
// stops unfinished), and the rank it leaves from the board's target, as the game counts it.
struct RankedEnd {
    bool won = false;
    int32_t rank = 0;
};
std::optional<RankedEnd> rankedEnd(const ScoreMessage& m);

// A day's board is played at most twice.
inline constexpr int64_t kDailyAttempts = 2;

// The seed a leaderboard id names, when it is one the family's boards can have (a date
// yyyyMMdd for "daily", 10000000 + year * 10000 + week for "weekly").
std::optional<int32_t> boardSeed(const std::string& mode, const std::string& leaderboard_id);

// The boards open somewhere on Earth at `unixMicros`: players' local dates run from UTC−12 h
// to UTC+14 h.
std::vector<int32_t> openSeeds(const std::string& mode, int64_t unixMicros);

// What a publish can be told at once: empty when the message can be queued, else why it can
// never be stored (the family's rules and bounds, a missing or unreadable journal, a board the
// family does not have).
std::string refusalAtPublish(const std::vector<LeaderboardConfig>& configs, const ScoreMessage& m);

// The replay of a message's game: empty when the journal shows a won game whose black moves
// are the engine's and whose move count is the claimed score; else the reason, readable.
std::string replayProblem(const ScoreMessage& m);

// Replays kept by message id and by game, so the subscriber replays a message outside its
// transaction and a game published by many players (or again) once. Thread-safe; bounded.
class ReplayCache {
  public:
    explicit ReplayCache(std::size_t capacity = 4096) : capacity_(capacity) {}
    // The replay problem of `m`, replayed now unless kept.
    std::string problemOf(const ScoreMessage& m);

  private:
    std::mutex mutex_;
    std::size_t capacity_;
    std::list<std::string> order_;  // keys, oldest first
    std::unordered_map<std::string, std::string> problems_;
};

}  // namespace askew::server
