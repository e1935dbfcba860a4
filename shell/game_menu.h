#pragma once
// The in-game menu: the back key (Escape) opens it and pauses the engine's search; the
// back key again, or its quit control, saves the game and leaves to the main menu, or
// closes the game while there is no main menu to leave to. On the main menu the back key
// closes the options page when it is up, and the game otherwise. Where the device has no
// keys to copy and paste a game with, the menu has controls for both.

#include <functional>
#include <optional>
#include <string>

#include "platform/scene.h"

namespace askew {

class cgChessBoardScript;
class MainMenuObject;
class TextRenderer;
class TutorialManager;

class GameMenuObject : public Component {
  public:
    GameObject* stuff = nullptr;  // root of the menu: what show and hide switch
    cgChessBoardScript* game = nullptr;
    GameObject* menu = nullptr;  // the main menu's root; none: leaving closes the game
    MainMenuObject* mainMenu = nullptr;
    std::function<void()> quitApp;
    TutorialManager* tutorials = nullptr;  // its marker goes when the game is left
    TextRenderer* clipboardNote = nullptr;  // what the last copy or paste control did

    void awake() override;
    void update(float dt) override;
    void show();
    void hide();
    void quit();
    // The record of the game on the clipboard.
    void copyGame();
    // Asks the device for the clipboard; a game there replaces the board and the menu closes,
    // anything else changes nothing and the note says so.
    void pasteGame();
    bool showing() const { return stuff && stuff->activeSelf(); }

  private:
    void pasted(const std::optional<std::string>& text);
    void note(const std::string& text);
};

}  // namespace askew
