// Rank changes, the game-over texts of every mode, rank colours and the info line.

#include "persistence/progress_history.h"
#include "progression/my_random.h"
#include "referee/referee.h"
#include "tests/board/board_fixture.h"

namespace askew::testing {
namespace {

// Adds nothing to the fixture; it gives these tests their own suite name, while tests that need a
// recording platform or score list use RecordTextsTest below.
class ScoringTest : public BoardFixture {};

// A win is worth 5 at proximity 0 and also at 1, 8 at 3, but 3 at -1 and 1 at -3. A loss costs 2
// at proximity 0, 3 at -1 and 5 at -3. The floor limits the change that is shown as well as the
// rank: from rank 1 a loss of 2 ends at 0 and reads -1.
TEST_F(ScoringTest, RankedResultsMoveTheRankByProximityAndFloorAtZero) {
    struct Case {
        // In ranked games result 2 is a win, 1 a defeat and 0 a surrender. The row starting at
        // INT32_MIN climbs to 0, a change of 2147483648, which does not fit in 32 bits, so the
        // difference has to be taken in a wider type.
        int32_t rank, prox, result, newRank;
        const char* changeLine;
    } cases[] = {
        {15, 0, 2, 20, "<#BBBBBB>Rank Change: </color><#94B77B>+5"},
        {15, 1, 2, 20, "<#BBBBBB>Rank Change: </color><#94B77B>+5"},
        {15, 3, 2, 23, "<#BBBBBB>Rank Change: </color><#94B77B>+8"},
        {15, -1, 2, 18, "<#BBBBBB>Rank Change: </color><#94B77B>+3"},
        {15, -3, 2, 16, "<#BBBBBB>Rank Change: </color><#94B77B>+1"},
        {15, 0, 1, 13, "<#BBBBBB>Rank Change: </color><#AE2F3B>-2"},
        {15, -1, 1, 12, "<#BBBBBB>Rank Change: </color><#AE2F3B>-3"},
        {15, -3, 0, 10, "<#BBBBBB>Rank Change: </color><#AE2F3B>-5"},
        {1, 0, 1, 0, "<#BBBBBB>Rank Change: </color><#AE2F3B>-1"},
        {0, 0, 1, 0, "<#BBBBBB>Rank Change: </color><#AE2F3B>0"},
        // Ranks from a hand-edited save: no overflow either way.
        {INT32_MAX, 3, 2, INT32_MAX, "<#BBBBBB>Rank Change: </color><#94B77B>+0"},
        {INT32_MIN, 0, 1, 0, "<#BBBBBB>Rank Change: </color><#94B77B>+2147483648"},
    };
    // The mode is started once and the same game is then ended for every row, so the rank has to
    // be read from the save at game over, not remembered from the start.
    startMode("ranked");
    for (const Case& c : cases) {
        save->SetInt("playerRank", c.rank);
        // A stored best of 999 keeps the record line away from the ordinary rows. The INT32_MAX
        // row still exceeds it, which is why the size check below asks for at least three lines,
        // not exactly three.
        save->SetInt("highscoreSpread", 999);
        board()._abstractBoard.currentGameProxToSpread = c.prox;
        board().handleGameOver(c.result);
        std::vector<std::string> lines = panelLines();
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[0],
                  c.result == 2 ? "Victory!" : (c.result == 1 ? "Defeat :(" : "Surrendered :("));
        EXPECT_EQ(lines[1], c.changeLine) << c.rank << " " << c.prox;
        EXPECT_EQ(lines[2], "New Rank: " + std::to_string(c.newRank));
        EXPECT_EQ(save->GetInt("playerRank", -1), c.newRank);
        EXPECT_EQ(scene->gameOver->buttonLabel->text, c.result == 2 ? "• Yes!" : "• Ok");
        scene->gameOver->hide();
    }
}

// Relies on a new save: the player starts at rank 15 and no best is stored, so a win at proximity
// 0 gives 15 + 5 = 20 and sets the best to the same 20.
TEST_F(ScoringTest, FirstWinSetsTheBestRankAndOffersTheShareText) {
    startMode("ranked");
    board()._abstractBoard.currentGameProxToSpread = 0;
    board().handleGameOver(2);
    std::vector<std::string> lines = panelLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3], "<#FFCC0D>Highest Rank Ever!");
    EXPECT_EQ(save->GetInt("highscoreSpread", 0), 20);
    // Slot 2 of the share objects carries the rank text and slot 1 the daily text, so after a
    // ranked win slot 1 must stay empty.
    EXPECT_EQ(scene->gameOver->TOS->objects[2]->shareImageText,
              "I reached rank 20 in Askew Chess!");
    EXPECT_TRUE(scene->gameOver->TOS->objects[1]->shareImageText.empty());
}

TEST_F(ScoringTest, TheNewRankSurvivesARestartOfTheScene) {
    startMode("ranked");
    // Proximity 2 is worth the same 8 points as 3 in the table above, so the starting rank of 15
    // becomes 23.
    board()._abstractBoard.currentGameProxToSpread = 2;
    board().handleGameOver(2);
    ASSERT_EQ(save->GetInt("playerRank", 0), 23);
    build();  // a new store read from the file, a new scene
    startMode("ranked");
    EXPECT_EQ(save->GetInt("playerRank", 0), 23);
    EXPECT_EQ(board().infoText->text, "rank: <#78b892>23</color>\n");
}

// The rows run in order against one save. Each mode's losses come before its win, so the win is
// the first to be stored, hence a streak of 1 and a best-ever line. Lines are compared exactly,
// including "No Score" for daily against "No score" for weekly.
TEST_F(ScoringTest, EveryModeWritesItsOwnGameOverText) {
    struct Case {
        const char* mode;
        // The meaning of 0 depends on the mode: a surrender in daily, but a draw in versus, where
        // 1 is a win for black and 2 a win for white.
        int32_t result;
        std::vector<std::string> lines;
        const char* button;
    } cases[] = {
        {"daily", 0, {"Surrendered :(", "No Score"}, "Ok"},
        {"daily", 1, {"Defeat :(", "No Score"}, "Ok"},
        {"daily",
         2,
         {"Victory!", "Moves Made: 7", "<#FFCC0D>Longest Daily Win Streak Ever (1)!",
          "<#FFCC0D>Your Best Daily Score Ever!"},
         "Yes!"},
        {"weekly", 1, {"Defeat :(", "No score"}, "Try Again"},
        {"weekly",
         2,
         {"Victory!", "Moves Made: 7", "<#FFCC0D>Longest Weekly Win Streak Ever (1)!",
          "<#FFCC0D>Your Best Weekly Score Ever!"},
         "Try Again"},
        {"freeplay", 1, {"Defeat :(", "Board Rank: 0"}, "Ok"},
        {"freeplay", 2, {"Victory!", "Board Rank: 0"}, "Yes!"},
        {"versus", 0, {"Draw"}, "Ok"},
        {"versus", 1, {"Black Wins!"}, "Ok"},
        {"versus", 2, {"White Wins!"}, "Ok"},
    };
    for (const Case& c : cases) {
        startMode(c.mode);
        // Overrides what starting the mode chose, so that the freeplay rows can expect "Board
        // Rank: 0". The move score of 7 set next feeds the "Moves Made" lines and the stored
        // bests.
        board()._abstractBoard.targetForGeneration = 0;
        board().moveScore = 7;
        board().handleGameOver(c.result);
        EXPECT_EQ(panelLines(), c.lines) << c.mode << " " << c.result;
        EXPECT_EQ(scene->gameOver->buttonLabel->text, std::string("• ") + c.button) << c.mode;
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test and the tag that follows the sentence is not compared.
        if (std::string(c.mode) == "daily" && c.result == 2) {
            // The won daily offers its moves and the day's tag for sharing.
            EXPECT_EQ(scene->gameOver->TOS->objects[1]->shareImageText.rfind(
                          "I won in 7 moves on today's daily", 0),
                      0u);
        }
        scene->gameOver->hide();
    }
    // Read after the whole table has run, so these also show that the later weekly, freeplay and
    // versus games left the daily values alone.
    EXPECT_EQ(save->GetInt("dailyScore", -1), 7);
    EXPECT_EQ(save->GetInt("dailyStreak", 0), 1);
    EXPECT_EQ(scene->challenges != nullptr, true);
    EXPECT_EQ(save->GetInt("bestWeeklyEver", -1), 7);
}

// What the player's page reads: every scored end counts in its mode, ranked games add to the
// rank history and daily and weekly boards to theirs; it all survives a restart.
TEST_F(ScoringTest, EveryEndedGameCountsInItsModesRecords) {
    struct End {
        const char* mode;
        // The move counts differ from game to game, so a sum that took in the wrong game would
        // show. The ranked win total must be 20, without the 9 and 3 of the two lost games.
        int32_t result, moves;
    } ends[] = {{"ranked", 2, 20}, {"ranked", 1, 9}, {"ranked", 0, 3},  {"daily", 1, 12},
                {"daily", 2, 31},  {"weekly", 2, 40}, {"freeplay", 2, 15}, {"versus", 0, 4},
                {"versus", 1, 8}};
    for (const End& e : ends) {
        startMode(e.mode);
        board()._abstractBoard.currentGameProxToSpread = 0;
        board()._abstractBoard.targetForGeneration = 33;
        board().moveScore = e.moves;
        // Gives each game 2.5 seconds of play. The three ranked games make 7.5 seconds, and the
        // check for at least 6 below still holds if each game is cut down to 2 whole seconds.
        h().advance(2.5f);
        board().handleGameOver(e.result);
        scene->gameOver->hide();
    }
    build();  // what was saved, read back
    // A surrender counts as a loss, so ranked has two. The best freeplay win is the board's
    // target, 33, and not its 15 moves. Versus is counted from white's side: black's win is a
    // loss.
    const std::pair<const char*, int32_t> counts[] = {
        {"rankedWins", 1},      {"rankedLosses", 2},     {"rankedWinMoves", 20},
        {"dailyWins", 1},       {"dailyLosses", 1},      {"dailyWinMoves", 31},
        {"weeklyWins", 1},      {"freeplayWins", 1},     {"freeplayBestWin", 33},
        {"versusDraws", 1},     {"versusLosses", 1},     {"versusWins", 0}};
    // A missing key reads as 0, so the versusWins row also passes when nothing was ever written
    // for it.
    for (const auto& [key, n] : counts) EXPECT_EQ(save->GetInt(key, 0), n) << key;
    EXPECT_GE(save->GetInt("rankedPlaySeconds", 0), 6);
    const std::vector<RankPoint> ranks = parseRankHistory(save->GetString(kRankHistoryKey, ""));
    // One point per ranked game, holding the rank after it: 15 + 5 = 20, then 20 - 2 = 18 for the
    // defeat and 18 - 2 = 16 for the surrender.
    ASSERT_EQ(ranks.size(), 3u);
    EXPECT_EQ(ranks[0].rank, 20);
    EXPECT_EQ(ranks[1].rank, 18);
    EXPECT_EQ(ranks[2].rank, 16);
    EXPECT_LT(ranks[0].time, ranks[2].time);
    // Today's daily lost, then won: the win is what the day keeps.
    const MyRandom seeds(clock);
    // An entry is the period's seed, a colon and the winning move count. The seeds come from the
    // fixture's own clock, so they match the day and week the boards were played in.
    EXPECT_EQ(save->GetString(kDailyHistoryKey, ""), std::to_string(seeds.getDailySeed(0)) + ":31");
    EXPECT_EQ(save->GetString(kWeeklyHistoryKey, ""), std::to_string(seeds.getWeeklySeed(0)) + ":40");
}

// A stored best and a platform that record what the board hands them.
class RecordTextsTest : public BoardFixture {
  protected:
    // Keeps reported scores in the order they arrive. It answers that nobody is signed in, and the
    // tests still expect reports, so the board must not make reporting depend on that.
    struct Platform : PlatformHooks {
        std::vector<std::pair<std::string, int64_t>> reports;
        void reportScore(const std::string& board, int64_t score) override {
            reports.emplace_back(board, score);
        }
        void setupGCShowingButtons() override {}
        bool signedIn() override { return false; }
    };
    struct Scores : HighScoreHooks {
        // Returned whatever board or name is asked for. Tests change it between games; -1 stands
        // for a list with no score yet.
        int32_t best = -1;
        std::string localUserName() override { return "!"; }
        int32_t getBestScoreForName(const std::string&, const std::string&,
                                    const std::string&) override {
            return best;
        }
        void submitScore(int32_t, const std::string&, const std::string&, const std::string&,
                         const std::string&) override {}
        struct Ranked {
            int32_t seed, target, rankChange;
            std::string journal;
        };
        std::vector<Ranked> ranked;
        void publishRankedResult(int32_t seed, int32_t target, int32_t rankChange,
                                 const std::string& journal) override {
            ranked.push_back({seed, target, rankChange, journal});
        }
    };

    void SetUp() override {
        // Set before the base SetUp runs, so that the list is already in place for whatever the
        // base builds.
        highScores = &scores;
        BoardFixture::SetUp();
    }
    void configure(GameSceneOptions& o) override { o.services.platform = &platform; }
    // Matches a whole line, colour tag included; a line that merely contains the text does not
    // count.
    bool panelHas(const std::string& line) {
        const std::vector<std::string> lines = panelLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    Platform platform;
    Scores scores;
};

// Only a better result is a record: equalling the best announces nothing and reports nothing.
TEST_F(RecordTextsTest, HighestRankOnlyAboveTheStoredBest) {
    // The win always ends at rank 20, so the bests 19, 20 and 21 lie just below, on and just above
    // it.
    struct Case {
        int32_t storedBest;
        bool record;
    } cases[] = {{19, true}, {20, false}, {21, false}};
    startMode("ranked");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.storedBest);
        // Must be set again for each case, because the win before it left the rank at 20 and the
        // next would end higher.
        save->SetInt("playerRank", 15);
        save->SetInt("highscoreSpread", c.storedBest);
        board()._abstractBoard.currentGameProxToSpread = 0;  // a win takes 15 to 20
        platform.reports.clear();
        board().handleGameOver(2);
        EXPECT_EQ(panelHas("<#FFCC0D>Highest Rank Ever!"), c.record);
        using Reports = std::vector<std::pair<std::string, int64_t>>;
        const Reports expected = c.record ? Reports{{"RankedModeHighscore", 20}} : Reports{};
        EXPECT_EQ(platform.reports, expected);
        EXPECT_EQ(save->GetInt("highscoreSpread", 0), c.record ? 20 : c.storedBest);
        scene->gameOver->hide();
    }
}

// A ranked game's end goes out as its board, the rank change and the journal, and the
// referee's replay of those gives that same change from the board's target (the player's
// rank): what the service checks.
TEST_F(RecordTextsTest, ARankedResultCarriesItsBoardAndJournalAndReplaysToItsChange) {
    for (const int32_t result : {0, 1}) {
        SCOPED_TRACE(result);
        // The rank has to be stored before the mode starts, because the board takes its target
        // from it then; the assertion on 31 below guards this.
        save->SetInt("playerRank", 31);
        startMode("ranked");
        const int32_t seed = board()._abstractBoard.seed;
        ASSERT_EQ(board()._abstractBoard.targetForGeneration, 31);
        // Each pass is one white move by dragging and the engine's answer, so two passes give the
        // four journal entries expected below.
        for (int i = 0; i < 2; ++i) {
            const MoveList moves = board()._abstractBoard.findStrictLegalMoves(true);
            ASSERT_FALSE(moves.empty());
            drag(numToPlace(moves[0].from), numToPlace(moves[0].to));
            ASSERT_TRUE(waitForEngine());
        }
        // Drops what the previous pass published, so that exactly one entry can be expected for
        // this game.
        scores.ranked.clear();
        board().handleGameOver(result);
        ASSERT_EQ(scores.ranked.size(), 1u);
        const Scores::Ranked& sent = scores.ranked[0];
        EXPECT_EQ(sent.seed, seed);
        EXPECT_EQ(sent.target, 31);
        // Compared with the change really made to the saved rank, so what is sent cannot differ
        // from what the player got.
        EXPECT_EQ(sent.rankChange, save->GetInt("playerRank", 0) - 31);
        EXPECT_EQ(sent.journal, board().journal().text());
        std::string why;
        const auto journal = Journal::parse(sent.journal, why);
        ASSERT_TRUE(journal) << why;
        EXPECT_EQ(journal->entries().size(), 4u);
        const RefereeReport r = referee("ranked", sent.seed, sent.target, *journal);
        ASSERT_TRUE(r.legal) << r.problem;
        EXPECT_TRUE(r.blackMovesAreEngines) << r.strayBlackMove;
        // The proximity is not part of what was sent; the referee works it out from the replayed
        // moves. The same call serves both passes, so a defeat and a surrender must cost the same
        // at equal proximity.
        EXPECT_EQ(rankAfter(sent.target, r.proximity, false) - sent.target, sent.rankChange);
        scene->gameOver->hide();
    }
}

// Fewer moves are better: a win in 7 against a best of 8 is a record, against 7 or 6 it is not.
TEST_F(RecordTextsTest, BestScoresOnlyBelowTheStoredBest) {
    struct Case {
        // The list's best and the save's best are judged separately. In the last row an empty list
        // gives no record for the period, while the huge stored best still falls to 7 and gives
        // the best-ever line.
        int32_t listBest;  // today's or this week's best in the list; -1: none yet
        int32_t everBest;  // the best ever in the save
        bool periodRecord, everRecord;
    } cases[] = {
        {8, 8, true, true},
        {7, 7, false, false},
        {6, 6, false, false},
        {-1, 9999999, false, true},
    };
    struct Family {
        const char* mode;
        const char* everKey;
        const char* periodLine;
        const char* everLine;
    } families[] = {
        {"daily", "bestDailyEver", "<#FFCC0D>Your Best Score Today!",
         "<#FFCC0D>Your Best Daily Score Ever!"},
        {"weekly", "bestWeeklyEver", "<#FFCC0D>Your Best Score This Week!",
         "<#FFCC0D>Your Best Weekly Score Ever!"},
    };
    for (const Family& f : families) {
        startMode(f.mode);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(f.mode) + " " + std::to_string(c.listBest) + " " +
                         std::to_string(c.everBest));
            scores.best = c.listBest;
            save->SetInt(f.everKey, c.everBest);
            // The mode is started once per family and the same game is ended for each row, so the
            // score is set again before every ending.
            board().moveScore = 7;
            board().handleGameOver(2);
            EXPECT_EQ(panelHas(f.periodLine), c.periodRecord);
            EXPECT_EQ(panelHas(f.everLine), c.everRecord);
            // The stored best may only go down: 8 and 9999999 become 7, while 7 and 6 stay as they
            // were.
            EXPECT_EQ(save->GetInt(f.everKey, 0), std::min(c.everBest, 7));
            scene->gameOver->hide();
        }
    }
}

// The pairs 14 and 15, 104 and 105, and 124 and 125 sit on either side of a colour change. A
// negative rank takes the lowest band's colour, and alternative text replaces the number while the
// rank still picks the colour.
TEST(RankColor, BandsAndAlternativeText) {
    struct Case {
        int32_t rank;
        const char* alt;
        const char* expected;
    } cases[] = {
        {0, "", "<#93b878>0</color>"},     {14, "", "<#93b878>14</color>"},
        {15, "", "<#78b892>15</color>"},   {50, "even", "<#4b8bcc>even</color>"},
        {64, "", "<#7260fc>64</color>"},   {104, "", "<#fe5351>104</color>"},
        {105, "", "<#fe7a51>105</color>"}, {124, "", "<#fe7a51>124</color>"},
        {125, "", "<#ffba00>125</color>"}, {-5, "", "<#93b878>-5</color>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cgChessBoardScript::getRankColor(c.rank, c.alt), c.expected);
}

// In versus the target is shown as its distance from 50: 58 reads black +8 and 44 reads white +6.
// The colour still follows the target itself, as in the 50 row of the colour table.
TEST_F(ScoringTest, InfoLineFollowsTheMode) {
    startMode("versus");
    struct Case {
        int32_t target;
        const char* text;
    } cases[] = {{50, "board: <#4b8bcc>even</color>"},
                 {58, "board: <#7260fc>black +8</color>"},
                 {44, "board: <#789fb8>white +6</color>"}};
    for (const Case& c : cases) {
        board()._abstractBoard.targetForGeneration = c.target;
        // The target is changed after the mode has started, so the text has to be refreshed by
        // hand before it is read.
        board().updateInfoText();
        EXPECT_EQ(board().infoText->text, c.text);
    }
    startMode("daily");
    // For daily only the opening size tag and the move count are checked; the rest of the text is
    // left open.
    EXPECT_EQ(board().infoText->text.rfind("<size=70%>", 0), 0u);
    EXPECT_NE(board().infoText->text.find("moves: 0"), std::string::npos);
}

}  // namespace
}  // namespace askew::testing
