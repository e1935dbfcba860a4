// The scene laid out from the window's size: buttons slid away leave every window, also
// one resized while they are away; captured pieces line up under the board or beside it; the
// drifting piece rows cross the whole window.

#include <algorithm>

#include "shell/main_menu.h"
#include "shell/platform_services.h"
#include "shell/screens/screen_layout.h"
#include "ui/zbutton.h"
#include "shell/text_size.h"
#include "tests/support/log_capture.h"
#include "tests/shell/shell_fixture.h"

namespace askew::testing {
namespace {

struct Span {
    float left, right;
};

// Horizontal world extent of every sprite and collider on `o` and under it.
Span worldSpan(GameObject& o) {
    // Starts inside out, so the first sprite or collider sets both ends. An object with neither
    // leaves it so, and merging such a span into its parent's changes nothing.
    Span s{1e9f, -1e9f};
    auto widen = [&](const Affine2& w, Vec2 size, Vec2 offset) {
        // Takes the middle of the left and right sides through the world matrix, which gives the
        // whole width as long as nothing is rotated. Each point may move either end, so a mirrored
        // object works too.
        for (float dx : {-0.5f, 0.5f}) {
            float x = w.apply({offset.x + dx * size.x, offset.y}).x;
            s.left = std::min(s.left, x);
            s.right = std::max(s.right, x);
        }
    };
    const Affine2 w = o.transform().worldMatrix();
    if (auto* sp = o.get<SpriteRenderer>()) widen(w, sp->size, {0, 0});
    if (auto* c = o.get<BoxCollider>()) widen(w, c->size, c->offset);
    // Children are measured with their own matrices, whether they are active or not.
    for (const auto& child : o.children()) {
        Span c = worldSpan(*child);
        s.left = std::min(s.left, c.left);
        s.right = std::max(s.right, c.right);
    }
    return s;
}

class LayoutTest : public ShellFixture {
  protected:
    Span window() {
        Camera& cam = *scene->camera;
        // The visible width is centred on the camera, so half of it on each side gives the
        // window's edges in world units.
        float x = cam.transform().position().x, half = cam.visibleSize().x / 2;
        return {x - half, x + half};
    }
    void expectStripAway() {
        for (const SlidableButton& b : strip().slidableButtons) {
            Span s = worldSpan(*b.button);
            Span win = window();
            // Either side will do, but a button that just touches the window's edge still counts
            // as inside.
            EXPECT_TRUE(s.right < win.left || s.left > win.right)
                << b.button->name << " spans " << s.left << ".." << s.right << " in a window of "
                << win.left << ".." << win.right;
        }
    }
};

TEST_F(LayoutTest, StripButtonsLeaveEveryWindowAndStayAwayWhenItIsResized) {
    const Vec2 sizes[] = {{540, 960}, {900, 600}, {300, 300}, {360, 1000}, {1600, 500}};
    for (Vec2 px : sizes) {
        SCOPED_TRACE(::testing::Message() << px.x << "x" << px.y);
        // The size has to be set before `build()`, which makes the scene for it.
        screen = px;
        build();
        save->SetInt("numPlaysTotal", 2);
        startMode("ranked");
        board().hideButtonSlider();
        h().advance(1.5f);
        ASSERT_FALSE(strip().isVisible);
        expectStripAway();
        // Each starting size is followed by all five, its own included, which makes 25 checks. A
        // button parked just outside a narrow window could come back into view in a wide one.
        for (Vec2 other : sizes) {
            SCOPED_TRACE(::testing::Message() << "resized to " << other.x << "x" << other.y);
            h().scene().setScreenSize(other);
            // One frame is all the layout gets: hidden buttons must be moved at once, without
            // being seen sliding.
            h().step();
            expectStripAway();
        }
    }
}

TEST_F(LayoutTest, CapturedRowsStayOverTheBoardAndPieceRowsCrossTheWindow) {
    for (Vec2 px : {Vec2{360, 1000}, Vec2{1600, 500}}) {
        SCOPED_TRACE(::testing::Message() << px.x << "x" << px.y);
        screen = px;
        build();
        startMode("ranked");
        std::vector<cgChessPieceScript*> all;
        collectInChildren(board().gameObject(), all);
        board()._deadPieces.clear();
        board()._deadWhitePieces = board()._deadBlackPieces = 0;
        for (int i = 0; i < 15; ++i) {
            all[static_cast<std::size_t>(i)]->SetType(1, true);
            board()._setDeadPiece(*all[static_cast<std::size_t>(i)]);
        }
        // Under the board in a portrait window, beside it in a landscape one.
        const Span edge = worldSpan(*h().scene().find("Border"));
        const bool beside = frameFor(px).landscape;
        const Span room = beside ? Span{edge.right, window().right} : edge;
        for (int i = 0; i < 15; ++i) {
            float x = all[static_cast<std::size_t>(i)]->transform().position().x;
            const float half = 0.12f * board().gameObject().transform().localScale.x;
            EXPECT_GE(x - half, room.left) << "capture " << i;
            EXPECT_LE(x + half, room.right) << "capture " << i;
        }
        for (const char* row : {"row0", "row1"}) {
            TextRenderer* t = h().scene().find(row)->get<TextRenderer>();
            EXPECT_GE(t->measure().x, window().right - window().left + 1.2f) << row;
        }
    }
}

// The game-over lines stay within the board they cover, the longest included.
TEST_F(LayoutTest, GameOverLinesKeepWithinTheBoard) {
    startMode("weekly");
    board().gameOverManager->show(
        "Victory!^Moves Made: 12^Longest Weekly Win Streak Ever (12)!^Your Best Weekly Score Ever!",
        "Yes!", false);
    for (int i = 0; i < 8; ++i) {  // every line revealed
        h().advance(1.f);
        h().tapObject(*h().scene().find("advance"));
    }
    h().step();
    const Span squares = worldSpan(*h().scene().find("Border"));
    for (int i = 0; i < 6; ++i) {
        TextRenderer* t = h().scene().find("gameOverLine" + std::to_string(i))->get<TextRenderer>();
        SCOPED_TRACE(t->text);
        if (t->text.empty()) continue;
        EXPECT_TRUE(t->gameObject().activeInHierarchy());
        const float x = t->transform().position().x, half = t->measure().x / 2;
        EXPECT_GE(x - half, squares.left);
        EXPECT_LE(x + half, squares.right);
    }
}

class OptionsLayoutTest : public LayoutTest {
  protected:
    void configure(GameSceneOptions& o) override {
        LayoutTest::configure(o);
        o.mainMenu = GameSceneOptions::MainMenu::Shown;
        o.settings = &settings;
    }
    MemorySettingsStore settings;
};

// The options page's text size steps round normal, large and largest; the step is kept, the
// board's lines follow it at once and from the next start, and what the menus were built at
// stays. A step the settings file should not hold is taken as normal, and said.
TEST_F(OptionsLayoutTest, TheTextSizeStepsRoundThreeSizesAndIsKept) {
    auto button = [this] { return h().scene().find("textSizeButton")->get<ZButton>(); };
    TextRenderer& info = *h().scene().find("infoText")->get<TextRenderer>();
    TextRenderer& label = *button()->text;
    TextRenderer& heading = *h().scene().find("soundHeading")->get<TextRenderer>();
    const float built = info.shownSize(), headingBuilt = heading.shownSize();
    scene->mainMenu->goToOptions();
    h().advance(1.f);
    EXPECT_EQ(label.text, "• text: normal");
    const struct {
        const char* label;
        int stored;
        float zoom;
    } steps[] = {{"large", 1, 1.15f}, {"largest", 2, 1.3f}, {"normal", 0, 1.f}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.label);
        ASSERT_TRUE(h().tapObject(button()->gameObject()));
        EXPECT_EQ(label.text, std::string("• text: ") + step.label);
        EXPECT_EQ(settings.getInt(textSize::kKey, -1), step.stored);
        EXPECT_FLOAT_EQ(info.shownSize(), built * step.zoom);
        EXPECT_FLOAT_EQ(heading.shownSize(), headingBuilt);
    }

    settings.setInt(textSize::kKey, 2);
    build();
    EXPECT_FLOAT_EQ(h().scene().find("infoText")->get<TextRenderer>()->shownSize(), built * 1.3f);
    EXPECT_EQ(button()->text->text, "• text: largest");

    LogCapture logs;
    settings.setInt(textSize::kKey, 7);
    build();
    EXPECT_FLOAT_EQ(h().scene().find("infoText")->get<TextRenderer>()->shownSize(), built);
    EXPECT_TRUE(logs.has("settings: text size 7 is not a step, normal size used"));
}

// The account line is read on the narrowest phone: the offline lines keep their size.
TEST_F(OptionsLayoutTest, TheAccountLineStaysReadableOnEveryWindow) {
    constexpr float kSmallestTextPixels = 10;
    for (Vec2 px : {Vec2{360, 640}, Vec2{540, 960}, Vec2{900, 600}}) {
        screen = px;
        build();
        scene->mainMenu->goToOptions();
        h().advance(1.f);
        for (const char* line : {SignInService::kNoServerLine, SignInService::kOfflineLine,
                                 SignInService::kSignedOutLine}) {
            SCOPED_TRACE(::testing::Message() << px.x << "x" << px.y << " " << line);
            TextRenderer* t = h().scene().find("signInStatus")->get<TextRenderer>();
            t->text = line;
            h().step();
            EXPECT_GE(t->fontSize * h().scene().textScale(), kSmallestTextPixels);
        }
    }
}

}  // namespace
}  // namespace askew::testing
