// The password-hashing pool: no more hashes at once than its threads, a short queue, and
// a refusal at once past it.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "server/accounts.h"

namespace askew::test {
namespace {

TEST(HashPool, RunsOnItsThreadsQueuesAFewAndRefusesTheRest) {
    server::HashPool pool(2, 2);
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0, most = 0;
    bool release = false;
    const std::function<void()> work = [&] {
        std::unique_lock lock(mutex);
        most = std::max(most, ++running);
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
        --running;
    };
    std::atomic<int> ran{0};
    std::vector<std::thread> callers;
    const auto call = [&] {
        callers.emplace_back([&] {
            if (pool.run(work)) ++ran;
        });
    };
    // Two take both threads, then two more wait in the queue.
    call();
    call();
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return running == 2; });
    }
    call();
    call();
    while (pool.queued() < 2) std::this_thread::yield();
    // Two hashing, two waiting: the next is refused without running.
    bool refusedRan = false;
    EXPECT_FALSE(pool.run([&] { refusedRan = true; }));
    EXPECT_FALSE(refusedRan);
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
    for (std::thread& t : callers) t.join();
    EXPECT_EQ(ran, 4);
    EXPECT_EQ(most, 2);
    EXPECT_TRUE(pool.run([] {}));  // room again
}

}  // namespace
}  // namespace askew::test
