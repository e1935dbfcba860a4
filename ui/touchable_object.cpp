/*
 * Passes pointer events straight on to `handler`, a plain pointer that is not owned: null drops
 * the event, and a handler destroyed before this component must be cleared from it first.
 */
#include "ui/touchable_object.h"

namespace askew {

void TouchableObject::onTouchDown(const TouchEvent& e) {
    if (handler) handler->OnTouchDown(e.finger, e.world.x, e.world.y);
}

void TouchableObject::onTouchDrag(const TouchEvent& e) {
    if (handler) handler->OnTouchDrag(e.finger, e.world.x, e.world.y);
}

void TouchableObject::onTouchUp(const TouchEvent& e) {
    if (handler) handler->OnTouchUp(e.finger);
}

void TouchableObject::onTouchEnter(const TouchEvent& e) {
    if (handler) handler->OnTouchEnter(e.finger);
}

void TouchableObject::onTouchExit(const TouchEvent& e) {
    if (handler) handler->OnTouchExit(e.finger);
}

}  // namespace askew
