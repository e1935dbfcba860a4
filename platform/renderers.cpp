/*
 * Sets up sprites and texts, hands them to a Canvas, hit-tests boxes and converts between world
 * units and pixels. The camera's conversions all rest on viewport(), the pixel rectangle, and
 * pixelsPerUnit(), the scale within it. Both are worked out afresh from the scene's screen size on
 * each call, so there is no cached state to refresh after a resize. World y points up and pixel y
 * points down.
 */
#include "platform/renderers.h"

#include <algorithm>

#include "platform/scene.h"

namespace askew {

SpriteRenderer& addSprite(GameObject& obj, Vec2 size, Color color, int order, Shape shape,
                          float cornerRadius) {
    auto& s = obj.add<SpriteRenderer>();
    s.size = size;
    s.color = color;
    s.sortingOrder = order;
    s.shape = shape;
    s.cornerRadius = cornerRadius;
    return s;
}

TextRenderer& addText(GameObject& obj, const std::string& text, float size, Color color, int order,
                      Align align, float wrapWidth, Font font) {
    auto& t = obj.add<TextRenderer>();
    t.text = text;
    t.fontSize = size;
    t.color = color;
    t.sortingOrder = order;
    t.align = align;
    t.width = wrapWidth;
    t.font = font;
    return t;
}

void SpriteRenderer::render(Canvas& canvas, const Affine2& world) const {
    if (shape == Shape::Image) {
        canvas.drawImage(image, world, size, color);
    } else {
        canvas.fillShape(shape, world, size, cornerRadius, color);
    }
}

float TextRenderer::shownSize() const {
    return followsTextSize ? fontSize * scene().textZoom() : fontSize;
}

Vec2 TextRenderer::measure() const {
    Scene& s = scene();
    float ppu = s.textScale();
    // Layout runs in pixels and the result is divided by the same scale. A width of 0 stays 0,
    // which keeps wrapping off.
    TextStyle style{font, shownSize() * ppu, align, lineSpacing, width * ppu};
    TextLayout layout = layoutText(parseRichText(text), style, s.fonts());
    return {layout.width / ppu, layout.height / ppu};
}

void TextRenderer::render(Canvas& canvas, const Affine2& world) const {
    canvas.drawText(*this, world);
}

int BoxCollider::order() const {
    if (sortingOrder) return *sortingOrder;
    int best = 0;
    bool any = false;
    for (Renderer* r : gameObject().getAll<Renderer>()) {
        // The first renderer replaces the starting 0, so orders of -5 and -2 give -2, not 0.
        best = any ? std::max(best, r->sortingOrder) : r->sortingOrder;
        any = true;
    }
    return best;
}

bool BoxCollider::contains(Vec2 world) const {
    auto local = transform().toLocal(world);
    if (!local) return false;
    // Compared in the object's own space, so size and offset are in local units. Points exactly on
    // an edge count as inside.
    Vec2 p = *local - offset;
    return std::abs(p.x) <= size.x / 2 && std::abs(p.y) <= size.y / 2;
}

Rect Camera::viewport() const {
    Vec2 screen = scene().screenSize();
    if (fit != CameraFit::Letterbox || worldSize.x <= 0 || worldSize.y <= 0) {
        return {0, 0, screen.x, screen.y};
    }
    float want = worldSize.x / worldSize.y;
    float w = screen.x, h = screen.y;
    if (h <= 0 || w <= 0) return {0, 0, 0, 0};
    // A window wider than the world keeps its height and gets side bars. For 5.625 x 10 in 1920 x
    // 1080, want is 0.5625, w becomes 607.5 and each bar is 656.25 pixels.
    if (w / h > want) {
        w = h * want;
    } else {
        h = w / want;
    }
    return {(screen.x - w) / 2, (screen.y - h) / 2, w, h};
}

float Camera::pixelsPerUnit() const {
    Rect v = viewport();
    if (worldSize.x <= 0 || worldSize.y <= 0) return 1;
    switch (fit) {
        case CameraFit::Letterbox:
        case CameraFit::Height:
            // A letterbox viewport already has the world's proportions, so height alone gives the
            // scale: 1080 / 10 = 108.
            return v.h / worldSize.y;
        case CameraFit::Width:
            return v.w / worldSize.x;
        case CameraFit::Contain:
            // The smaller scale is the one at which both dimensions still fit.
            return std::min(v.w / worldSize.x, v.h / worldSize.y);
    }
    return 1;
}

Vec2 Camera::visibleSize() const {
    Rect v = viewport();
    float ppu = pixelsPerUnit();
    if (ppu <= 0) return {0, 0};
    return {v.w / ppu, v.h / ppu};
}

Vec2 Camera::worldToScreen(Vec2 world) const {
    Rect v = viewport();
    float ppu = pixelsPerUnit();
    Vec2 d = world - transform().position();
    // Subtracts y because the axes are opposed. In that 1920 x 1080 letterbox with the camera at
    // the origin, world (1, 2) lands on pixel (1068, 324).
    return {v.x + v.w / 2 + d.x * ppu, v.y + v.h / 2 - d.y * ppu};
}

Vec2 Camera::screenToWorld(Vec2 screen) const {
    Rect v = viewport();
    float ppu = pixelsPerUnit();
    // With no usable scale there is nothing to divide by, so every pixel maps to the camera's own
    // position.
    if (ppu <= 0) return transform().position();
    Vec2 c = transform().position();
    return {c.x + (screen.x - v.x - v.w / 2) / ppu, c.y - (screen.y - v.y - v.h / 2) / ppu};
}

Vec2 Camera::viewportToWorld(Vec2 fraction) const {
    Vec2 size = visibleSize();
    Vec2 c = transform().position();
    // Here y is added, since fractions rise from the bottom as world y does.
    return {c.x + (fraction.x - 0.5f) * size.x, c.y + (fraction.y - 0.5f) * size.y};
}

}  // namespace askew
