// The player's page in the running scene: reached by taps from the main menu and the options
// page, drawn from a player of some months, from an older save without histories, and in
// pictures at the window shapes people use (written to $ASKEW_SCREENSHOT_DIR when set).

#include <cstdlib>

#include "progression/my_random.h"
#include "shell/main_menu.h"
#include "shell/screens/player_page.h"
#include "tests/shell/shell_fixture.h"

namespace askew::testing {
namespace {

// Builds saves with known figures, opens the player's page on them in a headless scene and checks
// the texts, marks and chart segments it draws. One helper writes a long synthetic history into
// the save, placing its games, days and weeks relative to the page's own time, so the expected
// counts hold for the fixture's clock. The fixture taps objects by name and hands out the page
// with a fixed UTC offset. A save must be filled before the page is shown, and the screenshot test
// rebuilds the scene for each window shape before filling it again.
constexpr int64_t kDay = 86400;

// A player of some months, made the way the game would have stored it: 200 ranked games over
// the last 100 days, the dailies of three months (won, lost, missed), the weeks of them.
void fillProgress(SaveData& s, const PageTime& now) {
    // A fixed seed makes each run produce the same games, so the exact counts in the tests stay
    // true. Adding, removing or reordering a roll shifts every later value.
    uint32_t seed = 20261222;
    const auto roll = [&seed](uint32_t n) {
        // Unsigned arithmetic wraps by definition, so the overflow here is harmless. The result
        // comes from the upper 16 bits because the low bits of such a generator repeat in short
        // cycles.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    std::vector<RankPoint> points;
    int32_t rank = 15, best = 15, wins = 0, winMoves = 0;
    // The win chance is 72 percent at rank 15 and loses a point for each rank gained, so at rank
    // 37 it is 50. A win adds 5 or 8, a loss takes 2 or 3, and the rank stops at 0.
    for (int i = 0; i < 200; ++i) {
        // Wins come harder as the rank climbs: it settles in the forties.
        const bool win = static_cast<int32_t>(roll(100)) < 72 - (rank - 15);
        rank = win ? rank + (roll(3) == 0 ? 8 : 5) : std::max(0, rank - (roll(4) == 0 ? 3 : 2));
        best = std::max(best, rank);
        wins += win;
        if (win) winMoves += 20 + static_cast<int32_t>(roll(30));
        // One game every 43200 seconds, oldest first: game 0 lies exactly 100 days back and game
        // 199 half a day before now. Game 140 falls exactly 30 days back, so the 60 games the
        // chart test expects include that boundary.
        points.push_back({static_cast<int32_t>(now.historyTime() - 100 * kDay + i * (100 * kDay / 200)), rank});
    }
    s.SetString(kRankHistoryKey, formatRankHistory(points));
    s.SetInt("playerRank", rank);
    s.SetInt("highscoreSpread", best);
    s.SetInt("rankedWins", wins);
    s.SetInt("rankedLosses", 200 - wins);
    s.SetInt("rankedWinMoves", winMoves);
    // 52000 seconds, which the records tab must show as 14h 26m, the remaining 40 seconds dropped.
    s.SetInt("rankedPlaySeconds", 200 * 260);

    std::vector<ChallengeResult> days;
    // The huge starting best is a placeholder that the first win replaces; the nine wins at the
    // end guarantee there is one.
    int32_t dailyWins = 0, dailyLosses = 0, bestDaily = 9999999, dailyMoves = 0;
    for (int back = 91; back >= 0; --back) {
        const int32_t day = MyRandom::dailySeed(now.local.plusDays(-back));
        // Rolled even for the last nine days, where the result is ignored. Of ten values, 0 and 1
        // skip the day, 2 and 3 lose it and 4 to 9 win it.
        const uint32_t r = roll(10);
        const bool running = back < 9;  // the last nine days won: a streak running
        if (!running && r < 2) continue;  // not played
        const bool won = running || r >= 4;
        const int32_t moves = won ? 16 + static_cast<int32_t>(roll(30)) : 0;
        // Zero moves stands for a lost day, and a day not played has no entry at all. Won days
        // take 16 to 45 moves, so the two cannot be confused.
        days.push_back({day, moves});
        if (won) {
            ++dailyWins;
            dailyMoves += moves;
            bestDaily = std::min(bestDaily, moves);
        } else {
            ++dailyLosses;
        }
    }
    s.SetString(kDailyHistoryKey, formatChallengeHistory(days));
    std::vector<ChallengeResult> weeks;
    for (int back = 13; back >= 1; --back) {
        const LocalDateTime t = now.local.plusDays(-7 * back);
        // Leaving out one week and losing another breaks the run: twelve weeks remain, eleven won
        // and one lost, matching the totals set below. The latest five are all won, and the
        // current week has no entry.
        if (back == 6) continue;
        weeks.push_back({MyRandom::getWeeklySeed(t), back == 9 ? 0 : 25 + static_cast<int32_t>(roll(25))});
    }
    s.SetString(kWeeklyHistoryKey, formatChallengeHistory(weeks));
    // Days of play in all, beside the games' own times.
    std::string text = s.toJsonText(), error;
    const std::size_t at = text.find("\"TotalPlayTime\": \"");
    if (at != std::string::npos) {
        // 18 is the length of the searched text, so the replacement starts just after the value's
        // opening quote and ends before its closing one.
        const std::size_t from = at + 18, to = text.find('"', from);
        text.replace(from, to - from, "1.09:12:00");
        EXPECT_TRUE(s.loadFromJsonText(text, error)) << error;
    }
    SaveContents c;
    // Only the strings are copied, so the streaks are worked out from the histories alone and not
    // from counters already in the save. This has to come after both histories are stored.
    c.strings = s.contents().strings;
    const Streaks daily = dailyStreaks(c, now.local), weekly = weeklyStreaks(c, now.local);
    s.SetInt("dailyStreak", daily.current);
    // Today is the last win because the daily loop always wins day 0. The weekly streak below ends
    // last week, as no result is stored for this one.
    s.SetInt("dailyStreakLastWin", MyRandom::dailySeed(now.local));
    s.SetInt("longestdailyStreak", daily.longest);
    s.SetInt("weeklyStreak", weekly.current);
    s.SetInt("weeklyStreakLastWin", MyRandom::getWeeklySeed(now.local.plusDays(-7)));
    s.SetInt("longestweeklyStreak", weekly.longest);
    s.SetInt("dailyWins", dailyWins);
    s.SetInt("dailyLosses", dailyLosses);
    s.SetInt("dailyWinMoves", dailyMoves);
    s.SetInt("dailyTotalStreakWins", dailyWins);
    s.SetInt("bestDailyEver", bestDaily);
    s.SetInt("weeklyWins", 11);
    s.SetInt("weeklyLosses", 1);
    // The weekly, freeplay and versus figures are set by hand and not summed from rolled games. If
    // the number of weeks above changes, the wins and losses here must change with it.
    s.SetInt("weeklyWinMoves", 11 * 33);
    s.SetInt("bestWeeklyEver", 26);
    s.SetInt("freeplayWins", 7);
    s.SetInt("freeplayLosses", 4);
    s.SetInt(kFreeplayBestWinKey, 64);
    s.SetInt("versusWins", 3);
    s.SetInt("versusLosses", 2);
    s.SetInt("versusDraws", 1);
    // Each total is minutes per game times games: the 12 weeks, 11 freeplay and 6 versus games
    // match the counters above, while 75 dailies is a round figure.
    for (const auto& [mode, minutes] : {std::pair{"daily", 9 * 75}, std::pair{"weekly", 14 * 12},
                                        std::pair{"freeplay", 8 * 11}, std::pair{"versus", 12 * 6}})
        s.SetInt(std::string(mode) + "PlaySeconds", minutes * 60);
}

class PlayerPageTest : public ShellFixture {
  protected:
    void configure(GameSceneOptions& o) override {
        ShellFixture::configure(o);
        o.mainMenu = GameSceneOptions::MainMenu::Shown;
    }
    PlayerPage& page() {
        PlayerPage& p = *scene->playerPage;
        // With a zero offset local time equals UTC, so the day the page takes for today does not
        // depend on the machine's time zone. It is set on each access, which also covers a scene
        // built anew.
        p.utcOffsetSeconds = [] { return 0; };
        return p;
    }
    // A failed assertion here leaves only this helper, not the test that called it. The pause at
    // the end gives the screen time to react before the next check.
    void tap(const std::string& name) {
        GameObject* o = h().scene().find(name);
        ASSERT_NE(o, nullptr) << name;
        ASSERT_TRUE(o->activeInHierarchy()) << name;
        ASSERT_TRUE(h().tapObject(*o)) << name;
        h().advance(0.3f);
    }
    // Segments are switched on and off rather than created on demand, so the active ones are those
    // drawn; n points need n - 1 of them.
    int drawnSegments() {
        int n = 0;
        for (SpriteRenderer* s : page().segments) n += s->gameObject().activeSelf();
        return n;
    }
};

TEST_F(PlayerPageTest, OpensByTapsFromTheMainMenuAndTheOptionsPageAndClosesWithBack) {
    h().advance(0.5f);
    tap("playerPageButton");
    ASSERT_TRUE(page().showing());
    EXPECT_EQ(page().tab(), PlayerPage::Tab::Rank);
    tap("tab1");
    EXPECT_EQ(page().tab(), PlayerPage::Tab::Dailies);
    EXPECT_EQ(page().monthTitle->text, "December 2026");
    tap("previousMonth");
    EXPECT_EQ(page().monthTitle->text, "November 2026");
    tap("nextMonth");
    EXPECT_FALSE(h().scene().find("nextMonth")->activeSelf()) << "no month after this one";
    tap("tab2");
    EXPECT_EQ(page().tab(), PlayerPage::Tab::Records);
    tap("playerPageBack");
    EXPECT_FALSE(page().showing());

    scene->mainMenu->goToOptions();
    h().advance(1.0f);
    tap("optionsPlayerPageButton");
    ASSERT_TRUE(page().showing());
    h().pressKey(KeyEscape);
    h().advance(0.2f);
    EXPECT_FALSE(page().showing());
    // Checked after two openings, one closed by the back button and one by the back key, so a
    // request kept by either way out would show here.
    EXPECT_EQ(rate.open, 0) << "the page gives back the frame rate it asked for";
}

TEST_F(PlayerPageTest, DrawsThePlayersMonthsFromTheStore) {
    fillProgress(*save, page().pageTime());
    page().show();
    h().step();
    EXPECT_NE(page().rankSummary->text.find(std::to_string(save->GetInt("playerRank", 0))), std::string::npos);
    // The last 30 days hold 60 of the 200 games (one every half day), a segment between two.
    EXPECT_EQ(page().chartNote->text, "60 ranked games in the last 30 days");
    EXPECT_EQ(drawnSegments(), 59);
    ASSERT_TRUE(page().bestMarker->activeSelf());
    const Vec2 best = page().bestMarker->transform().localPosition;
    EXPECT_GE(best.x, -1.61f);
    EXPECT_LE(best.x, 2.01f);
    page().setSpan(RankSpan::AllTime);
    EXPECT_EQ(page().chartNote->text, "200 ranked games kept");
    // More games than the chart has points are thinned out: 151 points leave 150 gaps, however
    // many games are kept.
    EXPECT_EQ(drawnSegments(), PlayerPage::kChartSegments) << "200 games drawn as 151 points";
    EXPECT_EQ(page().rankLabels[2]->text,
              std::to_string(rankChart(save->contents(), RankSpan::AllTime, page().pageTime()).high));

    page().showTab(PlayerPage::Tab::Dailies);
    const MonthGrid dec = dailyMonth(save->contents(), 2026, 12, clock.now());
    // The grid starts on a fixed weekday, so the first of the month sits at the index of its
    // weekday and day d at that index plus d - 1. The 22nd, today, is therefore 21 cells further
    // on.
    const PlayerPage::Cell& first = page().days[static_cast<std::size_t>(dec.firstWeekday)];
    EXPECT_EQ(first.top->text, "1");
    const DayCell& today = dec.days[21];
    ASSERT_EQ(today.mark, Mark::Won);
    const PlayerPage::Cell& todayCell = page().days[static_cast<std::size_t>(dec.firstWeekday + 21)];
    EXPECT_EQ(todayCell.bottom->text, std::to_string(today.moves));
    EXPECT_TRUE(todayCell.ring->activeSelf());
    // Tomorrow's cell must stay empty.
    EXPECT_FALSE(page().days[static_cast<std::size_t>(dec.firstWeekday + 22)].bottom->text.size());
    EXPECT_NE(page().dailyStreakLine->text.find(std::to_string(save->GetInt("dailyStreak", 0))), std::string::npos);
    // The last week cell is the current week even though the save holds no result for it; 22
    // December 2026 lies in ISO week 52.
    EXPECT_EQ(page().weeks.back().top->text, "W52");

    page().showTab(PlayerPage::Tab::Records);
    EXPECT_NE(page().modeLines[0]->text.find("200 games"), std::string::npos) << page().modeLines[0]->text;
    EXPECT_NE(page().modeLines[0]->text.find("best rank " + std::to_string(save->GetInt("highscoreSpread", 0))),
              std::string::npos);
    EXPECT_NE(page().modeLines[0]->text.find("played 14h 26m"), std::string::npos) << page().modeLines[0]->text;
    EXPECT_NE(page().modeLines[4]->text.find("drawn 1"), std::string::npos);
}

// A save from before the histories: the chart waits for the next game, the calendar shows the
// days the streak counted, the records what the streaks and bests kept.
TEST_F(PlayerPageTest, AnOlderSaveShowsWhatCanBeDerivedAndTheNextGameStartsTheChart) {
    save->SetInt("playerRank", 31);
    save->SetInt("highscoreSpread", 40);
    save->SetInt("dailyStreak", 3);
    // The last win is yesterday by the test clock, so a streak of 3 covers the 19th, 20th and 21st
    // and leaves the 18th blank. Those days get a tick instead of a number, since no move counts
    // were kept for them.
    save->SetInt("dailyStreakLastWin", 20261221);
    save->SetInt("dailyTotalStreakWins", 12);
    save->SetInt("bestDailyEver", 19);
    page().show();
    h().step();
    EXPECT_EQ(page().chartNote->text, "The chart starts with your next ranked game.");
    EXPECT_EQ(drawnSegments(), 0);
    page().showTab(PlayerPage::Tab::Dailies);
    const int first = dailyMonth(save->contents(), 2026, 12, clock.now()).firstWeekday;
    for (int day : {19, 20, 21}) EXPECT_EQ(page().days[static_cast<std::size_t>(first + day - 1)].bottom->text, "√");
    EXPECT_EQ(page().days[static_cast<std::size_t>(first + 18 - 1)].bottom->text, "");
    page().showTab(PlayerPage::Tab::Records);
    // No win or loss counters are set, so the 12 games come from the streak wins alone.
    EXPECT_NE(page().modeLines[1]->text.find("12 games · 12 won"), std::string::npos) << page().modeLines[1]->text;
    EXPECT_NE(page().modeLines[1]->text.find("fewest moves 19"), std::string::npos);
    page().hide();

    startMode("ranked");
    board()._abstractBoard.currentGameProxToSpread = 0;
    board().handleGameOver(2);
    scene->gameOver->hide();
    page().show();
    h().step();
    // One game now gives the chart its first point, and the note uses the singular.
    EXPECT_EQ(page().chartNote->text, "1 ranked game in the last 30 days");
}

class PlayerPageScreenshots : public PlayerPageTest {
  protected:
    // An unset or empty variable falls back to a folder in the test's data directory.
    std::filesystem::path out() {
        const char* env = std::getenv("ASKEW_SCREENSHOT_DIR");
        std::filesystem::path d = env && *env ? std::filesystem::path(env) : dataDir / "shots";
        std::filesystem::create_directories(d);
        return d;
    }
};

TEST_F(PlayerPageScreenshots, EverySectionAtTheWindowShapesPeopleUse) {
    for (Vec2 px : {Vec2{360, 640}, Vec2{390, 844}, Vec2{844, 390}, Vec2{900, 600}, Vec2{1280, 800}}) {
        const std::string size = std::to_string(static_cast<int>(px.x)) + "x" + std::to_string(static_cast<int>(px.y));
        SCOPED_TRACE(size);
        // The window shape has to be set before the scene is built, and the save filled before the
        // page is shown.
        screen = px;
        build();
        fillProgress(*save, page().pageTime());
        h().advance(0.5f);
        page().show();
        const std::pair<PlayerPage::Tab, const char*> tabs[] = {
            {PlayerPage::Tab::Rank, "rank"}, {PlayerPage::Tab::Dailies, "dailies"}, {PlayerPage::Tab::Records, "records"}};
        for (const auto& [tab, name] : tabs) {
            page().showTab(tab);
            h().advance(0.2f);
            // Section and size are both in the name, so the fifteen pictures do not overwrite one
            // another.
            const std::filesystem::path file = out() / ("player-page-" + std::string(name) + "-" + size + ".png");
            // Stops here on failure, because asking for the size of a missing file would throw.
            // The size check only catches a nearly empty picture; the layout is left for people to
            // judge.
            ASSERT_TRUE(h().screenshot(file));
            EXPECT_GT(std::filesystem::file_size(file), 1000u);
        }
    }
}

}  // namespace
}  // namespace askew::testing
