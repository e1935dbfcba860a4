// The achievements in the running scene: a quick win awarded in order and announced one by
// one, the notifier's motion, and the panel's pages.

#include "shell/main_menu.h"
#include "shell/screens/achievement_notifier.h"
#include "shell/screens/achievements_panel.h"
#include "tests/shell/shell_fixture.h"
#include "ui/kettle_back_handler.h"
#include "ui/zbutton.h"

namespace askew::testing {
namespace {

// The accessors go through `scene` at each call and hand out references to the live objects, so a
// check reads the state as it stands after the latest step.
class AchievementsScene : public OwnServicesFixture {
  protected:
    AchievementNotifier& notifier() { return *scene->achievements; }
    AchievementHandler& handler() { return notifier().handler(); }
    AchievementsPanel& panel() { return *scene->achievementsPanel; }
    float notificationY() { return notifier().notification->transform().localPosition.y; }

    // Texts the notifier shows over `seconds`, each once, in order.
    std::vector<std::string> announced(float seconds) {
        // Polls every 0.1 s and notes a text only when the notifier goes from hidden to showing. A
        // notice already up at the call is noted on the first step; two notices in a row count as
        // two only if a polled frame between them finds the notifier hidden.
        std::vector<std::string> out;
        bool was = false;
        for (float t = 0; t < seconds; t += 0.1f) {
            h().step(0.1f);
            bool now = notifier().showingNotifier();
            if (now && !was) out.push_back(notifier().notificationText->text);
            was = now;
        }
        return out;
    }
};

std::string nameIn(const std::string& notice) {
    // The opening colour tag is nine characters long, so the name starts nine past the place where
    // the tag is found and runs up to the closing tag. The text must hold the opening tag, since
    // the search result is used unchecked.
    auto a = notice.find("<#4B8BCC>") + 9;
    return notice.substr(a, notice.find("</color>") - a);
}

TEST_F(AchievementsScene, AWinOnWhitesSecondMoveIsAwardedInOrderAndAnnouncedOneByOne) {
    save->SetInt("playerRank", 120);
    save->SetInt("seenRankedTutorialBefore", 1);
    startMode("ranked");
    // Black's king has one move each turn: Rh2 Kb8 Rh8 mates with three moves on the list.
    setPosition(boardFrom({"k.......", "........", ".K......", "........", "........", "........",
                           "........", ".......R"}));
    tap("h1");
    tap("h2");
    ASSERT_TRUE(waitForEngine());
    // From a8 the king can go only to b8, as White's king on b6 covers a7 and b7. With the rook
    // then on h8, a8 and c8 lie on its line and a7, b7 and c7 stay covered, so White's second move
    // mates.
    ASSERT_EQ(codeOn("b8"), -6);
    tap("h2");
    tap("h8");
    ASSERT_TRUE(scene->gameOver->showing);
    EXPECT_TRUE(handler().notifiersToShow.empty()) << "nothing before the button shows";

    // A notice left alone stays up for more than 4.9 s, as the next test shows, so nine of them
    // need over 44 s; 80 s leaves room for the slides and gaps.
    std::vector<std::string> shown = announced(80);
    std::vector<std::string> names;
    for (const std::string& s : shown) names.push_back(nameIn(s));
    EXPECT_EQ(names, (std::vector<std::string>{"First of many", "Perfection", "No time to waste",
                                               "No time at all", "Fool's mate", "Traitor",
                                               "Even footing", "Underdog", "Champion"}));
    EXPECT_EQ(save->GetInt("achievement_FOOLSCHECK", 0), 1);
    EXPECT_EQ(handler().completionText(), "9/24 Complete");
    EXPECT_FALSE(notifier().showingNotifier());
    EXPECT_TRUE(handler().notifiersToShow.empty());
    // Each play of the notification sound adds one, so a notice without its sound, or one that
    // sounds twice, upsets the nine.
    int cues = 0;
    for (const auto& p : harness->audio().plays()) cues += p.path == "Sounds/notification";
    EXPECT_EQ(cues, 9);

    panel().show();
    h().advance(1);
    // An earned entry is wrapped in a colour and ends in a tick. "Day one" was not earned by this
    // game, so its name must not be followed by one.
    std::string lines = panel().page().achievementText;
    EXPECT_NE(lines.find("<#F7CF0066>First of many √</color>"), std::string::npos);
    EXPECT_NE(lines.find("<#F7CF0066>Champion √</color>"), std::string::npos);
    EXPECT_EQ(lines.find("Day one √"), std::string::npos);
    EXPECT_EQ(panel().pctComplete->text, "9/24 Complete");
}

TEST_F(AchievementsScene, TheNotificationSlidesInWaitsAndLeavesAndATouchSendsItAwayEarly) {
    CountingFrameRate own;
    // The notifier keeps a pointer to this local counter. It is set before the first achievement
    // so that no request is missed, and the queue is run empty before the test ends, with the open
    // requests back at 0.
    notifier().frameRate = &own;
    handler().achieve("CASTLED");
    handler().achieve("WEEKSTRAIGHT");
    // A single short frame catches the notice at the start of its slide, still at least 0.9 above
    // its resting height; 0.41 s in, it has arrived.
    h().step(0.01f);
    ASSERT_TRUE(notifier().showingNotifier());
    EXPECT_TRUE(played("Sounds/notification"));
    EXPECT_EQ(own.open, 1);
    EXPECT_GT(notificationY(), AchievementNotifier::kShownY + 0.9f) << "coming in from above";
    h().advance(0.4f);
    EXPECT_NEAR(notificationY(), AchievementNotifier::kShownY, 1e-4f);
    // This brings the clock to 4.91 s, with the notice still at rest; the further second below
    // takes it to 5.91 s.
    h().advance(4.5f);
    EXPECT_NEAR(notificationY(), AchievementNotifier::kShownY, 1e-4f) << "still reading";
    h().advance(1.0f);
    EXPECT_EQ(nameIn(notifier().notificationText->text), "Day by day");
    // Gives the notice time to settle before it is tapped. Half a second after the tap another
    // text is already up, far sooner than the usual wait would allow.
    h().advance(0.5f);
    EXPECT_TRUE(h().tapObject(*notifier().notification));
    h().advance(0.5f);
    ASSERT_TRUE(notifier().showingNotifier());
    EXPECT_EQ(notifier().notificationText->text,
              "Congratulations! <b><#4B8BCC>Daily Pro Streaks</color></b> unlocked!");
    h().advance(6);
    EXPECT_FALSE(notifier().showingNotifier());
    EXPECT_TRUE(handler().notifiersToShow.empty());
    EXPECT_FALSE(notifier().notification->activeSelf());
    EXPECT_EQ(own.open, 0);
    EXPECT_EQ(own.highs, 3);
}

TEST_F(AchievementsScene, PanelTurnsItsPagesAndTheBackKeyClosesIt) {
    ASSERT_NE(KettleBackHandler::backHandlerInstance, nullptr);
    KettleBackHandler& back = *KettleBackHandler::backHandlerInstance;
    // Earned before the panel opens, so that the last page has a ticked entry to look for.
    handler().achieve("FULLYINFORMED");
    CountingFrameRate own;
    panel().frameRate = &own;
    panel().show();
    h().advance(1);
    EXPECT_TRUE(panel().everything->activeSelf());
    EXPECT_NEAR(panel().content->transform().localPosition.y, AchievementsPanel::kContentShownY,
                1e-4f);
    EXPECT_NEAR(panel().fadeBG->color.a, AchievementsPanel::kBackdropAlpha, 1e-4f);
    EXPECT_FALSE(panel().btn_prev->activeSelf());
    EXPECT_TRUE(panel().btn_next->activeSelf());
    EXPECT_FALSE(panel().GCIcon->activeSelf()) << "not signed in";
    EXPECT_NEAR(panel().GCButton->transform().localPosition.x, -1.97f, 1e-5f);

    // Two taps lead from page 0 to page 2, the last, where the next button is hidden. The third
    // tap must change nothing, which is why the result of the taps is not checked.
    for (int i = 0; i < 3; ++i) h().tapObject(*panel().btn_next);
    EXPECT_EQ(handler().curPage, 2);
    EXPECT_FALSE(panel().btn_next->activeSelf());
    EXPECT_TRUE(panel().btn_prev->activeSelf());
    EXPECT_NE(panel().page().achievementText.find("Knowing is half the battle √"),
              std::string::npos);
    // The open panel holds one entry with the back handler, and turning pages adds no more;
    // closing has to take it off again.
    EXPECT_EQ(back.GetCurrentCount(), 1);

    h().pressKey(KeyEscape);
    // The panel's objects are switched off only when the closing motion is over, so their state is
    // checked a second after the key.
    h().advance(1);
    EXPECT_FALSE(panel().showing());
    EXPECT_FALSE(panel().everything->activeSelf());
    EXPECT_FALSE(panel().fadeBG->gameObject().activeSelf());
    EXPECT_EQ(back.GetCurrentCount(), 0);
    EXPECT_FALSE(scene->menu->showing()) << "the key went to the panel only";
    EXPECT_EQ(own.open, 0);
    EXPECT_EQ(own.highs, 1);
}

class AchievementsFromMenus : public AchievementsScene {
  protected:
    void configure(GameSceneOptions& o) override {
        // The base settings come first, so the choice of a visible main menu is made last and
        // stands.
        AchievementsScene::configure(o);
        o.mainMenu = GameSceneOptions::MainMenu::Shown;
    }
    // The name must exist in the scene, because the result of the search is dereferenced at once.
    GameObject& object(const std::string& name) { return *h().scene().find(name); }
};

TEST_F(AchievementsFromMenus, MainMenuAndOptionsOpenThePanelAndTheBackKeyClosesItFirst) {
    h().advance(0.5f);
    ASSERT_TRUE(h().tapObject(object("achievementsButton")));
    EXPECT_TRUE(panel().showing());
    h().advance(1);
    h().pressKey(KeyEscape);
    // The panel stops counting as showing as soon as the key is handled, before its closing motion
    // ends. The second's wait further down lets that motion finish before the options button is
    // tapped.
    EXPECT_FALSE(panel().showing());
    EXPECT_EQ(quits, 0) << "the key closed the panel, not the game";
    h().advance(1);

    ASSERT_TRUE(h().tapObject(object("optionsMenuButton")));
    h().advance(1);
    ASSERT_TRUE(h().tapObject(object("optionsAchievementsButton")));
    EXPECT_TRUE(panel().showing());
    h().advance(1);
    // Closes the panel by its own button this time; the options page beneath must still be raised
    // afterwards.
    EXPECT_TRUE(h().tapObject(object("btn_back")));
    h().advance(1);
    EXPECT_FALSE(panel().everything->activeSelf());
    EXPECT_TRUE(scene->mainMenu->optionsRaised()) << "back on the options page";
}

}  // namespace
}  // namespace askew::testing
