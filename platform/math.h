/*
 * Supplies the value types for geometry and colour that are passed around by copy. Points go
 * through Affine2 to change coordinate space, and transforms combine by multiplication, with the
 * right-hand one applied first. Colours are kept as floats for blending and become bytes only
 * through the rounding accessors.
 */
#pragma once
// Plain data shared by the whole platform layer: points, colours, 2D affine transforms.

#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

namespace askew {

struct Vec2 {
    float x = 0;
    float y = 0;

    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
    // Exact float comparison, with no tolerance for rounding.
    constexpr bool operator==(const Vec2&) const = default;
    float length() const { return std::sqrt(x * x + y * y); }
};

inline Vec2 lerp(Vec2 a, Vec2 b, float t) {
    return a + (b - a) * t;
}
inline float lerp(float a, float b, float t) {
    return a + (b - a) * t;
}

// Red, green, blue, alpha in 0..1.
struct Color {
    float r = 1;
    float g = 1;
    float b = 1;
    float a = 1;

    constexpr bool operator==(const Color&) const = default;
    constexpr Color withAlpha(float alpha) const { return {r, g, b, alpha}; }

    // Takes 0..255 per channel and does not clamp; values outside are limited only when read back
    // as bytes.
    static constexpr Color rgb(int r, int g, int b, int a = 255) {
        return {static_cast<float>(r) / 255.f, static_cast<float>(g) / 255.f,
                static_cast<float>(b) / 255.f, static_cast<float>(a) / 255.f};
    }
    // "RRGGBB" or "RRGGBBAA" (with or without a leading '#'); nothing for anything else.
    static std::optional<Color> fromHex(std::string_view hex);
    // 0..255 per channel, rounded and clamped.
    uint8_t r8() const { return to8(r); }
    uint8_t g8() const { return to8(g); }
    uint8_t b8() const { return to8(b); }
    uint8_t a8() const { return to8(a); }

    static constexpr Color white() { return {1, 1, 1, 1}; }
    static constexpr Color black() { return {0, 0, 0, 1}; }
    static constexpr Color clear() { return {0, 0, 0, 0}; }

  private:
    static uint8_t to8(float v) {
        // Clamped before the cast, which would otherwise wrap: 1.2 gives 255, and 0.5 becomes
        // 127.5 and rounds to 128.
        float c = v < 0 ? 0 : (v > 1 ? 1 : v);
        return static_cast<uint8_t>(std::lround(c * 255.f));
    }
};

inline Color lerp(Color a, Color b, float t) {
    return {lerp(a.r, b.r, t), lerp(a.g, b.g, t), lerp(a.b, b.b, t), lerp(a.a, b.a, t)};
}

// x' = a*x + c*y + tx, y' = b*x + d*y + ty.
struct Affine2 {
    // The defaults form the identity transform.
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    // Scales first, then rotates, then translates. With 90 degrees, scale (2, 1) and no
    // translation, the point (1, 0) lands on about (0, 2).
    static Affine2 translateRotateScale(Vec2 t, float degrees, Vec2 s) {
        float rad = degrees * 3.14159265358979f / 180.f;
        float cs = std::cos(rad), sn = std::sin(rad);
        return {cs * s.x, sn * s.x, -sn * s.y, cs * s.y, t.x, t.y};
    }
    // (A * B).apply(p) equals A.apply(B.apply(p)) up to rounding, so the order of the factors
    // matters.
    Affine2 operator*(const Affine2& o) const {
        return {a * o.a + c * o.b, b * o.a + d * o.b,        a * o.c + c * o.d,
                b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
    }
    Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // For directions and sizes: leaves out the translation.
    Vec2 applyVector(Vec2 v) const { return {a * v.x + c * v.y, b * v.x + d * v.y}; }
    float determinant() const { return a * d - b * c; }
    // A degenerate transform (scale 0) has no inverse; callers get nothing rather than NaNs.
    std::optional<Affine2> inverse() const {
        float det = determinant();
        if (std::fabs(det) < 1e-12f) return std::nullopt;
        float ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
        // The new translation is the old one sent through the inverted linear part and negated: a
        // pure shift by (3, 4) inverts to (-3, -4).
        return Affine2{ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
    }
    // The rotation of the x axis, in degrees.
    float rotationDegrees() const { return std::atan2(b, a) * 180.f / 3.14159265358979f; }
};

struct Rect {
    float x = 0, y = 0, w = 0, h = 0;
    // All four edges count as inside, so a point on a shared edge is in both rectangles; a
    // negative width or height contains nothing.
    bool contains(Vec2 p) const { return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h; }
};

}  // namespace askew
