#include "shell/screens/screen_layout.h"

#include <algorithm>

#include "shell/game_scene.h"

namespace askew {

using namespace layout;

namespace {
constexpr float kTallSpread = 0.3f;
}  // namespace

ScreenFrame frameFor(Vec2 pixels) {
    ScreenFrame f;
    const float height = kViewTop - kViewBottom;
    f.centre = {0, (kViewTop + kViewBottom) / 2};
    float aspect = (pixels.x > 0 && pixels.y > 0) ? pixels.x / pixels.y : kViewWidth / height;
    // Narrower than the column: give up the side margins first, down to the board's own.
    float width = std::clamp(aspect * height, kMinViewWidth, kViewWidth);
    f.worldSize = {width, height};
    if (aspect * height >= width) {
        f.visible = {aspect * height, height};
    } else {
        f.visible = {width, width / aspect};
    }
    return f;
}

void SceneLayout::update(float) {
    if (scene().screenSize() != laidOutFor_) apply();
}

void SceneLayout::apply() {
    laidOutFor_ = scene().screenSize();
    ScreenFrame f = frameFor(laidOutFor_);
    if (camera) {
        camera->worldSize = f.worldSize;
        camera->transform().localPosition = f.centre;
    }
    // Part of a tall window's spare height goes above the title and below the strip, so they
    // sit nearer the edges the thumbs and eyes reach first.
    const float spread = std::max(0.f, f.visible.y - (kViewTop - kViewBottom)) * kTallSpread;
    if (titleRow) titleRow->transform().localPosition.y = spread;
    if (strip.strip) strip.strip->transform().localPosition.y = kControlsBelow - spread;
    fitControlStrip(strip, f.visible.x);
    fitPieceRows(pieceRows, f.top(), f.bottom(), f.visible.x);
    if (notifier) fitAchievementNotifier(*notifier, f.top());
    if (mainMenu) fitMainMenuStrip(*mainMenu, f.visible.x);
}

}  // namespace askew
