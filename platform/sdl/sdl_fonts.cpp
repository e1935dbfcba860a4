/*
 * Opens SDL_ttf fonts on first use and keeps them by face, weight and rounded size. Measuring goes
 * through the same lookup that hands out fonts for drawing, and turns to the fallback metrics when
 * no font opens. A pointer from the lookup must not be kept: a later lookup may empty the cache
 * and close it.
 */
#include "platform/sdl/sdl_fonts.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/log.h"

namespace askew {

FontFiles FontFiles::forAssets(const std::filesystem::path& assetsDir) {
    FontFiles f;
    f.pieces = assetsDir / "fonts" / "AskewPieces.ttf";
    return f;
}

SdlFonts::SdlFonts(FontFiles files) : files_(std::move(files)) {
    if (TTF_Init() != 0) log(std::string("fonts: TTF_Init failed: ") + TTF_GetError());
}

SdlFonts::~SdlFonts() {
    // Fonts must be closed while SDL_ttf is still up, so this comes before TTF_Quit.
    for (auto& [key, f] : open_) TTF_CloseFont(f);
    TTF_Quit();
}

int SdlFonts::quantize(float px) {
    // Written as a negation so that NaN lands here too.
    if (!(px > 0)) return 1;
    px = std::min(px, 1024.f);
    if (px <= 24) return std::max(1, static_cast<int>(std::lround(px)));
    // About 4% steps above 24 px: invisible in size, cheap in cache.
    double step = std::log(1.04);
    // Rounds to the nearest whole power of 1.04: 100 px gives k = 117, and 1.04 to the 117th is
    // about 98.4, so the size is 98.
    double k = std::round(std::log(static_cast<double>(px)) / step);
    return static_cast<int>(std::lround(std::exp(k * step)));
}

TTF_Font* SdlFonts::get(Font font, bool bold, float px) {
    int size = quantize(px);
    auto key = std::make_tuple(static_cast<int>(font), bold, size);
    if (auto it = open_.find(key); it != open_.end()) return it->second;
    // Bold pieces use the regular file with a synthetic bold style.
    bool boldFile = font == Font::Text && bold;
    // Size is left out, so one failure rules the file out at every size, and it is tried and
    // logged once.
    auto fileKey = std::make_tuple(static_cast<int>(font), boldFile);
    const std::filesystem::path& path =
        font == Font::Pieces ? files_.pieces : (boldFile ? files_.textBold : files_.text);
    if (failed_.count(fileKey)) return nullptr;
    if (open_.size() > 96) {
        for (auto& [k, f] : open_) TTF_CloseFont(f);
        open_.clear();
    }
    TTF_Font* f = TTF_OpenFont(path.c_str(), size);
    if (f == nullptr) {
        failed_.insert(fileKey);
        log("fonts: cannot open " + path.string() + ": " + TTF_GetError());
        return nullptr;
    }
    if (font == Font::Pieces && bold) TTF_SetFontStyle(f, TTF_STYLE_BOLD);
    TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
    open_[key] = f;
    return f;
}

float SdlFonts::width(Font font, bool bold, float px, std::string_view utf8) {
    TTF_Font* f = get(font, bold, px);
    if (f == nullptr) return fallback_.width(font, bold, px, utf8);
    int w = 0, h = 0;
    // SDL_ttf needs a terminated string, which a view does not promise.
    std::string s(utf8);
    if (TTF_SizeUTF8(f, s.c_str(), &w, &h) != 0) return fallback_.width(font, bold, px, utf8);
    return static_cast<float>(w);
}

LineMetrics SdlFonts::line(Font font, bool bold, float px) {
    TTF_Font* f = get(font, bold, px);
    if (f == nullptr) return fallback_.line(font, bold, px);
    return {static_cast<float>(TTF_FontAscent(f)), static_cast<float>(-TTF_FontDescent(f)),
            static_cast<float>(TTF_FontLineSkip(f))};
}

}  // namespace askew
