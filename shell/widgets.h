#pragma once
// Small controls of the game scene: a labelled button that runs an action, a text that
// shrinks to fit, and the untap catcher.

#include <functional>
#include <string>

#include "board/hooks.h"
#include "platform/scene.h"

namespace askew {

class cgChessBoardScript;

// Fires when a touch that began on it ends on it.
class ActionButton : public Component {
  public:
    std::function<void()> onPress;
    BoardSounds* sounds = nullptr;

    void onTouchDown(const TouchEvent& e) override;
    void onTouchUp(const TouchEvent& e) override;

  private:
    bool pressed_ = false;
};

// Keeps a one-line text within maxWidth: when its text changes, the font shrinks from the
// size it was built with until the line fits (it never grows past that size).
class FitToWidth : public Component {
  public:
    float maxWidth = 4;
    void start() override;
    void update(float) override { fit(); }
    void fit();

  private:
    TextRenderer* text_ = nullptr;
    float baseSize_ = 0;
    std::string fitted_;
    float fittedZoom_ = 1;
};

// A block of text that follows the player's text size and grows downwards only: its top edge
// stays where it is at the normal size, clear of what stands above it.
class KeepsTopEdge : public Component {
  public:
    void start() override;
    void update(float) override;

  private:
    TextRenderer* text_ = nullptr;
    float baseY_ = 0;
};

// A short line that says what just happened (a refused paste, leaderboards out of reach),
// stays a few seconds and fades. Still while it stays, so it costs nothing until it fades.
class Notice : public Component {
  public:
    static constexpr float kStaySeconds = 3.f;
    static constexpr float kFadeSeconds = 0.4f;
    FrameRate* frameRate = nullptr;

    void show(const std::string& line);
    void onDestroy() override { releaseRate(); }

  private:
    void releaseRate();
    bool rateHeld_ = false;
};

// Catches touches beside the board while a piece is selected by tap.
class UntapObject : public Component {
  public:
    cgChessBoardScript* board = nullptr;
    void onTouchDown(const TouchEvent&) override;
};

}  // namespace askew
