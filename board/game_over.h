#pragma once
// The end-of-game display: result lines revealed one after another, then the next-game
// button; and the decorative rows of pieces that shift now and then.

#include <functional>
#include <string>
#include <vector>

#include "platform/scene.h"

namespace askew {

class cgChessBoardScript;
class FrameRate;

class TimedObject : public Component {
  public:
    bool showThis = true;
    std::string showSound;  // resource path; empty: the shower's default
    // One-shot: the shower clears it when it shows auxObject. It has no effect while auxObject is
    // null.
    bool showAuxObject = false;
    TimedObject* auxObject = nullptr;
    std::string auxShowSound;
    std::string auxFunctionSound;
    GameObject* auxFunctionTarget = nullptr;
    std::string auxFunction;
    // Spent when the shower reaches the function step; GameOverManager::show arms it again for its
    // button.
    bool doAuxFunction = false;
    GameObject* shareImage = nullptr;
    // Added to the shower's delay while this is the last object revealed, so it also stretches the
    // wait before its own follow-up steps.
    float additionalDelayAfter = 0;
    TextRenderer* textComponent = nullptr;
    std::string shareImageText;

    void start() override;
    void setText(const std::string& text);
    bool visible() const { return gameObject().activeSelf(); }
    void setVisible(bool on) { gameObject().setActive(on); }
};

class TimedObjectShower : public Component {
  public:
    // Entries are not owned and must not be null, since update and hide use them unchecked.
    std::vector<TimedObject*> objects;
    float delay = 1;
    GameObject* advanceButton = nullptr;
    std::string defaultShowSound = "Sounds/clackHard";
    bool showing = false;
    bool paused = false;
    double lastShowTime = 0;
    // The part of the current wait that had passed when pause was called.
    double pauseOffset = 0;
    int objectToShowIndex = 0;
    int lastShownIndex = -1;

    void start() override;
    void update(float dt) override;
    void show();
    void advance();
    void pause(bool p);
    void hide();

  private:
    double now() const;
    float lastDelayAfter() const;
    void playSound(const std::string& path);
};

class GameOverManager : public Component {
  public:
    cgChessBoardScript* gameManager = nullptr;
    TimedObject* button = nullptr;  // the next-game control
    TextRenderer* buttonLabel = nullptr;
    TimedObjectShower* TOS = nullptr;
    GameObject* stuff = nullptr;
    SpriteRenderer* backing = nullptr;
    FrameRate* frameRate = nullptr;
    // Also keeps the frame-rate requests paired: high when it turns true, low when hide finds it
    // true.
    bool showing = false;

    void show(const std::string& text, const std::string& buttonText, bool surrendered);
    void hide();
    void buttonPressed();
    void buttonPressedDaily();
    // The share control of a won daily or weekly board: hands on the share text of its line.
    void share();
    std::function<void(const std::string& shareText)> onShare;

  private:
    TweenId fade_ = kNoTween;
    TweenId wait_ = kNoTween;
};

class PieceRow : public Component {
  public:
    bool moveRight = false;
    // Captured in start, so shift relies on start having run.
    Vec2 startPosition;
    void start() override { startPosition = transform().localPosition; }
    void shift(FrameRate* frameRate);
};

class PieceRowController : public Component {
  public:
    float delay = 0;
    float delayMax = 3;
    std::vector<PieceRow*> rows;
    FrameRate* frameRate = nullptr;

    void update(float dt) override;
};

}  // namespace askew
