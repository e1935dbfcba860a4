/*
 * Checks how window notices, events and per-frame tasks are tied to the main loop. A pause or
 * unpause notice may come from another thread; it waits until the harness steps a frame, and only
 * then are the subscribers called. Tasks are functions called once per frame until they return
 * false or are stopped. The events are static while the helper belongs to a scene, so subscribers
 * have to be cleared after each test.
 */
#include "services/kettle_helper.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/headless/headless.h"

namespace askew {
namespace {

using ::testing::ElementsAre;

class KettleHelperTest : public ::testing::Test {
  protected:
    KettleHelperTest() : helper(KettleHelper::Initialize(h.scene())) {
        KettleHelper::ApplicationPaused.subscribe([this] { events.push_back("paused"); });
        KettleHelper::ApplicationUnpaused.subscribe([this] { events.push_back("unpaused"); });
    }
    // The handlers capture this fixture and the events are static, so they would otherwise be
    // called after it is gone.
    ~KettleHelperTest() override { KettleHelper::ClearSubscribers(); }

    // Declared before the helper reference because that is initialized from this harness's scene.
    HeadlessHarness h;
    KettleHelper& helper;
    std::vector<std::string> events;
};

TEST_F(KettleHelperTest, WindowNoticesFromAnyThreadBecomeEventsOnTheNextFrameOncePerChange) {
    EXPECT_EQ(&KettleHelper::Initialize(h.scene()), &helper);  // one helper per scene
    std::thread window([] {
        KettleHelper::notifyPaused();  // focus lost
        KettleHelper::notifyPaused();  // then minimized
    });
    window.join();
    EXPECT_TRUE(events.empty());  // nothing runs off the main loop
    h.step();
    EXPECT_THAT(events, ElementsAre("paused"));

    // Real changes are not merged into the final state: all three arrive, in order, in one frame.
    KettleHelper::notifyUnpaused();
    KettleHelper::notifyPaused();
    KettleHelper::notifyUnpaused();
    h.step();
    EXPECT_THAT(events, ElementsAre("paused", "unpaused", "paused", "unpaused"));
    KettleHelper::notifyUnpaused();
    h.step();
    EXPECT_EQ(events.size(), 4u);
}

TEST_F(KettleHelperTest, SubscribersMayLeaveWhileTheEventIsRaisedAndClearingRemovesAll) {
    KettleEvent<int> e;
    std::vector<int> seen;
    // Declared ahead of the handler, which captures it by reference and needs the value that
    // subscribe returns only later.
    KettleEvent<int>::Subscription once = 0;
    once = e.subscribe([&](int v) {
        seen.push_back(v);
        e.unsubscribe(once);
    });
    e.subscribe([&](int v) { seen.push_back(v * 10); });
    e.raise(1);
    e.raise(2);
    // The first raise reaches both handlers, giving 1 and 10; the second finds only the other one,
    // giving 20.
    EXPECT_THAT(seen, ElementsAre(1, 10, 20));

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&e] {
            // Subscribes and unsubscribes while the main thread raises. These handlers do nothing,
            // so only the main thread touches the list of seen values.
            for (int i = 0; i < 200; ++i) e.unsubscribe(e.subscribe([](int) {}));
        });
    for (int i = 0; i < 200; ++i) e.raise(0);
    for (auto& t : threads) t.join();
    EXPECT_EQ(e.subscriberCount(), 1u);

    KettleHelper::ClearSubscribers();
    KettleHelper::notifyPaused();
    h.step();
    EXPECT_TRUE(events.empty());
}

TEST_F(KettleHelperTest, TasksStepEachFrameUntilTheyFinishOrAreStopped) {
    int a = 0, b = 0, c = 0;
    helper.StartTask([&](float) { return ++a < 3; });
    KettleHelper::TaskId tb = helper.StartTask([&](float) {
        ++b;
        return true;
    });
    helper.StartTask([&](float) {
        // The second frame brings c to 2, starts the inner task and ends the outer one. The inner
        // task first runs in the third frame, makes c 3 and ends, as 3 is not below 0.
        if (++c == 2) helper.StartTask([&](float) { return ++c < 0; });  // from the next frame
        return c < 2;
    });
    for (int i = 0; i < 2; ++i) h.step();
    EXPECT_EQ(helper.runningTasks(), 3u);  // a, b and the task c started
    helper.StopTask(tb);
    for (int i = 0; i < 3; ++i) h.step();
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(c, 3);
    EXPECT_EQ(helper.runningTasks(), 0u);

    helper.StartTask([&](float) { return ++b > 0; });
    helper.StartTask([&](float) { return ++b > 0; });
    helper.StopAllTasks();
    h.step();
    // Both tasks were stopped before their first frame, so b keeps its earlier value.
    EXPECT_EQ(b, 2);
}

}  // namespace
}  // namespace askew
