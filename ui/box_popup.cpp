/*
 * Runs the message box as a chain of tweens in which each step starts the next. Open leads through
 * measureAndGrow and growLines to placeButtons, and Close through shrinkBacking to parked. Only
 * the current tween's id is kept, so Open and Close can each cut off a chain that is still
 * running. The high frame rate is held from the start of a chain to its end. makeBoxPopUp builds
 * the objects and wires them up; the steps check each part for null, so a box with fewer parts
 * still runs.
 */
#include "ui/box_popup.h"

#include "platform/scene.h"
#include "ui/framerate_manager.h"
#include "ui/kettle_back_handler.h"
#include "ui/screen_shape.h"

namespace askew {
namespace {

// Gives buttons without an action, and those of a closing box, something callable that does
// nothing.
const ButtonCallback kNothing = [] {};

}  // namespace

// Does nothing if onDestroy has already given the frame rate back.
BoxPopUpController::~BoxPopUpController() {
    endAnimation();
}

// The tween callbacks hold a plain this pointer, so the running one is cancelled before the
// component goes.
void BoxPopUpController::onDestroy() {
    cancelRunning();
    endAnimation();
}

FramerateManager& BoxPopUpController::governor() const {
    return framerate ? *framerate : FramerateManager::instance();
}

// The flag pairs high with low: a box closed while still opening asks for the high rate once and
// gives it back once, in parked.
void BoxPopUpController::beginAnimation() {
    if (animating_) return;  // a restarted animation keeps the request it already holds
    animating_ = true;
    governor().high();
}

void BoxPopUpController::endAnimation() {
    if (!animating_) return;
    animating_ = false;
    governor().low();
}

void BoxPopUpController::cancelRunning() {
    if (tweenId != kNoTween) scene().tweens().cancel(tweenId);
    tweenId = kNoTween;
}

// Overwrites the id that cancelRunning uses, so the tween before it must have finished or been
// cancelled, or it could no longer be stopped from here.
TweenId BoxPopUpController::run(Tween tween) {
    tweenId = scene().tweens().start(std::move(tween).withOwner(this));
    return tweenId;
}

// Without a camera it assumes a 9:16 screen 10 units high.
Vec2 BoxPopUpController::screenSize() const {
    const Camera* cam = camera ? camera : scene().mainCamera();
    return cam ? cam->visibleSize() : Vec2{5.625f, 10.f};
}

float BoxPopUpController::PercentageWidthForPlatform(bool forContent) const {
    return Platform::PercentageWidthForPlatform(forContent, scene());
}

void BoxPopUpController::SetButtonColor(Color colour) {
    for (ZButton* b : {button1, button2}) {
        if (b == nullptr) continue;
        b->bgUp = colour;
        // A hidden button is not repainted now; placeButtons puts it in its up state when it is
        // shown, and the new colour appears then.
        if (!b->isHidden() && !b->Disabled) b->SetButtonUpState();
    }
}

// Calling this on an open box restarts it with the new texts and actions. The actions are handed
// to the buttons as they are, so closing the box is up to the action.
void BoxPopUpController::Open(const std::string& titleText, const std::string& contentText,
                              const std::string& button1Text, ButtonCallback button1Action,
                              const std::string& button2Text, ButtonCallback button2Action,
                              float closeDelay) {
    cancelRunning();
    beginAnimation();
    isOpen = true;
    titleText_ = titleText;
    contentText_ = contentText;
    closeDelay_ = closeDelay;

    shown_.clear();
    // Holds references to the parameters of Open, so it must not outlive this call.
    struct Wiring {
        ZButton* button;
        const std::string& label;
        ButtonCallback& action;
    };
    for (const Wiring& w : {Wiring{button1, button1Text, button1Action},
                            Wiring{button2, button2Text, button2Action}}) {
        if (w.button == nullptr) continue;
        w.button->SetText(w.label);
        w.button->SetAction(w.action ? w.action : kNothing);
        w.button->SetHidden(true);
        // An empty label leaves the button out. If only the second has a label, it is laid out as
        // the single button.
        if (!w.label.empty()) shown_.push_back(w.button);
    }

    // Parked below the screen: on a screen 10 units high, y is -(5 + 100) = -105.
    if (box) box->transform().localPosition = {0, -(screenSize().y / 2 + kParkDistance)};
    if (alphaBackground) {
        alphaBackground->gameObject().setActive(true);
        alphaBackground->color.a = 0;
    }
    // Closing stays off until the delay set in placeButtons has run out.
    if (closeButton) closeButton->SetAction(kNothing);
    closeEnabled_ = false;
    if (title) title->text.clear();
    if (content) content->text.clear();
    if (contentCollider) contentCollider->setEnabled(false);

    // One entry on the back stack per opening, even if Open is called again before Close. The
    // entry can outlive the box, so the weak pointer is tested before closeEnabled_ is read
    // through this.
    if (!pushedBack_ && KettleBackHandler::backHandlerInstance) {
        std::weak_ptr<int> alive = alive_;
        KettleBackHandler::backHandlerInstance->PushToBackStack([this, alive] {
            if (!alive.expired() && closeEnabled_) Close();
        });
        pushedBack_ = true;
    }

    // Texts are measured once the new labels are in place.
    run(Tween::timer(0).completed([this] { measureAndGrow(); }));
}

// Works out the final layout from the measured texts, sets the growing parts to zero size, then
// slides the box in while the backing unfolds.
void BoxPopUpController::measureAndGrow() {
    Vec2 screen = screenSize();
    float backingWidth = screen.x * PercentageWidthForPlatform(false);
    contentWidth_ = screen.x * PercentageWidthForPlatform(true);

    float h = 0;
    if (content) {
        // The width goes in before measuring because the text's height depends on where it wraps.
        // The text is then cleared again so that it does not show while the box is still growing.
        content->width = contentWidth_;
        content->text = contentText_;
        h = content->measure().y;
        content->text.clear();
    }
    contentHeight_ = h;
    // Content 2 units high puts the lines at 1.25 and -1.25.
    float lineY = h / 2 + kLineGap;

    if (title) {
        bool any = !titleText_.empty();
        title->text = titleText_;
        // The title needs its text now for the mask to be measured, so it is made transparent
        // instead and growLines reveals it.
        title->color = titleColor.withAlpha(0);
        title->setEnabled(any);
        title->transform().localPosition = {0, lineY};
        if (titleMask) {
            titleMask->setEnabled(any);
            titleMask->transform().localPosition = {0, lineY};
            Vec2 m = any ? title->measure() : Vec2{};
            // The extra 0.3 leaves a gap of 0.15 in the top line on either side of the title.
            titleMask->size = {m.x + 0.3f, m.y};
        }
    }
    if (topLine) {
        topLine->transform().localPosition = {0, lineY};
        topLine->size.x = 0;
    }
    if (bottomLine) {
        bottomLine->transform().localPosition = {0, -lineY};
        bottomLine->size.x = 0;
    }
    bool withButtons = !shown_.empty();
    // With content 2 high and buttons 0.7 high this is 3.8, or 3.1 without buttons. Moving the
    // centre down by half the button height, 0.35, keeps the top edge at 1.55 in both cases, so
    // the buttons only add room at the bottom.
    backingFinal_ = {backingWidth, h + 1.1f + (withButtons ? buttonHeight : 0)};
    if (backing) {
        backing->transform().localPosition = {0, withButtons ? -buttonHeight / 2 : 0};
        backing->size = {backingWidth, 0};
    }

    float fromY = box ? box->transform().localPosition.y : 0;
    run(Tween::value(0, 1, kOpenSeconds)
            .withEase(Ease::InCirc)
            .updated([this, fromY](float p) {
                if (box) box->transform().localPosition = {0, lerp(fromY, 0.f, p)};
                if (topLine) topLine->size.x = 0;
                if (bottomLine) bottomLine->size.x = 0;
                if (backing) backing->size = {backingFinal_.x, backingFinal_.y * p};
                if (alphaBackground) alphaBackground->color.a = alphaForBackground * p;
            })
            .completed([this] { growLines(); }));
}

// The box has arrived, so the title can show while the lines grow outwards from behind it.
void BoxPopUpController::growLines() {
    if (title) title->color = titleColor;
    run(Tween::value(0, 1, kOpenSeconds)
            .withEase(Ease::InCirc)
            .updated([this](float p) {
                if (topLine) topLine->size.x = contentWidth_ * p;
                if (bottomLine) bottomLine->size.x = contentWidth_ * p;
            })
            .completed([this] { placeButtons(); }));
}

void BoxPopUpController::placeButtons() {
    tweenId = kNoTween;
    if (content) content->text = contentText_;
    if (contentCollider) {
        contentCollider->size = {contentWidth_, contentHeight_};
        contentCollider->setEnabled(true);
    }
    // Continuing the example, (2 + 1 + 0.7) * -0.475 is about -1.76. The button then spans from
    // -1.41 to -2.11, between the bottom line at -1.25 and the backing's edge at -2.25.
    float y = (contentHeight_ + 1 + buttonHeight) * -0.475f;
    if (shown_.size() == 2) {
        // With a content width of 4 the buttons are centred on -1 and 1. Their colliders are 2
        // wide and meet in the middle, so the visible gap of 0.08 still takes taps.
        float w = contentWidth_ / 2;
        for (std::size_t i = 0; i < 2; ++i) {
            ZButton* b = shown_[i];
            float x = (i == 0 ? -1.f : 1.f) * w / 2;
            b->transform().localPosition = {x, y};
            // A hair of backing between the two keeps them apart on screen.
            if (b->bg) b->bg->size = {w - 0.08f, buttonHeight};
            b->SetCollider({w, buttonHeight});
            b->SetTextSize(contentWidth_ * 0.475f, buttonHeight);
        }
    } else if (shown_.size() == 1) {
        ZButton* b = shown_[0];
        b->transform().localPosition = {0, y};
        if (b->bg) b->bg->size = {contentWidth_, buttonHeight};
        b->SetCollider({contentWidth_, buttonHeight});
        b->SetTextSize(contentWidth_ * 0.95f, buttonHeight);
    }
    for (ZButton* b : shown_) {
        b->SetHidden(false);
        b->SetButtonUpState();
    }
    // Released before the delay below, which draws nothing that would need the high frame rate.
    endAnimation();

    // With two buttons the player has to choose one of them.
    if (shown_.size() < 2) {
        // The delay counts from the moment the box is complete. Its id is in tweenId, so Close or
        // another Open cancels it.
        run(Tween::timer(closeDelay_).completed([this] {
            tweenId = kNoTween;
            closeEnabled_ = true;
            if (closeButton) closeButton->SetAction([this] { Close(); });
        }));
    }
}

// May be called in the middle of opening: the sizes are read as they stand and shrink from there,
// without a jump.
void BoxPopUpController::Close() {
    cancelRunning();
    beginAnimation();
    isOpen = false;
    if (pushedBack_) {
        if (KettleBackHandler::backHandlerInstance)
            KettleBackHandler::backHandlerInstance->PopStack();
        // Cleared even when the handler is gone, so that the next Open pushes a new entry.
        pushedBack_ = false;
    }
    // Emptied at once, so a second tap during the closing animation does not run an action again.
    for (ZButton* b : {button1, button2, closeButton}) {
        if (b) b->SetAction(kNothing);
    }
    closeEnabled_ = false;
    for (ZButton* b : {button1, button2}) {
        if (b) b->SetHidden(true);
    }
    if (contentCollider) contentCollider->setEnabled(false);

    // One width serves both lines, as they are grown together.
    float lineWidth = topLine ? topLine->size.x : 0;
    run(Tween::value(0, 1, kCloseSeconds)
            .withEase(Ease::OutCirc)
            .started([this] {
                if (title) title->text.clear();
                if (content) content->text.clear();
            })
            .updated([this, lineWidth](float p) {
                if (topLine) topLine->size.x = lerp(lineWidth, 0.f, p);
                if (bottomLine) bottomLine->size.x = lerp(lineWidth, 0.f, p);
            })
            .completed([this] { shrinkBacking(); }));
}

// Reads size and dimming only now, after the lines have gone, and fades both from those values.
void BoxPopUpController::shrinkBacking() {
    Vec2 size = backing ? backing->size : Vec2{};
    float dim = alphaBackground ? alphaBackground->color.a : 0;
    run(Tween::value(0, 1, kCloseSeconds)
            .withEase(Ease::OutCirc)
            .updated([this, size, dim](float p) {
                if (backing) backing->size = {size.x, lerp(size.y, 0.f, p)};
                if (alphaBackground) alphaBackground->color.a = lerp(dim, 0.f, p);
            })
            .completed([this] { parked(); }));
}

void BoxPopUpController::parked() {
    tweenId = kNoTween;
    // Measured again, since the screen may have changed size while the box was open.
    if (box) box->transform().localPosition = {0, -(screenSize().y / 2 + kParkDistance)};
    // Faded out, the dim background must not swallow taps meant for what lies beneath.
    if (alphaBackground) alphaBackground->gameObject().setActive(false);
    endAnimation();
}

// The camera's position is read once, here; the box does not follow a camera that moves later.
BoxPopUpController& makeBoxPopUp(Scene& scene, const std::string& name, int order) {
    GameObject& root = scene.create(name);
    if (Camera* cam = scene.mainCamera())
        root.transform().localPosition = cam->transform().position();
    Vec2 screen = scene.mainCamera() ? scene.mainCamera()->visibleSize() : Vec2{5.625f, 10.f};
    const Color ink = Color::rgb(0xEE, 0xEE, 0xEE);
    const Color panel = Color::rgb(31, 34, 41);

    GameObject& dim = scene.create(name + "Dim", &root);
    auto& dimSprite = dim.add<SpriteRenderer>();
    // Oversized so it also covers letterbox bars and windows wider than the layout.
    dimSprite.size = screen * 3;
    dimSprite.color = Color::clear();
    dimSprite.sortingOrder = order;
    // Lets the dim background take the taps that close the box. It starts inactive, so it takes
    // none before the first Open.
    dim.add<BoxCollider>().size = dimSprite.size;
    auto& close = dim.add<ZButton>();
    close.bg = &dimSprite;
    close.lockColor = true;
    dim.setActive(false);

    GameObject& boxObj = scene.create(name + "Box", &root);
    boxObj.transform().localPosition = {0, -(screen.y / 2 + BoxPopUpController::kParkDistance)};

    auto sprite = [&](const std::string& part, Color c, int o,
                      Shape shape = Shape::Rectangle) -> SpriteRenderer& {
        GameObject& obj = scene.create(name + part, &boxObj);
        auto& s = obj.add<SpriteRenderer>();
        s.shape = shape;
        s.color = c;
        s.sortingOrder = o;
        return s;
    };
    // The parts stack upwards from order: dim background, backing +1, lines +2, mask +3, texts +4,
    // buttons +5. The mask has to lie above the line and below the title, in the panel's colour,
    // to cut the line without hiding the words.
    auto& back = sprite("Backing", panel, order + 1, Shape::RoundedRectangle);
    back.size = {0, 0};
    back.cornerRadius = 0.12f;
    auto& top = sprite("TopLine", ink.withAlpha(0.7f), order + 2);
    top.size = {0, 0.03f};
    auto& bottom = sprite("BottomLine", ink.withAlpha(0.7f), order + 2);
    bottom.size = {0, 0.03f};
    auto& mask = sprite("TitleMask", panel, order + 3);
    mask.size = {0, 0};

    GameObject& titleObj = scene.create(name + "Title", &boxObj);
    auto& titleText = titleObj.add<TextRenderer>();
    titleText.fontSize = 0.34f;
    titleText.sortingOrder = order + 4;

    GameObject& contentObj = scene.create(name + "Content", &boxObj);
    auto& contentText = contentObj.add<TextRenderer>();
    contentText.fontSize = 0.27f;
    contentText.color = ink;
    contentText.lineSpacing = 1.1f;
    contentText.sortingOrder = order + 4;
    auto& contentHit = contentObj.add<BoxCollider>();
    contentHit.sortingOrder = order + 4;
    // Has no size until placeButtons sets one and turns it on.
    contentHit.setEnabled(false);

    // The size is only a start; placeButtons sets the real one from the content width.
    auto& b1 = makeZButton(scene, name + "Button1", &boxObj, {2, 0.7f}, "", 0.28f, order + 5);
    auto& b2 = makeZButton(scene, name + "Button2", &boxObj, {2, 0.7f}, "", 0.28f, order + 5);
    for (ZButton* b : {&b1, &b2}) {
        b->bgUp = Color::rgb(97, 175, 239);
        b->textUp = Color::rgb(20, 24, 32);
        b->bgDown = Color::rgb(62, 118, 168);
        b->textDown = Color::white();
        b->buttonDownSound = "Sounds/clackHard";
        b->SetHidden(true);
    }

    auto& c = root.add<BoxPopUpController>();
    c.title = &titleText;
    c.content = &contentText;
    c.titleMask = &mask;
    c.topLine = &top;
    c.bottomLine = &bottom;
    c.backing = &back;
    c.alphaBackground = &dimSprite;
    c.button1 = &b1;
    c.button2 = &b2;
    c.closeButton = &close;
    c.contentCollider = &contentHit;
    c.box = &boxObj;
    c.titleColor = Color::rgb(229, 192, 123);
    c.buttonHeight = 0.7f;
    return c;
}

}  // namespace askew
