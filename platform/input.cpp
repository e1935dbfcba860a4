/*
 * Turns raw touch and key events into state that can be read for one frame. A touch stays listed
 * until the endFrame() after it ends, so a tap that is already over is still seen. For keys, held_
 * is what is down now, while presses_ and up_ are this frame's edges; endFrame() clears the edges
 * and leaves held_ alone.
 */
#include "platform/input.h"

#include <algorithm>

namespace askew {

// Skips ended touches, so a finger that lifts and lands again within one frame gets a second
// entry. touch() does not skip them and returns the older entry.
Touch* Input::find(int finger) {
    for (Touch& t : touches_) {
        if (t.finger == finger && t.phase != TouchPhase::Ended) return &t;
    }
    return nullptr;
}

const Touch* Input::touch(int finger) const {
    for (const Touch& t : touches_) {
        if (t.finger == finger) return &t;
    }
    return nullptr;
}

void Input::touchDown(int finger, Vec2 screen, bool mouse) {
    if (Touch* t = find(finger)) {
        // A repeated down without an up: treat it as a move, never as a second finger.
        t->screen = screen;
        // Began outlives moves within its frame, or a reader of the phase would miss the start.
        if (t->phase != TouchPhase::Began) t->phase = TouchPhase::Moved;
        return;
    }
    touches_.push_back({finger, mouse, screen, TouchPhase::Began, true});
}

void Input::touchMove(int finger, Vec2 screen) {
    Touch* t = find(finger);
    if (t == nullptr) return;
    t->screen = screen;
    if (t->phase != TouchPhase::Began) t->phase = TouchPhase::Moved;
}

void Input::touchUp(int finger, Vec2 screen) {
    Touch* t = find(finger);
    if (t == nullptr) return;
    t->screen = screen;
    t->phase = TouchPhase::Ended;
}

void Input::tap(Vec2 screen) {
    // An ended touch 0 also blocks this until endFrame() drops it, so a second tap in the same
    // frame is ignored.
    if (touch(0) != nullptr) return;
    touches_.push_back({0, true, screen, TouchPhase::Ended, true});
}

void Input::consume(int key) {
    std::erase_if(presses_, [key](const KeyPress& p) { return p.key == key; });
    // held_ is untouched: keyHeld() still reports the key, and a later release still reaches up_.
    up_.erase(key);
}

bool KeyPress::with(int other) const {
    return std::find(held.begin(), held.end(), other) != held.end();
}

void Input::keyPress(int key, bool ctrlHeld) {
    if (held_.count(key) != 0) return;  // key repeat
    // Copied before the key joins held_, so the list names only the other keys.
    KeyPress press{key, {held_.begin(), held_.end()}};
    if (ctrlHeld && key != KeyCtrl && !press.with(KeyCtrl)) press.held.push_back(KeyCtrl);
    held_.insert(key);
    presses_.push_back(std::move(press));
}

void Input::keyRelease(int key) {
    if (held_.erase(key) != 0) up_.insert(key);
}

void Input::endFrame() {
    std::erase_if(touches_, [](const Touch& t) { return t.phase == TouchPhase::Ended; });
    for (Touch& t : touches_) {
        t.phase = TouchPhase::Stationary;
        t.isNew = false;
    }
    presses_.clear();
    up_.clear();
    typed_.clear();
}

void Input::reset() {
    // Ended rather than erased, so readers see the touches finish; the next endFrame() removes
    // them.
    for (Touch& t : touches_) t.phase = TouchPhase::Ended;
    for (int k : held_) up_.insert(k);
    held_.clear();
}

bool Input::keyDown(int key) const {
    return std::any_of(presses_.begin(), presses_.end(),
                       [key](const KeyPress& p) { return p.key == key; });
}

int Input::shortcutPresses(int key) const {
    return static_cast<int>(
        std::count_if(presses_.begin(), presses_.end(), [key](const KeyPress& p) {
            // Only the press that completes the chord counts. Ctrl down, then C pressed, released
            // and pressed again gives 2; C down and then Ctrl gives 1.
            return (p.key == key && p.with(KeyCtrl)) || (p.key == KeyCtrl && p.with(key));
        }));
}

bool Input::mouseButtonDown() const {
    for (const Touch& t : touches_) {
        if (t.finger == 0 && t.isNew) return true;
    }
    return false;
}

}  // namespace askew
