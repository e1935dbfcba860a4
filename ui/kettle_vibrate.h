#pragma once
// Short haptic pulses through the device's vibrator. Without a device, or on a device
// without a vibrator, every pulse is a clean no-op.

#include "platform/component.h"
#include "platform/services.h"

namespace askew {

class KettleVibrate {
  public:
    KettleVibrate() = default;
    explicit KettleVibrate(Device* device) : device_(device) {}

    // The process-wide haptics service that game code talks to.
    static KettleVibrate& instance();

    void bind(Device* device) { device_ = device; }
    void unbind(const Device* device) {
        if (device_ == device) device_ = nullptr;
    }

    void VeryStrong() { pulse(16); }
    void Strong() { pulse(12); }
    void Mid() { pulse(8); }
    void Weak() { pulse(4); }
    // Two taps: wait 0, buzz 10, wait 150, buzz 10; played once.
    void Notify();
    bool HasVibrator() const { return device_ != nullptr && device_->hasVibrator(); }

  private:
    void pulse(int milliseconds);
    Device* device_ = nullptr;
};

// Binds the process-wide KettleVibrate to the scene's device.
class KettleVibrateComponent : public Component {
  public:
    ~KettleVibrateComponent() override;
    void awake() override;

  private:
    Device* bound_ = nullptr;
};

}  // namespace askew
