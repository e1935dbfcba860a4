#include "ui/text_field.h"

#include "platform/scene.h"

namespace askew {
namespace {

bool continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Typed text without control characters (a pasted line break, a stray escape).
std::string printable(const std::string& typed) {
    std::string out;
    for (unsigned char c : typed)
        if (c >= 0x20 && c != 0x7F) out += static_cast<char>(c);
    return out;
}

}  // namespace

std::size_t utf8Length(const std::string& text) {
    std::size_t n = 0;
    for (unsigned char c : text)
        if (!continuation(c)) ++n;
    return n;
}

void TextField::setValue(std::string v) {
    value_ = std::move(v);
    render();
}

void TextField::focus() {
    if (focused_) return;
    focused_ = true;
    blink_ = 0;
    scene().device().setTextInput(true, secret);
    render();
}

void TextField::blur() {
    if (!focused_) return;
    focused_ = false;
    scene().device().setTextInput(false, secret);
    render();
}

void TextField::onTouchDown(const TouchEvent&) {
    if (focused_) {
        // The player may have put the on-screen keyboard away: a tap brings it back.
        scene().device().setTextInput(true, secret);
        return;
    }
    // The owner first, so a field it blurs gives up the keyboard before this one asks for it.
    if (onFocus) onFocus();
    focus();
}

void TextField::update(float dt) {
    if (!focused_) return;
    const Input& in = scene().input();
    bool changed = false;
    for (const KeyPress& p : in.keyPresses()) {
        if (p.key == KeyBackspace && !value_.empty()) {
            while (!value_.empty() && continuation(static_cast<unsigned char>(value_.back())))
                value_.pop_back();
            if (!value_.empty()) value_.pop_back();
            changed = true;
        }
    }
    for (unsigned char c : printable(in.typedText())) {
        if (!continuation(c) && utf8Length(value_) >= maxCharacters) break;
        value_ += static_cast<char>(c);
        changed = true;
    }
    // A character cut short by the limit would leave half a code point behind.
    while (!value_.empty() && continuation(static_cast<unsigned char>(value_.back())) &&
           utf8Length(value_) > maxCharacters)
        value_.pop_back();
    const float before = blink_;
    blink_ += dt;
    if (changed || static_cast<int>(before * 2) != static_cast<int>(blink_ * 2)) render();
    if (in.keyDown(KeyTab) && onTab) onTab();
    if (in.keyDown(KeyReturn) && onSubmit) onSubmit();
}

void TextField::render() {
    if (shown == nullptr) return;
    std::string text;
    if (secret) {
        for (std::size_t i = utf8Length(value_); i > 0; --i) text += "\u2022";
    } else {
        text = value_;
    }
    const bool caret = focused_ && static_cast<int>(blink_ * 2) % 2 == 0;
    if (text.empty() && !focused_) {
        shown->text = placeholder;
        shown->color = ink.withAlpha(0.45f);
        return;
    }
    // The caret blinks in a space of its own, so the text does not shift as it goes.
    shown->text = text + (!focused_ ? "" : caret ? "|" : " ");
    shown->color = ink;
}

}  // namespace askew
