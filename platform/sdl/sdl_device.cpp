/*
 * Connects the game's device calls to SDL, the file system and the log. The constructor settles on
 * at most one rumble output, which every later vibration uses. Patterns don't block: their pulses
 * are queued with start times, and the queue only moves on when update() is called again, so a
 * loop that stops calling it leaves later pulses unplayed. Pictures can be drawn only after
 * setDrawing() has supplied fonts, while saving one needs just its PNG bytes.
 */
#include "platform/sdl/sdl_device.h"

#include <fstream>
#include <system_error>

#include "platform/log.h"
#include "platform/paths.h"
#include "platform/sdl/sdl_canvas.h"

namespace askew {

SdlDevice::SdlDevice(SDL_Window* window, std::filesystem::path dataDir)
    : window_(window), dataDir_(std::move(dataDir)) {
    if (!dataDir_.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(dataDir_, ec);
        // A failure is only logged; dataDir_ keeps the path, so callers can still be given a
        // folder that doesn't exist.
        if (ec) log("device: cannot create data folder " + dataDir_.string() + ": " + ec.message());
    }
    if (SDL_InitSubSystem(SDL_INIT_HAPTIC | SDL_INIT_GAMECONTROLLER) != 0) return;
    for (int i = 0; i < SDL_NumHaptics() && haptic_ == nullptr; ++i) {
        SDL_Haptic* h = SDL_HapticOpen(i);
        // SDL needs the rumble effect initialised before SDL_HapticRumblePlay, so a device counts
        // only once that succeeds. One that fails is closed here, as nothing else would hold its
        // handle.
        if (h && SDL_HapticRumbleSupported(h) == SDL_TRUE && SDL_HapticRumbleInit(h) == 0) {
            haptic_ = h;
        } else if (h) {
            SDL_HapticClose(h);
        }
    }
    // Controllers are tried only when no haptic device was kept, so haptic_ and controller_ are
    // never both set.
    for (int i = 0; i < SDL_NumJoysticks() && haptic_ == nullptr && controller_ == nullptr; ++i) {
        if (!SDL_IsGameController(i)) continue;
        SDL_GameController* c = SDL_GameControllerOpen(i);
        if (c && SDL_GameControllerHasRumble(c) == SDL_TRUE) {
            controller_ = c;
        } else if (c) {
            SDL_GameControllerClose(c);
        }
    }
}

SdlDevice::~SdlDevice() {
    // Device handles are closed while their subsystems are still up.
    if (haptic_) SDL_HapticClose(haptic_);
    if (controller_) SDL_GameControllerClose(controller_);
    SDL_QuitSubSystem(SDL_INIT_HAPTIC | SDL_INIT_GAMECONTROLLER);
}

Vec2 SdlDevice::screenSize() const {
    int w = 0, h = 0;
    // Pixels, not window units, which differ on high-DPI displays; without a window the size is 0
    // x 0.
    if (window_) SDL_GetWindowSizeInPixels(window_, &w, &h);
    return {static_cast<float>(w), static_cast<float>(h)};
}

std::string SdlDevice::modelName() const {
    std::ifstream in("/sys/devices/virtual/dmi/id/product_name");
    std::string name;
    if (in && std::getline(in, name) && !name.empty()) return name;
    return std::string(SDL_GetPlatform()) + " desktop";
}

std::string SdlDevice::clipboardText() const {
    char* t = SDL_GetClipboardText();
    if (t == nullptr) return {};
    // SDL owns the buffer's allocator, so the text is copied first and then released with
    // SDL_free.
    std::string s(t);
    SDL_free(t);
    return s;
}

bool SdlDevice::setClipboardText(const std::string& text) {
    return SDL_SetClipboardText(text.c_str()) == 0;
}

bool SdlDevice::hasVibrator() const {
    return haptic_ != nullptr || controller_ != nullptr;
}

void SdlDevice::vibrate(int ms) {
    if (ms <= 0) return;
    auto len = static_cast<Uint32>(ms);
    if (haptic_) {
        SDL_HapticRumblePlay(haptic_, 0.75f, len);
    } else if (controller_) {
        // 0xC000 of 0xFFFF is about 0.75, the same strength as the haptic branch.
        SDL_GameControllerRumble(controller_, 0xC000, 0xC000, len);
    }
}

void SdlDevice::vibratePattern(const std::vector<int>& pattern) {
    if (!hasVibrator()) return;
    Uint64 at = SDL_GetTicks64();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        int ms = std::max(0, pattern[i]);
        // Odd entries are pulses, even ones only move the clock. {0, 50, 100, 50} begun at T
        // queues 50 ms at T and 50 ms at T+150. Negative entries count as 0, and pulses still
        // queued from an earlier pattern stay.
        if (i % 2 == 1) scheduled_.push_back({at, ms});
        at += static_cast<Uint64>(ms);
    }
    // Starts a pulse that is already due now instead of on the next frame.
    update();
}

void SdlDevice::update() {
    if (scheduled_.empty()) return;
    Uint64 now = SDL_GetTicks64();
    // The predicate plays each due pulse as it removes it, so vibrate() must not change
    // scheduled_.
    std::erase_if(scheduled_, [&](const Pulse& p) {
        if (p.at > now) return false;
        vibrate(p.ms);
        return true;
    });
}

void SdlDevice::moveToBackground() {
    if (window_) SDL_MinimizeWindow(window_);
}

bool SdlDevice::openUrl(const std::string& url) {
    bool ok = openUrlDetached(url);
    if (!ok) log("device: cannot open URL " + url);
    return ok;
}

void SdlDevice::setTextInput(bool on, bool /*secret*/) {
    if (on) {
        SDL_StartTextInput();
    } else {
        SDL_StopTextInput();
    }
}

void SdlDevice::announce(const std::string& line) {
    if (announcements) announcements->say(line);
}

std::optional<Image> SdlDevice::drawPicture(const Scene& scene) {
    if (fonts_ == nullptr) return std::nullopt;
    return drawOffscreen(scene, *fonts_, assetsDir_);
}

std::string SdlDevice::sharePicture(const std::vector<uint8_t>& png, const std::string& fileName,
                                    const std::string& text) {
    if (!text.empty()) setClipboardText(text);
    const std::filesystem::path dir = picturesDir();
    if (png.empty() || dir.empty()) return {};
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // A name of its own: an earlier picture of the same day stays.
    const std::string name = safeFileName(fileName);
    const std::string stem = std::filesystem::path(name).stem().string(), ext = std::filesystem::path(name).extension().string();
    std::filesystem::path file = dir / name;
    // With game.png taken, game-2.png is tried next, up to game-999.png. An error from exists()
    // reads as false and ends the search, leaving the write below to report the trouble.
    for (int n = 2; std::filesystem::exists(file, ec) && n < 1000; ++n) file = dir / (stem + "-" + std::to_string(n) + ext);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // Closing flushes buffered bytes, so a full disk shows up in the check below, which then
    // removes the partial file.
    out.close();
    if (!out) {
        log("picture: cannot save " + file.string());
        std::filesystem::remove(file, ec);
        return {};
    }
    log("picture: saved " + file.string());
    return "saved to " + file.string();
}

}  // namespace askew
