/*
 * Parses leaderboard families and published scores from JSON, then decides what one score does to
 * its leaderboard's rows. The parsers answer nullopt on bad input and put the reason in `error`
 * when the caller gave one. applyScore picks the message's family, runs the checks that need just
 * the config and the message, and asks for a table once these have passed. From then on the order
 * is the user's best live row, removal of old rows, insertion, and the cut to scores_max. No state
 * is kept between calls; rows change solely through the table handed in by the caller.
 */
#include "server/leaderboard_rules.h"

#include <limits>
#include <nlohmann/json.hpp>
#include <set>

namespace askew::server {
namespace {

using nlohmann::json;

// The constant false lets a reader report and fail in one return statement. With a null `error`
// the text is dropped and the failure still counts.
bool setError(std::string* error, const std::string& text) {
    if (error != nullptr) *error = text;
    return false;
}

// An absent member is a success that leaves `out` untouched, so the default in LeaderboardConfig
// stands; the other readers do the same. A JSON null is present but not a string, so it is
// refused.
bool readText(const json& o, const char* name, std::string& out, std::string* error) {
    const auto it = o.find(name);
    if (it == o.end()) return true;
    if (!it->is_string()) return setError(error, std::string(name) + " must be a string");
    out = it->get<std::string>();
    return true;
}

bool readInt(const json& o, const char* name, int32_t& out, std::string* error) {
    const auto it = o.find(name);
    if (it == o.end()) return true;
    // The value is compared as 64 bits before it is narrowed: 2147483648 is one above the maximum
    // and gets the error instead of wrapping to a negative. 3.0 is refused too, because the
    // library holds it as a floating-point number.
    if (!it->is_number_integer() || it->get<int64_t>() < std::numeric_limits<int32_t>::min() ||
        it->get<int64_t>() > std::numeric_limits<int32_t>::max())
        return setError(error, std::string(name) + " must be a 32-bit integer");
    out = it->get<int32_t>();
    return true;
}

bool readInts(const json& o, const char* name, std::vector<int32_t>& out, std::string* error) {
    const auto it = o.find(name);
    if (it == o.end()) return true;
    const char* wrong = " must be an array of 32-bit integers";
    if (!it->is_array()) return setError(error, std::string(name) + wrong);
    for (const json& v : *it) {
        if (!v.is_number_integer() || v.get<int64_t>() < std::numeric_limits<int32_t>::min() ||
            v.get<int64_t>() > std::numeric_limits<int32_t>::max())
            return setError(error, std::string(name) + wrong);
        // Elements are appended as they are checked, so a bad third element leaves two in `out`.
        // parseFamilies drops the whole config in that case.
        out.push_back(v.get<int32_t>());
    }
    return true;
}

bool readNumber(const json& o, const char* name, double& out, std::string* error) {
    const auto it = o.find(name);
    if (it == o.end()) return true;
    if (!it->is_number()) return setError(error, std::string(name) + " must be a number");
    out = it->get<double>();
    return true;
}

// The comparison is strict both ways: 500 against 500 is false whether descending or not, which is
// how a tied score ends up as notBetter.
bool better(int64_t a, int64_t b, bool descending) {
    return descending ? a > b : a < b;
}

}  // namespace

std::optional<std::vector<LeaderboardConfig>> parseFamilies(const std::string& text,
                                                            std::string* error) {
    // The last argument turns exceptions off. A syntax error then gives a discarded value, which
    // is not an array, so broken text and a wrong top-level type end in the same message.
    const json j = json::parse(text, nullptr, false);
    if (!j.is_array()) {
        setError(error, "families must be a JSON array");
        return std::nullopt;
    }
    std::vector<LeaderboardConfig> out;
    for (const json& o : j) {
        if (!o.is_object()) {
            setError(error, "every family must be an object");
            return std::nullopt;
        }
        LeaderboardConfig c;
        // The chain stops at the first reader that fails, so `error` names the first bad member in
        // this order. Members not listed here are ignored.
        const bool ok = readText(o, "game_id", c.game_id, error) &&
                        readText(o, "leaderboard_id", c.leaderboard_id, error) &&
                        readText(o, "family_id", c.family_id, error) &&
                        readText(o, "family_name", c.family_name, error) &&
                        readNumber(o, "start_date", c.start_date, error) &&
                        readNumber(o, "end_date", c.end_date, error) &&
                        readInt(o, "min_score", c.min_score, error) &&
                        readInt(o, "max_score", c.max_score, error) &&
                        readInt(o, "score_descending", c.score_descending, error) &&
                        readInt(o, "scores_max", c.scores_max, error) &&
                        readInt(o, "store_if_better", c.store_if_better, error) &&
                        readInt(o, "store_multiple_per_user", c.store_multiple_per_user, error) &&
                        readInt(o, "store_one_score_only", c.store_one_score_only, error) &&
                        readInt(o, "CurrentIndex", c.CurrentIndex, error) &&
                        readInt(o, "replayed", c.replayed, error) &&
                        readInts(o, "also_open", c.also_open, error);
        if (!ok) return std::nullopt;
        // Catches a missing family_id as well as an empty one, since an absent member leaves the
        // string empty.
        if (c.family_id.empty()) {
            setError(error, "every family needs a family_id");
            return std::nullopt;
        }
        out.push_back(std::move(c));
    }
    // An empty array is valid and gives an empty list, not nullopt.
    return out;
}

// The result points into `configs`, so it holds just as long as that vector lives and is not
// changed.
const LeaderboardConfig* findFamily(const std::vector<LeaderboardConfig>& configs,
                                    const std::string& family) {
    for (const LeaderboardConfig& c : configs)
        if (c.family_id == family) return &c;
    return nullptr;
}

std::optional<ScoreMessage> parseScoreMessage(const std::string& text, std::string* error) {
    const json j = json::parse(text, nullptr, false);
    static const std::set<std::string> members{"client_id",          "game_id",   "leaderboard_id",
                                               "leaderboard_family", "user_id",   "user_name",
                                               "user_type",          "score"};
    const bool withJournal = j.is_object() && j.contains("journal");
    // The count and the name check below work together. JSON object names are unique here, so
    // eight known names (nine with the journal) mean that no member is missing. The j["..."] reads
    // further down depend on it, because operator[] on a const object must not be given an absent
    // key.
    if (!j.is_object() || j.size() != members.size() + (withJournal ? 1 : 0)) {
        setError(error, "the message must be a JSON object with exactly the score members");
        return std::nullopt;
    }
    for (const auto& [name, value] : j.items()) {
        if (members.count(name) == 0 && name != "journal") {
            setError(error, "unknown member " + name);
            return std::nullopt;
        }
        // A journal may be left out, but one that is present has to be non-empty text like the
        // other strings.
        if (name != "score" && (!value.is_string() || value.get<std::string>().empty())) {
            setError(error, name + " must be a non-empty string");
            return std::nullopt;
        }
    }
    ScoreMessage m;
    std::string scoreError;
    // readInt's own text goes to a local string, so the caller sees one fixed message for a wrong
    // type and for a number out of range.
    if (!j["score"].is_number_integer() || !readInt(j, "score", m.score, &scoreError)) {
        setError(error, "score must be a 32-bit integer");
        return std::nullopt;
    }
    m.client_id = j["client_id"];
    m.game_id = j["game_id"];
    m.leaderboard_id = j["leaderboard_id"];
    m.leaderboard_family = j["leaderboard_family"];
    m.user_id = j["user_id"];
    m.user_name = j["user_name"];
    m.user_type = j["user_type"];
    if (withJournal) m.journal = j["journal"].get<std::string>();
    return m;
}

const char* outcomeName(ScoreOutcome o) {
    switch (o) {
        case ScoreOutcome::stored: return "stored";
        case ScoreOutcome::replaced: return "replaced";
        case ScoreOutcome::unknownFamily: return "unknown family";
        case ScoreOutcome::wrongLeaderboard: return "wrong leaderboard";
        case ScoreOutcome::outsideDates: return "outside the dates";
        case ScoreOutcome::outOfRange: return "score out of range";
        case ScoreOutcome::alreadyScored: return "user already scored";
        case ScoreOutcome::notBetter: return "not better";
        case ScoreOutcome::cutByLimit: return "cut by scores_max";
    }
    // Reached just for a value that is none of the enumerators.
    return "?";
}

ScoreOutcome applyScore(const std::vector<LeaderboardConfig>& configs, const ScoreMessage& m,
                        const std::string& entry_id, double now,
                        const std::function<LeaderboardTable&(const std::string& combined_id)>& tableFor) {
    const LeaderboardConfig* c = findFamily(configs, m.leaderboard_family);
    if (c == nullptr) return ScoreOutcome::unknownFamily;
    if (!c->leaderboard_id.empty() && c->leaderboard_id != m.leaderboard_id)
        return ScoreOutcome::wrongLeaderboard;
    // Each bound is switched off by its own 0, so a family may have a start and no end. A score
    // received exactly on a bound is accepted.
    if ((c->start_date != 0 && now < c->start_date) || (c->end_date != 0 && now > c->end_date))
        return ScoreOutcome::outsideDates;
    // As 0 means no bound, min_score 0 does not keep negative scores out: -5 passes.
    if ((c->min_score != 0 && m.score < c->min_score) ||
        (c->max_score != 0 && m.score > c->max_score))
        return ScoreOutcome::outOfRange;

    const bool descending = c->score_descending == 1;
    // The table is asked for after the checks above, so a refused score does not reach tableFor.
    // Family "daily" and leaderboard "12" give the id "daily-12".
    LeaderboardTable& table = tableFor(m.leaderboard_family + "-" + m.leaderboard_id);
    // Only the best live row decides; all of them are read only to replace them.
    const std::optional<ScoreRow> best = table.bestOf(m.user_id, descending);
    if (c->store_one_score_only == 1 && best) return ScoreOutcome::alreadyScored;
    const bool ifBetter = c->store_if_better == 1;
    bool replaced = false;
    if (best) {
        // With higher scores first and a best of 500, a new 500 or 499 stops here and 501 goes on.
        // Nothing has been changed in the table yet.
        if (ifBetter && !better(m.score, best->score, descending)) return ScoreOutcome::notBetter;
        // A user who may keep one row loses all live ones, not just the best, which also clears up
        // rows left from a time when several were allowed.
        if (c->store_multiple_per_user != 1) {
            for (const ScoreRow& r : table.rowsOf(m.user_id))
                if (r.is_deleted != 1) table.remove(r.user_id, r.entry_id);
            replaced = true;
        }
    }
    // The new row goes in before the cut so that it competes with the others; cutting first would
    // leave one row more than scores_max.
    table.insert(ScoreRow{m.user_id, m.user_name, m.user_type, entry_id, m.score, 0});
    if (c->scores_max > 0) {
        // With scores_max 3, higher first and live rows 900, 800 and 700, a new 600 is inserted,
        // comes back from beyond() and is removed, so the outcome is cutByLimit. This takes
        // precedence over `replaced`. User and entry id are both compared, since the rows cut may
        // belong to anyone.
        bool cutNew = false;
        for (const ScoreRow& r : table.beyond(c->scores_max, descending)) {
            table.remove(r.user_id, r.entry_id);
            cutNew = cutNew || (r.user_id == m.user_id && r.entry_id == entry_id);
        }
        if (cutNew) return ScoreOutcome::cutByLimit;
    }
    return replaced ? ScoreOutcome::replaced : ScoreOutcome::stored;
}

}  // namespace askew::server
