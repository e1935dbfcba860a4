// Rapid request, replace and cancel cycles with the pause flags flipping: run under
// ThreadSanitizer, and no request that was cancelled or replaced may ever call back.

#include <gtest/gtest.h>

#include <random>

#include "engine/engine.h"
#include "tests/engine/engine_fixtures.h"

namespace askew {
namespace {

using namespace enginetest;

TEST(EngineStress, ThousandRequestCancelCyclesNeverCallBackStale) {
    cgEngine engine;
    FakeLoadBar bar;
    engine.LoadBar = &bar;
    // Shallow searches on small boards: the point is the hand-over, not the search.
    engine.SearchDepthWeak = engine.SearchDepthStrong = engine.SearchDepthEndGame = 1;
    const std::vector<cgBoard> boards = {randomArmies(41, 5), randomArmies(42, 6), kingAndPawns(4),
                                         kingAndPawns(6, false)};

    std::mt19937 rng(1234);
    int live = -1;  // the request allowed to answer, -1 for none
    int delivered = 0;
    int stale = 0;  // callbacks from any other request
    std::vector<int> calls(1000, 0);
    for (int id = 0; id < 1000; ++id) {
        const cgBoard& board = boards[rng() % boards.size()];
        const bool asWhite = board.whiteTurnToMove();
        live = id;
        engine.MakeMove(board, asWhite, [&, id](cgMove) {
            ++calls[id];
            if (id == live)
                ++delivered;
            else
                ++stale;
            live = -1;
        });
        switch (rng() % 5) {
            case 0:  // cancel at once
                engine.cancel();
                live = -1;
                break;
            case 1:  // a few frames, then cancel whatever state it reached
                for (int f = 0; f < 3; ++f) engine.update(0.016f);
                engine.cancel();
                live = -1;
                break;
            case 2:  // flip the pause flags while it runs; the next request replaces it
                engine.paused = true;
                engine.update(0.016f);
                engine.paused2 = true;
                engine.paused = false;
                engine.update(0.016f);
                engine.paused2 = false;
                break;
            case 3:  // let it finish, then move on
                pumpUntil(
                    engine, [&] { return live == -1 || engine.Moves.empty(); }, 2000);
                break;
            default:  // replaced straight away by the next request
                break;
        }
    }
    engine.paused = false;
    engine.paused2 = false;
    pumpUntil(
        engine, [&] { return live == -1 || engine.Moves.empty(); }, 5000);
    engine.cancel();
    ASSERT_TRUE(drainWorkers(engine));
    for (int f = 0; f < 10; ++f) engine.update(0.016f);

    EXPECT_EQ(stale, 0);
    EXPECT_GT(delivered, 0);
    for (int id = 0; id < 1000; ++id) EXPECT_LE(calls[id], 1) << id;
}

}  // namespace
}  // namespace askew
