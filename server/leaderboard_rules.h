#pragma once
// How a published score becomes a stored row: the score message's shape, and the rules of
// a leaderboard family (one LeaderboardConfig of the games row's "families" array).
//
// The rules, in the order they are applied to a score s of user u on leaderboard L:
//  1. family: the first config whose family_id equals the message's family; none: dropped.
//  2. leaderboard_id: an empty value serves every leaderboard of the family; a set value
//     serves only that leaderboard id, others are dropped.
//  3. start_date / end_date: times in seconds since the epoch (UTC); 0 is no bound. A score
//     received before start_date or after end_date is dropped.
//  4. min_score / max_score: 0 is no bound; otherwise s < min_score or s > max_score is
//     dropped (both bounds inclusive).
//  5. score_descending: 1 ranks higher scores first, any other value lower scores first;
//     "better" below means earlier in that order, never equal.
//  6. store_one_score_only = 1: when u already has a live row on L, the score is dropped
//     (the first score stands, better or not).
//  7. store_multiple_per_user = 1: every score adds a row, except that with
//     store_if_better = 1 a score that is not better than u's best live row is dropped.
//     store_multiple_per_user = 0: u keeps one row; with store_if_better = 1 it is replaced
//     only by a better score (equal or worse is dropped), with store_if_better = 0 the
//     newest score always replaces it.
//  8. scores_max: 0 is no limit; otherwise after storing, the live rows beyond the best
//     scores_max are deleted (of equal scores the older stays), which may be the new one.
// Rows with is_deleted = 1 take no part in 6-8 and are never touched.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/storage.h"

namespace askew::server {

struct LeaderboardConfig {
    std::string game_id;
    std::string leaderboard_id;
    std::string family_id;
    std::string family_name;
    double start_date = 0;
    double end_date = 0;
    int32_t min_score = 0;
    int32_t max_score = 0;
    int32_t score_descending = 1;
    int32_t scores_max = 0;
    int32_t store_if_better = 1;
    int32_t store_multiple_per_user = 1;
    int32_t store_one_score_only = 0;
    int32_t CurrentIndex = -1;
    // "daily" and "weekly" scores are replayed from their journals (score_check.h) unless
    // this is 0: a list of boards played elsewhere, or a test of the lists alone.
    int32_t replayed = 1;
    // Boards of a replayed family taken as open whatever the clock says: a past day an
    // operator lets players' delayed scores in for, or a test's known board.
    std::vector<int32_t> also_open;
};

// A JSON array of configs; nullopt (and `error`) for anything else, a member of the wrong
// type or a config without family_id.
std::optional<std::vector<LeaderboardConfig>> parseFamilies(const std::string& text,
                                                            std::string* error = nullptr);
const LeaderboardConfig* findFamily(const std::vector<LeaderboardConfig>& configs,
                                    const std::string& family);

// The delivered text of a score publication: a JSON object with exactly these members, the
// journal optional (the families of played boards need it, score_check.h).
struct ScoreMessage {
    std::string client_id;
    std::string game_id;
    std::string leaderboard_id;
    std::string leaderboard_family;
    std::string user_id;
    std::string user_name;
    std::string user_type;
    int32_t score = 0;
    std::optional<std::string> journal;
};

std::optional<ScoreMessage> parseScoreMessage(const std::string& text,
                                              std::string* error = nullptr);

enum class ScoreOutcome {
    stored,
    replaced,
    unknownFamily,
    wrongLeaderboard,
    outsideDates,
    outOfRange,
    alreadyScored,
    notBetter,
    cutByLimit,
};
const char* outcomeName(ScoreOutcome o);

// Applies the rules above; `entry_id` names the new row, `now` is the receipt time.
ScoreOutcome applyScore(const std::vector<LeaderboardConfig>& configs, const ScoreMessage& m,
                        const std::string& entry_id, double now,
                        const std::function<LeaderboardTable&(const std::string& combined_id)>& tableFor);

}  // namespace askew::server
