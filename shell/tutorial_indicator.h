#pragma once
// The small marker beside the mode label while that mode's tutorial is still to come. It
// pops in, bobs gently with a little twist on every bob, resting between bobs, and shrinks
// away once the tutorial has been seen. It holds no high frame rate: a bob at the idle rate
// is smooth enough, and the rests let the loop sleep (a marker bobbing without pause at the
// high rate cost half a core in software drawing).

#include <functional>

#include "board/hooks.h"
#include "platform/scene.h"

namespace askew {

// The bob: up and back down within each run, easing at both ends, a little quicker up.
float bobCurve(float t);

class TutorialIndicator : public Component {
  public:
    static constexpr float kBobHeight = 0.05f;
    static constexpr float kBobSeconds = 2.f;
    static constexpr float kTwistDegrees = 20.f;
    static constexpr float kTwistSeconds = 1.f;
    static constexpr float kPopSeconds = 0.3f;
    static constexpr float kRestSeconds = 4.f;  // still between two bobs

    bool enabled = false;
    GameObject* sprite = nullptr;  // the picture, a child of the indicator
    std::function<float(float)> curve = bobCurve;
    float initialY = 0;

    void awake() override;
    // true: pop in after `delay`. false with -1: gone at once. false otherwise: shrink away.
    void setActive(bool on, float delay);
    bool bobbing() const { return bobbing_; }

  private:
    void bob(float delay);
    void stopBobbing();
    void hideNow();

    bool bobbing_ = false;
};

}  // namespace askew
