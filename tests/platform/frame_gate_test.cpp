#include "platform/frame_gate.h"

#include <gtest/gtest.h>

#include "platform/scene.h"

namespace askew {
namespace {

// A camera, a sprite and a text, as a still screen has them.
struct StillScene {
    Scene scene;
    GameObject& camera = scene.create("camera");
    GameObject& piece = scene.create("piece");
    GameObject& label = scene.create("label");
    SpriteRenderer* sprite = nullptr;
    TextRenderer* text = nullptr;

    StillScene() {
        camera.add<Camera>();
        sprite = &addSprite(piece, {1, 1}, Color::rgb(200, 10, 10), 1);
        text = &addText(label, "12 moves", 0.4f, Color::black(), 2);
        scene.time().targetFps = Time::idleFps;
    }
    // One frame of a loop: update, then ask whether it draws.
    bool frame(FrameGate& gate, bool input = false) {
        scene.frame(1.f / 30.f);
        return gate.shouldDraw(scene, input);
    }
};

TEST(FrameGate, AStillSceneDrawsOnceAndThenNothing) {
    StillScene s;
    FrameGate gate;
    EXPECT_TRUE(s.frame(gate));
    for (int i = 0; i < 60; ++i) ASSERT_FALSE(s.frame(gate)) << i;
    EXPECT_EQ(gate.framesDrawn(), 1);
    EXPECT_EQ(FrameGate::idleSeconds(s.scene), FrameGate::MaxIdleSeconds);
    // Input always draws: a touch may be answered by the next frame's picture.
    EXPECT_TRUE(s.frame(gate, true));
    EXPECT_FALSE(s.frame(gate));
}

// Every change a frame can make to the picture makes it draw, and only that frame.
TEST(FrameGate, AnyVisibleChangeDrawsOneFrame) {
    StillScene s;
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"moved", [&] { s.piece.transform().localPosition = {1, 2}; }},
        {"recoloured", [&] { s.sprite->color = Color::rgb(10, 200, 10); }},
        {"resized", [&] { s.sprite->size = {2, 1}; }},
        {"text", [&] { s.text->setText("13 moves"); }},
        {"hidden", [&] { s.label.setActive(false); }},
        {"shown", [&] { s.label.setActive(true); }},
        {"reordered", [&] { s.sprite->sortingOrder = 5; }},
        {"window", [&] { s.scene.setScreenSize({600, 900}); }},
        {"camera", [&] { s.camera.get<Camera>()->background = Color::white(); }},
    };
    FrameGate gate;
    s.frame(gate);
    for (const auto& [name, change] : changes) {
        change();
        EXPECT_TRUE(s.frame(gate)) << name;
        EXPECT_FALSE(s.frame(gate)) << name;
    }
}

TEST(FrameGate, TweensTimersQueuedWorkAndTheGovernorKeepTheLoopAwake) {
    StillScene s;
    FrameGate gate;
    s.frame(gate);

    // A timer due soon: sleep no longer than until then.
    s.scene.tweens().after(0.1f, [] {});
    s.scene.frame(0);
    EXPECT_NEAR(FrameGate::idleSeconds(s.scene), 0.1, 1e-6);
    s.scene.tweens().cancelAll();

    // A running tween moves the piece: every frame draws and none sleeps.
    tweenLocalPosition(s.piece, {3, 0}, 0.5f);
    for (int i = 0; i < 10; ++i) {
        EXPECT_TRUE(s.frame(gate)) << i;
        EXPECT_EQ(FrameGate::idleSeconds(s.scene), 0) << i;
    }
    s.scene.tweens().cancelAll();

    s.scene.dispatch().post([] {});
    EXPECT_EQ(FrameGate::idleSeconds(s.scene), 0) << "work waits for the main thread";
    s.scene.dispatch().drain();

    s.scene.time().targetFps = 60;  // the governor: something animates
    EXPECT_EQ(FrameGate::idleSeconds(s.scene), 0);
    s.scene.time().targetFps = Time::idleFps;
    EXPECT_GT(FrameGate::idleSeconds(s.scene), 0);
}

}  // namespace
}  // namespace askew
