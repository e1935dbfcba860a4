#pragma once
// The windowed game loop: a resizable, high-DPI aware portrait window, events into the
// scene's input, update then draw, and a sleep to the next frame deadline.

#include <SDL.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/frame_gate.h"
#include "platform/scene.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sdl_canvas.h"
#include "platform/sdl/sdl_device.h"
#include "platform/sdl/sdl_fonts.h"

namespace askew {

struct WindowOptions {
    int width = 540;
    int height = 960;
    std::string title = "Askew Chess";
    std::filesystem::path assetsDir;
    std::filesystem::path dataDir;
    double quitAfterSeconds = 0;  // 0 = run until closed
    long long maxFrames = 0;      // 0 = no limit
};

struct LoopStats {
    double firstFrameSeconds = 0;  // since the app object was made
    long long frames = 0;
    long long framesDrawn = 0;  // frames that had something new to show
    double cpuSeconds = 0;  // main thread CPU spent on frames (sleeping excluded)
    double wallSeconds = 0;
};

// Maps an SDL key to our key code, or -1 for keys the game does not read.
int keyFromSdl(SDL_Keycode key);

class SdlApp {
  public:
    explicit SdlApp(WindowOptions options);
    ~SdlApp();
    SdlApp(const SdlApp&) = delete;
    SdlApp& operator=(const SdlApp&) = delete;

    bool ok() const { return renderer_ != nullptr; }
    Scene& scene() { return *scene_; }
    SdlAudio& audio() { return *audio_; }
    SdlDevice& device() { return *device_; }
    // Runs until the window closes (or the options' limits); returns the loop's figures.
    LoopStats run();
    // One frame without pacing: events, update, and draw and present when anything changed.
    // True when it drew.
    bool frame(float dt);
    // Ends the loop; a page's loop never ends, so there it leaves the page instead.
    void quit();

  private:
    // True when there was any event.
    bool pollEvents();
    Vec2 pixelScale() const;
    int fingerFor(SDL_FingerID id);

    WindowOptions options_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<SdlFonts> fonts_;
    std::unique_ptr<SdlCanvas> canvas_;
    std::unique_ptr<SdlAudio> audio_;
    std::unique_ptr<SdlDevice> device_;
    std::unique_ptr<Scene> scene_;
    std::vector<std::pair<SDL_FingerID, int>> fingers_;
    FrameGate gate_;
    bool running_ = true;
    bool mouseDown_ = false;
    Uint64 created_ = 0;
};

}  // namespace askew
