/*
 * Polls the frame's new touches and hit-tests them itself, so it also notices taps that land
 * elsewhere. A tap on the button goes to `trigger`, which either sends the message or, when
 * confirmation is required, first swaps the label for the question and waits for a second tap.
 * Other taps, switching off, `enable` and `disable` all drop a pending question.
 */
#include "ui/twbutton.h"

#include "platform/scene.h"
#include "ui/audio_manager.h"

namespace askew {

void TWButton::findText() {
    if (text == nullptr) text = gameObject().getInChildren<TextRenderer>();
}

void TWButton::start() {
    findText();
    updateLook();
}

void TWButton::update(float) {
    Camera* cam = camera ? camera : scene().mainCamera();
    if (cam == nullptr) return;
    // The mouse is finger 0, so a left click going down arrives here as a new touch too.
    for (const Touch& t : scene().input().touches()) {
        if (t.finger != 0 || !t.isNew) continue;
        GameObject* hit = scene().hitTest(cam->screenToWorld(t.screen));
        if (hit == &gameObject()) {
            trigger();
        } else {
            restorePreConfirmButtonState();
        }
    }
}

void TWButton::onDisable() {
    restorePreConfirmButtonState();
}

void TWButton::trigger() {
    if (disabled) return;
    findText();
    if (!requireConfirmation || confirming) {
        if (argument.empty()) {
            scene().send(target, message);
        } else {
            scene().send(target, message, argument);
        }
        restorePreConfirmButtonState();
    } else {
        confirming = true;
        // The label is saved at the moment of asking, so a text changed since start is the one put
        // back.
        if (text) {
            restoreText = text->text;
            text->text = confirmationText;
        }
    }
    if (audioOn) playTap();
}

void TWButton::restorePreConfirmButtonState() {
    // Without the `confirming` test, a button that never asked would have its label overwritten by
    // an empty or outdated restoreText.
    if (requireConfirmation && confirming && text) text->text = restoreText;
    confirming = false;
}

void TWButton::enable() {
    disabled = false;
    updateLook();
    restorePreConfirmButtonState();
}

void TWButton::disable() {
    disabled = true;
    updateLook();
    restorePreConfirmButtonState();
}

void TWButton::updateLook() {
    findText();
    if (useDisabledStateArt && text) text->color.a = disabled ? 0.5f : 1.f;
}

// A custom sound still plays without an AudioManager, directly through the scene; the standard tap
// needs the manager and is silent without it.
void TWButton::playTap() {
    AudioManager* sounds = AudioManager::instance();
    if (!customButtonNoise.empty()) {
        ClipId clip = scene().audio().load(customButtonNoise);
        if (sounds) {
            sounds->PlaySound(clip, 1);
        } else {
            scene().audio().play(clip, 1, 1);
        }
    } else if (sounds) {
        sounds->PlayUITapSound();
    }
}

}  // namespace askew
