#pragma once
// Decoded images as plain pixels (the palette image is read this way).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/math.h"

namespace askew {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // row by row from the top, 4 bytes a pixel

    Color pixel(int x, int y) const;  // transparent outside the image
};

// Nothing (and a log line) for a missing or unreadable file.
std::optional<Image> loadPng(const std::filesystem::path& path);
bool savePng(const Image& image, const std::filesystem::path& path);
// The PNG file's bytes; empty (and a log line) when it cannot be made.
std::vector<uint8_t> encodePng(const Image& image);

}  // namespace askew
