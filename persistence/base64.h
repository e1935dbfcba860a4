#pragma once
// Base64 (standard alphabet, padded) over libsodium.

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

}  // namespace askew
