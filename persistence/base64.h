#pragma once
// Base64 over libsodium: the standard alphabet, padded, and the URL-safe one without padding
// that tokens and the online services use.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace askew {

std::string base64Encode(std::span<const unsigned char> bytes);
std::string base64Encode(std::string_view bytes);
// Nothing when the text is not Base64.
std::optional<std::vector<unsigned char>> base64Decode(std::string_view text);

std::string base64UrlEncode(std::span<const unsigned char> bytes);
// Nothing when the text is not unpadded URL-safe Base64.
std::optional<std::vector<unsigned char>> base64UrlDecode(std::string_view text);

}  // namespace askew
