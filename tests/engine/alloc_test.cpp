// A whole request allocates a handful of times (cache growth, buffers, the final sort),
// never once per node.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/search.h"
#include "tests/engine/engine_fixtures.h"

namespace {
std::atomic<long> allocations{0};
}

void* operator new(std::size_t size) {
    ++allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace askew {
namespace {

TEST(EngineHotPath, RequestAllocatesIndependentlyOfNodeCount) {
    const std::atomic<bool> notPaused{false};
    for (uint32_t seed : {1u, 2u, 3u}) {
        cgSearchRequest request(enginetest::randomArmies(seed, 16, false), false, SearchDepths{},
                                true, &notPaused, &notPaused);
        const long before = allocations.load();
        request._processThreadded();
        const long during = allocations.load() - before;
        EXPECT_GT(request.stats.nodes, 20000) << seed;
        EXPECT_LT(during, 40) << seed << ": " << request.stats.nodes << " nodes";
    }
}

}  // namespace
}  // namespace askew
