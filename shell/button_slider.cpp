/*
 * Slides a row of buttons to their hidden places and back while a set of texts fades the opposite
 * way. hide() and show() return early when the strip is already in that state or sliding is
 * disabled. Otherwise they cancel the running tweens, flip isVisible at once and hand over to
 * slide(), which starts one staggered tween per button from wherever it stands. The last button's
 * tween ends the slide: it lifts the engine pause, gives back the frame-rate request and, after a
 * show, switches the buttons' colliders on again.
 */
#include "shell/button_slider.h"

#include <cmath>
#include <memory>

#include "board/chess_board.h"
#include "ui/audio_manager.h"

namespace askew {

void ButtonSlider::awake() {
    if (collider == nullptr) collider = gameObject().get<BoxCollider>();
    gameObject().setAction("hide", [this](const std::string&) { hide(); });
    gameObject().setAction("show", [this](const std::string&) { show(); });
}

// Takes each button's layout position as its shown place, so it must run before the first slide.
// Later targets are built from openPos, not from the current position, so slides cut short do not
// make the row drift.
void ButtonSlider::start() {
    for (SlidableButton& b : slidableButtons) {
        if (b.button == nullptr) continue;
        b.openPos = b.button->transform().localPosition.x;
        b.collision = b.button->get<BoxCollider>();
    }
    // The row itself only catches touches while the buttons are away.
    if (collider) collider->setEnabled(!isVisible);
}

void ButtonSlider::onTouchDown(const TouchEvent&) {
    if (AudioManager* am = AudioManager::instance()) {
        am->PlayUIMoveMenuOutSound();
    } else {
        scene().audio().play("Sounds/clickclack");
    }
    show();
}

// The result is added to openPos and is not a position itself: openPos 100 with closePos -300
// hides the button at x = -200.
float ButtonSlider::closeOffset(const SlidableButton& b) {
    // Positions are set from the same constants they are compared with; the tolerance only
    // absorbs float noise from layout arithmetic.
    if (b.altCheck && std::fabs(b.altCheck->transform().localPosition.x - b.altCheckPos) < 1e-4f)
        return b.altClosePos;
    return b.closePos;
}

void ButtonSlider::setPaused2(bool on) {
    if (gameManager) gameManager->engine().paused2 = on;
}

void ButtonSlider::stopSliding() {
    Tweener& tw = scene().tweens();
    for (TweenId id : moves_) tw.cancel(id);
    for (TweenId id : fades_) tw.cancel(id);
    moves_.clear();
    fades_.clear();
}

void ButtonSlider::hide() {
    if (!isVisible || !enableSliding) return;
    stopSliding();
    for (TextRenderer* t : fadeOutText) {
        if (t == nullptr) continue;
        BoxCollider* c = t->gameObject().get<BoxCollider>();
        if (t->text.empty()) {
            if (c) c->setEnabled(false);
            continue;
        }
        // Shared by the callbacks below. The fade waits showTime before it begins, so the alpha is
        // read again at that moment.
        auto from = std::make_shared<float>(t->color.a);
        fades_.push_back(scene().tweens().start(
            Tween::value(0, 1, showTime)
                .withEase(Ease::OutCubic)
                .withDelay(showTime)
                .withOwner(this)
                .started([t, from] { *from = t->color.a; })
                .updated([t, from](float v) { t->color.a = lerp(*from, 1.f, v); })
                .completed([c] {
                    if (c) c->setEnabled(true);
                })));
    }
    if (collider) collider->setEnabled(true);
    setPaused2(true);
    isVisible = false;
    // Cut short, the slide back never gave the colliders back: what was on before still holds.
    if (!collidersHeld_) {
        wasOn_.clear();
        for (const SlidableButton& b : slidableButtons)
            wasOn_.push_back(b.collision && b.collision->enabled());
        // Stays set until a show runs to its end. After hide, a show cut short and another hide, a
        // fresh snapshot would record the colliders as off and they would stay off for good.
        collidersHeld_ = true;
    }
    slide(true);
}

void ButtonSlider::show() {
    if (isVisible || !enableSliding) return;
    stopSliding();
    for (TextRenderer* t : fadeOutText) {
        if (t == nullptr) continue;
        // For an empty text c stays null: its alpha still fades, but its collider is left as it
        // is.
        BoxCollider* c = t->text.empty() ? nullptr : t->gameObject().get<BoxCollider>();
        auto from = std::make_shared<float>(t->color.a);
        fades_.push_back(scene().tweens().start(
            Tween::value(0, 1, showTime)
                .withEase(Ease::OutCubic)
                .withOwner(this)
                .started([t, from] { *from = t->color.a; })
                .updated([t, from](float v) { t->color.a = lerp(*from, 0.f, v); })
                .completed([c] {
                    if (c) c->setEnabled(false);
                })));
    }
    if (collider) collider->setEnabled(false);
    setPaused2(true);
    isVisible = true;
    slide(false);
}

void ButtonSlider::slide(bool hiding) {
    // One high request per slide; a slide cut short by the other direction hands its
    // request on instead of releasing it.
    if (!rateHeld_ && frameRate) {
        frameRate->requestHigh();
        rateHeld_ = true;
    }
    auto finish = [this, hiding] {
        moves_.clear();
        if (rateHeld_ && frameRate) frameRate->requestLow();
        rateHeld_ = false;
        setPaused2(false);
        if (!hiding) {
            for (std::size_t i = 0; i < slidableButtons.size(); ++i) {
                BoxCollider* c = slidableButtons[i].collision;
                // One switched on meanwhile by its owner stays on.
                if (c && (i >= wasOn_.size() || wasOn_[i])) c->setEnabled(true);
            }
            collidersHeld_ = false;
        }
    };
    // Delays grow with the index and durations are equal, so the last non-null button arrives last
    // and can carry finish. With the default times, three buttons hiding start at 0, 0.2 and 0.4 s
    // and end at 1.2 s; showing, they start at 0.05, 0.1 and 0.15 s and end at 0.55 s.
    int last = -1;
    for (std::size_t i = 0; i < slidableButtons.size(); ++i) {
        if (slidableButtons[i].button) last = static_cast<int>(i);
    }
    // With no button there is no tween to call finish, and the pause and frame-rate request would
    // stay held.
    if (last < 0) {
        finish();
        return;
    }
    for (int i = 0; i <= last; ++i) {
        SlidableButton& b = slidableButtons[static_cast<std::size_t>(i)];
        if (b.button == nullptr) continue;
        if (hiding && b.collision) b.collision->setEnabled(false);
        const float target = hiding ? b.openPos + closeOffset(b) : b.openPos;
        const float fi = static_cast<float>(i);
        GameObject* obj = b.button;
        auto from = std::make_shared<float>(obj->transform().localPosition.x);
        Tween t = Tween::value(0, 1, hiding ? hideTime : showTime)
                      .withEase(hiding ? Ease::InOutCubic : Ease::OutCubic)
                      .withDelay(hiding ? hideDelay * fi : showDelay * fi + 0.05f)
                      .withOwner(this)
                      .started([obj, from] { *from = obj->transform().localPosition.x; })
                      .updated([obj, from, target](float v) {
                          obj->transform().localPosition.x = lerp(*from, target, v);
                      });
        if (i == last) t.onComplete = finish;
        moves_.push_back(scene().tweens().start(std::move(t)));
    }
}

// Does nothing during a slide, whose tweens would overwrite these positions on their next update.
void ButtonSlider::refitHidden() {
    if (isVisible || !moves_.empty()) return;
    for (const SlidableButton& b : slidableButtons) {
        if (b.button) b.button->transform().localPosition.x = b.openPos + closeOffset(b);
    }
}

void ButtonSlider::launchFunctionIn(float waitTime, const std::string& func) {
    GameObject* self = &gameObject();
    scene().tweens().after(
        waitTime, [self, func] { self->send(func); }, this);
}

}  // namespace askew
