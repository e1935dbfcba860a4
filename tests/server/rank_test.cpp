// A player's rank read from the rank counts, checked against a plain count of the rows on
// both storage engines.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <set>
#include <thread>
#include <vector>

#include "server/operations.h"
#include "server/score_queue.h"
#include "tests/server/storage_fixture.h"

namespace askew::test {
namespace {

using server::ScoreRow;
using server::SqlConnection;
using server::SqlRow;

// Both limits are held in 64 bits, so the neighbour one below the minimum or one above the maximum
// does not overflow.
constexpr int64_t kMin32 = std::numeric_limits<int32_t>::min();
constexpr int64_t kMax32 = std::numeric_limits<int32_t>::max();

class RankTest : public StorageTest {
  protected:
    // 1 + the live rows at least as good as `score`, counted row by row.
    int64_t counted(const std::string& game, int64_t score, bool descending) {
        // Equal scores count as ahead. With 9, 9, 5, 5, 5, 3, 3 and higher first, a score of 5 has
        // five rows at least as good and gets rank 6, and a 9 gets rank 3.
        int64_t n = 0;
        storage().inTransaction(false, [&](SqlConnection& c) {
            const auto rows = c.query(
                std::string("SELECT COUNT(*) FROM scores WHERE game_id = $1 AND "
                            "leaderboard_family_combined_id = 'f-lb' AND client_id = 'c' AND "
                            "is_deleted <> 1 AND score ") +
                    (descending ? ">=" : "<=") + " $2",
                {game, score});
            n = std::stoll(*rows[0][0]);
        });
        return n + 1;
    }
    // Every score on the board, its neighbours and the extremes, in both directions.
    void expectRanksMatchCounts(const std::string& game) {
        // A set, so neighbours shared by close scores are tried once. Zero and the 32-bit limits
        // are probed even on an empty board, where each rank must be 1.
        std::set<int64_t> probes{kMin32, -1, 0, 1, kMax32};
        storage().inTransaction(false, [&](SqlConnection& c) {
            // Deleted rows are read here too, so the ranks around their scores are checked as
            // well.
            for (const SqlRow& r :
                 c.query("SELECT score FROM scores WHERE game_id = $1", {game})) {
                const int64_t s = std::stoll(*r[0]);
                // A wrong block boundary shows just beside a score: 256 adds the probes 255, 256
                // and 257.
                probes.insert({s - 1, s, s + 1});
            }
        });
        for (const bool descending : {true, false}) {
            for (const int64_t s : probes) {
                EXPECT_EQ(storage().rankOf("c", game, "f-lb", s, descending),
                          counted(game, s, descending))
                    << "score " << s << (descending ? " higher first" : " lower first");
            }
        }
    }
    static std::vector<ScoreRow> rowsOf(const std::vector<int64_t>& scores, int64_t is_deleted) {
        std::vector<ScoreRow> rows;
        for (const int64_t s : scores) {
            // The deleted flag is part of the name, giving u0-0 and u0-1, so live and deleted rows
            // put on one board do not share a user or an entry id.
            const std::string n = std::to_string(rows.size()) + "-" + std::to_string(is_deleted);
            rows.push_back(ScoreRow{"u" + n, "N/A", "ios", "e" + n, s, is_deleted});
        }
        return rows;
    }
};

struct RankCase {
    const char* name;
    std::vector<int64_t> live;
    std::vector<int64_t> deleted;  // stored with is_deleted = 1
};

// The block case places scores just below, on and just above 256, 65536 and 16777216, on the
// negative side too, where rounding towards zero would pick a different block than rounding down.
const std::vector<RankCase> kRankCases{
    {"an empty board", {}, {}},
    {"one score", {7}, {}},
    {"ties: equal scores share the rows ahead", {5, 5, 5, 3, 3, 9, 9}, {}},
    {"the edges of every block size",
     {-65537, -65536, -257, -256, -255, -1, 0, 1, 255, 256, 257, 65535, 65536, 65537, 16777215,
      16777216, 16777217, 33554432},
     {}},
    {"negative scores and the whole 32-bit range",
     {kMin32, kMin32, -1000000, -5, kMax32, kMax32 - 1, 0},
     {}},
    {"scores beyond 32 bits", {int64_t{1} << 40, -(int64_t{1} << 40), (int64_t{1} << 40) + 1}, {}},
    {"deleted rows are not ranked", {10, 20, 20}, {15, 20, 25, -3}},
};

TEST_P(RankTest, RankFromTheCountsEqualsACountOfTheRows) {
    int n = 0;
    for (const RankCase& c : kRankCases) {
        SCOPED_TRACE(c.name);
        // The case number gives each case a board of its own; rows left from an earlier case would
        // change its ranks.
        const std::string game = unique("g") + std::to_string(n++);
        std::vector<ScoreRow> rows = rowsOf(c.live, 0);
        for (const ScoreRow& r : rowsOf(c.deleted, 1)) rows.push_back(r);
        storage().insertScores("c", game, "f-lb", rows);
        expectRanksMatchCounts(game);
    }
}

TEST_P(RankTest, CountsFollowRowsReplacedAndCutByConcurrentSubscribers) {
    // One row per player, the newest replacing it, and only the best 25 kept: rows are
    // inserted and deleted on every message, by four subscriber threads at once.
    const std::string game = unique("g");
    storage().putGame("c", game,
                      R"([{"family_id":"f","store_multiple_per_user":0,"store_if_better":0,)"
                      R"("scores_max":25}])");
    std::vector<server::QueuedMessage> queued;
    for (int i = 0; i < 600; ++i) {
        // The scores run from -1000 to at most 68999 in scattered order: 0 gives -1000, 1 gives
        // 6919 and 9 gives 271. The 40 users outnumber the 25 places, so the board has to be cut.
        const int64_t score = (i * 7919) % 70000 - 1000;  // across block edges, some negative
        const nlohmann::json m{{"client_id", "c"},  {"game_id", game},       {"leaderboard_id", "lb"},
                               {"leaderboard_family", "f"}, {"user_id", "u" + std::to_string(i % 40)},
                               {"user_name", "N/A"}, {"user_type", "ios"},   {"score", score}};
        queued.push_back(server::QueuedMessage{"m" + std::to_string(i), "c", game, "f", m.dump(), 0});
    }
    // Twelve batches of 50. The number of messages must stay a multiple of 50, or the last range
    // would run past the end.
    for (std::size_t from = 0; from < queued.size(); from += 50)
        storage().enqueue({queued.begin() + static_cast<std::ptrdiff_t>(from),
                           queued.begin() + static_cast<std::ptrdiff_t>(from + 50)});
    {
        server::Metrics metrics;
        server::Subscriber subscriber(storage(), metrics, 4);
        // The messages were queued before this subscriber existed, so it is told to look for them.
        subscriber.wake();
        while (storage().queueDepth() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // The subscriber is stopped before the checks, which compare two separate reads and need a
        // board that no longer changes.
        subscriber.stop();
    }
    // Every live score is at or above the 32-bit minimum, so this counts the whole board: 25 rows
    // plus 1.
    EXPECT_EQ(counted(game, kMin32, true), 26);  // the board was cut to 25
    expectRanksMatchCounts(game);
}

// Rows are stored, the counts are then taken away, and reopening has to build them again from the
// rows alone.
TEST_P(RankTest, CountsAreFilledFromRowsStoredBeforeThem) {
    const std::string game = unique("g");
    storage().insertScores("c", game, "f-lb", rowsOf({-300, -1, 0, 4, 4, 70000, 16777300}, 0));
    storage().insertScores("c", game, "f-lb", rowsOf({8}, 1));
    // Back to the schema before the counts, with the rows kept.
    storage().inTransaction(true, [](SqlConnection& c) {
        // The version entries and the table go in one write transaction, so the database looks
        // like one that has not had that upgrade yet.
        c.query("DELETE FROM schema_version WHERE version >= 4");
        c.script("DROP TABLE score_counts");
    });
    reopen();
    // Confirms that the upgrade ran on reopening, before the ranks that depend on it are compared.
    EXPECT_EQ(storage().schemaVersion(), server::Storage::kSchemaVersion);
    expectRanksMatchCounts(game);
}

INSTANTIATE_TEST_SUITE_P(Engines, RankTest, ::testing::Values("sqlite", "postgres"), engineName);

}  // namespace
}  // namespace askew::test
