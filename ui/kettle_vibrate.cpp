/*
 * Sends pulses to the bound device only if it has a vibrator; the component binds the scene's
 * device on awake.
 */
#include "ui/kettle_vibrate.h"

#include "platform/scene.h"

namespace askew {

KettleVibrate& KettleVibrate::instance() {
    static KettleVibrate vibrate;
    return vibrate;
}

void KettleVibrate::pulse(int milliseconds) {
    if (HasVibrator()) device_->vibrate(milliseconds);
}

void KettleVibrate::Notify() {
    if (HasVibrator()) device_->vibratePattern({0, 10, 150, 10});
}

// bound_ is still null if awake never ran, and unbind leaves a device bound later by another scene
// in place.
KettleVibrateComponent::~KettleVibrateComponent() {
    if (bound_) KettleVibrate::instance().unbind(bound_);
}

void KettleVibrateComponent::awake() {
    bound_ = &scene().device();
    KettleVibrate::instance().bind(bound_);
}

}  // namespace askew
