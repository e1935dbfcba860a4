// Play without a mouse: Tab walks the controls of each screen with a ring round the one in
// focus and Enter presses it; the arrows move a square cursor over the board where Enter or
// Space picks up and puts down; Escape drops a pick before it means back.

#include <algorithm>

#include "shell/keyboard_play.h"
#include "shell/main_menu.h"
#include "shell/screens/achievements_panel.h"
#include "shell/tutorial_manager.h"
#include "tests/shell/shell_fixture.h"
#include "ui/keyboard_focus.h"

namespace askew::testing {
namespace {

class RecordingSignIn : public SignInService {
  public:
    std::vector<std::string> calls;
    void InitializeAsync(bool, std::function<void()> done) override { done(); }
    bool isSignedIn() const override { return false; }
    void signIn() override { calls.push_back("signIn"); }
    void showLeaderboards() override { calls.push_back("showLeaderboards"); }
    std::string statusLine() const override { return "Offline"; }
};

class KeyboardTest : public OwnServicesFixture {
  protected:
    void configure(GameSceneOptions& o) override {
        OwnServicesFixture::configure(o);
        o.mainMenu = GameSceneOptions::MainMenu::Shown;
        o.shell.signIn = &signIn;
    }
    void SetUp() override {
        OwnServicesFixture::SetUp();
        save->SetBool("firstLaunch", true);  // no quiz unless a test asks for it
        h().advance(0.5f);
        ASSERT_TRUE(scene->mainMenu->showing);
    }

    KeyboardNavigator& nav() { return *scene->keyboard; }
    const BoardKeyboardGrid& grid() { return *static_cast<const BoardKeyboardGrid*>(nav().grid); }
    std::string focusName() { return nav().focused() ? nav().focused()->name : ""; }
    std::vector<std::string> walkable() {
        std::vector<std::string> out;
        for (GameObject* o : nav().controls()) out.push_back(o->name);
        return out;
    }
    bool walkableHas(const std::string& name) {
        auto all = walkable();
        return std::find(all.begin(), all.end(), name) != all.end();
    }

    // Tab until `name` has the focus; false when a whole round does not reach it.
    bool tabTo(const std::string& name) {
        const std::size_t round = nav().controls().size() + 1;
        for (std::size_t i = 0; i <= round; ++i) {
            if (focusName() == name) return true;
            h().pressKey(KeyTab);
        }
        return focusName() == name;
    }
    void shiftTab() {
        h().scene().input().keyPress(KeyShift);
        h().pressKey(KeyTab);
        h().scene().input().keyRelease(KeyShift);
        h().step();
    }
    bool pressByKeys(const std::string& name) {
        if (!tabTo(name)) return false;
        h().pressKey(KeyReturn);
        return true;
    }

    // The arrows from wherever the cursor is to the square named.
    void cursorTo(const std::string& square) {
        if (!nav().cursorShown()) h().pressKey(KeyUp);  // the first arrow shows it
        for (int r = 0; r < 8; ++r) {
            for (int c = 0; c < 8; ++c) {
                if (grid().squareAt(c, r)->uniqueName != square) continue;
                while (nav().cursorColumn() < c) h().pressKey(KeyRight);
                while (nav().cursorColumn() > c) h().pressKey(KeyLeft);
                while (nav().cursorRow() < r) h().pressKey(KeyDown);
                while (nav().cursorRow() > r) h().pressKey(KeyUp);
                return;
            }
        }
        ADD_FAILURE() << "no cell shows " << square;
    }
    std::string cursorSquare() {
        return grid().squareAt(nav().cursorColumn(), nav().cursorRow())->uniqueName;
    }
    void startRankedByKeys() {
        ASSERT_TRUE(pressByKeys("rankedModeButton")) << ::testing::PrintToString(walkable());
        h().advance(1.5f);
        ASSERT_FALSE(scene->mainMenu->showing);
        ASSERT_EQ(board().modeNameText(), "ranked");
        board().engine().paused2 = true;  // the engine's reply would race the assertions
    }
    cgMove firstMove() {
        MoveList moves = board()._abstractBoard.findStrictLegalMoves(true);
        EXPECT_FALSE(moves.empty());
        return moves.empty() ? cgMove{} : moves[0];
    }

    RecordingSignIn signIn;
};

// Each screen of the main menu opens by keys, its own controls are what Tab walks, and it
// closes by keys.
TEST_F(KeyboardTest, MenuScreensOpenWalkAndCloseByKeys) {
    struct Row {
        const char* button;
        std::function<bool()> open;
        std::vector<const char*> walked;  // some of the controls Tab reaches there
        const char* closeButton;          // none: Escape closes it
    };
    MainMenuObject& mm = *scene->mainMenu;
    AchievementsPanel* achievements = scene->achievementsPanel;
    ASSERT_NE(achievements, nullptr);
    const Row rows[] = {
        {"optionsMenuButton", [&] { return mm.optionsRaised(); },
         {"paletteButton", "optionsBackButton"}, "optionsBackButton"},
        {"achievementsButton", [&] { return achievements->showing(); }, {}, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.button);
        ASSERT_TRUE(pressByKeys(r.button)) << ::testing::PrintToString(walkable());
        h().advance(1.0f);
        ASSERT_TRUE(r.open());
        EXPECT_FALSE(walkableHas("rankedModeButton")) << "the menu beneath is out of reach";
        EXPECT_FALSE(walkableHas("optionsBacking"));
        for (const char* name : r.walked) EXPECT_TRUE(tabTo(name)) << name;
        if (r.closeButton) {
            ASSERT_TRUE(pressByKeys(r.closeButton));
        } else {
            h().pressKey(KeyEscape);
        }
        h().advance(1.0f);
        EXPECT_FALSE(r.open());
        EXPECT_TRUE(walkableHas("rankedModeButton"));
    }
    // Offline, the leaderboards button asks for a sign-in, as a tap does.
    ASSERT_TRUE(pressByKeys("leaderboardsButton"));
    EXPECT_EQ(signIn.calls, std::vector<std::string>{"signIn"});
}

// What the page's screen-reader mode lists: each control by its label, bullet and markup
// left out, or by its name in words where it shows no text.
TEST_F(KeyboardTest, ControlsAreListedByWhatTheySay) {
    GameObject& ranked = *h().scene().find("rankedModeButton");
    EXPECT_EQ(KeyboardNavigator::labelOf(ranked), "ranked");
    GameObject& bare = h().scene().create("optionsBackButton");
    EXPECT_EQ(KeyboardNavigator::labelOf(bare), "options back button");
    const std::string labels = nav().controlLabels();
    EXPECT_NE(labels.find("ranked\n"), std::string::npos) << labels;
    EXPECT_EQ(labels.find('<'), std::string::npos) << labels;
    EXPECT_EQ(labels.find("\u2022"), std::string::npos) << labels;

    // A control pressed by its place in the list is tapped, as a finger would.
    const std::vector<GameObject*> list = nav().controls();
    const auto at = std::find(list.begin(), list.end(), h().scene().find("optionsMenuButton"));
    ASSERT_NE(at, list.end());
    EXPECT_TRUE(nav().pressControl(static_cast<std::size_t>(at - list.begin())));
    EXPECT_FALSE(nav().pressControl(list.size()));
    h().step();
    h().advance(1.0f);
    EXPECT_TRUE(scene->mainMenu->optionsRaised());
}

TEST_F(KeyboardTest, TabAndShiftTabWalkInReadingOrderWithTheRingRoundTheFocus) {
    const std::vector<GameObject*> order = nav().controls();
    ASSERT_GE(order.size(), 4u);
    EXPECT_FALSE(walkableHas("mainMenuBacking")) << "a backing that only stops touches";
    for (std::size_t i = 1; i < order.size(); ++i) {
        // Rows from the top: nothing later stands clearly above what came before.
        EXPECT_LE(order[i]->transform().position().y, order[i - 1]->transform().position().y + 0.3f)
            << order[i]->name << " after " << order[i - 1]->name;
    }
    h().pressKey(KeyTab);
    EXPECT_EQ(nav().focused(), order[0]);
    h().pressKey(KeyTab);
    h().pressKey(KeyTab);
    EXPECT_EQ(nav().focused(), order[2]);
    shiftTab();
    EXPECT_EQ(nav().focused(), order[1]);

    // The ring's bars lie just outside the control's touch area, on all four sides.
    GameObject& ring = *nav().focusRing();
    ASSERT_TRUE(ring.activeInHierarchy());
    const BoxCollider& c = *order[1]->get<BoxCollider>();
    const Vec2 centre = order[1]->transform().worldMatrix().apply(c.offset);
    const Vec2 scale = order[1]->transform().worldMatrix().applyVector({1, 1});
    const Vec2 half{std::fabs(c.size.x * scale.x) / 2, std::fabs(c.size.y * scale.y) / 2};
    const Vec2 top = ring.children()[0]->transform().position();
    const Vec2 right = ring.children()[3]->transform().position();
    EXPECT_NEAR(top.x, centre.x, 1e-3f);
    EXPECT_GT(top.y, centre.y + half.y);
    EXPECT_LT(top.y, centre.y + half.y + 0.1f);
    EXPECT_GT(right.x, centre.x + half.x);
    EXPECT_LT(right.x, centre.x + half.x + 0.1f);

    // From the first, Shift+Tab wraps round to the last.
    shiftTab();
    shiftTab();
    EXPECT_EQ(nav().focused(), order.back());
}

TEST_F(KeyboardTest, ARankedGameStartedAndAMovePlayedByKeysAlone) {
    startRankedByKeys();
    h().pressKey(KeyUp);
    ASSERT_TRUE(nav().cursorShown());
    EXPECT_EQ(codeOn(cursorSquare()), King) << "the cursor starts on one's own king";
    GameObject& cursor = *nav().cursorRing();
    ASSERT_TRUE(cursor.activeInHierarchy());
    EXPECT_LT((cursor.transform().position() - at(cursorSquare())).length(), 1e-3f);

    const cgMove m = firstMove();
    cursorTo(numToPlace(m.from));
    h().pressKey(KeyReturn);
    EXPECT_EQ(board()._downPiece, pieceOn(numToPlace(m.from)));
    EXPECT_TRUE(board().tapMoving) << "picked up, waiting for a square";
    cursorTo(numToPlace(m.to));
    h().pressKey(KeySpace);
    ASSERT_EQ(board()._abstractBoard.moves.size(), 1u);
    EXPECT_EQ(board()._abstractBoard.moves[0].from, m.from);
    EXPECT_EQ(board()._abstractBoard.moves[0].to, m.to);
    EXPECT_EQ(board()._downPiece, nullptr);
}

// Keys that come faster than frames (a slow frame, a script) are all played: the pick-up,
// the arrows and the put-down pressed within one frame make the move.
TEST_F(KeyboardTest, KeysPressedWithinOneFrameAreAllPlayed) {
    startRankedByKeys();
    const cgMove m = firstMove();
    cursorTo(numToPlace(m.from));
    int column = -1, row = -1;
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            if (grid().squareAt(c, r)->uniqueName == numToPlace(m.to)) column = c, row = r;
    ASSERT_GE(column, 0);
    Input& in = h().scene().input();
    auto tap = [&in](int key) {
        in.keyPress(key);
        in.keyRelease(key);
    };
    tap(KeyReturn);
    for (int c = nav().cursorColumn(); c != column; c += c < column ? 1 : -1) tap(c < column ? KeyRight : KeyLeft);
    for (int r = nav().cursorRow(); r != row; r += r < row ? 1 : -1) tap(r < row ? KeyDown : KeyUp);
    tap(KeySpace);
    for (int f = 0; f < 4; ++f) h().step();
    ASSERT_EQ(board()._abstractBoard.moves.size(), 1u) << "the put-down was lost";
    EXPECT_EQ(board()._abstractBoard.moves[0].from, m.from);
    EXPECT_EQ(board()._abstractBoard.moves[0].to, m.to);
}

TEST_F(KeyboardTest, EscapeDropsAPickFirstAndThenOpensTheMenuWhoseButtonsTabWalks) {
    startRankedByKeys();
    const cgMove m = firstMove();
    cursorTo(numToPlace(m.from));
    h().pressKey(KeySpace);
    ASSERT_TRUE(board().tapMoving);

    h().pressKey(KeyEscape);
    EXPECT_FALSE(board().tapMoving);
    EXPECT_EQ(board()._downPiece, nullptr);
    EXPECT_FALSE(scene->menu->showing()) << "the Escape was the pick's";
    EXPECT_EQ(quits, 0);

    h().pressKey(KeyEscape);
    ASSERT_TRUE(scene->menu->showing());
    EXPECT_FALSE(nav().grid->takesKeys()) << "the menu covers the board";
    EXPECT_FALSE(nav().cursorRing()->activeInHierarchy());
    EXPECT_FALSE(walkableHas("suggestButton")) << ::testing::PrintToString(walkable());
    const std::string before = cursorSquare();
    h().pressKey(KeyLeft);
    EXPECT_EQ(cursorSquare(), before);

    ASSERT_TRUE(pressByKeys("resumeButton")) << ::testing::PrintToString(walkable());
    EXPECT_FALSE(scene->menu->showing());
    EXPECT_TRUE(nav().grid->takesKeys());
    EXPECT_EQ(board()._abstractBoard.moves.size(), 0u);
}

// The cursor follows the board as seen: on a turned board its top-left cell is h1.
TEST_F(KeyboardTest, TheCursorMovesOverTheBoardAsSeen) {
    startRankedByKeys();
    struct Row {
        bool flip;
        const char* topLeft;
        const char* bottomRight;
    };
    for (const Row& r : {Row{false, "a8", "h1"}, Row{true, "h1", "a8"}}) {
        SCOPED_TRACE(r.flip);
        if (r.flip) board().FlipBoard();
        h().advance(1.5f);
        EXPECT_EQ(grid().squareAt(0, 0)->uniqueName, r.topLeft);
        EXPECT_EQ(grid().squareAt(7, 7)->uniqueName, r.bottomRight);
        for (int i = 0; i < 9; ++i) h().pressKey(KeyUp);
        for (int i = 0; i < 9; ++i) h().pressKey(KeyLeft);
        EXPECT_EQ(cursorSquare(), r.topLeft) << "the arrows stop at the edge";
    }
}

// A surrendered game's panel and its next-game button, all by keys.
TEST_F(KeyboardTest, SurrenderAndTheNextGameByKeys) {
    startRankedByKeys();
    h().pressKey(KeyEscape);
    ASSERT_TRUE(scene->menu->showing());
    ASSERT_TRUE(pressByKeys("surrenderButton")) << ::testing::PrintToString(walkable());
    h().pressKey(KeyReturn);  // the confirming second press
    h().advance(4.0f);
    ASSERT_TRUE(scene->gameOver->showing) << ::testing::PrintToString(walkable());
    // Enter on the panel hurries its lines, as a tap does, until the button takes presses.
    for (int i = 0; i < 8 && !walkableHas("nextGameButton"); ++i) {
        ASSERT_TRUE(pressByKeys("advance")) << ::testing::PrintToString(walkable());
        h().advance(0.5f);
    }
    ASSERT_TRUE(pressByKeys("nextGameButton")) << ::testing::PrintToString(walkable());
    h().advance(1.5f);
    EXPECT_FALSE(scene->gameOver->showing);
    EXPECT_TRUE(board()._abstractBoard.moves.empty()) << "a new board";
}

TEST_F(KeyboardTest, TheFirstLaunchQuizAnsweredByKeys) {
    TutorialManager& tm = *scene->tutorials;
    save->SetBool("firstLaunch", false);
    tm.beginFirstLaunch();
    h().advance(2.5f);
    ASSERT_TRUE(tm.quizShowing());
    ASSERT_TRUE(pressByKeys("goodAtChess")) << ::testing::PrintToString(walkable());
    h().advance(1.2f);
    for (GameObject* page : tm.goodAtChess) {
        ASSERT_TRUE(pressByKeys(page->name)) << ::testing::PrintToString(walkable());
        h().advance(1.2f);
    }
    h().advance(1.0f);
    EXPECT_FALSE(tm.quizShowing());
    EXPECT_EQ(board().modeNameText(), "ranked");
}

}  // namespace
}  // namespace askew::testing
