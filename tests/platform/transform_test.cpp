/*
 * Checks the 2D placement maths: parent and child transforms, camera viewports, screen and world
 * conversions, and picking through colliders. Several tests go there and back through a mapping,
 * so both directions must agree. World y points up and screen y down, and with no size set on the
 * camera its view is 5.625 by 10 units, the figure behind the camera numbers below.
 */
#include <gtest/gtest.h>

#include "platform/scene.h"

namespace askew {
namespace {

void expectNear(Vec2 a, Vec2 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
}

// Rotations are in degrees, counterclockwise: 90 takes (1, 0) to (0, 1).
struct ChainCase {
    Vec2 parentPos;
    float parentRot;
    Vec2 parentScale;
    Vec2 childLocal;
    Vec2 expectedWorld;
};

TEST(Transform, ChildWorldPositionComposesParent) {
    // Scale applies first, then rotation, then position. With the parent at (1, 1), turned 90 and
    // scaled by 2, child (1, 0) becomes (2, 0), then (0, 2), then (1, 3). The scale of -1 checks
    // that a mirrored parent can be inverted as well.
    const ChainCase cases[] = {
        {{0, 0}, 0, {1, 1}, {1, 2}, {1, 2}},  {{3, -1}, 0, {1, 1}, {1, 2}, {4, 1}},
        {{0, 0}, 90, {1, 1}, {1, 0}, {0, 1}}, {{0, 0}, 180, {1, 1}, {1, 2}, {-1, -2}},
        {{1, 1}, 90, {2, 2}, {1, 0}, {1, 3}}, {{0, 0}, 0, {2, -1}, {1, 1}, {2, -1}},
    };
    for (const auto& c : cases) {
        Scene scene;
        GameObject& parent = scene.create("parent");
        parent.transform().localPosition = c.parentPos;
        parent.transform().localRotation = c.parentRot;
        parent.transform().localScale = c.parentScale;
        GameObject& child = parent.createChild("child");
        child.transform().localPosition = c.childLocal;
        expectNear(child.transform().position(), c.expectedWorld);
        // And back: setting the world position finds the same local one.
        child.transform().setPosition(c.expectedWorld);
        expectNear(child.transform().localPosition, c.childLocal);
    }
}

TEST(Transform, ReparentKeepsWorldPlacementAndRefusesCycles) {
    Scene scene;
    GameObject& a = scene.create("a");
    a.transform().localPosition = {2, 0};
    a.transform().localRotation = 90;
    a.transform().localScale = {2, 2};
    GameObject& b = scene.create("b");
    b.transform().localPosition = {1, 1};
    b.transform().localRotation = 30;
    // By default setParent rewrites the local values so that the world ones hold: b's local
    // position becomes (0.5, 0.5) and its local rotation -60.
    b.setParent(&a);
    EXPECT_EQ(b.parent(), &a);
    EXPECT_EQ(scene.roots().size(), 1u);
    expectNear(b.transform().position(), {1, 1});
    EXPECT_NEAR(b.transform().rotation(), 30, 1e-3);
    // Sends a unit vector through the matrix, which also catches b picking up a's scale of 2;
    // position and rotation alone would miss it.
    expectNear(b.transform().worldMatrix().applyVector({1, 0}),
               Affine2::translateRotateScale({}, 30, {1, 1}).apply({1, 0}));

    a.setParent(&b);  // would make a its own ancestor
    EXPECT_EQ(a.parent(), nullptr);
    b.setParent(nullptr, false);
    EXPECT_EQ(b.parent(), nullptr);
    EXPECT_EQ(scene.roots().size(), 2u);
}

TEST(Transform, ZeroScaleHasNoLocalPoint) {
    Scene scene;
    GameObject& o = scene.create("o");
    o.transform().localScale = {0, 0};
    // A zero scale can't be inverted, so toLocal gives an empty optional, and hitTest must pass
    // over the box even at its own centre.
    EXPECT_FALSE(o.transform().toLocal({1, 1}).has_value());
    o.add<BoxCollider>();
    EXPECT_EQ(scene.hitTest({0, 0}), nullptr);
}

struct ViewportCase {
    Vec2 screen;
    CameraFit fit;
    Rect expected;
    float ppu;
};

TEST(Camera, FitsTheWorldToTheWindow) {
    // Fitting the height gives 960 / 10 = 96 px per unit, fitting the width 1080 / 5.625 = 192. At
    // 540 by 1200 the width is the tighter side (96 against 120), so Letterbox leaves bars of
    // (1200 - 960) / 2 = 120 px, while Contain keeps that scale but fills the window.
    const ViewportCase cases[] = {
        {{540, 960}, CameraFit::Letterbox, {0, 0, 540, 960}, 96},
        {{1080, 960}, CameraFit::Letterbox, {270, 0, 540, 960}, 96},  // bars left and right
        {{540, 1200}, CameraFit::Letterbox, {0, 120, 540, 960}, 96},  // bars top and bottom
        {{1080, 960}, CameraFit::Height, {0, 0, 1080, 960}, 96},
        {{1080, 960}, CameraFit::Width, {0, 0, 1080, 960}, 192},
        {{540, 1200}, CameraFit::Contain, {0, 0, 540, 1200}, 96},
    };
    for (const auto& c : cases) {
        Scene scene;
        scene.setScreenSize(c.screen);
        auto& cam = scene.create("cam").add<Camera>();
        cam.fit = c.fit;
        Rect v = cam.viewport();
        EXPECT_FLOAT_EQ(v.x, c.expected.x);
        EXPECT_FLOAT_EQ(v.y, c.expected.y);
        EXPECT_FLOAT_EQ(v.w, c.expected.w);
        EXPECT_FLOAT_EQ(v.h, c.expected.h);
        EXPECT_FLOAT_EQ(cam.pixelsPerUnit(), c.ppu);
    }
}

TEST(Camera, ScreenAndWorldRoundTripAroundTheCameraPosition) {
    Scene scene;
    scene.setScreenSize({1080, 960});
    GameObject& co = scene.create("cam");
    co.transform().localPosition = {1, 2};
    auto& cam = co.add<Camera>();
    expectNear(cam.worldToScreen({1, 2}), {540, 480});
    expectNear(cam.worldToScreen({1, 7}), {540, 0});  // top edge of a 10-unit-high view
    expectNear(cam.worldToScreen({2, 2}), {636, 480});
    for (Vec2 p : {Vec2{0, 0}, Vec2{-2.5f, 4.f}, Vec2{3.f, -1.f}})
        expectNear(cam.screenToWorld(cam.worldToScreen(p)), p);
    // Letterboxed: the visible world is 5.625 x 10 around the camera, bars excluded.
    expectNear(cam.screenToWorld({270, 960}), {1 - 2.8125f, -3});
    // Viewport (0, 0) is the bottom left corner and (1, 1) the top right, while screen (0, 0) is
    // at the top left.
    expectNear(cam.viewportToWorld({0, 0}), {1 - 2.8125f, -3});
    expectNear(cam.viewportToWorld({1, 1}), {1 + 2.8125f, 7});
}

TEST(Camera, RayHitsTheTopmostColliderUnderThePoint) {
    Scene scene;
    scene.create("cam").add<Camera>();
    auto addBox = [&](const char* name, Vec2 pos, Vec2 size, int order,
                      float rot = 0) -> GameObject& {
        GameObject& o = scene.create(name);
        o.transform().localPosition = pos;
        o.transform().localRotation = rot;
        o.add<SpriteRenderer>().sortingOrder = order;
        o.add<BoxCollider>().size = size;
        return o;
    };
    GameObject& high = addBox("high", {0, 0}, {1, 1}, 5);
    GameObject& low = addBox("low", {0, 0}, {3, 3}, 1);
    addBox("tieEarly", {2, 2}, {1, 1}, 0);
    GameObject& tieLate = addBox("tieLate", {2, 2}, {1, 1}, 0);
    // Half its diagonal is about 0.707. A point 0.65 straight up is inside; (0.45, 0.45) is
    // outside because 0.45 + 0.45 = 0.9 is more than that, though an unrotated box would contain
    // it.
    GameObject& diamond = addBox("diamond", {-2, -2}, {1, 1}, 0, 45);
    Camera* cam = scene.mainCamera();
    auto at = [&](Vec2 w) { return scene.raycast(cam->worldToScreen(w)); };
    EXPECT_EQ(at({0.2f, 0.2f}), &high);
    EXPECT_EQ(at({1.2f, 0}), &low);
    EXPECT_EQ(at({2, 2}), &tieLate);                   // equal orders: the later one draws on top
    EXPECT_EQ(at({-2, -2 + 0.65f}), &diamond);         // inside the rotated square's corner
    EXPECT_EQ(at({-2 + 0.45f, -2 + 0.45f}), nullptr);  // inside its bounding box only
    EXPECT_EQ(at({4, -4}), nullptr);

    high.get<BoxCollider>()->sortingOrder = 0;  // an explicit order overrides the sprite's
    EXPECT_EQ(at({0.2f, 0.2f}), &low);
    low.setActive(false);
    EXPECT_EQ(at({0.2f, 0.2f}), &high);
    high.get<BoxCollider>()->setEnabled(false);
    EXPECT_EQ(at({0.2f, 0.2f}), nullptr);
}

}  // namespace
}  // namespace askew
