#pragma once
// Aspect-ratio classes of the screen. Layout depends on the shape of the main camera's
// pixel area, not on the device model.

#include <optional>

#include "platform/renderers.h"

namespace askew {

class Scene;

class Platform {
  public:
    static constexpr float kTolerance = 0.01f;
    static constexpr float kiPhone = 0.5622189f;
    static constexpr float kiPhoneX = 0.46182266f;
    static constexpr float kiPadSkinny = 0.69849247f;
    static constexpr float kiPad = 0.75f;
    static constexpr float kiPadAlt = 0.74963397f;

    // Values of GetRatio.
    static constexpr int kRatioiPhone = 1;
    static constexpr int kRatioiPhoneX = 2;
    static constexpr int kRatioiPad = 3;
    static constexpr int kRatioiPadSkinny = 4;
    static constexpr int kRatioLandscape = 5;

    // On a pixel size w x h.
    static bool IsiPhone(float w, float h);
    static bool IsiPhoneX(float w, float h);
    static bool IsiPadSkinny(float w, float h);
    static bool IsiPad(float w, float h);
    static bool IsLandscape(float w, float h) { return h < w; }
    static bool IsIpadSkinnyLandscape(float w, float h);
    static std::optional<int> GetRatio(float w, float h);
    // Share of the screen width the pop-up box takes: its backing, or its content.
    static float PercentageWidthForPlatform(bool forContent, float w, float h);

    // On the scene's main camera (the whole screen when there is none).
    static bool IsiPhone(const Scene& scene);
    static bool IsiPhoneX(const Scene& scene);
    static bool IsiPadSkinny(const Scene& scene);
    static bool IsiPad(const Scene& scene);
    static bool IsLandscape(const Scene& scene);
    static bool IsIpadSkinnyLandscape(const Scene& scene);
    static std::optional<int> GetRatio(const Scene& scene);
    static float PercentageWidthForPlatform(bool forContent, const Scene& scene);

  private:
    static bool near(float w, float h, float ratio);
    static Vec2 pixels(const Scene& scene);
};

}  // namespace askew
