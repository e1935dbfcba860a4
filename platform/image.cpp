/*
 * Moves pictures between PNG and plain RGBA pixels through libpng's simplified API. loadPng(),
 * savePng() and encodePng() each start from a zeroed png_image with its version set and use the
 * same 4-byte format that pixel() indexes. Failures are logged and come back as nullopt, false or
 * an empty vector.
 */
#include "platform/image.h"

#include <png.h>

#include <cstring>

#include "platform/log.h"

namespace askew {

Color Image::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return Color::clear();
    // Widened to size_t before multiplying, so a large image does not overflow int. With width 10,
    // pixel (3, 2) starts at byte (2 * 10 + 3) * 4 = 92.
    std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                     static_cast<std::size_t>(x)) *
                    4;
    return Color::rgb(rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]);
}

std::optional<Image> loadPng(const std::filesystem::path& path) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        log("image: cannot read " + path.string() + ": " + png.message);
        return std::nullopt;
    }
    // Must be set between the two read calls: libpng then converts whatever the file holds to
    // RGBA, and PNG_IMAGE_SIZE below counts 4 bytes a pixel because of it.
    png.format = PNG_FORMAT_RGBA;
    Image img;
    img.width = static_cast<int>(png.width);
    img.height = static_cast<int>(png.height);
    img.rgba.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, img.rgba.data(), 0, nullptr)) {
        log("image: cannot decode " + path.string() + ": " + png.message);
        png_image_free(&png);
        return std::nullopt;
    }
    return img;
}

bool savePng(const Image& image, const std::filesystem::path& path) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&png, path.c_str(), 0, image.rgba.data(), 0, nullptr)) {
        log("image: cannot write " + path.string() + ": " + png.message);
        return false;
    }
    return true;
}

std::vector<uint8_t> encodePng(const Image& image) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // The first call measures, the second writes.
    if (image.rgba.size() < static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4 ||
        !png_image_write_to_memory(&png, nullptr, &size, 0, image.rgba.data(), 0, nullptr)) {
        log(std::string("image: cannot encode a PNG: ") + png.message);
        return {};
    }
    std::vector<uint8_t> bytes(size);
    if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, image.rgba.data(), 0, nullptr)) {
        log(std::string("image: cannot encode a PNG: ") + png.message);
        return {};
    }
    // The writing call sets size to the bytes it really produced, so the buffer is cut to that.
    bytes.resize(size);
    return bytes;
}

}  // namespace askew
