/*
 * Animates the marker with tweens on two objects: the indicator's own transform carries the pop-in
 * and the bob, the sprite's carries the twist and the shrinking. A bob restarts itself when it
 * ends, so it runs until stopBobbing cancels the tweens by owner. Both showing and hiding go
 * through that call.
 */
#include "shell/tutorial_indicator.h"

#include <cmath>
#include <numbers>

namespace askew {

float bobCurve(float t) {
    // A raised cosine bent so the rise takes 40% of the run and the fall the rest.
    float u = t < 0.4f ? t / 0.4f * 0.5f : 0.5f + (t - 0.4f) / 0.6f * 0.5f;
    // u runs one full cosine turn: t = 0.2 gives u = 0.25 and height 0.5, t = 0.4 the peak of 1, t
    // = 0.7 is back at 0.5.
    return 0.5f - 0.5f * std::cos(2 * std::numbers::pi_v<float> * u);
}

void TutorialIndicator::awake() {
    // The resting height that bobs start from and stopBobbing restores.
    initialY = transform().localPosition.y;
}

void TutorialIndicator::setActive(bool on, float delay) {
    Tweener& tw = scene().tweens();
    if (on) {
        enabled = true;
        stopBobbing();  // one bob at a time, however often it is shown
        if (sprite) {
            // An earlier shrink leaves the sprite at scale 0, so it is reset before the parent
            // grows.
            sprite->transform().localScale = {1, 1};
            sprite->setActive(true);
        }
        transform().localScale = {0, 0};
        bob(0);
        Transform& self = transform();
        tw.start(Tween::value(0, 1, kPopSeconds)
                     .withDelay(delay)
                     .withEase(Ease::OutCirc)
                     .withOwner(&gameObject())
                     .updated([&self](float s) { self.localScale = {s, s}; }));
        return;
    }
    // Exactly -1 skips the shrink; without a sprite there is nothing to shrink.
    if (delay == -1 || sprite == nullptr) {
        hideNow();
        return;
    }
    transform().localScale = {1, 1};
    Transform& pic = sprite->transform();
    tw.start(Tween::value(1, 0, kPopSeconds)
                 .withEase(Ease::InCirc)
                 .withOwner(sprite)
                 .updated([&pic](float v) { pic.localScale = {v, v}; })
                 .completed([this] { hideNow(); }));
}

void TutorialIndicator::hideNow() {
    stopBobbing();
    if (sprite) sprite->setActive(false);
    enabled = false;
}

void TutorialIndicator::bob(float delay) {
    Tweener& tw = scene().tweens();
    bobbing_ = true;
    Transform& self = transform();
    const float from = initialY;
    std::function<float(float)> c = curve ? curve : bobCurve;
    // Each completion books the next bob after the rest, giving a cycle of 2 s moving and 4 s
    // still.
    tw.start(
        Tween::value(0, 1, kBobSeconds)
            .withDelay(delay)
            .withOwner(&gameObject())
            .updated([&self, from, c](float t) { self.localPosition.y = from + kBobHeight * c(t); })
            .completed([this] { bob(kRestSeconds); }));
    // The twist takes 1 s, so it is over by the middle of the bob.
    if (sprite) {
        Transform& pic = sprite->transform();
        tw.start(Tween::value(0, 1, kTwistSeconds)
                     .withDelay(delay)
                     .withOwner(sprite)
                     .updated([&pic](float t) {
                         pic.localRotation = kTwistDegrees * ease(Ease::Punch, t);
                     }));
    }
}

void TutorialIndicator::stopBobbing() {
    Tweener& tw = scene().tweens();
    // Cancel first, then restore: a tween still running would overwrite the height and rotation
    // set below.
    tw.cancelOwner(&gameObject());
    tw.cancelOwner(this);
    if (sprite) {
        tw.cancelOwner(sprite);
        sprite->transform().localRotation = 0;
    }
    transform().localPosition.y = initialY;
    bobbing_ = false;
}

}  // namespace askew
