#pragma once
// Two copies of the player's progress made into one, key by key, by what each key means:
// achievements and tutorial flags unite, a best keeps the better, counters add what each
// side added since the copy both started from, a streak is the union of the dated wins
// both sides hold, the rank follows the copy with the later ranked game. No clock picks a
// whole copy, so nothing earned on either device is lost. Pure: no files, no log.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace askew {

// 100-nanosecond ticks.
using PlayTime = std::chrono::duration<int64_t, std::ratio<1, 10000000>>;

struct SaveContents {
    std::map<std::string, int32_t> ints;
    std::map<std::string, bool> bools;
    std::map<std::string, std::string> strings;
    PlayTime played{0};
    bool operator==(const SaveContents&) const = default;
};

// A key both sides changed in ways no rule settles (two different unfinished boards of one
// mode): the merge keeps `mine`, and `theirs` is handed back so the player can choose.
struct MergeConflict {
    std::string key;
    std::string mine, theirs;
    // What each whole copy held, for the player's choice (progressSummary).
    std::string mineSummary = {}, theirsSummary = {};
};

struct MergeResult {
    SaveContents merged;
    std::vector<MergeConflict> conflicts;
};

// When the last ranked game ended (seconds since 2020-01-01 UTC): the later one's rank stays.
inline constexpr const char* kRankedGameTimeKey = "rankedGameTime";
// The highest board rank won in freeplay: the larger stays.
inline constexpr const char* kFreeplayBestWinKey = "freeplayBestWin";
// Per-mode records, mode + one of these ("rankedWins", "versusDraws"): counters, each side's
// games added. "WinMoves" sums the moves of the wins, "PlaySeconds" the time of ended games.
inline constexpr const char* kModeRecordCounters[] = {"Wins", "Losses", "Draws", "WinMoves",
                                                      "PlaySeconds"};
// Now in that count.
int32_t rankedGameTimeNow();
// When and on which device the copy was last played (a move or a game's end), in the same
// count: the later one's pair stays, so each copy can say where it was played last.
inline constexpr const char* kLastPlayedTimeKey = "lastPlayedTime";
inline constexpr const char* kLastPlayedDeviceKey = "lastPlayedDevice";

// `base`: the copy both started from; none when they share no known history, and then a
// counter keeps the larger side rather than adding what may be the same games twice.
MergeResult mergeProgress(const std::optional<SaveContents>& base, const SaveContents& mine,
                          const SaveContents& theirs);

// A device's first minutes (the quiz, the introductions, a glance at a mode) are no progress:
// no achievement, no finished ranked game, no streak win, no best.
bool hasRealProgress(const SaveContents& c);

// "rank 26 · 3 achievements · 14 games": what a copy holds, in a line.
std::string progressSummary(const SaveContents& c);
// That line, then "last played 2027-01-04 05:12 UTC on kim-laptop" under it when the copy
// says (older saves do not): for the player choosing between two copies.
std::string copySummary(const SaveContents& c);

// Periods of a streak title ("daily", "dailyPro", "weekly", "weeklyPro") from the seeds the
// streaks store: days since 1970 for daily seeds (yyyyMMdd), weeks for weekly ones
// (10000000 + year * 10000 + week number); none for a seed of neither form.
std::optional<int64_t> streakPeriod(const std::string& title, int32_t seed);

}  // namespace askew
