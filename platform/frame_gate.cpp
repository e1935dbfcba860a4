/*
 * Compares the scene's draw signature with the last one drawn to skip unchanged frames, and takes
 * the idle wait from the target rate, pending work and the tweens.
 */
#include "platform/frame_gate.h"

#include <algorithm>

#include "platform/scene.h"

namespace askew {

bool FrameGate::shouldDraw(const Scene& scene, bool hadInput) {
    const uint64_t signature = scene.drawSignature();
    if (!hadInput && last_ == signature) return false;
    last_ = signature;
    ++drawn_;
    return true;
}

double FrameGate::idleSeconds(const Scene& scene) {
    if (scene.time().targetFps > Time::idleFps) return 0;
    if (scene.dispatchHandle()->pending() > 0) return 0;
    return std::clamp(scene.tweens().secondsUntilDue(), 0.0, MaxIdleSeconds);
}

}  // namespace askew
