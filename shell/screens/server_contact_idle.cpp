/*
 * Shows a waiting panel and keeps it moving with tweens on the scene's tweener. A show resets
 * everything, puts the panel in place with or without a dimming overlay, and starts a spin that
 * starts the next one whenever it completes. A hide either finishes at once or fades first and
 * leaves the finishing to a timer. The animating flag ties these together: it stays set until the
 * finish, stops the spin from starting again, and keeps the frame rate requests in pairs.
 */
#include "shell/screens/server_contact_idle.h"

#include "board/hooks.h"
#include "shell/game_scene.h"
#include "shell/screens/builder.h"

namespace askew {

// Runs at creation and at the start of each show. The panel goes 16 units below its place, and a
// fading show reads that position as the start of its slide.
void ServerContactIdle::reset() {
    animating = false;
    textPeriods = 0;
    side = 0;
    if (text) text->text = kText;
    if (content) {
        content->transform().localPosition.y = -16;
        content->setActive(false);
    }
    if (rotatableContent) rotatableContent->transform().localRotation = 0;
    if (fadeUp) fadeUp->color = Color{0, 0, 0, 0};
}

void ServerContactIdle::show(bool withFade) {
    Tweener& tw = scene().tweens();
    // Drops the old spin, an unfinished slide and the timer of a hide still fading; that timer
    // would otherwise close the panel just shown.
    tw.cancelOwner(this);
    if (fadeUp) tw.cancelOwner(&fadeUp->gameObject());
    // Read before reset clears it. A show on top of another must not ask for the high frame rate
    // twice, because finish gives it back once.
    const bool wasAnimating = animating;
    reset();
    if (frameRate && !wasAnimating) frameRate->requestHigh();
    animating = true;
    usingFade = withFade;
    if (content == nullptr) return;
    content->setActive(true);
    if (withFade) {
        // White to stand out on the darkened overlay; without the overlay the text is black.
        if (text) text->color = Color{1, 1, 1, 1};
        if (fadeUp) {
            fadeUp->gameObject().setActive(true);
            tweenColor(*fadeUp, Color{0, 0, 0, 0.8f}, kFadeSeconds, Ease::OutCubic);
        }
        Transform& t = content->transform();
        const float from = t.localPosition.y;
        tw.start(Tween::value(from, 0, kFadeSeconds)
                     .withEase(Ease::OutCubic)
                     .withOwner(this)
                     .updated([&t](float y) { t.localPosition.y = y; })
                     .completed([this] { spin(true); }));
    } else {
        if (text) text->color = Color{0, 0, 0, 1};
        content->transform().localPosition.y = 0.48f;
        spin(true);
    }
}

// Makes one full turn per call. The first starts at once and the later ones wait 0.3 seconds, so
// with the 0.8 seconds of turning a cycle takes 1.1 seconds.
void ServerContactIdle::spin(bool first) {
    if (!animating || rotatableContent == nullptr) return;
    Transform& t = rotatableContent->transform();
    scene().tweens().start(Tween::value(0, 360, kTurnSeconds)
                               .withEase(Ease::InOutCubic)
                               .withDelay(first ? 0 : kPauseSeconds)
                               .withOwner(this)
                               .started([this, first] {
                                   // The first turn leaves the bare text. The next ones show one,
                                   // two and three periods, then (3 + 1) % 4 gives 0 and the count
                                   // starts over.
                                   if (first) return;
                                   // Every following turn adds a period, up to three.
                                   textPeriods = (textPeriods + 1) % 4;
                                   if (text)
                                       text->text = std::string(kText) +
                                                    std::string(static_cast<std::size_t>(textPeriods), '.');
                               })
                               .updated([&t](float a) { t.localRotation = a; })
                               .completed([this] { spin(false); }));
}

// Does nothing unless showing, so the frame rate is not released without a request. With the fade,
// animating stays true and the emblem goes on turning until the timer calls finish 0.65 seconds
// later.
void ServerContactIdle::hide() {
    if (!animating) return;
    if (!usingFade || fadeUp == nullptr) return finish();
    Tweener& tw = scene().tweens();
    tw.cancelOwner(&fadeUp->gameObject());
    tweenColor(*fadeUp, Color{0, 0, 0, 0}, kFadeSeconds, Ease::OutCubic);
    tw.after(kFadeSeconds, [this] { finish(); }, this);
    if (content) {
        Transform& t = content->transform();
        const float from = t.localPosition.y;
        tw.start(Tween::value(from, 16, kFadeSeconds)
                     .withEase(Ease::OutCubic)
                     .withDelay(1)
                     .withOwner(content)
                     .updated([&t](float y) { t.localPosition.y = y; }));
    }
}

void ServerContactIdle::finish() {
    // Stops the turn under way as well, so its completion cannot start another.
    scene().tweens().cancelOwner(this);
    animating = false;
    if (fadeUp) {
        fadeUp->color = Color{0, 0, 0, 0};
        fadeUp->gameObject().setActive(false);
    }
    if (content) content->setActive(false);
    if (frameRate) frameRate->requestLow();
}

ServerContactIdle& buildServerContactIdle(SceneBuilder& b, GameObject& parent, int order) {
    GameObject& root = b.object(&parent, "ServerContactIdle", {0, 0});
    auto& idle = root.add<ServerContactIdle>();
    GameObject& fade = b.object(&root, "fadeUp", {0, 0});
    idle.fadeUp = &b.sprite(fade, {40, 60}, Color{0, 0, 0, 0}, order);
    fade.setActive(false);
    // The same resting place below the view that reset uses.
    GameObject& content = b.object(&root, "content", {0, -16});
    idle.content = &content;
    GameObject& emblem = b.object(&content, "emblem", {-1.45f, 0});
    idle.rotatableContent = &emblem;
    // A square turned on its corner reads as turning; a dot on it shows the spin.
    b.sprite(emblem, {0.3f, 0.3f}, b.pal.selectedPieceColor, order + 1, Shape::RoundedRectangle,
             0.06f);
    tintFromPalette(emblem, &ColorPalette::Palette::selectedPieceColor);
    GameObject& dot = b.object(&emblem, "dot", {0.1f, 0.1f});
    b.sprite(dot, {0.08f, 0.08f}, Color{0, 0, 0, 0.7f}, order + 2, Shape::Circle);
    GameObject& label = b.object(&content, "text", {0.25f, 0});
    idle.text = &b.text(label, ServerContactIdle::kText, 0.24f, Color{0, 0, 0, 1}, order + 1,
                        Align::Center, 3.2f);
    content.setActive(false);
    return idle;
}

}  // namespace askew
