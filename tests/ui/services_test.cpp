/*
 * Checks three small services: a governor that counts requests for a high frame rate, a vibration
 * helper, and a handler that keeps a stack of actions for the back key. The governor and the
 * vibration helper are mostly driven directly, with a clock or a recording device in place of real
 * hardware. The back-key tests share a scene fixture and send key presses through the harness,
 * reading the result from counters, the stack size and the number of requests to go to the
 * background.
 */
#include <gtest/gtest.h>

#include <functional>

#include "tests/ui/ui_fixture.h"
#include "ui/framerate_manager.h"
#include "ui/kettle_back_handler.h"
#include "ui/kettle_vibrate.h"

namespace askew {
namespace {

using ::testing::ElementsAre;

TEST(FramerateManager, OverlappingAnimationsHoldTheHighRateUntilTheLastEnds) {
    Time time;
    time.targetFps = 45;
    LogCapture log;
    FramerateManager fm(&time);
    // Binding the clock sets the low rate at once, whatever the clock held before.
    EXPECT_EQ(time.targetFps, 30);

    fm.high();
    fm.high();
    // Two requests less one release leaves a count of 1, so the rate stays at 60.
    fm.low();
    EXPECT_EQ(time.targetFps, 60);
    EXPECT_EQ(fm.highCount(), 1);
    fm.low();
    EXPECT_EQ(time.targetFps, 30);
    fm.low();  // one too many: the count never goes below zero
    EXPECT_EQ(fm.highCount(), 0);
    fm.high();
    EXPECT_EQ(time.targetFps, 60);
    // A second high() is logged although the rate does not change, but the surplus low() is not:
    // three were called and two appear.
    EXPECT_THAT(log.lines, ElementsAre("high", "high", "low", "low", "high"));
}

TEST(FramerateManager, TheSceneComponentBindsTheSharedGovernorAndLetsGoWithTheScene) {
    // One governor is shared across scenes, so a count left by one would carry into the next
    // without the reset checked below.
    FramerateManager& fm = FramerateManager::instance();
    {
        HeadlessHarness h;
        fm.high();  // left open by an earlier scene
        h.scene().time().targetFps = 60;
        // Adding the component is enough to reset the count and bind this scene's clock; no frame
        // is run before the checks.
        h.scene().create("governor").add<FramerateManagerComponent>();
        EXPECT_EQ(fm.highCount(), 0);
        EXPECT_EQ(h.scene().time().targetFps, 30);
        fm.high();
        EXPECT_EQ(h.scene().time().targetFps, 60);
        fm.low();
    }
    // The scene's clock is gone; the governor must not write to it.
    fm.high();
    fm.low();
    EXPECT_EQ(fm.highCount(), 0);
}

TEST(KettleVibrate, PulsesHaveTheirLengthsAndAreNoOpsWithoutAVibrator) {
    struct Case {
        const char* name;
        std::function<void(KettleVibrate&)> call;
        std::vector<int> pulses;
    };
    const Case cases[] = {
        {"VeryStrong", [](KettleVibrate& v) { v.VeryStrong(); }, {16}},
        {"Strong", [](KettleVibrate& v) { v.Strong(); }, {12}},
        {"Mid", [](KettleVibrate& v) { v.Mid(); }, {8}},
        {"Weak", [](KettleVibrate& v) { v.Weak(); }, {4}},
        {"Notify", [](KettleVibrate& v) { v.Notify(); }, {10, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new device for each case, so its list holds the pulses of one call.
        RecordingDevice withMotor;
        withMotor.vibrator = true;
        KettleVibrate v(&withMotor);
        EXPECT_TRUE(v.HasVibrator());
        c.call(v);
        EXPECT_EQ(withMotor.vibrations, c.pulses);

        RecordingDevice without;
        KettleVibrate quiet(&without);
        EXPECT_FALSE(quiet.HasVibrator());
        c.call(quiet);
        EXPECT_TRUE(without.vibrations.empty());

        // Made without a device pointer, which must act like a device that cannot vibrate.
        KettleVibrate unbound;
        EXPECT_FALSE(unbound.HasVibrator());
        c.call(unbound);  // no device at all: nothing happens, nothing breaks
    }
}

TEST(KettleVibrate, NotifyIsOneTwoPulsePattern) {
    class PatternDevice : public RecordingDevice {
      public:
        std::vector<std::vector<int>> patterns;
        void vibratePattern(const std::vector<int>& p) override { patterns.push_back(p); }
    };
    PatternDevice d;
    d.vibrator = true;
    KettleVibrate v(&d);
    v.Notify();
    ASSERT_EQ(d.patterns.size(), 1u);
    // Waits and pulses alternate, starting with a wait of 0: pulse 10, pause 150, pulse 10. The
    // test above sees the pulses alone, which is why this device keeps the raw pattern.
    EXPECT_EQ(d.patterns[0], (std::vector<int>{0, 10, 150, 10}));
}

class BackKey : public UiScene {
  protected:
    BackKey() {
        handler = &scene().create("back").add<KettleBackHandler>();
        h.step();
    }
    // Owned by the scene; the tests must not delete it.
    KettleBackHandler* handler;
};

TEST_F(BackKey, WithAnEmptyStackTheAppGoesToTheBackground) {
    h.pressKey(KeyBack);
    EXPECT_EQ(h.device().backgroundRequests, 1);
}

TEST_F(BackKey, RunsTheTopActionWhichPopsItself) {
    LogCapture log;
    int below = 0, top = 0;
    handler->PushToBackStack([&] { ++below; });
    handler->PushToBackStack([&] { ++top; });

    // Calls the handler directly; the second press below takes the same path from the key.
    handler->BackPressed();
    EXPECT_EQ(top, 1);
    EXPECT_EQ(handler->GetCurrentCount(), 2);  // the action pops its entry, not the key
    EXPECT_THAT(log.lines, ElementsAre("[KettleBackHandler] PopStack () -- back pressed here "));

    // A screen whose close action pops its own entry.
    handler->PopStack();
    // The action removes its own entry while it is running, so the handler has to cope with the
    // stack changing during the call.
    handler->PushToBackStack([&] {
        ++top;
        handler->PopStack();
    });
    h.pressKey(KeyBack);
    EXPECT_EQ(top, 2);
    EXPECT_EQ(below, 0);
    EXPECT_EQ(handler->GetCurrentCount(), 1);
    // An entry was on the stack at both presses, so the app was not sent to the background.
    EXPECT_EQ(h.device().backgroundRequests, 0);

    handler->ClearStack();
    EXPECT_EQ(handler->GetCurrentCount(), 0);
    EXPECT_FALSE(handler->PeekBackStack());
    EXPECT_EQ(log.lines.back(), "[KettleBackHandler] PopStack () -- clear stack here ");
    handler->PopStack();  // popping an empty stack is harmless
    EXPECT_EQ(handler->GetCurrentCount(), 0);
}

TEST_F(BackKey, DoesNothingWhileBackIsDisabled) {
    int ran = 0;
    handler->backEnabled = false;
    // Pressed once with an empty stack and once with an entry, because the switch must hold back
    // both the move to the background and the action.
    h.pressKey(KeyBack);
    handler->PushToBackStack([&] { ++ran; });
    h.pressKey(KeyBack);
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(h.device().backgroundRequests, 0);
}

TEST_F(BackKey, ASecondHandlerStaysInertAndTheFirstKeepsServing) {
    // The second handler knows it is a duplicate as soon as it is added, before a frame runs.
    auto& second = scene().create("back2").add<KettleBackHandler>();
    EXPECT_TRUE(second.isDuplicate());
    EXPECT_EQ(KettleBackHandler::backHandlerInstance, handler);
    h.pressKey(KeyBack);
    EXPECT_EQ(h.device().backgroundRequests, 1);  // served once, not twice
}

}  // namespace
}  // namespace askew
