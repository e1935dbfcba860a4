/*
 * Checks that work posted to a scene's queue, from whichever thread, runs inside scene.frame() on
 * the thread calling it, in the order each poster used. Work posted during a drain waits for the
 * next frame. Work the scene leaves behind, or that is posted after its end, is dropped unrun and
 * its captures are freed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/scene.h"

namespace askew {
namespace {

TEST(MainThreadQueue, WorkFromManyThreadsRunsOnTheDrainingThreadInOrderPerThread) {
    Scene scene;
    constexpr int kThreads = 4, kEach = 500;
    std::vector<std::vector<int>> seen(kThreads);  // only touched by the main thread
    std::atomic<int> ready{0};
    std::thread::id mainId = std::this_thread::get_id();
    bool allOnMain = true;
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        // t is copied because the loop goes on changing it; what is captured by reference outlives
        // the workers, which are joined below.
        workers.emplace_back([&, t, queue = scene.dispatchHandle()] {
            for (int i = 0; i < kEach; ++i) {
                queue->post([&, t, i] {
                    allOnMain = allOnMain && std::this_thread::get_id() == mainId;
                    seen[t].push_back(i);
                });
            }
            ready.fetch_add(1);
        });
    }
    // Frames drain while the workers are still posting.
    while (ready.load() < kThreads) scene.frame(0.016f);
    for (auto& w : workers) w.join();
    // The loop above may end on seeing the last ready count while posts made since its last drain
    // still wait. With all workers joined, one more frame runs whatever is left.
    scene.frame(0.016f);
    EXPECT_TRUE(allOnMain);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), static_cast<std::size_t>(kEach));
        for (int i = 0; i < kEach; ++i) EXPECT_EQ(seen[t][i], i);
    }
}

TEST(MainThreadQueue, WorkPostedWhileDrainingWaitsForTheNextFrame) {
    Scene scene;
    int runs = 0;
    scene.dispatch().post([&] {
        ++runs;
        scene.dispatch().post([&] { ++runs; });
    });
    scene.frame(0.016f);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(scene.dispatch().pending(), 1u);
    scene.frame(0.016f);
    EXPECT_EQ(runs, 2);
}

TEST(MainThreadQueue, AWorkerMayOutliveTheSceneAndWhatNoLoopWillRunIsReleased) {
    std::shared_ptr<MainThreadQueue> queue;
    std::weak_ptr<MainThreadQueue> heldByItsOwnWork;
    bool ran = false;
    {
        Scene scene;
        queue = scene.dispatchHandle();
        // Queued work that keeps its own queue alive, as a network answer's callback can.
        scene.dispatch().post([queue, &ran] { ran = true; });
        heldByItsOwnWork = queue;
    }
    std::thread late([queue, &ran] { queue->post([&ran] { ran = true; }); });
    late.join();
    EXPECT_EQ(queue->pending(), 0u);
    EXPECT_EQ(queue->drain(), 0u);
    EXPECT_FALSE(ran);
    queue.reset();
    // The first piece of work holds a shared_ptr to the queue that holds it, a cycle. The weak
    // pointer can expire only if that work was destroyed.
    EXPECT_TRUE(heldByItsOwnWork.expired());
}

}  // namespace
}  // namespace askew
