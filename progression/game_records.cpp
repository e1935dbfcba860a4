/*
 * Adds a finished game to the save store's counters, whose keys are the mode name plus a suffix,
 * and passes ranks and daily or weekly results into history strings that the player statistics
 * read back.
 */
#include "progression/game_records.h"

#include <algorithm>
#include <limits>

#include "persistence/progress_history.h"
#include "persistence/save_data.h"

namespace askew {
namespace {

// Negative amounts count as 0, and the 64-bit sum is capped, so a full counter stays at its
// maximum instead of wrapping.
void add(SaveData& s, const std::string& key, int64_t amount) {
    const int64_t v = int64_t{s.GetInt(key, 0)} + std::max<int64_t>(amount, 0);
    s.SetInt(key, static_cast<int32_t>(std::min<int64_t>(v, std::numeric_limits<int32_t>::max())));
}

}  // namespace

void recordEndedGame(SaveData& s, const EndedGame& g) {
    const bool win = g.result == 2;
    const char* outcome = win ? "Wins" : (g.mode == "versus" && g.result == 0 ? "Draws" : "Losses");
    add(s, g.mode + outcome, 1);
    if (win) add(s, g.mode + "WinMoves", g.moves);
    add(s, g.mode + "PlaySeconds", g.seconds);
    if (g.mode == "freeplay" && win && g.boardRank > s.GetInt(kFreeplayBestWinKey, -1))
        s.SetInt(kFreeplayBestWinKey, g.boardRank);
    if ((g.mode == "daily" || g.mode == "weekly") && g.seed > 0) {
        const bool daily = g.mode == "daily";
        const char* key = daily ? kDailyHistoryKey : kWeeklyHistoryKey;
        // A loss is stored as 0 moves, so a win is stored with at least 1 to stay distinct.
        s.SetString(key, withChallengeResult(s.GetString(key, ""), {g.seed, win ? std::max(g.moves, 1) : 0},
                                             daily ? kDailyHistoryKept : kWeeklyHistoryKept));
    }
}

void recordRank(SaveData& s, int32_t time, int32_t rank) {
    s.SetString(kRankHistoryKey, withRankPoint(s.GetString(kRankHistoryKey, ""), {time, rank}));
}

}  // namespace askew
