#pragma once
// A headless scene with a portrait camera (540 x 960 pixels, 5.625 x 10 world units) and
// helpers to capture log lines and build buttons.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/log.h"
#include "tests/support/log_capture.h"
#include "ui/zbutton.h"

namespace askew {

using testing::LogCapture;

class UiScene : public ::testing::Test {
  protected:
    explicit UiScene(Vec2 screen = {540, 960}) : h(options(screen)) {
        GameObject& c = h.scene().create("Main Camera");
        c.tag = "MainCamera";
        camera = &c.add<Camera>();
    }
    static HeadlessOptions options(Vec2 screen) {
        HeadlessOptions o;
        o.screen = screen;
        return o;
    }
    // A button at `pos` that counts how often its actions ran.
    ZButton& button(const std::string& name, Vec2 pos, int* presses, Vec2 size = {1, 0.6f}) {
        ZButton& b = makeZButton(h.scene(), name, nullptr, size, name);
        b.transform().localPosition = pos;
        if (presses) b.SetAction([presses] { ++*presses; });
        return b;
    }
    Scene& scene() { return h.scene(); }

    HeadlessHarness h;
    Camera* camera = nullptr;
};

}  // namespace askew
