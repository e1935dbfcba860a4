// First-play help in the running scene: the mode tutorials once each, the ranked one from
// the second board on, versus help any number of times, "FULLYINFORMED" after the fifth
// topic, the marker beside the mode's name, and the first-launch quiz with its three paths.

#include "shell/main_menu.h"
#include "shell/screens/achievement_notifier.h"
#include "shell/tutorial_indicator.h"
#include "shell/tutorial_manager.h"
#include "tests/shell/shell_fixture.h"

namespace askew::testing {
namespace {

// Common ground for the tutorial tests. The accessors go through `scene` on each call instead of
// keeping references, so they follow the new objects when a test calls build() again. Most tests
// move through a tutorial by touching the dimmed board, then check the panels, the save keys and
// the count of frame-rate requests still open.
class TutorialsTest : public OwnServicesFixture {
  protected:
    TutorialManager& tm() { return *scene->tutorials; }
    TutorialIndicator& indicator() { return *tm().indicator; }
    GameObject& dim() { return tm().tutorialFade->gameObject(); }
    // Reads the flag from the save itself. An achievement with no entry there reads as 0, not
    // earned.
    bool earned(const std::string& id) { return save->GetInt("achievement_" + id, 0) == 1; }

    // Touches the dimmed board once per panel until the tutorial has gone.
    int readThrough() {
        // The first wait lets the opening panel settle before it is touched, and 0.9 s after each
        // touch covers the change to the next panel or the final fade. The limit of 20 ends the
        // loop when a tutorial never closes. Callers compare the count with the number of panels,
        // so a touch that did nothing shows up as a count too high.
        int touches = 0;
        h().advance(0.5f);
        while (tm().tutorialShowing() && touches < 20) {
            EXPECT_TRUE(h().tapObject(dim()));
            ++touches;
            h().advance(0.9f);
        }
        return touches;
    }
    // Null when no tutorial is running. Otherwise the step is the index into the running
    // tutorial's own list of panels.
    GameObject* shownPanel() {
        const auto* t = tm().currentTutorial();
        return t ? (*t)[static_cast<std::size_t>(tm().currentTutorialStep())] : nullptr;
    }
};

TEST_F(TutorialsTest, EachModeTutorialShowsOnceAndSetsItsKey) {
    struct Case {
        const char* mode;
        const char* key;
        // A pointer to member, so the table can name a list without holding a manager. It is
        // applied to tm() below, and the test compares addresses: currentTutorial() has to return
        // the manager's own list, not one with equal contents.
        std::vector<GameObject*> TutorialManager::*panels;
    };
    for (const Case& c :
         {Case{"daily", "seenDailyTutorialBefore", &TutorialManager::dailyTutorial},
          Case{"weekly", "seenWeeklyTutorialBefore", &TutorialManager::weeklyTutorial},
          Case{"freeplay", "seenFreeplayTutorialBefore", &TutorialManager::freeplayTutorial}}) {
        SCOPED_TRACE(c.mode);
        // Taken before the mode starts, so the later comparison catches requests left open by the
        // tutorial and ignores those already held.
        const int open = rate.open;
        startMode(c.mode);
        ASSERT_EQ(tm().currentTutorial(), &(tm().*c.panels));
        EXPECT_TRUE(dim().activeSelf());
        // By 0.6 s both the dimming and the panel's opening are over, so the next two checks
        // compare with end values.
        h().advance(0.6f);
        EXPECT_NEAR(tm().tutorialFade->color.a, TutorialManager::kDimAlpha, 1e-4f);
        EXPECT_NEAR(shownPanel()->transform().localScale.y, 1, 1e-4f);
        EXPECT_EQ(save->GetInt(c.key, 0), 0) << "set only at the end";
        EXPECT_EQ(readThrough(), static_cast<int>((tm().*c.panels).size()));
        EXPECT_EQ(save->GetInt(c.key, 0), 1);
        EXPECT_FALSE(dim().activeSelf());
        EXPECT_EQ(rate.open, open) << "the tutorial's frame-rate requests were given back";

        // A new board in the same mode is the next occasion for the tutorial to open. Only the key
        // written at the end of the first reading keeps it shut.
        board().ResetBoard();
        h().step();
        EXPECT_FALSE(tm().tutorialShowing()) << "once per install";
        EXPECT_FALSE(indicator().enabled);
    }
    // Daily, weekly and freeplay are done here; the ranked and surrender topics are still unseen.
    EXPECT_FALSE(earned("FULLYINFORMED")) << "three of five";
}

TEST_F(TutorialsTest, TheFirstRankedBoardOffersTheTutorialAndTheSecondShowsIt) {
    startMode("ranked");
    EXPECT_FALSE(tm().tutorialShowing());
    EXPECT_TRUE(indicator().enabled) << "the marker shows the tutorial still to come";
    EXPECT_TRUE(indicator().gameObject().activeSelf());
    EXPECT_NEAR(indicator().transform().localPosition.x, tm().rankingTutorialBitX, 1e-5f);

    // The reset makes the second ranked board, and the tutorial becomes current only with the step
    // after it.
    board().ResetBoard();
    h().step();
    ASSERT_EQ(tm().currentTutorial(), &tm().rankingTutorial);
    h().advance(0.4f);
    EXPECT_FALSE(indicator().sprite->activeSelf()) << "it shrank away as the tutorial opened";
    readThrough();
    EXPECT_EQ(save->GetInt("seenRankedTutorialBefore", 0), 1);
}

// The "?" marks only a tutorial still to come: on a fresh profile a mode whose tutorial
// opens at once never shows it, neither under the tutorial nor after it.
TEST_F(TutorialsTest, TheMarkerShowsOnlyWhileATutorialIsStillToCome) {
    // Asks about the whole hierarchy because the marker can vanish in two ways: its sprite is
    // switched off when it shrinks away, and its own object is switched off when the game is left.
    auto markerShown = [this] { return indicator().sprite->activeInHierarchy(); };
    for (const char* mode : {"daily", "weekly", "freeplay"}) {
        SCOPED_TRACE(mode);
        startMode(mode);
        ASSERT_TRUE(tm().tutorialShowing());
        h().advance(0.6f);
        EXPECT_FALSE(markerShown()) << "under the tutorial";
        readThrough();
        h().advance(1.f);
        EXPECT_FALSE(markerShown()) << "after it";
        // The tap's result is left unchecked, since a hidden marker need not take it. What counts
        // is that no tutorial opens afterwards.
        h().tapObject(indicator().gameObject());
        h().step();
        EXPECT_FALSE(tm().tutorialShowing()) << "where no marker shows, a touch opens nothing";
        // Leaves through the in-game menu, so the next round starts its mode on the same profile,
        // with only the earlier modes' tutorials seen.
        scene->menu->show();
        scene->menu->quit();
    }
    startMode("ranked");
    h().advance(0.6f);
    EXPECT_TRUE(markerShown()) << "the first ranked board's tutorial is still to come";
}

TEST_F(TutorialsTest, TheInGameMenuOpensOverATutorial) {
    startMode("daily");
    ASSERT_TRUE(tm().tutorialShowing());
    h().advance(0.6f);
    h().pressKey(KeyEscape);
    ASSERT_TRUE(scene->menu->showing());
    GameObject* resume = h().scene().find("resumeButton");
    ASSERT_NE(resume, nullptr);
    // The dimmed board takes touches too while a tutorial runs, so this tap proves which of the
    // two lies on top.
    EXPECT_TRUE(h().tapObject(*resume));
    EXPECT_FALSE(scene->menu->showing()) << "the touch reached the menu, not the dimming";
    EXPECT_EQ(tm().currentTutorialStep(), 0);
}

// Left for the menu in the middle of an introduction, its next page never shows over the
// next board, and the introduction counts as unseen.
TEST_F(TutorialsTest, LeavingDuringATutorialEndsIt) {
    // With the weekly topic already seen, that mode opens nothing by itself. Whatever shows after
    // the switch could only be left over from the versus tutorial.
    save->SetInt("seenWeeklyTutorialBefore", 1);
    startMode("versus");
    tm().showVersusTutorial();
    h().advance(0.6f);
    ASSERT_TRUE(tm().tutorialShowing());
    h().pressKey(KeyEscape);
    h().pressKey(KeyEscape);  // out to the main menu
    startMode("weekly");
    // Longer than a panel takes to close and the next to open, so a step still waiting from the
    // abandoned tutorial would have run by now.
    h().advance(3.f);
    EXPECT_FALSE(tm().tutorialShowing());
    EXPECT_FALSE(dim().activeSelf());
    for (GameObject* page : tm().versusTutorial) EXPECT_FALSE(page->activeSelf());
    EXPECT_EQ(rate.open, 0);
}

TEST_F(TutorialsTest, AOnePanelTutorialFadesDownAfterTheFirstTouchAndThePromptWaits) {
    startMode("versus");
    // Cuts the list to one panel, so the first touch already falls on the last one and leads to
    // the fade instead of another panel.
    tm().versusTutorial.resize(1);
    tm().showVersusTutorial();
    // The two waits stand on either side of the prompt's 1.5 s: hidden at 1.0 s, shown at 1.6 s.
    h().advance(1.0f);
    EXPECT_FALSE(tm().continueText->activeSelf());
    h().advance(0.6f);
    EXPECT_TRUE(tm().continueText->activeSelf()) << "1.5 s after the panel began opening";
    EXPECT_TRUE(h().tapObject(dim()));
    EXPECT_TRUE(h().tapObject(dim())) << "a second touch while it closes changes nothing";
    // The end comes in two stages. By 0.35 s after the touch the panel is gone while the dimming
    // still counts as a showing tutorial; by 0.95 s that is over too.
    h().advance(0.35f);
    EXPECT_FALSE(tm().versusTutorial[0]->activeSelf());
    EXPECT_TRUE(tm().tutorialShowing()) << "fading down";
    h().advance(0.6f);
    EXPECT_FALSE(tm().tutorialShowing());
    EXPECT_FALSE(dim().activeSelf());
    EXPECT_EQ(rate.open, 0);
}

TEST_F(TutorialsTest, VersusHelpOpensAnyNumberOfTimesAndCountsForNothing) {
    // Four of the five topics are marked as seen, so if versus help were wrongly counted it would
    // be the fifth and earn the achievement.
    for (const char* key : {"seenRankedTutorialBefore", "seenSurrenderTutorialBefore",
                            "seenDailyTutorialBefore", "seenWeeklyTutorialBefore"})
        save->SetInt(key, 1);
    startMode("versus");
    EXPECT_FALSE(tm().tutorialShowing());
    ASSERT_TRUE(tm().versusHelp->activeSelf());
    // The second round shows that reading the help to its end does not use it up.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(h().tapObject(*tm().versusHelp));
        ASSERT_EQ(tm().currentTutorial(), &tm().versusTutorial);
        readThrough();
    }
    EXPECT_FALSE(earned("FULLYINFORMED"));
    startMode("daily");
    EXPECT_FALSE(tm().versusHelp->activeSelf());
}

TEST_F(TutorialsTest, FullyInformedWhenTheFifthTopicEndsWhicheverItIs) {
    const char* keys[] = {"seenRankedTutorialBefore", "seenSurrenderTutorialBefore",
                          "seenDailyTutorialBefore", "seenWeeklyTutorialBefore",
                          "seenFreeplayTutorialBefore"};
    // Each round leaves a different topic for last, so the award cannot depend on one particular
    // tutorial being the one that completes the set.
    for (int last = 0; last < 5; ++last) {
        SCOPED_TRACE(keys[last]);
        // The save file goes before build(), so the new scene starts from an empty profile.
        // Otherwise the achievement earned in the previous round would still be there and the
        // check would prove nothing.
        std::filesystem::remove(SaveData::localSavePathIn(dataDir));
        build();
        for (int k = 0; k < 5; ++k)
            if (k != last) save->SetInt(keys[k], 1);
        // The ranked round expects its tutorial on the first board started here, which an
        // untouched profile does not give. The rank and the seen topics therefore have to be
        // written before the mode starts.
        save->SetInt("playerRank", 20);
        switch (last) {
            case 0:
                startMode("ranked");
                break;
            // The ranked topic counts as seen in this round, so starting the mode opens nothing,
            // and the surrender tutorial is asked for directly.
            case 1:
                startMode("ranked");
                tm().showSurrenderTutorial();
                break;
            case 2:
                startMode("daily");
                break;
            case 3:
                startMode("weekly");
                break;
            default:
                startMode("freeplay");
        }
        ASSERT_TRUE(tm().tutorialShowing());
        readThrough();
        EXPECT_TRUE(earned("FULLYINFORMED"));
        EXPECT_EQ(scene->achievements->handler().notifiersToShow.front(), 23);
    }
}

TEST_F(TutorialsTest, SurrenderTutorialOnceAndItBringsTheStripBack) {
    // Keeps the ranked tutorial from opening first and standing in the way of the surrender one.
    save->SetInt("seenRankedTutorialBefore", 1);
    save->SetInt("numPlaysTotal", 5);  // the strip slides from the third mode start on
    startMode("ranked");
    strip().hide();
    // Waits until the strip has really gone. Only then does its being visible at the end show that
    // the tutorial brought it back.
    h().advance(1.5f);
    ASSERT_FALSE(strip().isVisible);
    tm().showSurrenderTutorial();
    ASSERT_EQ(tm().currentTutorial(), &tm().surrenderTutorial);
    tm().showSurrenderTutorial();  // the next engine move asks again: nothing restarts
    h().advance(0.5f);
    EXPECT_TRUE(h().tapObject(dim()));
    h().advance(0.7f);
    EXPECT_EQ(tm().currentTutorialStep(), 1);
    readThrough();
    EXPECT_EQ(save->GetInt("seenSurrenderTutorialBefore", 0), 1);
    h().advance(1);
    EXPECT_TRUE(strip().isVisible);
    // The key is set by now, so the same call that opened the tutorial before does nothing.
    tm().showSurrenderTutorial();
    EXPECT_FALSE(tm().tutorialShowing());
}

// After an engine move that leaves 13 white pieces taken, the board asks for the surrender
// tutorial; in versus it never does.
TEST_F(TutorialsTest, LosingBadlyBringsTheSurrenderTutorialAfterTheEnginesMove) {
    save->SetInt("seenRankedTutorialBefore", 1);
    startMode("ranked");
    setPosition(boardFrom({"....k...", "pppppppp", "........", "........", "........", "........",
                           "...P....", "....K..."}));
    // Writes the count of taken white pieces directly instead of playing out thirteen captures.
    // One move and the engine's answer are then enough to reach the check.
    board()._deadWhitePieces = 13;
    tap("d2");
    tap("d3");
    ASSERT_TRUE(waitForEngine());
    EXPECT_EQ(tm().currentTutorial(), &tm().surrenderTutorial);
    readThrough();

    // Makes the topic unseen again. Without this the versus half would pass merely because the
    // tutorial had already been read.
    save->SetInt("seenSurrenderTutorialBefore", 0);
    startMode("versus");
    setPosition(boardFrom({"....k...", "pppppppp", "........", "........", "........", "........",
                           "...P....", "....K..."}));
    board()._deadWhitePieces = 13;
    tap("d2");
    tap("d3");
    // Black's move is tapped by hand in versus, so a full pair of moves is played with the same
    // count of losses and still no tutorial opens.
    tap("a7");
    tap("a6");
    EXPECT_FALSE(tm().tutorialShowing());
}

TEST_F(TutorialsTest, TheMarkerPopsInBobsTwistsAndLeavesInThreeWays) {
    TutorialIndicator& ind = indicator();
    const int open = rate.open;
    // No mode has been started, so the test switches the marker's object on itself before
    // animating it.
    ind.gameObject().setActive(true);
    const float y0 = ind.initialY;
    ind.setActive(true, 0.2f);
    EXPECT_TRUE(ind.enabled);
    EXPECT_EQ(rate.open, open) << "it holds no high frame rate";
    // Both start outside the range the marker moves in, so the first sample replaces them.
    float lowest = 10, highest = -10, twist = 0;
    // 56 steps of 0.1 s make 5.6 s. Step 0 ends at 0.1 s, inside the 0.2 s delay, so the scale is
    // still 0; step 5 ends at 0.6 s, when the marker has reached full size.
    for (int i = 0; i < 56; ++i) {
        h().step(0.1f);
        if (i == 0) {
            EXPECT_EQ(ind.transform().localScale.x, 0) << "waits for its delay";
        } else if (i == 5) {
            EXPECT_NEAR(ind.transform().localScale.x, 1, 1e-4f);
        }
        float y = ind.transform().localPosition.y;
        lowest = std::min(lowest, y);
        highest = std::max(highest, y);
        twist = std::max(twist, std::abs(ind.sprite->transform().localRotation));
    }
    EXPECT_GE(lowest, y0 - 1e-4f);
    EXPECT_LE(highest, y0 + TutorialIndicator::kBobHeight + 1e-4f);
    // Four fifths of the height is enough, because samples 0.1 s apart may miss the very top of
    // the bob.
    EXPECT_GT(highest - lowest, TutorialIndicator::kBobHeight * 0.8f);
    EXPECT_GT(twist, 5.f);
    EXPECT_LE(twist, TutorialIndicator::kTwistDegrees + 1e-3f);
    // 5.6 s in: one bob of 2 s done, resting until 6 s; then the next one.
    EXPECT_EQ(ind.transform().localPosition.y, y0) << "resting";
    EXPECT_EQ(ind.sprite->transform().localRotation, 0);
    EXPECT_GT(h().scene().tweens().secondsUntilDue(), 0) << "the loop may sleep meanwhile";
    // 5.6 s and 1.2 s make 6.8 s, past the end of the rest at 6 s and well into the next bob.
    h().advance(1.2f);
    EXPECT_GT(ind.transform().localPosition.y, y0 + 1e-3f) << "bobbing again";

    // A delay of 0 still animates: the marker is part-way down in size after 0.15 s, and only at
    // the end is its sprite switched off. The height returns to where it started, so a bob cut
    // short leaves no offset for the next showing.
    ind.setActive(false, 0);
    h().advance(0.15f);
    float shrinking = ind.sprite->transform().localScale.x;
    EXPECT_GT(shrinking, 0);
    EXPECT_LT(shrinking, 1);
    EXPECT_TRUE(ind.sprite->activeSelf());
    h().advance(0.3f);
    EXPECT_FALSE(ind.sprite->activeSelf());
    EXPECT_FALSE(ind.bobbing());
    EXPECT_EQ(ind.transform().localPosition.y, y0);

    ind.setActive(true, 0);
    h().advance(0.5f);
    // A delay of -1 skips the animation. The checks follow with no step between, so the sprite and
    // the height must be put right inside the call.
    ind.setActive(false, -1);
    EXPECT_FALSE(ind.sprite->activeSelf()) << "at once";
    EXPECT_EQ(ind.transform().localPosition.y, y0);
    // Hiding a marker that is already hidden must change nothing.
    ind.setActive(false, -1);
    EXPECT_FALSE(ind.bobbing());
    EXPECT_EQ(rate.open, open);
}

TEST_F(TutorialsTest, LeavingTheGameHidesTheMarkerAndTheNextBoardSetsItUp) {
    startMode("ranked");
    ASSERT_TRUE(indicator().gameObject().activeSelf());
    scene->menu->show();
    scene->menu->quit();
    EXPECT_FALSE(indicator().gameObject().activeSelf());
    startMode("ranked");
    // This is a later ranked board, where the tutorial may open and shrink the sprite away. The
    // check is therefore on the marker's own object, which the board's setup switches on again.
    board().ResetBoard();
    h().step();
    EXPECT_TRUE(indicator().gameObject().activeSelf());
}

class QuizTest : public TutorialsTest {
  protected:
    bool quizOn() { return tm().quizShowing(); }
    // Reads the curtain's collider, not its colour. The two change at different times: touches get
    // through while the curtain is still partly dark.
    bool curtainBlocks() { return tm().quizFadeFG->gameObject().get<BoxCollider>()->enabled(); }
    // Touches the page on screen and waits for the curtain to lift again.
    void touchPage(GameObject& page) {
        // An ASSERT that fails here leaves only this helper; the test that called it goes on with
        // its next line.
        ASSERT_TRUE(page.activeSelf());
        ASSERT_TRUE(h().tapObject(page));
        h().advance(1.2f);
    }
};

TEST_F(QuizTest, WhatIsChessComesBackToTheQuestionAndAnotherAnswerEndsWithRanked) {
    tm().beginFirstLaunch();
    h().step();
    ASSERT_TRUE(quizOn());
    EXPECT_TRUE(curtainBlocks());
    h().advance(1.0f);
    EXPECT_GT(tm().quizFadeFG->color.a, 0.05f) << "the first lift takes 2 s";
    EXPECT_FALSE(curtainBlocks()) << "the question takes touches once it reads as ready";
    // 1.0 s and 1.3 s pass the 2 s of the first lift, so the curtain must now be fully clear.
    h().advance(1.3f);
    EXPECT_FALSE(curtainBlocks());
    EXPECT_EQ(tm().quizFadeFG->color.a, 0);

    ASSERT_TRUE(h().tapObject(*tm().question->findInChildren("whatIsChess")));
    EXPECT_TRUE(curtainBlocks()) << "touches wait for the next page";
    h().advance(0.7f);
    EXPECT_FALSE(curtainBlocks()) << "and no longer than it takes to show";
    h().advance(0.5f);
    // Each page takes one touch, and the index must match the page on screen before it. The touch
    // on the last page leads back to the question instead of on to a game.
    for (std::size_t i = 0; i < tm().whatIsChess.size(); ++i) {
        EXPECT_EQ(tm().responseIndex, static_cast<int>(i));
        touchPage(*tm().whatIsChess[i]);
    }
    EXPECT_TRUE(tm().question->activeSelf()) << "back to the question";
    EXPECT_TRUE(quizOn());
    // Going round this loop neither marks the first launch as done nor plays a move. A player who
    // quits here would meet the quiz again.
    EXPECT_FALSE(save->GetBool("firstLaunch", false));
    EXPECT_TRUE(board()._abstractBoard.moves.empty());

    // Once more round the loop: it never ends the quiz by itself.
    ASSERT_TRUE(h().tapObject(*tm().question->findInChildren("whatIsChess")));
    h().advance(1.2f);
    for (GameObject* page : tm().whatIsChess) touchPage(*page);
    EXPECT_TRUE(tm().question->activeSelf());

    ASSERT_TRUE(h().tapObject(*tm().question->findInChildren("badAtChess")));
    // This answer's pages are the way out: after the last one the flag is written and the ranked
    // board starts, with the extra second for the curtain to clear.
    h().advance(1.2f);
    for (GameObject* page : tm().badAtChess) touchPage(*page);
    h().advance(1.0f);
    EXPECT_FALSE(quizOn());
    EXPECT_TRUE(save->GetBool("firstLaunch", false));
    EXPECT_EQ(board().modeNameText(), "ranked");
    EXPECT_EQ(board()._abstractBoard.squares()[60], 6) << "the first ranked board is on";
    EXPECT_FALSE(tm().tutorialShowing()) << "the first ranked board has no tutorial";
    for (GameObject* page : tm().badAtChess) EXPECT_FALSE(page->activeSelf());
    EXPECT_TRUE(indicator().enabled);
    EXPECT_EQ(rate.open, 0) << "nothing holds the high rate, the marker neither";
}

TEST_F(QuizTest, GoodAtChessEndsTheQuizAndAStartedProfileSkipsIt) {
    tm().beginFirstLaunch();
    h().advance(2.5f);
    ASSERT_TRUE(h().tapObject(*tm().question->findInChildren("goodAtChess")));
    h().advance(1.2f);
    for (GameObject* page : tm().goodAtChess) touchPage(*page);
    h().advance(1.0f);
    EXPECT_FALSE(quizOn());
    EXPECT_TRUE(save->GetBool("firstLaunch", false));

    // The flag is now set, so the same call leaves the quiz closed. One step is enough to tell, as
    // the quiz shows within a step when it does open.
    tm().beginFirstLaunch();
    h().step();
    EXPECT_FALSE(quizOn());
}

class QuizFromMainMenu : public QuizTest {
  protected:
    void configure(GameSceneOptions& o) override {
        // The base class fills in its options first, so the choice of main menu made after it is
        // the one that holds.
        QuizTest::configure(o);
        o.mainMenu = GameSceneOptions::MainMenu::Shown;
    }
};

TEST_F(QuizFromMainMenu, TheQuizEndsOnTheFirstRankedBoardWithoutItsTutorial) {
    h().advance(0.5f);  // the main menu shows and writes its captions
    tm().beginFirstLaunch();
    // Waits out the 2 s first lift of the curtain before the question is answered.
    h().advance(2.5f);
    ASSERT_TRUE(h().tapObject(*tm().question->findInChildren("goodAtChess")));
    h().advance(1.2f);
    for (GameObject* page : tm().goodAtChess) touchPage(*page);
    h().advance(1.0f);
    EXPECT_FALSE(quizOn());
    EXPECT_FALSE(scene->mainMenu->showing) << "the menu gave way to the game";
    EXPECT_EQ(board().modeNameText(), "ranked");
    EXPECT_FALSE(tm().tutorialShowing()) << "not on the very first ranked board";
    EXPECT_TRUE(indicator().enabled);

    // The board the quiz ended on counts as the first ranked one, so a single reset is enough to
    // bring the tutorial.
    board().ResetBoard();
    h().step();
    EXPECT_EQ(tm().currentTutorial(), &tm().rankingTutorial) << "the second one has it";
}

}  // namespace
}  // namespace askew::testing
