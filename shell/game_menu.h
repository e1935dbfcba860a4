#pragma once
// The in-game menu: the back key (Escape) opens it and pauses the engine's search; the
// back key again, or its quit control, saves the game and leaves to the main menu, or
// closes the game while there is no main menu to leave to. On the main menu the back key
// closes the options page when it is up, and the game otherwise.

#include <functional>

#include "platform/scene.h"

namespace askew {

class cgChessBoardScript;
class MainMenuObject;
class TutorialManager;

class GameMenuObject : public Component {
  public:
    GameObject* stuff = nullptr;  // root of the menu: what show and hide switch
    cgChessBoardScript* game = nullptr;
    GameObject* menu = nullptr;  // the main menu's root; none: leaving closes the game
    MainMenuObject* mainMenu = nullptr;
    std::function<void()> quitApp;
    TutorialManager* tutorials = nullptr;  // its marker goes when the game is left

    void awake() override;
    void update(float dt) override;
    void show();
    void hide();
    void quit();
    bool showing() const { return stuff && stuff->activeSelf(); }
};

}  // namespace askew
