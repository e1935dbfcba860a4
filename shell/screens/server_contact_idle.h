#pragma once
// The "Contacting Server" indicator: a panel with a spinning emblem and a text whose
// trailing periods count up with every turn, over an optional dimming overlay.

#include <string>

#include "platform/scene.h"
#include "services/gamecenter_handler.h"
#include "shell/screens/builder.h"

namespace askew {

class FrameRate;

class ServerContactIdle : public Component, public ServerContactIndicator {
  public:
    static constexpr const char* kText = "Contacting Server";
    static constexpr float kTurnSeconds = 0.8f;
    static constexpr float kPauseSeconds = 0.3f;
    static constexpr float kFadeSeconds = 0.65f;

    GameObject* content = nullptr;           // the panel
    GameObject* rotatableContent = nullptr;  // the emblem
    SpriteRenderer* fadeUp = nullptr;        // full-screen overlay
    TextRenderer* text = nullptr;
    FrameRate* frameRate = nullptr;

    int textPeriods = 0;
    int side = 0;
    bool animating = false;
    bool usingFade = false;

    // At creation: a show may come before the first frame.
    void awake() override { reset(); }
    void show(bool withFade) override;
    void hide() override;
    bool showing() const { return animating; }

  private:
    void reset();
    void spin(bool first);
    void finish();
};

// Builds the indicator under `parent`, hidden; `order` is the sorting order it draws above.
ServerContactIdle& buildServerContactIdle(SceneBuilder& b, GameObject& parent, int order);

}  // namespace askew
