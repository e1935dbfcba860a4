/*
 * Plays one long session on the UI gallery in a headless scene, touching objects found by name and
 * judging the outcome by a status label and by rendered pixels. The fixture builds the gallery and
 * runs a frame before the test body begins. The steps depend on their order: status text, button
 * state and pop-up carry over from one to the next, and a backdrop pixel taken at the start is the
 * yardstick for the later dimming checks.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/ui/ui_fixture.h"
#include "ui/box_popup.h"
#include "ui/gallery_ui.h"

namespace askew {
namespace {

class GalleryPanel : public UiScene {
  protected:
    GalleryPanel() {
        addUiGallery(scene(), {0, 0});
        h.step();
    }
    // World point to pixel: 96 pixels a unit, the camera at the origin.
    Color pixelAt(const Image& img, Vec2 world) {
        // The casts drop the fraction, and nothing here checks bounds, so the point must lie in
        // the picture. An offset of 0.28 units is about 27 pixels.
        Vec2 p = camera->worldToScreen(world);
        return img.pixel(static_cast<int>(p.x), static_cast<int>(p.y));
    }
    // Keeps the picture when ASKEW_UI_SHOTS names a folder, for a person to look at.
    void keep(const std::string& name) {
        // getenv gives null when the variable is unset, and then nothing is written.
        if (const char* dir = std::getenv("ASKEW_UI_SHOTS")) {
            EXPECT_TRUE(h.screenshot(std::filesystem::path(dir) / name));
        }
    }
    std::string status() { return *h.textOf("uiStatus"); }
};

TEST_F(GalleryPanel, ButtonsWorkWithOneFingerAndThePopUpShowsOverEverything) {
    auto img = h.render();
    ASSERT_TRUE(img);
    keep("ui-gallery.png");
    Vec2 a = *h.positionOf("uiDragA");
    EXPECT_EQ(pixelAt(*img, a + Vec2{0.28f, 0}), Color::rgb(97, 175, 239));
    Color backdrop = pixelAt(*img, {0, 4.5f});

    // One finger presses A, slides over B and C and lifts on D. The count of 1 shows that the
    // buttons passed on the way did not fire.
    h.touchDown(a);
    for (const char* n : {"uiDragB", "uiDragC", "uiDragD"}) h.touchMove(*h.positionOf(n));
    h.touchUp(*h.positionOf("uiDragD"));
    EXPECT_EQ(status(), "Pressed D (1)");

    h.tap(*h.positionOf("uiLock"));
    EXPECT_EQ(status(), "Locked");
    h.tap(*h.positionOf("uiDisabled"));
    EXPECT_EQ(status(), "Locked");
    // The first tap only changes the button's label to a question; the second one acts.
    h.tap(*h.positionOf("uiConfirm"));
    EXPECT_EQ(*h.textOf("uiConfirmLabel"), "<b>Sure?</b>");
    h.tap(*h.positionOf("uiConfirm"));
    EXPECT_EQ(status(), "<#E06C75>Surrendered</color>");

    h.tap(*h.positionOf("uiPopUp2"));
    h.advance(0.5f);
    auto open = h.render();
    ASSERT_TRUE(open);
    keep("ui-gallery-popup.png");
    Color dimmed = pixelAt(*open, {0, 4.5f});
    // Needs a backdrop with some red in it, since nothing is less than 60 percent of zero here.
    EXPECT_LT(dimmed.r, backdrop.r * 0.6f);
    auto* pop = scene().find("uiPopUp")->get<BoxPopUpController>();
    // Read after the half second of opening, because the button moves with the box.
    Vec2 keepPlaying = pop->button1->transform().position();
    EXPECT_EQ(pixelAt(*open, keepPlaying + Vec2{0.8f, 0}), Color::rgb(97, 175, 239));

    h.tap(keepPlaying);
    EXPECT_EQ(status(), "Kept playing");
    h.advance(0.5f);
    EXPECT_FALSE(pop->isOpen);
    EXPECT_EQ(pixelAt(*h.render(), {0, 4.5f}), backdrop);

    // The one-button box also closes on a tap beside it once its delay has passed.
    h.tap(*h.positionOf("uiPopUp1"));
    h.advance(1);
    keep("ui-gallery-popup1.png");
    h.tap({0, 4.5f});
    EXPECT_FALSE(pop->isOpen);
    // Still the text left by the earlier box, so closing beside this one wrote no status of its
    // own.
    EXPECT_EQ(status(), "Kept playing");
}

}  // namespace
}  // namespace askew
