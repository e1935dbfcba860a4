// The daily and weekly boards as the game plays them: a day's two attempts and the blocker,
// streaks over days and weeks, pro limits, pinned dates, and daily wins landing in the
// local high-score lists.

#include "persistence/settings_store.h"
#include "shell/local_scores.h"
#include "tests/board/board_fixture.h"

namespace askew::testing {
namespace {

class ChallengesTest : public BoardFixture {
  protected:
    void SetUp() override {
        lists = std::make_unique<LocalHighscoreListManager>(
            store, LocalHighscoreListManager::gameConfigs(), nullptr);
        scoreHooks = std::make_unique<LocalScoreLists>(*lists);
        highScores = scoreHooks.get();
        highscoreReader = lists.get();
        BoardFixture::SetUp();
    }

    ChallengeBridge& bridge() { return *scene->challenges; }
    std::string attemptsLabel() { return *h().textOf("remainingAttemptsText"); }
    bool blockerShown() { return h().scene().find("attemptsBlocker")->activeSelf(); }
    bool blockerButtonShown() { return h().scene().find("blockerButton")->activeSelf(); }
    std::string blockerText() { return *h().textOf("blockerInfo"); }

    // The game-over panel runs to its button, which is then pressed.
    void pressPanelButton() {
        h().advance(12.f);
        ASSERT_TRUE(h().tapObject(scene->gameOver->button->gameObject()));
    }
    void winWith(int32_t moves) {
        board().moveScore = moves;
        board().handleGameOver(2);
    }
    void setDay(int32_t y, int32_t m, int32_t d) { clock.set(LocalDateTime{y, m, d, 12, 0, 0, 0}); }

    ObscuredSettingsStore store{std::nullopt, "test-key"};
    std::unique_ptr<LocalHighscoreListManager> lists;
    std::unique_ptr<LocalScoreLists> scoreHooks;
};

TEST_F(ChallengesTest, ADayAllowsTwoDailyGamesThenBlocksUntilTheNext) {
    startMode("daily");
    EXPECT_EQ(attemptsLabel(), "1 attempt remaining");
    EXPECT_TRUE(board().saveExists("daily")) << "a fresh daily board is stored at once";
    const auto firstBoard = board()._abstractBoard.squares;

    // The first game is lost; the panel's button offers the retry on the blocker.
    board().Surrender();
    pressPanelButton();
    EXPECT_TRUE(blockerShown());
    EXPECT_TRUE(blockerButtonShown());
    EXPECT_EQ(blockerText(), "Your least moves today: <#4E8CCA>N/A</color>");
    ASSERT_TRUE(h().tapObject(*h().scene().find("blockerButton")));
    EXPECT_FALSE(blockerShown());
    EXPECT_EQ(attemptsLabel(), "no attempts remaining");
    EXPECT_EQ(board()._abstractBoard.squares, firstBoard) << "the same board of the day";

    // The second game is won in 31 moves; afterwards nothing more today, also after a restart.
    winWith(31);
    pressPanelButton();
    EXPECT_TRUE(blockerShown());
    EXPECT_FALSE(blockerButtonShown());
    EXPECT_EQ(blockerText(),
              "No more attempts remain.\n\nYour least moves today: <#4E8CCA>31</color>");
    build();
    startMode("daily");
    EXPECT_TRUE(blockerShown());
    EXPECT_FALSE(blockerButtonShown());

    // A new day starts again with one attempt and another board.
    setDay(2026, 12, 23);
    board().startMode("daily");
    EXPECT_FALSE(blockerShown());
    EXPECT_EQ(attemptsLabel(), "1 attempt remaining");
    EXPECT_EQ(board()._abstractBoard.seed, 20261223);
    EXPECT_NE(board()._abstractBoard.squares, firstBoard);
}

TEST_F(ChallengesTest, ADailyWinLandsUnpostedInTheLocalListAndIsReadBack) {
    startMode("daily");
    const std::string seed = std::to_string(board()._abstractBoard.seed);
    winWith(23);
    EXPECT_EQ(lists->getBestScoreForName(CURRENT_LOCAL_USER, "daily", seed), 23);
    const LocalHighscoreList* list = lists->getScores("daily", seed);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->scores.size(), 1u);
    EXPECT_FALSE(list->scores[0].posted) << "offline: kept for a later publication";
    EXPECT_EQ(bridge().getTodaysDailyScore(), 23);

    // The retry is won in more moves: the list keeps the best, and so does the blocker.
    pressPanelButton();
    ASSERT_TRUE(h().tapObject(*h().scene().find("blockerButton")));
    winWith(40);
    EXPECT_EQ(lists->getBestScoreForName(CURRENT_LOCAL_USER, "daily", seed), 23);
    EXPECT_EQ(bridge().getTodaysDailyScore(), 23);
    pressPanelButton();
    EXPECT_EQ(blockerText(),
              "No more attempts remain.\n\nYour least moves today: <#4E8CCA>23</color>");
}

TEST_F(ChallengesTest, StreaksCountConsecutiveDaysAndWeeksAcrossWeek53) {
    struct Win {
        const char* mode;
        LocalDateTime day;
        int32_t streak;
    };
    const Win wins[] = {
        {"daily", {2026, 12, 30, 12, 0, 0, 0}, 1},
        {"daily", {2026, 12, 31, 12, 0, 0, 0}, 2},
        {"daily", {2027, 1, 2, 12, 0, 0, 0}, 1},  // a day was missed
        {"weekly", {2026, 12, 27, 12, 0, 0, 0}, 1},
        {"weekly", {2027, 1, 3, 12, 0, 0, 0}, 2},   // Sunday of week 53
        {"weekly", {2027, 1, 4, 12, 0, 0, 0}, 3},   // the Monday after
        {"weekly", {2027, 1, 10, 12, 0, 0, 0}, 3},  // same week again: counted once
    };
    for (const Win& w : wins) {
        SCOPED_TRACE(std::string(w.mode) + " " + formatIsoDateTime(w.day));
        clock.set(w.day);
        board().startMode(w.mode);
        winWith(20);
        board().gameOverManager->hide();
        EXPECT_EQ(save->GetInt(std::string(w.mode) + "Streak", -1), w.streak);
        EXPECT_EQ(*h().textOf("streakText"), "win streak: <#93B878>" + std::to_string(w.streak));
    }
}

TEST_F(ChallengesTest, ProStreaksCountOnlyWinsWithinTheMoveLimit) {
    save->SetInt("proStreakUnlockedDaily", 1);
    struct Case {
        int32_t day;
        int32_t moves;
        int32_t pro;
    };
    // The limit is 50 at pro streak 0, 45 at 1, 40 at 2.
    for (Case c : {Case{20, 51, 0}, Case{21, 50, 1}, Case{22, 45, 2}, Case{23, 41, 2}}) {
        SCOPED_TRACE(c.day);
        setDay(2026, 12, c.day);
        board().startMode("daily");
        winWith(c.moves);
        board().gameOverManager->hide();
        EXPECT_EQ(save->GetInt("dailyProStreak", -1), c.pro);
    }
    EXPECT_EQ(*h().textOf("proStreakTextInfo"), "maximum moves:40");
}

TEST_F(ChallengesTest, EarlierDailyBoardsShowWithTheirDay) {
    startMode("daily");
    board().setBoardToDailyBack(3);
    EXPECT_EQ(board()._abstractBoard.seed, 20261219);
    EXPECT_EQ(board().infoText->text.rfind(
                  "<size=70%>" + board().myRandom().getDayTitle(3) + "</size>\nrank: ", 0),
              0u);
    EXPECT_NE(board().infoText->text.find("moves: 0"), std::string::npos);
}

TEST_F(ChallengesTest, PinnedDatesGiveOneDailyBoardPerDay) {
    auto dailyOn = [&](LocalDateTime t) {
        clock.set(t);
        std::filesystem::remove_all(dataDir);
        std::filesystem::create_directories(dataDir);
        build();
        startMode("daily");
        return board()._abstractBoard.squares;
    };
    auto morning = dailyOn({2026, 12, 22, 8, 0, 0, 0});
    auto evening = dailyOn({2026, 12, 22, 23, 30, 0, 0});
    auto nextDay = dailyOn({2026, 12, 23, 8, 0, 0, 0});
    EXPECT_EQ(morning, evening);
    EXPECT_NE(morning, nextDay);
}

}  // namespace
}  // namespace askew::testing
