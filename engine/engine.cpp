/*
 * Runs one engine request at a time from the main loop and keeps abandoned searches alive until
 * they have stopped. MakeMove builds a request from a copy of the board and starts it on a thread
 * or as a loop task; with neither, update searches it a slice per frame. The search reports
 * through atomics that update polls to move the bar, and once it is complete deliver passes the
 * best move to the callback. A request that is replaced, cancelled or delivered goes to retired_,
 * where reap joins its thread and recovers its cache.
 */
#include "engine/engine.h"

#include <algorithm>
#include <system_error>

namespace askew {

namespace {

// The thread owns the shared_ptr behind this reference, so the request outlives its retirement.
// `exited` is stored last, with release, so that reap sees a cache the worker no longer touches.
void runWorker(const std::shared_ptr<cgSearchRequest>& request) {
    request->_processThreadded();
    request->exited.store(true, std::memory_order_release);
}

struct Task {
    std::shared_ptr<cgSearchRequest> request;  // kept until the task has left the search
    void (*pause)();
    std::chrono::microseconds slice;
};

void runTask(void* arg) {
    auto* task = static_cast<Task*>(arg);
    task->request->searchAsTask(task->pause, task->slice);
    task->request->exited.store(true, std::memory_order_release);
    delete task;
}

}  // namespace

// All requests are told to stop before the first join, so the threads unwind together. Loop tasks
// are not waited for: each holds its own reference to its request.
cgEngine::~cgEngine() {
    if (current_) current_->stop();
    for (Worker& w : retired_) w.request->stop();
    if (currentThread_.joinable()) currentThread_.join();
    for (Worker& w : retired_)
        if (w.thread.joinable()) w.thread.join();
}

SearchDepths cgEngine::depths() const {
    return SearchDepths{SearchDepthWeak, SearchDepthStrong, SearchDepthEndGame};
}

int cgEngine::depthFor(const cgMove& candidate, std::size_t candidates) const {
    return depths().forCandidate(candidate.positionalVal, candidates);
}

int32_t cgEngine::MovesLeftToAnalyze() const {
    return current_ ? current_->MovesLeftToAnalyze.load(std::memory_order_relaxed) : lastLeft_;
}

int32_t cgEngine::TotalMovesToAnalyze() const {
    return current_ ? current_->TotalMovesToAnalyze.load(std::memory_order_relaxed) : lastTotal_;
}

bool cgEngine::processingComplete() const {
    // The acquire pairs with the release in complete(), making the sorted moves and stats visible
    // to the caller.
    return current_ && current_->processingComplete.load(std::memory_order_acquire);
}

// The current request stops counting as ours: its numbers are frozen, and its worker is
// told to stop and handed to the reaper.
void cgEngine::retireCurrent() {
    if (!current_) return;
    lastLeft_ = current_->MovesLeftToAnalyze.load(std::memory_order_relaxed);
    lastTotal_ = current_->TotalMovesToAnalyze.load(std::memory_order_relaxed);
    current_->stop();
    retired_.push_back(Worker{std::move(currentThread_), std::move(current_), currentIsTask_});
    current_.reset();
    currentThread_ = std::thread();
    currentIsTask_ = false;
}

void cgEngine::reap() {
    // Only threads that have left their search are joined, so this never waits on one.
    std::erase_if(retired_, [this](Worker& w) {
        // A request searched from update has neither thread nor task, so it is dropped here
        // without `exited` ever being set.
        const bool running = w.thread.joinable() || w.task;
        if (running && !w.request->exited.load(std::memory_order_acquire)) return false;
        if (w.thread.joinable()) w.thread.join();
        // Its cache serves the next request, keeping the memory it has grown to.
        if (!spareCache_) spareCache_ = w.request->takeCache();
        return true;
    });
}

std::size_t cgEngine::workersRunning() {
    reap();
    return retired_.size() + (currentThread_.joinable() || currentIsTask_ ? 1 : 0);
}

float cgEngine::barWidth() const {
    return LoadBar ? LoadBar->width() : 0.0f;
}

void cgEngine::setBar(float width) {
    if (LoadBar) LoadBar->setScale(width, 1.7f, 1.0f);
}

// A last capture of code -2 or -5 overrides the workload. Otherwise more units pick another face:
// with default depths each move weighs 11, so 10 moves (110) give "b", 8 (88) "a", 6 (66) "c" and
// 5 (55) "d".
std::string cgEngine::faceFor(const cgBoard& board, int32_t units) const {
    if (!board.moves.empty()) {
        const int8_t taken = board.moves.back().capturedType;
        if (taken == -2 || taken == -5) return "e";
    }
    if (units >= 101) return "b";
    if (units >= 81) return "a";
    if (units >= 66) return "c";
    return "d";
}

void cgEngine::MakeMove(const cgBoard& board, bool MoveAsWhiteP, EngineCallback callback) {
    retireCurrent();
    reap();

    paused.store(false);
    Finished = false;
    ++requestSerial_;
    MoveAsWhite = MoveAsWhiteP;
    _board_ref = &board;
    _callback = std::move(callback);

    const SearchDepths d = depths();
    auto request = std::make_shared<cgSearchRequest>(board, MoveAsWhite, d, positionCache, &paused,
                                                     &paused2, std::move(spareCache_));
    // A copy, because the worker writes scores into the request's own list while this one stays
    // readable on the main loop.
    Moves = request->Moves;
    if (Moves.empty()) {
        // No legal move: nothing to search and nothing to deliver.
        spareCache_ = request->takeCache();
        _board_ref = nullptr;
        return;
    }

    int32_t units = 0;
    for (const cgMove& m : Moves) units += d.byWeight(m.positionalVal) == d.strong ? 11 : 1;
    // Both counters must be set before the search starts, since it subtracts from the first as it
    // scores candidates.
    request->MovesLeftToAnalyze.store(units);
    request->TotalMovesToAnalyze.store(units);

    if (manager && manager->faceMode()) manager->setFaceText(faceFor(*_board_ref, units));
    _board_ref = nullptr;
    setBar(0.0f);

    current_ = request;
    if (!searchInSlices) {
        try {
            currentThread_ = std::thread(runWorker, request);
            return;
        } catch (const std::system_error&) {
            searchInSlices = true;  // and so for every later request
        }
    }
    if (tasks_.start) {
        tasks_.start(runTask, new Task{request, tasks_.pause, slice});
        currentIsTask_ = true;
    }
}

void cgEngine::cancel() {
    Finished = true;
    retireCurrent();
    reap();
    setBar(loadBarCompleteWidth);
}

void cgEngine::deliver() {
    // Everything needed is taken out first, because retireCurrent empties current_.
    lastStats_ = current_->stats;
    const bool asWhite = current_->moveAsWhite;
    Moves = std::move(current_->Moves);
    retireCurrent();
    // complete() has sorted these once already. For White each pass reverses equal scores, so this
    // second one puts ties back in the order the moves were generated.
    sortCandidates(Moves, asWhite);

    const uint64_t serial = requestSerial_;
    if (!Moves.empty() && _callback) {
        // The callback may start the next request; it then owns Finished and _callback.
        const EngineCallback callback = _callback;
        // Called through the copy, since a MakeMove inside it assigns _callback, which would
        // replace the function while it runs.
        callback(Moves[0]);
    }
    if (requestSerial_ == serial) Finished = true;
}

void cgEngine::update(float /*dt*/) {
    reap();
    // Else the slice is whole candidates, which may hold a frame past its share.
    if (current_ && searchInSlices && !currentThread_.joinable() && !currentIsTask_)
        current_->searchUntil(cgSearchRequest::Clock::now() + slice);
    const float full = loadBarCompleteWidth;
    if (!Finished) {
        if (!current_) return;
        const int32_t left = current_->MovesLeftToAnalyze.load(std::memory_order_relaxed);
        const int32_t total = current_->TotalMovesToAnalyze.load(std::memory_order_relaxed);
        const bool done = current_->processingComplete.load(std::memory_order_acquire);
        if (left >= 1 && total >= 1 && !done) {
            // With 110 of 220 units left the target is 1.163 - 1.163 * 109 / 220, about 0.587. The
            // bar covers a sixtieth of the gap per frame, so it glides between candidates.
            const float target = std::min(
                full, full - full * static_cast<float>(left - 1) / static_cast<float>(total));
            if (updateLoadBar) {
                const float x = barWidth();
                setBar(x + (target - x) / 60.0f);
            } else {
                setBar(full);
            }
        } else if (done) {
            setBar(full);
            deliver();
        }
        return;
    }
    if (LoadBar) {
        const float x = barWidth();
        // After delivery the remaining gap halves each frame: 0.6 becomes about 0.88.
        if (x < full) setBar(x + (full - x) * 0.5f);
    }
}

}  // namespace askew
