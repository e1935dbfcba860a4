// The platform's tables on both engines: best scores per day, week and all time with pages,
// friends and the player's own place; refresh-token rotation; saved games and their
// conflicts, also with many devices committing at once.

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <tuple>
#include <set>
#include <thread>

#include "server/accounts.h"
#include "server/platform_storage.h"
#include "tests/server/storage_fixture.h"

namespace askew::test {
namespace {

using server::CommitOutcome;
using server::PlatformStorage;
using server::RefreshOutcome;
using server::SavedGame;
using server::TimeScope;

// 2026-12-23 (a Wednesday) 12:00 UTC.
constexpr int64_t kWednesday = 1798027200;
// In seconds, like kWednesday. Subtracting 2 * kDay from Wednesday noon gives Monday noon, so the
// tests that step by whole days stay at 12:00 UTC, far from midnight on either side.
constexpr int64_t kDay = 24 * 3600;

// Runs each test below against a fresh PlatformStorage on the engine named by the test's
// parameter. Ids, names and boards go through unique(), because the database of an engine can be
// shared with other tests and may still hold their rows.
class PlatformStorageTest : public StorageTest {
  protected:
    // Built on the first call and then kept for the whole test. It stays tied to the storage() of
    // that first call, so a test that calls reopen() has to build its own PlatformStorage
    // afterwards instead of coming back here.
    PlatformStorage& platform() {
        if (!platform_) platform_ = std::make_unique<PlatformStorage>(storage());
        return *platform_;
    }
    // A named account unique to this test.
    std::string account(const std::string& name) {
        // The name must differ between calls within one test: the id and the name key both derive
        // from it, and a second account with the same key is refused. A refusal is only recorded
        // as a failure here, and the id is returned all the same.
        server::NewAccount a;
        a.id = unique(name);
        a.displayName = name;
        a.nameKey = server::nameKey(unique(name));
        // Random, since a friend code already in use makes createAccount refuse the account, and
        // accounts of other tests may be in the same database.
        a.friendCode = server::randomHex(5);
        EXPECT_TRUE(platform().createAccount(a, kWednesday));
        return a.id;
    }
    server::PlatformLeaderboard board(bool higherIsBetter = true) {
        // Id and name are different texts, so a lookup by one cannot succeed by matching the
        // other.
        server::PlatformLeaderboard b{unique("board"), unique("Board name"), higherIsBetter};
        platform().putLeaderboard(b);
        return b;
    }

  private:
    // A member of the derived class is destroyed before the members of StorageTest, so this object
    // goes before whatever the base fixture holds for it.
    std::unique_ptr<PlatformStorage> platform_;
};

// Days and weeks are numbers in the form yyyymmdd, and a week is named by the date of its Monday.
// Saturday 2 January 2027 therefore belongs to week 20261228, although its day number is already
// in the new year. No database is needed, so this is a plain TEST and runs once.
TEST(PlatformPeriods, DaysAndMondayWeeks) {
    EXPECT_EQ(server::dayOf(kWednesday), 20261223);
    EXPECT_EQ(server::weekOf(kWednesday), 20261221);
    EXPECT_EQ(server::weekOf(kWednesday - 2 * kDay), 20261221);  // Monday itself
    EXPECT_EQ(server::weekOf(kWednesday - 3 * kDay), 20261214);  // the Sunday before
    EXPECT_EQ(server::weekOf(kWednesday + 10 * kDay), 20261228);  // across the new year
    EXPECT_EQ(server::dayOf(kWednesday + 10 * kDay), 20270102);
}

// A request is one-sided until the other account sends one back: Ann's request only lists her
// under Ben's requests, and Ben's own request turns the pair into friends and clears the list.
// Either side can end the friendship for both, after which a removal from the other side finds
// nothing and returns false.
TEST_P(PlatformStorageTest, AFriendRequestWaitsForTheOtherSidesAndRemovalEndsBoth) {
    using R = server::PlatformStorage::FriendRequest;
    const std::string ann = account("Ann"), ben = account("Ben");
    EXPECT_EQ(platform().requestFriend(ann, ben, kWednesday), R::requested);
    EXPECT_TRUE(platform().friends(ann).empty());
    // An assertion that stops the test, because the next line reads element 0 and must not do so
    // on an empty list.
    ASSERT_EQ(platform().friendRequests(ben).size(), 1u);
    EXPECT_EQ(platform().friendRequests(ben)[0].id, ann);
    EXPECT_EQ(platform().requestFriend(ben, ann, kWednesday), R::becameFriends);
    EXPECT_TRUE(platform().friendRequests(ben).empty());
    EXPECT_EQ(platform().friends(ann).size(), 1u);
    EXPECT_EQ(platform().friends(ben).size(), 1u);
    EXPECT_EQ(platform().requestFriend(ann, ben, kWednesday), R::alreadyFriends);
    EXPECT_TRUE(platform().removeFriend(ann, ben));
    EXPECT_TRUE(platform().friends(ann).empty());
    EXPECT_TRUE(platform().friends(ben).empty());
    EXPECT_FALSE(platform().removeFriend(ben, ann));
}

// Each report can count for the day, the week and all time at once, and the pages are then read
// per scope. The reports are dated so that every scope gives a different list from the same five
// scores.
TEST_P(PlatformStorageTest, BestScoresPerScopeWithPagesFriendsAndOwnPlace) {
    const auto b = board();
    const std::string ann = account("Ann"), ben = account("Ben"), cy = account("Cy");
    ASSERT_TRUE(platform().addFriend(ann, ben));
    EXPECT_FALSE(platform().addFriend(ben, ann));  // already both ways

    // Last week Cy scored 90; this week Ann 50 then a worse 40, Ben 70 yesterday, 60 today.
    EXPECT_TRUE(platform().reportScore(b, cy, 90, kWednesday - 7 * kDay));
    EXPECT_TRUE(platform().reportScore(b, ann, 50, kWednesday));
    EXPECT_FALSE(platform().reportScore(b, ann, 40, kWednesday));
    EXPECT_TRUE(platform().reportScore(b, ben, 70, kWednesday - kDay));
    // False although something is stored: 60 beats neither Ben's week nor his all-time best, both
    // 70 from Tuesday, but it is his best of Wednesday. The daily case below expects exactly this
    // 60, so the result must not be read as "nothing changed".
    EXPECT_FALSE(platform().reportScore(b, ben, 60, kWednesday));

    struct Case {
        TimeScope scope;
        bool friends;
        std::vector<std::pair<std::string, int64_t>> rows;
        int64_t annRank;
    };
    // Cy's 90 falls on 16 December, in the week of Monday the 14th, so he is on the all-time board
    // only. The friends' board holds Ann herself and Ben but not Cy, and places are counted inside
    // that smaller group, which moves Ann from third to second.
    const std::vector<Case> cases{
        {TimeScope::allTime, false, {{cy, 90}, {ben, 70}, {ann, 50}}, 3},
        {TimeScope::weekly, false, {{ben, 70}, {ann, 50}}, 2},
        {TimeScope::daily, false, {{ben, 60}, {ann, 50}}, 2},
        {TimeScope::allTime, true, {{ben, 70}, {ann, 50}}, 2},
    };
    for (const Case& c : cases) {
        // The board is asked for by its name here and by its id in the query after the loop, so
        // both ways of finding it are covered. The two numbers after the player are the first
        // place wanted and the most rows to return.
        server::LeaderboardPageQuery q{b.name, c.scope, c.friends, ann, 1, 10, kWednesday};
        const auto page = platform().leaderboardPage(q);
        // Stops the test on a wrong size, since the loop below indexes the entries by the expected
        // rows.
        ASSERT_EQ(page.entries.size(), c.rows.size()) << int(c.scope) << c.friends;
        EXPECT_EQ(page.total, static_cast<int64_t>(c.rows.size()));
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            EXPECT_EQ(page.entries[i].accountId, c.rows[i].first);
            EXPECT_EQ(page.entries[i].score, c.rows[i].second);
            EXPECT_EQ(page.entries[i].rank, static_cast<int64_t>(i) + 1);
        }
        ASSERT_TRUE(page.player);
        EXPECT_EQ(page.player->rank, c.annRank);
        EXPECT_EQ(page.player->score, 50);
    }
    // A second page starts at its rank; a player without a score has no place.
    server::LeaderboardPageQuery q{b.id, TimeScope::allTime, false, cy, 2, 1, kWednesday};
    auto page = platform().leaderboardPage(q);
    ASSERT_EQ(page.entries.size(), 1u);
    EXPECT_EQ(page.entries[0].rank, 2);
    EXPECT_EQ(page.entries[0].accountId, ben);
    // Cy's only score is a week old, so he has no entry for today. His place must then be absent,
    // not a zero or a last place.
    q.timeScope = TimeScope::daily;
    EXPECT_FALSE(platform().leaderboardPage(q).player);
    // Tomorrow's daily board is empty again.
    q.now = kWednesday + kDay;
    // Back to the first place: with start still at 2, a board holding a single score would also
    // give an empty page, and the check would prove nothing.
    q.start = 1;
    EXPECT_TRUE(platform().leaderboardPage(q).entries.empty());
}

// Places and totals come from the rank counts and the ties from the rows: both must agree
// with a plain sort of the best scores, with many ties (on the score, and on the score and
// the time), negative scores, improvements that move a count, and on both kinds of board.
TEST_P(PlatformStorageTest, PlacesAndTotalsAgreeWithASortOfTheBestScores) {
    // The accounts are made once and shared by both boards, which also shows that scores on one
    // board do not count on the other. With 12 players and only 7 possible scores, ties are
    // certain as soon as 8 of them have reported.
    std::vector<std::string> ids;
    for (int i = 0; i < 12; ++i) ids.push_back(account("P" + std::to_string(i)));
    for (const bool higherIsBetter : {true, false}) {
        const server::PlatformLeaderboard b{unique(higherIsBetter ? "high" : "low"),
                                            unique(higherIsBetter ? "High" : "Low"), higherIsBetter};
        platform().putLeaderboard(b);
        struct Best {
            int64_t score, at;
            std::string id;
        };
        std::vector<Best> best;
        // A fixed seed repeats the same reports on every run, engine and board, so a failure can
        // be reproduced. The multiplication wraps around, which is well defined for unsigned
        // numbers. The first step gives 3429651764: shifted by 8 it picks index 1, and shifted by
        // 16 it gives 52332, a multiple of 7, so P1 reports -3.
        uint32_t seed = 7;
        for (int report = 0; report < 40; ++report) {
            seed = seed * 1103515245u + 12345u;
            const std::string& id = ids[(seed >> 8) % ids.size()];
            // The cast comes before the subtraction, because in unsigned arithmetic 0 - 3 would
            // wrap to a huge positive score.
            const int64_t score = static_cast<int64_t>((seed >> 16) % 7) - 3;
            const int64_t at = kWednesday + report / 3;  // a few reports share a second
            // The result is not checked, since the list kept beside it is the reference. That list
            // replaces an entry only for a strictly better score, so repeating one's best must
            // keep the time of its first report, which decides ties.
            platform().reportScore(b, id, score, at);
            const auto it = std::find_if(best.begin(), best.end(), [&](const Best& e) { return e.id == id; });
            if (it == best.end()) {
                best.push_back({score, at, id});
            } else if (higherIsBetter ? score > it->score : score < it->score) {
                *it = {score, at, id};
            }
        }
        // The order the storage has to reproduce: better score first, then the earlier time, then
        // the smaller account id. The id makes the order total, so every player has exactly one
        // right place even when score and second are equal.
        std::sort(best.begin(), best.end(), [&](const Best& x, const Best& y) {
            if (x.score != y.score) return higherIsBetter ? x.score > y.score : x.score < y.score;
            return std::tie(x.at, x.id) < std::tie(y.at, y.id);
        });
        // Asks once as each player in turn, so that every place is checked both as a row of the
        // page and as the player's own rank. A limit of 100 fits the whole board on one page, and
        // all reports lie within 14 seconds of the same day, so the daily board holds them all.
        for (std::size_t place = 0; place < best.size(); ++place) {
            const auto page = platform().leaderboardPage(
                {b.id, TimeScope::daily, false, best[place].id, 1, 100, kWednesday});
            EXPECT_EQ(page.total, static_cast<int64_t>(best.size()));
            ASSERT_EQ(page.entries.size(), best.size());
            EXPECT_EQ(page.entries[place].accountId, best[place].id);
            ASSERT_TRUE(page.player);
            EXPECT_EQ(page.player->rank, static_cast<int64_t>(place) + 1)
                << higherIsBetter << " score " << best[place].score;
        }
    }
}

// Removes the rank counts and the schema versions that brought them, then reopens the storage,
// which must rebuild the counts from the scores already there. Were they left empty, the total and
// Ann's place would be wrong while the score rows still looked right.
TEST_P(PlatformStorageTest, CountsAreFilledFromScoresStoredBeforeThem) {
    const auto b = board();
    const std::string ann = account("Ann"), ben = account("Ben"), cy = account("Cy");
    platform().reportScore(b, ann, 300, kWednesday);
    platform().reportScore(b, ben, 70000, kWednesday);
    platform().reportScore(b, cy, -5, kWednesday);
    // Back to the schema before the platform's counts, with the scores kept.
    storage().inTransaction(true, [](server::SqlConnection& c) {
        c.query("DELETE FROM schema_version WHERE version >= 7");
        // Clears the counts of every platform board in this database, not just this test's, so the
        // refill has to cover all boards again.
        c.query("DELETE FROM score_counts WHERE client_id = $1", {std::string(server::kPlatformRankClient)});
    });
    reopen();
    // Not platform(), which would return the object built over the storage as it was before
    // reopen().
    PlatformStorage reopened(storage());
    const auto page = reopened.leaderboardPage({b.id, TimeScope::allTime, false, ann, 1, 10, kWednesday});
    EXPECT_EQ(page.total, 3);
    ASSERT_TRUE(page.player);
    // 70000 is above Ann's 300 and -5 below it. The three scores differ widely in size and sign,
    // so the refill must place small, large and negative values correctly.
    EXPECT_EQ(page.player->rank, 2);
}

TEST_P(PlatformStorageTest, EveryPageFromTheCountsMatchesTheBoardInFullAndDeepOnesStopAtItsEnd) {
    for (const bool higherIsBetter : {true, false}) {
        const server::PlatformLeaderboard b{unique(higherIsBetter ? "high" : "low"),
                                            unique(higherIsBetter ? "High" : "Low"), higherIsBetter};
        platform().putLeaderboard(b);
        // Ties, negatives and scores in far blocks of every level of the counts.
        std::vector<std::pair<int64_t, std::string>> all;
        for (int i = 0; i < 120; ++i) {
            // The last addition belongs to the second branch only, so every fifth player scores
            // exactly 7 and those 24 form one long tie. Player 7 gets -490007, and player 11 gets
            // 1336599 plus 2 to the 40th. Players 2 and 6 also tie, both at 243018.
            const int64_t score = i % 5 == 0 ? 7 : (i % 7 == 0 ? -int64_t{i} * 70001 : int64_t{i} * 40503 * (i % 3 + 1)) +
                                                      (i % 11 == 0 ? int64_t{1} << 40 : 0);
            // The suffix keeps the names of the two rounds apart. Without it the second board's
            // accounts would repeat the first one's names and be refused.
            const std::string who = account("P" + std::to_string(i) + (higherIsBetter ? "h" : "l"));
            platform().reportScore(b, who, score, kWednesday + i);  // stored in this order: ties rank by it
            all.emplace_back(score, who);
        }
        // A stable sort keeps equal scores in the order they were reported. Each report is one
        // second later than the last, so this is the same as ranking ties by time.
        std::stable_sort(all.begin(), all.end(), [&](const auto& x, const auto& y) {
            return higherIsBetter ? x.first > y.first : x.first < y.first;
        });
        const int64_t count = 7;
        // Every possible start is tried, so page borders fall at each position within the ties and
        // between far scores. The last start, 121 for 120 players, is just behind the final row:
        // it gives an empty page that does not yet count as past the end, while 122 below does.
        for (int64_t start = 1; start <= static_cast<int64_t>(all.size()) + 1; ++start) {
            const auto page = platform().leaderboardPage({b.id, TimeScope::allTime, false, all[0].second, start, count,
                                                          kWednesday + 200});
            ASSERT_FALSE(page.pastEnd) << start;
            ASSERT_EQ(page.total, static_cast<int64_t>(all.size()));
            // Full pages until the end comes near: start 118 leaves 120 - 118 + 1 = 3 rows, and
            // start 121 leaves none.
            const auto expected = std::min<int64_t>(count, static_cast<int64_t>(all.size()) - start + 1);
            ASSERT_EQ(static_cast<int64_t>(page.entries.size()), expected) << start;
            for (std::size_t k = 0; k < page.entries.size(); ++k) {
                const auto& want = all[static_cast<std::size_t>(start - 1) + k];
                EXPECT_EQ(page.entries[k].rank, start + static_cast<int64_t>(k));
                EXPECT_EQ(page.entries[k].score, want.first) << start << " " << k;
                EXPECT_EQ(page.entries[k].accountId, want.second) << start << " " << k;
            }
        }
        EXPECT_TRUE(platform().leaderboardPage({b.id, TimeScope::allTime, false, all[0].second,
                                                static_cast<int64_t>(all.size()) + 2, count, kWednesday + 200})
                        .pastEnd);
    }
}

TEST_P(PlatformStorageTest, LowerIsBetterBoardsKeepTheLowest) {
    const auto b = board(false);
    const std::string ann = account("Ann");
    EXPECT_TRUE(platform().reportScore(b, ann, 30, kWednesday));
    EXPECT_TRUE(platform().reportScore(b, ann, 12, kWednesday));
    EXPECT_FALSE(platform().reportScore(b, ann, 20, kWednesday));
    const auto page = platform().leaderboardPage({b.id, TimeScope::allTime, false, ann, 1, 10, kWednesday});
    ASSERT_EQ(page.entries.size(), 1u);
    EXPECT_EQ(page.entries[0].score, 12);
}

// Follows one line of tokens through its life. A used token may be presented again for a short
// grace, but later use ends every token of its family, because by then two holders must be
// assumed.
TEST_P(PlatformStorageTest, RefreshTokensRotateOnceRepeatWithinTheGraceAndAReuseRevokesTheLine) {
    const std::string ann = account("Ann");
    constexpr int64_t t0 = kWednesday, grace = 20;
    // Argument order of the storage call: the token presented, its successor, the successor's
    // expiry, the time now and the grace in seconds.
    const auto rotate = [&](const char* token, const char* next, int64_t now) {
        return platform().rotateRefreshToken(token, next, t0 + kDay, now, grace);
    };
    platform().addRefreshToken("t1", ann, unique("family"), t0 + kDay, t0);
    auto r = rotate("t1", "t2", t0);
    EXPECT_EQ(r.outcome, RefreshOutcome::rotated);
    EXPECT_EQ(r.accountId, ann);
    EXPECT_EQ(r.usedAt, t0);
    // Again within the grace (a second tab, a retry): the same successor, as of the first use.
    r = rotate("t1", "t2", t0 + grace - 1);
    EXPECT_EQ(r.outcome, RefreshOutcome::repeated);
    EXPECT_EQ(r.accountId, ann);
    EXPECT_EQ(r.usedAt, t0);
    // t1 after the grace (a stolen copy): the whole line is gone, t2 included.
    EXPECT_EQ(rotate("t1", "t2", t0 + grace).outcome, RefreshOutcome::reused);
    // Although t2 was never used, it is unknown now, since the reuse of t1 removed the rows of the
    // family instead of marking them.
    EXPECT_EQ(rotate("t2", "t3", t0 + grace).outcome, RefreshOutcome::unknown);
    platform().addRefreshToken("old", ann, unique("other"), t0, t0 - 1);
    // A token is expired from the very second of its expiry on, here t0, and not only after it.
    EXPECT_EQ(rotate("old", "t5", t0).outcome, RefreshOutcome::expired);
    platform().addRefreshToken("mine", ann, unique("third"), t0 + kDay, t0);
    EXPECT_FALSE(platform().revokeRefreshFamily("mine", account("Ben")));  // not Ben's
    EXPECT_TRUE(platform().revokeRefreshFamily("mine", ann));
    EXPECT_EQ(rotate("mine", "t6", t0).outcome, RefreshOutcome::unknown);
}

TEST_P(PlatformStorageTest, UsedAndExpiredRefreshTokensArePurgedAndSessionsAreBounded) {
    const std::string ann = account("Ann");
    constexpr int64_t t0 = kWednesday;
    // Counts the account's rows straight from the table, used and current tokens together.
    // COUNT(*) gives one row with a value even when nothing matches, so the cell can be read
    // without a check.
    const auto rows = [&] {
        int64_t n = 0;
        storage().inTransaction(false, [&](server::SqlConnection& c) {
            n = std::stoll(*c.query("SELECT COUNT(*) FROM refresh_tokens WHERE account_id = $1", {ann})[0][0]);
        });
        return n;
    };
    // A line refreshed many times keeps its latest used tokens and its current one.
    platform().addRefreshToken("r0", ann, unique("line"), t0 + kDay, t0);
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(platform().rotateRefreshToken("r" + std::to_string(i), "r" + std::to_string(i + 1),
                                                t0 + kDay, t0 + i * 60, 0).outcome,
                  RefreshOutcome::rotated);
    // Of the 40 used tokens only the latest few stay, plus r40, the current one. Older used tokens
    // are dropped, so presenting one of them would no longer be noticed as a reuse.
    EXPECT_EQ(rows(), PlatformStorage::kKeptUsedTokens + 1);
    // The latest used ones still tell a copy.
    EXPECT_EQ(platform().rotateRefreshToken("r39", "r40", t0 + kDay, t0 + 3600, 0).outcome,
              RefreshOutcome::reused);
    // The reuse of r39 ended the line, so both its used tokens and the current one are gone. The
    // next part also relies on starting from zero rows.
    EXPECT_EQ(rows(), 0);

    // Sign-ins beyond the most sessions an account keeps end its oldest ones.
    for (int64_t i = 0; i < PlatformStorage::kMaxSessions + 5; ++i)
        platform().addRefreshToken("s" + std::to_string(i), ann, unique("s") + std::to_string(i),
                                   t0 + kDay + i, t0);
    // All sign-ins share the time t0, and only the expiry grows with i, by one second each. The
    // five issued first, s0 to s4, are the ones that must go.
    EXPECT_EQ(rows(), PlatformStorage::kMaxSessions);
    EXPECT_EQ(platform().rotateRefreshToken("s0", "x", t0 + kDay, t0, 0).outcome, RefreshOutcome::unknown);
    // Assumes that s36 was issued and survived, so this fixed number needs kMaxSessions to be at
    // least 32.
    EXPECT_EQ(platform().rotateRefreshToken("s36", "y", t0 + kDay, t0, 0).outcome, RefreshOutcome::rotated);

    // Expired tokens of every account go with the next sign-in of anybody.
    platform().addRefreshToken("late", account("Ben"), unique("late"), t0 + 3 * kDay, t0 + 2 * kDay);
    // Ann's tokens expired about one day after t0, and Ben signs in two days after it. Only her
    // rows are counted here, so Ben's new token does not show.
    EXPECT_EQ(rows(), 0);
}

// The result tells whether a device secret was replaced, not whether sessions ended: for Ann it is
// false, yet her token is unknown afterwards just like the device's. Her account must not gain a
// secret by the call either, as that would give it a second way to sign in.
TEST_P(PlatformStorageTest, SignOutEverywhereEndsEverySessionAndReplacesTheDeviceSecret) {
    const std::string ann = account("Ann");
    server::NewAccount device;
    device.id = unique("device");
    device.deviceSecretHash = "old secret";
    device.friendCode = server::randomHex(5);
    ASSERT_TRUE(platform().createAccount(device, kWednesday));
    for (const std::string& id : {ann, device.id})
        platform().addRefreshToken("t-" + id, id, unique("f") + id, kWednesday + kDay, kWednesday);
    EXPECT_FALSE(platform().signOutEverywhere(ann, "new secret"));  // Ann has no device secret
    EXPECT_TRUE(platform().signOutEverywhere(device.id, "new secret"));
    EXPECT_EQ(platform().loginById(device.id)->deviceSecretHash, "new secret");
    EXPECT_TRUE(platform().loginById(ann)->deviceSecretHash.empty());
    for (const std::string& id : {ann, device.id})
        EXPECT_EQ(platform().rotateRefreshToken("t-" + id, "n", kWednesday + kDay, kWednesday, 0).outcome,
                  RefreshOutcome::unknown);
}

// Stores two accounts whose keys differ only in capitals, then folds all names again with the
// present nameKey, under which they clash. The account created first keeps the key, and the later
// one stays but loses its sign-in name.
TEST_P(PlatformStorageTest, NamesFoldAnewOnceAndTheOlderOfTwoLookAlikesKeepsTheName) {
    // Keys as an older fold made them (ASCII letters in lower case), so these two differ.
    const auto old = [&](const std::string& name, const std::string& oldKey, int64_t created) {
        server::NewAccount a;
        a.id = unique("id " + oldKey);
        a.displayName = name;
        a.nameKey = oldKey;
        a.friendCode = server::randomHex(5);
        EXPECT_TRUE(platform().createAccount(a, created));
        return a.id;
    };
    const std::string name = unique("Victim01");
    std::string shouted = name;
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char can hold.
    for (char& ch : shouted) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    const std::string first = old(name, unique("victim01"), kWednesday);
    const std::string second = old(shouted, unique("VICTIM01"), kWednesday + 1);
    // A label new to this test: a fold already recorded under the same label is not run again, so
    // a fixed one could find the work done on a shared database.
    const std::string fold = unique("fold");
    // The shared database of the engine may hold other tests' look-alikes too.
    EXPECT_GE(platform().refoldNames(fold, server::nameKey), 1);
    EXPECT_EQ(platform().loginByName(server::nameKey(shouted))->accountId, first);
    EXPECT_TRUE(platform().account(second));  // kept, without a name to sign in by
    // The function throws when called, so a quiet 0 shows that a repeated label stops before any
    // name is folded.
    EXPECT_EQ(platform().refoldNames(fold, [](const std::string&) -> std::string { throw std::logic_error("again"); }), 0);
}

TEST_P(PlatformStorageTest, NoEngineIsGivenATextWithANul) {
    server::NewAccount a;
    a.id = unique("nul");
    // The length of 9 counts three letters, the NUL and five letters. Without it the string would
    // be built only up to the NUL, and the test would store a plain "Ann".
    a.displayName = std::string("Ann\0Admin", 9);
    a.friendCode = server::randomHex(5);
    EXPECT_THROW(platform().createAccount(a, kWednesday), server::SqlError);
    EXPECT_FALSE(platform().account(a.id));
}

// Follows Ann's quota of 3 names and 100 bytes through its limits. Three saves of 20 use 60 bytes;
// growing c to 60 makes exactly 100, which is allowed, and 61 would make 101. Deleting a leaves 80
// bytes and two names, so d with 20 fits both limits again.
TEST_P(PlatformStorageTest, SaveQuotasCountNamesAndBytesPerAccount) {
    const std::string ann = account("Ann"), ben = account("Ben");
    const server::SaveQuota quota{3, 100};
    const auto commit = [&](const std::string& who, const std::string& name, std::size_t bytes) {
        SavedGame g{name, 0, std::string(bytes, 'x'), 1, "", 1};
        // Commits on the version just read, which is 0 for a name not saved yet, so no commit here
        // is a conflict and the outcome depends on the quota alone.
        const auto current = platform().savedGame(who, name);
        return platform().commitSavedGame(who, g, current.version, kWednesday, kDay, quota).outcome;
    };
    for (const char* name : {"a", "b", "c"}) EXPECT_EQ(commit(ann, name, 20), CommitOutcome::committed);
    EXPECT_EQ(commit(ann, "d", 1), CommitOutcome::tooManySaves);
    EXPECT_EQ(commit(ann, "c", 60), CommitOutcome::committed);  // a kept name may grow, up to the bytes
    EXPECT_EQ(commit(ann, "c", 61), CommitOutcome::tooManyBytes);
    // A refused commit must leave the earlier save as it was.
    EXPECT_EQ(platform().savedGame(ann, "c").data.size(), 60u);
    EXPECT_EQ(commit(ben, "d", 100), CommitOutcome::committed);  // Ben's quota is his own
    EXPECT_TRUE(platform().deleteSavedGame(ann, "a"));
    EXPECT_EQ(commit(ann, "d", 20), CommitOutcome::committed);
    EXPECT_EQ(platform().savedGameNames(ann), (std::vector<std::string>{"b", "c", "d"}));
}

// Description and modified time are derived from the data and the played time, so a test can tell
// whether all fields of a stored version came from the same commit.
SavedGame save(const std::string& data, int64_t played) {
    return SavedGame{"SaveData", 0, data, played, "desc " + data, played + 1};
}

// A commit names the version it was based on, and it is a conflict when that is no longer the
// current one. The longer played time then wins, whichever device commits last: the tablet's 300
// loses to 500 and leaves version 3, while the laptop's 900 wins and makes version 4. The loser is
// kept aside in both cases.
TEST_P(PlatformStorageTest, SavedGameConflictsKeepTheLongerPlayedAndSetTheOtherAside) {
    const std::string ann = account("Ann"), ben = account("Ben");
    const int64_t keep = 10 * kDay;
    auto c = platform().commitSavedGame(ann, save("first", 100), 0, kWednesday, keep);
    EXPECT_EQ(c.outcome, CommitOutcome::committed);
    EXPECT_EQ(c.version, 1);
    c = platform().commitSavedGame(ann, save("second", 200), 1, kWednesday, keep);
    EXPECT_EQ(c.outcome, CommitOutcome::committed);
    EXPECT_EQ(c.version, 2);

    // Two devices opened version 2; phone played longer, tablet commits later.
    c = platform().commitSavedGame(ann, save("phone", 500), 2, kWednesday, keep);
    EXPECT_EQ(c.version, 3);
    c = platform().commitSavedGame(ann, save("tablet", 300), 2, kWednesday, keep);
    EXPECT_EQ(c.outcome, CommitOutcome::lostConflict);
    EXPECT_EQ(c.version, 3);
    EXPECT_EQ(platform().savedGame(ann, "SaveData").data, "phone");
    // And a stale device that played longest wins, the replaced one is kept.
    c = platform().commitSavedGame(ann, save("laptop", 900), 1, kWednesday, keep);
    EXPECT_EQ(c.outcome, CommitOutcome::wonConflict);
    EXPECT_EQ(c.version, 4);
    const SavedGame now = platform().savedGame(ann, "SaveData");
    EXPECT_EQ(now.data, "laptop");
    EXPECT_EQ(now.playedTimeMillis, 900);
    EXPECT_EQ(now.description, "desc laptop");
    std::set<std::string> kept;
    for (const SavedGame& g : platform().keptVersions(ann, "SaveData", kWednesday)) kept.insert(g.data);
    EXPECT_EQ(kept, (std::set<std::string>{"tablet", "phone"}));
    // Kept for a while, not for ever.
    EXPECT_TRUE(platform().keptVersions(ann, "SaveData", kWednesday + keep + 1).empty());

    // Ben sees none of it, and cannot delete it.
    EXPECT_EQ(platform().savedGame(ben, "SaveData").version, 0);
    EXPECT_TRUE(platform().savedGameNames(ben).empty());
    EXPECT_FALSE(platform().deleteSavedGame(ben, "SaveData"));
    EXPECT_EQ(platform().savedGameNames(ann), std::vector<std::string>{"SaveData"});
    EXPECT_TRUE(platform().deleteSavedGame(ann, "SaveData"));
    EXPECT_EQ(platform().savedGame(ann, "SaveData").version, 0);
}

// A device meeting conflict after conflict leaves the newest few kept, not all of them.
TEST_P(PlatformStorageTest, KeptVersionsAreBoundedToTheNewest) {
    const std::string ann = account("Ann");
    platform().commitSavedGame(ann, save("current", 1000000), 0, kWednesday, kDay);
    const int n = static_cast<int>(server::kKeptVersionsPerSave) + 5;
    // The base 0 is stale because the first commit made version 1, and no played time here comes
    // near 1000000. The times differ by a second each, so it is clear which ones are newest.
    for (int i = 0; i < n; ++i)  // each played less, each on a stale base: each kept aside
        EXPECT_EQ(platform().commitSavedGame(ann, save("stale" + std::to_string(i), i), 0, kWednesday + i, kDay).outcome,
                  CommitOutcome::lostConflict);
    std::set<std::string> kept;
    for (const SavedGame& g : platform().keptVersions(ann, "SaveData", kWednesday)) kept.insert(g.data);
    std::set<std::string> newest;
    // With n five above the limit this starts at i = 5, so stale0 to stale4 are the ones dropped.
    for (int i = n - static_cast<int>(server::kKeptVersionsPerSave); i < n; ++i) newest.insert("stale" + std::to_string(i));
    EXPECT_EQ(kept, newest);
    EXPECT_EQ(platform().savedGame(ann, "SaveData").data, "current");
}

// Six threads commit eight saves each to the same name. Which commits meet a conflict changes from
// run to run, so the test checks only sums and relations that hold for every interleaving.
TEST_P(PlatformStorageTest, ConcurrentCommitsLeaveOneWholeVersionAndKeepTheRest) {
    const std::string ann = account("Ann");
    constexpr int kDevices = 6, kCommits = 8;
    std::vector<std::thread> threads;
    std::mutex mutex;
    int lost = 0, won = 0;
    for (int d = 0; d < kDevices; ++d) {
        threads.emplace_back([&, d] {
            // Each thread has its own PlatformStorage, but all work on the one shared storage, as
            // several request handlers would.
            PlatformStorage own(storage());
            for (int i = 0; i < kCommits; ++i) {
                // Different for every commit, so no conflict ends in a tie: device 2 in round 3
                // gets (3 * 6 + 2) * 10 = 200.
                const int64_t played = (i * kDevices + d) * 10;
                const std::string data = "device" + std::to_string(d) + "-" + std::to_string(i);
                // Read separately from the commit, so another thread can commit in between. That
                // gap is what produces the conflicts.
                const int64_t base = own.savedGame(ann, "SaveData").version;
                const auto c = own.commitSavedGame(ann, save(data, played), base, kWednesday, kDay);
                // Taken only after the commit, to guard the two counters. Held any earlier, it
                // would make the commits take turns, and nothing would run at the same time.
                std::lock_guard lock(mutex);
                lost += c.outcome == CommitOutcome::lostConflict;
                won += c.outcome == CommitOutcome::wonConflict;
            }
        });
    }
    // The counters are read without the lock below, which is allowed only once every thread has
    // ended.
    for (std::thread& t : threads) t.join();
    // Every commit either made one new version or was set aside; every conflict kept the
    // version that did not stay current, whole (its data and metadata belong together).
    const SavedGame final = platform().savedGame(ann, "SaveData");
    // Plain commits and won conflicts each raise the version by one from 0, and lost ones do not.
    // With 10 lost, for example, the version must be 38 of 48. A commit that vanished or was
    // counted twice breaks the sum.
    EXPECT_EQ(final.version + lost, kDevices * kCommits);
    EXPECT_EQ(final.description, "desc " + final.data);
    EXPECT_EQ(final.modifiedTime, final.playedTimeMillis + 1);
    const auto kept = platform().keptVersions(ann, "SaveData", kWednesday);
    // Won and lost conflicts each set one version aside, but no more than the limit per save
    // remain.
    EXPECT_EQ(kept.size(), static_cast<std::size_t>(std::min<int64_t>(lost + won, server::kKeptVersionsPerSave)));
    for (const SavedGame& g : kept) {
        EXPECT_EQ(g.description, "desc " + g.data);
        EXPECT_EQ(g.modifiedTime, g.playedTimeMillis + 1);
    }
}

// A name made of quote marks and SQL words must come back unchanged and match only itself, which
// shows that it is handled as a value and never as part of a statement.
TEST_P(PlatformStorageTest, NamesAndCodesAreStoredAsGivenAndUniqueWhenFolded) {
    const std::string name = "x' OR '1'='1";
    server::NewAccount a;
    a.id = unique("quoted");
    a.displayName = name;
    a.nameKey = server::nameKey(unique(name));
    a.friendCode = server::randomHex(5);
    ASSERT_TRUE(platform().createAccount(a, kWednesday));
    EXPECT_EQ(platform().account(a.id)->displayName, name);
    EXPECT_EQ(platform().loginByName(a.nameKey)->accountId, a.id);
    EXPECT_FALSE(platform().loginByName("x' OR '1'='1' --"));
    // The same name with other capitals, or the same friend code: refused, nothing stored.
    server::NewAccount b = a;
    b.id = unique("second");
    // Differs from the first name only in capitals before folding. The clash relies on unique()
    // adding the same text to equal names within one test.
    b.nameKey = server::nameKey(unique("X' or '1'='1"));
    b.friendCode = server::randomHex(5);
    EXPECT_FALSE(platform().createAccount(b, kWednesday));
    // A free name key now, so that the friend code alone can be the reason for the refusal.
    b.nameKey = server::nameKey(unique("another"));
    b.friendCode = a.friendCode;
    EXPECT_FALSE(platform().createAccount(b, kWednesday));
    EXPECT_FALSE(platform().account(b.id));
    // Device accounts have no name, and many fit.
    for (int i = 0; i < 2; ++i) {
        // The name key stays empty for both accounts, so the rule that keys are unique must not
        // apply to accounts without a name.
        server::NewAccount d;
        d.id = unique("device" + std::to_string(i));
        d.friendCode = server::randomHex(5);
        d.deviceSecretHash = "h";
        EXPECT_TRUE(platform().createAccount(d, kWednesday));
    }
}

// Runs every TEST_P above once per engine, so each expectation has to hold for SQLite and
// PostgreSQL alike.
INSTANTIATE_TEST_SUITE_P(Engines, PlatformStorageTest, ::testing::Values("sqlite", "postgres"),
                         engineName);

}  // namespace
}  // namespace askew::test
