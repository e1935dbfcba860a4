/*
 * Checks a score message in two stages. refusalAtPublish makes the cheap tests that need no
 * replay: family, bounds, board id and a readable journal. replayProblem then runs the journal
 * through the referee and compares the outcome with the claimed score, and ReplayCache keeps its
 * answers so that a game already judged is not replayed. In both stages the ranked family branches
 * off first, because its boards and scores follow other rules. Problems are returned as readable
 * text, and an empty string means none was found.
 */
#include "server/score_check.h"

#include <charconv>

#include "progression/army.h"
#include "progression/clock.h"
#include "progression/my_random.h"
#include "referee/referee.h"

namespace askew::server {
namespace {

// Division truncates toward zero, so a time before 1970 needs the step back: -1 second gives day 0
// with remainder -1, which becomes day -1, 31 December 1969. The hour is always noon, so only the
// date of the result means anything.
LocalDateTime utcDateOf(int64_t unixMicros) {
    const int64_t seconds = unixMicros / 1000000;
    int64_t days = seconds / 86400;
    if (seconds % 86400 < 0) --days;
    return LocalDateTime{1970, 1, 1, 12, 0, 0, 0}.plusDays(days);
}

// The whole text must be one int32: a leading minus is taken, while a plus sign, a space, trailing
// characters or an overflowing number give nothing.
std::optional<int32_t> decimal(const std::string& text) {
    int32_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

}  // namespace

bool replayable(const std::string& family) {
    return family == "daily" || family == "weekly" || family == kRankedFamily;
}

// Splits at the first colon, so "12:3:4" fails when "3:4" is read as the target. Negative seeds
// are accepted except -1.
std::optional<RankedBoard> rankedBoard(const std::string& leaderboard_id) {
    const std::size_t colon = leaderboard_id.find(':');
    if (colon == std::string::npos) return std::nullopt;
    const auto seed = decimal(leaderboard_id.substr(0, colon));
    const auto target = decimal(leaderboard_id.substr(colon + 1));
    // A ranked board is drawn for a rank from 0 up to the army generator's reach.
    if (!seed || *seed == -1 || !target || *target < 0 || *target > kMaxGenerationTarget)
        return std::nullopt;
    return RankedBoard{*seed, *target};
}

namespace {
// The rank changes a ranked game can give: -5 to +8.
bool possibleRankChange(int64_t change) {
    return change >= -INT_TO_RANKADJUST(3) && change <= INT_TO_RANKADJUST(5);
}

// Only asks whether the journal can be read; whether the game bears out the claimed change is left
// to rankedProblem.
std::string rankedRefusal(const ScoreMessage& m) {
    if (!rankedBoard(m.leaderboard_id))
        return "leaderboard " + m.leaderboard_id + " is not a ranked board (seed:target, target 0 to " +
               std::to_string(kMaxGenerationTarget) + ")";
    if (!possibleRankChange(m.score))
        return "score " + std::to_string(m.score) + " is no rank change a ranked game gives";
    if (!m.journal)
        return "the ranked result needs the journal of its game; this version of the game is too "
               "old to publish it";
    std::string why;
    if (!Journal::parse(*m.journal, why)) return why;
    return "";
}

// Tests board and journal again because it dereferences both and does not rely on an earlier
// refusal check. A loss or an unfinished game is no problem here, unlike in replayProblem: only
// the rank change has to agree.
std::string rankedProblem(const ScoreMessage& m) {
    const auto board = rankedBoard(m.leaderboard_id);
    if (!board) return "leaderboard " + m.leaderboard_id + " is not a ranked board";
    if (!m.journal) return "no journal";
    std::string why;
    const std::optional<Journal> journal = Journal::parse(*m.journal, why);
    if (!journal) return why;
    const RefereeReport r = referee("ranked", board->seed, board->target, *journal);
    if (!r.legal) return "the game does not replay: " + r.problem;
    if (!r.blackMovesAreEngines) return "a black move is not the engine's: " + r.strayBlackMove;
    const bool won = r.result == GameResult::whiteWon;
    // The score is a difference, not a rank: a game that takes target 20 to rank 23 must claim 3.
    const int64_t change = int64_t{rankAfter(board->target, r.proximity, won)} - board->target;
    if (change != m.score)
        return "claimed rank change " + std::to_string(m.score) + " but the game (" +
               resultName(r.result) + ") gives " + std::to_string(change);
    return "";
}
}  // namespace

// Compares neither the claimed score nor the black moves, so a result is to be believed only after
// problemOf found no problem with the same message, the order rankedVerdict keeps.
std::optional<RankedEnd> rankedEnd(const ScoreMessage& m) {
    const auto board = rankedBoard(m.leaderboard_id);
    std::string why;
    const auto journal = Journal::parse(m.journal.value_or(""), why);
    if (!board || !journal) return std::nullopt;
    const RefereeReport r = referee("ranked", board->seed, board->target, *journal,
                                    {.checkEngine = false});
    if (!r.legal) return std::nullopt;
    const bool won = r.result == GameResult::whiteWon;
    return RankedEnd{won, rankAfter(board->target, r.proximity, won)};
}

// The family id doubles as the mode name passed to boardSeed, openSeeds and the referee.
std::optional<std::string> checkedMode(const LeaderboardConfig& family) {
    if (!replayable(family.family_id) || family.replayed == 0) return std::nullopt;
    return family.family_id;
}

std::optional<int32_t> boardSeed(const std::string& mode, const std::string& leaderboard_id) {
    const auto seed = decimal(leaderboard_id);
    // Each board has one spelling: "020240101" reads as a number but is refused. Attempts are
    // counted under the id's text, so a second spelling would get a count of its own.
    if (!seed || std::to_string(*seed) != leaderboard_id) return std::nullopt;
    if (mode == "daily") {
        // 20240229 splits into 2024, 2 and 29, and the calendar check then decides whether that
        // day exists.
        const LocalDateTime d{*seed / 10000, *seed / 100 % 100, *seed % 100, 12, 0, 0, 0};
        if (*seed < 19700101 || !d.valid()) return std::nullopt;
    } else if (mode == "weekly") {
        // 10000000 + year * 10000 + week number.
        const int32_t week = (*seed - 10000000) % 10000, year = (*seed - 10000000) / 10000;
        // 30240007 less 10000000 is 20240007, which gives year 2024 and week 7. Only the upper end
        // of the week is bounded, so week 0 passes.
        if (*seed < 10000000 || year < 1970 || year > 9999 || week > 53) return std::nullopt;
    }
    return seed;
}

// At 11:00 UTC on 10 March the range runs from 23:00 on the 9th to 01:00 on the 11th, so three
// dates are open; at 12:00 UTC only the 10th and 11th are.
std::vector<int32_t> openSeeds(const std::string& mode, int64_t unixMicros) {
    constexpr int64_t hour = 3600LL * 1000000;
    std::vector<int32_t> seeds;
    const LocalDateTime first = utcDateOf(unixMicros - 12 * hour);
    const LocalDateTime last = utcDateOf(unixMicros + 14 * hour);
    for (LocalDateTime d = first;; d = d.plusDays(1)) {
        const int32_t seed =
            mode == "weekly" ? MyRandom::getWeeklySeed(d) : MyRandom::dailySeed(d);
        // Dates only go forward, so comparing with the last seed is enough to list a week once
        // when several of its days are in range.
        if (seeds.empty() || seeds.back() != seed) seeds.push_back(seed);
        // The loop ends on an equal date alone, which holds because it starts no later than the
        // last date and moves one day at a time.
        if (d.year == last.year && d.month == last.month && d.day == last.day) break;
    }
    return seeds;
}

// Does not test whether the board is open or its attempts are used up; the subscriber decides that
// later from the time of receipt.
std::string refusalAtPublish(const std::vector<LeaderboardConfig>& configs, const ScoreMessage& m) {
    if (m.leaderboard_family == kRankedFamily) return rankedRefusal(m);
    const LeaderboardConfig* c = findFamily(configs, m.leaderboard_family);
    if (c == nullptr) return "no leaderboard family " + m.leaderboard_family + " in this game";
    // A family configured without a leaderboard id takes any id at this point.
    if (!c->leaderboard_id.empty() && c->leaderboard_id != m.leaderboard_id)
        return "the family " + m.leaderboard_family + " has no leaderboard " + m.leaderboard_id;
    // A bound of 0 means no bound: with 0 and 500, a score of -5 passes here and 501 is refused.
    if ((c->min_score != 0 && m.score < c->min_score) ||
        (c->max_score != 0 && m.score > c->max_score))
        return "score " + std::to_string(m.score) + " is outside " +
               std::to_string(c->min_score) + " to " + std::to_string(c->max_score);
    const auto mode = checkedMode(*c);
    if (!mode) return "";
    if (m.score < 1) return "score " + std::to_string(m.score) + " is no count of moves";
    if (!boardSeed(*mode, m.leaderboard_id))
        return "leaderboard " + m.leaderboard_id + " is not a " + *mode + " board";
    if (!m.journal)
        return "the score needs the journal of its game; this version of the game is too old "
               "to publish scores";
    std::string why;
    if (!Journal::parse(*m.journal, why)) return why;
    return "";
}

// Goes by the family name alone and sees no configuration, so an empty answer can also mean that
// the family is not one to replay.
std::string replayProblem(const ScoreMessage& m) {
    if (m.leaderboard_family == kRankedFamily) return rankedProblem(m);
    const std::optional<std::string> mode =
        replayable(m.leaderboard_family) ? std::optional(m.leaderboard_family) : std::nullopt;
    if (!mode) return "";
    const auto seed = boardSeed(*mode, m.leaderboard_id);
    if (!seed) return "leaderboard " + m.leaderboard_id + " is not a " + *mode + " board";
    if (!m.journal) return "no journal";
    std::string why;
    const std::optional<Journal> journal = Journal::parse(*m.journal, why);
    if (!journal) return why;
    const RefereeReport r = referee(*mode, *seed, -1, *journal);
    if (!r.legal) return "the game does not replay: " + r.problem;
    if (!r.blackMovesAreEngines) return "a black move is not the engine's: " + r.strayBlackMove;
    if (r.result != GameResult::whiteWon)
        return std::string("the game was not won (") + resultName(r.result) + ")";
    if (r.scores.moveScore != m.score)
        return "claimed score " + std::to_string(m.score) + " but the game was won in " +
               std::to_string(r.scores.moveScore) + " moves";
    return "";
}

// The lock is not held during the replay, so a long game does not block other threads. Two threads
// that miss the same key may therefore both replay it.
std::string ReplayCache::problemOf(const ScoreMessage& m) {
    // The game, not the player: the same game replays the same whoever sends it.
    const std::string key = m.leaderboard_family + "|" + m.leaderboard_id + "|" +
                            std::to_string(m.score) + "|" + m.journal.value_or("");
    {
        std::lock_guard lock(mutex_);
        const auto it = problems_.find(key);
        if (it != problems_.end()) return it->second;
    }
    std::string problem = replayProblem(m);
    std::lock_guard lock(mutex_);
    // Only the thread whose insert succeeds records the key, which keeps order_ and problems_
    // holding the same keys; a key listed twice would evict its entry early.
    if (problems_.emplace(key, problem).second) {
        order_.push_back(key);
        // Each insert adds one key, so dropping one restores the limit. A hit does not renew an
        // entry: the oldest insert goes first, however often it is used.
        if (order_.size() > capacity_) {
            problems_.erase(order_.front());
            order_.pop_front();
        }
    }
    return problem;
}

}  // namespace askew::server
