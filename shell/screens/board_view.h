#pragma once
// The board and everything it carries: the 64 squares with their coordinates, the 32
// reusable piece views, the last-capture marker, the check hint, the mode title and info
// lines above it with the hint, flip and scores buttons, and the engine's progress bar.

#include <vector>

#include "shell/screens/builder.h"

namespace askew {

class cgChessPieceScript;
class TakenReferencePiece;
class FloatyObject;

class Notice;

struct BoardView {
    GameObject* root = nullptr;  // carries the controller
    GameObject* flip = nullptr;  // turns with the board
    // The title, info and streak lines with the hint, flip and scores buttons: one holder the
    // layout moves up in tall windows.
    GameObject* titleRow = nullptr;
    SpriteRenderer* border = nullptr;
    std::vector<cgChessPieceScript*> pieces;
    TakenReferencePiece* taken = nullptr;
    SpriteRenderer* whiteCapturedTray = nullptr;
    SpriteRenderer* blackCapturedTray = nullptr;
    GameObject* helpBubble = nullptr;
    FloatyObject* helpBubbleFloat = nullptr;
    TextRenderer* title = nullptr;
    TextRenderer* info = nullptr;
    TextRenderer* face = nullptr;
    GameObject* faceModeActivator = nullptr;
    GameObject* fillbar = nullptr;
    GameObject* scoresButton = nullptr;
    Notice* notice = nullptr;  // under the board: what a refused paste did
};

BoardView buildBoardView(SceneBuilder& b, GameObject& game);

}  // namespace askew
