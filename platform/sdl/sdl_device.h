#pragma once
// The desktop device: SDL clipboard, rumble through SDL haptics or a game controller
// when one is plugged in, minimizing for "move to background", xdg-open for URLs.

#include <SDL.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/announcement_log.h"
#include "platform/services.h"
#include "platform/sdl/sdl_fonts.h"

namespace askew {

class SdlDevice : public Device {
  public:
    SdlDevice(SDL_Window* window, std::filesystem::path dataDir);
    ~SdlDevice() override;
    SdlDevice(const SdlDevice&) = delete;
    SdlDevice& operator=(const SdlDevice&) = delete;

    Vec2 screenSize() const override;
    std::string modelName() const override;
    std::string clipboardText() const override;
    bool setClipboardText(const std::string& text) override;
    bool hasVibrator() const override;
    void vibrate(int milliseconds) override;
    void vibratePattern(const std::vector<int>& waitsAndPulses) override;
    void moveToBackground() override;
    bool openUrl(const std::string& url) override;
    std::filesystem::path dataDir() const override { return dataDir_; }
    void setTextInput(bool on, bool secret) override;
    // Into the announcement log the game set up, when there is one.
    void announce(const std::string& line) override;
    AnnouncementLog* announcements = nullptr;
    std::optional<Image> drawPicture(const Scene& scene) override;
    // Into the pictures folder (XDG's, else ~/Pictures), the text to the clipboard. SDL has no
    // image clipboard, so the picture itself is not copied.
    std::string sharePicture(const std::vector<uint8_t>& png, const std::string& fileName,
                             const std::string& text) override;
    // What pictures are drawn with: the window's fonts and assets.
    void setDrawing(SdlFonts* fonts, std::filesystem::path assetsDir) {
        fonts_ = fonts;
        assetsDir_ = std::move(assetsDir);
    }

    // Plays due pulses of a pattern; the main loop calls it every frame.
    void update();

  private:
    SDL_Window* window_;
    std::filesystem::path dataDir_;
    SDL_Haptic* haptic_ = nullptr;
    SDL_GameController* controller_ = nullptr;
    struct Pulse {
        Uint64 at;
        int ms;
    };
    std::vector<Pulse> scheduled_;
    SdlFonts* fonts_ = nullptr;
    std::filesystem::path assetsDir_;
};

}  // namespace askew
