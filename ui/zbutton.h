#pragma once
// A sprite-and-label button driven by touches: up, down, disabled, half-disabled, hidden
// and locked looks, an action list, and a drag-through mode in which one finger sliding
// across a row of buttons presses each of them once.

#include <functional>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/math.h"
#include "platform/renderers.h"
#include "platform/tween.h"
#include "ui/touchable_object.h"

namespace askew {

using ButtonCallback = std::function<void()>;

class ZButton : public Component, public TouchHandler {
  public:
    // Scene wiring; when left empty the button finds them on its object or its children.
    SpriteRenderer* bg = nullptr;
    TextRenderer* text = nullptr;
    std::vector<TextRenderer*> additionalText;
    BoxCollider* collider = nullptr;

    Color bgUp = Color::black();
    Color textUp = Color::white();
    Color bgDown{0.5f, 0.5f, 0.5f, 1};
    Color textDown = Color::white();
    Color textDownDarkMode = Color::white();
    bool useTextDownDarkMode = false;

    float alpha = 1;
    float BG_DisableAlpha = 0.5f;
    float Text_DisableAlpha = 0.03f;
    float BG_HalfDisableAlpha = 0.8f;
    float Text_HalfDisableAlpha = 0.24f;

    bool DragOnOff = false;
    bool DoOnRelease = false;
    bool lockColor = false;
    bool dynamicColliderResizeToText = false;
    Vec2 colliderSizeIncrease;
    Vec2 minColliderSize;  // the collider never shrinks below this (a finger's reach)
    bool LockableButton = false;
    bool Locked = false;
    bool Disabled = false;

    // Resource paths ("Sounds/clackHard"); empty for silence.
    std::string buttonDownSound;
    float buttonDownVolume = 1;
    std::string buttonUpSound;
    float buttonUpVolume = 1;

    std::vector<ButtonCallback> ButtonAction;
    std::string originalText;

    ~ZButton() override;
    void start() override;
    void onDisable() override;

    // Touch input (through the TouchableObject the button adds to its object).
    void OnTouchDown(int finger, float x, float y) override;
    void OnTouchDrag(int finger, float x, float y) override;
    void OnTouchUp(int finger) override;
    void OnTouchEnter(int finger) override;
    void OnTouchExit(int finger) override;

    void SetAction(ButtonCallback action);
    void AddAction(ButtonCallback action);
    void ClearAction();

    // Sets the label; it also becomes the text the enable/disable looks restore.
    void SetText(const std::string& label);
    // Fits the label inside width x height world units, shrinking its font when needed.
    void SetTextSize(float width, float height);
    // Fits the collider to the label when dynamicColliderResizeToText is set.
    void UpdateCollider();
    void SetCollider(Vec2 size);
    // Grows the collider to at least `size` either way, now and whenever it is resized.
    void SetMinimumTouchSize(Vec2 size);
    void EnableCollider(bool on);

    void SetButtonUpState();
    void SetButtonDownState();
    void SetEnabled();
    void SetDisabled();
    void SetHalfDisabled();
    void SetLockedState(bool locked);
    void SetHidden(bool hidden);
    void LockColor(bool lock) { lockColor = lock; }
    bool isHidden() const { return bg != nullptr && !bg->enabled(); }

    // The house look: a backing of `ink` mixed into `ground` and the label in `ink`; the
    // alphas of the current look (disabled, hidden by a fade) stay.
    void SetInk(Color ink, Color ground);
    // Fades both colours; the next look change cancels the fade.
    void TweenColors(Color bgTo, Color textTo, float seconds, Ease curve = Ease::Linear);

    // The drag-through state shared by every button.
    static bool AnyButtonDown();
    static ZButton* LastButton();
    static const std::vector<ZButton*>& AlreadyDraggedThrough();

  private:
    void wake();
    void press();
    void runActions();
    void cancelColorTweens();
    void applyColors(Color bgColor, Color textColor, float bgAlpha, float textAlpha);
    void playSound(const std::string& path, float volume);

    bool woken_ = false;
    float baseFontSize_ = 0;
    std::vector<TweenId> colorTweens_;
};

// A button of the house style: a rounded backing with a centred label and a collider of
// the same size, children of a new object under `parent`.
ZButton& makeZButton(Scene& scene, const std::string& name, GameObject* parent, Vec2 size,
                     const std::string& label, float fontSize = 0.26f, int sortingOrder = 30);

}  // namespace askew
