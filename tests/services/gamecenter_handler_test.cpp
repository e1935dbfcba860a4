// The sign-in bridge's hand-off of fetched text to the leaderboard screen.

#include "services/gamecenter_handler.h"

#include <gtest/gtest.h>

#include "persistence/settings_store.h"

namespace askew {
namespace {

// Keeps each read's callback so the test answers them in any order.
class HeldReads final : public LeaderboardClient {
  public:
    bool loggedIn() const override { return true; }
    void setLocalHighscoreManager(ScoreValidatorClass*) override {}
    void SubmitScore(const std::string&, const std::string&, const std::string&, const std::string&,
                     const std::string&, int32_t, const std::string&) override {}
    void GetLeaderboard(const std::string&, const std::string&, int32_t starting_index,
                        int32_t records_to_return, const std::string&,
                        const std::optional<std::vector<std::string>>&,
                        GetLeaderboardCallback callback) override {
        starts.push_back(starting_index);
        counts.push_back(records_to_return);
        held.push_back(std::move(callback));
    }
    std::vector<int32_t> starts, counts;
    std::vector<GetLeaderboardCallback> held;
};

LeaderboardResults records(std::initializer_list<std::pair<const char*, int32_t>> rows) {
    LeaderboardResults r{true, "", {}};
    for (const auto& [user, score] : rows) r.Records.push_back({user, "N/A", score, "ios"});
    return r;
}

class HandOff : public ::testing::Test {
  protected:
    HandOff() {
        handler.namesDisplay = [this](const std::string& t) { names = t; };
        handler.scoresDisplay = [this](const std::string& t) { scores = t; };
        lists.SetServiceInfo("me", "Me", "ios");
    }
    ObscuredSettingsStore store{std::nullopt, LocalHighscoreListManager::kObscuredStoreKey};
    LocalHighscoreListManager lists{store, LocalHighscoreListManager::gameConfigs(), nullptr};
    HeldReads online;
    double now = 100;
    GamecenterHandler handler{lists, &online, [this] { return now; }};
    std::string names = "-", scores = "-";
};

TEST_F(HandOff, GlobalPageShowsAfterHalfASecondWithTheLocalPlayerColoured) {
    handler.getAndDisplayLeaderboard("daily", "7", "A7DBDB", 1, 2);
    ASSERT_EQ(online.starts, std::vector<int32_t>{3});  // page 1 of two a page
    EXPECT_EQ(online.counts, std::vector<int32_t>{3});  // one more, to know of a next page
    online.held[0](records({{"me", 4}, {"them", 5}, {"next", 6}}));
    EXPECT_TRUE(handler.morePages);
    handler.update();
    EXPECT_EQ(names, "-");  // not before the half second
    now += 0.6;
    handler.update();
    EXPECT_EQ(names, "<#A7DBDB>You</color>\nthem");
    EXPECT_EQ(scores, "<#A7DBDB>4</color>\n5");
}

TEST_F(HandOff, AnOlderAnswerIsNeverShownAndAnEarlyOneClearsThePendingRequest) {
    handler.getAndDisplayLeaderboard("daily", "7", "", 0, 10);
    handler.getAndDisplayLeaderboard("daily", "7", "", 1, 10);
    now += 0.6;
    // The first page's answer comes after the second request's half second: it is dropped,
    // and so is the pending request, so the second page's answer is dropped too.
    online.held[0](records({{"a", 1}}));
    handler.update();
    EXPECT_EQ(names, "-");
    EXPECT_TRUE(handler.lastRequestedBoard.empty());
    online.held[1](records({{"b", 2}}));
    handler.update();
    EXPECT_EQ(names, "-");

    handler.getAndDisplayLeaderboard("daily", "7", "", 0, 10);
    online.held[2](LeaderboardResults{false, "down", {}});
    now += 0.6;
    handler.update();
    EXPECT_EQ(names, "no internet");
}

TEST_F(HandOff, FriendsSyncMergesIntoTheLocalList) {
    lists.AddNameToFriendsList("f1", "Friend One");
    handler.getAndSyncLeaderboard("daily", "7", "", 10);
    online.held[0](records({{"f1", 9}, {"me", 12}}));
    const LocalHighscoreList* list = lists.getScores("daily", "7");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->scores.size(), 2u);
    EXPECT_EQ(list->scores[0].name, "Friend One");
    EXPECT_EQ(list->scores[1].name, CURRENT_LOCAL_USER);
    now += 0.6;
    handler.update();
    EXPECT_EQ(names, "Friend One\nYou");
}

}  // namespace
}  // namespace askew
