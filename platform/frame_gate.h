#pragma once
// Whether a frame has anything new to show, and how long a loop with nothing to show may
// sleep. A player looks at a still board far longer than anything moves on it; those frames
// should cost nothing.

#include <cstdint>
#include <optional>

namespace askew {

class Scene;

class FrameGate {
  public:
    // The longest idle sleep, so that components that poll (a clock on screen, a finished
    // download) still get a few frames a second.
    static constexpr double MaxIdleSeconds = 0.25;

    // After the frame's update: true when the picture may differ from the one last drawn
    // (always on the first frame and after input); the caller then draws and presents.
    bool shouldDraw(const Scene& scene, bool hadInput);

    // How long a loop whose frame drew nothing may wait for the next event: 0 while the frame
    // rate governor asks for more than the idle rate (something animates, the engine searches)
    // or work waits for the main thread; otherwise until the next timer is due, at most
    // MaxIdleSeconds.
    static double idleSeconds(const Scene& scene);

    long long framesDrawn() const { return drawn_; }

  private:
    std::optional<uint64_t> last_;
    long long drawn_ = 0;
};

}  // namespace askew
