// The daily and weekly boards as the game plays them: a day's two attempts and the blocker,
// streaks over days and weeks, pro limits, pinned dates, and daily wins landing in the
// local high-score lists.

#include "persistence/settings_store.h"
#include "progression/army.h"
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

    // Platform leaderboard reports, in order.
    struct RecordingPlatform final : PlatformHooks {
        std::vector<std::pair<std::string, int64_t>> reports;
        void reportScore(const std::string& leaderboard, int64_t score) override {
            reports.emplace_back(leaderboard, score);
        }
        void setupGCShowingButtons() override {}
        bool signedIn() override { return false; }
    };
    void configure(GameSceneOptions& o) override { o.services.platform = &platform; }

    ChallengeBridge& bridge() { return *scene->challenges; }
    std::string stored(const std::string& key) {
        return save->HasKey(key) ? save->GetString(key, "") : std::string("(none)");
    }
    // The record of a board `back` days or weeks ago with one white move played (a capture
    // when there is one, its points in `material`) and scores that must not be believed.
    std::string recordOfEarlier(const std::string& mode, int32_t back, int32_t& material) {
        ArmyContext ac;
        ac.mode = mode;
        ac.save = save.get();
        ac.clock = &clock;
        cgBoard b = getRandomBoard(ac, -1, -1, back);
        MoveList moves = b.findStrictLegalMoves(true);
        EXPECT_FALSE(moves.empty());
        cgMove m = moves[0];
        for (const cgMove& c : moves)
            if (b.squares()[c.to] < 0) m = c;
        material = materialPoints(b.squares()[m.to]);
        return numToPlace(m.from) + "-" + numToPlace(m.to) + " |" +
               std::to_string(b.seed) + "|" + std::to_string(b.targetForGeneration) + "|99|99";
    }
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

    RecordingPlatform platform;
    ObscuredSettingsStore store{std::nullopt, "test-key"};
    std::unique_ptr<LocalHighscoreListManager> lists;
    std::unique_ptr<LocalScoreLists> scoreHooks;
};

TEST_F(ChallengesTest, ADayAllowsTwoDailyGamesThenBlocksUntilTheNext) {
    startMode("daily");
    EXPECT_EQ(attemptsLabel(), "1 attempt remaining");
    EXPECT_TRUE(board().saveExists("daily")) << "a fresh daily board is stored at once";
    const auto firstBoard = board()._abstractBoard.squares();

    // The first game is lost; the panel's button offers the retry on the blocker.
    board().Surrender();
    pressPanelButton();
    EXPECT_TRUE(blockerShown());
    EXPECT_TRUE(blockerButtonShown());
    EXPECT_EQ(blockerText(), "Your least moves today: <#4E8CCA>N/A</color>");
    ASSERT_TRUE(h().tapObject(*h().scene().find("blockerButton")));
    EXPECT_FALSE(blockerShown());
    EXPECT_EQ(attemptsLabel(), "no attempts remaining");
    EXPECT_EQ(board()._abstractBoard.squares(), firstBoard) << "the same board of the day";

    // The second game is won in 31 moves; afterwards nothing more today, also after a restart.
    winWith(31);
    pressPanelButton();
    EXPECT_TRUE(blockerShown());
    EXPECT_FALSE(blockerButtonShown());
    EXPECT_EQ(blockerText(),
              "No more attempts remain.\nThe next board comes at 00:00 your time.\n\nYour least moves today: <#4E8CCA>31</color>");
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
    EXPECT_NE(board()._abstractBoard.squares(), firstBoard);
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
              "No more attempts remain.\nThe next board comes at 00:00 your time.\n\nYour least moves today: <#4E8CCA>23</color>");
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
        freshProfile();
        startMode("daily");
        return board()._abstractBoard.squares();
    };
    auto morning = dailyOn({2026, 12, 22, 8, 0, 0, 0});
    auto evening = dailyOn({2026, 12, 22, 23, 30, 0, 0});
    auto nextDay = dailyOn({2026, 12, 23, 8, 0, 0, 0});
    EXPECT_EQ(morning, evening);
    EXPECT_NE(morning, nextDay);
}

// However the first game of the day ends, its board stays stored and entering the mode
// again offers the retry on the blocker rather than starting it unasked.
TEST_F(ChallengesTest, EveryEndOfTheFirstDailyGameKeepsItsBoardForTheRetry) {
    struct End {
        const char* what;
        std::function<void(cgChessBoardScript&)> end;
    };
    const std::vector<End> ends = {
        {"checkmate or bare kings, black wins", [](cgChessBoardScript& b) { b._gameOver(false, true); }},
        {"stalemate of black, white wins", [](cgChessBoardScript& b) { b._gameOver(true, false); }},
        {"surrender", [](cgChessBoardScript& b) { b.Surrender(); }},
    };
    for (const End& e : ends) {
        SCOPED_TRACE(e.what);
        std::filesystem::remove(SaveData::localSavePathIn(dataDir));
        build();
        startMode("daily");
        const auto day = board()._abstractBoard.squares();
        e.end(board());
        EXPECT_NE(stored("daily"), "(none)");
        build();  // the next start of the game
        startMode("daily");
        EXPECT_TRUE(blockerShown());
        EXPECT_TRUE(blockerButtonShown());
        EXPECT_EQ(bridge().blockerButtonInfo->text, "1 attempt remaining");
        EXPECT_EQ(board()._abstractBoard.squares(), day);
        EXPECT_EQ(bridge().getDailyAttemptsRemaining(), 1) << "the retry is not used up";
    }
}

// A pasted board counts in daily and weekly only when it is the open game of the day or week;
// any other is played with the scores of its own moves and touches none of the mode's
// progress.
TEST_F(ChallengesTest, PastedBoardsTheModeDoesNotOwnArePlayedWithoutScoring) {
    struct Case {
        const char* mode;
        int32_t back;
        bool counts;
    };
    // A ranked board is never the player's own when pasted: whoever wrote it chose its armies.
    for (const Case c : {Case{"daily", 1, false}, Case{"weekly", 1, false}, Case{"daily", 0, true},
                         Case{"ranked", 0, false}}) {
        SCOPED_TRACE(std::string(c.mode) + " back " + std::to_string(c.back));
        std::filesystem::remove(SaveData::localSavePathIn(dataDir));
        build();
        platform.reports.clear();
        startMode(c.mode);
        const int32_t today = board()._abstractBoard.seed;
        board().moveScore = 5;
        board().saveProgress();
        const std::string own = stored(c.mode);
        int32_t pastedMaterial = 0;
        const std::string pasted = recordOfEarlier(c.mode, c.back, pastedMaterial);
        ASSERT_TRUE(board().pasteGame(pasted));
        EXPECT_EQ(board()._abstractBoard.moves.size(), 1u);
        EXPECT_EQ(board().moveScore, 1) << "the scores of the pasted moves, not 5 nor 99";
        EXPECT_EQ(board().materialScore, pastedMaterial);
        const bool flagged = board().infoText->text.find("pasted board: not scored") != std::string::npos;
        EXPECT_EQ(flagged, !c.counts);
        // The info lines end short of the scores button at their right.
        TextRenderer& info = *board().infoText;
        const float box = info.width;
        info.width = 0;  // the lines as long as they are, not the box they wrap in
        const float inked = std::min(info.measure().x, box);
        info.width = box;
        const float infoRight = info.transform().position().x - box / 2 + inked;
        const GameObject& scores = *board().scoresButton;
        const float scoresLeft =
            scores.transform().position().x - scores.get<BoxCollider>()->size.x / 2;
        EXPECT_LT(infoRight, scoresLeft) << board().infoText->text;
        board().saveProgress();
        EXPECT_EQ(stored(c.mode), c.counts ? board().boardRecordText(true) : own)
            << "the mode's own game stays stored unless the pasted one is that game";

        save->SetInt("playerRank", 30);
        save->SetInt("highscoreSpread", 30);
        board().handleGameOver(2);
        EXPECT_EQ(save->GetInt(std::string(c.mode) + "Streak", 0), c.counts ? 1 : 0);
        EXPECT_EQ(save->GetInt("playerRank", 0), 30);
        EXPECT_EQ(save->GetInt("highscoreSpread", 0), 30);
        EXPECT_EQ(lists->getBestScoreForName(CURRENT_LOCAL_USER, c.mode,
                                             std::to_string(board()._abstractBoard.seed)),
                  c.counts ? 1 : -1);
        if (!c.counts) {
            EXPECT_EQ(panelLines().back(), "pasted board: not scored");
            EXPECT_EQ(save->GetInt("dailyBoardGameOvered", 0), 0);
            EXPECT_EQ(stored(c.mode), own);
            EXPECT_TRUE(platform.reports.empty());
            pressPanelButton();
            EXPECT_EQ(board()._abstractBoard.seed, today) << "back to the open game";
            EXPECT_EQ(board().moveScore, 5);
        }
    }
}

// With no attempts left and no stored board, the daily mode has no game: leaving it stores
// nothing, whatever board was on screen before.
TEST_F(ChallengesTest, NoDailyGameMeansNothingIsStoredUnderDaily) {
    startMode("ranked");
    save->SetInt("dailyLastDayPlayed", board().myRandom().getDailySeed(0));
    save->SetInt("dailyRemainingAttempts", -1);
    startMode("daily");
    ASSERT_TRUE(blockerShown());
    board().saveProgress();
    EXPECT_EQ(stored("daily"), "(none)");
    // An earlier day's board on show is not today's game either.
    save->SetInt("dailyRemainingAttempts", 1);
    startMode("daily");
    const std::string own = stored("daily");
    board().setBoardToDailyBack(2);
    board().saveProgress();
    EXPECT_EQ(stored("daily"), own);
}

TEST_F(ChallengesTest, StreakWinsAreReportedToThePlatformLeaderboards) {
    startMode("daily");
    winWith(30);
    using Report = std::pair<std::string, int64_t>;
    EXPECT_EQ(platform.reports, (std::vector<Report>{{"dailyMostWins", 1}, {"dailyWinStreak", 1}}));
}

}  // namespace
}  // namespace askew::testing
