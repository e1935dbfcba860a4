#pragma once
// Touches, mouse and keys for one frame. A backend (or a test) feeds events between
// frames; the scene reads them during the frame; endFrame() ages them.

#include <set>
#include <vector>

#include "platform/math.h"

namespace askew {

enum class TouchPhase { Began, Moved, Stationary, Ended };

struct Touch {
    int finger = 0;  // the mouse is finger 0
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

class Input {
  public:
    // Feeding (backends and tests).
    void touchDown(int finger, Vec2 screen);
    void touchMove(int finger, Vec2 screen);
    void touchUp(int finger, Vec2 screen);
    void keyPress(int key);
    void keyRelease(int key);
    // Drops ended touches, turns new ones stationary, forgets this frame's key edges.
    void endFrame();
    // Releases everything (window lost focus).
    void reset();

    // Reading.
    const std::vector<Touch>& touches() const { return touches_; }
    const Touch* touch(int finger) const;
    bool mouseButtonDown() const;  // finger 0 began this frame
    bool keyHeld(int key) const { return held_.count(key) != 0; }
    bool keyDown(int key) const { return down_.count(key) != 0; }
    bool keyUp(int key) const { return up_.count(key) != 0; }
    bool backPressed() const { return keyDown(KeyBack); }
    bool backReleased() const { return keyUp(KeyBack); }

  private:
    Touch* find(int finger);
    std::vector<Touch> touches_;
    std::set<int> held_, down_, up_;
};

}  // namespace askew
