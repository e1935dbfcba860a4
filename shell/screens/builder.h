#pragma once
// The shorthands every screen builder uses: objects placed under a parent, sprites, texts,
// colliders, and the two kinds of labelled button, sized to their labels unless told.

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>

#include "platform/scene.h"
#include "ui/color_palette.h"
#include "ui/zbutton.h"

namespace askew {

// Room a button leaves around its label, in ems: a little more than a letter at either end.
inline constexpr float kButtonPadding = 1.3f;
// The palette's text colour faded for quieter lines (captions, headings, the version): as
// far as it goes with small text still at 4.5:1 on every palette's background.
inline constexpr float kQuietTextAlpha = 0.75f;

struct SceneBuilder {
    Scene& scene;
    const ColorPalette::Palette& pal;

    GameObject& object(GameObject* parent, const std::string& name, Vec2 pos);
    SpriteRenderer& sprite(GameObject& o, Vec2 size, Color c, int order,
                           Shape shape = Shape::Rectangle, float radius = 0.1f);
    TextRenderer& text(GameObject& o, const std::string& t, float size, Color c, int order,
                       Align align = Align::Center, float wrap = 0, Font font = Font::Text);
    BoxCollider& collider(GameObject& o, Vec2 size, std::optional<int> order = std::nullopt);
    // A control's collider: `size`, grown to at least layout::kMinTouch either way.
    BoxCollider& touchArea(GameObject& o, Vec2 size, std::optional<int> order = std::nullopt);

    // Width of one line of plain text in world units.
    float textWidth(const std::string& t, float fontSize) const;
    // A button as wide as the widest of `labels` needs (with padding), at least `minWidth`.
    float widthFor(std::initializer_list<std::string> labels, float fontSize,
                   float minWidth = 0) const;

    // A text button with a soft backdrop; returns its object.
    GameObject& button(GameObject* parent, const std::string& name, Vec2 pos,
                       const std::string& label, float fontSize, Vec2 size, int order,
                       std::function<void()> press, TextRenderer** labelOut = nullptr,
                       std::optional<Color> ink = std::nullopt);

    // A toolkit button: a rounded backing in `ink` mixed into `ground`, and its label.
    ZButton& zbutton(GameObject* parent, const std::string& name, Vec2 pos,
                     const std::string& label, float fontSize, Vec2 size, int order, Color ink,
                     Color ground, std::function<void()> press);
};

// Places children one under another from a top edge: menus and pages read top to bottom.
class VerticalStack {
  public:
    VerticalStack(float top, float gap) : next_(top), gap_(gap) {}
    // The centre y of the next item of height h; the stack moves on below it.
    float take(float h) {
        float y = next_ - h / 2;
        next_ -= h + gap_;
        return y;
    }
    void skip(float h) { next_ -= h; }
    float bottom() const { return next_ + gap_; }

  private:
    float next_;
    float gap_;
};

}  // namespace askew
