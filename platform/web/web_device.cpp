#include "platform/web/web_device.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "platform/log.h"
#include "platform/paths.h"
#include "platform/web/web_url.h"

namespace askew {
namespace {

// The screen-reader mode's side in the page (pre.js): its live region and its switch.
EM_JS(void, webAnnounce, (const char* line), {
    if (Module.askewReader) Module.askewReader.say(UTF8ToString(line));
});
EM_JS(int, webReaderOn, (), { return Module.askewReader && Module.askewReader.on() ? 1 : 0; });
EM_JS(void, webSetReader, (int on), {
    if (Module.askewReader) Module.askewReader.set(on !== 0);
});

// Page-side halves; Module.askewClipboard is kept by pre.js.
EM_JS(char*, webClipboardText, (), {
    const s = Module.askewClipboard || "";
    const n = lengthBytesUTF8(s) + 1;
    const p = _malloc(n);
    stringToUTF8(s, p, n);
    return p;
});

// Where the page may not use the clipboard (plain http from another machine), a text box
// holds the game for the player to copy.
EM_JS(int, webSetClipboardText, (const char* text), {
    const s = UTF8ToString(text);
    Module.askewClipboard = s;
    if (!navigator.clipboard || !navigator.clipboard.writeText) {
        prompt("Copy this game:", s);
        return 1;
    }
    navigator.clipboard.writeText(s).catch(function(e) {
        console.warn("clipboard: cannot write: " + e);
    });
    return 1;
});

// Asks the browser for the clipboard; where it refuses (no permission, no clipboard in the
// page), a text box to paste into. The answer goes to askew_web_clipboard_read.
EM_JS(void, webReadClipboardText, (int request), {
    const answer = function(text) {
        if (typeof text !== "string") {
            Module._askew_web_clipboard_read(request, 0);
            return;
        }
        Module.askewClipboard = text;
        const n = lengthBytesUTF8(text) + 1;
        const p = _malloc(n);
        stringToUTF8(text, p, n);
        Module._askew_web_clipboard_read(request, p);
        _free(p);
    };
    const ask = function() { answer(prompt("Paste a game here:", "")); };
    if (!navigator.clipboard || !navigator.clipboard.readText) {
        ask();
        return;
    }
    navigator.clipboard.readText().then(answer, function(e) {
        console.warn("clipboard: cannot read: " + e);
        ask();
    });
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

// 1: offered to the browser's sharing, 2: downloaded, 0: neither could be. The bytes are
// copied out of the module's memory first: a Blob cannot hold shared memory.
EM_JS(int, webSharePicture, (const unsigned char* bytes, int size, const char* name, const char* text), {
    const data = new Uint8Array(size);
    data.set(HEAPU8.subarray(bytes, bytes + size));
    const fileName = UTF8ToString(name), message = UTF8ToString(text);
    Module.askewLastPicture = { name: fileName, size: size, text: message, bytes: data };
    try {
        const blob = new Blob([data], { type: "image/png" });
        // The picture and its text on the clipboard too, where the browser lets a page write
        // images; where it does not, the text alone stays there.
        if (navigator.clipboard && navigator.clipboard.write && typeof ClipboardItem === "function") {
            try {
                navigator.clipboard.write([new ClipboardItem({
                    "image/png": blob, "text/plain": new Blob([message], { type: "text/plain" }) })])
                    .then(() => { Module.askewLastPicture.copied = true; }, () => {});
            } catch (e) {}
        }
        const file = typeof File === "function" ? new File([blob], fileName, { type: "image/png" }) : null;
        if (file && navigator.canShare && navigator.share && navigator.canShare({ files: [file] })) {
            navigator.share({ files: [file], text: message }).catch(() => {});
            return 1;
        }
        const a = document.createElement("a");
        a.href = URL.createObjectURL(blob);
        a.download = fileName;
        document.body.appendChild(a);
        a.click();
        a.remove();
        setTimeout(() => URL.revokeObjectURL(a.href), 60000);
        return 2;
    } catch (e) {
        return 0;
    }
});

// pre.js keeps the text box; a phone shows its keyboard only for a focused one.
EM_JS(void, webTextInput, (int on, int secret), {
    if (Module.askewTextInput) Module.askewTextInput(on !== 0, secret !== 0);
});

// pre.js leaves the page once the back gesture that asked for it is answered.
EM_JS(void, webLeave, (), { Module.askewLeaving = true; });

EM_JS(char*, webUserAgent, (), {
    const s = navigator.userAgent || "browser";
    const n = lengthBytesUTF8(s) + 1;
    const p = _malloc(n);
    stringToUTF8(s, p, n);
    return p;
});

// Reads waiting for the page's answer, by request number.
std::map<int, std::function<void(std::optional<std::string>)>> gClipboardReads;
int gLastClipboardRead = 0;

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

void WebDevice::readClipboardText(std::function<void(std::optional<std::string>)> done) {
    const int request = ++gLastClipboardRead;
    gClipboardReads[request] = std::move(done);
    webReadClipboardText(request);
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
    webLeave();
}

bool WebDevice::openUrl(const std::string& url) {
    if (!isWebUrl(url) || webOpenUrl(url.c_str()) == 0) {
        log("device: cannot open URL " + url);
        return false;
    }
    return true;
}

std::string WebDevice::sharePicture(const std::vector<uint8_t>& png, const std::string& fileName,
                                    const std::string& text) {
    if (!text.empty()) setClipboardText(text);
    if (png.empty()) return {};
    const int how = webSharePicture(png.data(), static_cast<int>(png.size()), safeFileName(fileName).c_str(),
                                    text.c_str());
    if (how == 0) log("picture: the page could neither share nor download it");
    return how == 1 ? "shared" : how == 2 ? "downloaded " + safeFileName(fileName) : "";
}

void WebDevice::setTextInput(bool on, bool secret) {
    SdlDevice::setTextInput(on, secret);  // SDL turns a desktop keyboard's keys into text
    webTextInput(on ? 1 : 0, secret ? 1 : 0);
}

void WebDevice::announce(const std::string& line) {
    webAnnounce(line.c_str());
}

bool WebDevice::screenReaderMode() const {
    return webReaderOn() != 0;
}

void WebDevice::setScreenReaderMode(bool on) {
    webSetReader(on ? 1 : 0);
}

}  // namespace askew

// For the page's clipboard read: the text, or null when there is none.
extern "C" EMSCRIPTEN_KEEPALIVE void askew_web_clipboard_read(int request, const char* text) {
    auto it = askew::gClipboardReads.find(request);
    if (it == askew::gClipboardReads.end()) return;
    auto done = std::move(it->second);
    askew::gClipboardReads.erase(it);
    done(text ? std::optional<std::string>(text) : std::nullopt);
}
