#pragma once
// The small badge that spins while the cloud copy of the save is being written, read or
// deleted: it follows the cloud facade's six start and finish events, naming the operation
// ("SAVE", "LOAD", "DELETE") and blinking gently while it turns. One per process.

#include <vector>

#include "persistence/kettle_cloud.h"
#include "platform/component.h"
#include "platform/renderers.h"

namespace askew {

class KettleCloudStatusDisplay : public Component {
  public:
    static inline KettleCloudStatusDisplay* _instance = nullptr;

    float rotationSpeed = 240;  // degrees per second
    float blinkSpeed = 5;       // radians of the blink's sine per second
    TextRenderer* text = nullptr;
    std::vector<Renderer*> canvasGroup;  // faded in and out together
    GameObject* icon = nullptr;          // the part that turns and blinks
    KettleCloud* cloud = nullptr;        // whose events it follows

    // Wired by then: the first badge takes the events, a second one goes.
    void start() override;
    void update(float dt) override;
    void onDestroy() override;
    // A scene torn down whole may not say onDestroy first.
    ~KettleCloudStatusDisplay() override {
        if (_instance == this) _instance = nullptr;
    }

    void Show(const std::string& label);
    void Hide();
    bool active() const { return _active; }
    // The badge's alpha at `seconds`: never below 0.5, full from the sine's middle upward.
    static float blinkAlpha(float seconds, float blinkSpeed);

  private:
    void setOpacity(float alpha);

    bool _active = false;
    bool rateHeld_ = false;
    float time_ = 0;
    std::vector<KettleEvent<>::Subscription> starts_;
    std::vector<KettleEvent<bool>::Subscription> finishes_;
};

}  // namespace askew
