#pragma once
// One search request: the private board, the candidates, the position cache and the
// per-depth move lists, all owned by the request and touched only by its worker.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/position_cache.h"
#include "rules/board.h"

namespace askew {

struct SearchDepths {
    uint8_t weak = 4;
    uint8_t strong = 4;
    uint8_t endGame = 5;

    // Quiet candidates get `weak`, forcing ones `strong`; a short list gets `endGame` throughout.
    int forCandidate(int8_t weight, std::size_t candidates) const;
    // The depth the work units count, which ignores the end-game rule.
    int byWeight(int8_t weight) const;
};

// Weight above which a candidate counts as forcing.
constexpr int AlphaBeta_Strong_Delineation = 20;

// Ascending by val, stable; reversed when the searching side is white, so [0] is its best.
void sortCandidates(std::vector<cgMove>& moves, bool asWhite);

struct SearchStats {
    int64_t nodes = 0;      // _alfaBeta calls
    int64_t cacheHits = 0;  // nodes answered from prevStateValues
    double ms = 0;          // from the request's start until its scores were ready
};

class cgSearchRequest {
  public:
    using Clock = std::chrono::steady_clock;

    // Copies `board` into a fresh position (empty history) and lists the candidates. The
    // position cache is emptied and reused when given, else made.
    cgSearchRequest(const cgBoard& board, bool moveAsWhite, SearchDepths depths, bool useCache,
                    const std::atomic<bool>* paused, const std::atomic<bool>* paused2,
                    std::unique_ptr<PositionCache> cache = nullptr);

    cgSearchRequest(const cgSearchRequest&) = delete;
    cgSearchRequest& operator=(const cgSearchRequest&) = delete;

    // Scores every candidate, sorts them and then sets processingComplete.
    void _processThreadded();
    // The same search in steps, for a main loop without threads: scores candidates until
    // `deadline` has passed (at least one per call, none while held) and returns whether
    // processingComplete is set.
    bool searchUntil(Clock::time_point deadline);
    // The whole search as a task of the main loop that keeps its own stack (a fiber in the
    // page): `pause` goes back to the loop until its next frame, and is called inside the tree
    // once `slice` has passed since the task began or last went on, and while held. In the
    // page, every function from here to `pause` is named in platform/web/asyncify_only.json.
    void searchAsTask(void (*pause)(), Clock::duration slice);
    int32_t _alfaBeta(cgMove& node, int depth, int32_t alpha, int32_t beta, bool maximizing);

    // Hands the cache on to the next request; only once the worker has exited.
    std::unique_ptr<PositionCache> takeCache() { return std::move(prevStateValues); }

    // Ask the worker to give up; it notices at the next node or pause check.
    void stop() { stopRequested_.store(true, std::memory_order_relaxed); }
    bool stopRequested() const { return stopRequested_.load(std::memory_order_relaxed); }

    const bool moveAsWhite;
    const SearchDepths depths;
    const bool useCache;
    const Clock::time_point started = Clock::now();

    cgBoard _board;
    std::vector<cgMove> Moves;  // read by others only after processingComplete
    std::unique_ptr<PositionCache> prevStateValues;
    SearchStats stats;  // likewise

    std::atomic<int32_t> MovesLeftToAnalyze{0};
    std::atomic<int32_t> TotalMovesToAnalyze{0};
    std::atomic<bool> processingComplete{false};
    std::atomic<bool> exited{false};  // the worker has left _processThreadded for good

  private:
    bool held() const;
    struct Placement {
        PlacementKey key;
        int32_t squareSum;
    };
    Placement after(const cgMove& m) const;
    int32_t leaf(const cgMove& reply);

    const std::atomic<bool>* paused_;
    const std::atomic<bool>* paused2_;
    std::atomic<bool> stopRequested_{false};
    void begin();
    void scoreNextCandidate();
    void complete();
    void pausePoint();
    void pauseNow();

    bool begun_ = false;
    std::size_t unscored_ = 0;     // candidates are scored from the back of Moves
    std::vector<MoveList> lists_;  // replies of the node searched at depth d live in lists_[d]
    PlacementKey key_;             // of _board's squares, kept in step by _alfaBeta
    int32_t squareSum_ = 0;        // Evaluate's sum over those squares, likewise

    // Set only for a task: the node count at which the clock is read next, and the slice.
    int64_t nextPauseCheck_ = INT64_MAX;
    void (*pause_)() = nullptr;
    Clock::duration slice_{};
    Clock::time_point sliceEnd_{};
};

}  // namespace askew
