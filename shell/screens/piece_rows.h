#pragma once
// The decorative rows of outlined pieces that drift along the window's top and bottom edges.

#include "shell/screens/builder.h"

namespace askew {

class PieceRowController;

struct PieceRowsView {
    PieceRowController* controller = nullptr;
    GameObject* top = nullptr;
    GameObject* bottom = nullptr;
};

PieceRowsView buildPieceRows(SceneBuilder& b, GameObject& game);

// Puts the rows just inside the window's top and bottom edges, long enough to cross it.
void fitPieceRows(const PieceRowsView& v, float visibleTop, float visibleBottom,
                  float visibleWidth);

}  // namespace askew
