// Pictures for people to look at: freeplay with its knob, versus with its balance, the
// in-game menu, and the strip slid away. Written to $ASKEW_SCREENSHOT_DIR when set, else
// to a temporary folder.

#include <cstdlib>

#include "shell/screens/achievement_notifier.h"
#include "shell/screens/achievements_panel.h"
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

}  // namespace
}  // namespace askew::testing
