/*
 * Tests the local high-score lists from the inside out: first a single group and its ranking
 * rules, then friend names and list texts, then the manager that stores groups, publishes scores
 * and merges friends' scores. The manager tests share a settings store and a fake leaderboard
 * client that only records calls, so a test plays the service itself by running a recorded
 * callback or reporting a score as submitted. Storage is checked by building a second manager over
 * the same store or file. Entries named "!" belong to the local player, and only those are
 * published and wait for confirmation.
 */
#include "services/local_highscores.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "persistence/base64.h"
#include "persistence/save_data.h"
#include "persistence/settings_store.h"
#include "platform/log.h"
#include "progression/clock.h"
#include "progression/my_random.h"
#include "tests/support/log_capture.h"

namespace askew {
namespace {

using testing::LogCapture;

// One recorded SubmitScore call. The defaulted comparison lets a test compare the whole recorded
// vector at once, so a missing, extra or reordered call fails as well as a wrong field. The
// members follow the parameter order of SubmitScore, which the brace lists in the tests rely on.
struct Publication {
    std::string leaderboard, family, userId, userName, provider;
    int32_t score;
    bool operator==(const Publication&) const = default;
};

// One recorded GetLeaderboard call. It keeps the callback, so a test chooses when the answer
// arrives and whether it succeeds, even after the list that asked is gone.
struct Request {
    std::string id, family;
    int32_t start, count;
    std::string provider;
    std::optional<std::vector<std::string>> friends;
    GetLeaderboardCallback callback;
};

class FakeClient final : public LeaderboardClient {
  public:
    bool loggedIn() const override { return online; }
    void setLocalHighscoreManager(ScoreValidatorClass* m) override { manager = m; }
    void SubmitScore(const std::string& leaderboard, const std::string& family,
                     const std::string& userId, const std::string& userName,
                     const std::string& provider, int32_t score,
                     const std::string& = "") override {
        // The throw comes before the push, so a refused score leaves no trace in published.
        if (refuse) throw LeaderboardsManagerException("User ID was not passed");
        published.push_back({leaderboard, family, userId, userName, provider, score});
    }
    void GetLeaderboard(const std::string& id, const std::string& family, int32_t start,
                        int32_t count, const std::string& provider,
                        const std::optional<std::vector<std::string>>& friends,
                        GetLeaderboardCallback callback) override {
        requests.push_back({id, family, start, count, provider, friends, std::move(callback)});
    }

    bool online = false;
    bool refuse = false;
    // Not owned. The manager's constructor sets it and its destruction sets it back to null, so
    // tests may go through it only while a manager built with this client is alive.
    ScoreValidatorClass* manager = nullptr;
    std::vector<Publication> published;
    std::vector<Request> requests;
};

using Entries = std::vector<std::pair<std::string, int32_t>>;

// Reduces a list to its names and scores in list order, so comparisons check the ranking too. A
// null list and an empty one both give an empty result; tests that must tell them apart check the
// pointer.
Entries entries(const LocalHighscoreList* list) {
    Entries out;
    if (list == nullptr) return out;
    for (const auto& h : list->scores) out.emplace_back(h.name, h.score);
    return out;
}

class TempDir {
  public:
    // mkdtemp writes the generated name over the X characters, so the pattern has to be a writable
    // array rather than a pointer to a literal. On failure the path stays empty and the destructor
    // removes nothing.
    TempDir() {
        char pattern[] = "/tmp/askew-highscores-XXXXXX";
        if (mkdtemp(pattern) != nullptr) path = pattern;
    }
    ~TempDir() {
        if (!path.empty()) std::filesystem::remove_all(path);
    }
    std::filesystem::path path;
};

// GoogleTest builds a new fixture for each test, so no scores or recorded calls carry over. The
// members also outlive the managers, which are locals of the test bodies; that matters because a
// manager still calls its client while being destroyed.
class HighscoresTest : public ::testing::Test {
  protected:
    // Opened without a file path. Managers built one after another on this object see each other's
    // records, which is how several tests check what was stored.
    ObscuredSettingsStore store{std::nullopt, "any key"};
    FakeClient cloud;
};

// ---- list rules ----

TEST(LocalHighscoreListRules, SubmissionsFollowTheGroupSettings) {
    struct Submission {
        const char* name;
        int32_t score;
        bool accepted;
    };
    struct Case {
        const char* what;
        // The values stand in this order: family, score limit, higher is better, several entries
        // per player, one submission per player. With a limit of 0 nothing is trimmed in these
        // cases.
        LocalHighscoreListPrefixConfig config;
        std::vector<Submission> submissions;
        Entries expected;
    };
    // In the first case 35 replaces 40 for "!", then 50 is refused as worse and a second 35 as no
    // improvement, and 38 from "ann" ranks behind 35. In the trimming cases true means only that
    // the rules took the score: 40 from "d" is accepted, sorts fourth and is cut by the limit of
    // 3, so a caller can't conclude from true that the entry is on the list.
    const std::vector<Case> cases = {
        {"fewer is better, one entry per player",
         {"daily", 0, false, false, false},
         {{"!", 40, true}, {"!", 35, true}, {"!", 50, false}, {"!", 35, false}, {"ann", 38, true}},
         {{"!", 35}, {"ann", 38}}},
        {"higher is better, one entry per player",
         {"x", 0, true, false, false},
         {{"ann", 10, true}, {"ann", 5, false}, {"bob", 15, true}, {"ann", 20, true}},
         {{"ann", 20}, {"bob", 15}}},
        {"one submission per player, even a better one",
         {"x", 0, false, false, true},
         {{"!", 40, true}, {"!", 30, false}, {"ann", 50, true}},
         {{"!", 40}, {"ann", 50}}},
        {"several entries per player; a tie stands after the older scores",
         {"x", 0, false, true, false},
         {{"ann", 20, true}, {"bob", 20, true}, {"ann", 10, true}, {"ann", 20, true}},
         {{"ann", 10}, {"ann", 20}, {"bob", 20}, {"ann", 20}}},
        {"a fourth, worst score is accepted and trimmed again",
         {"x", 3, false, false, false},
         {{"a", 10, true}, {"b", 20, true}, {"c", 30, true}, {"d", 40, true}},
         {{"a", 10}, {"b", 20}, {"c", 30}}},
        {"a fourth, better score pushes the worst out",
         {"x", 3, false, false, false},
         {{"a", 10, true}, {"b", 20, true}, {"c", 30, true}, {"e", 15, true}},
         {{"a", 10}, {"e", 15}, {"b", 20}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LocalHighscoreListGroup group(c.config);
        // Each result depends on the submissions before it, so the message names the step that
        // went wrong.
        for (const Submission& s : c.submissions)
            EXPECT_EQ(group.submitScore(s.score, s.name, "1", "ios"), s.accepted)
                << s.name << " " << s.score;
        EXPECT_EQ(entries(group.getList("1")), c.expected);
    }
}

// An unposted entry is one that still has to reach the service. Other players' scores start as
// posted, which keeps them from being sent under the local player's account.
TEST(LocalHighscoreListRules, OnlyTheLocalPlayersEntriesStartUnposted) {
    LocalHighscoreListGroup group({"daily", 0, false, false, false});
    group.submitScore(30, "!", "7", "ios");
    // Lower is better here, so 20 goes in front of the earlier 30: "ann" is at index 0 and "!" at
    // index 1 in the checks below.
    group.submitScore(20, "ann", "7", "ios");
    const LocalHighscoreList* list = group.getList("7");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->scores.size(), 2u);
    EXPECT_EQ(list->scores[0].name, "ann");
    EXPECT_TRUE(list->scores[0].posted);
    EXPECT_FALSE(list->scores[1].posted);
    EXPECT_EQ(list->scores[1].platform, "ios");
    EXPECT_EQ(list->scores[1].rank, -1);
    EXPECT_EQ(list->scores[1].data, "");
}

// Several entries per player are allowed, so "!" holds both 30 and 25 and the read has to pick 25.
// A missing name and a missing seed both give -1, while the read for other players returns a
// pointer that is null when there is no list or nobody else on it.
TEST(LocalHighscoreListRules, BestScoreReads) {
    LocalHighscoreListGroup group({"daily", 0, false, true, false});
    group.submitScore(30, "!", "7", "");
    group.submitScore(25, "!", "7", "");
    group.submitScore(28, "ann", "7", "");
    EXPECT_EQ(group.getBestScoreForName("!", "7"), 25);
    EXPECT_EQ(group.getBestScoreForName("bob", "7"), -1);
    EXPECT_EQ(group.getBestScoreForName("!", "8"), -1);
    ASSERT_NE(group.getBestScoreNotForName("!", "7"), nullptr);
    EXPECT_EQ(group.getBestScoreNotForName("!", "7")->name, "ann");
    EXPECT_EQ(group.getBestScoreNotForName("!", "8"), nullptr);
    LocalHighscoreListGroup alone({"daily", 0, false, false, false});
    alone.submitScore(30, "!", "7", "");
    EXPECT_EQ(alone.getBestScoreNotForName("!", "7"), nullptr);
}

// Each list points back to the group whose rules it applies, so copying a group must redirect the
// pointers in the copied lists. After the change 40 beats 30 in the copy, where higher wins, but
// is still refused by the original. A copy that kept the old pointers would judge by the
// original's settings.
TEST(LocalHighscoreListRules, CopiedGroupsApplyTheirOwnRules) {
    LocalHighscoreListGroup original({"daily", 0, false, false, false});
    original.submitScore(30, "!", "7", "");
    LocalHighscoreListGroup copy = original;
    copy.higherIsBetter = true;
    EXPECT_TRUE(copy.submitScore(40, "!", "7", ""));
    EXPECT_FALSE(original.submitScore(40, "!", "7", ""));
    EXPECT_EQ(copy.getList("7")->myGroup, &copy);
    EXPECT_EQ(original.getList("7")->myGroup, &original);
}

// ---- display names and list texts ----

TEST(FriendRealNameListTest, DisplayNamesAreMappedAndShortened) {
    LogCapture logs;
    FriendRealNameList friends;
    friends.addDisplayName("u2", "Zed");
    friends.addDisplayName("u1", "abcdefghijklmnopqrstuvwxyz");
    EXPECT_TRUE(logs.has("added new name: u1 / abcdefghijklmnopqrstuvwxyz"));
    friends.addDisplayName("u2", "Zoe");
    EXPECT_TRUE(logs.has("updated existing name"));
    // The ids come back sorted, not in the order they were added: u2 went in first.
    EXPECT_EQ(friends.getFriendsList(), (std::vector<std::string>{"u1", "u2"}));

    // An id without a stored name is shown as itself and shortened by the same rule, which the
    // last three rows use. The umlaut row has 16 characters of two bytes each in UTF-8, so a cut
    // after 15 bytes would split the eighth character.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"u1", "abcdefghijklmno..."},
        {"u2", "Zoe"},
        {"abcdefghijklmno", "abcdefghijklmno"},      // 15 characters stay
        {"abcdefghijklmnop", "abcdefghijklmno..."},  // 16 are shortened
        {"ÄÖÜäöüßÄÖÜäöüßÄÖ", "ÄÖÜäöüßÄÖÜäöüßÄ..."},  // characters, not bytes
    };
    for (const auto& [user, shown] : cases) EXPECT_EQ(friends.getDisplayName(user), shown) << user;
}

TEST(LocalHighscoreListText, PagesAndTheLocalPlayersLine) {
    LocalHighscoreListGroup group({"daily", 0, false, false, false});
    // Lower is better and each player has one entry, so score i ends up at index i - 1 and the
    // local player's 11 at index 10.
    for (int32_t i = 1; i <= 12; ++i)
        group.submitScore(i, i == 11 ? "!" : "p" + std::to_string(i), "7", "");
    const LocalHighscoreList& list = *group.getList("7");

    // Pages count from 0, so page 1 of size 10 starts at index 10 and holds just the two remaining
    // entries. The local player appears as "You" inside a colour tag, and an empty colour drops
    // the tag. Lines are joined by a newline with none at the end.
    EXPECT_EQ(list.toStringNamesOnly("A7DBDB", 1, 10), "<#A7DBDB>You</color>\np12");
    EXPECT_EQ(list.toStringNamesOnly("", 1, 10), "You\np12");
    EXPECT_EQ(list.toStringScoresOnly("A7DBDB", 1, 10), "<#A7DBDB>11</color>\n12");
    EXPECT_EQ(list.toStringScoresOnly("", 1, 10), "11\n12");
    EXPECT_EQ(list.toStringNamesAndScores(" - ", "A7DBDB", 1, 10),
              "<#A7DBDB>You - 11</color>\np12 - 12");
    EXPECT_EQ(list.toStringNamesAndScores(": ", "", 1, 10), "You: 11\np12: 12");
    EXPECT_EQ(list.toStringScoresOnly("", 0, 3), "1\n2\n3");
    // Page 2 would start at index 20, past the 12 entries. The last pair multiplies to far more
    // than 32 bits can hold, so the start of the page must not be worked out in int32_t. Each of
    // these has to give an empty text.
    for (const auto& [page, size] : std::vector<std::pair<int32_t, int32_t>>{
             {2, 10}, {-1, 10}, {0, 0}, {0, -5}, {INT32_MAX, INT32_MAX}}) {
        EXPECT_EQ(list.toStringNamesOnly("A7DBDB", page, size), "") << page << " " << size;
    }
}

// ---- the manager ----

TEST_F(HighscoresTest, StartsWithTheConfiguredGroupsAndReloadsThem) {
    // Declared first so that it is destroyed last, after the stores that use the file in it. The
    // inner block ends the first manager and store before the file is opened again, so the second
    // half sees only what reached the disk.
    TempDir dir;
    const auto file = dir.path / "obscured.json";
    {
        LogCapture logs;
        ObscuredSettingsStore disk(file, "start-up key");
        LocalHighscoreListManager m(disk, LocalHighscoreListManager::gameConfigs(), &cloud);
        EXPECT_EQ(cloud.manager, &m);
        EXPECT_TRUE(logs.has("created group"));
        EXPECT_TRUE(logs.has("created new friends list"));
        for (const char* family : {"default", "daily", "weekly"}) {
            SCOPED_TRACE(family);
            ASSERT_NE(m.getGroup(family), nullptr);
            EXPECT_EQ(m.getGroup(family)->higherIsBetter, std::string(family) == "default");
            EXPECT_TRUE(disk.hasKey(std::string("LHGroup") + family));  // stored at once
        }
        m.submitScore(35, "!", "daily", "20261218", "");
        m.submitScore(33, "ann", "daily", "20261218", "");
        m.submitScore(120, "!", "weekly", "30260051", "");
        m.SetServiceInfo("alias-1", "Player One", "ios");
        m.AddNameToFriendsList("u1", "Ann");
    }
    EXPECT_EQ(cloud.manager, nullptr);  // unregistered when it went away

    // A new store object reads the file; changed settings do not reach a stored group.
    LogCapture logs;
    // The file was written under a different key, and its records still have to load.
    ObscuredSettingsStore disk(file, "another key");
    // The new settings for "daily" contradict the stored ones on purpose. Had they been applied,
    // 35 would rank before 33 and the limit would read 5 instead of 0.
    LocalHighscoreListManager m(
        disk, {{"default", 0, true, false, false}, {"daily", 5, true, true, true}}, nullptr);
    EXPECT_TRUE(logs.has("loaded group"));
    EXPECT_TRUE(logs.has("loaded friends list"));
    EXPECT_EQ(entries(m.getScores("daily", "20261218")), (Entries{{"ann", 33}, {"!", 35}}));
    EXPECT_EQ(m.getScores("weekly", "30260051"), nullptr);  // not configured this time
    const LocalHighscoreListGroup* daily = m.getGroup("daily");
    ASSERT_NE(daily, nullptr);
    EXPECT_FALSE(daily->higherIsBetter);
    EXPECT_EQ(daily->maxScores, 0);
    // Nobody confirmed the 35, so it must still be unposted after the reload, or it would never be
    // sent again. It is at index 1 because 33 is better.
    EXPECT_FALSE(m.getScores("daily", "20261218")->scores[1].posted);
    EXPECT_EQ(m.serviceAlias(), "alias-1");
    EXPECT_EQ(m.serviceDisplayName(), "Player One");
    EXPECT_EQ(m.platformCode(), "ios");
    EXPECT_EQ(m.Friends_List().getDisplayName("u1"), "Ann");
}

TEST_F(HighscoresTest, ReadsForMissingFamiliesSeedsAndNames) {
    // A default configuration is present, yet reads for an unknown family still give -1 or null:
    // the defaults come in when a score is submitted. The manager also works with no client at
    // all.
    LocalHighscoreListManager m(store, LocalHighscoreListManager::gameConfigs(), nullptr);
    m.submitScore(35, "!", "daily", "1", "");
    EXPECT_EQ(m.getBestScoreForName("!", "daily", "1"), 35);
    EXPECT_EQ(m.getBestScoreForName("!", "daily", "2"), -1);
    EXPECT_EQ(m.getBestScoreForName("ann", "daily", "1"), -1);
    EXPECT_EQ(m.getBestScoreForName("!", "monthly", "1"), -1);
    EXPECT_EQ(m.getScores("monthly", "1"), nullptr);
    EXPECT_EQ(m.getBestScoreNotForName("!", "daily", "1"), nullptr);
    EXPECT_EQ(m.getBestScoreNotForName("!", "monthly", "1"), nullptr);
    // Through the interface the challenges read.
    const HighscoreReader& reader = m;
    EXPECT_EQ(reader.getBestScoreForName("!", "daily", "1"), 35);
}

TEST_F(HighscoresTest, UnknownFamilyTakesTheDefaultSettings) {
    LogCapture logs;
    LocalHighscoreListManager m(store, {{"default", 2, false, false, true}}, nullptr);
    // The first score for an unknown family creates its group from the default settings, with the
    // prefix changed to the new family, and stores it. The copied one-submission rule is why 5 is
    // refused below, although lower is better.
    EXPECT_TRUE(m.submitScore(10, "ann", "Normal", "0", ""));
    EXPECT_TRUE(logs.has("family doesn't exist"));
    const LocalHighscoreListGroup* g = m.getGroup("Normal");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->family, "Normal");
    EXPECT_EQ(g->maxScores, 2);
    EXPECT_FALSE(g->higherIsBetter);
    EXPECT_TRUE(g->allowOnlyOneSubmissionPerUser);
    ASSERT_EQ(m.groupConfigs().configs.count("Normal"), 1u);
    EXPECT_EQ(m.groupConfigs().configs.at("Normal").prefix, "Normal");
    EXPECT_FALSE(m.submitScore(5, "ann", "Normal", "0", ""));
    EXPECT_TRUE(store.hasKey("LHGroupNormal"));

    // A later config for a family without a group is used when the family first appears.
    m.addGroupConfig("monthly", 0, true, true, false);
    // The same player submits the same score twice. The default settings would refuse the second,
    // so two entries show that the added configuration was used.
    EXPECT_TRUE(m.submitScore(5, "ann", "monthly", "0", ""));
    EXPECT_TRUE(m.submitScore(5, "ann", "monthly", "0", ""));
    EXPECT_EQ(m.getScores("monthly", "0")->scores.size(), 2u);
}

TEST_F(HighscoresTest, WithoutDefaultSettingsAnUnknownFamilyIsRefused) {
    LogCapture logs;
    LocalHighscoreListManager m(store, {{"daily", 0, false, false, false}}, nullptr);
    // With no default entry to copy from, the manager makes up no rules: the score is refused, no
    // group appears and the reason is logged.
    EXPECT_FALSE(m.submitScore(10, "!", "Normal", "0", ""));
    EXPECT_EQ(m.getGroup("Normal"), nullptr);
    EXPECT_TRUE(logs.hasPrefix("No high-score settings for family 'Normal'"));
}

TEST_F(HighscoresTest, PublishesOnlyAcceptedLocalScoresWhileSignedInAndOnline) {
    LocalHighscoreListManager m(store, LocalHighscoreListManager::gameConfigs(), &cloud);
    m.SetServiceInfo("alias-1", "Me", "ios");

    // Publishing needs both the manager's loggedIntoService and a client that reports itself
    // logged in. Scores sent before that are accepted into the list but not published.
    m.submitScore(40, "!", "daily", "1", "");  // not signed in
    m.loggedIntoService = true;
    m.submitScore(39, "!", "daily", "1", "");  // client offline
    m.publishRankedResult(1001, 31, 5, "e2-e4 ");
    EXPECT_TRUE(cloud.published.empty());

    cloud.online = true;
    // Each "daily" score for "!" has to beat the last one to be accepted, hence the falling
    // numbers: 40, 39, 38.
    m.submitScore(38, "!", "daily", "1", "");
    m.submitScore(37, "!", "weekly", "2", "android");
    m.submitScore(36, "ann", "daily", "1", "");  // somebody else's
    m.submitScore(50, "!", "daily", "1", "");    // refused: worse
    m.publishRankedResult(1001, 31, -2, "e2-e4 ");  // a ranked game's board, change, journal
    // A platform passed with the score wins over the code from SetServiceInfo, which is used when
    // the argument is empty. The user name goes out as "N/A", not as the display name. For a
    // ranked result the two board numbers are joined to "1001:31" and the rating change is sent as
    // the score.
    EXPECT_EQ(cloud.published,
              (std::vector<Publication>{{"1", "daily", "alias-1", "N/A", "ios", 38},
                                        {"2", "weekly", "alias-1", "N/A", "android", 37},
                                        {"1001:31", "ranked", "alias-1", "N/A", "ios", -2}}));
    EXPECT_EQ(m.getScores("daily", "1")->scores[1].platform, "ios");  // the platform code stood in

    // A refused publication is logged; the score is kept and stays unposted.
    LogCapture logs;
    // The client now throws. The manager has to catch it, because the score is already in the list
    // and the player's result must not depend on the service.
    cloud.refuse = true;
    EXPECT_TRUE(m.submitScore(30, "!", "daily", "1", ""));
    EXPECT_TRUE(logs.hasPrefix("Score not published: User ID was not passed"));
    EXPECT_EQ(m.getBestScoreForName("!", "daily", "1"), 30);
    EXPECT_FALSE(m.getScores("daily", "1")->scores[0].posted);
}

TEST_F(HighscoresTest, ConfirmationMarksOnlyMatchingLocalEntries) {
    // "daily" has no settings of its own and takes the default ones, which allow several entries
    // per player. That gives two equal entries for the confirmation to match.
    LocalHighscoreListManager m(store, {{"default", 0, false, true, false}}, &cloud);
    for (const auto& [name, score] : Entries{{"!", 35}, {"!", 40}, {"!", 35}, {"ann", 35}})
        m.submitScore(score, name, "daily", "1", "");
    m.submitScore(35, "!", "daily", "2", "");

    LogCapture logs;
    m.setVerbose(true);
    // Goes through the pointer the client was given, as a real answer would. The values are seed,
    // family, user id and score.
    cloud.manager->scoreSuccessfullySubmitted({"1", "daily", "alias-1", 35});
    const auto& scores = m.getScores("daily", "1")->scores;
    ASSERT_EQ(scores.size(), 4u);
    for (const auto& h : scores) {
        SCOPED_TRACE(h.name + " " + std::to_string(h.score));
        // Both 35s of "!" become posted and the 40 does not. The 35 of "ann" was posted from the
        // start, so it passes without having been matched.
        EXPECT_EQ(h.posted, h.name != "!" || h.score == 35);
    }
    EXPECT_FALSE(m.getScores("daily", "2")->scores[0].posted);
    EXPECT_TRUE(logs.has("!, 35 - APPROVED"));
    cloud.manager->scoreSuccessfullySubmitted({"1", "daily", "alias-1", 35});
    EXPECT_TRUE(logs.has("Somehow this score is being double approved"));

    // The posted flags are stored.
    LocalHighscoreListManager reloaded(store, {{"daily", 0, true, false, false}}, nullptr);
    const LocalHighscoreList* stored = reloaded.getScores("daily", "1");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->scores, scores);

    // A confirmation for an unknown family or seed is only logged.
    m.scoreSuccessfullySubmitted({"1", "weekly", "alias-1", 35});
    EXPECT_TRUE(
        logs.has("score reported successful for family that doesnt exist. this should not happen"));
    m.scoreSuccessfullySubmitted({"9", "daily", "alias-1", 35});
    EXPECT_TRUE(
        logs.has("score reported successful for seed that doesnt exist. this should not happen"));
}

TEST_F(HighscoresTest, UnpostedScoresArePublishedAgainUntilConfirmed) {
    LocalHighscoreListManager m(store, LocalHighscoreListManager::gameConfigs(), &cloud);
    m.SetServiceInfo("alias-1", "Me", "ios");
    m.submitScore(35, "!", "daily", "20261218", "android");
    m.submitScore(12, "!", "weekly", "30260051", "");
    m.submitScore(30, "ann", "daily", "20261218", "");

    m.checkForScoresToReSubmit();  // offline: nothing
    EXPECT_TRUE(cloud.published.empty());

    LogCapture logs;
    cloud.online = true;
    // The platform code changes after the scores were recorded, to show which one is sent again.
    m.SetServiceInfo("alias-1", "Me", "ios2");
    m.checkForScoresToReSubmit();
    // Both carry the current code "ios2", although the daily score was submitted as "android". The
    // 30 from "ann" is left out because other players' entries start as posted.
    EXPECT_EQ(cloud.published,
              (std::vector<Publication>{{"20261218", "daily", "alias-1", "N/A", "ios2", 35},
                                        {"30260051", "weekly", "alias-1", "N/A", "ios2", 12}}));
    EXPECT_TRUE(logs.has("resubmitted score: 20261218 daily alias-1 N/A ios2 35"));

    m.scoreSuccessfullySubmitted({"20261218", "daily", "alias-1", 35});
    // Cleared so that the next comparison covers the second walk alone. Sending a score again does
    // not mark it posted, so the weekly 12 goes out once more, while the confirmed daily 35 does
    // not.
    cloud.published.clear();
    m.checkForScoresToReSubmit();
    EXPECT_EQ(cloud.published,
              (std::vector<Publication>{{"30260051", "weekly", "alias-1", "N/A", "ios2", 12}}));

    // A client that refuses does not stop the walk.
    cloud.refuse = true;
    m.submitScore(11, "!", "weekly", "30260052", "");
    m.checkForScoresToReSubmit();
    EXPECT_TRUE(logs.hasPrefix("Score not published:"));
}

TEST_F(HighscoresTest, FriendsScoresAreMergedUnderTheirDisplayNames) {
    LocalHighscoreListManager m(store, LocalHighscoreListManager::gameConfigs(), &cloud);
    m.AddNameToFriendsList("u2", "Bob");
    m.AddNameToFriendsList("u1", "Ann with a very long name");
    m.submitScore(35, "!", "daily", "1", "");
    LocalHighscoreList* list = m.getScores("daily", "1");
    ASSERT_NE(list, nullptr);

    list->loadFriendScores(cloud, m.Friends_List());
    EXPECT_TRUE(list->currentlyLoadingFromCloud);
    ASSERT_EQ(cloud.requests.size(), 1u);
    // Adding another request may move the vector's storage, so this reference is good only until
    // the next loadFriendScores call below.
    const Request& r = cloud.requests[0];
    EXPECT_EQ(r.id, "1");
    EXPECT_EQ(r.family, "daily");
    EXPECT_EQ(r.start, 1);
    EXPECT_EQ(r.count, 100);
    EXPECT_EQ(r.provider, "ios");
    EXPECT_EQ(r.friends, (std::vector<std::string>{"u1", "u2"}));

    // Entries are stored under the name shown, so "Ann with a very long name" is cut after 15
    // characters and u3, who is not in the friends list, appears by id. Merged entries count as
    // posted and are therefore not sent back to the service.
    r.callback(
        {true, "", {{"u1", "", 30, "ios"}, {"u2", "", 40, "android"}, {"u3", "", 36, "ios"}}});
    EXPECT_FALSE(list->currentlyLoadingFromCloud);
    EXPECT_EQ(entries(list),
              (Entries{{"Ann with a very...", 30}, {"!", 35}, {"u3", 36}, {"Bob", 40}}));
    EXPECT_TRUE(list->scores[0].posted);
    EXPECT_EQ(list->scores[3].platform, "android");

    // A failed answer changes no entry.
    list->loadFriendScores(cloud, m.Friends_List());
    // The failed answer carries a 1 for Bob, which would beat his 40 if it were merged. Bob still
    // having 40 shows that the entries of a failed answer are ignored.
    cloud.requests[1].callback({false, "no internet", {{"u2", "", 1, "ios"}}});
    EXPECT_EQ(list->scores.size(), 4u);
    EXPECT_EQ(m.getBestScoreForName("Bob", "daily", "1"), 40);

    // The merge was stored.
    LocalHighscoreListManager reloaded(store, LocalHighscoreListManager::gameConfigs(), nullptr);
    EXPECT_EQ(reloaded.getBestScoreForName("Bob", "daily", "1"), 40);
}

TEST_F(HighscoresTest, AnAnswerAfterTheManagerIsGoneDoesNothing) {
    GetLeaderboardCallback late;
    {
        LocalHighscoreListManager m(store, LocalHighscoreListManager::gameConfigs(), &cloud);
        m.submitScore(35, "!", "daily", "1", "");
        m.getScores("daily", "1")->loadFriendScores(cloud, m.Friends_List());
        // Copied out so that the callback outlives the manager, its groups and the list that made
        // the request.
        late = cloud.requests.at(0).callback;
    }
    // The list is already destroyed here, so the callback must notice that and touch nothing. The
    // new manager on the same store then shows that nothing was written either.
    late({true, "", {{"u1", "", 30, "ios"}}});
    LocalHighscoreListManager m(store, LocalHighscoreListManager::gameConfigs(), nullptr);
    EXPECT_EQ(m.getBestScoreForName("u1", "daily", "1"), -1);
}

TEST_F(HighscoresTest, VerboseLinesForSubmissions) {
    LogCapture logs;
    LocalHighscoreListManager m(store, LocalHighscoreListManager::gameConfigs(), nullptr, true);
    EXPECT_TRUE(logs.has("added default configs!"));
    // Accepted, then refused as equal, then refused as worse: the two refusals have to give
    // different reasons in the log.
    m.submitScore(35, "!", "daily", "1", "");
    m.submitScore(35, "!", "daily", "1", "");
    m.submitScore(36, "!", "daily", "1", "");
    EXPECT_TRUE(logs.has("submitted score: 35 from: ! to daily : 1"));
    EXPECT_TRUE(logs.has("invalid submission score: submitted score: 35 from: ! to daily : 1"));
    EXPECT_TRUE(logs.has("!'s score equal to previous score in 1"));
    EXPECT_TRUE(logs.has("!'s score not as good as previous score in 1"));
    LocalHighscoreListManager quiet(store, {{"default", 0, true, false, true}}, nullptr);
    // The first manager logged lines with the same prefix, so they have to go before their absence
    // can be checked.
    logs.lines.clear();
    quiet.submitScore(1, "ann", "x", "1", "");
    // Refused by the one-submission rule, which would log its own line if the manager were
    // verbose.
    quiet.submitScore(2, "ann", "x", "1", "");
    EXPECT_FALSE(logs.hasPrefix("submitted score:"));
    EXPECT_FALSE(logs.hasPrefix("ann already submitted"));
}

TEST_F(HighscoresTest, TestScoreGoesToTheNormalFamily) {
    LogCapture logs;
    LocalHighscoreListManager m(store, LocalHighscoreListManager::gameConfigs(), nullptr);
    m.submitTestScore();
    EXPECT_TRUE(logs.has("added test score"));
    // The test score is random, so only its range can be checked. The lower bound also rules out
    // the -1 that a missing entry would give.
    const int32_t score = m.getBestScoreForName("name", "Normal", "0");
    EXPECT_GE(score, 0);
    EXPECT_LT(score, 100);
}

TEST_F(HighscoresTest, ChallengesReadTodaysBestFromTheLists) {
    // The date decides which list is read: 18 December 2026 gives the seed "20261218", which the
    // submissions below must match.
    FixedClock clock(LocalDateTime{2026, 12, 18, 20, 0, 0, 0});
    MyRandom random(clock);
    SaveData save;
    LocalHighscoreListManager m(store, LocalHighscoreListManager::gameConfigs(), nullptr);
    Challenges ch(save, random, &m);

    ASSERT_TRUE(ch.beginDailyAttempt());
    // Submitted between the start and the end of the attempt, under the same name the challenges
    // look up.
    m.submitScore(41, CURRENT_LOCAL_USER, "daily", "20261218", "");
    ch.endDailyGame();
    EXPECT_EQ(ch.updateRemainingAttemptsText("daily").blockerInfo,
              "Your least moves today: <#4E8CCA>41</color>");
    // This second attempt is the last one for the day, so the text afterwards adds the notice
    // about the next board and shows the improved 37.
    ASSERT_TRUE(ch.beginDailyAttempt());
    m.submitScore(37, CURRENT_LOCAL_USER, "daily", "20261218", "");
    ch.endDailyGame();
    EXPECT_EQ(ch.updateRemainingAttemptsText("daily").blockerInfo,
              "No more attempts remain.\nThe next board comes at 00:00 your time.\n\nYour least moves today: <#4E8CCA>37</color>");

    // The next day has a new seed with no list yet, so yesterday's 37 must not show up as today's
    // best.
    clock.set(LocalDateTime{2026, 12, 19, 8, 0, 0, 0});
    EXPECT_EQ(ch.getTodaysDailyScore(), -1);
}

// ---- stored records that cannot be read ----

std::string cborText(const nlohmann::json& j) {
    // Wraps the value in the same layers as a stored record, CBOR inside Base64, so that these
    // cases pass the decoding and fail on their content.
    const auto bytes = nlohmann::json::to_cbor(j);
    return base64Encode(std::span(bytes.data(), bytes.size()));
}

TEST_F(HighscoresTest, UnreadableStoredRecordsAreKeptAsideAndReplaced) {
    LocalHighscoreListGroup good({"daily", 0, false, false, false});
    good.submitScore(35, "!", "1", "");
    // Both broken records start from a valid one and change a single member, so nothing else can
    // be the cause of the rejection.
    nlohmann::json badEntry = good;
    badEntry["highscoreLists"]["1"]["scores"][0]["score"] = "thirty";
    nlohmann::json badLists = good;
    badLists["highscoreLists"] = nlohmann::json::array({1, 2});

    // The cases work inwards from the text encoding to a single wrong field. The explicit length
    // of 10 is needed because the literal contains a zero byte, where a string_view built without
    // it would end.
    const std::vector<std::pair<const char*, SettingsValue>> cases = {
        {"not Base64", std::string("%%% not base64 %%%")},
        {"Base64 of no CBOR", base64Encode(std::string_view("\xff\xfe\x00garbage", 10))},
        {"empty text", std::string()},
        {"not a string", int32_t{42}},
        {"an array", cborText(nlohmann::json::array({1, 2, 3}))},
        {"a member missing", cborText(nlohmann::json{{"family", "daily"}})},
        {"a score of the wrong type", cborText(badEntry)},
        {"lists of the wrong shape", cborText(badLists)},
    };
    for (const auto& [what, value] : cases) {
        SCOPED_TRACE(what);
        ObscuredSettingsStore s(std::nullopt, "k");
        // The same value goes under both keys, so each kind of damage is tried on the group and on
        // the friends list.
        s.set("LHGroupdaily", value);
        s.set("LHFriendList", value);
        LogCapture logs;
        LocalHighscoreListManager m(s, LocalHighscoreListManager::gameConfigs(), nullptr);
        EXPECT_TRUE(logs.has("created group"));
        EXPECT_TRUE(logs.has("created new friends list"));
        // The old value must survive unchanged under the new key, type included: the number 42
        // comes back as a number.
        EXPECT_EQ(s.get("LHGroupdaily.unreadable"), value);
        EXPECT_EQ(s.get("LHFriendList.unreadable"), value);
        ASSERT_NE(m.getGroup("daily"), nullptr);
        EXPECT_FALSE(m.getGroup("daily")->higherIsBetter);
        EXPECT_TRUE(m.getGroup("daily")->highscoreLists.empty());
        EXPECT_TRUE(m.Friends_List().names.empty());
        // The replacements have to be usable, not just present: a score and a name are written,
        // and a second manager must read both back from the store.
        EXPECT_TRUE(m.submitScore(35, "!", "daily", "1", ""));
        m.AddNameToFriendsList("u1", "Ann");
        LocalHighscoreListManager reloaded(s, LocalHighscoreListManager::gameConfigs(), nullptr);
        EXPECT_EQ(reloaded.getBestScoreForName("!", "daily", "1"), 35);
        EXPECT_EQ(reloaded.Friends_List().getDisplayName("u1"), "Ann");
    }
}

}  // namespace
}  // namespace askew
