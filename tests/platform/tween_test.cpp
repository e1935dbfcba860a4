/*
 * Steps a Tweener by hand with chosen time slices, and checks the easing curves on their own.
 * Tweens are built by chained calls, handed to start, and advanced by update, which runs their
 * started, updated and completed actions; the tests catch the results in local variables. Several
 * slices land on or just beside the moments where behaviour changes: the end of a delay, the end
 * of a tween, or a turn of a loop.
 */
#include "platform/tween.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace askew {
namespace {

TEST(Ease, EveryCurveStartsAtZeroAndEndsAtOneExceptPunchWhichReturns) {
    for (Ease e : kAllEases) {
        SCOPED_TRACE(std::string(easeName(e)));
        EXPECT_FLOAT_EQ(ease(e, 0), 0);
        EXPECT_NEAR(ease(e, 1), e == Ease::Punch ? 0.f : 1.f, 1e-6);
        // Turning each name back into its curve would fail if two curves shared a name or one
        // couldn't be read.
        EXPECT_EQ(easeFromName(easeName(e)), e);
        // Out-of-range progress is clamped, never extrapolated.
        EXPECT_FLOAT_EQ(ease(e, -1), ease(e, 0));
        EXPECT_FLOAT_EQ(ease(e, 2), ease(e, 1));
    }
    EXPECT_FALSE(easeFromName("bounce").has_value());
}

TEST(Ease, CurvesHaveTheirShapes) {
    struct Mid {
        Ease e;
        float t, expected;
    };
    // Worked values: InOutCubic at 0.25 is 4 * 0.25^3 = 0.0625; InCirc at 0.6 is 1 - sqrt(1 -
    // 0.36) = 0.2; OutCirc at 0.4 is sqrt(1 - 0.36) = 0.8.
    const Mid mids[] = {
        {Ease::Linear, 0.25f, 0.25f},   {Ease::InCubic, 0.5f, 0.125f},
        {Ease::OutCubic, 0.5f, 0.875f}, {Ease::InOutCubic, 0.25f, 0.0625f},
        {Ease::InOutCubic, 0.5f, 0.5f}, {Ease::InOutCubic, 0.75f, 0.9375f},
        {Ease::InCirc, 0.6f, 0.2f},     {Ease::OutCirc, 0.4f, 0.8f},
        {Ease::InOutCirc, 0.5f, 0.5f},
    };
    for (const auto& m : mids)
        EXPECT_NEAR(ease(m.e, m.t), m.expected, 1e-5) << easeName(m.e) << " at " << m.t;
    for (Ease e : kAllEases) {
        // Punch goes up and comes back, so it can't pass a check that values never fall.
        if (e == Ease::Punch) continue;
        for (int i = 1; i <= 100; ++i) {
            EXPECT_GE(ease(e, static_cast<float>(i) / 100.f),
                      ease(e, static_cast<float>(i - 1) / 100.f))
                << easeName(e);
        }
    }
    // Punch swells to its peak early, wobbles below zero, and settles.
    float peak = 0, trough = 0;
    int peakAt = 0;
    for (int i = 0; i <= 1000; ++i) {
        float v = ease(Ease::Punch, static_cast<float>(i) / 1000.f);
        // The strict comparison keeps the first step that reaches the peak; the limit of 300 below
        // means before 0.3 of the way.
        if (v > peak) peak = v, peakAt = i;
        trough = std::min(trough, v);
    }
    EXPECT_NEAR(peak, 1.f, 1e-3);
    EXPECT_LT(peakAt, 300);
    EXPECT_LT(trough, 0.f);
}

TEST(Tweener, DelayStartUpdateCompleteInOrder) {
    Tweener tw;
    std::vector<std::string> log;
    std::vector<float> values;
    tw.start(Tween::value(10, 20, 1.f)
                 .withDelay(0.5f)
                 .started([&] { log.push_back("start"); })
                 .updated([&](float v) { values.push_back(v); })
                 .completed([&] { log.push_back("complete"); }));
    tw.update(0.25f);
    EXPECT_TRUE(log.empty());
    tw.update(0.25f);  // delay over: starts and shows the first value
    ASSERT_EQ(log, std::vector<std::string>{"start"});
    ASSERT_EQ(values.size(), 1u);
    EXPECT_FLOAT_EQ(values.back(), 10);
    tw.update(0.5f);
    EXPECT_FLOAT_EQ(values.back(), 15);
    // 0.99 s into a 1 s tween: still running, so no completion yet.
    tw.update(0.49f);
    EXPECT_EQ(log.size(), 1u);
    tw.update(0.02f);  // past the end: exactly the final value, then completion
    EXPECT_FLOAT_EQ(values.back(), 20);
    EXPECT_EQ(log, (std::vector<std::string>{"start", "complete"}));
    EXPECT_EQ(tw.count(), 0u);
    tw.update(1);
    EXPECT_EQ(log.size(), 2u);
}

TEST(Tweener, CancelByIdOrOwnerStopsEverything) {
    Tweener tw;
    // Owners are told apart by address: both ints hold 0, yet they count as two owners.
    int owner = 0, other = 0;
    int completed = 0, updates = 0;
    TweenId a = tw.start(Tween::value(0, 1, 1).completed([&] { ++completed; }));
    tw.start(
        Tween::value(0, 1, 1).withOwner(&owner).updated([&](float) { ++updates; }).completed([&] {
            ++completed;
        }));
    tw.start(Tween::value(0, 1, 1).withOwner(&owner).completed([&] { ++completed; }));
    TweenId kept = tw.after(
        1, [&] { completed += 100; }, &other);
    EXPECT_TRUE(tw.cancel(a));
    EXPECT_FALSE(tw.cancel(a));
    EXPECT_FALSE(tw.isRunning(a));
    EXPECT_EQ(tw.cancelOwner(&owner), 2);
    EXPECT_EQ(tw.cancelOwner(nullptr), 0);
    tw.update(2);
    EXPECT_EQ(updates, 0);
    // Each cancelled tween would have added 1, so exactly 100 means kept alone finished.
    EXPECT_EQ(completed, 100);
    EXPECT_FALSE(tw.isRunning(kept));
}

TEST(Tweener, ActionsMayStartAndCancelTweens) {
    Tweener tw;
    std::vector<std::string> log;
    TweenId victim = kNoTween;
    TweenId self = kNoTween;
    // A chain: the completion of the first starts the second, which runs from the next update.
    tw.start(Tween::timer(0.1f).completed([&] {
        log.push_back("first");
        tw.after(0.1f, [&] { log.push_back("second"); });
    }));
    victim = tw.start(Tween::value(0, 1, 1).completed([&] { log.push_back("victim"); }));
    // The action captures self by reference because the id isn't known until start returns; by the
    // time update calls it, self holds the tween's own id.
    self = tw.start(Tween::value(0, 1, 1)
                        .updated([&](float v) {
                            if (v > 0.3f) {
                                tw.cancel(self);
                                tw.cancel(victim);
                            }
                        })
                        .completed([&] { log.push_back("self"); }));
    for (int i = 0; i < 30; ++i) tw.update(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second"}));
}

TEST(Tweener, PingPongLoopsTurnAroundAndZeroDurationCompletesAtOnce) {
    Tweener tw;
    float last = -1;
    tw.start(Tween::value(0, 1, 1).withLoops(-1, true).updated([&](float v) { last = v; }));
    tw.update(0.5f);
    EXPECT_FLOAT_EQ(last, 0.5f);
    tw.update(0.75f);  // turned at 1, a quarter of the way back
    EXPECT_NEAR(last, 0.75f, 1e-5);
    // 2.25 s in all: the second turn came at 2, so the value is rising again, at 0.25.
    tw.update(1.f);
    EXPECT_NEAR(last, 0.25f, 1e-5);
    EXPECT_EQ(tw.count(), 1u);

    bool done = false;
    float v = 0;
    tw.start(
        Tween::value(3, 7, 0).updated([&](float x) { v = x; }).completed([&] { done = true; }));
    // A step of 0 s is enough: the tween goes to its end value of 7 and completes in the same
    // call.
    tw.update(0.f);
    EXPECT_TRUE(done);
    EXPECT_FLOAT_EQ(v, 7);
}

}  // namespace
}  // namespace askew
