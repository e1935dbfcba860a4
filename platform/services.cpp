/*
 * Turns clip paths into file names and runs the queue that hands work to the main loop. Posting,
 * draining and closing share one mutex, held just to move work in or out: the work and the wake-up
 * run with it released, so they may call the queue themselves.
 */
#include "platform/services.h"

namespace askew {

std::string soundFileFor(std::string_view resourcePath) {
    constexpr std::string_view prefix = "Sounds/";
    if (!resourcePath.starts_with(prefix)) return {};
    std::string_view name = resourcePath.substr(prefix.size());
    // Clip names are plain words; anything that could walk out of the folder is refused.
    if (name.empty() || name.find("..") != std::string_view::npos ||
        name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos) {
        return {};
    }
    return "sounds/" + std::string(name) + ".wav";
}

void MainThreadQueue::post(std::function<void()> work) {
    if (!work) return;
    std::function<void()> wake;
    {
        std::lock_guard lock(mutex_);
        if (closed_) return;  // `work` is destroyed after the lock is released
        queue_.push_back(std::move(work));
        wake = wake_;
    }
    if (wake) wake();
}

void MainThreadQueue::close() {
    // Outlives the lock's scope below, so the discarded work is destroyed unlocked; its captures
    // may call the queue as they go.
    std::vector<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        dropped.swap(queue_);
        wake_ = nullptr;
    }
}

void MainThreadQueue::setWakeUp(std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    wake_ = std::move(wake);
}

std::size_t MainThreadQueue::drain() {
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        // Leaves the queue empty, so work that posts more fills the next batch instead of growing
        // this one.
        batch.swap(queue_);
    }
    for (auto& work : batch) work();
    return batch.size();
}

std::size_t MainThreadQueue::pending() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

}  // namespace askew
