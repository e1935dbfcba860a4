#pragma once
// The control strip under the board: undo and the menu button slide out sideways while the
// person plays, "• • •" shows in their place, and a touch on the row brings them back.

#include <functional>

#include "shell/screens/builder.h"

namespace askew {

class ButtonSlider;

struct ControlStripView {
    ButtonSlider* strip = nullptr;
    GameObject* undoButton = nullptr;
    TextRenderer* undoText = nullptr;
    GameObject* undoBackdrop = nullptr;
    GameObject* menuButton = nullptr;
};

ControlStripView buildControlStrip(SceneBuilder& b, GameObject& boardRoot,
                                   std::function<void()> openMenu);

// Sends the strip's buttons just past the window's left and right edges (in the strip's
// own coordinates) and makes its own collider `reach` wide; a strip slid away is moved to
// its new hidden place.
void fitControlStrip(const ControlStripView& v, float reach, float windowLeft, float windowRight);

}  // namespace askew
