/*
 * Carries pause and resume notices from any thread to the main loop and steps small tasks there.
 * notifyPaused and notifyUnpaused only append to a mutex-guarded list; `update` drains it, raises
 * an event for each real change of state, and then runs every task once.
 */
#include "services/kettle_helper.h"

#include "platform/scene.h"

namespace askew {
namespace {

KettleHelper* gHelper = nullptr;

// Pause (true) and resume (false) notices in arrival order, waiting for the next frame.
struct Notices {
    std::mutex mutex;
    std::vector<bool> pending;
};

Notices& notices() {
    static Notices n;
    return n;
}

void notify(bool paused) {
    Notices& n = notices();
    std::lock_guard lock(n.mutex);
    n.pending.push_back(paused);
}

}  // namespace

KettleEvent<> KettleHelper::ApplicationPaused;
KettleEvent<> KettleHelper::ApplicationUnpaused;

KettleHelper& KettleHelper::Initialize(Scene& scene) {
    if (GameObject* o = scene.find("KettleHelper"))
        if (auto* h = o->get<KettleHelper>()) return *h;
    return scene.create("KettleHelper").add<KettleHelper>();
}

KettleHelper* KettleHelper::instance() {
    return gHelper;
}

void KettleHelper::notifyPaused() {
    notify(true);
}

void KettleHelper::notifyUnpaused() {
    notify(false);
}

void KettleHelper::ClearSubscribers() {
    ApplicationPaused.clear();
    ApplicationUnpaused.clear();
}

KettleHelper::~KettleHelper() {
    if (gHelper == this) gHelper = nullptr;
}

void KettleHelper::awake() {
    if (gHelper == nullptr) gHelper = this;
}

void KettleHelper::update(float dt) {
    raisePending();
    // Tasks started or stopped by a task take effect from the next step on.
    std::vector<TaskId> ids;
    // Ids are copied first because a step may start or stop tasks and so change the map.
    for (const auto& [id, task] : tasks_) ids.push_back(id);
    for (TaskId id : ids) {
        auto it = tasks_.find(id);
        if (it == tasks_.end()) continue;
        // Runs a copy, so a task that stops itself does not destroy the function being executed.
        Task step = it->second;
        if (!step(dt)) tasks_.erase(id);
    }
}

void KettleHelper::raisePending() {
    std::vector<bool> pending;
    {
        Notices& n = notices();
        std::lock_guard lock(n.mutex);
        // Emptied under the lock and raised outside it, so a subscriber may send a notice without
        // deadlock.
        pending.swap(n.pending);
    }
    for (bool paused : pending) {
        // From running, the notices true, true, false raise one pause and one resume.
        if (paused == paused_) continue;
        paused_ = paused;
        (paused ? ApplicationPaused : ApplicationUnpaused).raise();
    }
}

KettleHelper::TaskId KettleHelper::StartTask(Task task) {
    TaskId id = nextTask_++;
    tasks_.emplace(id, std::move(task));
    return id;
}

void KettleHelper::StopTask(TaskId id) {
    tasks_.erase(id);
}

void KettleHelper::StopAllTasks() {
    tasks_.clear();
}

}  // namespace askew
