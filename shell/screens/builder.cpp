/*
 * Creates the objects of a screen and hangs sprites, texts, colliders and press actions on them,
 * reading the scene and the palette that the struct refers to. The small calls stack up: a button
 * is made of object, sprite, text and touchArea, and touchArea is a collider with a minimum size.
 * Text is measured with the scene's own fonts, so widthFor can be called first and its result
 * passed on as a button's size.
 */
#include "shell/screens/builder.h"

#include <algorithm>

#include "shell/game_scene.h"
#include "shell/widgets.h"

namespace askew {

GameObject& SceneBuilder::object(GameObject* parent, const std::string& name, Vec2 pos) {
    GameObject& o = scene.create(name, parent);
    o.transform().localPosition = pos;
    return o;
}

SpriteRenderer& SceneBuilder::sprite(GameObject& o, Vec2 size, Color c, int order, Shape shape,
                                     float radius) {
    return addSprite(o, size, c, order, shape, radius);
}

TextRenderer& SceneBuilder::text(GameObject& o, const std::string& t, float size, Color c,
                                 int order, Align align, float wrap, Font font) {
    return addText(o, t, size, c, order, align, wrap, font);
}

BoxCollider& SceneBuilder::collider(GameObject& o, Vec2 size, std::optional<int> order) {
    auto& c = o.add<BoxCollider>();
    c.size = size;
    c.sortingOrder = order;
    return c;
}

BoxCollider& SceneBuilder::touchArea(GameObject& o, Vec2 size, std::optional<int> order) {
    // Each axis is raised on its own, so a button that is wide enough but low gains height only.
    // The area can therefore reach past the drawn backdrop into a neighbour.
    return collider(o, {std::max(size.x, layout::kMinTouch), std::max(size.y, layout::kMinTouch)},
                    order);
}

float SceneBuilder::textWidth(const std::string& t, float fontSize) const {
    float ppu = scene.textScale();
    // Without a usable scale there is nothing to divide by; widthFor then falls back on the
    // padding or its minimum, whichever is larger.
    if (ppu <= 0) return 0;
    TextStyle style{Font::Text, fontSize * ppu, Align::Center, 1, 0};
    // Laid out at pixel size, then divided back into world units.
    return layoutText(parseRichText(t), style, scene.fonts()).width / ppu;
}

float SceneBuilder::widthFor(std::initializer_list<std::string> labels, float fontSize,
                             float minWidth) const {
    float w = minWidth;
    // At font size 0.2 the padding is 1.3 * 0.2 = 0.26, so a label 0.5 wide asks for 0.76 and
    // beats a minimum of 0.7.
    for (const std::string& l : labels) w = std::max(w, textWidth(l, fontSize) + kButtonPadding * fontSize);
    return w;
}

GameObject& SceneBuilder::button(GameObject* parent, const std::string& name, Vec2 pos,
                                 const std::string& label, float fontSize, Vec2 size, int order,
                                 std::function<void()> press, TextRenderer** labelOut,
                                 std::optional<Color> ink) {
    Color c = ink.value_or(pal.textColor);
    GameObject& o = object(parent, name, pos);
    GameObject& back = object(&o, name + "Backdrop", {0, 0});
    sprite(back, size, c.withAlpha(0.12f), order, Shape::RoundedRectangle, 0.12f);
    GameObject& lab = object(&o, name + "Text", {0, 0});
    // The label and the touch area both sit one order above the backdrop, so a button takes up two
    // orders: 6 and 7 for order 6.
    TextRenderer& t = text(lab, label, fontSize, c, order + 1);
    if (labelOut) *labelOut = &t;
    // In the palette's ink unless given another, and then kept in step with it.
    if (!ink) back.tag = lab.tag = paletteTag::Text;
    touchArea(o, size, order + 1);
    o.add<ActionButton>().onPress = std::move(press);
    return o;
}

ZButton& SceneBuilder::zbutton(GameObject* parent, const std::string& name, Vec2 pos,
                               const std::string& label, float fontSize, Vec2 size, int order,
                               Color ink, Color ground, std::function<void()> press) {
    ZButton& z = makeZButton(scene, name, parent, size, label, fontSize, order);
    z.SetMinimumTouchSize({layout::kMinTouch, layout::kMinTouch});
    z.transform().localPosition = pos;
    z.SetInk(ink, ground);
    z.SetAction(std::move(press));
    return z;
}

}  // namespace askew
