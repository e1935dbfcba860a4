#pragma once
// The computer opponent: copies the board, scores every strictly legal move on a worker
// thread and hands the best one to the caller's callback from the main loop.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/search.h"
#include "rules/board.h"

namespace askew {

// What the engine needs of its owner: whether faces are shown, and where to show them.
class EngineFaceHost {
  public:
    virtual ~EngineFaceHost() = default;
    virtual bool faceMode() const = 0;
    virtual void setFaceText(std::string text) = 0;
};

// The progress bar; only its horizontal scale changes.
class EngineLoadBar {
  public:
    virtual ~EngineLoadBar() = default;
    virtual float width() const = 0;
    virtual void setScale(float x, float y, float z) = 0;
};

using EngineCallback = std::function<void(cgMove)>;

// How a search runs on a main loop that has no threads but can keep a stack aside (a fiber
// in the page): `start` hands the loop a task to go on with after each frame, and `pause`,
// called from inside that task, goes back to the loop until the next frame.
struct SearchTasks {
    void (*start)(void (*body)(void*), void* arg) = nullptr;
    void (*pause)() = nullptr;
};

class cgEngine {
  public:
    cgEngine() = default;
    // Stops every worker; each notices within one node, so this does not wait for a search.
    ~cgEngine();
    cgEngine(const cgEngine&) = delete;
    cgEngine& operator=(const cgEngine&) = delete;

    bool updateLoadBar = true;
    bool MoveAsWhite = true;
    bool Finished = false;
    uint8_t SearchDepthWeak = 4;
    uint8_t SearchDepthStrong = 4;
    uint8_t SearchDepthEndGame = 5;
    std::vector<cgMove> Moves;  // candidates; after delivery, best first
    std::atomic<bool> paused{false};
    std::atomic<bool> paused2{false};
    EngineLoadBar* LoadBar = nullptr;
    float loadBarCompleteWidth = 1.163f;
    EngineFaceHost* manager = nullptr;
    // Off only where a test compares scores with a search that has no cache.
    bool positionCache = true;
    // Search on the main loop, a slice per frame, instead of on a worker thread. Set by
    // itself where no thread can be had (a page without cross-origin isolation).
    bool searchInSlices = false;
    // The search's share of a frame when it runs in slices.
    std::chrono::microseconds slice{8000};
    // Where the loop offers tasks, a search in slices is one: it pauses anywhere in the tree
    // once its slice is spent, rather than between candidates. For every engine from now on.
    static void searchInTasks(SearchTasks tasks) { tasks_ = tasks; }

    // Starts a request for one side; the caller's board is read only during this call.
    void MakeMove(const cgBoard& board, bool MoveAsWhiteP, EngineCallback callback);
    // Abandons the current request; its callback is never invoked.
    void cancel();
    // Per frame on the main loop: animates the bar and delivers a finished search.
    void update(float dt);

    // Work units of the current (or last) request.
    int32_t MovesLeftToAnalyze() const;
    int32_t TotalMovesToAnalyze() const;
    // The worker has scored every candidate and the move waits for the next frame.
    bool processingComplete() const;
    bool searching() const { return current_ != nullptr; }

    // Search depth of a candidate in a list of `candidates` moves, with the current settings.
    int depthFor(const cgMove& candidate, std::size_t candidates) const;
    // Counters of the last delivered request.
    const SearchStats& lastSearchStats() const { return lastStats_; }
    // Joins the workers that have stopped and returns how many are still running.
    std::size_t workersRunning();

  private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<cgSearchRequest> request;
        bool task = false;  // searching as a loop task, which sets `exited` when it is done
    };

    SearchDepths depths() const;
    void retireCurrent();
    void reap();
    void deliver();
    float barWidth() const;
    void setBar(float width);
    std::string faceFor(const cgBoard& board, int32_t units) const;

    const cgBoard* _board_ref = nullptr;  // valid only inside MakeMove
    EngineCallback _callback;
    std::shared_ptr<cgSearchRequest> current_;
    std::thread currentThread_;
    bool currentIsTask_ = false;
    static inline SearchTasks tasks_;
    std::vector<Worker> retired_;
    uint64_t requestSerial_ = 0;
    int32_t lastLeft_ = 0;
    int32_t lastTotal_ = 0;
    SearchStats lastStats_;
    std::unique_ptr<PositionCache> spareCache_;  // of the last request whose worker has exited
};

}  // namespace askew
