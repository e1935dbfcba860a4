#pragma once
// The control strip: a row of buttons that slides out of the way while the person plays
// and comes back when the row is touched. While it moves the engine's search waits, so
// the slide stays smooth.

#include <functional>
#include <string>
#include <vector>

#include "board/hooks.h"
#include "platform/scene.h"

namespace askew {

class cgChessBoardScript;

struct SlidableButton {
    GameObject* button = nullptr;
    BoxCollider* collision = nullptr;  // found at start
    float openPos = 0;                 // local x when shown, taken at start
    float closePos = 0;                // added to openPos when hidden
    float altClosePos = 0;
    GameObject* altCheck = nullptr;  // its local x picks altClosePos
    float normalCheckPos = 0;
    float altCheckPos = 0;
};

class ButtonSlider : public Component, public ControlStrip {
  public:
    bool enableSliding = true;
    bool isVisible = true;
    std::vector<SlidableButton> slidableButtons;
    std::vector<TextRenderer*> fadeOutText;  // shown while the buttons are away
    float hideTime = 0.8f;
    float hideDelay = 0.2f;
    float showTime = 0.4f;
    float showDelay = 0.05f;
    cgChessBoardScript* gameManager = nullptr;
    FrameRate* frameRate = nullptr;
    BoxCollider* collider = nullptr;  // the strip's own; found on its object when left empty

    void awake() override;
    void start() override;
    void onTouchDown(const TouchEvent& e) override;

    void hide() override;
    void show();
    void setEnableSliding(bool enable) override { enableSliding = enable; }
    // Invokes the action `func` of the strip's object after `waitTime` seconds.
    void launchFunctionIn(float waitTime, const std::string& func);

    // The offset button `b` moves by when hidden.
    static float closeOffset(const SlidableButton& b);
    bool moving() const { return !moves_.empty(); }
    // After the hidden offsets changed (the window was resized): buttons already away move
    // to their new hidden places at once.
    void refitHidden();

  private:
    void setPaused2(bool on);
    // Stops the other direction's slide and fades; it still owes its low frame-rate request.
    void stopSliding();
    void slide(bool hiding);

    std::vector<TweenId> moves_;
    std::vector<TweenId> fades_;
    bool rateHeld_ = false;
    // Which colliders were on before the strip slid away; a control its owner had switched
    // off (undo with nothing to take back) stays off when the strip returns.
    std::vector<bool> wasOn_;
    bool collidersHeld_ = false;
};

}  // namespace askew
