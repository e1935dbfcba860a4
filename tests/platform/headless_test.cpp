#include "platform/headless/headless.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace askew {
namespace {

class Tapper : public Component {
  public:
    int taps = 0;
    void onTouchUp(const TouchEvent&) override {
        ++taps;
        scene().audio().play("Sounds/playerMove", 1.2f);
        punchScale(gameObject(), {1.5f, 1.5f}, 0.5f);
    }
};

// A small scene: dark background, a red square under a green circle on the left, a
// rotated blue rectangle on the right, a white label at the bottom.
class HeadlessScene : public ::testing::Test {
  protected:
    HeadlessScene() : h(Vec2{100, 200}) {}
    void SetUp() override {
        auto& cam = h.scene().create("cam").add<Camera>();
        cam.worldSize = {5, 10};  // 20 px per unit
        cam.background = Color::rgb(10, 20, 30);
        cam.letterbox = Color::black();
        sprite("red", {-1, 0}, Shape::Rectangle, {1.5f, 1.5f}, Color::rgb(255, 0, 0), 1);
        sprite("green", {-1, 0}, Shape::Circle, {1, 1}, Color::rgb(0, 255, 0), 2);
        GameObject& blue =
            sprite("blue", {1.25f, 2}, Shape::Rectangle, {1.5f, 0.5f}, Color::rgb(0, 0, 255), 0);
        blue.transform().localRotation = 90;
        GameObject& label = h.scene().create("label");
        label.transform().localPosition = {0, -3};
        auto& t = label.add<TextRenderer>();
        t.text = "<b>WWW</b>";
        t.fontSize = 1;
        t.color = Color::white();
    }
    GameObject& sprite(const char* name, Vec2 pos, Shape shape, Vec2 size, Color color, int order) {
        GameObject& o = h.scene().create(name);
        o.transform().localPosition = pos;
        auto& s = o.add<SpriteRenderer>();
        s.shape = shape;
        s.size = size;
        s.color = color;
        s.sortingOrder = order;
        o.add<BoxCollider>().size = size;
        return o;
    }
    static Color at(const Image& img, int x, int y) { return img.pixel(x, y); }

    HeadlessHarness h;
};

TEST_F(HeadlessScene, ScreenshotPixelsShowShapesColoursAndOrders) {
    h.step();
    auto img = h.render();
    ASSERT_TRUE(img.has_value());
    ASSERT_EQ(img->width, 100);
    ASSERT_EQ(img->height, 200);
    // World (0,0) is pixel (50,100); 20 px per unit, y up.
    EXPECT_EQ(at(*img, 30, 100), Color::rgb(0, 255, 0));  // circle over square
    EXPECT_EQ(at(*img, 17, 113), Color::rgb(255, 0, 0));  // square corner outside the circle
    EXPECT_EQ(at(*img, 5, 100), Color::rgb(10, 20, 30));  // background
    // The blue bar is turned upright: tall at x = 75, narrow across.
    EXPECT_EQ(at(*img, 75, 60 - 12), Color::rgb(0, 0, 255));
    EXPECT_EQ(at(*img, 75 + 10, 60), Color::rgb(10, 20, 30));
    // Some pixel of the label row is lit by the glyphs.
    bool lit = false;
    for (int x = 20; x < 80 && !lit; ++x) lit = at(*img, x, 160).r8() > 128;
    EXPECT_TRUE(lit);

    auto path = std::filesystem::temp_directory_path() /
                ("askew-shot-" + std::to_string(::getpid()) + ".png");
    ASSERT_TRUE(h.screenshot(path));
    auto back = loadPng(path);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->pixel(30, 100), Color::rgb(0, 255, 0));
    std::filesystem::remove(path);
}

TEST(HeadlessDrawing, TranslucentRoundedBoxesBlendOnceEverywhere) {
    HeadlessHarness h(Vec2{200, 200});
    auto& cam = h.scene().create("cam").add<Camera>();
    cam.worldSize = {10, 10};  // 20 px per unit
    cam.background = Color::black();
    GameObject& box = h.scene().create("box");
    auto& s = box.add<SpriteRenderer>();
    s.shape = Shape::RoundedRectangle;
    s.size = {6, 4};  // 120 x 80 px, from (40, 60) to (160, 140)
    s.cornerRadius = 1;
    s.color = Color::rgb(255, 255, 255, 128);
    auto img = h.render();
    ASSERT_TRUE(img.has_value());
    Color centre = img->pixel(100, 100);
    EXPECT_NEAR(centre.r, 0.5f, 0.02f);
    // Top band, side band, next to a corner: the same single blend, no seams.
    for (auto [x, y] : {std::pair{100, 62}, std::pair{42, 100}, std::pair{158, 100},
                        std::pair{100, 138}, std::pair{61, 61}, std::pair{59, 80}}) {
        EXPECT_EQ(img->pixel(x, y), centre) << x << "," << y;
    }
    EXPECT_EQ(img->pixel(41, 61), Color::black());   // outside the rounded corner
    EXPECT_EQ(img->pixel(100, 58), Color::black());  // above the box

    // Turned a little, it still covers its middle and leaves the corners of its bounds.
    box.transform().localRotation = 10;
    img = h.render();
    ASSERT_TRUE(img.has_value());
    EXPECT_NEAR(img->pixel(100, 100).r, 0.5f, 0.02f);
    EXPECT_EQ(img->pixel(41, 61), Color::black());
}

TEST(HeadlessDrawing, TurnedRectanglesAreFilledPolygons) {
    HeadlessHarness h(Vec2{200, 200});
    auto& cam = h.scene().create("cam").add<Camera>();
    cam.worldSize = {10, 10};  // 20 px per unit
    cam.background = Color::black();
    GameObject& diamond = h.scene().create("diamond");
    diamond.transform().localRotation = 45;
    auto& s = diamond.add<SpriteRenderer>();
    s.size = {4, 4};  // a diamond reaching 56.6 px from the centre (100, 100)
    s.color = Color::rgb(0, 200, 0);
    auto img = h.render();
    ASSERT_TRUE(img.has_value());
    for (auto [x, y] :
         {std::pair{100, 100}, std::pair{100, 46}, std::pair{154, 100}, std::pair{75, 125}}) {
        EXPECT_EQ(img->pixel(x, y), Color::rgb(0, 200, 0)) << x << "," << y;
    }
    // The corners of its bounding box stay empty.
    for (auto [x, y] : {std::pair{60, 60}, std::pair{140, 140}, std::pair{100, 40}}) {
        EXPECT_EQ(img->pixel(x, y), Color::black()) << x << "," << y;
    }
}

TEST_F(HeadlessScene, WiderWindowsGetLetterboxBars) {
    HeadlessHarness wide(Vec2{300, 200});
    auto& cam = wide.scene().create("cam").add<Camera>();
    cam.worldSize = {5, 10};
    cam.background = Color::rgb(10, 20, 30);
    cam.letterbox = Color::rgb(200, 0, 200);
    auto img = wide.render();
    ASSERT_TRUE(img.has_value());
    EXPECT_EQ(img->pixel(10, 100), Color::rgb(200, 0, 200));
    EXPECT_EQ(img->pixel(150, 100), Color::rgb(10, 20, 30));
    EXPECT_EQ(img->pixel(290, 100), Color::rgb(200, 0, 200));
    // Turned to portrait the bars move to the top and bottom.
    wide.scene().setScreenSize({100, 400});
    img = wide.render();
    ASSERT_TRUE(img.has_value());
    EXPECT_EQ(img->height, 400);
    EXPECT_EQ(img->pixel(50, 10), Color::rgb(200, 0, 200));
    EXPECT_EQ(img->pixel(50, 200), Color::rgb(10, 20, 30));
}

TEST_F(HeadlessScene, TapsReachTheObjectAndTheClockDrivesItsTween) {
    GameObject& green = *h.scene().find("green");
    auto& tapper = green.add<Tapper>();
    ASSERT_TRUE(h.tapObject(green));
    EXPECT_EQ(tapper.taps, 1);
    ASSERT_EQ(h.audio().plays().size(), 1u);
    EXPECT_EQ(h.audio().plays()[0].path, "Sounds/playerMove");
    EXPECT_FLOAT_EQ(h.audio().plays()[0].pitch, 1.2f);
    h.advance(0.1f);
    EXPECT_GT(green.transform().localScale.x, 1.2f);  // swelling
    h.advance(0.5f);
    EXPECT_FLOAT_EQ(green.transform().localScale.x, 1.f);  // settled
    // A tap on the red corner, outside the circle, is not the circle's.
    h.tap({-1.7f, 0.7f});
    EXPECT_EQ(tapper.taps, 1);
    EXPECT_EQ(*h.positionOf("green"), (Vec2{-1, 0}));
    EXPECT_EQ(*h.textOf("label"), "<b>WWW</b>");
    EXPECT_EQ(*h.colorOf("red"), Color::rgb(255, 0, 0));
    EXPECT_FALSE(h.textOf("red").has_value());
}

}  // namespace
}  // namespace askew
