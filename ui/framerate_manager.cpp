/*
 * Counts overlapping requests for the high frame rate and writes the resulting rate to the
 * attached clock, which the component supplies on awake and withdraws when destroyed.
 */
#include "ui/framerate_manager.h"

#include "platform/log.h"
#include "platform/scene.h"

namespace askew {

FramerateManager& FramerateManager::instance() {
    static FramerateManager governor;
    return governor;
}

void FramerateManager::attach(Time* time) {
    time_ = time;
    highCount_ = 0;
    if (time_) time_->targetFps = lowRate;
}

void FramerateManager::detach(const Time* time) {
    if (time_ == time) time_ = nullptr;
}

void FramerateManager::high() {
    ++highCount_;
    if (time_) time_->targetFps = highRate;
    log("high");
}

// After two high() calls the first low() takes the count from 2 to 1 and returns early. A call
// without a matching high() leaves it at 0 and writes the low rate again.
void FramerateManager::low() {
    if (highCount_ > 0) --highCount_;
    if (highCount_ != 0) return;
    log("low");
    if (time_) time_->targetFps = lowRate;
}

FramerateManagerComponent::~FramerateManagerComponent() {
    // The scene's clock dies with the scene; never leave the governor pointing at it.
    if (bound_) FramerateManager::instance().detach(bound_);
}

void FramerateManagerComponent::awake() {
    bound_ = &scene().time();
    FramerateManager::instance().attach(bound_);
}

}  // namespace askew
