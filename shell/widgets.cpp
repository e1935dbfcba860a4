#include "shell/widgets.h"

#include "board/chess_board.h"

namespace askew {

void ActionButton::onTouchDown(const TouchEvent&) {
    pressed_ = true;
}

void ActionButton::onTouchUp(const TouchEvent& e) {
    if (!pressed_) return;
    pressed_ = false;
    BoxCollider* c = gameObject().get<BoxCollider>();
    if (c && !c->contains(e.world)) return;  // slid off: no press
    if (sounds) sounds->PlayUITapSound();
    if (onPress) onPress();
}

void UntapObject::onTouchDown(const TouchEvent&) {
    if (board) board->unTap();
}

}  // namespace askew
