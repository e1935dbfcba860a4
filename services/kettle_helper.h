#pragma once
// The app's pause and resume as two process-wide events raised on the main loop, and small
// background tasks stepped once a frame, both on the hidden "KettleHelper" object.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "persistence/kettle_event.h"
#include "platform/component.h"

namespace askew {

class Scene;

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
