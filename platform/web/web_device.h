#pragma once
// The device in a browser page: the async clipboard (with a copy of the last text seen,
// since the game reads it synchronously) and menu controls for it, as a phone has no keys
// to copy and paste with; navigator.vibrate, URLs in a new tab; the on-screen keyboard.

#include "platform/sdl/sdl_device.h"

namespace askew {

class WebDevice : public SdlDevice {
  public:
    using SdlDevice::SdlDevice;

    std::string modelName() const override;
    // The text of the last paste into the page, or of the last copy, whichever came later.
    std::string clipboardText() const override;
    bool setClipboardText(const std::string& text) override;
    // The browser's clipboard, or a text box the player pastes into where it is refused.
    void readClipboardText(std::function<void(std::optional<std::string>)> done) override;
    bool wantsClipboardControls() const override { return true; }
    bool hasVibrator() const override;
    void vibrate(int milliseconds) override;
    void vibratePattern(const std::vector<int>& waitsAndPulses) override;
    // Back on the main menu, or quitting: the page goes back past its own entry (an
    // installed app closes), as an app does on a phone.
    void moveToBackground() override;
    // http and https only, in a new tab.
    bool openUrl(const std::string& url) override;
    // Also focuses the page's hidden text box (or lets it go), for the on-screen keyboard.
    void setTextInput(bool on, bool secret) override;
    // The browser's sharing with the picture as a file where it takes files, else a download;
    // the picture and the text go to the clipboard too, as far as the browser allows.
    std::string sharePicture(const std::vector<uint8_t>& png, const std::string& fileName,
                             const std::string& text) override;
    // Into the screen-reader mode's live region, when the mode is on.
    void announce(const std::string& line) override;
    bool hasScreenReaderMode() const override { return true; }
    bool screenReaderMode() const override;
    void setScreenReaderMode(bool on) override;
};

}  // namespace askew
