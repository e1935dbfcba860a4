#pragma once
// What the scene draws and hits: sprites (shapes or images), rich texts, box colliders,
// and the orthographic camera. Higher sorting orders draw on top; equal orders draw in
// tree order.

#include <optional>
#include <string>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <string_view>

#include "platform/component.h"
#include "platform/math.h"
#include "platform/rich_text.h"

namespace askew {

class Canvas;

// FNV-1a over the bytes of what a frame draws: equal fingerprints, the same picture.
class Fingerprint {
  public:
    template <class T>
        requires std::is_trivially_copyable_v<T>
    void add(const T& value) {
        addBytes(&value, sizeof(T));
    }
    void add(std::string_view text) {
        add(text.size());
        addBytes(text.data(), text.size());
    }
    uint64_t value() const { return hash_; }

  private:
    void addBytes(const void* data, std::size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) hash_ = (hash_ ^ p[i]) * 1099511628211ull;
    }
    uint64_t hash_ = 14695981039346656037ull;
};

class Renderer : public Component {
  public:
    Color color;
    int sortingOrder = 0;
    // Draws with the object's world transform; the canvas maps world to pixels.
    virtual void render(Canvas& canvas, const Affine2& world) const = 0;
    // Adds everything render() reads besides the transform.
    virtual void fingerprint(Fingerprint& f) const {
        f.add(color);
        f.add(sortingOrder);
    }
};

enum class Shape { Rectangle, RoundedRectangle, Circle, Image };

class SpriteRenderer : public Renderer {
  public:
    Shape shape = Shape::Rectangle;
    Vec2 size{1, 1};            // world units before the object's scale
    float cornerRadius = 0.1f;  // rounded rectangles, world units
    std::string image;          // path under the assets folder, e.g. "palettes.png"

    void render(Canvas& canvas, const Affine2& world) const override;
    void fingerprint(Fingerprint& f) const override {
        Renderer::fingerprint(f);
        f.add(shape);
        f.add(size);
        f.add(cornerRadius);
        f.add(std::string_view(image));
    }
};

class TextRenderer : public Renderer {
  public:
    std::string text;
    Font font = Font::Text;
    float fontSize = 0.4f;  // world units per em
    Align align = Align::Center;
    float lineSpacing = 1;
    float width = 0;  // wrap width in world units; 0 = one line per "\n"
    // Drawn at the player's text size (the scene's text zoom) rather than as built.
    bool followsTextSize = false;

    void setText(std::string t) { text = std::move(t); }
    // The em as drawn: the size, times the player's text size for a text that follows it.
    float shownSize() const;
    // Size of the laid-out block in world units (before the object's scale).
    Vec2 measure() const;
    void render(Canvas& canvas, const Affine2& world) const override;
    void fingerprint(Fingerprint& f) const override {
        Renderer::fingerprint(f);
        f.add(std::string_view(text));
        f.add(font);
        f.add(fontSize);
        f.add(align);
        f.add(lineSpacing);
        f.add(width);
        f.add(followsTextSize);
    }
};

// Scene-building shorthands: a renderer on `obj` with the fields a builder always sets.
SpriteRenderer& addSprite(GameObject& obj, Vec2 size, Color color, int order,
                          Shape shape = Shape::Rectangle, float cornerRadius = 0.1f);
TextRenderer& addText(GameObject& obj, const std::string& text, float size, Color color, int order,
                      Align align = Align::Center, float wrapWidth = 0, Font font = Font::Text);

class BoxCollider : public Component {
  public:
    Vec2 size{1, 1};
    Vec2 offset;
    // Ray tests pick the highest order; without one, the highest renderer on the object.
    std::optional<int> sortingOrder;

    int order() const;
    bool contains(Vec2 world) const;
};

enum class CameraFit {
    Letterbox,  // exactly worldSize visible, bars where the window's shape differs
    Contain,    // all of worldSize visible, the rest of the window shows more world
    Height,     // worldSize.y visible, width follows the window
    Width,      // worldSize.x visible, height follows the window
};

// Looks at its object's world position. Pixels have their origin top-left, y down.
class Camera : public Component {
  public:
    Vec2 worldSize{5.625f, 10.f};  // portrait 9:16
    CameraFit fit = CameraFit::Letterbox;
    Color background = Color::rgb(40, 44, 52);
    Color letterbox = Color::black();

    // The pixel rectangle the camera draws into, for the scene's screen size.
    Rect viewport() const;
    float pixelsPerUnit() const;
    // World units visible across the viewport.
    Vec2 visibleSize() const;
    Vec2 worldToScreen(Vec2 world) const;
    Vec2 screenToWorld(Vec2 screen) const;
    // A point of the viewport by fraction: (0,0) bottom-left, (0.5,0.5) centre, (1,1) top-right.
    Vec2 viewportToWorld(Vec2 fraction) const;
    // Pixel size of the viewport (what screen-shape tests look at).
    float pixelWidth() const { return viewport().w; }
    float pixelHeight() const { return viewport().h; }
};

// The drawing surface a backend provides; all coordinates in world units.
class Canvas {
  public:
    virtual ~Canvas() = default;
    virtual void fillShape(Shape shape, const Affine2& world, Vec2 size, float cornerRadius,
                           Color color) = 0;
    virtual void drawImage(const std::string& path, const Affine2& world, Vec2 size,
                           Color tint) = 0;
    virtual void drawText(const TextRenderer& text, const Affine2& world) = 0;
};

}  // namespace askew
