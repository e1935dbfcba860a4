// The search calls these at every node: once warmed up they must not touch the heap.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>

#include "rules/board.h"
#include "tests/rules/test_boards.h"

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

TEST(HotPath, NoHeapAllocationOnceWarmedUp) {
    std::mt19937 rng(99);
    cgBoard board(testing::randomArmies(rng));
    MoveList list;
    MoveList replies;
    board.findLegalMoves(true, false, false, list);  // warm up templates and history capacity

    const long before = allocations.load();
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
    EXPECT_EQ(allocations.load() - before, 0);
    EXPECT_NE(work, 0);
}

}  // namespace
}  // namespace askew
