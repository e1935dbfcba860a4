#pragma once
// The app's pause and resume as two process-wide events raised on the main loop, and small
// background tasks stepped once a frame, both on the hidden "KettleHelper" object.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/component.h"

namespace askew {

class Scene;

// An event whose subscribers may come and go from any thread, even while it is raised:
// raising calls the subscribers of the moment it began.
template <class... Args>
class KettleEvent {
  public:
    using Handler = std::function<void(Args...)>;
    using Subscription = std::uint64_t;

    Subscription subscribe(Handler handler) {
        std::lock_guard lock(mutex_);
        auto next = std::make_shared<List>(*list_);
        Subscription id = nextId_++;
        next->push_back({id, std::move(handler)});
        list_ = std::move(next);
        return id;
    }
    void unsubscribe(Subscription id) {
        std::lock_guard lock(mutex_);
        auto next = std::make_shared<List>();
        for (const Entry& e : *list_)
            if (e.id != id) next->push_back(e);
        list_ = std::move(next);
    }
    void clear() {
        std::lock_guard lock(mutex_);
        list_ = std::make_shared<const List>();
    }
    void raise(Args... args) const {
        std::shared_ptr<const List> now;
        {
            std::lock_guard lock(mutex_);
            now = list_;
        }
        for (const Entry& e : *now) e.handler(args...);
    }
    std::size_t subscriberCount() const {
        std::lock_guard lock(mutex_);
        return list_->size();
    }

  private:
    struct Entry {
        Subscription id;
        Handler handler;
    };
    using List = std::vector<Entry>;
    mutable std::mutex mutex_;
    std::shared_ptr<const List> list_ = std::make_shared<const List>();
    Subscription nextId_ = 1;
};

class KettleHelper : public Component {
  public:
    using TaskId = std::uint64_t;
    // One step a frame; the task ends when a step answers false.
    using Task = std::function<bool(float dt)>;

    static KettleEvent<> ApplicationPaused;
    static KettleEvent<> ApplicationUnpaused;

    // The helper of `scene`, made on the first call.
    static KettleHelper& Initialize(Scene& scene);
    static KettleHelper* instance();
    // From any thread (the window system): the event follows on the main loop's next frame.
    // A pause while paused (focus lost, then minimized) raises nothing more.
    static void notifyPaused();
    static void notifyUnpaused();
    static void ClearSubscribers();

    ~KettleHelper() override;
    void awake() override;
    void update(float dt) override;

    TaskId StartTask(Task task);
    void StopTask(TaskId id);
    void StopAllTasks();
    std::size_t runningTasks() const { return tasks_.size(); }

  private:
    void raisePending();

    std::map<TaskId, Task> tasks_;
    TaskId nextTask_ = 1;
    bool paused_ = false;
};

}  // namespace askew
