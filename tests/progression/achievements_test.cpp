/*
 * Tests two stages of awarding achievements. achievementsEarnedBy turns a finished game and the
 * counts in the save store into an ordered list of ids; AchievementHandler takes one id at a time,
 * stores it, queues a notice by table index and passes it on to the platform and the leaderboards.
 * The handler reads its earned state from the store when it is constructed, so tests seed the
 * store first and build the handler after. The platform and the leaderboards are fakes that record
 * calls in order, while the store is a real SaveData, on disk in the one test about persistence.
 */
#include "progression/achievements.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "persistence/save_data.h"
#include "progression/challenges.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

namespace askew {
namespace {

using testing::LogCapture;

class FakePlatform final : public AchievementPlatform {
  public:
    // Can be changed while a handler exists, which lets a test sign in between two awards.
    bool signedInNow = false;
    std::vector<std::string> unlocked;
    bool signedIn() override { return signedInNow; }
    // Keeps repeats and call order, so a double submission would show up as an extra entry.
    void unlockAchievement(const std::string& id) override { unlocked.push_back(id); }
    void showAchievementsUI() override {}
};

class FakeBoards final : public PlatformLeaderboardReporter {
  public:
    // Holds the id first and the score second, the reverse of ReportScore's arguments; `.second`
    // is therefore the score.
    std::vector<std::pair<std::string, int64_t>> reports;
    void ReportScore(int64_t score, const std::string& id) override {
        reports.emplace_back(id, score);
    }
};

// Turns an id into its table position, the number that the notice queue holds. An unknown id gives
// -1, which notifierText reads as the daily pro streaks notice, so a misspelt id in an expectation
// would look like that notice.
int indexOf(const std::string& id) {
    for (int i = 0; i < kAchievementCount; ++i)
        if (kAchievements[static_cast<std::size_t>(i)].appleID == id) return i;
    return -1;
}

// Leaves the handler to each test body, because what is in `save` at construction decides what
// counts as earned. Being a local there, the handler is also destroyed before the store and fakes
// it works with.
class AchievementsTest : public ::testing::Test {
  protected:
    SaveData save;
    FakePlatform platform;
    FakeBoards boards;
};

// A set drops repeats, so in a table of 24 a duplicated id would leave its set at 23. The first
// and last ids are pinned as well, because other tests here rely on positions in the table.
TEST(AchievementTable, IdsAndPlatformIdsAreDistinctAndEveryEntryIsFilled) {
    std::set<std::string_view> ids, platformIds;
    for (const AchievementDefinition& d : kAchievements) {
        EXPECT_FALSE(d.name.empty());
        EXPECT_FALSE(d.desc.empty());
        ids.insert(d.appleID);
        platformIds.insert(d.androidID);
    }
    EXPECT_EQ(ids.size(), 24u);
    EXPECT_EQ(platformIds.size(), 24u);
    EXPECT_EQ(kAchievements.front().appleID, "FIRSTOFMANY");
    EXPECT_EQ(kAchievements.back().appleID, "FULLYINFORMED");
}

TEST_F(AchievementsTest, EarnedStateComesFromTheSaveStore) {
    save.SetInt("achievement_DAYONE", 1);
    // The flag need not be 1: a stored 7 counts as earned too.
    save.SetInt("achievement_KING", 7);
    AchievementHandler h(save, platform, boards);
    // Positions 1 and 15 are DAYONE and KING in the table; position 0 has no key in the store and
    // stays unearned.
    EXPECT_TRUE(h.achievements[1].achieved);
    EXPECT_TRUE(h.achievements[15].achieved);
    EXPECT_FALSE(h.achievements[0].achieved);
    EXPECT_EQ(h.getNumComplete(), 2);
    EXPECT_EQ(h.completionText(), "2/24 Complete");
    EXPECT_EQ(AchievementHandler::instance, &h);
    // Reported by the sign-in, after the unlocks it needs, not before them.
    EXPECT_TRUE(boards.reports.empty());
}

// CASTLED is earned while signed out, so it is stored and queued but not unlocked. Achieving it
// again after the sign-in is dropped as a repeat and does not unlock it either; handing over such
// earlier awards is the job of checkAchievementsSubmitted.
TEST_F(AchievementsTest, AchieveQueuesStoresUnlocksWhenSignedInAndOnlyOnce) {
    AchievementHandler h(save, platform, boards);
    h.achieve("CASTLED");
    platform.signedInNow = true;
    h.achieve("PERFECTION");
    h.achieve("CASTLED");
    h.achieve("PERFECTION");
    // 18 and 21 are the table positions of CASTLED and PERFECTION, in the order they were earned.
    EXPECT_EQ(h.notifiersToShow, (std::deque<int>{18, 21}));
    EXPECT_EQ(save.GetInt("achievement_CASTLED", 0), 1);
    EXPECT_EQ(save.GetInt("achievement_PERFECTION", 0), 1);
    EXPECT_EQ(platform.unlocked, std::vector<std::string>{"askew.achievement.perfection"});
    EXPECT_EQ(h.getNumComplete(), 2);
    // The score reported is the number of achievements earned so far, here two.
    EXPECT_EQ(boards.reports.back().second, 2);
}

// Earned is stored: the file holds it as soon as it is earned, whatever the game does next.
TEST(AchievementsSaved, AnEarnedAchievementIsInTheSaveFileAtOnce) {
    test::TempDir dir;
    const auto file = SaveData::localSavePathIn(dir.path());
    SaveData save(SaveDataOptions{file});
    FakePlatform platform;
    FakeBoards boards;
    AchievementHandler h(save, platform, boards);
    EXPECT_TRUE(boards.reports.empty()) << "nothing earned, nothing reported";
    h.achieve("CASTLED");

    // Reads the same file through a second store while the first is still alive, so neither an
    // explicit save call nor the first store's destructor can be what wrote the value.
    SaveData reloaded(SaveDataOptions{file});
    // The flag is checked right after the call, so the callback has to have run by the time
    // LoadAsync returns.
    bool loaded = false;
    reloaded.LoadAsync([&] { loaded = true; });
    ASSERT_TRUE(loaded);
    EXPECT_EQ(reloaded.GetInt("achievement_CASTLED", 0), 1);
}

TEST_F(AchievementsTest, AnUnknownIdLogsAndEarnsNothing) {
    AchievementHandler h(save, platform, boards);
    // Signed in on purpose: otherwise the empty unlock list below could be explained by the
    // sign-in state and not by the unknown id.
    platform.signedInNow = true;
    LogCapture logs;
    h.achieve("NOSUCHTHING");
    EXPECT_TRUE(logs.has("Error: couldn't find achievement: NOSUCHTHING"));
    EXPECT_TRUE(h.notifiersToShow.empty());
    EXPECT_EQ(h.getNumComplete(), 0);
    EXPECT_TRUE(platform.unlocked.empty());
}

// The weekly and monthly streak awards push two entries each, their own index and then a notice
// constant that has no table entry. Repeating WEEKSTRAIGHT adds neither of its two.
TEST_F(AchievementsTest, StreakAwardsQueueTheirProStreakNoticeOnceAfterTheirOwn) {
    AchievementHandler h(save, platform, boards);
    h.achieve("WEEKSTRAIGHT");
    h.achieve("MONTHSTRAIGHT");
    h.achieve("WEEKSTRAIGHT");
    EXPECT_EQ(h.notifiersToShow,
              (std::deque<int>{6, kDailyProStreaksNotice, 7, kWeeklyProStreaksNotice}));
}

// Indexes from 0 pick a table entry, -1 and -2 pick the pro streak notices, and 24, one past the
// last entry, yields an empty string.
TEST_F(AchievementsTest, NotifierTexts) {
    AchievementHandler h(save, platform, boards);
    EXPECT_EQ(h.notifierText(0),
              "<b><#4B8BCC>First of many</color></b> Achievement Complete!\n<#aaaaaa>Win your "
              "first ranked board");
    EXPECT_EQ(h.notifierText(-1),
              "Congratulations! <b><#4B8BCC>Daily Pro Streaks</color></b> unlocked!");
    EXPECT_EQ(h.notifierText(-2),
              "Congratulations! <b><#4B8BCC>Weekly Pro Streaks</color></b> unlocked!");
    EXPECT_EQ(h.notifierText(24), "");
}

TEST_F(AchievementsTest, PagesLineUpNumbersMarkEarnedOnesAndStopAtTheEnds) {
    save.SetInt("achievement_NOTIME5", 1);  // number 10, first line of its row on page 2
    AchievementHandler h(save, platform, boards);
    AchievementPage p = h.renderPage();
    EXPECT_FALSE(p.showPrev);
    EXPECT_TRUE(p.showNext);
    // Compares the first line including its newline. Names and descriptions are two separate
    // strings, and both end their lines with a newline so that the columns can match up.
    EXPECT_EQ(p.achievementText.substr(0, p.achievementText.find('\n') + 1),
              "<size=95%><#aaaaaa><sup>1</sup></color>  First of many</size>\n");
    EXPECT_EQ(p.descriptionText.substr(0, p.descriptionText.find('\n') + 1),
              "<size=65%>Win your first ranked board</size>\n");

    h.prevPage();
    EXPECT_EQ(h.curPage, 0);
    h.nextPage();
    p = h.renderPage();
    EXPECT_TRUE(p.showPrev);
    EXPECT_TRUE(p.showNext);
    // Collects only text that a newline ends, so a count of eight also proves that the last line
    // is terminated.
    std::vector<std::string> lines;
    for (std::size_t at = 0, nl; (nl = p.achievementText.find('\n', at)) != std::string::npos;
         at = nl + 1)
        lines.push_back(p.achievementText.substr(at, nl - at));
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], "<size=95%><#aaaaaa><sup>9</sup></color>  No time to waste</size>");
    // An earned entry differs from an unearned one in three ways: its number colour gains the
    // suffix 66, its name gets a colour of its own, and a tick follows the name.
    EXPECT_EQ(
        lines[1],
        "<size=95%><#aaaaaa66><sup>10</sup></color> <#F7CF0066>No time at all √</color></size>");
    EXPECT_NE(p.descriptionText.find("<size=65%><#FFFFFF66>Win a game in 5 moves or less "
                                     "(<#F7CF00E5>!</color>)</color></size>\n"),
              std::string::npos);

    // From page 1 the first call reaches page 2 and the second has nowhere to go, so curPage stays
    // at 2.
    h.nextPage();
    h.nextPage();
    EXPECT_EQ(h.curPage, 2);
    p = h.renderPage();
    EXPECT_TRUE(p.showPrev);
    EXPECT_FALSE(p.showNext);
    // This sentence is the last entry's description, not its name, so it must turn up in one
    // column and not in the other.
    EXPECT_EQ(p.achievementText.find("Read all the tutorials"), std::string::npos);
    EXPECT_NE(p.descriptionText.find("Read all the tutorials"), std::string::npos);
}

// The loop earns indexes 0 to 22, which leaves just FULLYINFORMED at index 23. The colour prefix
// must be absent at 23 and present at 24.
TEST_F(AchievementsTest, CompletionTurnsGoldAtTwentyFour) {
    AchievementHandler h(save, platform, boards);
    for (int i = 0; i < 23; ++i)
        h.achieve(std::string(kAchievements[static_cast<std::size_t>(i)].appleID));
    EXPECT_EQ(h.completionText(), "23/24 Complete");
    h.achieve("FULLYINFORMED");
    EXPECT_EQ(h.completionText(), "<#FCCD32>24/24 Complete");
}

// One award comes from the store and the other is earned while signed out, and
// checkAchievementsSubmitted hands over both. They arrive in table order, DAYONE before ROOK, not
// in the order they were earned. The fake stays signed out throughout, so the submission itself
// does not depend on signedIn().
TEST_F(AchievementsTest, PlatformSyncUnlocksWhatIsEarned) {
    save.SetInt("achievement_ROOK", 1);
    AchievementHandler h(save, platform, boards);
    h.achieve("DAYONE");
    h.checkAchievementsSubmitted();
    EXPECT_EQ(platform.unlocked,
              (std::vector<std::string>{"askew.achievement.day_one", "askew.achievement.traitor"}));
    platform.unlocked.clear();
    // The static variant works from the store alone, without a handler. It sends both ids again,
    // since having been submitted before does not hold an id back.
    AchievementHandler::SyncAchievementsToGPGS(save, platform);
    EXPECT_EQ(platform.unlocked.size(), 2u);
}

// One game with the stored counts around it. The braces of `game` read: mode, how the board ended
// (0 when it has not), won, moves on the list, pieces lost, and the piece on the square. As the
// cases show, pieces 1 to 6 earn PAWN, ROOK, KNIGHT, BISHOP, QUEEN and KING, and the losses with a
// negative piece earn none of these.
struct GameCase {
    const char* what;
    FinishedGame game;
    int32_t rank;
    int32_t longestDaily;
    int32_t longestWeekly;
    // Compared as a whole vector, so the order in which the ids are added matters as much as their
    // presence.
    std::vector<std::string> earned;
};

TEST(AchievementsEarned, ByHowTheGameEnded) {
    const std::vector<GameCase> cases = {
        {"win on white's second move at rank 100",
         {"ranked", 2, true, 3, 0, 5},
         100,
         0,
         0,
         {"FIRSTOFMANY", "PERFECTION", "NOTIME15", "NOTIME5", "FOOLSCHECK", "QUEEN", "EQUAL",
          "STRONG", "STRONGEST"}},
        {"ranked win at rank 74, one piece lost",
         {"ranked", 2, true, 31, 1, 3},
         74,
         0,
         0,
         {"FIRSTOFMANY", "KNIGHT", "EQUAL"}},
        {"10 moves: quick, not quick enough for five",
         {"freeplay", 2, true, 10, 2, 6},
         0,
         0,
         0,
         {"FIRSTOFMANY", "NOTIME15", "KING"}},
        {"9 moves, stalemated black: the piece on the square still counts",
         {"freeplay", 3, true, 9, 1, 1},
         0,
         0,
         0,
         {"FIRSTOFMANY", "NOTIME15", "NOTIME5", "PAWN"}},
        {"daily win with a week of wins",
         {"daily", 2, true, 40, 3, 2},
         0,
         7,
         0,
         {"FIRSTOFMANY", "ROOK", "DAYONE", "WEEKSTRAIGHT"}},
        {"daily win, six in a row",
         {"daily", 2, true, 40, 3, 4},
         0,
         6,
         0,
         {"FIRSTOFMANY", "BISHOP", "DAYONE"}},
        {"weekly win with four in a row",
         {"weekly", 2, true, 60, 3, 5},
         0,
         0,
         4,
         {"FIRSTOFMANY", "QUEEN", "WEEKONE", "MONTHSTRAIGHT"}},
        {"lost in 4 moves", {"daily", 2, false, 4, 0, -5}, 0, 0, 0, {"FOOLSCHECKED"}},
        {"lost in 5 moves", {"ranked", 2, false, 5, 0, -5}, 0, 0, 0, {}},
        {"a loss of 270 moves", {"weekly", 2, false, 270, 12, -2}, 0, 0, 0, {"LONGESTEVER"}},
        {"a win of 270 moves",
         {"freeplay", 2, true, 270, 12, 2},
         0,
         0,
         0,
         {"LONGESTEVER", "FIRSTOFMANY", "ROOK"}},
        {"versus, lost in two", {"versus", 2, false, 3, 0, -5}, 0, 0, 0, {}},
        {"versus, won in two", {"versus", 2, true, 3, 0, 5}, 100, 9, 9, {}},
        {"surrender: the board has not ended", {"ranked", 0, true, 3, 0, 5}, 100, 0, 0, {}},
    };
    for (const GameCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh store for each case, because achievementsEarnedBy can itself write to it, as the
        // starting rank test shows.
        SaveData save;
        save.SetInt("playerRank", c.rank);
        save.SetInt("longestdailyStreak", c.longestDaily);
        save.SetInt("longestweeklyStreak", c.longestWeekly);
        EXPECT_EQ(achievementsEarnedBy(c.game, save), c.earned);
    }
}

// Every threshold one below, at and one above its value: a bound that slips by one (< for <=)
// shows at exactly one of the three.
TEST(AchievementsEarned, EachThresholdHoldsAtItsExactValue) {
    struct Threshold {
        const char* id;
        const char* mode;
        bool won;
        const char* counter;  // the stored count it reads, or nullptr: the moves of the game
        int at;               // the value where it is earned (or, for "at most", still earned)
        bool atMost;          // earned at `at` and below, else at `at` and above
    };
    const Threshold thresholds[] = {
        {"EQUAL", "ranked", true, "playerRank", 50, false},
        {"STRONG", "ranked", true, "playerRank", 75, false},
        {"STRONGEST", "ranked", true, "playerRank", 100, false},
        {"WEEKSTRAIGHT", "daily", true, "longestdailyStreak", 7, false},
        {"MONTHSTRAIGHT", "weekly", true, "longestweeklyStreak", 4, false},
        // Moves count both sides: 15 of the player's own are 29 on the list.
        {"NOTIME15", "freeplay", true, nullptr, 29, true},
        {"NOTIME5", "freeplay", true, nullptr, 9, true},
        {"FOOLSCHECK", "freeplay", true, nullptr, 3, true},
        {"FOOLSCHECKED", "daily", false, nullptr, 4, true},
        {"LONGESTEVER", "weekly", false, nullptr, 270, false},
        {"LONGESTEVER", "freeplay", true, nullptr, 270, false},
    };
    for (const Threshold& t : thresholds) {
        for (int offset : {-1, 0, 1}) {
            const int value = t.at + offset;
            SCOPED_TRACE(std::string(t.id) + " at " + std::to_string(value));
            SaveData save;
            // A plain finished game of 40 moves. Thresholds on a stored count keep those moves,
            // the others overwrite them with the value under test.
            FinishedGame game{t.mode, 2, t.won, 40, 1, 0};
            if (t.counter != nullptr) {
                save.SetInt(t.counter, value);
            } else {
                game.movesOnList = value;
            }
            const std::vector<std::string> earned = achievementsEarnedBy(game, save);
            // For EQUAL at 50 the values 49, 50 and 51 give no, yes, yes; for NOTIME5 at 9 the
            // values 8, 9 and 10 give yes, yes, no.
            const bool expected = t.atMost ? offset <= 0 : offset >= 0;
            // Counting instead of searching also catches an id that is listed twice. Other ids the
            // game earns are ignored.
            EXPECT_EQ(std::count(earned.begin(), earned.end(), t.id), expected ? 1 : 0);
        }
    }
}

// With no rank stored the function uses 15 and writes it back. As 15 is below 50, none of the rank
// awards comes with the win. The fallback of -1 in the last check tells a stored rank from an
// absent one.
TEST(AchievementsEarned, ARankedWinWithNothingStoredTakesTheStartingRank) {
    SaveData save;
    EXPECT_EQ(achievementsEarnedBy({"ranked", 2, true, 40, 1, 0}, save),
              std::vector<std::string>{"FIRSTOFMANY"});
    EXPECT_EQ(save.GetInt("playerRank", -1), 15);
}

// Rank 104 lies past 50, 75 and 100, so one win brings the three rank awards together, behind the
// first-win award. This is the path where the ids from achievementsEarnedBy are fed one by one to
// the handler.
TEST_F(AchievementsTest, ThreeRankAwardsAtOnceAreQueuedInOrder) {
    save.SetInt("playerRank", 104);
    AchievementHandler h(save, platform, boards);
    for (const std::string& id : achievementsEarnedBy({"ranked", 2, true, 80, 4, 0}, save))
        h.achieve(id);
    EXPECT_EQ(h.notifiersToShow, (std::deque<int>{indexOf("FIRSTOFMANY"), indexOf("EQUAL"),
                                                  indexOf("STRONG"), indexOf("STRONGEST")}));
}

}  // namespace
}  // namespace askew
