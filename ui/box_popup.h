#pragma once
// The one modal message window of the game: a title, a text, up to two buttons and a close
// control (a tap on the dimmed screen around the box), opened and closed with short
// animations that hold the high frame rate while they run.

#include <functional>
#include <memory>
#include <string>

#include "platform/component.h"
#include "platform/renderers.h"
#include "platform/tween.h"
#include "ui/zbutton.h"

namespace askew {

class FramerateManager;

class BoxPopUpController : public Component {
  public:
    static constexpr float kOpenSeconds = 0.1f;
    static constexpr float kCloseSeconds = 0.05f;
    static constexpr float kLineGap = 0.25f;  // lines sit this far outside the content
    static constexpr float kParkDistance = 100;

    // Scene wiring (all set by makeBoxPopUp).
    TextRenderer* title = nullptr;
    TextRenderer* content = nullptr;
    SpriteRenderer* titleMask = nullptr;  // hides the top line behind the title
    SpriteRenderer* topLine = nullptr;
    SpriteRenderer* bottomLine = nullptr;
    SpriteRenderer* backing = nullptr;
    SpriteRenderer* alphaBackground = nullptr;
    ZButton* button1 = nullptr;
    ZButton* button2 = nullptr;
    ZButton* closeButton = nullptr;
    BoxCollider* contentCollider = nullptr;
    GameObject* box = nullptr;              // the part that moves; the dim background stays put
    Camera* camera = nullptr;               // empty: the scene's main camera
    FramerateManager* framerate = nullptr;  // empty: the process-wide governor

    Color titleColor = Color::white();
    float buttonHeight = 0.7f;
    float alphaForBackground = 0.6f;

    bool isOpen = false;
    TweenId tweenId = kNoTween;

    ~BoxPopUpController() override;
    void onDestroy() override;

    void Open(const std::string& titleText, const std::string& contentText,
              const std::string& button1Text, ButtonCallback button1Action,
              const std::string& button2Text, ButtonCallback button2Action, float closeDelay);
    void Close();
    void SetButtonColor(Color colour);
    float PercentageWidthForPlatform(bool forContent) const;

    // Whether a tap on the dimmed screen closes the box now.
    bool closeEnabled() const { return closeEnabled_; }
    // True while an opening or closing animation runs.
    bool animating() const { return animating_; }

  private:
    void measureAndGrow();
    void growLines();
    void placeButtons();
    void shrinkBacking();
    void parked();
    void cancelRunning();
    void beginAnimation();
    void endAnimation();
    FramerateManager& governor() const;
    Vec2 screenSize() const;
    TweenId run(Tween tween);

    std::string titleText_;
    std::string contentText_;
    std::vector<ZButton*> shown_;  // the buttons with a label, in order
    float closeDelay_ = 0;
    float contentHeight_ = 0;
    float contentWidth_ = 0;
    Vec2 backingFinal_;
    bool animating_ = false;
    bool closeEnabled_ = false;
    bool pushedBack_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// Builds the pop-up box under a new object named `name`, centred on the main camera.
BoxPopUpController& makeBoxPopUp(Scene& scene, const std::string& name = "BoxPopUp",
                                 int sortingOrder = 200);

}  // namespace askew
