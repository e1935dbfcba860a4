#include "shell/keyboard_play.h"

#include <algorithm>
#include <cmath>

#include "platform/scene.h"

namespace askew {

BoardKeyboardGrid::Extent BoardKeyboardGrid::extent() const {
    Extent e{1e9f, -1e9f, 1e9f, -1e9f};
    for (const cgSquareScript* sq : board_._squares) {
        const Vec2 p = sq->transform().position();
        e.left = std::min(e.left, p.x);
        e.right = std::max(e.right, p.x);
        e.bottom = std::min(e.bottom, p.y);
        e.top = std::max(e.top, p.y);
    }
    return e;
}

Vec2 BoardKeyboardGrid::cellCentre(int column, int row) const {
    const Extent e = extent();
    const float last = KeyboardNavigator::kGridSide - 1;
    return {e.left + (e.right - e.left) * static_cast<float>(column) / last,
            e.top - (e.top - e.bottom) * static_cast<float>(row) / last};
}

float BoardKeyboardGrid::cellSize() const {
    const Extent e = extent();
    return (e.right - e.left) / (KeyboardNavigator::kGridSide - 1);
}

cgSquareScript* BoardKeyboardGrid::squareAt(int column, int row) const {
    return board_._findSquareAt(cellCentre(column, row));
}

bool BoardKeyboardGrid::takesKeys() const {
    if (board_._squares.size() != 64 || board_.chessboard == nullptr ||
        !board_.chessboard->activeInHierarchy())
        return false;
    // Covered by a menu or a dialog, a tap on the board would land on that instead.
    for (int cell : {0, 63}) {
        const int column = cell % 8, row = cell / 8;
        GameObject* hit = board_.scene().hitTest(cellCentre(column, row));
        if (hit == nullptr) return false;
        if (hit->get<cgSquareScript>() == nullptr && hit->get<cgChessPieceScript>() == nullptr)
            return false;
    }
    return true;
}

bool BoardKeyboardGrid::cancelPick() {
    if (board_._downPiece == nullptr || !board_.tapMoving) return false;
    board_.unTap();
    return true;
}

void BoardKeyboardGrid::startCell(int& column, int& row) const {
    // On the king of the side to move, so the first arrows start from a piece of one's own.
    for (int r = 0; r < KeyboardNavigator::kGridSide; ++r) {
        for (int c = 0; c < KeyboardNavigator::kGridSide; ++c) {
            cgSquareScript* sq = squareAt(c, r);
            cgChessPieceScript* p = sq ? board_._getPieceOn(sq->uniqueName) : nullptr;
            if (p && p->white == board_.whiteTurnToMove && (p->code() == King || p->code() == -King)) {
                column = c;
                row = r;
                return;
            }
        }
    }
    column = 4;
    row = 6;
}

KeyboardNavigator& addKeyboardPlay(GameObject& host, cgChessBoardScript& board) {
    auto& nav = host.add<KeyboardNavigator>();
    nav.grid = &host.add<BoardKeyboardGrid>(board);
    // Besides the board's own views: the title's hidden tap area, and backings and catchers
    // that only stop touches from reaching what lies beneath (Escape drops a pick).
    nav.skip = [](const GameObject& o) {
        return o.get<cgSquareScript>() != nullptr || o.get<cgChessPieceScript>() != nullptr ||
               o.name == "faceModeActivator" || o.name == "unTapObject" ||
               o.name == "backing" || o.name.ends_with("Backing");
    };
    return nav;
}

}  // namespace askew
