/*
 * Shows a turning, blinking badge while a cloud operation runs. The first instance to start
 * subscribes to the cloud's events: a start event leads to Show, a finish event to Hide, whatever
 * its result. Between the two, update animates the icon and the badge holds one high frame rate
 * request.
 */
#include "ui/kettle_cloud_status_display.h"

#include <algorithm>
#include <cmath>

#include "platform/game_object.h"
#include "platform/scene.h"
#include "ui/framerate_manager.h"

namespace askew {

float KettleCloudStatusDisplay::blinkAlpha(float seconds, float speed) {
    return std::min(1.f, (std::sin(seconds * speed) + 1) * 0.5f + 0.5f);
}

void KettleCloudStatusDisplay::start() {
    if (_instance != nullptr && _instance != this) {
        scene().destroy(gameObject());
        return;
    }
    _instance = this;
    if (cloud) {
        starts_ = {cloud->GameDataSaveStart.subscribe([this] { Show("SAVE"); }),
                   cloud->GameDataLoadStart.subscribe([this] { Show("LOAD"); }),
                   cloud->GameDataDeleteStart.subscribe([this] { Show("DELETE"); })};
        finishes_ = {cloud->GameDataSaveFinish.subscribe([this](bool) { Hide(); }),
                     cloud->GameDataLoadFinish.subscribe([this](bool) { Hide(); }),
                     cloud->GameDataDeleteFinish.subscribe([this](bool) { Hide(); })};
    }
    Hide();
}

// A duplicate leaves here at once, having neither subscribed nor requested a rate. The indices
// follow the order of the lists filled in start().
void KettleCloudStatusDisplay::onDestroy() {
    if (_instance != this) return;
    _instance = nullptr;
    if (cloud && starts_.size() == 3) {
        cloud->GameDataSaveStart.unsubscribe(starts_[0]);
        cloud->GameDataLoadStart.unsubscribe(starts_[1]);
        cloud->GameDataDeleteStart.unsubscribe(starts_[2]);
        cloud->GameDataSaveFinish.unsubscribe(finishes_[0]);
        cloud->GameDataLoadFinish.unsubscribe(finishes_[1]);
        cloud->GameDataDeleteFinish.unsubscribe(finishes_[2]);
    }
    if (rateHeld_) FramerateManager::instance().low();
    rateHeld_ = false;
}

void KettleCloudStatusDisplay::setOpacity(float alpha) {
    for (Renderer* r : canvasGroup) r->color.a = alpha;
}

// rateHeld_ limits the badge to one request: two Show calls followed by one Hide still leave the
// governor's count balanced.
void KettleCloudStatusDisplay::Show(const std::string& label) {
    _active = true;
    setOpacity(1);
    if (text) text->text = label;
    if (icon) icon->transform().localRotation = 0;
    // It turns: frames have to come while it does.
    if (!rateHeld_) FramerateManager::instance().high();
    rateHeld_ = true;
}

void KettleCloudStatusDisplay::Hide() {
    _active = false;
    setOpacity(0);
    if (rateHeld_) FramerateManager::instance().low();
    rateHeld_ = false;
}

// time_ advances only while the badge is active and is not reset by Show, so the blink resumes at
// its old phase while the rotation restarts from zero.
void KettleCloudStatusDisplay::update(float dt) {
    if (!_active) return;
    time_ += dt;
    if (icon == nullptr) return;
    icon->transform().localRotation -= rotationSpeed * dt;  // clockwise
    const float alpha = blinkAlpha(time_, blinkSpeed);
    if (auto* sprite = icon->get<SpriteRenderer>()) sprite->color = Color::white().withAlpha(alpha);
    for (auto& child : icon->children())
        if (auto* sprite = child->get<SpriteRenderer>()) sprite->color = Color::white().withAlpha(alpha);
}

}  // namespace askew
