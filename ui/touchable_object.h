#pragma once
// Turns the scene's pointer events on an object into calls on a touch handler, with the
// pointer id and, for down and drag, the world position.

#include "platform/component.h"

namespace askew {

class TouchHandler {
  public:
    virtual ~TouchHandler() = default;
    virtual void OnTouchDown(int finger, float x, float y) = 0;
    virtual void OnTouchDrag(int finger, float x, float y) = 0;
    virtual void OnTouchUp(int finger) = 0;
    virtual void OnTouchEnter(int finger) = 0;
    virtual void OnTouchExit(int finger) = 0;
};

class TouchableObject : public Component {
  public:
    TouchHandler* handler = nullptr;

    TouchableObject() = default;
    explicit TouchableObject(TouchHandler* h) : handler(h) {}

    void onTouchDown(const TouchEvent& e) override;
    void onTouchDrag(const TouchEvent& e) override;
    void onTouchUp(const TouchEvent& e) override;
    void onTouchEnter(const TouchEvent& e) override;
    void onTouchExit(const TouchEvent& e) override;
};

}  // namespace askew
