/*
 * Converts rank and challenge histories between lists and their stored text, "left:right" pairs
 * joined by ';', and adds to or merges them. Parsing and merging collect entries in a std::map
 * keyed by time or seed, so keys come out unique and ascending, an order the trimming relies on.
 * For a repeated time the first rank stays; for a repeated seed the better result stays. Entries
 * that cannot be read are dropped, so they vanish from the text at the next rewrite.
 */
#include "persistence/progress_history.h"

#include <algorithm>
#include <charconv>
#include <map>

namespace askew {
namespace {

// Calls `entry(left, right)` for each "left:right" between ';'.
template <class F>
void forEachEntry(std::string_view text, F entry) {
    while (!text.empty()) {
        const std::size_t end = text.find(';');
        const std::string_view item = text.substr(0, end);
        // Only the first colon splits, so "5:3:1" hands over "3:1", which readInt then refuses.
        // Items without a colon, including empty ones, are skipped.
        const std::size_t colon = item.find(':');
        if (colon != std::string_view::npos) entry(item.substr(0, colon), item.substr(colon + 1));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

// The number must fill the whole text and fit 32 bits: "12x", "+5" and " 5" all fail. After a
// failure `out` may still have been changed, as "12x" leaves 12 in it.
bool readInt(std::string_view s, int32_t& out) {
    if (s.empty()) return false;
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

std::vector<RankPoint> sortedPoints(const std::map<int32_t, int32_t>& byTime) {
    std::vector<RankPoint> out;
    out.reserve(byTime.size());
    for (const auto& [t, r] : byTime) out.push_back({t, r});
    return out;
}

// Keeps the highest seeds, not the results added last: seeds 3, 5 and 9 with `kept` 2 leave 5 and
// 9.
std::vector<ChallengeResult> latest(const std::map<int32_t, int32_t>& bySeed, std::size_t kept) {
    std::vector<ChallengeResult> out;
    out.reserve(std::min(bySeed.size(), kept));
    auto it = bySeed.begin();
    if (bySeed.size() > kept) std::advance(it, bySeed.size() - kept);
    for (; it != bySeed.end(); ++it) out.push_back({it->first, it->second});
    return out;
}

std::map<int32_t, int32_t> bySeed(std::string_view text) {
    std::map<int32_t, int32_t> m;
    for (const ChallengeResult& r : parseChallengeHistory(text)) m[r.seed] = r.moves;
    return m;
}

void addResult(std::map<int32_t, int32_t>& m, const ChallengeResult& r) {
    // Looked up before the assignment, because m[r.seed] would insert a 0, which stands for a
    // loss.
    const auto it = m.find(r.seed);
    m[r.seed] = it == m.end() ? r.moves : betterResult({r.seed, it->second}, r).moves;
}

}  // namespace

std::vector<RankPoint> parseRankHistory(std::string_view text) {
    std::map<int32_t, int32_t> byTime;
    forEachEntry(text, [&](std::string_view t, std::string_view r) {
        int32_t time = 0, rank = 0;
        if (readInt(t, time) && readInt(r, rank) && time >= 0 && rank >= 0) byTime.emplace(time, rank);
    });
    return sortedPoints(byTime);
}

std::string formatRankHistory(const std::vector<RankPoint>& points) {
    std::string out;
    out.reserve(points.size() * 14);
    for (const RankPoint& p : points) {
        if (!out.empty()) out += ';';
        out += std::to_string(p.time) + ':' + std::to_string(p.rank);
    }
    return out;
}

// Expects ascending times, since the tail is taken as the recent part and kept whole. Each halving
// keeps the even indexes, so five older points become 0, 2 and 4. kRankHistoryThinned must be at
// least 1: a single point halves to itself and the loop would not end.
std::vector<RankPoint> boundRankHistory(std::vector<RankPoint> points) {
    if (points.size() <= kRankHistoryRecent) return points;
    const std::size_t older = points.size() - kRankHistoryRecent;
    std::vector<RankPoint> old(points.begin(), points.begin() + static_cast<std::ptrdiff_t>(older));
    // Halving keeps the oldest point and an even spread over the years.
    while (old.size() > kRankHistoryThinned) {
        std::vector<RankPoint> half;
        half.reserve(old.size() / 2 + 1);
        for (std::size_t i = 0; i < old.size(); i += 2) half.push_back(old[i]);
        old = std::move(half);
    }
    old.insert(old.end(), points.end() - static_cast<std::ptrdiff_t>(kRankHistoryRecent), points.end());
    return old;
}

// A time at or before the last one is moved to just after it, which keeps the list ascending:
// "100:5" plus rank 4 at time 100 gives "100:5;101:4".
std::string withRankPoint(std::string_view stored, RankPoint p) {
    std::vector<RankPoint> points = parseRankHistory(stored);
    // Times are whole seconds: a second game within one keeps its own point, just after.
    if (!points.empty() && p.time <= points.back().time) p.time = points.back().time + 1;
    points.push_back(p);
    return formatRankHistory(boundRankHistory(std::move(points)));
}

// On equal times `mine` wins because it is inserted first: "100:5" with "100:7;200:3" gives
// "100:5;200:3".
std::string mergeRankHistories(std::string_view mine, std::string_view theirs) {
    std::map<int32_t, int32_t> byTime;
    for (const RankPoint& p : parseRankHistory(mine)) byTime.emplace(p.time, p.rank);
    for (const RankPoint& p : parseRankHistory(theirs)) byTime.emplace(p.time, p.rank);
    return formatRankHistory(boundRankHistory(sortedPoints(byTime)));
}

std::vector<ChallengeResult> parseChallengeHistory(std::string_view text) {
    std::map<int32_t, int32_t> m;
    forEachEntry(text, [&](std::string_view s, std::string_view v) {
        int32_t seed = 0, moves = 0;
        // Seeds and move counts must be positive; a loss is written only as "L", so "7:0" is
        // dropped. "7:L;7:12;7:9" ends as seed 7 with 9 moves.
        if (!readInt(s, seed) || seed <= 0) return;
        if (v == "L")
            moves = 0;
        else if (!readInt(v, moves) || moves <= 0)
            return;
        addResult(m, {seed, moves});
    });
    std::vector<ChallengeResult> out;
    for (const auto& [s, v] : m) out.push_back({s, v});
    return out;
}

std::string formatChallengeHistory(const std::vector<ChallengeResult>& results) {
    std::string out;
    for (const ChallengeResult& r : results) {
        if (!out.empty()) out += ';';
        out += std::to_string(r.seed) + ':' + (r.won() ? std::to_string(r.moves) : "L");
    }
    return out;
}

ChallengeResult betterResult(const ChallengeResult& a, const ChallengeResult& b) {
    // Compared before the moves, because a loss holds 0 moves and would otherwise beat every win.
    // On a tie `a` is returned.
    if (a.won() != b.won()) return a.won() ? a : b;
    return a.moves <= b.moves ? a : b;
}

// Trims after adding, so a new seed below all the kept ones drops out again once the list is full.
std::string withChallengeResult(std::string_view stored, ChallengeResult r, std::size_t kept) {
    std::map<int32_t, int32_t> m = bySeed(stored);
    addResult(m, r);
    return formatChallengeHistory(latest(m, kept));
}

std::string mergeChallengeHistories(std::string_view mine, std::string_view theirs,
                                    std::size_t kept) {
    std::map<int32_t, int32_t> m = bySeed(mine);
    // Both sides are combined before trimming, so `kept` limits the merged list and not each side.
    for (const ChallengeResult& r : parseChallengeHistory(theirs)) addResult(m, r);
    return formatChallengeHistory(latest(m, kept));
}

}  // namespace askew
