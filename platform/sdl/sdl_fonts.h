#pragma once
// Fonts through SDL_ttf: the text face (DejaVu Sans, regular and bold) and the piece
// glyphs. Sizes are rounded to a ladder of steps so animated texts reuse a few sizes.

#include <SDL_ttf.h>

#include <filesystem>
#include <map>
#include <set>
#include <tuple>

#include "platform/rich_text.h"

namespace askew {

struct FontFiles {
    std::filesystem::path text = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    std::filesystem::path textBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    std::filesystem::path pieces;  // assets/fonts/AskewPieces.ttf

    static FontFiles forAssets(const std::filesystem::path& assetsDir);
};

class SdlFonts : public FontMetrics {
  public:
    explicit SdlFonts(FontFiles files);
    ~SdlFonts() override;
    SdlFonts(const SdlFonts&) = delete;
    SdlFonts& operator=(const SdlFonts&) = delete;

    float width(Font font, bool bold, float px, std::string_view utf8) override;
    LineMetrics line(Font font, bool bold, float px) override;

    // The font for drawing at `px`, or nullptr when no file could be opened.
    TTF_Font* get(Font font, bool bold, float px);
    static int quantize(float px);

  private:
    std::map<std::tuple<int, bool, int>, TTF_Font*> open_;
    std::set<std::tuple<int, bool>> failed_;
    FontFiles files_;
    FallbackMetrics fallback_;
};

}  // namespace askew
