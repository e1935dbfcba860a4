/*
 * Checks how screen shapes are classed and how the pop-up box uses the result, along with its
 * animation, taps and back key. The shape tests pass pixel sizes or a scene's camera to static
 * functions. The box tests share a fixture that ties one box to the scene's clock through a
 * frame-rate governor, then open it, advance time and read the scene objects by name. Opening and
 * closing take time, so what a check may expect depends on how far the clock has been advanced
 * since the last call.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "tests/ui/ui_fixture.h"
#include "ui/box_popup.h"
#include "ui/framerate_manager.h"
#include "ui/kettle_back_handler.h"
#include "ui/screen_shape.h"

namespace askew {
namespace {

TEST(ScreenShape, ClassesRatiosAndPopUpWidths) {
    struct Case {
        float w, h;
        bool iPhone, iPhoneX, iPadSkinny, iPad, landscape, skinnyLandscape;
        // Holds no value for a shape without a number: 1440x3040 is 0.474 wide to high, close to
        // the 0.462 of 1125x2436 but not classed with it.
        std::optional<int> ratio;
        float backing, content;
    };
    // Landscape decides the ratio before the device class does: 1920x1080 counts as an iPhone
    // shape and still gives 5. The widths do follow the class, so that screen keeps 0.9, while
    // 1600x1000, landscape with no class, gets 0.39.
    const Case cases[] = {
        {1080, 1920, true, false, false, false, false, false, 1, 0.9f, 0.83f},
        {1440, 3040, false, false, false, false, false, false, std::nullopt, 0.9f, 0.83f},
        {1125, 2436, false, true, false, false, false, false, 2, 0.9f, 0.83f},
        {1536, 2048, false, false, false, true, false, false, 3, 0.689f, 0.6448f},
        {1668, 2388, false, false, true, true, false, false, 4, 0.689f, 0.6448f},
        {2048, 1536, false, false, false, true, true, false, 5, 0.689f, 0.6448f},
        {2388, 1668, false, false, true, true, true, true, 5, 0.689f, 0.6448f},
        {1920, 1080, true, false, false, false, true, false, 5, 0.9f, 0.83f},
        {1600, 1000, false, false, false, false, true, false, 5, 0.39f, 0.3724f},
        {0, 0, false, false, false, false, false, false, std::nullopt, 0.9f, 0.83f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h);
        EXPECT_EQ(Platform::IsiPhone(c.w, c.h), c.iPhone);
        EXPECT_EQ(Platform::IsiPhoneX(c.w, c.h), c.iPhoneX);
        EXPECT_EQ(Platform::IsiPadSkinny(c.w, c.h), c.iPadSkinny);
        EXPECT_EQ(Platform::IsiPad(c.w, c.h), c.iPad);
        EXPECT_EQ(Platform::IsLandscape(c.w, c.h), c.landscape);
        EXPECT_EQ(Platform::IsIpadSkinnyLandscape(c.w, c.h), c.skinnyLandscape);
        EXPECT_EQ(Platform::GetRatio(c.w, c.h), c.ratio);
        // The flag picks the width: false for the box's backing, true for the narrower content
        // inside it.
        EXPECT_FLOAT_EQ(Platform::PercentageWidthForPlatform(false, c.w, c.h), c.backing);
        EXPECT_FLOAT_EQ(Platform::PercentageWidthForPlatform(true, c.w, c.h), c.content);
    }
}

TEST(ScreenShape, SceneTestsLookAtTheMainCamerasPixels) {
    HeadlessOptions o;
    o.screen = {1440, 3040};
    HeadlessHarness h(o);
    GameObject& cam = h.scene().create("cam");
    cam.tag = "MainCamera";
    auto& camera = cam.add<Camera>();
    // Fitted by height the camera covers the whole 1440x3040 screen, which has no ratio.
    // Letterboxed it covers 1440x2560, which is 9:16.
    camera.fit = CameraFit::Height;
    EXPECT_FALSE(Platform::GetRatio(h.scene()).has_value());
    // Letterboxed to 9:16, the camera draws into a phone-shaped part of the screen.
    camera.fit = CameraFit::Letterbox;
    EXPECT_EQ(Platform::GetRatio(h.scene()), Platform::kRatioiPhone);
}

class PopUp : public UiScene {
  protected:
    // The scene belongs to the base class and so exists before fm takes the address of its clock.
    // The default 540x960 screen is 9:16, which gives the phone widths 0.9 and 0.83.
    explicit PopUp(Vec2 screen = {540, 960}) : UiScene(screen), fm(&scene().time()) {
        popUp = &makeBoxPopUp(scene(), "pop");
        popUp->framerate = &fm;
        h.step();
    }
    // The governor goes before the scene does; the box must not call it on the way out.
    ~PopUp() override { popUp->framerate = nullptr; }
    // The actions count and do nothing else, so a box stays open after its button is tapped unless
    // the test closes it.
    void openTwo() {
        popUp->Open(
            "Resign?", "Really?", "Yes", [this] { ++yes; }, "No", [this] { ++no; }, 0);
    }
    // An empty second label with no action makes a one-button box; `delay` is how many seconds
    // must pass before it may be closed from outside.
    void openOne(float delay) {
        popUp->Open(
            "Note", "Line one\nLine two", "OK", [this] { ++yes; }, "", nullptr, delay);
    }
    GameObject& part(const std::string& name) { return *scene().find(name); }
    // Measured from the live text, so the layout checks hold for whatever size the font gives.
    float contentHeight() { return part("popContent").get<TextRenderer>()->measure().y; }

    FramerateManager fm;
    BoxPopUpController* popUp = nullptr;
    int yes = 0, no = 0;
};

TEST_F(PopUp, TwoButtonsAreLaidOutAndTheCloseControlNeverEnables) {
    LogCapture log;
    openTwo();
    EXPECT_TRUE(popUp->isOpen);
    EXPECT_EQ(scene().time().targetFps, 60);
    h.advance(0.5f);
    EXPECT_EQ(scene().time().targetFps, 30);
    // One request and one release for the whole opening; an unpaired one would leave the rate
    // wrong later.
    EXPECT_THAT(log.lines, ::testing::ElementsAre("high", "low"));

    float screenW = camera->visibleSize().x;
    float contentW = screenW * 0.83f;
    float hgt = contentHeight();
    EXPECT_EQ(part("popBox").transform().localPosition, Vec2(0, 0));
    SpriteRenderer* backing = part("popBacking").get<SpriteRenderer>();
    EXPECT_FLOAT_EQ(backing->size.x, screenW * 0.9f);
    EXPECT_NEAR(backing->size.y, hgt + 1.1f + popUp->buttonHeight, 1e-4f);
    EXPECT_NEAR(part("popTopLine").get<SpriteRenderer>()->size.x, contentW, 1e-4f);
    EXPECT_NEAR(part("popTopLine").transform().localPosition.y, hgt / 2 + 0.25f, 1e-4f);
    EXPECT_NEAR(part("popBottomLine").transform().localPosition.y, -(hgt / 2 + 0.25f), 1e-4f);
    EXPECT_EQ(*h.textOf("popContent"), "Really?");
    for (ZButton* b : {popUp->button1, popUp->button2}) {
        EXPECT_FALSE(b->isHidden());
        // The offset grows with the text: when height, 1 and button height add up to 4, the
        // buttons sit at -1.9.
        EXPECT_NEAR(b->transform().localPosition.y, (hgt + 1 + popUp->buttonHeight) * -0.475f,
                    1e-4f);
        EXPECT_NEAR(b->collider->size.x, contentW / 2, 1e-4f);
    }
    // Each button is half the content wide and centred a quarter of it from the middle, so the two
    // touch areas meet at zero and fill the width without overlapping.
    EXPECT_NEAR(popUp->button1->transform().localPosition.x, -contentW / 4, 1e-4f);
    EXPECT_NEAR(popUp->button2->transform().localPosition.x, contentW / 4, 1e-4f);

    // Far longer than the delay of 0, so it is the second button and not the time that keeps the
    // close control off.
    h.advance(10);
    EXPECT_FALSE(popUp->closeEnabled());
    h.tap({0, 4.5f});  // the dimmed screen
    EXPECT_TRUE(popUp->isOpen);
    ASSERT_TRUE(h.tapObject(popUp->button2->gameObject()));
    EXPECT_EQ(no, 1);
    EXPECT_EQ(yes, 0);
    EXPECT_TRUE(popUp->isOpen) << "an action closes the box only by calling Close";
}

TEST_F(PopUp, OneButtonBoxClosesOnTheDimmedScreenAfterItsDelayAndThenLetsTapsThrough) {
    int below = 0;
    // Lies right where the dimmed screen is tapped, so a tap that leaks through the box is
    // counted.
    ZButton& under = button("under", {0, 4.5f}, &below);
    h.step();
    openOne(0.5f);
    h.advance(0.3f);  // open: 0.1 s + 0.1 s of animation
    EXPECT_FALSE(popUp->button2->isHidden() && popUp->button1->isHidden());
    EXPECT_FALSE(popUp->closeEnabled());
    h.tap({0, 4.5f});
    EXPECT_TRUE(popUp->isOpen);
    EXPECT_EQ(below, 0);

    // Now 0.8 s after opening, past the 0.2 s of animation and the 0.5 s delay even when they are
    // added together.
    h.advance(0.5f);
    EXPECT_TRUE(popUp->closeEnabled());
    h.tap({0, 4.5f});
    EXPECT_FALSE(popUp->isOpen);
    // The tap that closes the box is used up by it and does not reach the button underneath.
    EXPECT_EQ(below, 0);
    // Closing is animated too, so the high rate is held until it ends.
    EXPECT_EQ(scene().time().targetFps, 60);
    h.advance(0.2f);
    EXPECT_EQ(scene().time().targetFps, 30);
    EXPECT_EQ(fm.highCount(), 0);
    EXPECT_EQ(*h.textOf("popContent"), "");
    EXPECT_EQ(*h.textOf("popTitle"), "");
    EXPECT_FLOAT_EQ(part("popBacking").get<SpriteRenderer>()->size.y, 0);
    // A closed box is parked 100 units below the bottom edge of the view.
    EXPECT_FLOAT_EQ(part("popBox").transform().localPosition.y,
                    -(camera->visibleSize().y / 2 + 100));

    h.tap({0, 4.5f});
    EXPECT_EQ(below, 1) << "a closed box must not swallow taps";
    (void)under;
}

TEST_F(PopUp, OpeningAgainWhileAnimatingStartsOverWithOneRateRequest) {
    openOne(0);
    // Two frames leave the box partway through its 0.2 s opening.
    h.step();
    h.step();
    TweenId first = popUp->tweenId;
    EXPECT_TRUE(popUp->animating());
    openTwo();
    EXPECT_FALSE(scene().tweens().isRunning(first));
    // The interrupted opening must give its request back, or the count would be 2 here and the
    // rate would stay high for good.
    EXPECT_EQ(fm.highCount(), 1);
    EXPECT_FLOAT_EQ(part("popBox").transform().localPosition.y,
                    -(camera->visibleSize().y / 2 + 100));
    h.advance(2);
    EXPECT_EQ(fm.highCount(), 0);
    EXPECT_EQ(*h.textOf("popContent"), "Really?");
    EXPECT_FALSE(popUp->button1->isHidden());
    EXPECT_FALSE(popUp->button2->isHidden());
    EXPECT_FALSE(popUp->closeEnabled()) << "the first box's close timer was cancelled";

    // Closing half-way and opening again ends up open as well.
    popUp->Close();
    h.step();
    openOne(0);
    h.advance(1);
    EXPECT_TRUE(popUp->isOpen);
    EXPECT_TRUE(popUp->closeEnabled());
    // The end of the interrupted closing must not switch off the dimmed layer of the box that is
    // open now.
    EXPECT_TRUE(part("popDim").activeSelf());
    EXPECT_EQ(fm.highCount(), 0);
    EXPECT_EQ(scene().time().targetFps, 30);
}

TEST_F(PopUp, TheBackKeyClosesABoxThatMayBeClosedAndOnlyThat) {
    auto& back = scene().create("back").add<KettleBackHandler>();
    h.step();
    openTwo();
    h.advance(1);
    // A two-button box takes a place on the back stack as well. That entry absorbs the key, which
    // would otherwise send the app to the background.
    EXPECT_EQ(back.GetCurrentCount(), 1);
    h.pressKey(KeyBack);
    EXPECT_TRUE(popUp->isOpen);
    EXPECT_EQ(h.device().backgroundRequests, 0);
    popUp->Close();
    EXPECT_EQ(back.GetCurrentCount(), 0);

    openOne(0);
    h.advance(1);
    h.pressKey(KeyBack);
    EXPECT_FALSE(popUp->isOpen);
    EXPECT_EQ(back.GetCurrentCount(), 0);
}

class TabletPopUp : public PopUp {
  protected:
    TabletPopUp() : PopUp({1536, 2048}) {}
};

TEST_F(TabletPopUp, UsesTheTabletWidths) {
    // Fitting by height keeps the camera at the tablet's 3:4. Letterboxed to 9:16 it would class
    // as a phone and give 0.9 and 0.83.
    camera->fit = CameraFit::Height;
    openOne(0);
    h.advance(1);
    float screenW = camera->visibleSize().x;
    EXPECT_FLOAT_EQ(part("popBacking").get<SpriteRenderer>()->size.x, screenW * 0.689f);
    // A single button spans the whole content width, where two take half each.
    EXPECT_NEAR(popUp->button1->collider->size.x, screenW * 0.6448f, 1e-4f);
}

}  // namespace
}  // namespace askew
