/*
 * Turns touches on a button into looks, sounds and callbacks. The touch handlers decide whether a
 * finger counts, press() applies the look and sound, and the actions run on press or on release
 * depending on DoOnRelease. The up, down and disabled looks all go through applyColors(), which
 * drops a running fade first. One drag record is shared by all buttons: a touch down opens it,
 * entering further buttons extends it, and the up closes it. Setup is lazy: wake() runs once, from
 * start() or from whichever method needs the parts earlier.
 */
#include "ui/zbutton.h"

#include <algorithm>

#include "platform/scene.h"

namespace askew {
namespace {

// The pointers are not owned, so a button must take itself out of this record when it is
// destroyed.
struct DragState {
    bool anyButtonDown = false;
    ZButton* last = nullptr;
    ZButton* origin = nullptr;  // the button the drag began on; it receives the finger's up
    std::vector<ZButton*> already;

    // Leaves `already` filled, so the list can still be read after the drag; the next drag clears
    // it.
    void end() {
        anyButtonDown = false;
        origin = nullptr;
        last = nullptr;
    }
};

DragState& drag() {
    static DragState state;
    return state;
}

bool contains(const std::vector<ZButton*>& list, const ZButton* b) {
    return std::find(list.begin(), list.end(), b) != list.end();
}

}  // namespace

bool ZButton::AnyButtonDown() {
    return drag().anyButtonDown;
}
ZButton* ZButton::LastButton() {
    return drag().last;
}
const std::vector<ZButton*>& ZButton::AlreadyDraggedThrough() {
    return drag().already;
}

ZButton::~ZButton() {
    DragState& d = drag();
    std::erase(d.already, this);
    if (d.last == this) d.last = nullptr;
    if (d.origin == this) d.end();
}

void ZButton::start() {
    wake();
}

// The woken_ test keeps a button that was never set up from being woken here, since applying a
// look calls wake().
void ZButton::onDisable() {
    // The finger's up goes to the button the drag began on; switched off, it never arrives.
    if (drag().origin == this) drag().end();
    // A button whose press hid it (a mode button hides the menu) comes back up, not pressed.
    if (woken_ && !(LockableButton && Locked)) SetButtonUpState();
}

// The flag is set before the work because SetCollider() and the look calls below call wake()
// again.
void ZButton::wake() {
    if (woken_) return;
    woken_ = true;
    GameObject& obj = gameObject();
    obj.add<TouchableObject>(this);
    if (bg == nullptr) bg = obj.get<SpriteRenderer>();
    if (bg == nullptr) bg = obj.getInChildren<SpriteRenderer>();
    if (text == nullptr) text = obj.getInChildren<TextRenderer>();
    if (collider == nullptr) collider = obj.get<BoxCollider>();
    if (collider == nullptr) {
        // Only a collider made here takes the backing's size: a 2 x 1 backing with an increase of
        // 0.2 x 0.1 gives 2.2 x 1.1, or more if minColliderSize is larger.
        collider = &obj.add<BoxCollider>();
        SetCollider((bg ? bg->size : Vec2{1, 1}) + colliderSizeIncrease);
    }
    if (text) baseFontSize_ = text->fontSize;
    UpdateCollider();
    if (text) originalText = text->text;
    SetButtonUpState();
}

void ZButton::OnTouchDown(int finger, float, float) {
    if (finger != 0 || Disabled) return;
    wake();
    DragState& d = drag();
    // A press while another drag is open still acts, but does not join or restart that drag.
    if (DragOnOff && !d.anyButtonDown) {
        d.already.clear();
        d.last = nullptr;
        d.already.push_back(this);
        d.anyButtonDown = true;
        d.origin = this;
    }
    press();
}

void ZButton::OnTouchDrag(int, float, float) {}

// The button the drag began on is already in the list, so sliding back to it does not press it
// again. Sliding A, B, C presses each once and leaves `last` at C.
void ZButton::OnTouchEnter(int finger) {
    DragState& d = drag();
    if (finger != 0 || !DragOnOff || !d.anyButtonDown || Disabled || contains(d.already, this))
        return;
    wake();
    press();
    d.already.push_back(this);
    d.last = this;
}

// Leaving restores the look but runs no release action; a lockable button keeps the look its press
// gave it.
void ZButton::OnTouchExit(int finger) {
    DragState& d = drag();
    if (finger != 0 || !DragOnOff || !d.anyButtonDown || LockableButton || Disabled) return;
    SetButtonUpState();
}

void ZButton::OnTouchUp(int finger) {
    if (finger != 0) return;
    // A disabled button keeps its look and never acts, even when released.
    if (!Disabled) {
        if (!LockableButton) SetButtonUpState();
        playSound(buttonUpSound, buttonUpVolume);
        if (DoOnRelease) runActions();
    }
    // Outside the Disabled check, so a button disabled in mid-drag still closes the drag.
    DragState& d = drag();
    if (DragOnOff && d.anyButtonDown) {
        ZButton* last = d.last;
        // The drag is ended before the up is passed on, so the last button's own OnTouchUp finds
        // no open drag and forwards nothing.
        d.end();
        if (last != nullptr && last != this) last->OnTouchUp(0);
    }
}

// Locked flips before the actions run, so they see the new state.
void ZButton::press() {
    if (LockableButton) {
        Locked = !Locked;
        if (Locked) {
            SetButtonDownState();
        } else {
            SetButtonUpState();
        }
    } else {
        SetButtonDownState();
    }
    playSound(buttonDownSound, buttonDownVolume);
    if (!DoOnRelease) runActions();
}

void ZButton::runActions() {
    // A copy: an action may replace the list while it runs.
    std::vector<ButtonCallback> actions = ButtonAction;
    for (auto& a : actions) {
        // Calling an empty std::function throws, and the public list may hold one.
        if (a) a();
    }
}

// An empty callback just clears the list.
void ZButton::SetAction(ButtonCallback action) {
    ButtonAction.clear();
    if (action) ButtonAction.push_back(std::move(action));
}

void ZButton::AddAction(ButtonCallback action) {
    if (action) ButtonAction.push_back(std::move(action));
}

void ZButton::ClearAction() {
    ButtonAction.clear();
}

void ZButton::SetText(const std::string& label) {
    // Must come first: the initial wake() copies the renderer's text into originalText and would
    // overwrite the new label.
    wake();
    originalText = label;
    if (text == nullptr) return;
    text->text = label;
    UpdateCollider();
}

void ZButton::SetTextSize(float width, float height) {
    wake();
    if (text == nullptr || width <= 0 || height <= 0) return;
    text->width = 0;
    // Measuring starts from the base font size, so repeated calls do not shrink the label further
    // each time.
    text->fontSize = baseFontSize_;
    Vec2 m = text->measure();
    // Starting at 1 means the font never grows. A label measuring 4 x 0.5 in a 2 x 0.4 box gives
    // ratios 0.5 and 0.8; the smaller wins, so a base size of 0.26 becomes 0.13.
    float scale = 1;
    if (m.x > width) scale = std::min(scale, width / m.x);
    if (m.y > height) scale = std::min(scale, height / m.y);
    text->fontSize = baseFontSize_ * scale;
    UpdateCollider();
}

void ZButton::UpdateCollider() {
    if (!dynamicColliderResizeToText || text == nullptr || collider == nullptr) return;
    Vec2 m = text->measure();
    Vec2 s = text->transform().localScale;
    SetCollider(Vec2{m.x * s.x, m.y * s.y} + colliderSizeIncrease);
}

// Each axis is held to its minimum separately: 1 x 0.3 with a minimum of 0.5 x 0.5 becomes 1 x
// 0.5.
void ZButton::SetCollider(Vec2 size) {
    wake();
    if (collider)
        collider->size = {std::max(size.x, minColliderSize.x), std::max(size.y, minColliderSize.y)};
}

void ZButton::SetMinimumTouchSize(Vec2 size) {
    minColliderSize = size;
    // Does not wake the button; if there is no collider yet, wake() applies the stored minimum
    // when it makes one.
    BoxCollider* c = collider ? collider : gameObject().get<BoxCollider>();
    if (c) c->size = {std::max(c->size.x, size.x), std::max(c->size.y, size.y)};
}

void ZButton::EnableCollider(bool on) {
    wake();
    if (collider) collider->setEnabled(on);
}

void ZButton::cancelColorTweens() {
    for (TweenId id : colorTweens_) scene().tweens().cancel(id);
    colorTweens_.clear();
}

// The alphas passed in replace those of the colours. Fades are cancelled even when lockColor then
// stops the repaint.
void ZButton::applyColors(Color bgColor, Color textColor, float bgAlpha, float textAlpha) {
    wake();
    cancelColorTweens();
    if (lockColor) return;
    if (bg) bg->color = bgColor.withAlpha(bgAlpha);
    if (text) text->color = textColor.withAlpha(textAlpha);
}

void ZButton::TweenColors(Color bgTo, Color textTo, float seconds, Ease curve) {
    wake();
    cancelColorTweens();
    if (lockColor) return;
    if (bg) colorTweens_.push_back(tweenColor(*bg, bgTo, seconds, curve));
    if (text) colorTweens_.push_back(tweenColor(*text, textTo, seconds, curve));
}

// Before setup, with bg and text unset, this only stores the colours, and wake() paints them. With
// ground 0 and ink 1 in a channel, the up backing is 0.12 and the down backing 0.3.
void ZButton::SetInk(Color ink, Color ground) {
    bgUp = lerp(ground, ink, 0.12f);
    bgDown = lerp(ground, ink, 0.3f);
    textUp = ink;
    textDown = ink;
    if (lockColor) return;
    if (bg) bg->color = (Locked ? bgDown : bgUp).withAlpha(bg->color.a);
    if (text) text->color = ink.withAlpha(text->color.a);
}

void ZButton::SetButtonUpState() {
    applyColors(bgUp, textUp, alpha, alpha);
}

void ZButton::SetButtonDownState() {
    applyColors(bgDown, useTextDownDarkMode ? textDownDarkMode : textDown, alpha, alpha);
}

void ZButton::SetEnabled() {
    wake();
    Disabled = false;
    if (text) text->text = originalText;
    applyColors(bgUp, textUp, alpha, alpha);
}

void ZButton::SetDisabled() {
    wake();
    Disabled = true;
    if (text) text->text = originalText;
    applyColors(bgUp, textUp, BG_DisableAlpha, Text_DisableAlpha);
}

// Blocks touches exactly as SetDisabled() does; only the alphas differ.
void ZButton::SetHalfDisabled() {
    wake();
    Disabled = true;
    if (text) text->text = originalText;
    applyColors(bgUp, textUp, BG_HalfDisableAlpha, Text_HalfDisableAlpha);
}

// Sets the state from code, without the sound or actions of a press.
void ZButton::SetLockedState(bool locked) {
    Locked = locked;
    if (locked) {
        SetButtonDownState();
    } else {
        SetButtonUpState();
    }
}

void ZButton::SetHidden(bool hidden) {
    wake();
    if (bg) bg->setEnabled(!hidden);
    if (text) text->setEnabled(!hidden);
    for (TextRenderer* t : additionalText) {
        if (t) t->setEnabled(!hidden);
    }
    if (collider) collider->setEnabled(!hidden);
    Disabled = hidden;
}

void ZButton::playSound(const std::string& path, float volume) {
    if (!path.empty()) scene().audio().play(path, 1, volume);
}

ZButton& makeZButton(Scene& scene, const std::string& name, GameObject* parent, Vec2 size,
                     const std::string& label, float fontSize, int sortingOrder) {
    GameObject& obj = scene.create(name, parent);
    auto& back = obj.add<SpriteRenderer>();
    back.shape = Shape::RoundedRectangle;
    back.size = size;
    back.cornerRadius = std::min(size.x, size.y) * 0.25f;
    back.sortingOrder = sortingOrder;
    obj.add<BoxCollider>().size = size;
    GameObject& labelObj = scene.create("label", &obj);
    auto& t = labelObj.add<TextRenderer>();
    t.text = label;
    t.fontSize = fontSize;
    t.sortingOrder = sortingOrder + 1;
    auto& button = obj.add<ZButton>();
    button.bg = &back;
    button.text = &t;
    return button;
}

}  // namespace askew
