/*
 * Handles touches and keeps text laid out for small scene objects. A press is remembered on touch
 * down and acted on at touch up, text size or position is worked out again from values stored in
 * start(), and a notice runs one delayed fade that holds the high frame rate only while it lasts.
 */
#include "shell/widgets.h"

#include "board/chess_board.h"

namespace askew {

void ActionButton::onTouchDown(const TouchEvent&) {
    pressed_ = true;
}

void ActionButton::onTouchUp(const TouchEvent& e) {
    if (!pressed_) return;
    // Cleared before the collider test, so a release that slid off also ends the press.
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
    if (text_ == nullptr) return;
    const float zoom = scene().textZoom();
    if (text_->text == fitted_ && zoom == fittedZoom_) return;
    fitted_ = text_->text;
    fittedZoom_ = zoom;
    // Measured at full size, so shorter text gets its size back. With baseSize_ 2, maxWidth 4 and
    // w 5 the font becomes 1.6.
    text_->fontSize = baseSize_;
    float w = text_->measure().x;
    if (w > maxWidth && w > 0) text_->fontSize = baseSize_ * maxWidth / w;
}

void KeepsTopEdge::start() {
    text_ = gameObject().get<TextRenderer>();
    baseY_ = transform().localPosition.y;
}

void KeepsTopEdge::update(float) {
    if (text_ == nullptr) return;
    const float zoom = scene().textZoom();
    // The block is centred on the object: half of what the zoom added goes below it.
    const float grown = text_->text.empty() ? 0.f : text_->measure().y * (1 - 1 / zoom);
    // Set from baseY_ each frame, so shifts never add up: height 5 at zoom 1.25 gives grown 1, a
    // shift of 0.5.
    transform().localPosition.y = baseY_ - grown / 2;
}

void Notice::show(const std::string& line) {
    TextRenderer* text = gameObject().get<TextRenderer>();
    if (text == nullptr) return;
    Tweener& tw = scene().tweens();
    tw.cancelOwner(&gameObject());
    // Gives back the rate if the line being replaced was already fading.
    releaseRate();
    text->text = line;
    text->color.a = 1;
    gameObject().setActive(true);
    tw.start(Tween::value(1, 0, kFadeSeconds)
                 .withDelay(kStaySeconds)
                 .withOwner(&gameObject())
                 .started([this] {
                     if (frameRate && !rateHeld_) frameRate->requestHigh();
                     rateHeld_ = frameRate != nullptr;
                 })
                 .updated([text](float a) { text->color.a = a; })
                 .completed([this, text] {
                     text->text.clear();
                     releaseRate();
                 }));
}

// Reached from show(), the end of the fade and onDestroy(); the flag allows one release per hold.
void Notice::releaseRate() {
    if (!rateHeld_) return;
    rateHeld_ = false;
    if (frameRate) frameRate->requestLow();
}

void UntapObject::onTouchDown(const TouchEvent&) {
    if (board) board->unTap();
}

}  // namespace askew
