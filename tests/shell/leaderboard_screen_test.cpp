// The leaderboard screen of the daily and weekly boards, offline: local pages, ranks, day
// stepping, the engine paused while it shows, and a picture of it.

#include <cstdlib>

#include "persistence/settings_store.h"
#include "progression/my_random.h"
#include "services/gamecenter_handler.h"
#include "shell/screens/game_leaderboard.h"
#include "shell/screens/server_contact_idle.h"
#include "tests/shell/shell_fixture.h"

namespace askew::testing {
namespace {

// Runs the leaderboard screen with no server behind it: the fixture hands the scene a
// GamecenterHandler built over a local score list, so the scores a test submits to that list are
// the ones the screen pages through. The paging tests submit scores under a mode and seed, start
// that mode, open the screen from the board and then advance time before they read the columns.
// The rank column is checked without a scene, and the contact indicator is driven directly.
class LeaderboardScreen : public ShellFixture {
  protected:
    void configure(GameSceneOptions& o) override {
        ShellFixture::configure(o);
        // The time source is a callback, so the handler asks for scene time at each call instead
        // of keeping a value from now. The fixture owns the handler; the options get only a raw
        // pointer.
        handler = std::make_unique<GamecenterHandler>(
            lists, nullptr, [this] { return static_cast<double>(h().scene().time().now); });
        o.gamecenter = handler.get();
        o.services.leaderboards = nullptr;  // the screen itself
    }
    GameLeaderboardObject& screenObject() {
        auto* s = h().scene().find("GameLeaderboard")->get<GameLeaderboardObject>();
        return *s;
    }
    // Scores are filed under this seed as text. Offset 0 is the current day of the fixture's
    // clock, the day the screen opens on.
    std::string today() const { return std::to_string(MyRandom(clock).getDailySeed(0)); }

    // Declaration order counts: lists is built from store, and handler, declared last, is
    // destroyed before the lists it was given.
    ObscuredSettingsStore store{std::nullopt, LocalHighscoreListManager::kObscuredStoreKey};
    LocalHighscoreListManager lists{store, LocalHighscoreListManager::gameConfigs(), nullptr};
    std::unique_ptr<GamecenterHandler> handler;
};

// What a column shows, without the blank lines that line it up with the ranks.
std::string shown(const TextRenderer* t) {
    std::string s = t->text;
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
}

// Counts separators plus one, so a trailing newline would add a line; callers trim with shown()
// first.
int lineCount(const std::string& text) {
    if (text.empty()) return 0;
    return 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

TEST_F(LeaderboardScreen, ScoresControlShowsLocalPagesWhileTheEnginePauses) {
    build();
    // Eleven scores, 20 to 30, and the user's 24 make twelve entries, lowest first: ten on the
    // first page, then 29 and 30 on the second.
    for (int i = 0; i < 11; ++i)
        lists.submitScore(20 + i, "player" + std::to_string(i), "daily", today(), "ios");
    lists.submitScore(24, CURRENT_LOCAL_USER, "daily", today(), "");
    startMode("daily");
    board().showScores();
    GameLeaderboardObject& s = screenObject();
    ASSERT_TRUE(s.showing());
    EXPECT_TRUE(board().engine().paused.load());
    EXPECT_NE(s.title->text.find(" // offline"), std::string::npos);
    h().advance(0.6f);  // the hand-off waits half a second
    EXPECT_EQ(lineCount(shown(s.names)), 10);
    EXPECT_NE(s.names->text.find("<#A7DBDB>You</color>"), std::string::npos);
    EXPECT_TRUE(handler->morePages);
    EXPECT_TRUE(s.nextPageButton->activeSelf());
    EXPECT_FALSE(s.prevPageButton->activeSelf());
    EXPECT_EQ(s.ranks->text, rankColumn(0));

    // An unset or an empty variable both fall back to the data directory.
    const char* dir = std::getenv("ASKEW_SCREENSHOT_DIR");
    const std::filesystem::path shots = dir && *dir ? std::filesystem::path(dir) : dataDir;
    ASSERT_TRUE(h().screenshot(shots / "leaderboard-daily.png"));

    s.nextPage();
    h().advance(0.6f);
    EXPECT_EQ(shown(s.names), "player9\nplayer10");
    EXPECT_EQ(shown(s.scores), "29\n30");
    EXPECT_TRUE(s.prevPageButton->activeSelf());
    EXPECT_EQ(s.ranks->text.substr(0, std::string("<#00000022>0</color>11\n").size()),
              "<#00000022>0</color>11\n");

    // Eight steps back stop at 7, and nine forward from there stop at 0, so both ends clamp.
    // Scores exist only for today, hence the empty older day.
    for (int i = 0; i < 8; ++i) s.prevDay();
    EXPECT_EQ(s.seedBack, 7);
    h().advance(0.6f);
    EXPECT_EQ(shown(s.names), "no scores");
    for (int i = 0; i < 9; ++i) s.nextDay();
    EXPECT_EQ(s.seedBack, 0);

    s.hide();
    EXPECT_FALSE(s.showing());
    EXPECT_FALSE(board().engine().paused.load());
}

// Lists that fill their pages exactly: the last page offers no "next" onto an empty one.
TEST_F(LeaderboardScreen, AListOfWholePagesOffersNoNextFromItsLastPage) {
    build();
    struct Case {
        const char* mode;
        std::string seed;
        int scores;
    };
    const MyRandom calendar(clock);
    const Case cases[] = {{"daily", std::to_string(calendar.getDailySeed(0)), 10},
                          {"weekly", std::to_string(calendar.getWeeklySeed(0)), 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " with " + std::to_string(c.scores) + " scores");
        for (int i = 0; i < c.scores; ++i)
            lists.submitScore(20 + i, "player" + std::to_string(i), c.mode, c.seed, "ios");
        startMode(c.mode);
        board().showScores();
        GameLeaderboardObject& s = screenObject();
        const int pages = c.scores / GameLeaderboardObject::kPageSize;
        for (int page = 0; page < pages; ++page) {
            // showScores() already opened page 0, so only later pages need the button.
            if (page > 0) s.nextPage();
            h().advance(0.6f);
            EXPECT_EQ(s.curPage, page);
            EXPECT_EQ(lineCount(shown(s.names)), GameLeaderboardObject::kPageSize) << "page " << page;
            // With 10 scores page 0 is the last and offers no next; with 20, page 0 offers it and
            // page 1 does not.
            EXPECT_EQ(s.nextPageButton->activeSelf(), page + 1 < pages) << "page " << page;
        }
        s.hide();
    }
}

TEST(RankColumn, PadsWithFaintZerosToThreeDigits) {
    const std::string first = rankColumn(0);
    EXPECT_EQ(first.substr(0, first.find('\n') + 1), "<#00000022>00</color>1\n");
    EXPECT_NE(first.find("<#00000022>0</color>10\n"), std::string::npos);
    // Page index 9 holds ranks 91 to 100. 100 needs no padding, yet its faint tag pair is still
    // written, empty.
    const std::string last = rankColumn(9);
    EXPECT_EQ(last.substr(last.rfind("<#")), "<#00000022></color>100\n");
    EXPECT_EQ(std::count(last.begin(), last.end(), '\n'), 10);
}

TEST_F(LeaderboardScreen, IndicatorCountsPeriodsWithEveryTurn) {
    GameLeaderboardObject& s = screenObject();
    ServerContactIdle& idle = *s.idler;
    s.stuff->setActive(true);
    idle.show(false);
    std::vector<std::string> texts{idle.text->text};
    // The extra 0.05 s keeps the samples off the boundary between turn and pause; each later step
    // is one whole cycle, so that offset holds.
    h().advance(ServerContactIdle::kTurnSeconds + 0.05f);
    for (int turn = 0; turn < 4; ++turn) {
        h().advance(ServerContactIdle::kPauseSeconds + ServerContactIdle::kTurnSeconds);
        texts.push_back(idle.text->text);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"Contacting Server", "Contacting Server.",
                                               "Contacting Server..", "Contacting Server...",
                                               "Contacting Server"}));
    idle.hide();
    EXPECT_FALSE(idle.showing());
    EXPECT_FALSE(idle.content->activeSelf());
}

}  // namespace
}  // namespace askew::testing
