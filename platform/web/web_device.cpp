#include "platform/web/web_device.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdlib>

#include "platform/log.h"
#include "platform/web/web_url.h"

namespace askew {
namespace {

// Page-side halves; Module.askewClipboard is kept by pre.js.
EM_JS(char*, webClipboardText, (), {
    const s = Module.askewClipboard || "";
    const n = lengthBytesUTF8(s) + 1;
    const p = _malloc(n);
    stringToUTF8(s, p, n);
    return p;
});

EM_JS(int, webSetClipboardText, (const char* text), {
    const s = UTF8ToString(text);
    Module.askewClipboard = s;
    if (!navigator.clipboard || !navigator.clipboard.writeText) return 0;
    navigator.clipboard.writeText(s).catch(function(e) {
        console.warn("clipboard: cannot write: " + e);
    });
    return 1;
});

EM_JS(int, webHasVibrator, (), { return typeof navigator.vibrate === "function" ? 1 : 0; });

// `pattern` alternates pulses and waits, starting with a pulse, as navigator.vibrate wants.
EM_JS(void, webVibrate, (const int* pattern, int count), {
    if (typeof navigator.vibrate !== "function") return;
    const p = [];
    for (let i = 0; i < count; ++i) p.push(HEAP32[(pattern >> 2) + i]);
    navigator.vibrate(p);
});

EM_JS(int, webOpenUrl, (const char* url), {
    return window.open(UTF8ToString(url), "_blank", "noopener") ? 1 : 0;
});

EM_JS(char*, webUserAgent, (), {
    const s = navigator.userAgent || "browser";
    const n = lengthBytesUTF8(s) + 1;
    const p = _malloc(n);
    stringToUTF8(s, p, n);
    return p;
});

std::string takeString(char* p) {
    std::string s = p ? p : "";
    std::free(p);
    return s;
}

}  // namespace

std::string WebDevice::modelName() const {
    return takeString(webUserAgent());
}

std::string WebDevice::clipboardText() const {
    return takeString(webClipboardText());
}

bool WebDevice::setClipboardText(const std::string& text) {
    return webSetClipboardText(text.c_str()) != 0;
}

bool WebDevice::hasVibrator() const {
    return webHasVibrator() != 0;
}

void WebDevice::vibrate(int milliseconds) {
    if (milliseconds <= 0) return;
    webVibrate(&milliseconds, 1);
}

void WebDevice::vibratePattern(const std::vector<int>& waitsAndPulses) {
    // Ours starts with a wait, the browser's with a pulse: lead with an empty pulse.
    std::vector<int> pattern{0};
    for (int ms : waitsAndPulses) pattern.push_back(std::max(0, ms));
    webVibrate(pattern.data(), static_cast<int>(pattern.size()));
}

void WebDevice::moveToBackground() {
    log("device: a page cannot move itself to the background");
}

bool WebDevice::openUrl(const std::string& url) {
    if (!isWebUrl(url) || webOpenUrl(url.c_str()) == 0) {
        log("device: cannot open URL " + url);
        return false;
    }
    return true;
}

}  // namespace askew
