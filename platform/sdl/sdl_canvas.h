#pragma once
// Draws a scene through any SDL_Renderer: the window's, or a software renderer onto a
// surface for headless screenshots, so both paths share this code.

#include <SDL.h>

#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/image.h"
#include "platform/renderers.h"
#include "platform/scene.h"
#include "platform/sdl/sdl_fonts.h"

namespace askew {

class SdlCanvas : public Canvas {
  public:
    SdlCanvas(SDL_Renderer* renderer, SdlFonts& fonts, std::filesystem::path assetsDir);
    ~SdlCanvas() override;
    SdlCanvas(const SdlCanvas&) = delete;
    SdlCanvas& operator=(const SdlCanvas&) = delete;

    // Clears, draws the scene through its main camera, leaves presenting to the caller.
    void draw(const Scene& scene);

    void fillShape(Shape shape, const Affine2& world, Vec2 size, float cornerRadius,
                   Color color) override;
    void drawImage(const std::string& path, const Affine2& world, Vec2 size, Color tint) override;
    void drawText(const TextRenderer& text, const Affine2& world) override;

  private:
    struct CachedText {
        SDL_Texture* texture = nullptr;
        int w = 0, h = 0;
        long long lastUsed = 0;
    };
    struct CachedLayout {
        std::string text;
        TextStyle style;
        TextLayout layout;
        long long lastUsed = 0;
    };
    struct CachedMask {
        SDL_Texture* texture = nullptr;
        long long lastUsed = 0;
        int w = 0, h = 0;  // texture size, margin included
        int corner = 0;    // side of the corner squares of a rounded box; 0 for circles
    };
    struct CachedImage {
        SDL_Texture* texture = nullptr;
        int w = 0, h = 0;
    };
    Vec2 toScreen(Vec2 world) const;
    void fillPolygon(const std::vector<Vec2>& screenPts, Color color, bool antialias);
    void texturedQuad(SDL_Texture* tex, const Vec2 corners[4], Color color, float u1 = 1,
                      float v1 = 1);
    const TextLayout& layoutFor(const TextRenderer& text, const TextStyle& style);
    CachedText* textTexture(Font font, bool bold, float px, const std::string& text);
    CachedImage* image(const std::string& path);
    // Coverage mask of a circle (ellipse) or rounded rectangle of w x h pixels.
    CachedMask* shapeMask(Shape shape, int w, int h, int radiusHalfPx);
    void copyMaskUpright(const CachedMask& mask, Vec2 topLeft, Color color);
    void evictTexts();

    SDL_Renderer* renderer_;
    SdlFonts& fonts_;
    std::filesystem::path assetsDir_;
    const Camera* camera_ = nullptr;
    const Scene* scene_ = nullptr;
    long long frame_ = 0;
    bool software_ = true;
    std::map<std::tuple<int, bool, int, std::string>, CachedText> texts_;
    std::map<std::string, CachedImage> images_;
    std::map<std::tuple<int, int, int, int>, CachedMask> masks_;
    // Keyed by renderer, checked against its text and style, so a reused address is harmless.
    std::map<const TextRenderer*, CachedLayout> layouts_;
    std::vector<SDL_Vertex> verts_;
    std::vector<int> indices_;
};

// Draws `scene` at its screen size through a software renderer of its own: a picture made
// off screen with the same code as the window. Nothing when drawing is impossible.
std::optional<Image> drawOffscreen(const Scene& scene, SdlFonts& fonts, const std::filesystem::path& assetsDir);

}  // namespace askew
