// On a phone's screen (390x844 pixels) every control a finger presses takes touches over at
// least 44x44 pixels, on each screen that has controls, and no two of one screen share any.

#include <algorithm>
#include <cmath>
#include <functional>

#include "persistence/settings_store.h"
#include "services/gamecenter_handler.h"
#include "shell/difficulty_slider.h"
#include "shell/main_menu.h"
#include "shell/tutorial_indicator.h"
#include "shell/widgets.h"
#include "tests/shell/shell_fixture.h"
#include "ui/touchable_object.h"
#include "ui/twbutton.h"
#include "ui/zbutton.h"

namespace askew::testing {
namespace {

struct Target {
    GameObject* object;
    std::string name;
    float left, right, bottom, top;  // screen pixels, y up
    float width() const { return right - left; }
    float height() const { return top - bottom; }
};

// Whether the collider's centre is in the window (a control slid away is out of reach).
bool inWindow(GameObject& o, const BoxCollider& c, const Camera& cam) {
    const Vec2 p = o.transform().worldMatrix().apply(c.offset);
    const Vec2 centre = cam.transform().position(), half = cam.visibleSize() / 2;
    return std::abs(p.x - centre.x) < half.x && std::abs(p.y - centre.y) < half.y;
}

bool isControl(GameObject& o) {
    return o.get<ActionButton>() || o.get<ZButton>() || o.get<TWButton>() ||
           o.get<ZUISlider>() || o.get<SliderTrack>() || o.get<TouchableObject>() ||
           o.get<TutorialIndicator>();
}

// A slider's line takes touches around its knob, which lies over it.
bool knobOnItsLine(GameObject& a, GameObject& b) {
    auto on = [](GameObject& line, GameObject& knob) {
        auto* track = line.get<SliderTrack>();
        return track && track->knob && &track->knob->gameObject() == &knob;
    };
    return on(a, b) || on(b, a);
}

class TouchTargetTest : public ShellFixture {
  protected:
    // The main menu, and the daily's own scores page (the local lists, offline).
    void configure(GameSceneOptions& o) override {
        ShellFixture::configure(o);
        o.mainMenu = GameSceneOptions::MainMenu::Shown;
        handler = std::make_unique<GamecenterHandler>(
            lists, nullptr, [this] { return static_cast<double>(h().scene().time().now); });
        o.gamecenter = handler.get();
        o.services.leaderboards = nullptr;
    }
    ObscuredSettingsStore store{std::nullopt, LocalHighscoreListManager::kObscuredStoreKey};
    LocalHighscoreListManager lists{store, LocalHighscoreListManager::gameConfigs(), nullptr};
    std::unique_ptr<GamecenterHandler> handler;
    void SetUp() override {
        ShellFixture::SetUp();
        screen = {390, 844};
        build();
        h().step();
    }

    // The controls that take touches under `root` (the whole scene without one), as the
    // screen has them now. The title's hidden tap area (ten taps show face mode) is not one.
    std::vector<Target> controls(GameObject* root = nullptr) {
        std::vector<Target> out;
        const float ppu = scene->camera->pixelsPerUnit();
        std::function<void(GameObject&)> walk = [&](GameObject& o) {
            if (!o.activeSelf()) return;
            auto* c = o.get<BoxCollider>();
            if (c && c->isActiveAndEnabled() && isControl(o) && o.name != "faceModeActivator" &&
                inWindow(o, *c, *scene->camera)) {
                const Affine2 w = o.transform().worldMatrix();
                Target t{&o, o.name, 1e9f, -1e9f, 1e9f, -1e9f};
                for (float dx : {-0.5f, 0.5f}) {
                    for (float dy : {-0.5f, 0.5f}) {
                        Vec2 p = w.apply({c->offset.x + dx * c->size.x, c->offset.y + dy * c->size.y});
                        t.left = std::min(t.left, p.x * ppu);
                        t.right = std::max(t.right, p.x * ppu);
                        t.bottom = std::min(t.bottom, p.y * ppu);
                        t.top = std::max(t.top, p.y * ppu);
                    }
                }
                out.push_back(t);
            }
            for (const auto& child : o.children()) walk(*child);
        };
        if (root) {
            walk(*root);
        } else {
            for (const auto& r : h().scene().roots()) walk(*r);
        }
        return out;
    }

    void startFromMenu(const std::string& mode) {
        ASSERT_TRUE(h().tapObject(*h().scene().find(mode + "ModeButton"))) << mode;
        h().advance(1.5f);
        ASSERT_EQ(board().modeNameText(), mode);
        ASSERT_FALSE(scene->mainMenu->showing);
    }

    void expectFingerSized(GameObject* root, std::initializer_list<const char*> expected) {
        const std::vector<Target> found = controls(root);
        for (const char* name : expected) {
            EXPECT_TRUE(std::any_of(found.begin(), found.end(),
                                    [&](const Target& t) { return t.name == name; }))
                << name << " is not among the controls";
        }
        for (const Target& t : found) {
            EXPECT_GE(t.width(), 44.f) << t.name;
            EXPECT_GE(t.height(), 44.f) << t.name;
        }
        for (std::size_t i = 0; i < found.size(); ++i) {
            for (std::size_t j = i + 1; j < found.size(); ++j) {
                const Target &a = found[i], &b = found[j];
                const bool apart = a.right <= b.left || b.right <= a.left || a.top <= b.bottom ||
                                   b.top <= a.bottom || knobOnItsLine(*a.object, *b.object);
                EXPECT_TRUE(apart) << a.name << " and " << b.name << " share touches";
            }
        }
    }
};

TEST_F(TouchTargetTest, TheMainMenuAndTheOptionsPage) {
    ASSERT_TRUE(scene->mainMenu->showing);
    GameObject& menu = *scene->mainMenu->stuff;
    {
        SCOPED_TRACE("main menu");
        expectFingerSized(&menu, {"rankedModeButton", "optionsMenuButton", "leaderboardsButton",
                                 "achievementsButton"});
    }
    scene->mainMenu->goToOptions();
    h().advance(1.0f);
    SCOPED_TRACE("options page");
    expectFingerSized(scene->mainMenu->optionsMenu,
                      {"volume", "line", "paletteButton", "optionsBackButton"});
}

// The modes start from the main menu's buttons, as a player starts them.
TEST_F(TouchTargetTest, TheBoardAndItsStripWithAMoveToTakeBack) {
    startFromMenu("ranked");
    setPosition(boardFrom({"....k...", "...p....", "........", "........", "........",
                           "........", "....P...", "....K..."}));
    board().engine().paused2 = true;  // no answer: the undo stays offered
    drag("e2", "e4");
    strip().show();
    h().advance(1.5f);
    ASSERT_EQ(board()._abstractBoard.moves.size(), 1u);
    expectFingerSized(nullptr, {"suggestButton", "flipButton", "undoButton", "menuButton"});
}

// Drawn small beside the info line in freeplay, full size below the board in versus.
TEST_F(TouchTargetTest, TheDifficultySliderInFreeplayAndVersus) {
    for (const char* mode : {"freeplay", "versus"}) {
        SCOPED_TRACE(mode);
        build();
        h().step();
        startFromMenu(mode);
        expectFingerSized(nullptr, {"flipButton", "resetBoard", "difficultyKnob", "line",
                                    "menuButton"});
    }
}

TEST_F(TouchTargetTest, TheScoresButtonAndTheScoresPage) {
    startFromMenu("daily");
    expectFingerSized(nullptr, {"scoresButton", "suggestButton", "flipButton"});
    board().showScores();
    h().advance(1.0f);
    SCOPED_TRACE("scores page");
    GameObject* page = h().scene().find("GameLeaderboard");
    ASSERT_NE(page, nullptr);
    EXPECT_GE(controls(page).size(), 2u);
    expectFingerSized(page, {});
}

}  // namespace
}  // namespace askew::testing
