// The search calls these at every node: once warmed up they must not touch the heap.

#include <gtest/gtest.h>

#include <random>

#include "rules/board.h"
#include "tests/rules/test_boards.h"
#include "tests/support/allocation_counter.h"

namespace askew {
namespace {

TEST(HotPath, NoHeapAllocationOnceWarmedUp) {
    std::mt19937 rng(99);
    cgBoard board(testing::randomArmies(rng));
    MoveList list;
    MoveList replies;
    board.findLegalMoves(true, false, false, list);  // warm up templates and history capacity

    const long before = testing::allocations.load();
    long work = 0;
    for (int ply = 0; ply < 60; ++ply) {
        const bool white = board.whiteTurnToMove();
        board.findLegalMoves(white, false, false, list);
        board.findStrictLegalMoves(white, false, replies);
        for (cgMove m : list) {
            work += board.verifyLegality(m);
            board.move(m);
            work += board.Evaluate() + board.getBoardKey();
            board.revert();
        }
        work += board.isChecked(white);
        cgMove chosen = list[static_cast<int>(rng() % list.size())];
        board.move(chosen);
    }
    EXPECT_EQ(testing::allocations.load() - before, 0);
    EXPECT_NE(work, 0);
}

}  // namespace
}  // namespace askew
