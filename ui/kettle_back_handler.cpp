#include "ui/kettle_back_handler.h"

#include "platform/log.h"
#include "platform/scene.h"

namespace askew {

KettleBackHandler* KettleBackHandler::backHandlerInstance = nullptr;

KettleBackHandler::~KettleBackHandler() {
    if (backHandlerInstance == this) backHandlerInstance = nullptr;
}

void KettleBackHandler::awake() {
    if (backHandlerInstance != nullptr && backHandlerInstance != this) {
        // The platform cannot remove a single component, so the duplicate switches itself off
        // for good rather than taking the rest of its object with it.
        duplicate_ = true;
        setEnabled(false);
        return;
    }
    backHandlerInstance = this;
}

void KettleBackHandler::update(float) {
    if (duplicate_ || !backEnabled || !scene().input().backReleased()) return;
    if (!backStack_.empty()) {
        BackPressed();
    } else {
        scene().device().moveToBackground();
    }
}

void KettleBackHandler::PushToBackStack(BackAction action) {
    if (!action) action = [] {};
    backStack_.push_back(std::move(action));
}

BackAction KettleBackHandler::PeekBackStack() const {
    return backStack_.empty() ? BackAction{} : backStack_.back();
}

void KettleBackHandler::PopStack() {
    if (!backStack_.empty()) backStack_.pop_back();
}

void KettleBackHandler::ClearStack() {
    log("[KettleBackHandler] PopStack () -- clear stack here ");
    backStack_.clear();
}

void KettleBackHandler::BackPressed() {
    log("[KettleBackHandler] PopStack () -- back pressed here ");
    if (backStack_.empty()) return;
    // A copy: the action usually pops its own entry while it runs.
    BackAction top = backStack_.back();
    top();
}

}  // namespace askew
