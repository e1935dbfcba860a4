#include "shell/screens/control_strip.h"

#include "shell/button_slider.h"
#include "shell/game_scene.h"
#include "shell/widgets.h"

namespace askew {

using namespace layout;

namespace {

constexpr float kFont = 0.24f;
constexpr float kHeight = 0.5f;
// In freeplay the undo backdrop sits further right (the label grows), so undo travels a
// little further to leave the window.
constexpr float kUndoBackdropX = 0.15f;
constexpr float kUndoBackdropWideX = 0.22f;

}  // namespace

ControlStripView buildControlStrip(SceneBuilder& b, GameObject& boardRoot,
                                   std::function<void()> openMenu) {
    const ColorPalette::Palette& pal = b.pal;
    ControlStripView v;
    GameObject& stripObj = b.object(&boardRoot, "buttonSlider", {0, kControlsBelow});
    b.collider(stripObj, {kViewWidth, 0.6f}, 5);
    auto& strip = stripObj.add<ButtonSlider>();
    v.strip = &strip;
    GameObject& hint = b.object(&stripObj, "stripHint", {0, 0});
    TextRenderer& hintText = b.text(hint, "• • •", 0.3f, pal.textColor, 4);
    hint.tag = paletteTag::Text;
    hintText.color.a = 0;
    strip.fadeOutText.push_back(&hintText);

    // Undo at the board's left edge, the menu button at its right edge. The undo backdrop
    // rides on the button, so hiding the control (versus) hides both; the board stretches it
    // by x-scale per mode.
    constexpr float kUndoW = 1.8f;
    constexpr float kBackdropW = 4.0f;
    constexpr float kBackdropScale = 0.465f;
    const float undoX = -kBoardHalf + kBackdropW * kBackdropScale / 2 - kUndoBackdropX;
    GameObject& undo = b.object(&stripObj, "undoButton", {undoX, 0});
    v.undoText = &b.text(undo, "• undo (∞)", kFont, pal.textColor, 4);
    undo.tag = paletteTag::Text;
    GameObject& backdrop = b.object(&undo, "undoBackdrop", {kUndoBackdropX, 0});
    backdrop.transform().localScale = {kBackdropScale, 1};
    backdrop.tag = paletteTag::Text;
    b.sprite(backdrop, {kBackdropW, kHeight}, pal.textColor.withAlpha(0.10f), 3,
             Shape::RoundedRectangle, 0.12f);
    b.touchArea(undo, {kUndoW, kHeight}, 5);
    undo.add<ActionButton>().onPress = [&boardRoot] { boardRoot.send("undo"); };
    v.undoButton = &undo;
    v.undoBackdrop = &backdrop;

    const float menuW = b.widthFor({"• menu"}, kFont, 1.5f);
    ZButton& menu = b.zbutton(&stripObj, "menuButton", {kBoardHalf - menuW / 2, 0}, "• menu",
                              kFont, {menuW, kHeight}, 4, pal.textColor, pal.cameraBg,
                              std::move(openMenu));
    v.menuButton = &menu.gameObject();
    v.menuButton->tag = paletteTag::Text;

    SlidableButton undoSlide;
    undoSlide.button = &undo;
    undoSlide.altCheck = &backdrop;
    undoSlide.normalCheckPos = kUndoBackdropX;
    undoSlide.altCheckPos = kUndoBackdropWideX;
    SlidableButton menuSlide;
    menuSlide.button = v.menuButton;
    strip.slidableButtons = {undoSlide, menuSlide};
    fitControlStrip(v, kViewWidth, -kViewWidth / 2, kViewWidth / 2);
    return v;
}

void fitControlStrip(const ControlStripView& v, float reach, float windowLeft, float windowRight) {
    if (v.strip == nullptr || v.strip->slidableButtons.size() != 2) return;
    BoxCollider* own = v.strip->gameObject().get<BoxCollider>();
    if (own) own->size.x = reach;
    // Far enough that the widest button, backdrop and all, clears the edge.
    const float clear = kBoardHalf + 0.5f;
    SlidableButton& undo = v.strip->slidableButtons[0];
    SlidableButton& menu = v.strip->slidableButtons[1];
    undo.closePos = windowLeft - clear;
    undo.altClosePos = windowLeft - clear - 0.1f;
    menu.closePos = windowRight + clear;
    v.strip->refitHidden();
}

}  // namespace askew
