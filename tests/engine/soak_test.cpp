// Soak: request, pause, resume, cancel and replace at random moments with real waits in
// between, so the worker is caught at every stage of a search. Cancelled or replaced
// requests never answer, a request answers at most once, every worker leaves, and the
// engine still plays afterwards. ASKEW_SOAK_CYCLES sets the length (`make soak`: 10,000).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include "engine/engine.h"
#include "tests/engine/engine_fixtures.h"

namespace askew {
namespace {

using namespace enginetest;

int soakCycles() {
    const char* env = std::getenv("ASKEW_SOAK_CYCLES");
    const int n = env ? std::atoi(env) : 0;
    return n > 0 ? n : 400;
}

TEST(EngineSoak, RandomRequestPauseResumeCancelCycles) {
    const int cycles = soakCycles();
    cgEngine engine;
    FakeLoadBar bar;
    engine.LoadBar = &bar;
    engine.SearchDepthWeak = engine.SearchDepthStrong = 2;
    engine.SearchDepthEndGame = 3;
    const std::vector<cgBoard> boards = {randomArmies(7, 4), randomArmies(8, 6),
                                         randomArmies(9, 3, false), kingAndPawns(5),
                                         kingAndPawnsForBlack()};

    std::mt19937 rng(20261223);
    auto waitMicros = [&] {
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 400));
    };
    int live = -1;
    int delivered = 0, stale = 0, twice = 0;
    std::vector<int> calls(static_cast<std::size_t>(cycles), 0);
    for (int id = 0; id < cycles; ++id) {
        const cgBoard& board = boards[rng() % boards.size()];
        live = id;
        engine.MakeMove(board, board.whiteTurnToMove(), [&, id](cgMove) {
            int& n = calls[static_cast<std::size_t>(id)];
            if (++n > 1) ++twice;
            if (id == live) {
                ++delivered;
                live = -1;
            } else {
                ++stale;
            }
        });
        // A few random steps on this request before the next one replaces it.
        const int steps = 1 + static_cast<int>(rng() % 4);
        for (int s = 0; s < steps; ++s) {
            waitMicros();
            switch (rng() % 6) {
                case 0:
                    engine.paused = true;
                    break;
                case 1:
                    engine.paused2 = !engine.paused2;
                    break;
                case 2:
                    engine.paused = false;
                    engine.paused2 = false;
                    break;
                case 3:
                    engine.cancel();
                    live = -1;
                    break;
                default:
                    engine.update(1.0f / 60.0f);
                    break;
            }
        }
        if (rng() % 8 == 0) {  // now and then a search runs to the end
            engine.paused = false;
            engine.paused2 = false;
            ASSERT_TRUE(pumpUntil(engine, [&] { return live == -1; }, 20000)) << id;
        }
    }
    engine.cancel();
    engine.paused = false;
    engine.paused2 = false;
    ASSERT_TRUE(drainWorkers(engine));
    for (int f = 0; f < 5; ++f) engine.update(1.0f / 60.0f);
    EXPECT_EQ(stale, 0);
    EXPECT_EQ(twice, 0);
    EXPECT_GT(delivered, 0);

    // Still plays a whole request after all that.
    bool answered = false;
    engine.MakeMove(boards[0], true, [&](cgMove) { answered = true; });
    EXPECT_TRUE(pumpUntil(engine, [&] { return answered; }));
}

}  // namespace
}  // namespace askew
