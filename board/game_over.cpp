/*
 * Reveals the result of a finished game: a text is cut into lines, the lines go to timed objects,
 * and a shower brings these up step by step from its update. GameOverManager::show fills the
 * objects, then starts the shower at once after a surrender, otherwise behind a wait and a fade of
 * the backing. The handles wait_ and fade_ let a later show or hide cancel that lead-in. Both
 * button handlers finish with hide. The piece rows at the end are separate decoration, slid at
 * intervals.
 */
#include "board/game_over.h"

#include <algorithm>

#include "board/chess_board.h"
#include "board/hooks.h"
#include "board/spoken.h"
#include "progression/random.h"

namespace askew {

namespace {
// Keeps empty fields and returns at least one element: "" gives {""} and "a^^b" gives three.
// GameOverManager::show relies on this when it reads parts[0] without a check.
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == sep) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    out.push_back(cur);
    return out;
}
}  // namespace

// Timed object.

void TimedObject::start() {
    if (textComponent == nullptr) textComponent = gameObject().get<TextRenderer>();
}

void TimedObject::setText(const std::string& text) {
    // Looked up here too, since a text may be set before start has run.
    if (textComponent == nullptr) textComponent = gameObject().get<TextRenderer>();
    if (textComponent) textComponent->text = text;
}

// Shower.

double TimedObjectShower::now() const {
    return scene().time().now;
}

float TimedObjectShower::lastDelayAfter() const {
    // The index is -1 from show until the first object appears, so no extra delay holds back the
    // first step.
    if (lastShownIndex < 0 || lastShownIndex >= static_cast<int>(objects.size())) return 0;
    return objects[static_cast<std::size_t>(lastShownIndex)]->additionalDelayAfter;
}

void TimedObjectShower::playSound(const std::string& path) {
    const std::string& p = path.empty() ? defaultShowSound : path;
    if (!p.empty()) scene().audio().play(p);
}

void TimedObjectShower::start() {
    // A show that came before the first frame must not be undone here.
    if (!showing) hide();
}

void TimedObjectShower::show() {
    if (advanceButton) advanceButton->setActive(true);
    showing = true;
    paused = false;
    lastShowTime = now();
    objectToShowIndex = 0;
    lastShownIndex = -1;
}

// Takes at most one step per call, and only once delay plus the last shown object's extra delay
// has passed. An object may need several steps: with both an aux object and an aux function, the
// first step shows it, the second shows the aux object, and the third sends the function and moves
// the index on. The flags are cleared as they are used, which is what leads from one step to the
// next.
void TimedObjectShower::update(float) {
    if (!showing || paused) return;
    double t = now();
    if (!(t > lastShowTime + delay + lastDelayAfter())) return;
    int n = static_cast<int>(objects.size());
    if (objectToShowIndex < n) {
        TimedObject* o = objects[static_cast<std::size_t>(objectToShowIndex)];
        bool auxPending = o->showAuxObject && o->auxObject != nullptr;
        if (!o->visible()) {
            o->setVisible(true);
            if (o->shareImage) o->shareImage->setActive(!o->shareImageText.empty());
            playSound(o->showSound);
            if (!auxPending && !o->doAuxFunction) ++objectToShowIndex;
            // Searched for by pointer because objectToShowIndex may already have moved past this
            // object.
            lastShownIndex =
                static_cast<int>(std::find(objects.begin(), objects.end(), o) - objects.begin());
        } else if (auxPending) {
            playSound(o->auxShowSound);
            o->auxObject->setVisible(true);
            o->showAuxObject = false;
            if (!o->doAuxFunction) ++objectToShowIndex;
        } else if (o->doAuxFunction) {
            o->doAuxFunction = false;
            if (o->auxFunctionTarget && !o->auxFunction.empty()) {
                if (!o->auxFunctionSound.empty()) scene().audio().play(o->auxFunctionSound);
                o->auxFunctionTarget->send(o->auxFunction);
            }
            ++objectToShowIndex;
        } else {
            ++objectToShowIndex;
        }
    }
    lastShowTime = t;
    // Objects with showThis off are passed over now, so they cost no delay of their own.
    while (objectToShowIndex < n && !objects[static_cast<std::size_t>(objectToShowIndex)]->showThis)
        ++objectToShowIndex;
}

void TimedObjectShower::advance() {
    // Backdates the last step so that the wait is just used up. With a delay of 0.5, an extra 1
    // and the time at 10, it becomes 8.5, and the next update later than 10 takes a step.
    lastShowTime = now() - delay - lastDelayAfter();
}

void TimedObjectShower::pause(bool p) {
    // Keeps the time already waited, so that resuming continues the same wait: paused 0.3 s into
    // it and resumed at 20, lastShowTime becomes 19.7. Repeated calls with the same value change
    // nothing.
    if (p && !paused) pauseOffset = now() - lastShowTime;
    if (!p && paused) lastShowTime = now() - pauseOffset;
    paused = p;
}

void TimedObjectShower::hide() {
    if (advanceButton) advanceButton->setActive(false);
    showing = false;
    for (TimedObject* o : objects) {
        o->setVisible(false);
        if (o->auxObject) o->auxObject->setVisible(false);
        if (o->shareImage) o->shareImage->setActive(false);
    }
}

// Game-over display.

void GameOverManager::share() {
    if (!onShare || TOS == nullptr) return;
    // Only the first object with both an image and a share text is shared.
    for (TimedObject* o : TOS->objects)
        if (o->shareImage && !o->shareImageText.empty()) return onShare(o->shareImageText);
}

void GameOverManager::show(const std::string& text, const std::string& buttonText,
                           bool surrendered) {
    // The shower clears this flag when it sends the button's function, so each showing has to set
    // it again.
    if (button) button->doAuxFunction = true;
    // Asked for only when not already showing, to match the single requestLow in hide.
    if (frameRate && !showing) frameRate->requestHigh();
    showing = true;
    scene().device().announce(spoken::gameOver(text));
    if (stuff) stuff->setActive(true);
    // '^' parts the lines and '~' a line from its share text: "won^score 12~abc" puts "won" in the
    // first object and "score 12" in the second, with "abc" to share. A line with more than one
    // '~' gets no share text.
    std::vector<std::string> lines = split(text, '^');
    if (buttonLabel) buttonLabel->text = "• " + buttonText;
    if (TOS) {
        // Must come before the shower starts, as update takes an object that is still visible for
        // one already shown.
        TOS->hide();
        std::size_t n = TOS->objects.size();
        // The last object keeps its own text and showThis, and lines beyond the others are
        // dropped. Written as i + 1 < n because n - 1 would wrap around for an empty list.
        for (std::size_t i = 0; i + 1 < n; ++i) {
            TimedObject* o = TOS->objects[i];
            if (i < lines.size()) {
                std::vector<std::string> parts = split(lines[i], '~');
                o->setText(parts[0]);
                o->showThis = true;
                o->shareImageText = parts.size() == 2 ? parts[1] : "";
            } else {
                o->showThis = false;
                o->shareImageText.clear();
            }
        }
    }
    Tweener& tw = scene().tweens();
    if (fade_ != kNoTween) tw.cancel(fade_);
    if (wait_ != kNoTween) tw.cancel(wait_);
    fade_ = wait_ = kNoTween;
    if (surrendered) {
        if (backing) backing->color = Color{0, 0, 0, 0.82f};
        if (TOS) TOS->show();
        return;
    }
    if (backing) {
        backing->color = Color{0, 0, 0, 0};
        tw.cancelOwner(backing);
    }
    SpriteRenderer* b = backing;
    TimedObjectShower* shower = TOS;
    wait_ = tw.after(
        1.f,
        [this, b, shower] {
            // Cleared first, so that no later call cancels a handle that has already fired.
            wait_ = kNoTween;
            if (b == nullptr) {
                if (shower) shower->show();
                return;
            }
            fade_ = scene().tweens().start(Tween::value(0, 0.82f, 0.75f)
                                               .withEase(Ease::OutCubic)
                                               .withOwner(b)
                                               .updated([b](float a) {
                                                   b->color = Color{0, 0, 0, a};
                                               })
                                               .completed([this, shower] {
                                                   fade_ = kNoTween;
                                                   if (shower) shower->show();
                                               }));
        },
        this);
}

void GameOverManager::hide() {
    if (frameRate && showing) frameRate->requestLow();
    Tweener& tw = scene().tweens();
    // Without these cancels, a panel closed during the wait or the fade would still start its
    // shower afterwards.
    if (fade_ != kNoTween) tw.cancel(fade_);
    if (wait_ != kNoTween) tw.cancel(wait_);
    fade_ = wait_ = kNoTween;
    if (TOS) TOS->hide();
    if (stuff) stuff->setActive(false);
    showing = false;
}

void GameOverManager::buttonPressed() {
    if (gameManager) {
        // A daily game on the seed of getDailySeed(0) is not restarted, only its attempts text is
        // refreshed; a daily board with another seed restarts like other modes.
        if (gameManager->modeNameText() == "daily" &&
            gameManager->currentlyLoadedSeed == gameManager->myRandom().getDailySeed(0)) {
            gameManager->challenges().updateRemainingAttemptsText();
        } else {
            gameManager->restartMode();
        }
    }
    hide();
}

void GameOverManager::buttonPressedDaily() {
    if (gameManager) {
        gameManager->clearSave("daily");
        gameManager->challenges().clearDailyTag();
        gameManager->restartMode();
    }
    hide();
}

// Decorative rows.

void PieceRow::shift(FrameRate* frameRate) {
    GameObject* self = &gameObject();
    // Starts from the stored position, not the current one, and returns there at the end, so
    // repeated shifts do not add up to a drift.
    Vec2 from = startPosition;
    float dx = moveRight ? 0.6f : -0.6f;
    if (frameRate) frameRate->requestHigh();
    scene().tweens().start(Tween::value(0, 1, 0.5f)
                               .withEase(Ease::InOutCirc)
                               .withOwner(self)
                               .updated([self, from, dx](float t) {
                                   self->transform().localPosition = {from.x + dx * t, from.y};
                               })
                               .completed([self, from, frameRate] {
                                   self->transform().localPosition = from;
                                   if (frameRate) frameRate->requestLow();
                               }));
}

void PieceRowController::update(float dt) {
    delay += dt;
    if (delay <= delayMax) return;
    // Reset before the checks below, so a skipped turn waits a full delayMax again.
    delay = 0;
    // Only while animating anyway: a row shift alone never raises the frame rate.
    if (scene().time().targetFps != 60 || rows.empty()) return;
    int i = SharedRandom::drawInt(0, static_cast<int>(rows.size()));
    rows[static_cast<std::size_t>(i)]->shift(frameRate);
}

}  // namespace askew
