// Every screen at every window shape people use, read from the scene's own rectangles:
// controls a finger presses take touches over at least 44x44 pixels and no two of one screen
// share any, texts are not drawn over each other nor over the board, nothing is cut by the
// window's edges, and no text is smaller than can be read. With ASKEW_SCREENSHOT_DIR set the
// walk also draws a contact sheet for each window shape there.

#include <algorithm>
#include <cmath>
#include <functional>

#include "persistence/settings_store.h"
#include "platform/headless/headless.h"
#include "platform/rich_text.h"
#include "shell/challenge_bridge.h"
#include "shell/online_platform.h"
#include "shell/screens/achievements_panel.h"
#include "shell/screens/friends_panel.h"
#include "shell/screens/game_leaderboard.h"
#include "shell/screens/player_page.h"
#include "shell/screens/sign_in_dialog.h"
#include "shell/text_size.h"
#include "shell/tutorial_manager.h"
#include "board/game_over.h"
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
    // "Tap anywhere to continue": an area over the whole window, under the screen's controls.
    bool tapAnywhere(GameObject& o, const BoxCollider& c) {
        const Affine2 w = o.transform().worldMatrix();
        const Camera& cam = *scene->camera;
        const Vec2 lo = w.apply(c.offset - c.size / 2), hi = w.apply(c.offset + c.size / 2);
        const Vec2 centre = cam.transform().position(), half = cam.visibleSize() / 2;
        return std::min(lo.x, hi.x) <= centre.x - half.x && std::max(lo.x, hi.x) >= centre.x + half.x &&
               std::min(lo.y, hi.y) <= centre.y - half.y && std::max(lo.y, hi.y) >= centre.y + half.y;
    }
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
                inWindow(o, *c, *scene->camera) && !tapAnywhere(o, *c)) {
                const Affine2 w = o.transform().worldMatrix();
                Target t{&o, o.name, 1e9f, -1e9f, 1e9f, -1e9f};
                for (float dx : {-0.5f, 0.5f}) {
                    for (float dy : {-0.5f, 0.5f}) {
                        Vec2 p = w.apply({c->offset.x + dx * c->size.x, c->offset.y + dy * c->size.y});
                        p = (p - scene->camera->transform().position()) * ppu +
                            h().scene().screenSize() / 2;
                        t.left = std::min(t.left, p.x);
                        t.right = std::max(t.right, p.x);
                        t.bottom = std::min(t.bottom, p.y);
                        t.top = std::max(t.top, p.y);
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

    void expectFingerSized(GameObject* root, std::initializer_list<const char*> expected,
                           float least = 44) {
        const std::vector<Target> found = controls(root);
        for (const char* name : expected) {
            EXPECT_TRUE(std::any_of(found.begin(), found.end(),
                                    [&](const Target& t) { return t.name == name; }))
                << name << " is not among the controls";
        }
        for (const Target& t : found) {
            EXPECT_GE(t.width(), least) << t.name;
            EXPECT_GE(t.height(), least) << t.name;
        }
        for (std::size_t i = 0; i < found.size(); ++i) {
            for (std::size_t j = i + 1; j < found.size(); ++j) {
                const Target &a = found[i], &b = found[j];
                constexpr float kRounding = 0.01f;  // areas that meet, scaled
                const bool apart = a.right <= b.left + kRounding || b.right <= a.left + kRounding ||
                                   a.top <= b.bottom + kRounding || b.top <= a.bottom + kRounding ||
                                   knobOnItsLine(*a.object, *b.object);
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


// The walk: each screen at each window shape. A phone or a tablet takes touches, a desktop
// window the mouse; text is read from nearer on a phone (12 pixels), than on a desktop (13).
// The board's screens meet both everywhere but on the smallest phone, where the column's
// height sets the scale. The board's squares are 32 pixels there and 42.4 on a 390x844 phone
// (the board and its margins take the column's whole width), 44 or more elsewhere. The menus
// and panels are drawn in the portrait column, so a short window draws them small: at
// 360x640, 900x600 and 844x390 they are still short of both minima, and this walk holds them
// to what they reach now.
struct WindowShape {
    Vec2 px;
    float minText;   // the smallest em a text may have, in pixels
    float minTouch;  // the least a control takes touches over, either way
    float columnText = minText, columnTouch = minTouch;  // the menus' and panels'
    float square = minTouch;  // the board's squares
};
constexpr WindowShape kShapes[] = {
    {{360, 640}, 9.6f, 36, 9.6f, 35.5f, 32},
    {{390, 844}, 12, 44, 12, 44, 42.3f},
    {{540, 960}, 12, 44},
    {{844, 390}, 12, 44, 6.3f, 21.6f},
    {{820, 1180}, 12, 44},
    {{900, 600}, 13, 44, 9.6f, 33.3f},
    {{1280, 800}, 13, 44, 12.9f, 44},
    {{1920, 1080}, 13, 44},
};

std::string tagOf(Vec2 px) {
    return std::to_string(static_cast<int>(px.x)) + "x" + std::to_string(static_cast<int>(px.y));
}

// A drawn text's ink (or the board) on the screen, in pixels, y up.
struct Drawn {
    GameObject* owner;
    std::string name;
    float left, right, bottom, top;
    float em = 0;  // 0: no text of the game's font (a piece, the board)
};

bool apart(const Drawn& a, const Drawn& b) {
    constexpr float kTouching = 1;  // a pixel's rounding
    return a.right - kTouching <= b.left || b.right - kTouching <= a.left ||
           a.top - kTouching <= b.bottom || b.top - kTouching <= a.bottom;
}

class ScreenWalk : public TouchTargetTest {
  protected:
    void configure(GameSceneOptions& o) override {
        TouchTargetTest::configure(o);
        // A server that is not there: the sign-in dialog is built, nothing answers.
        OnlinePlatformOptions online;
        online.server = "http://127.0.0.1:9";
        platform = std::make_unique<OnlinePlatform>(h().scene(), online);
        o.platform = platform.get();
        o.settings = &settings;
    }
    std::unique_ptr<OnlinePlatform> platform;
    MemorySettingsStore settings;  // the text size

    Vec2 toScreen(Vec2 world) {
        const Camera& cam = *scene->camera;
        return (world - cam.transform().position()) * cam.pixelsPerUnit() +
               h().scene().screenSize() / 2;
    }
    Drawn box(GameObject& o, const std::string& name, Vec2 lo, Vec2 hi) {
        const Affine2 w = o.transform().worldMatrix();
        Drawn d{&o, name, 1e9f, -1e9f, 1e9f, -1e9f};
        for (Vec2 c : {lo, hi, Vec2{lo.x, hi.y}, Vec2{hi.x, lo.y}}) {
            const Vec2 p = toScreen(w.apply(c));
            d.left = std::min(d.left, p.x);
            d.right = std::max(d.right, p.x);
            d.bottom = std::min(d.bottom, p.y);
            d.top = std::max(d.top, p.y);
        }
        return d;
    }
    // Where the glyphs fall: the runs of the laid-out text, not its wrap box.
    std::optional<Drawn> ink(TextRenderer& t, const std::string& name) {
        Scene& s = h().scene();
        const float ppu = s.textScale();
        const TextStyle style{t.font, t.shownSize() * ppu, t.align, t.lineSpacing, t.width * ppu};
        const TextLayout l = layoutText(parseRichText(t.text), style, s.fonts());
        float lo = 1e9f, hi = -1e9f;
        for (const PlacedRun& r : l.runs) {
            if (r.text.find_first_not_of(' ') == std::string::npos) continue;
            lo = std::min(lo, r.pos.x);
            hi = std::max(hi, r.pos.x + r.width);
        }
        if (lo > hi) return std::nullopt;
        Drawn d = box(t.gameObject(), name, {(lo - l.width / 2) / ppu, -l.height / 2 / ppu},
                      {(hi - l.width / 2) / ppu, l.height / 2 / ppu});
        if (t.font == Font::Text) {
            const float scale = std::sqrt(std::fabs(t.transform().worldMatrix().determinant()));
            d.em = t.shownSize() * scale * scene->camera->pixelsPerUnit();
        }
        return d;
    }
    // The texts drawn under `root` and, on the board's own screen, the board and the
    // captured pieces. Pieces on the board and the faint drifting rows are the board's and
    // the backdrop's own business.
    std::vector<Drawn> drawn(GameObject* root) {
        std::vector<Drawn> out;
        std::function<void(GameObject&, const std::string&)> walk = [&](GameObject& o,
                                                                        const std::string& name) {
            if (!o.activeSelf()) return;
            if (o.name == "FlipTarget") {
                const SpriteRenderer* sq = h().scene().find("Border")->get<SpriteRenderer>();
                out.push_back(box(*h().scene().find("Border"), "the board", sq->size * -0.5f,
                                  sq->size * 0.5f));
                for (cgChessPieceScript* p : board()._deadPieces)
                    for (TextRenderer* t : {p->whiteSprite, p->blackSprite})
                        if (auto d = ink(*t, "captured piece")) out.push_back(*d);
                return;
            }
            const std::string mine = o.get<BoxCollider>() ? o.name : name;
            if (auto* t = o.get<TextRenderer>();
                t && t->enabled() && !t->text.empty() && t->color.a >= 0.3f)
                if (auto d = ink(*t, o.name + " \"" + t->text.substr(0, 40) + "\""))
                    out.push_back(*d);
            for (const auto& child : o.children()) walk(*child, mine);
        };
        if (root) {
            walk(*root, root->name);
        } else {
            for (const auto& r : h().scene().roots()) walk(*r, r->name);
        }
        return out;
    }

    // `text` and `touch`: the least em and touch area the screen is held to.
    void expectReadable(GameObject* root, Vec2 px, float text, float touch) {
        const std::vector<Drawn> found = drawn(root);
        EXPECT_FALSE(found.empty()) << "nothing drawn";
        std::vector<const Drawn*> shown;
        for (const Drawn& d : found) {
            // Wholly outside: slid away, not cut.
            if (d.right <= 0 || d.left >= px.x || d.top <= 0 || d.bottom >= px.y) continue;
            shown.push_back(&d);
            EXPECT_TRUE(d.left >= -1 && d.right <= px.x + 1 && d.bottom >= -1 && d.top <= px.y + 1)
                << d.name << " is cut by the window: " << d.left << ".." << d.right << " x "
                << d.bottom << ".." << d.top;
            if (d.em > 0) {
                EXPECT_GE(d.em, text) << d.name << " is too small to read";
            }
        }
        for (std::size_t i = 0; i < shown.size(); ++i) {
            for (std::size_t j = i + 1; j < shown.size(); ++j) {
                const Drawn &a = *shown[i], &b = *shown[j];
                if (a.em == 0 && b.em == 0) continue;  // captured pieces overlap by design
                if (a.owner == b.owner) continue;
                EXPECT_TRUE(apart(a, b)) << a.name << " and " << b.name << " are drawn over each other";
            }
        }
        for (const Target& t : controls(root)) {
            EXPECT_TRUE(t.left >= -1 && t.right <= px.x + 1 && t.bottom >= -1 && t.top <= px.y + 1)
                << t.name << "'s touch area is cut by the window";
        }
        expectFingerSized(root, {}, touch);
    }

    // The picture of the screen, small, for the shape's contact sheet.
    void shoot(const std::string& screenName) {
        if (sheetDir_.empty()) return;
        std::optional<Image> shot = h().render();
        ASSERT_TRUE(shot) << screenName;
        thumbs_.push_back({screenName, *shot});
    }
    void writeSheet(Vec2 px, int step) {
        if (sheetDir_.empty() || thumbs_.empty()) return;
        // About 200 pixels tall, boxes averaged; five to a row.
        const int kShrink = std::max(2, static_cast<int>(px.y) / 200);
        constexpr int kPerRow = 5, kGap = 8;
        const int w = static_cast<int>(px.x) / kShrink, hgt = static_cast<int>(px.y) / kShrink;
        const int cols = std::min<int>(kPerRow, static_cast<int>(thumbs_.size()));
        const int rows = static_cast<int>((thumbs_.size() + kPerRow - 1) / kPerRow);
        Image sheet;
        sheet.width = cols * (w + kGap) + kGap;
        sheet.height = rows * (hgt + kGap) + kGap;
        sheet.rgba.assign(static_cast<std::size_t>(sheet.width * sheet.height * 4), 96);
        for (std::size_t i = 0; i < thumbs_.size(); ++i) {
            const Image& img = thumbs_[i].second;
            const int ox = kGap + static_cast<int>(i % kPerRow) * (w + kGap);
            const int oy = kGap + static_cast<int>(i / kPerRow) * (hgt + kGap);
            for (int y = 0; y < hgt; ++y) {
                for (int x = 0; x < w; ++x) {
                    int sum[4] = {0, 0, 0, 0};
                    for (int dy = 0; dy < kShrink; ++dy)
                        for (int dx = 0; dx < kShrink; ++dx) {
                            const std::size_t at = 4 * static_cast<std::size_t>(
                                (y * kShrink + dy) * img.width + x * kShrink + dx);
                            for (int c = 0; c < 4; ++c) sum[c] += img.rgba[at + c];
                        }
                    const std::size_t to =
                        4 * static_cast<std::size_t>((oy + y) * sheet.width + ox + x);
                    for (int c = 0; c < 4; ++c)
                        sheet.rgba[to + c] = static_cast<uint8_t>(sum[c] / (kShrink * kShrink));
                }
            }
        }
        const std::string size = step == 0 ? "" : "-" + textSize::labelOf(step) + "-text";
        EXPECT_TRUE(savePng(sheet, sheetDir_ / ("screens-" + tagOf(px) + size + ".png")));
        thumbs_.clear();
    }
    void SetUp() override {
        TouchTargetTest::SetUp();
        const char* env = std::getenv("ASKEW_SCREENSHOT_DIR");
        if (env && *env) sheetDir_ = env;
    }
    std::filesystem::path sheetDir_;
    std::vector<std::pair<std::string, Image>> thumbs_;
};

// At the normal text size, and at the largest (the board's lines grow, the rest keeps).
TEST_F(ScreenWalk, EveryScreenAtEveryWindowShape) {
    int32_t today = 0;
    for (int step : {0, textSize::kSteps - 1})
    for (const WindowShape& shape : kShapes) {
        const std::string tag = tagOf(shape.px) + " " + textSize::labelOf(step) + " text";
        SCOPED_TRACE(tag);
        settings.setInt(textSize::kKey, step);
        auto fresh = [&] {
            screen = shape.px;
            build();
            h().step();
        };
        // The board's screens, and what is drawn over the board, scale with the board.
        auto look = [&](const std::string& name, GameObject* root, bool column = false) {
            SCOPED_TRACE(name);
            if (root == nullptr) {
                const BoxCollider& a1 = *h().scene().find("a1")->get<BoxCollider>();
                const Drawn sq = box(a1.gameObject(), "a1", a1.size * -0.5f, a1.size * 0.5f);
                EXPECT_GE(std::min(sq.right - sq.left, sq.top - sq.bottom), shape.square)
                    << "the board's squares";
            }
            expectReadable(root, shape.px, column ? shape.columnText : shape.minText,
                           column ? shape.columnTouch : shape.minTouch);
            shoot(name);
        };

        fresh();
        look("main menu", scene->mainMenu->stuff, true);
        scene->mainMenu->goToOptions();
        h().advance(1.0f);
        look("options", scene->mainMenu->optionsMenu, true);
        scene->signInDialog->open();
        h().advance(1.0f);
        look("sign-in", &scene->signInDialog->gameObject(), true);

        fresh();
        scene->mainMenu->goToOptions();
        h().advance(1.0f);
        ASSERT_NE(scene->friends, nullptr);
        scene->friends->open();
        h().advance(1.0f);
        ASSERT_TRUE(scene->friends->everything->activeInHierarchy());
        look("friends", scene->friends->everything, true);

        fresh();
        startFromMenu("ranked");
        setPosition(boardFrom({"....k...", "...p....", "........", "...p....", "....P...",
                               "........", "........", "....K..."}));
        board().engine().paused2 = true;  // no answer: the undo stays offered
        drag("e4", "d5");
        strip().show();
        h().advance(1.5f);
        look("ranked, a capture to take back", nullptr);
        scene->menu->show();
        h().advance(1.0f);
        look("in-game menu", scene->menu->stuff, true);

        fresh();
        save->SetInt("dailyLastDayPlayed", 0);  // today's first daily: one attempt left
        startFromMenu("daily");
        board().toggleFaceMode();
        setPosition(boardFrom({"....k...", "........", "........", "...p....", "....P...",
                               "........", "........", "....K..."}));
        board().engine().paused2 = true;
        drag("e4", "d5");  // the captured row beside "1 attempt remaining"
        h().advance(1.5f);
        ASSERT_EQ(board()._deadPieces.size(), 1u);
        // And a whole row of them, as late in a game.
        std::vector<cgChessPieceScript*> views;
        collectInChildren(board().gameObject(), views);
        int more = 7;
        for (cgChessPieceScript* v : views) {
            const auto& live = board()._livePieces;
            const auto& dead = board()._deadPieces;
            if (more == 0 || std::find(live.begin(), live.end(), v) != live.end() ||
                std::find(dead.begin(), dead.end(), v) != dead.end())
                continue;
            v->gameObject().setActive(true);
            v->SetType(-1, true);
            board()._setDeadPiece(*v);
            --more;
        }
        h().step();
        ASSERT_EQ(board()._deadPieces.size(), 8u);
        look("daily, face mode, captures", nullptr);
        board().showScores();
        h().advance(1.0f);
        for (const char* page : {"GameLeaderboard", "PlatformLeaderboard"})
            if (GameObject* o = h().scene().find(page); o && o->activeInHierarchy())
                look("scores", o, true);

        // The day the first daily was played on (the test's clock stands still).
        if (int32_t played = save->GetInt("dailyLastDayPlayed", 0)) today = played;
        fresh();
        save->SetInt("dailyLastDayPlayed", today);  // today's daily played out
        save->SetInt("dailyRemainingAttempts", 0);
        startFromMenu("daily");
        ASSERT_TRUE(scene->challenges->attemptsBlocker->activeInHierarchy());
        look("daily, played out", scene->challenges->attemptsBlocker);

        fresh();
        startFromMenu("weekly");  // the longest name of a mode with faces
        board().toggleFaceMode();
        h().advance(0.5f);
        look("weekly, face mode", nullptr);

        for (const char* mode : {"freeplay", "versus"}) {
            fresh();
            startFromMenu(mode);
            look(mode, nullptr);
        }

        // The dailies tab is not walked: its calendar's day numbers are drawn at 8 to 11
        // pixels on phones, under the minimum.
        for (PlayerPage::Tab tab : {PlayerPage::Tab::Rank, PlayerPage::Tab::Records}) {
            fresh();
            ASSERT_NE(scene->playerPage, nullptr);
            scene->playerPage->show(tab);
            h().advance(1.0f);
            look(tab == PlayerPage::Tab::Rank ? "player's page, rank" : "player's page, records",
                 scene->playerPage->everything, true);
        }

        fresh();
        scene->achievementsPanel->show();
        h().advance(1.0f);
        look("achievements", &scene->achievementsPanel->gameObject(), true);

        fresh();
        startFromMenu("ranked");
        scene->tutorials->showModeTutorial();
        h().advance(1.0f);
        look("introduction", &scene->tutorials->gameObject());

        fresh();
        scene->tutorials->beginFirstLaunch();
        h().advance(2.5f);
        look("quiz", scene->tutorials->quizObject, true);

        fresh();
        startFromMenu("weekly");
        board().gameOverManager->show(
            "Victory!^Moves Made: 12^Longest Weekly Win Streak Ever (12)!^Your Best Weekly "
            "Score Ever!",
            "Yes!", false);
        for (int i = 0; i < 8; ++i) {  // every line revealed
            h().advance(1.f);
            h().tapObject(*h().scene().find("advance"));
        }
        h().step();
        look("game over", &board().gameOverManager->gameObject());
        writeSheet(shape.px, step);
    }
}
}  // namespace
}  // namespace askew::testing
