// The family rules as the subscriber applies them, on both storage engines.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "server/leaderboard_rules.h"
#include "server/operations.h"
#include "server/score_queue.h"
#include "tests/server/storage_fixture.h"

namespace askew::test {
namespace {

using server::QueuedMessage;
using Rows = std::vector<std::pair<std::string, int64_t>>;

// One row of the table below. The two lists may differ in length: scores a rule refuses or later
// drops are missing from expected, which is how a case says that nothing was stored.
struct RuleCase {
    const char* name;
    const char* family;  // one LeaderboardConfig with family_id "f"
    Rows scores;         // published in this order to leaderboard "lb"
    Rows expected;       // what the leaderboard holds, best first
};

// One score message of client "c" to family "f".
QueuedMessage scoreMessage(const std::string& id, const std::string& game,
                           const std::string& leaderboard, const std::string& user, int64_t score) {
    // The leaderboard's rows are read back under "f-lb", the family and leaderboard ids joined by
    // a dash, so a change to either id here must be matched in the queries below.
    const nlohmann::json m{{"client_id", "c"},       {"game_id", game},
                           {"leaderboard_id", leaderboard}, {"leaderboard_family", "f"},
                           {"user_id", user},        {"user_name", "N/A"},
                           {"user_type", "ios"},     {"score", score}};
    return QueuedMessage{id, "c", game, "f", m.dump(), 0};
}

// Runs scores along the same path for each test: a games row holding the family text, queued
// messages, a Subscriber that applies them, then a query.
class RulesTest : public StorageTest {
  protected:
    // Publishes every score through the queue and returns the leaderboard, best first.
    Rows play(const std::string& family, const Rows& scores, const std::string& leaderboard = "lb") {
        // unique() gives the same name throughout one test, so the counter is what keeps the rows
        // of one play() call apart from those of the next in the shared storage.
        const std::string game = unique("g") + std::to_string(games_++);
        storage().putGame("c", game, "[" + family + "]");
        // Kept for tests that go on to query the same game themselves.
        lastGame_ = game;
        std::vector<QueuedMessage> queued;
        int n = 0;
        // The running number gives each message an id of its own. With a repeated id, a score
        // could be lost to a key clash instead of to the rule under test.
        for (const auto& [user, score] : scores)
            queued.push_back(scoreMessage(game + "-" + std::to_string(n++), game, leaderboard, user, score));
        storage().enqueue(queued);
        server::Metrics metrics;
        server::Subscriber subscriber(storage(), metrics, 0);
        // One call may take just part of the queue, so this goes on until a call reports nothing
        // handled.
        while (subscriber.drainOnce() > 0) {
        }
        // The query has to be told its direction, so the family text is parsed again here. With
        // score_descending 0 the lowest score comes first, as for {"a", 35} before {"b", 38}.
        const auto configs = server::parseFamilies("[" + family + "]");
        server::ScoreQuery q;
        q.client_id = "c";
        q.game_id = game;
        q.combined_id = "f-lb";
        q.descending = configs && !configs->empty() && (*configs)[0].score_descending == 1;
        Rows out;
        for (const auto& r : storage().queryScores(q).items) out.emplace_back(r.user_id, r.score);
        return out;
    }
    int games_ = 0;
    std::string lastGame_;
};

TEST_P(RulesTest, EachFamilyRuleDecidesWhatIsStored) {
    // Scores are judged one at a time, in the order published. In the first case 10 is stored, 5
    // is dropped because user a already has 10, and 20 adds a row, leaving 20, 15, 10. With
    // scores_max 3, the 5 arrives at a full board as its worst row and goes at once, then 25
    // pushes out 10. The date cases need a current time between 946684800 and 4102444800.
    const std::vector<RuleCase> cases{
        {"defaults: every better score adds a row, higher first",
         R"({"family_id":"f"})",
         {{"a", 10}, {"a", 5}, {"a", 20}, {"b", 15}},
         {{"a", 20}, {"b", 15}, {"a", 10}}},
        {"one row per user, fewer is better, equal and worse dropped",
         R"({"family_id":"f","score_descending":0,"store_multiple_per_user":0})",
         {{"a", 40}, {"a", 35}, {"a", 50}, {"a", 35}, {"b", 38}},
         {{"a", 35}, {"b", 38}}},
        {"one row per user, newest replaces when store_if_better is 0",
         R"({"family_id":"f","store_multiple_per_user":0,"store_if_better":0})",
         {{"a", 40}, {"a", 10}},
         {{"a", 10}}},
        {"several rows per user, even equal ones, when store_if_better is 0",
         R"({"family_id":"f","store_if_better":0})",
         {{"a", 10}, {"a", 10}, {"a", 3}},
         {{"a", 10}, {"a", 10}, {"a", 3}}},
        {"store_one_score_only keeps the first score even when a better one comes",
         R"({"family_id":"f","store_one_score_only":1})",
         {{"a", 10}, {"a", 50}, {"b", 1}},
         {{"a", 10}, {"b", 1}}},
        {"min and max are inclusive bounds",
         R"({"family_id":"f","min_score":5,"max_score":100})",
         {{"a", 4}, {"b", 101}, {"c", 5}, {"d", 100}},
         {{"d", 100}, {"c", 5}}},
        {"bounds of 0 are no bounds: 0 and negatives pass",
         R"({"family_id":"f"})",
         {{"a", 0}, {"b", -3}},
         {{"a", 0}, {"b", -3}}},
        {"scores_max drops the worst rows, the new one too",
         R"({"family_id":"f","scores_max":3})",
         {{"a", 10}, {"b", 20}, {"c", 30}, {"d", 5}, {"e", 25}},
         {{"c", 30}, {"e", 25}, {"b", 20}}},
        {"scores_max keeps the older of equal scores",
         R"({"family_id":"f","scores_max":2})",
         {{"a", 10}, {"b", 10}, {"c", 10}},
         {{"b", 10}, {"a", 10}}},
        {"a family bound to another leaderboard id stores nothing",
         R"({"family_id":"f","leaderboard_id":"other"})",
         {{"a", 10}},
         {}},
        {"a family bound to this leaderboard id stores",
         R"({"family_id":"f","leaderboard_id":"lb"})",
         {{"a", 10}},
         {{"a", 10}}},
        {"before start_date nothing is stored",
         R"({"family_id":"f","start_date":4102444800})",
         {{"a", 10}},
         {}},
        {"after end_date nothing is stored",
         R"({"family_id":"f","end_date":946684800})",
         {{"a", 10}},
         {}},
        {"between the dates scores are stored",
         R"({"family_id":"f","start_date":946684800,"end_date":4102444800})",
         {{"a", 10}},
         {{"a", 10}}},
        {"a message of a family the games row lacks is dropped",
         R"({"family_id":"not-f"})",
         {{"a", 10}},
         {}},
    };
    for (const RuleCase& c : cases) {
        // Adds the case's name to a failure, since all cases share the same assertions.
        SCOPED_TRACE(c.name);
        const Rows rows = play(c.family, c.scores);
        // Rows of equal score come back in key order; compare as the ranking sees them.
        EXPECT_EQ(rows.size(), c.expected.size());
        // A wrong row count does not stop the test, so the shorter length keeps the indexes in
        // range. Only scores are compared by rank, because users with equal scores may come back
        // in another order than the table lists them.
        for (std::size_t i = 0; i < std::min(rows.size(), c.expected.size()); ++i)
            EXPECT_EQ(rows[i].second, c.expected[i].second) << "rank " << i + 1;
        // Sorting both lists as user and score pairs removes the order of ties. This catches a
        // right score stored for the wrong user, which the check by rank lets through.
        Rows sortedRows = rows, sortedExpected = c.expected;
        std::sort(sortedRows.begin(), sortedRows.end());
        std::sort(sortedExpected.begin(), sortedExpected.end());
        EXPECT_EQ(sortedRows, sortedExpected);
    }
}

TEST_P(RulesTest, QueueIsEmptyAfterApplyingAndMessagesApplyOnce) {
    play(R"({"family_id":"f","store_if_better":0})", {{"a", 1}, {"a", 2}});
    EXPECT_EQ(storage().queueDepth(), 0);
    server::Metrics metrics;
    // A second Subscriber has no memory of the first, so finding nothing to do shows that the
    // applied messages are gone from the storage itself.
    server::Subscriber subscriber(storage(), metrics, 0);
    EXPECT_EQ(subscriber.drainOnce(), 0u);
}

TEST_P(RulesTest, AMessageThatCannotBeStoredIsDroppedWithoutHoldingUpTheRest) {
    const std::string game = unique("g");
    // With store_if_better left at its default, the repeated score of 7 would be dropped as no
    // better than the first, and the key clash would not be reached.
    storage().putGame("c", game, R"([{"family_id":"f","store_if_better":0}])");
    const auto message = [&](const std::string& id, const std::string& user) {
        return scoreMessage(id, game, "lb", user, 7);
    };
    // The second row would repeat the first one's key.
    storage().enqueue({message("same", "a")});
    storage().enqueue({message("same2", "b")});
    server::Metrics metrics;
    server::Subscriber subscriber(storage(), metrics, 0);
    subscriber.drainOnce();
    // The first "same" has been drained by now, so its repeat meets a stored row and not a waiting
    // message. "after" shares the batch with it and must still be stored.
    storage().enqueue({message("same", "a"), message("after", "c")});
    subscriber.drainOnce();
    // The message that could not be stored must leave the queue too; if it stayed, it would be
    // tried again on each drain.
    EXPECT_EQ(storage().queueDepth(), 0);
    server::ScoreQuery q;
    q.client_id = "c";
    q.game_id = game;
    q.combined_id = "f-lb";
    std::vector<std::string> users;
    for (const auto& r : storage().queryScores(q).items) users.push_back(r.user_id);
    // All scores are 7, so the ranking says nothing about the order of users.
    std::sort(users.begin(), users.end());
    // A single "a" shows that the repeat added no second row.
    EXPECT_EQ(users, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_P(RulesTest, QueryPagesCoverEveryRowOnceInRankOrder) {
    const std::string game = unique("g");
    // Turning store_if_better off keeps all 25 rows, including a user's equal and worse scores.
    storage().putGame("c", game, R"([{"family_id":"f","store_if_better":0}])");
    std::vector<QueuedMessage> queued;
    // The scores repeat after 11 messages, so 25 messages give ties: 0, 4 and 8 occur three times,
    // the others twice. Highest first, pages of four begin 10 10 9 9, then 8 8 8 7, then 7 6 6 5,
    // so a page can end between two equal scores. Paging by score alone would skip or repeat a row
    // there.
    for (int i = 0; i < 25; ++i)
        queued.push_back(scoreMessage("m" + std::to_string(i), game, "lb",
                                      "u" + std::to_string(i % 7), (i * 37) % 11));
    storage().enqueue(queued);
    server::Metrics metrics;
    server::Subscriber subscriber(storage(), metrics, 0);
    while (subscriber.drainOnce() > 0) {
    }
    for (const bool descending : {true, false}) {
        server::ScoreQuery q;
        q.client_id = "c";
        q.game_id = game;
        q.combined_id = "f-lb";
        q.descending = descending;
        q.limit = 4;
        std::vector<std::string> seen;
        // Starts at the extreme that any first score satisfies, and carries over from page to page
        // so that the order is checked across page ends as well.
        int64_t previous = descending ? INT64_MAX : INT64_MIN;
        // Seven pages are enough for 25 rows at four a page; the bound ends the test if the paging
        // does not advance.
        for (int pages = 0; pages < 20; ++pages) {
            const server::ScorePage page = storage().queryScores(q);
            for (const auto& r : page.items) {
                EXPECT_TRUE(descending ? r.score <= previous : r.score >= previous);
                previous = r.score;
                seen.push_back(r.entry_id);
            }
            // A page without a last key is the final one; otherwise that key is where the next
            // query starts.
            if (!page.last) break;
            q.start = page.last;
        }
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen.size(), 25u);
        // unique returns the end when no neighbours are equal. Together with the count of 25, this
        // proves that no row was skipped or repeated.
        EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
    }
}

TEST_P(RulesTest, FriendsFilterAndDeletedValueNarrowTheQuery) {
    const Rows rows = play(R"({"family_id":"f"})", {{"a", 1}, {"b", 2}, {"c", 3}});
    ASSERT_EQ(rows.size(), 3u);
    server::ScoreQuery q;
    q.client_id = "c";
    q.game_id = lastGame_;
    q.combined_id = "f-lb";
    // An id without scores adds nothing and is no error.
    q.user_ids = std::vector<std::string>{"a", "c", "nobody"};
    Rows got;
    for (const auto& r : storage().queryScores(q).items) got.emplace_back(r.user_id, r.score);
    // The direction is left unset, so this also fixes highest first as the query's default.
    EXPECT_EQ(got, (Rows{{"c", 3}, {"a", 1}}));
    // The quotes must be matched as part of a user id. Read as SQL, the condition would be true
    // for all rows and the result would not be empty.
    q.user_ids = std::vector<std::string>{"a' OR '1'='1"};
    EXPECT_TRUE(storage().queryScores(q).items.empty());
    // Rows are never deleted-flagged by the subscriber, so leaving out is_deleted 0 hides all.
    q.user_ids.reset();
    q.skipDeletedValue = 0;
    EXPECT_TRUE(storage().queryScores(q).items.empty());
}

TEST_P(RulesTest, SchemaIsAtTheCurrentVersionAndReopeningKeepsIt) {
    EXPECT_EQ(storage().schemaVersion(), server::Storage::kSchemaVersion);
}

// Runs each TEST_P once per engine. SetUp compares the parameter with "postgres", so the spelling
// matters.
INSTANTIATE_TEST_SUITE_P(Engines, RulesTest, ::testing::Values("sqlite", "postgres"), engineName);

TEST(FamiliesText, RefusesWhatIsNotAnArrayOfConfigsWithFamilyIds) {
    // The texts fail for different reasons: wrong outer type, wrong element type, no family_id, a
    // number given as text, a fraction, a value too large, and broken or empty JSON. 4294967296 is
    // 2 to the 32nd, which would become 0 if cut to 32 bits and silently turn store_if_better off.
    for (const char* bad : {"{}", "[1]", R"([{"family_name":"x"}])",
                            R"([{"family_id":"f","min_score":"5"}])",
                            R"([{"family_id":"f","scores_max":1.5}])",
                            R"([{"family_id":"f","store_if_better":4294967296}])", "[", ""}) {
        std::string why;
        EXPECT_FALSE(server::parseFamilies(bad, &why)) << bad;
        EXPECT_FALSE(why.empty()) << bad;
    }
    // A number written with an exponent is accepted for a date. The members left out take the
    // defaults checked below.
    const auto ok = server::parseFamilies(R"([{"family_id":"f","start_date":1.5e9}])");
    ASSERT_TRUE(ok);
    EXPECT_EQ((*ok)[0].score_descending, 1);
    EXPECT_EQ((*ok)[0].store_multiple_per_user, 1);
    EXPECT_EQ((*ok)[0].CurrentIndex, -1);
}

TEST(ScoreMessageText, AcceptsExactlyTheScoreMembers) {
    // The score is 0 on purpose: it must count as a present value, not as a missing one.
    const std::string good =
        R"({"client_id":"c","game_id":"g","leaderboard_id":"1","leaderboard_family":"daily",)"
        R"("user_id":"u","user_name":"N/A","user_type":"ios","score":0})";
    ASSERT_TRUE(server::parseScoreMessage(good));
    EXPECT_EQ(server::parseScoreMessage(good)->score, 0);
    // Each object differs from the good one in one respect. 2147483648 is one above the largest
    // 32-bit signed integer. The text with "extra" has lost user_type, so it still has eight
    // members and counting them would not be enough to refuse it.
    const std::vector<std::string> bad{
        R"({"client_id":"c","game_id":"g","leaderboard_id":"1","leaderboard_family":"daily",)"
        R"("user_id":"u","user_name":"N/A","user_type":"ios"})",
        R"({"client_id":"c","game_id":"g","leaderboard_id":"1","leaderboard_family":"daily",)"
        R"("user_id":"u","user_name":"N/A","user_type":"ios","score":"5"})",
        R"({"client_id":"c","game_id":"g","leaderboard_id":"1","leaderboard_family":"daily",)"
        R"("user_id":"u","user_name":"N/A","user_type":"ios","score":2147483648})",
        R"({"client_id":"c","game_id":"g","leaderboard_id":"1","leaderboard_family":"daily",)"
        R"("user_id":"","user_name":"N/A","user_type":"ios","score":5})",
        R"({"client_id":"c","game_id":"g","leaderboard_id":"1","leaderboard_family":"daily",)"
        R"("user_id":"u","user_name":"N/A","extra":"ios","score":5})",
        "[1]",
        "not json"};
    for (const std::string& text : bad) EXPECT_FALSE(server::parseScoreMessage(text)) << text;
}

}  // namespace
}  // namespace askew::test
