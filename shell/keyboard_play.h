#pragma once
// The board as the keyboard's grid: its squares as seen (a turned board turns the cursor's
// squares with it), picking up and putting down by the taps the navigator makes, and
// Escape dropping a picked piece.

#include "board/chess_board.h"
#include "ui/keyboard_focus.h"

namespace askew {

class BoardKeyboardGrid : public Component, public KeyboardGrid {
  public:
    explicit BoardKeyboardGrid(cgChessBoardScript& board) : board_(board) {}

    bool takesKeys() const override;
    Vec2 cellCentre(int column, int row) const override;
    float cellSize() const override;
    bool cancelPick() override;
    void startCell(int& column, int& row) const override;

    // The square under a cell of the cursor, or nothing.
    cgSquareScript* squareAt(int column, int row) const;

  private:
    // The corners of the squares' centres as seen: left, right, bottom, top.
    struct Extent {
        float left = 0, right = 0, bottom = 0, top = 0;
    };
    Extent extent() const;
    cgChessBoardScript& board_;
};

// A navigator for the game scene, walking everything but the board's own squares and pieces.
KeyboardNavigator& addKeyboardPlay(GameObject& host, cgChessBoardScript& board);

}  // namespace askew
