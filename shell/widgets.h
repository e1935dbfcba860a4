#pragma once
// Small controls of the game scene: a labelled button that runs an action, the untap
// catcher, the in-game menu, and a stand-in difficulty control with - and + steps.

#include <functional>
#include <string>

#include "board/hooks.h"
#include "platform/scene.h"

namespace askew {

class cgChessBoardScript;
class cgEngine;
class SaveData;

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

// Catches touches beside the board while a piece is selected by tap.
class UntapObject : public Component {
  public:
    cgChessBoardScript* board = nullptr;
    void onTouchDown(const TouchEvent&) override;
};

// Escape shows it (pausing the engine); Escape again, or its quit button, saves and leaves.
class InGameMenu : public Component {
  public:
    GameObject* root = nullptr;  // what show and hide switch
    cgEngine* engine = nullptr;
    cgChessBoardScript* board = nullptr;
    GameObject* mainMenu = nullptr;
    std::function<void()> quitApp;

    void awake() override;
    void update(float dt) override;
    void show();
    void hide();
    void quit();
    bool showing() const { return root && root->activeSelf(); }
};

// Stands in for the knob control: the reset label plus two steps of 5 either way.
class SimpleDifficultyControl : public Component, public DifficultyControl {
  public:
    GameObject* root = nullptr;
    TextRenderer* label = nullptr;
    SaveData* save = nullptr;
    cgChessBoardScript* board = nullptr;
    int32_t minDifficulty = 0;
    int32_t maxDifficulty = 17;
    int32_t curDifficulty_ = 0;

    void awake() override;
    void setVisible(bool visible) override;
    void setWorldY(float y) override;
    float worldY() const override;
    void setMaxDifficulty(int32_t maxDifficulty) override;
    void setDifficultyInt(int32_t difficulty) override;
    int32_t curDifficulty() const override { return curDifficulty_; }
    void step(int32_t delta);
    void setText();
};

}  // namespace askew
