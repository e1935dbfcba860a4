/*
 * Turns touches into button presses or an untap, and refits a text's font whenever its string
 * changes. A press needs a down and an up on the same button.
 */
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

void FitToWidth::start() {
    text_ = gameObject().get<TextRenderer>();
    if (text_) baseSize_ = text_->fontSize;
    fit();
}

void FitToWidth::fit() {
    if (text_ == nullptr || text_->text == fitted_) return;
    fitted_ = text_->text;
    // Measured at the built size: with size 10, a width of 5 and maxWidth 4, the font becomes 8.
    text_->fontSize = baseSize_;
    float w = text_->measure().x;
    if (w > maxWidth && w > 0) text_->fontSize = baseSize_ * maxWidth / w;
}

void UntapObject::onTouchDown(const TouchEvent&) {
    if (board) board->unTap();
}

}  // namespace askew
