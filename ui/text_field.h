#pragma once
// A one-line text entry: a tap gives it the keyboard, typed text is added, Backspace takes
// the last character back, Tab and Return are handed to the owner. A secret field shows a
// dot per character and never hands its text to anything but its owner.

#include <cstddef>
#include <functional>
#include <string>

#include "platform/component.h"
#include "platform/renderers.h"

namespace askew {

class TextField : public Component {
  public:
    TextRenderer* shown = nullptr;  // the field's text (or its placeholder)
    std::string placeholder;
    bool secret = false;
    std::size_t maxCharacters = 64;
    Color ink = Color::white();

    std::function<void()> onFocus;   // a tap is taking the keyboard (called just before)
    std::function<void()> onTab;     // Tab: on to the next field
    std::function<void()> onSubmit;  // Return

    const std::string& value() const { return value_; }
    void setValue(std::string v);
    bool focused() const { return focused_; }
    void focus();
    void blur();

    void start() override { render(); }
    void onTouchDown(const TouchEvent& e) override;
    void update(float dt) override;
    void onDisable() override { blur(); }

  private:
    void render();

    std::string value_;
    bool focused_ = false;
    float blink_ = 0;
};

// Code points in a UTF-8 text (bytes that do not start one are not counted).
std::size_t utf8Length(const std::string& text);

}  // namespace askew
