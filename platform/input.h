#pragma once
// Touches, mouse and keys for one frame. A backend (or a test) feeds events between
// frames; the scene reads them during the frame; endFrame() ages them. Key presses are kept
// as a list of events, so a press that comes and goes between two frames still counts once.

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math.h"

namespace askew {

enum class TouchPhase { Began, Moved, Stationary, Ended };

struct Touch {
    int finger = 0;  // the mouse is finger 0
    bool mouse = false;  // a mouse button rather than a finger on the screen
    Vec2 screen;     // pixels, origin top-left
    TouchPhase phase = TouchPhase::Began;
    bool isNew = true;  // began this frame (a quick tap may have ended already)
};

// Keys by our own codes: printable keys are their lower-case ASCII value.
enum Key : int {
    KeyEscape = 27,
    KeyBack = KeyEscape,  // the device back key; Escape on desktops
    KeyReturn = 13,
    KeySpace = 32,
    KeyBackspace = 8,
    KeyTab = 9,
    KeyLeft = 1000,
    KeyRight,
    KeyUp,
    KeyDown,
    KeyCtrl,
    KeyShift,
    KeyAlt,
};

// One key going down, with the other keys held at that moment.
struct KeyPress {
    int key = 0;
    std::vector<int> held;
    bool with(int other) const;
};

class Input {
  public:
    // Feeding (backends and tests).
    void touchDown(int finger, Vec2 screen, bool mouse = false);
    void touchMove(int finger, Vec2 screen);
    void touchUp(int finger, Vec2 screen);
    // ctrlHeld: the backend's own modifier state, for a Ctrl that went down before we saw it.
    void keyPress(int key, bool ctrlHeld = false);
    void keyRelease(int key);
    // Text typed (UTF-8), from a keyboard or the device's on-screen one.
    void textTyped(std::string_view utf8) { typed_ += utf8; }
    // A tap of the mouse at a screen point, as a keyboard press of a control makes it: it
    // begins and ends within the next routing of touches. Ignored while the mouse is down.
    void tap(Vec2 screen);
    // Forgets this frame's presses and releases of `key`, so that nothing else acts on them.
    void consume(int key);
    // Drops ended touches, turns new ones stationary, forgets this frame's key edges.
    void endFrame();
    // Releases everything (window lost focus).
    void reset();

    // Reading.
    const std::vector<Touch>& touches() const { return touches_; }
    const Touch* touch(int finger) const;
    bool mouseButtonDown() const;  // finger 0 began this frame
    bool keyHeld(int key) const { return held_.count(key) != 0; }
    bool keyDown(int key) const;  // pressed at least once this frame
    const std::vector<KeyPress>& keyPresses() const { return presses_; }
    // How often the chord Ctrl+key was completed this frame, in either order: key going down
    // with Ctrl held, or Ctrl going down with key held.
    int shortcutPresses(int key) const;
    bool keyUp(int key) const { return up_.count(key) != 0; }
    // The text typed this frame.
    const std::string& typedText() const { return typed_; }
    bool backPressed() const { return keyDown(KeyBack); }
    bool backReleased() const { return keyUp(KeyBack); }

  private:
    Touch* find(int finger);
    std::vector<Touch> touches_;
    std::set<int> held_, up_;
    std::vector<KeyPress> presses_;
    std::string typed_;
};

}  // namespace askew
