#pragma once
// Runs the app at a low frame rate while nothing moves and at a high one while anything
// animates. Every animation asks for high() when it starts and low() when it ends; the
// requests are counted so overlapping animations keep the high rate until the last ends.

#include "platform/component.h"
#include "platform/services.h"

namespace askew {

class FramerateManager {
  public:
    static constexpr int lowRate = 30;
    static constexpr int highRate = 60;

    FramerateManager() = default;
    explicit FramerateManager(Time* time) { attach(time); }

    // The process-wide governor that game code talks to.
    static FramerateManager& instance();

    // Drives `time`'s target frame rate from now on: no open requests, low rate.
    void attach(Time* time);
    // Stops driving `time` (when it is the one attached).
    void detach(const Time* time);

    void high();
    void low();
    int highCount() const { return highCount_; }
    // The rate the governor currently asks for.
    int targetRate() const { return highCount_ > 0 ? highRate : lowRate; }

  private:
    Time* time_ = nullptr;
    int highCount_ = 0;
};

// The scene's governor: binds the process-wide FramerateManager to the scene's clock.
class FramerateManagerComponent : public Component {
  public:
    ~FramerateManagerComponent() override;
    void awake() override;

  private:
    Time* bound_ = nullptr;
};

}  // namespace askew
