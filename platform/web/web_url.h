#pragma once
// Which addresses the page hands to the browser (a new tab, fetch).

#include <string>

namespace askew {

// http or https, with no spaces or control characters.
inline bool isWebUrl(const std::string& url) {
    if (url.rfind("https://", 0) != 0 && url.rfind("http://", 0) != 0) return false;
    for (unsigned char c : url) {
        if (c <= 0x20 || c == 0x7f) return false;
    }
    return true;
}

}  // namespace askew
