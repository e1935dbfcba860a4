/*
 * Draws and animates what the board shows: pieces as two stacked text glyphs, squares as tinted
 * sprites, the captured-piece marker and a floating hint. Piece codes run from 1 to 6 for white
 * and -1 to -6 for black, and the same two functions turn them into glyphs for pieces and marker.
 * Touches are passed on to handlers set from outside. Where an animation asks for the high frame
 * rate, each such request must be matched by one low request.
 */
#include "board/views.h"

#include <cmath>

#include "board/hooks.h"
#include "rules/move.h"

namespace askew {

namespace {
std::string glyph(int c) {
    return std::string(1, static_cast<char>(c));
}
}  // namespace

// White codes 1 to 6 become A to F and black codes -1 to -6 become G to L: -1 gives 70 + 1 = 71, a
// G. The font must hold the outlines at these letters.
std::string outlineGlyphText(int8_t code) {
    int c = code;
    int ch = c > 0 ? 64 + c : 70 - c;
    return "<size=98%><#222222>" + glyph(ch) + "</color>";
}

// Continues the outline scheme: white takes M to R and black S to X, so code 1 gives 77, an M.
std::string fillGlyphText(int8_t code, bool markerStyle) {
    int c = code;
    if (c > 0) {
        return "<size=98%>" + glyph(76 + c) + (markerStyle ? "</color>" : "");
    }
    if (markerStyle) return "<size=98%>" + glyph(82 - c) + "</color>";
    return "<size=98%><#EEEEEE>" + glyph(82 - c) + "</color>";
}

// Piece view.

void cgChessPieceScript::awake() {
    // Punch and PopIn return to this size on both axes, so a piece must start out evenly scaled.
    defaultScale = transform().localScale.x;
}

void cgChessPieceScript::onTouchDown(const TouchEvent&) {
    if (_onDown && !dead) _onDown(*this);
}

void cgChessPieceScript::onTouchUp(const TouchEvent&) {
    if (_onUp && !dead) _onUp(*this);
}

void cgChessPieceScript::SetCallbacks(Handler onDown, Handler onUp) {
    _onDown = std::move(onDown);
    _onUp = std::move(onUp);
}

void cgChessPieceScript::SetType(int8_t c, bool resetSortingOrder) {
    // An empty or unknown code leaves the type, colour and glyphs as they were.
    if (c == 0 || c > 6 || c < -6) return;
    type = static_cast<Type>(c);
    white = c > 0;
    if (blackSprite) blackSprite->text = outlineGlyphText(c);
    if (whiteSprite) whiteSprite->text = fillGlyphText(c);
    // White over black, outline over fill.
    if (resetSortingOrder) setLayer(white ? 12 : 10);
}

void cgChessPieceScript::setLayer(int layer) {
    if (whiteSprite) whiteSprite->sortingOrder = layer;
    if (blackSprite) blackSprite->sortingOrder = layer + 1;
}

void cgChessPieceScript::StartAtSquare(cgSquareScript* sq) {
    square = sq;
    dead = false;
    if (sq) transform().setPosition(sq->transform().position());
}

void cgChessPieceScript::moveToSquare(cgSquareScript* sq) {
    if (sq == nullptr) return;
    transform().setPosition(sq->transform().position());
    square = sq;
}

void cgChessPieceScript::Punch() {
    Tweener& tw = scene().tweens();
    // Gives back the high request of the run being cut short, so repeated punches hold one request
    // and not several.
    if (punch_ != kNoTween && tw.isRunning(punch_)) {
        tw.cancel(punch_);
        if (frameRate) frameRate->requestLow();
    }
    if (frameRate) frameRate->requestHigh();
    transform().localScale = {defaultScale, defaultScale};
    GameObject* self = &gameObject();
    float base = defaultScale;
    FrameRate* fr = frameRate;
    punch_ = tw.start(Tween::value(0, 1, 0.5f)
                          .withEase(Ease::Punch)
                          .withOwner(this)
                          .updated([self, base](float v) {
                              float s = base * (1.f + 0.5f * v);
                              self->transform().localScale = {s, s};
                          })
                          .completed([self, base, fr] {
                              self->transform().localScale = {base, base};
                              if (fr) fr->requestLow();
                          }));
}

void cgChessPieceScript::PopIn() {
    transform().localScale = {defaultScale, defaultScale};
    Punch();
}

void cgChessPieceScript::Hide() {
    transform().localScale = {0, 0};
}

// Square view.

void cgSquareScript::awake() {
    if (sprite == nullptr) sprite = gameObject().get<SpriteRenderer>();
    // Must be taken before any tint, because resetColor restores it and changeColor compares with
    // it.
    if (sprite) startColor = sprite->color;
}

void cgSquareScript::onTouchDown(const TouchEvent&) {
    if (_onDown) _onDown(*this);
}

namespace {
bool sameColor(Color a, Color b) {
    float dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b, da = a.a - b.a;
    return dr * dr + dg * dg + db * db + da * da < 1e-10f;
}
}  // namespace

// Other colours do paint over a checked square, but checkedNow stays set, so the next request for
// the plain tile brings the check colour back. resetColor ends that.
void cgSquareScript::changeColor(Color c) {
    // A king in check keeps its colour through requests for the plain tile.
    if (checkedNow && sameColor(c, startColor)) {
        checkColor();
        return;
    }
    if (sprite) sprite->color = c;
}

void cgSquareScript::checkColor() {
    if (sprite) sprite->color = checkedPieceColor;
    checkedNow = true;
}

void cgSquareScript::resetColor() {
    if (sprite) sprite->color = startColor;
    checkedNow = false;
}

// Captured-piece marker.

void TakenReferencePiece::show(const cgMove& move, const cgChessPieceScript* takenPiece,
                               bool useMovePiece) {
    // With nothing taken the marker is left alone; _makeMove hides it beforehand, so a quiet move
    // shows none.
    if (takenPiece == nullptr) return;
    int8_t c = useMovePiece ? move.capturedType : takenPiece->code();
    if (c == 0 || c > 6 || c < -6) {
        hide();
        return;
    }
    if (black) {
        black->text = outlineGlyphText(c);
        black->gameObject().setActive(true);
    }
    if (white) {
        white->text = fillGlyphText(c, true);
        white->gameObject().setActive(true);
    }
    if (slash) slash->setActive(true);
    // Copies the place the piece has now, so _makeMove calls this before _setDeadPiece.
    transform().localPosition = takenPiece->transform().localPosition;
}

void TakenReferencePiece::hide() {
    if (black) black->gameObject().setActive(false);
    if (white) white->gameObject().setActive(false);
    if (slash) slash->setActive(false);
}

bool TakenReferencePiece::shown() const {
    return slash ? slash->activeSelf() : false;
}

// Floating hint.

void FloatyObject::start() {
    if (enabled) startFloating();
}

void FloatyObject::enableWithFramerateManager() {
    // Only the change from off to on makes a request, so enabling twice still needs just one
    // disable.
    if (frameRate && !enabled) frameRate->requestHigh();
    enabled = true;
    startFloating();
}

void FloatyObject::disableWithFramerateManager() {
    if (enabled && frameRate) frameRate->requestLow();
    enabled = false;
    if (float_ != kNoTween) scene().tweens().cancel(float_);
    float_ = kNoTween;
}

void FloatyObject::startFloating() {
    Tweener& tw = scene().tweens();
    if (float_ != kNoTween) tw.cancel(float_);
    initialY = transform().localPosition.y;
    GameObject* self = &gameObject();
    float y0 = initialY, amp = amplitude;
    // Up and back down again, one bob per run.
    float_ = tw.start(
        Tween::value(0, 1, 2.f).withOwner(this).withLoops(-1).updated([self, y0, amp](float t) {
            // Half a sine wave: 0 at t = 0, the full amp at 0.5 and 0 again at 1, so the endless
            // loop has no jump. Each update sets y from y0, so a height set from outside while it
            // floats is lost.
            float s = std::sin(t * 3.14159265f);
            self->transform().localPosition.y = y0 + amp * s;
        }));
}

}  // namespace askew
