#pragma once
// Behaviour attached to a GameObject. The scene calls awake when the component first
// exists on an active object, start before its first update, update every frame, and the
// enable/disable and touch callbacks as things change.

#include "platform/math.h"

namespace askew {

class GameObject;
class Scene;
class Transform;

struct TouchEvent {
    int finger = 0;
    Vec2 world;   // the touch point in world units
    Vec2 screen;  // pixels
};

class Component {
  public:
    virtual ~Component() = default;
    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    GameObject& gameObject() const { return *owner_; }
    Transform& transform() const;
    Scene& scene() const;

    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    bool isActiveAndEnabled() const;

    virtual void awake() {}
    virtual void start() {}
    virtual void update(float /*dt*/) {}
    // Before touches are routed: where keys become taps (and are consumed) for the frame.
    virtual void earlyUpdate(float /*dt*/) {}
    virtual void onEnable() {}
    virtual void onDisable() {}
    virtual void onDestroy() {}

    virtual void onTouchDown(const TouchEvent&) {}
    virtual void onTouchUp(const TouchEvent&) {}
    virtual void onTouchDrag(const TouchEvent&) {}
    virtual void onTouchEnter(const TouchEvent&) {}
    virtual void onTouchExit(const TouchEvent&) {}

  private:
    friend class GameObject;
    friend class Scene;
    GameObject* owner_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
};

}  // namespace askew
