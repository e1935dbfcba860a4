#include "persistence/save_merge.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <functional>
#include <limits>
#include <set>

#include "persistence/progress_history.h"

namespace askew {
namespace {

using IntMap = std::map<std::string, int32_t>;

// The game's times in the save count seconds from here (2020-01-01T00:00:00Z): they fit 32 bits.
constexpr int64_t k2020 = 1577836800;

// Searching backwards from position 0 can only match at the very start, so the rest of the string
// is not scanned.
bool startsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}
bool endsWith(const std::string& s, const std::string& suffix) {
    // The length test must come first: the unsigned subtraction would wrap for a shorter string
    // and compare would throw.
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// An absent key stays distinct from a stored 0, false or empty text, which the merges need to
// recognise a deletion. The lookup adds nothing to the map.
template <class Map>
std::optional<typename Map::mapped_type> valueIn(const Map& m, const std::string& key) {
    const auto it = m.find(key);
    if (it == m.end()) return std::nullopt;
    return it->second;
}

// Whichever side changed since the base; both changed: ours.
template <class T>
std::optional<T> threeWay(const std::optional<T>& base, const std::optional<T>& mine,
                          const std::optional<T>& theirs) {
    // Absence counts as a value here, so a deletion travels like any other change: base 5, mine 5,
    // theirs absent gives absent.
    if (mine == theirs || theirs == base) return mine;
    if (mine == base) return theirs;
    // Both sides changed. A value beats a deletion, so theirs is used only when ours is gone.
    return mine ? mine : theirs;
}

// Sums are made in 64 bits and pinned to the 32-bit range here, so a huge counter stops at the
// limit instead of wrapping to a negative one.
int32_t saturate(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// ---- the rule of each integer key ----

constexpr std::array<const char*, 4> kStreakTitles{"daily", "dailyPro", "weekly", "weeklyPro"};

// Matches whole names, so a "longest...Streak" key is not taken for a running streak and still
// gets the keep-higher rule.
bool isStreakKey(const std::string& key) {
    for (const char* t : kStreakTitles)
        if (key == std::string(t) + "Streak" || key == std::string(t) + "StreakLastWin") return true;
    return false;
}
bool isDailyAttemptKey(const std::string& key) {
    return key == "dailyLastDayPlayed" || key == "dailyRemainingAttempts" ||
           key == "dailyBoardGameOvered" || key == "dailyScore" || key == "dailySeed";
}
// Earned once, never taken back: the larger stays.
bool keepsHigher(const std::string& key) {
    return startsWith(key, "achievement_") ||
           (startsWith(key, "seen") && endsWith(key, "TutorialBefore")) ||
           startsWith(key, "proStreakUnlocked") || key == "highscoreSpread" ||
           key == kRankedGameTimeKey || key == kFreeplayBestWinKey || key == kLastPlayedTimeKey ||
           (startsWith(key, "longest") && endsWith(key, "Streak"));
}
bool keepsLower(const std::string& key) {
    return key == "bestDailyEver" || key == "bestWeeklyEver";
}
bool isModeRecord(const std::string& key) {
    for (const char* mode : {"ranked", "daily", "weekly", "freeplay", "versus"})
        for (const char* what : kModeRecordCounters)
            if (key == std::string(mode) + what) return true;
    return false;
}
// Counters may also fall, as undosRemaining can, so the changes added in mergeInts can be
// negative.
bool isCounter(const std::string& key) {
    return key == "numPlaysTotal" || key == "undosRemaining" || endsWith(key, "TotalStreakWins") ||
           isModeRecord(key);
}

// ---- streaks ----

int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
    // The year is made to begin in March, which puts the leap day last, and is split into 400-year
    // blocks of 146097 days. For 1 January 1970 the year becomes 1969, block 4, day 135080 of the
    // block: 584388 + 135080 - 719468 = 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}
int64_t floorDiv(int64_t a, int64_t b) {
    // Plain division rounds towards zero, which would merge the weeks on either side of 1970. Here
    // -1 over 7 gives -1, not 0.
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}
// 0 for Monday; 1 January 1970 was a Thursday.
int64_t weekdayIndex(int64_t days) {
    // The second remainder lifts negative results back into 0 to 6: day 0 gives 3, day -4 gives 6,
    // a Sunday.
    return ((days + 3) % 7 + 7) % 7;
}

// Covers the periods from end - streak + 1 to end. The seed is kept beside the period because the
// seed is what goes back into the save.
struct Run {
    int32_t streak = 0;
    int32_t lastWin = 0;
    int64_t end = 0;  // the period of the last win
};

// Nothing comes back when either key is missing, the count is not positive or the seed has no
// valid period, so the union never sees an empty run.
std::optional<Run> runOf(const std::string& title, const IntMap& m) {
    const auto streak = valueIn(m, title + "Streak");
    const auto last = valueIn(m, title + "StreakLastWin");
    if (!streak || !last || *streak <= 0) return std::nullopt;
    const auto end = streakPeriod(title, *last);
    if (!end) return std::nullopt;
    return Run{*streak, *last, *end};
}

// The run of consecutive won periods that ends at the later last win, counting the wins of
// both sides.
Run unionOf(const Run& a, const Run& b) {
    const Run& later = a.end >= b.end ? a : b;
    const Run& other = a.end >= b.end ? b : a;
    Run out = later;
    const int64_t laterStart = later.end - later.streak + 1;
    // The -1 lets runs that merely touch join. A streak of 3 ending at period 110 covers 108 to
    // 110; one of 5 ending at 107 covers 103 to 107; together they make 8. Had the other ended at
    // 106, period 107 would be a gap and the streak would stay 3.
    if (other.end >= laterStart - 1) {
        // The minimum matters when the other run lies wholly inside the later one: it must not
        // shorten it.
        const int64_t start = std::min(laterStart, other.end - other.streak + 1);
        out.streak = saturate(later.end - start + 1);
    }
    return out;
}

void mergeStreaks(const IntMap& base, const IntMap& mine, const IntMap& theirs, IntMap& out) {
    for (const char* t : kStreakTitles) {
        const std::string title = t;
        const auto a = runOf(title, mine), b = runOf(title, theirs);
        // With one usable run, that side supplies both the count and the last win, so the two stay
        // matched. With none, each key goes through the three-way choice below.
        std::optional<Run> run = a && b ? unionOf(*a, *b) : a ? a : b;
        if (run) {
            out[title + "Streak"] = run->streak;
            out[title + "StreakLastWin"] = run->lastWin;
            continue;
        }
        for (const std::string& key : {title + "Streak", title + "StreakLastWin"}) {
            const auto v = threeWay(valueIn(base, key), valueIn(mine, key), valueIn(theirs, key));
            if (v) out[key] = *v;
        }
    }
}

// ---- the day's attempts: they belong to the latest day either side played ----

void mergeDailyAttempts(const IntMap& base, const IntMap& mine, const IntMap& theirs, IntMap& out) {
    // A side that never stored a day counts as day 0, so any positive day on the other side wins.
    const int32_t dayMine = valueIn(mine, "dailyLastDayPlayed").value_or(0);
    const int32_t dayTheirs = valueIn(theirs, "dailyLastDayPlayed").value_or(0);
    for (const char* k : {"dailyLastDayPlayed", "dailyRemainingAttempts", "dailyBoardGameOvered"}) {
        const auto m = valueIn(mine, k), t = valueIn(theirs, k);
        std::optional<int32_t> v;
        // On different days all three keys come from the same side, even a missing one, so
        // attempts from one day are never paired with another day's number.
        if (dayMine != dayTheirs) {
            v = dayMine > dayTheirs ? m : t;
        } else if (m && t) {
            // One day on two devices: attempts used on either are gone, an end on either stays.
            v = std::string(k) == "dailyRemainingAttempts" ? std::min(*m, *t) : std::max(*m, *t);
        } else {
            v = threeWay(valueIn(base, k), m, t);
        }
        if (v) out[k] = *v;
    }
    // The day's score: the later day's, and on one day the fewer moves.
    const int32_t seedMine = valueIn(mine, "dailySeed").value_or(-1);
    const int32_t seedTheirs = valueIn(theirs, "dailySeed").value_or(-1);
    const auto scoreMine = valueIn(mine, "dailyScore"), scoreTheirs = valueIn(theirs, "dailyScore");
    std::optional<int32_t> seed, score;
    // Different seeds mean different boards, so seed and score are taken together from the side
    // with the larger seed.
    if (seedMine != seedTheirs) {
        const bool mineLater = seedMine > seedTheirs;
        seed = mineLater ? valueIn(mine, "dailySeed") : valueIn(theirs, "dailySeed");
        score = mineLater ? scoreMine : scoreTheirs;
    } else {
        seed = threeWay(valueIn(base, "dailySeed"), valueIn(mine, "dailySeed"), valueIn(theirs, "dailySeed"));
        score = threeWay(valueIn(base, "dailyScore"), scoreMine, scoreTheirs);
        // Replaces the three-way result whenever both sides hold a score: 12 and 9 give 9, while
        // -1 and 12 give 12 through the maximum below.
        if (scoreMine && scoreTheirs && *scoreMine >= 0 && *scoreTheirs >= 0)
            score = std::min(*scoreMine, *scoreTheirs);
        else if (scoreMine && scoreTheirs)
            score = std::max(*scoreMine, *scoreTheirs);  // -1 is "none yet"
    }
    if (seed) out["dailySeed"] = *seed;
    if (score) out["dailyScore"] = *score;
}

// ---- the rank ----

void mergeRank(const IntMap& base, const IntMap& mine, const IntMap& theirs, IntMap& out) {
    // The time of the last ranked game decides, not the height of the rank, so a rank lost in a
    // later game stays lost. A missing time stands for -1. Equal or absent times fall back to the
    // three-way choice.
    const auto whenMine = valueIn(mine, kRankedGameTimeKey);
    const auto whenTheirs = valueIn(theirs, kRankedGameTimeKey);
    std::optional<int32_t> rank;
    if (whenMine != whenTheirs && (whenMine || whenTheirs))
        rank = whenMine.value_or(-1) > whenTheirs.value_or(-1) ? valueIn(mine, "playerRank")
                                                                : valueIn(theirs, "playerRank");
    else
        rank = threeWay(valueIn(base, "playerRank"), valueIn(mine, "playerRank"),
                        valueIn(theirs, "playerRank"));
    if (rank) out["playerRank"] = *rank;
}

IntMap mergeInts(const IntMap& base, const IntMap& mine, const IntMap& theirs) {
    IntMap out;
    std::set<std::string> keys;
    // Base keys are gathered as well, though one that neither side still holds is dropped below.
    for (const IntMap* m : {&base, &mine, &theirs})
        for (const auto& [k, v] : *m) keys.insert(k);
    for (const std::string& key : keys) {
        // These depend on sibling keys, so a key-by-key choice could mix two sides. The three
        // calls after the loop write them.
        if (isStreakKey(key) || isDailyAttemptKey(key) || key == "playerRank") continue;
        const auto b = valueIn(base, key), m = valueIn(mine, key), t = valueIn(theirs, key);
        if (!m && !t) continue;  // gone on both sides
        if (keepsHigher(key)) {
            // The smallest integer stands in for a missing side, so a value present on only one
            // side survives whatever the base says.
            out[key] = std::max(m.value_or(std::numeric_limits<int32_t>::min()),
                                t.value_or(std::numeric_limits<int32_t>::min()));
        } else if (m && t && keepsLower(key)) {
            out[key] = std::min(*m, *t);
        } else if (m && t && isCounter(key)) {
            const int64_t from = b.value_or(0);
            // Each side's change since the base is added to it: base 10, mine 13, theirs 12 gives
            // 15. A counter missing from the base starts at 0.
            out[key] = saturate(from + (int64_t{*m} - from) + (int64_t{*t} - from));
            // Undos spent on both devices can exceed what there was: base 3 with 1 left on each
            // side gives 3 - 2 - 2 = -1, stored as 0.
            if (key == "undosRemaining") out[key] = std::max(out[key], 0);
        } else if (const auto v = threeWay(b, m, t)) {
            out[key] = *v;
        }
    }
    // Has to run before the last loop, which compares the merged streaks with the longest ones
    // already written by the general pass.
    mergeStreaks(base, mine, theirs, out);
    mergeDailyAttempts(base, mine, theirs, out);
    mergeRank(base, mine, theirs, out);
    // A merged streak may have grown past both longest ones.
    for (const char* t : kStreakTitles) {
        const std::string title = t;
        const auto streak = valueIn(out, title + "Streak");
        const auto longest = valueIn(out, "longest" + title + "Streak");
        if (streak && *streak > longest.value_or(0)) out["longest" + title + "Streak"] = *streak;
    }
    return out;
}

// ---- flags and texts ----

// Things seen or revealed: once true on either side, true.
bool unitesBool(const std::string& key) {
    return key == "firstLaunch" || key == "FaceModeVisible" || key == "playerSeenCheckTutorial" ||
           key == "restoredWeekly2022";
}

std::map<std::string, bool> mergeBools(const std::map<std::string, bool>& base,
                                       const std::map<std::string, bool>& mine,
                                       const std::map<std::string, bool>& theirs) {
    std::map<std::string, bool> out;
    std::set<std::string> keys;
    for (const auto* m : {&base, &mine, &theirs})
        for (const auto& [k, v] : *m) keys.insert(k);
    for (const std::string& key : keys) {
        const auto b = valueIn(base, key), m = valueIn(mine, key), t = valueIn(theirs, key);
        // The base is ignored for these keys, so a flag cleared on one side stays true while the
        // other still holds it.
        if (unitesBool(key))
            out[key] = m.value_or(false) || t.value_or(false);
        else if (const auto v = threeWay(b, m, t))
            out[key] = *v;
    }
    return out;
}

bool isBoardKey(const std::string& key) {
    return key == "ranked" || key == "daily" || key == "weekly" || key == "freeplay" || key == "versus";
}

std::map<std::string, std::string> mergeStrings(const std::map<std::string, std::string>& base,
                                                const std::map<std::string, std::string>& mine,
                                                const std::map<std::string, std::string>& theirs,
                                                std::vector<MergeConflict>& conflicts) {
    std::map<std::string, std::string> out;
    std::set<std::string> keys;
    for (const auto* m : {&base, &mine, &theirs})
        for (const auto& [k, v] : *m) keys.insert(k);
    for (const std::string& key : keys) {
        const auto b = valueIn(base, key), m = valueIn(mine, key), t = valueIn(theirs, key);
        if (!m && !t) continue;
        // Histories are combined from both texts instead of choosing one, with an empty text for a
        // missing side. The base plays no part.
        if (key == kRankHistoryKey) {
            out[key] = mergeRankHistories(m.value_or(""), t.value_or(""));
            continue;
        }
        if (key == kDailyHistoryKey || key == kWeeklyHistoryKey) {
            const std::size_t kept = key == kDailyHistoryKey ? kDailyHistoryKept : kWeeklyHistoryKept;
            out[key] = mergeChallengeHistories(m.value_or(""), t.value_or(""), kept);
            continue;
        }
        // A side that deleted the text has changed it too, and is then treated as an empty board.
        const bool bothChanged = m != b && t != b && m != t;
        if (bothChanged && isBoardKey(key)) {
            // An unfinished board is play not yet scored: one side's wins over an empty slot;
            // two different ones are both kept, for the player to choose.
            const std::string mb = m.value_or(""), tb = t.value_or("");
            if (mb.empty() || tb.empty()) {
                out[key] = mb.empty() ? tb : mb;
                continue;
            }
            // Recording the conflict does not stop the merge: the three-way choice below still
            // stores our board, so the merged copy is complete before the player decides. The two
            // summaries are left empty here.
            conflicts.push_back({key, mb, tb});
        }
        if (const auto v = threeWay(b, m, t)) out[key] = *v;
    }
    return out;
}

// Works like a counter: base 10 hours, mine 12, theirs 11 gives 13. Without a base the larger time
// is taken, since the two may overlap.
PlayTime mergePlayed(const std::optional<SaveContents>& base, PlayTime mine, PlayTime theirs) {
    if (!base) return std::max(mine, theirs);
    int64_t total = 0;
    const int64_t from = base->played.count();
    if (__builtin_add_overflow(mine.count(), theirs.count() - from, &total))
        total = std::numeric_limits<int64_t>::max();
    // Keeps the total from dropping below either side, as the sum would if one side stood below
    // the base.
    return PlayTime(std::max({total, mine.count(), theirs.count()}));
}

// With no known common history a counter keeps the larger side: the same games are then
// never counted twice.
SaveContents assumedBase(const SaveContents& mine, const SaveContents& theirs) {
    // Using the smaller side as base turns the counter sum into a maximum: 13 and 12 give 12 + 1 +
    // 0 = 13. All other keys stay out of it, so a value found on one side only is kept and two
    // differing ones resolve to ours.
    SaveContents b;
    for (const auto& [k, v] : mine.ints) {
        const auto t = valueIn(theirs.ints, k);
        if (t && isCounter(k)) b.ints[k] = std::min(v, *t);
    }
    return b;
}

}  // namespace

int32_t rankedGameTimeNow() {
    const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    // Counting from 2020, 32 bits last until 2088; after that the value stays at its maximum.
    return saturate(now - k2020);
}

std::optional<int64_t> streakPeriod(const std::string& title, int32_t seed) {
    if (startsWith(title, "daily")) {
        // Splits the decimal digits: 20240315 becomes year 2024, month 3, day 15. The "Pro" titles
        // share the calendar of their plain ones through the prefix test.
        const int32_t y = seed / 10000, m = seed / 100 % 100, d = seed % 100;
        if (y < 1900 || y > 9999 || m < 1 || m > 12 || d < 1 || d > 31) return std::nullopt;
        return daysFromCivil(y, m, d);
    }
    if (startsWith(title, "weekly")) {
        // Seed 30240007 leaves 20240007, which is week 7 of 2024.
        const int32_t rest = seed - 10000000;
        const int32_t y = rest / 10000, w = rest % 10000;
        if (y < 1900 || y > 9999 || w < 1 || w > 53) return std::nullopt;
        // Week 1 starts on the Monday of the week holding 4 January.
        const int64_t jan4 = daysFromCivil(y, 1, 4);
        const int64_t monday = jan4 - weekdayIndex(jan4) + int64_t{w - 1} * 7;
        // Day -3 was a Monday, so adding 3 makes every Monday a multiple of 7 and consecutive
        // weeks differ by one, even across a year's end. Week 7 of 2024 starts on day 19765,
        // giving 19768 / 7 = 2824.
        return floorDiv(monday + 3, 7);
    }
    return std::nullopt;
}

MergeResult mergeProgress(const std::optional<SaveContents>& base, const SaveContents& mine,
                          const SaveContents& theirs) {
    const SaveContents from = base ? *base : assumedBase(mine, theirs);
    MergeResult r;
    r.merged.ints = mergeInts(from.ints, mine.ints, theirs.ints);
    r.merged.bools = mergeBools(from.bools, mine.bools, theirs.bools);
    r.merged.strings = mergeStrings(from.strings, mine.strings, theirs.strings, r.conflicts);
    // Takes the caller's base, not the assumed one, whose played time is zero and would make the
    // two times add up in full.
    r.merged.played = mergePlayed(base, mine.played, theirs.played);
    // The device follows the later play, whichever side changed its name.
    const auto mineAt = valueIn(mine.ints, kLastPlayedTimeKey);
    const auto theirsAt = valueIn(theirs.ints, kLastPlayedTimeKey);
    // An absent time compares as less than any stored one, so a copy that has it wins. On a tie
    // ours is used.
    const SaveContents& later = theirsAt > mineAt ? theirs : mine;
    // The later time has already been kept as the higher value, so the name must come from the
    // same copy. If that copy names no device, the key is removed rather than left with the
    // other's name; when neither has a time, the three-way result stands.
    if (const auto device = valueIn(later.strings, kLastPlayedDeviceKey))
        r.merged.strings[kLastPlayedDeviceKey] = *device;
    else if (mineAt || theirsAt)
        r.merged.strings.erase(kLastPlayedDeviceKey);
    return r;
}

std::string progressSummary(const SaveContents& c) {
    int achievements = 0;
    // Only achievements with a positive value count; one stored as 0 does not.
    for (const auto& [k, v] : c.ints) achievements += startsWith(k, "achievement_") && v > 0;
    const auto rank = valueIn(c.ints, "playerRank");
    const auto games = valueIn(c.ints, "numPlaysTotal");
    return "rank " + std::to_string(rank.value_or(15)) + " \u00b7 " + std::to_string(achievements) +
           (achievements == 1 ? " achievement" : " achievements") + " \u00b7 " +
           std::to_string(games.value_or(0)) + (games.value_or(0) == 1 ? " game" : " games");
}

std::string copySummary(const SaveContents& c) {
    std::string out = progressSummary(c);
    const auto at = valueIn(c.ints, kLastPlayedTimeKey);
    if (!at) return out;
    // The sum is made in 64 bits, so adding the 2020 offset cannot overflow.
    const std::time_t seconds = static_cast<std::time_t>(k2020 + *at);
    std::tm utc{};
    char when[32] = "";
    // If the time cannot be converted, the summary line is returned alone.
    if (!gmtime_r(&seconds, &utc)) return out;
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M UTC", &utc);
    out += std::string("\nlast played ") + when;
    if (const auto device = valueIn(c.strings, kLastPlayedDeviceKey); device && !device->empty())
        out += " on " + *device;
    return out;
}

// One sign of earned play is enough, and the order of the tests does not affect the answer.
bool hasRealProgress(const SaveContents& c) {
    for (const auto& [k, v] : c.ints) {
        if (startsWith(k, "achievement_") && v > 0) return true;
        if (endsWith(k, "TotalStreakWins") && v > 0) return true;
        // The key's presence is enough, whatever its value.
        if (k == kRankedGameTimeKey) return true;
        if (keepsLower(k) && v < 9999999) return true;
    }
    // Saves from before the ranked game's minute was kept: a rank away from where every
    // device starts (15, or 0 after the tutorial's first board) was earned.
    const auto rank = valueIn(c.ints, "playerRank");
    // A copy without a rank has nothing to show here, and -999 is ruled out along with the two
    // starting ranks.
    return rank && *rank != 15 && *rank != 0 && *rank != -999;
}

}  // namespace askew
