// The main menu: each mode starts from it, the options page rises and falls, the back key's
// three ways, and the once-per-install weekly streak repair.

#include "persistence/settings_store.h"
#include "progression/my_random.h"
#include "ui/audio_manager.h"
#include "ui/zbutton.h"
#include "shell/main_menu.h"
#include "shell/widgets.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/log_capture.h"

namespace askew::testing {
namespace {

// Records what the menu asks of sign-in.
class RecordingSignIn : public SignInService {
  public:
    // Tests set this directly to choose the signed-in or signed-out branch; signIn() only records
    // the call and leaves it unchanged.
    bool signedIn = false;
    std::vector<std::string> calls;
    // Completes at once, inside the call, so no test has to wait for sign-in to initialise.
    void InitializeAsync(bool, std::function<void()> done) override { done(); }
    bool isSignedIn() const override { return signedIn; }
    void signIn() override { calls.push_back("signIn"); }
    void showLeaderboards() override { calls.push_back("showLeaderboards"); }
    std::string statusLine() const override { return signedIn ? "Signed in as Ada" : "Offline"; }
};

class MainMenuTest : public ShellFixture {
  protected:
    // The base options go in first, so the ones set here stand. Fixtures derived from this one
    // follow the same order.
    void configure(GameSceneOptions& o) override {
        ShellFixture::configure(o);
        o.mainMenu = GameSceneOptions::MainMenu::Shown;
        o.shell.signIn = &signIn;
    }
    RecordingSignIn signIn;
    // Two frames pass before a test body runs. The fatal assertion stops the body from running at
    // all if the menu did not come up.
    void SetUp() override {
        ShellFixture::SetUp();
        h().step();
        h().step();
        ASSERT_TRUE(mainMenu().showing);
    }
    MainMenuObject& mainMenu() { return *scene->mainMenu; }
    GameObject& object(const std::string& name) {
        GameObject* o = h().scene().find(name);
        EXPECT_NE(o, nullptr) << name;
        return *o;
    }
};

TEST_F(MainMenuTest, EachModeButtonStartsItsModeAndHidesTheMenu) {
    const auto look = [this](const char* mode) {
        return object(std::string(mode) + "ModeButton").get<SpriteRenderer>()->color;
    };
    // Taken before any tap, and from one button only: the loop below holds all five buttons to
    // this same colour.
    const Color up = look("ranked");
    for (const char* mode : {"ranked", "daily", "weekly", "freeplay", "versus"}) {
        SCOPED_TRACE(mode);
        // SetUp leaves the menu showing for the first mode; after that, each mode start has hidden
        // it and it must be shown again.
        if (!mainMenu().showing) mainMenu().show();
        h().step();
        // Back from the last mode, no button keeps its pressed look.
        for (const char* m : {"ranked", "daily", "weekly", "freeplay", "versus"})
            EXPECT_EQ(look(m), up) << m;
        // Counted while the menu is up, so an equal count after the tap shows that starting a mode
        // neither adds a request nor releases one the menu had held.
        const int open = rate.open;
        ASSERT_TRUE(h().tapObject(object(std::string(mode) + "ModeButton")));
        EXPECT_EQ(board().modeNameText(), mode);
        EXPECT_FALSE(mainMenu().showing);
        EXPECT_FALSE(mainMenu().stuff->activeSelf());
        EXPECT_EQ(rate.open, open) << "a shown menu holds no high request";
    }
}

TEST_F(MainMenuTest, OptionsPageRisesAfterTheStripAndFallsOutOfReach) {
    GameObject& page = *mainMenu().optionsMenu;
    ASSERT_FALSE(page.activeSelf());
    ASSERT_TRUE(h().tapObject(object("optionsMenuButton")));
    EXPECT_TRUE(page.activeSelf());
    EXPECT_FALSE(mainMenu().buttonSlider->isVisible);
    // The page waits for the strip: hideTime / 3 + hideDelay per strip button.
    const ButtonSlider& strip = *mainMenu().buttonSlider;
    // Worked out from the strip's own timings and button count, so the test follows a change to
    // any of them.
    const float wait =
        strip.hideTime / 3 + strip.hideDelay * static_cast<float>(strip.slidableButtons.size());
    // 0.05 s before the wait ends the page must still be at its lowered height; the next 0.3 s
    // carries it 0.25 s past the wait, by when the rise must be complete.
    h().advance(wait - 0.05f);
    EXPECT_FLOAT_EQ(page.transform().localPosition.y, MainMenuObject::kOptionsLowered);
    h().advance(0.3f);
    EXPECT_FLOAT_EQ(page.transform().localPosition.y, 0.f);

    ASSERT_TRUE(h().tapObject(object("optionsBackButton")));
    h().advance(0.3f);
    EXPECT_FALSE(page.activeSelf()) << "a lowered page catches no touches";
    EXPECT_FLOAT_EQ(page.transform().localPosition.y, MainMenuObject::kOptionsLowered);
    // The strip comes back after the page has fallen. The request count is read only once both
    // have had time to finish, since a moving menu may hold one.
    h().advance(1.0f);
    EXPECT_TRUE(mainMenu().buttonSlider->isVisible);
    EXPECT_EQ(rate.open, 0) << "a still menu holds no request";
}

TEST_F(MainMenuTest, TogglesOnTheOptionsPageDriveTheBoard) {
    // Face mode revealed (as ten taps on the title do), on a device that can vibrate.
    board().faceModeButton->setActive(true);
    h().device().vibrator = true;
    mainMenu().goToOptions();
    // Gives the strip time to leave and the page time to rise, so the taps below meet the buttons
    // at rest.
    h().advance(1.0f);
    ASSERT_TRUE(board().faceModeButton->activeInHierarchy()) << "on the options page";
    ASSERT_TRUE(h().tapObject(*board().faceModeButton));
    EXPECT_EQ(board().faceModeButtonText->text, "• Face Mode (on)");
    ASSERT_TRUE(board().hapticsButton->activeInHierarchy()) << "shown where it can vibrate";
    ASSERT_TRUE(h().tapObject(*board().hapticsButton));
    EXPECT_EQ(board().hapticsButtonText->text, "Haptic Feedback (a lot)");
}

TEST_F(MainMenuTest, ThePaletteButtonNamesThePaletteShown) {
    mainMenu().goToOptions();
    h().advance(1.0f);
    GameObject& button = object("paletteButton");
    // Reads the text through the button at each call, so the same lambda gives the label before
    // and after the tap.
    const auto label = [&button] { return button.get<ZButton>()->text->text; };
    EXPECT_EQ(label(), "• colours: parchment");
    ASSERT_TRUE(h().tapObject(button));
    EXPECT_EQ(label(), "• colours: mint");
}

TEST_F(MainMenuTest, VolumeKnobSetsAndKeepsTheVolume) {
    MemorySettingsStore settings;
    // The test adds its own AudioManager over an in-memory store, so what the knob saves can be
    // read back directly.
    auto& sound = h().scene().create("sound").add<AudioManager>();
    sound.settings = &settings;
    h().step();
    mainMenu().goToOptions();
    h().advance(1.0f);
    GameObject& knob = object("volume");
    GameObject& bar = object("volumeBar");
    const Vec2 from = knob.transform().position();
    // The bar reaches 5 × 0.3 = 1.5 units either side of its centre, which makes it 3 units long
    // from this left end.
    const float left = bar.transform().position().x - 5.f * 0.3f;
    // Dragged past the bar's left end: silent, and kept at 0.
    h().touchDown(from);
    h().touchMove({left - 1.f, from.y});
    h().touchUp({left - 1.f, from.y});
    // The fallback of -1 tells a volume that was never stored from a stored 0. The drag ended one
    // unit beyond the bar, so the value was clamped and not taken as negative.
    EXPECT_FLOAT_EQ(settings.getFloat("volume", -1), 0.f);
    EXPECT_EQ(*h().textOf("volumeValue"), "0%");
    // Half way along.
    h().touchDown(knob.transform().position());
    // The touch began where the first drag left the knob, at the left end. The bar's centre is 1.5
    // of 3 units along, hence 0.5.
    h().touchMove({bar.transform().position().x, from.y});
    h().touchUp({bar.transform().position().x, from.y});
    EXPECT_NEAR(settings.getFloat("volume", -1), 0.5f, 1e-3f);
    EXPECT_EQ(*h().textOf("volumeValue"), "50%");
    EXPECT_EQ(rate.open, 0) << "the drag gave back its frame-rate request";
    // A tap on the line itself puts the knob there.
    h().tap({left + 0.75f * 2 * 5.f * 0.3f, from.y});
    // The tap fell 0.75 × 3 = 2.25 units from the left end, with no drag.
    EXPECT_NEAR(settings.getFloat("volume", -1), 0.75f, 1e-3f);
    EXPECT_EQ(*h().textOf("volumeValue"), "75%");
    EXPECT_EQ(rate.open, 0);
}

TEST_F(MainMenuTest, LeaderboardsOpenWhenSignedInAndStartTheSignInOtherwise) {
    for (bool signedIn : {false, true}) {
        SCOPED_TRACE(signedIn ? "signed in" : "signed out");
        signIn.signedIn = signedIn;
        // Without this the signed-in pass would still hold the signIn call of the pass before it.
        signIn.calls.clear();
        ASSERT_TRUE(h().tapObject(object("leaderboardsButton")));
        EXPECT_EQ(signIn.calls,
                  std::vector<std::string>{signedIn ? "showLeaderboards" : "signIn"});
        // Signed out, the screen says what is happening; a notice fades after a while.
        EXPECT_EQ(*h().textOf("mainMenuNotice"),
                  signedIn ? "" : MainMenuObject::kLeaderboardsSigningIn);
        // Waits out the whole notice with 0.1 s to spare. The next pass depends on it: signed in,
        // the notice must be empty straight after the tap.
        h().advance(Notice::kStaySeconds + Notice::kFadeSeconds + 0.1f);
        EXPECT_EQ(*h().textOf("mainMenuNotice"), "");
    }
    // The last pass left signedIn true; showing the menu again brings the status line up to date.
    mainMenu().show();
    EXPECT_EQ(*h().textOf("signInStatus"), "Signed in as Ada") << "the options page's line";
}

// The review prompt is asked for once the menu has settled, and not at all when a mode was
// chosen before that.
class RecordingReviews : public ReviewService {
  public:
    int asked = 0;
    void build(const ReviewPromptSettings&) override {}
    std::string RequestInAppReview() override {
        ++asked;
        return "shown";
    }
};

class MainMenuReviewTest : public MainMenuTest {
  protected:
    // Adds the review recorder on top of the main menu options, so the inherited SetUp runs with
    // it in place.
    void configure(GameSceneOptions& o) override {
        MainMenuTest::configure(o);
        o.shell.reviews = &reviews;
    }
    RecordingReviews reviews;
};

TEST_F(MainMenuReviewTest, TheReviewWaitsForTheMenuToSettle) {
    // Drops anything counted since SetUp, so only the show() below is measured.
    reviews.asked = 0;
    mainMenu().show();
    // Looks 0.2 s before the prompt is due, then 0.2 s after it.
    h().advance(MainMenuObject::kReviewAfterSeconds - 0.2f);
    EXPECT_EQ(reviews.asked, 0) << "not while the menu comes in";
    h().advance(0.4f);
    EXPECT_EQ(reviews.asked, 1);

    // Showing the menu again starts a new wait, which the mode button then cuts short. A count
    // still at 1 means the pending request was dropped.
    mainMenu().show();
    ASSERT_TRUE(h().tapObject(object("freeplayModeButton")));
    h().advance(2.f);
    EXPECT_EQ(reviews.asked, 1) << "a mode chosen first: no prompt over its board";
}

// Without any server the button says so instead of doing nothing.
class MainMenuWithoutServerTest : public MainMenuTest {
  protected:
    // The base sets the recording sign-in, so the null has to come after it or it would be
    // overwritten.
    void configure(GameSceneOptions& o) override {
        MainMenuTest::configure(o);
        o.shell.signIn = nullptr;
    }
};

TEST_F(MainMenuWithoutServerTest, LeaderboardsSayTheyAreOnline) {
    // Compared with the count after the fade, so a request the notice took for its animation must
    // have been returned by then.
    const int open = rate.open;
    ASSERT_TRUE(h().tapObject(object("leaderboardsButton")));
    EXPECT_EQ(*h().textOf("mainMenuNotice"), MainMenuObject::kLeaderboardsNeedAServer);
    h().advance(Notice::kStaySeconds + Notice::kFadeSeconds + 0.1f);
    EXPECT_EQ(*h().textOf("mainMenuNotice"), "");
    EXPECT_EQ(rate.open, open) << "the fade gave back its frame rate";
}

// The back key: quits on the main menu (saving), opens the in-game menu in a game, returns
// to the main menu from there with the board saved, and lowers the options page first.
TEST_F(MainMenuTest, BackKeyTable) {
    LogCapture log;
    // One row is one press of the back key. Each press starts from the state the row before it
    // left, so the rows cannot be reordered or run alone.
    struct Row {
        const char* where;
        const char* line;
        int quits;
        bool menuShowing;
        bool inGameMenu;
    };
    ASSERT_TRUE(h().tapObject(object("rankedModeButton")));
    // quits is a running total, not a count per press. The last row's log line says the key is
    // ignored, yet that press does ask to quit; the menu stays up because the test only counts the
    // request.
    const Row rows[] = {{"in a game", "In game active show escape menu", 0, false, true},
                        {"in the in-game menu", "Escape menu active quit", 0, true, false},
                        {"on the main menu", "Menu active ignore escape", 1, true, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.where);
        // Cleared for each press, so a line logged by an earlier one cannot satisfy the check.
        log.lines.clear();
        h().pressKey(KeyEscape);
        EXPECT_TRUE(log.has(r.line));
        EXPECT_EQ(quits, r.quits);
        EXPECT_EQ(mainMenu().showing, r.menuShowing);
        EXPECT_EQ(scene->menu->showing(), r.inGameMenu);
    }
    EXPECT_NE(savedFile().find("\"ranked\""), std::string::npos) << "the board was saved";

    // With the options page up the key lowers it and the game goes on.
    quits = 0;
    // The main menu is still showing after the last row, where a press would quit. With the page
    // up, the same press must leave the count at 0.
    mainMenu().goToOptions();
    h().advance(1.0f);
    h().pressKey(KeyEscape);
    EXPECT_EQ(quits, 0);
    // The page is switched off only once it has finished falling, so the inactive check needs this
    // time.
    h().advance(1.0f);
    EXPECT_FALSE(mainMenu().optionsRaised());
    EXPECT_FALSE(mainMenu().optionsMenu->activeSelf());
}

TEST_F(MainMenuTest, ChoosingTheModeAgainResumesItsBoard) {
    ASSERT_TRUE(h().tapObject(object("weeklyModeButton")));
    const std::string before = board().boardRecordText(true);
    // The first press opens the in-game menu, the second goes from there to the main menu.
    h().pressKey(KeyEscape);
    h().pressKey(KeyEscape);
    ASSERT_TRUE(mainMenu().showing);
    ASSERT_TRUE(h().tapObject(object("weeklyModeButton")));
    EXPECT_EQ(board().boardRecordText(true), before);
}

TEST_F(MainMenuTest, ADailyWinTicksTheDateAtOnceAndOnTheMenu) {
    ASSERT_TRUE(h().tapObject(object("dailyModeButton")));
    ASSERT_EQ(board().infoText->text.find("√"), std::string::npos);
    // The result is handed to the board directly instead of playing a game; the score is set first
    // so that it is in place when the end is handled.
    board().moveScore = 9;
    board().handleGameOver(2);
    EXPECT_NE(board().infoText->text.find("√"), std::string::npos) << board().infoText->text;
    h().pressKey(KeyEscape);
    h().pressKey(KeyEscape);
    ASSERT_TRUE(mainMenu().showing);
    // Stays empty if the button has no child named caption, and the two checks below then fail.
    std::string caption;
    for (const auto& child : object("dailyModeButton").children())
        if (child->name == "caption") caption = child->get<TextRenderer>()->text;
    EXPECT_NE(caption.find("√"), std::string::npos) << caption;
    EXPECT_NE(caption.find("· streak 1"), std::string::npos) << caption;
}

// The menu shows a running streak and none once a period passed without a win.
TEST_F(MainMenuTest, RunningStreaksStandUnderTheirModes) {
    const MyRandom seeds(clock);
    struct Case {
        int32_t dailyLastWin, weeklyLastWin;
        bool dailyShown, weeklyShown;
    };
    // A win one day back, or in the current week, keeps a streak running. A win two periods back
    // leaves a whole period without one, so the streak is not shown.
    const Case cases[] = {
        {seeds.getDailySeed(1), seeds.getWeeklySeed(0), true, true},
        {seeds.getDailySeed(2), seeds.getWeeklySeed(2), false, false},
    };
    const auto caption = [this](const char* button) {
        for (const auto& child : object(button).children())
            if (child->name == "caption") return child->get<TextRenderer>()->text;
        return std::string();
    };
    for (const Case& c : cases) {
        // Both cases store the same streak lengths; only the last-win seeds differ, so they alone
        // decide what the captions show.
        save->SetInt("dailyStreak", 4);
        save->SetInt("dailyStreakLastWin", c.dailyLastWin);
        save->SetInt("weeklyStreak", 2);
        save->SetInt("weeklyStreakLastWin", c.weeklyLastWin);
        mainMenu().show();
        EXPECT_EQ(caption("dailyModeButton").find("· streak 4") != std::string::npos, c.dailyShown)
            << caption("dailyModeButton");
        EXPECT_EQ(caption("weeklyModeButton").find("· streak 2") != std::string::npos, c.weeklyShown)
            << caption("weeklyModeButton");
    }
}

// The repair on its own, over an in-memory store.
class WeeklyRepair : public ::testing::Test {
  protected:
    SaveData save;
    // A fixed date keeps the week seeds the same whatever day the test runs.
    FixedClock clock{LocalDateTime{2026, 12, 22, 12, 0, 0, 0}};
};

TEST_F(WeeklyRepair, RestoresALostStreakOnceAndOnlyBeforeTheQuiz) {
    MyRandom seeds(clock);
    const int32_t lastWeek = seeds.getWeeklySeed(1);
    const int32_t thisWeek = seeds.getWeeklySeed(0);
    const int32_t old = seeds.getWeeklySeed(5);
    struct Case {
        const char* name;
        int32_t streak, longest, lastWin;
        bool quizDone;
        int32_t wantStreak, wantLastWin;
    };
    // A repaired streak is the current plus the longest, 5 + 20 = 25. Its last win moves up to
    // last week so that it counts as running, unless there is already a win this week, which is
    // kept.
    const Case cases[] = {
        {"5 + 20 becomes 25, counted as running", 5, 20, old, false, 25, lastWeek},
        {"a win this week stays", 5, 20, thisWeek, false, 25, thisWeek},
        {"12 is left alone", 12, 20, old, false, 12, old},
        {"a longest streak of 12 is not enough", 5, 12, old, false, 5, old},
        {"not after the quiz", 5, 20, old, true, 5, old},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* prefix : {"weekly", "weeklyPro"}) {
            SCOPED_TRACE(prefix);
            const std::string p = prefix;
            // The two keys are spelled out because the streak name keeps its lower-case first
            // letter after "longest".
            const std::string longestKey = p == "weekly" ? "longestweeklyStreak"
                                                         : "longestweeklyProStreak";
            // The marker from the previous pass would make the repair decline to run.
            save.DeleteKey("restoredWeekly2022");
            // Both streaks and both longest values are reset, so nothing left by the other prefix
            // takes part. The values under test are written afterwards, since their keys are among
            // those reset.
            for (const char* other : {"weeklyStreak", "weeklyProStreak"}) save.SetInt(other, 0);
            save.SetInt("longestweeklyStreak", -1);
            save.SetInt("longestweeklyProStreak", -1);
            // The flag is stored under "firstLaunch", where true stands for the quiz being done.
            save.SetBool("firstLaunch", c.quizDone);
            save.SetInt(p + "Streak", c.streak);
            save.SetInt(longestKey, c.longest);
            save.SetInt(p + "StreakLastWin", c.lastWin);
            const bool ran = repairWeeklyStreaks(save, clock);
            // The result says whether the repair ran, not whether it changed a streak: the case
            // that leaves 12 alone still returns true.
            EXPECT_EQ(ran, !c.quizDone);
            EXPECT_EQ(save.GetInt(p + "Streak", 0), c.wantStreak);
            EXPECT_EQ(save.GetInt(p + "StreakLastWin", 0), c.wantLastWin);
            EXPECT_FALSE(repairWeeklyStreaks(save, clock)) << "once per install";
            // The second call must not add the longest streak again: 25 stays 25.
            EXPECT_EQ(save.GetInt(p + "Streak", 0), c.wantStreak);
        }
    }
}

TEST_F(MainMenuTest, FirstFramesRepairTheWeeklyStreakAndSave) {
    save->SetInt("weeklyStreak", 5);
    save->SetInt("longestweeklyStreak", 20);
    save->SetBool("restoredWeekly2022", false);  // an install from before the repair
    // Saved before build(), so the scene is made again over the state of an older install.
    save->SaveAsync();
    build();
    h().step();
    h().step();
    EXPECT_EQ(save->GetInt("weeklyStreak", 0), 25);
    EXPECT_TRUE(save->GetBool("restoredWeekly2022", false));
    // The marker must reach the file too; kept only in memory, it would be gone at the next start
    // and the repair could run again.
    EXPECT_NE(savedFile().find("restoredWeekly2022"), std::string::npos);
}

}  // namespace
}  // namespace askew::testing
