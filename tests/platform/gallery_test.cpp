/*
 * Builds the gallery screen in a headless harness, then taps it and moves its clock to see that it
 * reacts. Objects are found by name, so renaming "tapTarget", "label" or an "ease-" row breaks
 * these tests.
 */
#include "app/gallery.h"

#include <gtest/gtest.h>

#include "platform/headless/headless.h"

namespace askew {
namespace {

TEST(Gallery, TheTouchTargetPlaysItsSoundPunchesAndCounts) {
    HeadlessHarness h(Vec2{540, 960});
    buildGallery(h.scene());
    h.step();
    GameObject* target = h.scene().find("tapTarget");
    ASSERT_NE(target, nullptr);
    // Nothing else in the gallery sits over it.
    Vec2 centre = target->transform().position();
    EXPECT_EQ(h.scene().hitTest(centre), target);
    TextRenderer* label = target->child("label")->get<TextRenderer>();
    // Forgets earlier sounds, so that the one play counted below belongs to the tap.
    h.audio().clear();
    ASSERT_TRUE(h.tapObject(*target));
    ASSERT_EQ(h.audio().plays().size(), 1u);
    EXPECT_EQ(h.audio().plays()[0].path, "Sounds/clackHard");
    h.advance(0.1f);
    EXPECT_GT(target->transform().localScale.x, 1.05f);
    // At 0.7 s in all the punch is over and the scale is back at exactly 1, ready for the second
    // tap.
    h.advance(0.6f);
    EXPECT_FLOAT_EQ(target->transform().localScale.x, 1.f);
    ASSERT_TRUE(h.tapObject(*target));
    EXPECT_EQ(label->text, "<b>Tapped</b> 2 times");
    // A press that slides off before lifting is no tap.
    h.touchDown(centre);
    h.touchMove({centre.x, centre.y + 2});
    h.touchUp({centre.x, centre.y + 2});
    EXPECT_EQ(label->text, "<b>Tapped</b> 2 times");
}

TEST(Gallery, EveryEasingCurveHasAMovingDot) {
    HeadlessHarness h(Vec2{540, 960});
    buildGallery(h.scene());
    for (Ease e : kAllEases) {
        GameObject* row = h.scene().find("ease-" + std::string(easeName(e)));
        ASSERT_NE(row, nullptr) << easeName(e);
        GameObject* dot = row->child("dot");
        ASSERT_NE(dot, nullptr);
        float before = dot->transform().localPosition.x;
        // The clock runs on from row to row, so each curve is sampled over a different 0.4 s
        // stretch.
        h.advance(0.4f);
        EXPECT_NE(dot->transform().localPosition.x, before) << easeName(e);
    }
}

}  // namespace
}  // namespace askew
