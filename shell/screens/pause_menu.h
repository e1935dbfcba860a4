#pragma once
// The in-game menu over a dimmed board: resume, surrender (after a second tap), save and
// quit, copy and paste where the device wants them, and the face-mode and haptics toggles.

#include <functional>

#include "shell/screens/builder.h"

namespace askew {

class GameMenuObject;

struct PauseMenuView {
    GameMenuObject* menu = nullptr;
    GameObject* root = nullptr;
    GameObject* surrenderButton = nullptr;
    ZButton* faceModeButton = nullptr;
    ZButton* hapticsButton = nullptr;
};

PauseMenuView buildPauseMenu(SceneBuilder& b, GameObject& game, const std::string& boardName);

}  // namespace askew
