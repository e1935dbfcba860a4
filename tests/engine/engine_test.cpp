#include "engine/engine.h"

#include <gtest/gtest.h>

#include <climits>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <random>
#include <thread>
#include <unordered_map>

#include "engine/position_cache.h"
#include "tests/engine/engine_fixtures.h"

namespace askew {
namespace {

using namespace enginetest;

PlacementKey randomKey(std::mt19937_64& rng) {
    return PlacementKey{rng(), static_cast<uint32_t>(rng()) & 0xFFFFFF};
}

struct KeyHash {
    std::size_t operator()(const PlacementKey& k) const { return k.main ^ (k.check * 31u); }
};

TEST(PositionCache, FirstStoreWinsAndGrowthKeepsEverything) {
    PositionCache cache(4, 20);
    std::unordered_map<PlacementKey, int32_t, KeyHash> expected;
    std::mt19937_64 rng(7);
    // Keys apart only in their check bits, or only in the low bits of the main part (the
    // same home slot), are different placements all the same.
    const std::vector<PlacementKey> special = {
        {0, 0}, {0, 1}, {1, 0}, {~uint64_t{0}, 0xFFFFFF}, {~uint64_t{0}, 0xFFFFFE}};
    for (const PlacementKey& key : special) {
        const auto value = static_cast<int32_t>(expected.size()) - 2;
        cache.insertIfAbsent(key, value);
        cache.insertIfAbsent(key, 12345);  // ignored: the first score stays
        expected[key] = value;
    }
    for (int i = 0; i < 50000; ++i) {
        const PlacementKey key = randomKey(rng);
        const auto value = static_cast<int32_t>(rng());
        cache.insertIfAbsent(key, value);
        expected.emplace(key, value);
    }
    EXPECT_EQ(cache.size(), expected.size());
    EXPECT_GE(cache.capacity(), 2 * expected.size());
    for (const auto& [key, value] : expected) {
        int32_t got = 0;
        ASSERT_TRUE(cache.find(key, got)) << key.main;
        EXPECT_EQ(got, value) << key.main;
    }
    int32_t got = 99;
    EXPECT_FALSE(cache.find(PlacementKey{0, 2}, got));

    // Emptied without shrinking, also after the stamp has wrapped round many times.
    const std::size_t grown = cache.capacity();
    for (int round = 0; round < 600; ++round) {
        cache.clear();
        EXPECT_EQ(cache.size(), 0u);
        for (const PlacementKey& key : special) ASSERT_FALSE(cache.find(key, got)) << round;
        cache.insertIfAbsent(special[round % special.size()], round);
    }
    EXPECT_EQ(cache.capacity(), grown);
    ASSERT_TRUE(cache.find(special[599 % special.size()], got));
    EXPECT_EQ(got, 599);
}

TEST(PositionCache, StaysWithinItsBound) {
    PositionCache cache(4, 10);
    std::mt19937_64 rng(11);
    std::vector<PlacementKey> stored;
    for (int i = 0; i < 5000; ++i) {
        const PlacementKey key = randomKey(rng);
        cache.insertIfAbsent(key, i);
        if (i < 500) stored.push_back(key);
    }
    EXPECT_EQ(cache.capacity(), cache.maxCapacity());
    EXPECT_EQ(cache.bytes(), 1024u * 16u + (1u << 19) / 8);  // the slots and the filter bits
    EXPECT_EQ(cache.size(), 768u);
    // What went in before the bound is kept; what came after is simply not stored.
    for (std::size_t i = 0; i < stored.size(); ++i) {
        int32_t got = -1;
        ASSERT_TRUE(cache.find(stored[i], got)) << i;
        EXPECT_EQ(got, static_cast<int32_t>(i));
    }
}

// Mate or stalemate for the side asked: no worker, no callback, nothing shown.
TEST(Engine, SideWithoutLegalMoveStartsNothing) {
    struct Case {
        const char* name;
        cgBoard board;
        bool asWhite;
    };
    const std::vector<Case> cases = {
        {"black mated", boardWith({{"h8", -6}, {"g7", 5}, {"f6", 6}}, false), false},
        {"black stalemated", boardWith({{"a8", -6}, {"b6", 5}, {"e1", 6}}, false), false},
        {"white mated", boardWith({{"h1", 6}, {"g2", -5}, {"g3", -6}}), true},
    };
    for (const Case& c : cases) {
        cgEngine engine;
        FakeLoadBar bar;
        FakeFaceHost face;
        engine.LoadBar = &bar;
        engine.manager = &face;
        int calls = 0;
        engine.MakeMove(c.board, c.asWhite, [&](cgMove) { ++calls; });
        EXPECT_TRUE(engine.Moves.empty()) << c.name;
        EXPECT_FALSE(engine.searching()) << c.name;
        EXPECT_EQ(engine.workersRunning(), 0u) << c.name;
        for (int i = 0; i < 30; ++i) engine.update(1.0f / 60.0f);
        EXPECT_EQ(calls, 0) << c.name;
        EXPECT_FALSE(engine.Finished) << c.name;
        EXPECT_TRUE(face.faces.empty()) << c.name;
        EXPECT_EQ(bar.sets, 0) << c.name;
    }
}

TEST(Engine, WorkUnitsAndFaceLetters) {
    struct Case {
        int candidates;
        const char* face;
    };
    const std::vector<Case> cases = {{5, "d"}, {6, "c"}, {7, "c"}, {8, "a"}, {9, "a"}, {10, "b"}};
    for (const Case& c : cases) {
        cgEngine engine;
        FakeFaceHost face;
        engine.manager = &face;
        const Delivery d = searchNow(engine, kingAndPawns(c.candidates - 3), true);
        ASSERT_TRUE(d.delivered) << c.candidates;
        EXPECT_EQ(engine.Moves.size(), static_cast<std::size_t>(c.candidates));
        // With the default depths every candidate counts 11 units.
        EXPECT_EQ(engine.TotalMovesToAnalyze(), 11 * c.candidates);
        // A long list is worked off completely; a short one (end-game depth) only by 1 each.
        EXPECT_EQ(engine.MovesLeftToAnalyze(), c.candidates > 9 ? 0 : 10 * c.candidates);
        EXPECT_EQ(face.faces, std::vector<std::string>{c.face}) << c.candidates;
    }
}

TEST(Engine, FaceAfterCapturingRookOrQueenAndFaceModeOff) {
    struct Case {
        int captured;
        bool faceMode;
        std::vector<std::string> faces;
    };
    // The position itself gives "a" (8 candidates once the capture is made).
    const std::vector<Case> cases = {
        {-2, true, {"e"}}, {-5, true, {"e"}}, {-3, true, {"a"}}, {-5, false, {}}};
    for (const Case& c : cases) {
        cgBoard board = boardWith({{"a1", 6},
                                   {"h8", -6},
                                   {"h3", 1},
                                   {"g3", 1},
                                   {"f3", 1},
                                   {"e3", 1},
                                   {"c5", 1},
                                   {"d6", c.captured}});
        cgMove take = cgSimpleMove(sq("c5"), sq("d6"), 127);
        board.move(take);
        cgEngine engine;
        FakeFaceHost face;
        face.on = c.faceMode;
        engine.manager = &face;
        engine.MakeMove(board, true, [](cgMove) {});
        EXPECT_EQ(face.faces, c.faces) << c.captured;
    }
}

// Weak 1, strong 2: a forcing candidate counts 11 units, a quiet one 1.
TEST(Engine, WorkUnitsFollowWeightBasedDepth) {
    for (uint32_t seed : {3u, 11u, 29u}) {
        cgEngine engine;
        engine.SearchDepthWeak = 1;
        engine.SearchDepthStrong = 2;
        engine.SearchDepthEndGame = 3;
        const cgBoard board = randomArmies(seed);
        const Delivery d = searchNow(engine, board, true);
        ASSERT_TRUE(d.delivered);
        ASSERT_GT(engine.Moves.size(), 9u);
        int forcing = 0;
        for (const cgMove& m : engine.Moves) forcing += m.positionalVal > 20 ? 1 : 0;
        EXPECT_EQ(engine.TotalMovesToAnalyze(),
                  static_cast<int32_t>(engine.Moves.size()) + 10 * forcing);
        EXPECT_EQ(engine.MovesLeftToAnalyze(), 0);
    }
}

TEST(Engine, DeliversTheBestForItsSide) {
    for (uint32_t seed : {1u, 2u, 5u, 8u}) {
        for (bool asWhite : {true, false}) {
            cgEngine engine;
            engine.SearchDepthWeak = engine.SearchDepthStrong = 2;
            const Delivery d = searchNow(engine, randomArmies(seed, 10, asWhite), asWhite);
            ASSERT_TRUE(d.delivered);
            EXPECT_EQ(d.calls, 1);
            EXPECT_TRUE(engine.Finished);
            ASSERT_FALSE(engine.Moves.empty());
            EXPECT_EQ(moveText(d.move), moveText(engine.Moves[0]));
            EXPECT_EQ(d.move.val, engine.Moves[0].val);
            for (std::size_t i = 1; i < engine.Moves.size(); ++i) {
                if (asWhite)
                    EXPECT_GE(engine.Moves[i - 1].val, engine.Moves[i].val);
                else
                    EXPECT_LE(engine.Moves[i - 1].val, engine.Moves[i].val);
            }
        }
    }
}

TEST(Engine, MatingMoveScoresTotalLossForWhite) {
    // Back-rank mate: with 16 or fewer pieces white's strict list after Ra1 is empty.
    const cgBoard board = boardWith(
        {{"g1", 6}, {"f2", 1}, {"g2", 1}, {"h2", 1}, {"a8", -2}, {"e8", -6}, {"h7", -1}}, false);
    cgEngine engine;
    engine.SearchDepthWeak = engine.SearchDepthStrong = engine.SearchDepthEndGame = 2;
    const Delivery d = searchNow(engine, board, false);
    ASSERT_TRUE(d.delivered);
    EXPECT_EQ(d.move.val, INT32_MIN);
    bool found = false;
    for (const cgMove& m : engine.Moves) {
        if (moveText(m) == "a8-a1") {
            found = true;
            EXPECT_EQ(m.val, INT32_MIN);
        }
    }
    EXPECT_TRUE(found);
}

TEST(Engine, FreshCopyOffersNoEnPassantCandidate) {
    cgBoard board = boardWith({{"e1", 6}, {"e8", -6}, {"e5", 1}, {"d7", -1}});
    cgMove step = cgSimpleMove(sq("d7"), sq("d5"), 0);
    board.move(step);
    const MoveList own = board.findLegalMoves(true, false, false);
    const bool offered = std::any_of(own.begin(), own.end(), [](const cgMove& m) {
        return m.isEnPassant() && moveText(m) == "e5-d6";
    });
    ASSERT_TRUE(offered) << "the caller's board itself does offer it";

    cgEngine engine;
    engine.SearchDepthWeak = engine.SearchDepthStrong = engine.SearchDepthEndGame = 1;
    const Delivery d = searchNow(engine, board, true);
    ASSERT_TRUE(d.delivered);
    for (const cgMove& m : engine.Moves) {
        EXPECT_FALSE(m.isEnPassant());
        EXPECT_NE(moveText(m), "e5-d6");
    }
}

TEST(Engine, LoadBarWhileHeldAtDeliveryAndAfter) {
    cgEngine engine;
    FakeLoadBar bar;
    engine.LoadBar = &bar;
    const float full = engine.loadBarCompleteWidth;
    // Held before the first candidate: the work units stay put and the target is fixed.
    engine.paused2 = true;
    bool delivered = false;
    engine.MakeMove(kingAndPawns(7), true, [&](cgMove) { delivered = true; });
    EXPECT_EQ(bar.x, 0.0f);
    EXPECT_EQ(bar.y, 1.7f);
    EXPECT_EQ(bar.z, 1.0f);

    const int32_t total = engine.TotalMovesToAnalyze();
    ASSERT_EQ(total, 110);
    const float target = full - full * static_cast<float>(total - 1) / static_cast<float>(total);
    float x = 0.0f;
    for (int frame = 0; frame < 20; ++frame) {
        engine.update(1.0f / 60.0f);
        x = x + (target - x) / 60.0f;
        EXPECT_FLOAT_EQ(bar.x, x) << frame;
    }
    engine.updateLoadBar = false;
    engine.update(1.0f / 60.0f);
    EXPECT_EQ(bar.x, full);
    EXPECT_FALSE(delivered);
    EXPECT_EQ(engine.MovesLeftToAnalyze(), total);

    engine.updateLoadBar = true;
    engine.paused2 = false;
    ASSERT_TRUE(pumpUntil(engine, [&] { return delivered; }));
    EXPECT_EQ(bar.x, full);
    EXPECT_TRUE(engine.Finished);

    // Once finished, a bar that is short of full closes half the gap each frame.
    bar.x = 0.2f;
    engine.update(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(bar.x, 0.2f + (full - 0.2f) * 0.5f);
    engine.update(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(bar.x, 0.2f + (full - 0.2f) * 0.75f);
}

// The last unit of work still moves the bar: its target is the full width.
TEST(Engine, LoadBarWithOneUnitLeft) {
    cgEngine engine;
    FakeLoadBar bar;
    engine.LoadBar = &bar;
    engine.SearchDepthWeak = 1;  // unlike the strong depth: a quiet candidate counts 1 unit
    engine.SearchDepthStrong = 2;
    const float full = engine.loadBarCompleteWidth;
    // White's only move is h2-h3: the king is boxed in and the a-pawn blocked.
    const cgBoard board = boardWith(
        {{"a1", 6}, {"a2", 1}, {"a3", -1}, {"b8", -2}, {"h2", 1}, {"h4", -1}, {"h8", -6}});
    engine.paused2 = true;
    bool delivered = false;
    engine.MakeMove(board, true, [&](cgMove) { delivered = true; });
    ASSERT_EQ(engine.Moves.size(), 1u);
    ASSERT_EQ(engine.TotalMovesToAnalyze(), 1);
    ASSERT_EQ(engine.MovesLeftToAnalyze(), 1);
    bar.x = 0.3f;
    engine.update(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(bar.x, 0.3f + (full - 0.3f) / 60.0f);
    engine.paused2 = false;
    ASSERT_TRUE(pumpUntil(engine, [&] { return delivered; }));
    EXPECT_EQ(bar.x, full);
}

TEST(Engine, PauseFlagsHoldTheWorker) {
    cgEngine engine;
    engine.paused2 = true;
    engine.paused = true;
    bool delivered = false;
    engine.MakeMove(kingAndPawns(4), true, [&](cgMove) { delivered = true; });
    // A new request clears `paused` but not the control strip's `paused2`.
    EXPECT_FALSE(engine.paused);
    EXPECT_TRUE(engine.paused2);
    for (int i = 0; i < 100; ++i) {
        engine.update(1.0f / 60.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(delivered);
    EXPECT_FALSE(engine.processingComplete());
    EXPECT_EQ(engine.MovesLeftToAnalyze(), engine.TotalMovesToAnalyze());

    // Switching which flag holds it keeps it held; clearing both lets it run to the end.
    engine.paused = true;
    engine.paused2 = false;
    for (int i = 0; i < 50; ++i) engine.update(1.0f / 60.0f);
    EXPECT_FALSE(delivered);
    engine.paused = false;
    EXPECT_TRUE(pumpUntil(engine, [&] { return delivered; }));
}

TEST(Engine, CancelledOrReplacedRequestsNeverCallBack) {
    cgEngine engine;
    FakeLoadBar bar;
    engine.LoadBar = &bar;
    const cgBoard board = randomArmies(4, 16, false);
    int calls = 0;

    // Cancelled while searching.
    engine.MakeMove(board, false, [&](cgMove) { ++calls; });
    engine.cancel();
    EXPECT_TRUE(engine.Finished);
    EXPECT_EQ(bar.x, engine.loadBarCompleteWidth);
    EXPECT_FALSE(engine.searching());

    // Cancelled after the worker finished but before the frame that would deliver.
    engine.SearchDepthWeak = engine.SearchDepthStrong = 1;
    engine.MakeMove(board, false, [&](cgMove) { ++calls; });
    while (!engine.processingComplete()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    engine.cancel();

    // Replaced by a new request: only the newest one answers.
    int newest = 0;
    engine.SearchDepthWeak = engine.SearchDepthStrong = 4;
    engine.MakeMove(board, false, [&](cgMove) { ++calls; });
    engine.SearchDepthWeak = engine.SearchDepthStrong = 1;
    engine.MakeMove(randomArmies(4), true, [&](cgMove) { ++newest; });
    ASSERT_TRUE(pumpUntil(engine, [&] { return newest > 0; }));

    ASSERT_TRUE(drainWorkers(engine));
    for (int i = 0; i < 30; ++i) engine.update(1.0f / 60.0f);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(newest, 1);
}

TEST(Engine, CallbackMayStartTheNextRequest) {
    cgEngine engine;
    engine.SearchDepthWeak = engine.SearchDepthStrong = engine.SearchDepthEndGame = 1;
    cgBoard board = randomArmies(6, 8);
    std::vector<bool> sides;
    std::function<void(cgMove)> play = [&](cgMove m) {
        sides.push_back(board.whiteTurnToMove());
        board.move(m);
        if (sides.size() < 4) engine.MakeMove(board, board.whiteTurnToMove(), play);
    };
    engine.MakeMove(board, true, play);
    ASSERT_TRUE(pumpUntil(engine, [&] { return sides.size() == 4 && engine.Finished; }));
    EXPECT_EQ(sides, (std::vector<bool>{true, false, true, false}));
}

TEST(Engine, DestroyedWhileSearchingOrHeld) {
    for (bool held : {false, true}) {
        bool delivered = false;
        {
            cgEngine engine;
            engine.paused2 = held;
            engine.MakeMove(randomArmies(9, 16, false), false, [&](cgMove) { delivered = true; });
            engine.update(1.0f / 60.0f);
        }
        EXPECT_FALSE(delivered);
    }
}


// Without threads the search runs in slices from update(): the same answer, delivered
// on the main loop and never inside MakeMove.
Delivery searchInSlices(cgEngine& engine, const cgBoard& board, bool asWhite) {
    Delivery d;
    engine.searchInSlices = true;
    engine.MakeMove(board, asWhite, [&d](cgMove m) {
        d.delivered = true;
        d.move = m;
        ++d.calls;
    });
    EXPECT_FALSE(engine.processingComplete());
    EXPECT_EQ(engine.MovesLeftToAnalyze(), engine.TotalMovesToAnalyze());
    int32_t left = engine.MovesLeftToAnalyze();
    for (int i = 0; i < 100000 && !d.delivered; ++i) {
        engine.update(1.0f / 60.0f);
        EXPECT_LE(engine.MovesLeftToAnalyze(), left);
        left = engine.MovesLeftToAnalyze();
    }
    return d;
}

TEST(EngineSlices, SameAnswerAsTheWorker) {
    for (uint32_t seed : {1u, 5u}) {
        for (bool asWhite : {true, false}) {
            const cgBoard board = randomArmies(seed, 10, asWhite);
            cgEngine threaded, sliced;
            threaded.SearchDepthWeak = threaded.SearchDepthStrong = 3;
            sliced.SearchDepthWeak = sliced.SearchDepthStrong = 3;
            const Delivery expected = searchNow(threaded, board, asWhite);
            const Delivery d = searchInSlices(sliced, board, asWhite);
            ASSERT_TRUE(d.delivered);
            EXPECT_EQ(d.calls, 1);
            EXPECT_TRUE(sliced.Finished);
            EXPECT_EQ(moveText(d.move), moveText(expected.move));
            EXPECT_EQ(d.move.val, expected.move.val);
            EXPECT_EQ(sliced.workersRunning(), 0u);
        }
    }
}

TEST(EngineSlices, HeldCancelledAndReplaced) {
    cgEngine engine;
    engine.searchInSlices = true;
    engine.paused2 = true;
    bool delivered = false;
    engine.MakeMove(kingAndPawns(4), true, [&](cgMove) { delivered = true; });
    for (int i = 0; i < 50; ++i) engine.update(1.0f / 60.0f);
    EXPECT_FALSE(delivered);
    EXPECT_EQ(engine.MovesLeftToAnalyze(), engine.TotalMovesToAnalyze());
    engine.paused2 = false;
    EXPECT_TRUE(pumpUntil(engine, [&] { return delivered; }));

    // Cancelled part-way, or replaced before it finished: only the newest request answers.
    const cgBoard board = randomArmies(4, 16, false);
    int calls = 0, newest = 0;
    engine.MakeMove(board, false, [&](cgMove) { ++calls; });
    engine.update(1.0f / 60.0f);
    engine.cancel();
    EXPECT_FALSE(engine.searching());
    engine.MakeMove(board, false, [&](cgMove) { ++calls; });
    engine.MakeMove(randomArmies(4), true, [&](cgMove) { ++newest; });
    ASSERT_TRUE(pumpUntil(engine, [&] { return newest > 0; }));
    for (int i = 0; i < 30; ++i) engine.update(1.0f / 60.0f);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(newest, 1);
    EXPECT_EQ(engine.workersRunning(), 0u);
}

// The loop's tasks as a native test can have them: each task on a thread of its own, but
// the test and its tasks take turns as fibers would, so only one of them runs at a time.
class TurnTasks {
  public:
    TurnTasks() {
        instance_ = this;
        cgEngine::searchInTasks({start, pause});
    }
    ~TurnTasks() {
        cgEngine::searchInTasks({});
        while (goOn()) {
        }
        instance_ = nullptr;
    }
    // The loop's turn after a frame: the oldest task runs until it pauses or ends.
    bool goOn() {
        if (queue_.empty()) return false;
        Task& task = queue_.front();
        std::unique_lock lock(m_);
        taskTurn_ = true;
        if (!task.thread.joinable()) {
            task.thread = std::thread([this, &task] {
                {
                    std::unique_lock taskLock(m_);
                    cv_.wait(taskLock, [this] { return taskTurn_; });
                }
                task.body(task.arg);
                std::lock_guard taskLock(m_);
                task.done = true;
                taskTurn_ = false;
                cv_.notify_all();
            });
        }
        cv_.notify_all();
        cv_.wait(lock, [this] { return !taskTurn_; });
        lock.unlock();
        if (task.done) {
            task.thread.join();
            queue_.pop_front();
        }
        return true;
    }
    int pauses = 0;

  private:
    struct Task {
        void (*body)(void*);
        void* arg;
        std::thread thread;
        bool done = false;
    };
    static void start(void (*body)(void*), void* arg) {
        instance_->queue_.push_back(Task{body, arg, {}, false});
    }
    static void pause() {
        TurnTasks& t = *instance_;
        std::unique_lock lock(t.m_);
        ++t.pauses;
        t.taskTurn_ = false;
        t.cv_.notify_all();
        t.cv_.wait(lock, [&t] { return t.taskTurn_; });
    }

    static inline TurnTasks* instance_ = nullptr;
    std::mutex m_;
    std::condition_variable cv_;
    bool taskTurn_ = false;
    std::deque<Task> queue_;
};

// Frames as the page runs them: the game's update, then the loop's turn for its task.
bool framesUntil(cgEngine& engine, TurnTasks& tasks, const std::function<bool()>& done) {
    for (int i = 0; i < 100000; ++i) {
        engine.update(1.0f / 60.0f);
        if (done()) return true;
        tasks.goOn();
    }
    return false;
}

// With no time to spare the task pauses at every look at the clock, inside the tree: many
// slices end with no candidate finished. The answer, every candidate's score and the nodes
// visited are the worker's.
TEST(EngineTasks, PausesInsideCandidatesAndAnswersAsTheWorker) {
    for (const auto& [seed, asWhite] : {std::pair{1u, true}, std::pair{5u, false}}) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed << (asWhite ? " white" : " black"));
        const cgBoard board = randomArmies(seed, 16, asWhite);
        cgEngine threaded, sliced;
        threaded.SearchDepthWeak = threaded.SearchDepthStrong = 3;
        sliced.SearchDepthWeak = sliced.SearchDepthStrong = 3;
        const Delivery expected = searchNow(threaded, board, asWhite);
        ASSERT_TRUE(expected.delivered);

        TurnTasks tasks;
        sliced.searchInSlices = true;
        sliced.slice = std::chrono::microseconds(0);
        Delivery d;
        sliced.MakeMove(board, asWhite, [&d](cgMove m) {
            d.delivered = true;
            d.move = m;
            ++d.calls;
        });
        // The search is the task's: frames alone do not move it.
        for (int i = 0; i < 5; ++i) sliced.update(1.0f / 60.0f);
        EXPECT_EQ(sliced.MovesLeftToAnalyze(), sliced.TotalMovesToAnalyze());
        EXPECT_FALSE(sliced.processingComplete());

        int slicesWithinACandidate = 0;
        for (int i = 0; i < 100000 && !d.delivered; ++i) {
            const int32_t left = sliced.MovesLeftToAnalyze();
            tasks.goOn();
            if (sliced.MovesLeftToAnalyze() == left && !sliced.processingComplete())
                ++slicesWithinACandidate;
            sliced.update(1.0f / 60.0f);
        }
        ASSERT_TRUE(d.delivered);
        EXPECT_GT(slicesWithinACandidate, 0);
        EXPECT_EQ(d.calls, 1);
        EXPECT_EQ(moveText(d.move), moveText(expected.move));
        EXPECT_EQ(sliced.lastSearchStats().nodes, threaded.lastSearchStats().nodes);
        ASSERT_EQ(sliced.Moves.size(), threaded.Moves.size());
        for (std::size_t i = 0; i < sliced.Moves.size(); ++i) {
            EXPECT_EQ(moveText(sliced.Moves[i]), moveText(threaded.Moves[i]));
            EXPECT_EQ(sliced.Moves[i].val, threaded.Moves[i].val);
        }
        EXPECT_EQ(sliced.workersRunning(), 0u);
    }
}

TEST(EngineTasks, HeldCancelledReplacedAndDestroyed) {
    TurnTasks tasks;
    cgEngine engine;
    engine.SearchDepthWeak = engine.SearchDepthStrong = 3;
    engine.searchInSlices = true;
    engine.slice = std::chrono::microseconds(0);
    engine.paused2 = true;
    bool delivered = false;
    engine.MakeMove(kingAndPawns(4), true, [&](cgMove) { delivered = true; });
    for (int i = 0; i < 20; ++i) {
        engine.update(1.0f / 60.0f);
        tasks.goOn();
    }
    EXPECT_FALSE(delivered);
    EXPECT_EQ(engine.MovesLeftToAnalyze(), engine.TotalMovesToAnalyze());
    engine.paused2 = false;
    EXPECT_TRUE(framesUntil(engine, tasks, [&] { return delivered; }));

    // Stopped in the middle of the tree, or replaced there: only the newest request answers,
    // and the stopped tasks leave when the loop next goes on with them.
    const cgBoard board = randomArmies(4, 16, false);
    int calls = 0, newest = 0;
    engine.MakeMove(board, false, [&](cgMove) { ++calls; });
    tasks.goOn();
    tasks.goOn();
    engine.cancel();
    EXPECT_FALSE(engine.searching());
    engine.MakeMove(board, false, [&](cgMove) { ++calls; });
    tasks.goOn();
    engine.MakeMove(randomArmies(4), true, [&](cgMove) { ++newest; });
    ASSERT_TRUE(framesUntil(engine, tasks, [&] { return newest > 0; }));
    EXPECT_TRUE(framesUntil(engine, tasks, [&] { return engine.workersRunning() == 0; }));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(newest, 1);

    // An engine gone while its task is paused inside the tree: the task ends without it.
    {
        cgEngine gone;
        gone.searchInSlices = true;
        gone.slice = std::chrono::microseconds(0);
        gone.MakeMove(board, false, [&](cgMove) { ++calls; });
        tasks.goOn();
    }
    while (tasks.goOn()) {
    }
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace askew
