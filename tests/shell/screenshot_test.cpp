// Pictures for people to look at: freeplay with its knob, versus with its balance, the
// in-game menu, and the strip slid away. Written to $ASKEW_SCREENSHOT_DIR when set, else
// to a temporary folder.

#include <cstdlib>

#include "shell/screens/achievement_notifier.h"
#include "shell/screens/achievements_panel.h"
#include "shell/main_menu.h"
#include "shell/tutorial_manager.h"
#include "tests/shell/shell_fixture.h"

namespace askew::testing {
namespace {

class ShellScreenshots : public ShellFixture {
  protected:
    std::filesystem::path out() {
        const char* env = std::getenv("ASKEW_SCREENSHOT_DIR");
        std::filesystem::path d = env && *env ? std::filesystem::path(env) : dataDir / "shots";
        std::filesystem::create_directories(d);
        return d;
    }
    void shoot(const std::string& name) {
        ASSERT_TRUE(h().screenshot(out() / name));
        EXPECT_GT(std::filesystem::file_size(out() / name), 1000u) << name;
    }
};

TEST_F(ShellScreenshots, FreeplayVersusMenuAndHiddenStrip) {
    save->SetInt("highscoreSpread", 40);
    save->SetInt("numPlaysTotal", 2);
    startMode("freeplay");
    difficulty().setDifficultyInt(27);
    h().advance(0.3f);
    shoot("freeplay.png");

    startMode("versus");
    difficulty().setDifficultyInt(57);
    h().advance(0.3f);
    shoot("versus.png");

    startMode("ranked");
    h().tap(at("e4"));
    h().advance(1.5f);
    ASSERT_FALSE(strip().isVisible);
    shoot("strip-hidden.png");

    h().pressKey(KeyEscape);
    ASSERT_TRUE(scene->menu->showing());
    shoot("menu.png");
}

// On a tall phone and on a squarer tablet window: the longest texts must fit both.
TEST_F(ShellScreenshots, AchievementNotifierAndPanelPages) {
    for (auto [tag, px] :
         {std::pair{"tall", Vec2{540, 1170}}, std::pair{"short", Vec2{600, 800}}}) {
        screen = px;
        build();
        startMode("ranked");
        AchievementHandler& handler = scene->achievements->handler();
        for (const char* id : {"FIRSTOFMANY", "NOTIME5", "LONGESTEVER", "FULLYINFORMED"})
            handler.achieve(id);
        handler.notifiersToShow.clear();

        AchievementsPanel& panel = *scene->achievementsPanel;
        panel.show();
        h().advance(1);
        for (int page = 1; page <= 3; ++page) {
            shoot("achievements-page" + std::to_string(page) + "-" + tag + ".png");
            panel.nextPage();
            h().step();
        }
        panel.hide();
        h().advance(1);

        handler.achieve("ENPASSANTED");
        h().advance(0.6f);
        shoot(std::string("achievement-notifier-") + tag + ".png");
    }
}

class MenuScreenshots : public ShellScreenshots {
  protected:
    void configure(GameSceneOptions& o) override {
        ShellScreenshots::configure(o);
        o.mainMenu = GameSceneOptions::MainMenu::Shown;
    }
};

TEST_F(MenuScreenshots, MainMenuAndOptionsPage) {
    h().advance(0.5f);
    ASSERT_TRUE(scene->mainMenu->showing);
    shoot("main-menu.png");
    h().device().vibrator = true;
    scene->mainMenu->goToOptions();
    h().advance(1.0f);
    shoot("options.png");
}

// The board at the window shapes people use: portrait, landscape, square and very tall.
// Each shows a capture in the rows under the board and the strip slid away.
TEST_F(ShellScreenshots, LayoutAtEveryWindowShape) {
    for (Vec2 px : {Vec2{540, 960}, Vec2{900, 600}, Vec2{300, 300}, Vec2{360, 1000}}) {
        const std::string tag = std::to_string(static_cast<int>(px.x)) + "x" +
                                std::to_string(static_cast<int>(px.y));
        SCOPED_TRACE(tag);
        screen = px;
        build();
        save->SetInt("numPlaysTotal", 2);
        startMode("ranked");
        setPosition(boardFrom({"rn..k..r", "pp...ppp", "........", "...p....", "....P...",
                               "........", "PPP..PPP", "RN..K..R"}));
        drag("e4", "d5");
        ASSERT_TRUE(waitForEngine());
        h().advance(1.5f);
        ASSERT_FALSE(strip().isVisible);
        shoot("layout-" + tag + ".png");
    }
}

// The longest result line, with a two-digit streak, in the narrowest common phone window.
TEST_F(ShellScreenshots, LongestGameOverLineFits) {
    startMode("daily");
    board().gameOverManager->show(
        "You Won!^Longest Daily Win Streak Ever (12)!^Daily Pro Streak: 12^moves: 23", "Yes!",
        false);
    h().advance(2.0f);
    for (int i = 0; i < 6; ++i) {
        if (GameObject* next = h().scene().find("advance"); next && next->activeInHierarchy())
            h().tapObject(*next);
        h().advance(1.0f);
    }
    int shown = 0;
    for (TimedObject* o : board().gameOverManager->TOS->objects) {
        if (o->textComponent == nullptr || o->textComponent->text.empty()) continue;
        Affine2 w = o->textComponent->transform().worldMatrix();
        float width = o->textComponent->measure().x * (w.apply({1, 0}) - w.apply({0, 0})).length();
        EXPECT_LE(width, scene->camera->visibleSize().x) << o->textComponent->text;
        shown += o->textComponent->color.a > 0.5f;
    }
    EXPECT_GE(shown, 4) << "every line revealed";
    shoot("game-over-long-line.png");
}

// Where the achievements are found: under the main menu's buttons and on the options page.
TEST_F(MenuScreenshots, AchievementsButtonsOnTheMenus) {
    for (auto [tag, px] :
         {std::pair{"tall", Vec2{540, 1170}}, std::pair{"short", Vec2{600, 800}}}) {
        screen = px;
        build();
        h().advance(1);
        shoot(std::string("main-menu-achievements-") + tag + ".png");
        ASSERT_TRUE(h().tapObject(*h().scene().find("optionsMenuButton")));
        h().advance(1);
        shoot(std::string("options-achievements-") + tag + ".png");
    }
}

class TutorialScreenshots : public ShellScreenshots {
  protected:
    void configure(GameSceneOptions& o) override {
        ShellScreenshots::configure(o);
        o.services.tutorial = nullptr;
    }
    TutorialManager& tm() { return *scene->tutorials; }
    void touch(GameObject& obj, float wait) {
        ASSERT_TRUE(h().tapObject(obj));
        h().advance(wait);
    }
};

// One page of every tutorial, the longest where there is a choice, and the quiz's question
// with a page of each answer, on a tall phone and a squarer window.
TEST_F(TutorialScreenshots, EveryTutorialAndTheQuiz) {
    struct Shot {
        const char* mode;
        int page;
    };
    for (auto [tag, px] :
         {std::pair{"tall", Vec2{540, 1170}}, std::pair{"short", Vec2{600, 800}}}) {
        screen = px;
        std::filesystem::remove(SaveData::localSavePathIn(dataDir));
        build();
        save->SetInt("playerRank", 20);
        save->SetInt("numPlaysTotal", 5);
        for (Shot s : {Shot{"ranked", 2}, Shot{"daily", 2}, Shot{"weekly", 1}, Shot{"freeplay", 2},
                       Shot{"versus", 1}, Shot{"surrender", 0}}) {
            std::string name = s.mode;
            if (name == "versus") {
                startMode("versus");
                tm().showVersusTutorial();
            } else if (name == "surrender") {
                startMode("ranked");
                tm().showSurrenderTutorial();
            } else {
                startMode(name);
            }
            ASSERT_TRUE(tm().tutorialShowing()) << name;
            h().advance(0.6f);
            for (int i = 0; i < s.page; ++i) touch(tm().tutorialFade->gameObject(), 0.6f);
            h().advance(1.5f);
            shoot("tutorial-" + name + "-" + tag + ".png");
            while (tm().tutorialShowing()) touch(tm().tutorialFade->gameObject(), 0.9f);
        }

        tm().beginFirstLaunch();
        h().advance(2.5f);
        shoot(std::string("quiz-question-") + tag + ".png");
        // What is chess: the rook and bishop page and the pawn page, then back to the question.
        touch(*tm().question->findInChildren("whatIsChess"), 1.2f);
        for (std::size_t i = 0; i < tm().whatIsChess.size(); ++i) {
            if (i == 2) shoot(std::string("quiz-whatIsChess-") + tag + ".png");
            if (i == 4) shoot(std::string("quiz-whatIsChess-pawn-") + tag + ".png");
            touch(*tm().whatIsChess[i], 1.2f);
        }
        touch(*tm().question->findInChildren("badAtChess"), 1.2f);
        touch(*tm().badAtChess[0], 1.2f);
        shoot(std::string("quiz-badAtChess-") + tag + ".png");
        std::filesystem::remove(SaveData::localSavePathIn(dataDir));
        build();
        tm().beginFirstLaunch();
        h().advance(2.5f);
        touch(*tm().question->findInChildren("goodAtChess"), 1.2f);
        shoot(std::string("quiz-goodAtChess-") + tag + ".png");
    }
}

}  // namespace
}  // namespace askew::testing
