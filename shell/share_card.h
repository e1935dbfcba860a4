#pragma once
// The picture a won daily or weekly board is shared as: the final board, the day's (or
// week's) title, the moves it took, "#askewchess" and the day's tag; drawn by the game's own
// renderers off screen and handed to the platform with the share text.

#include <array>
#include <filesystem>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/scene.h"
#include "ui/color_palette.h"

namespace askew {

struct ShareCardContent {
    std::array<int8_t, 64> squares{};  // a8 first, as the board keeps them
    std::string title;                 // "Tuesday, 22 Dec 2026", "2026 - Week 52"
    int32_t moves = 0;
    std::string hashtag;               // the day's or week's tag, with its '#'
    bool weekly = false;
    int32_t seed = 0;                  // names the file
};

inline constexpr int kShareCardWidth = 1080, kShareCardHeight = 1350;

// The card as a scene of its own, at the card's pixel size.
std::unique_ptr<Scene> buildShareCardScene(const ShareCardContent& card, const ColorPalette::Palette& palette,
                                           FontMetrics* fonts, const std::filesystem::path& assetsDir);

// "askew-daily-20261222.png".
std::string shareCardFileName(const ShareCardContent& card);

// The card drawn and encoded; empty where the platform cannot draw off screen.
std::vector<uint8_t> shareCardPng(Device& device, const ShareCardContent& card,
                                  const ColorPalette::Palette& palette, FontMetrics* fonts,
                                  const std::filesystem::path& assetsDir);

class cgChessBoardScript;

// The board's won daily or weekly game as a card, offered through the device with `text`
// ("picture saved to …", "picture shared"); where no picture can go, the text alone is
// copied ("share text copied"). Empty: nothing went anywhere.
std::string shareWonChallenge(cgChessBoardScript& board, const std::string& text);

}  // namespace askew
