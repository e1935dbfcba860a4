/*
 * Turns the place of a knob on a bar into a whole-number difficulty, and back again. A drag clamps
 * the finger to the bar, works out a fraction and reports it to the control, which rounds it to a
 * value and rewrites the reset caption. Setting a value runs the other way: it is clamped, the
 * knob is placed at its fraction, and that placement reports back through the same path. The
 * control must wake before the knob starts, because the knob's first place is read from the
 * control's range.
 */
#include "shell/difficulty_slider.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "board/chess_board.h"
#include "persistence/save_data.h"
#include "progression/army.h"
#include "shell/game_scene.h"

namespace askew {

int32_t roundHalfToEven(double v) {
    // NaN would pass through the clamp, and converting it to an integer is undefined.
    if (!std::isfinite(v)) return 0;
    v = std::clamp(v, static_cast<double>(std::numeric_limits<int32_t>::min()),
                   static_cast<double>(std::numeric_limits<int32_t>::max()));
    double lower = std::floor(v);
    double diff = v - lower;
    auto r = static_cast<int64_t>(lower);
    // Testing the remainder against 0 and not 1 covers negatives: -2.5 floors to -3, whose
    // remainder is -1, so it rises to -2.
    if (diff > 0.5 || (diff == 0.5 && r % 2 != 0)) ++r;
    return static_cast<int32_t>(std::min<int64_t>(r, std::numeric_limits<int32_t>::max()));
}

// The knob.

void ZUISlider::start() {
    if (Camera* cam = scene().mainCamera())
        screenSpace = cam->worldToScreen(transform().position());
    measureBar();
    placeAt(difficultySlider ? difficultySlider->getCurrentDifficulty() : startFraction);
}

void ZUISlider::report(float f) {
    if (difficultySlider) {
        difficultySlider->setDifficulty(f);
    } else if (onChange) {
        onChange(f);
    }
}

void ZUISlider::measureBar() {
    if (bar == nullptr) return;
    Affine2 w = bar->transform().worldMatrix();
    // Subtracting the two mapped points cancels the bar's position and leaves its world scale. A
    // scale of 4 gives a half width of 1.2.
    float scaleX = (w.apply({1, 0}) - w.apply({0, 0})).length();
    barWidthHalf = scaleX * 0.25f * 1.2f;
}

float ZUISlider::clampToBar(float x) const {
    if (bar == nullptr) return x;
    float bx = bar->transform().position().x;
    return std::clamp(x, bx - barWidthHalf, bx + barWidthHalf);
}

void ZUISlider::placeAt(float f) {
    measureBar();
    if (bar) {
        float bx = bar->transform().position().x;
        Vec2 p = transform().position();
        transform().setPosition({clampToBar(lerp(bx - barWidthHalf, bx + barWidthHalf, f)), p.y});
    }
    // Reports even without a bar. This cannot loop, since setDifficulty never moves the knob.
    report(f);
}

void ZUISlider::onTouchDown(const TouchEvent&) {
    myPos = transform().position();
    // Asked for once per drag, to pair with the single requestLow at its end.
    if (!dragging_ && frameRate) frameRate->requestHigh();
    dragging_ = true;
}

void ZUISlider::onTouchDrag(const TouchEvent& e) {
    if (!dragging_ || bar == nullptr) return;
    measureBar();
    float x = clampToBar(e.world.x);
    Vec2 p = transform().position();
    transform().setPosition({x, p.y});
    float left = bar->transform().position().x - barWidthHalf;
    // With the bar centred on 1 and a half width of 1.2, left is -0.2, so a knob at 1.6 gives 1.8
    // / 2.4 = 0.75.
    float f = barWidthHalf > 0 ? std::clamp((x - left) / (2 * barWidthHalf), 0.f, 1.f) : 0.f;
    report(f);
}

void ZUISlider::onTouchUp(const TouchEvent&) {
    if (dragging_ && frameRate) frameRate->requestLow();
    dragging_ = false;
}

void SliderTrack::onTouchDown(const TouchEvent& e) {
    if (knob == nullptr) return;
    // The down must come first: the knob ignores a drag until it has been touched.
    knob->onTouchDown(e);
    knob->onTouchDrag(e);
}

void SliderTrack::onTouchDrag(const TouchEvent& e) {
    if (knob) knob->onTouchDrag(e);
}

void SliderTrack::onTouchUp(const TouchEvent& e) {
    if (knob) knob->onTouchUp(e);
}

void ZUISlider::onDisable() {
    // Switched off mid-drag, the finger's up never arrives here.
    if (dragging_ && frameRate) frameRate->requestLow();
    dragging_ = false;
}

// The control.

void DifficultySlider::awake() {
    // Converted in place: the field holds the unconverted figure before this and a rank after it.
    minDifficulty = INT_TO_RANK(minDifficulty);
    maxDifficulty = bestRank();
    curDifficulty_ = minDifficulty;
}

int32_t DifficultySlider::bestRank() {
    return save ? save->GetInt("highscoreSpread", INT_TO_RANK(-20)) : INT_TO_RANK(-20);
}

bool DifficultySlider::versus() const {
    return manager && manager->modeNameText() == "versus";
}

void DifficultySlider::setVisible(bool visible) {
    GameObject& o = root ? *root : gameObject();
    o.setActive(visible);
    // Above the board it shares the row with the info line, so it keeps to the right;
    // below the versus board it has the row to itself.
    bool v = versus();
    const float scale = v ? 1.f : kBesideInfoScale;
    o.transform().localScale = {scale, scale};
    fitTouchAreas(scale);
    o.transform().localPosition.x = v ? 0.f : 0.62f;
}

void DifficultySlider::fitTouchAreas(float scale) {
    const TouchAreas& a = touchAreas;
    const float touch = layout::kMinTouch / scale;
    if (a.button) {
        a.button->size.y = std::max(a.button->size.y, touch);
        a.button->offset.y = a.rowsMeetAt + touch / 2;
    }
    for (BoxCollider* c : {a.knob, a.line}) {
        if (c == nullptr) continue;
        c->size.y = touch;
        // The offset is relative to the knob's row, hence the subtraction of knobY: rows meeting
        // at 0.1, a touch of 0.8 and a row at -0.3 give 0.
        c->offset.y = a.rowsMeetAt - touch / 2 - a.knobY;
    }
    if (a.knob) a.knob->size.x = std::max(a.knob->size.x, touch);
}

void DifficultySlider::setWorldY(float y) {
    GameObject& o = root ? *root : gameObject();
    Vec2 p = o.transform().position();
    o.transform().setPosition({p.x, y});
}

float DifficultySlider::worldY() const {
    const GameObject& o = root ? *root : gameObject();
    return o.transform().position().y;
}

void DifficultySlider::setMaxDifficulty(int32_t mD) {
    if (mD == -1) {
        maxDifficulty = bestRank();
        // Coming from versus the value may lie above the best rank; freeplay never may.
        setDifficultyInt(curDifficulty_);
    } else {
        // The new limit goes in first, because setDifficultyInt clamps against it.
        maxDifficulty = mD;
        setDifficultyInt(save ? save->GetInt("versusSpread", 50) : 50);
    }
}

void DifficultySlider::setDifficultyInt(int32_t d) {
    // An edited save can hold any number; the value always stays on the scale.
    curDifficulty_ = std::clamp(d, minDifficulty, std::max(minDifficulty, maxDifficulty));
    setText();
    if (slider) slider->placeAt(getCurrentDifficulty());
}

void DifficultySlider::setDifficulty(float f) {
    // A range of 10 to 15 at fraction 0.5 gives 12.5, which rounds to 12.
    curDifficulty_ = roundHalfToEven(static_cast<double>(maxDifficulty - minDifficulty) * f +
                                     static_cast<double>(minDifficulty));
    setText();
}

float DifficultySlider::getCurrentDifficulty() const {
    // An empty range would divide by zero; its one value sits at the left end.
    if (maxDifficulty == minDifficulty) return 0;
    return static_cast<float>(curDifficulty_ - minDifficulty) /
           static_cast<float>(maxDifficulty - minDifficulty);
}

// The mode name picks the branch, so it must already be the new mode's when a value is set. The
// versus branch also stores the value.
void DifficultySlider::setText() {
    const int32_t v = curDifficulty_;
    if (versus()) {
        // 50 is the balance point: 58 reads "black +8" and 43 reads "white +7".
        std::string t = v == 50 ? "even"
                                : (v > 50 ? "black +" + std::to_string(v - 50)
                                          : "white +" + std::to_string(50 - v));
        if (buttonText)
            buttonText->text = "• reset board (" + cgChessBoardScript::getRankColor(v, t) + ")";
        // Written when it changes, not on every frame of a drag.
        if (save && (!save->HasKey("versusSpread") || save->GetInt("versusSpread", 50) != v)) {
            save->SetInt("versusSpread", v);
            save->SaveAsync();
        }
    } else if (buttonText) {
        buttonText->text = "• reset board (rank " + cgChessBoardScript::getRankColor(v, "") + ")";
    }
}

}  // namespace askew
