/*
 * Sorts a pixel size into shape classes by its side ratio and turns the class into a code or a
 * width share. The Scene overloads read the size through `pixels` and pass it to the float
 * overloads, which decide. Nothing is cached, so a resized screen is classified afresh on the next
 * call.
 */
#include "ui/screen_shape.h"

#include <cmath>

#include "platform/scene.h"

namespace askew {

bool Platform::near(float w, float h, float ratio) {
    if (!(w > 0) || !(h > 0)) return false;
    return std::fabs(w / h - ratio) <= kTolerance || std::fabs(h / w - ratio) <= kTolerance;
}

bool Platform::IsiPhone(float w, float h) {
    return near(w, h, kiPhone);
}
bool Platform::IsiPhoneX(float w, float h) {
    return near(w, h, kiPhoneX);
}
bool Platform::IsiPadSkinny(float w, float h) {
    return near(w, h, kiPadSkinny);
}

bool Platform::IsiPad(float w, float h) {
    return near(w, h, kiPad) || near(w, h, kiPadAlt) || IsiPadSkinny(w, h);
}

bool Platform::IsIpadSkinnyLandscape(float w, float h) {
    if (!(w > 0) || !(h > 0)) return false;
    return std::fabs(h / w - kiPadSkinny) <= kTolerance;
}

// Landscape goes first because the device tests also match a turned screen. Skinny must precede
// IsiPad, which accepts that ratio too.
std::optional<int> Platform::GetRatio(float w, float h) {
    if (IsLandscape(w, h)) return kRatioLandscape;
    if (IsiPhone(w, h)) return kRatioiPhone;
    if (IsiPhoneX(w, h)) return kRatioiPhoneX;
    if (IsiPadSkinny(w, h)) return kRatioiPadSkinny;
    if (IsiPad(w, h)) return kRatioiPad;
    return std::nullopt;
}

// Device shapes come before landscape here, unlike in GetRatio: a 1024 x 768 backing gets 0.689,
// while 1280 x 800 fits no device class and gets 0.39.
float Platform::PercentageWidthForPlatform(bool forContent, float w, float h) {
    if (IsiPhone(w, h) || IsiPhoneX(w, h)) return forContent ? 0.83f : 0.9f;
    if (IsiPad(w, h)) return forContent ? 0.6448f : 0.689f;
    if (IsLandscape(w, h)) return forContent ? 0.3724f : 0.39f;
    return forContent ? 0.83f : 0.9f;
}

Vec2 Platform::pixels(const Scene& scene) {
    if (const Camera* cam = scene.mainCamera()) return {cam->pixelWidth(), cam->pixelHeight()};
    return scene.screenSize();
}

bool Platform::IsiPhone(const Scene& s) {
    Vec2 p = pixels(s);
    return IsiPhone(p.x, p.y);
}
bool Platform::IsiPhoneX(const Scene& s) {
    Vec2 p = pixels(s);
    return IsiPhoneX(p.x, p.y);
}
bool Platform::IsiPadSkinny(const Scene& s) {
    Vec2 p = pixels(s);
    return IsiPadSkinny(p.x, p.y);
}
bool Platform::IsiPad(const Scene& s) {
    Vec2 p = pixels(s);
    return IsiPad(p.x, p.y);
}
bool Platform::IsLandscape(const Scene& s) {
    Vec2 p = pixels(s);
    return IsLandscape(p.x, p.y);
}
bool Platform::IsIpadSkinnyLandscape(const Scene& s) {
    Vec2 p = pixels(s);
    return IsIpadSkinnyLandscape(p.x, p.y);
}
std::optional<int> Platform::GetRatio(const Scene& s) {
    Vec2 p = pixels(s);
    return GetRatio(p.x, p.y);
}
float Platform::PercentageWidthForPlatform(bool forContent, const Scene& s) {
    Vec2 p = pixels(s);
    return PercentageWidthForPlatform(forContent, p.x, p.y);
}

}  // namespace askew
