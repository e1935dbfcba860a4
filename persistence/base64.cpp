#include "persistence/base64.h"

#include <sodium.h>

namespace askew {
namespace {

// Harmless to repeat; sodium wants it before first use.
[[maybe_unused]] const bool kSodiumReady = sodium_init() >= 0;

std::string encode(std::span<const unsigned char> bytes, int variant) {
    std::string out(sodium_base64_encoded_len(bytes.size(), variant), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), variant);
    // The text ends at its NUL: without padding its length is only known once written.
    out.resize(std::char_traits<char>::length(out.c_str()));
    return out;
}

std::optional<std::vector<unsigned char>> decode(std::string_view text, int variant) {
    // Never an empty buffer, even for an empty text: libsodium's output may not be null.
    std::vector<unsigned char> out(text.size() / 4 * 3 + 3);
    std::size_t len = 0;
    const char* end = nullptr;
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end,
                          variant) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    out.resize(len);
    return out;
}

}  // namespace

std::string base64Encode(std::span<const unsigned char> bytes) {
    return encode(bytes, sodium_base64_VARIANT_ORIGINAL);
}

std::string base64Encode(std::string_view bytes) {
    return base64Encode(
        std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
}

std::optional<std::vector<unsigned char>> base64Decode(std::string_view text) {
    return decode(text, sodium_base64_VARIANT_ORIGINAL);
}

std::string base64UrlEncode(std::span<const unsigned char> bytes) {
    return encode(bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
}

std::optional<std::vector<unsigned char>> base64UrlDecode(std::string_view text) {
    return decode(text, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
}

}  // namespace askew
