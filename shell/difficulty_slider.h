#pragma once
// The difficulty control of freeplay and versus: a knob on a bar that picks the target
// rank (freeplay, up to the best rank reached) or the versus balance, and the labelled
// reset control that starts a new board at that value.

#include <cstdint>
#include <functional>

#include "board/hooks.h"
#include "platform/scene.h"

namespace askew {

class cgChessBoardScript;
class SaveData;
class DifficultySlider;

// Halves go to the even neighbour: 8.5 gives 8, 13.5 gives 14.
int32_t roundHalfToEven(double v);

// The knob: its x follows the finger along the bar and reports the fraction it sits at.
class ZUISlider : public Component {
  public:
    GameObject* bar = nullptr;
    DifficultySlider* difficultySlider = nullptr;
    // A knob that serves no difficulty control (the volume) reports here instead, and
    // starts at startFraction.
    std::function<void(float)> onChange;
    float startFraction = 0;
    float barWidthHalf = 0;
    Vec2 screenSpace;  // screen position at start
    Vec2 myPos;        // world position when the touch began
    FrameRate* frameRate = nullptr;

    void start() override;
    void onDisable() override;
    void onTouchDown(const TouchEvent& e) override;
    void onTouchDrag(const TouchEvent& e) override;
    void onTouchUp(const TouchEvent& e) override;

    // Puts the knob at fraction f of the bar, then reports f to the difficulty control.
    void placeAt(float f);

  private:
    // The bar's half length as it is now (the control is scaled per mode).
    void measureBar();
    float clampToBar(float x) const;
    void report(float f);
    bool dragging_ = false;
};

// The line under a knob: a tap on it puts the knob there, and the touch drags on from there.
class SliderTrack : public Component {
  public:
    ZUISlider* knob = nullptr;
    void onTouchDown(const TouchEvent& e) override;
    void onTouchDrag(const TouchEvent& e) override;
    void onTouchUp(const TouchEvent& e) override;
};


class DifficultySlider : public Component, public DifficultyControl {
  public:
    // Its size beside the info line above the board (below the versus board, its own).
    static constexpr float kBesideInfoScale = 0.75f;

    DifficultySlider() = default;

    cgChessBoardScript* manager = nullptr;
    TextRenderer* buttonText = nullptr;
    ZUISlider* slider = nullptr;
    SaveData* save = nullptr;
    GameObject* root = nullptr;   // what setVisible switches; its own object when empty
    // The touch areas of the button row above and of the knob's row (knob and line) below,
    // in the root's units: `rowsMeetAt` is where the button's foot is, `knobY` the knob's row.
    struct TouchAreas {
        BoxCollider* button = nullptr;
        BoxCollider* knob = nullptr;
        BoxCollider* line = nullptr;
        float rowsMeetAt = 0;
        float knobY = 0;
    } touchAreas;
    int32_t minDifficulty = -30;  // converted to the rank scale when created
    int32_t maxDifficulty = 0;
    int32_t curDifficulty_ = 0;

    void awake() override;

    // DifficultyControl.
    void setVisible(bool visible) override;
    void setWorldY(float y) override;
    float worldY() const override;
    void setMaxDifficulty(int32_t mD) override;
    void setDifficultyInt(int32_t d) override;
    int32_t curDifficulty() const override { return curDifficulty_; }

    // The knob was dragged or placed at fraction f.
    void setDifficulty(float f);
    float getCurrentDifficulty() const;
    void setText();

  private:
    // Drawn at `scale`, the areas grow by its inverse to stay a finger's size: the button's
    // upwards and the knob row's downwards from where the rows meet, so they never overlap.
    void fitTouchAreas(float scale);
    bool versus() const;
    int32_t bestRank();
};

}  // namespace askew
