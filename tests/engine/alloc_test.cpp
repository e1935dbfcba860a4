// A whole request allocates a handful of times (cache growth, buffers, the final sort),
// never once per node.

#include <gtest/gtest.h>

#include "engine/search.h"
#include "tests/engine/engine_fixtures.h"
#include "tests/support/allocation_counter.h"

namespace askew {
namespace {

TEST(EngineHotPath, RequestAllocatesIndependentlyOfNodeCount) {
    const std::atomic<bool> notPaused{false};
    for (uint32_t seed : {1u, 2u, 3u}) {
        cgSearchRequest request(enginetest::randomArmies(seed, 16, false), false, SearchDepths{},
                                true, &notPaused, &notPaused);
        const long before = testing::allocations.load();
        request._processThreadded();
        const long during = testing::allocations.load() - before;
        EXPECT_GT(request.stats.nodes, 20000) << seed;
        EXPECT_LT(during, 40) << seed << ": " << request.stats.nodes << " nodes";
    }
}

}  // namespace
}  // namespace askew
