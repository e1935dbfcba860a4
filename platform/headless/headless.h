#pragma once
// The headless backend: no window, a clock the caller drives, scripted touches, sounds
// and device requests recorded for inspection, and screenshots drawn with the same
// canvas code as the window.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/image.h"
#include "platform/scene.h"

namespace askew {

class RecordingAudio : public Audio {
  public:
    struct Play {
        std::string path;
        float pitch;
        float volume;
    };
    using Audio::play;
    ClipId load(std::string_view resourcePath) override;
    void play(ClipId clip, float pitch, float volume) override;
    void setVolume(float v) override { volume_ = v; }
    float volume() const override { return volume_; }
    const std::vector<Play>& plays() const { return plays_; }
    void clear() { plays_.clear(); }

  private:
    std::vector<std::string> clips_;
    std::vector<Play> plays_;
    float volume_ = 1;
};

class RecordingDevice : public Device {
  public:
    std::string model = "headless";
    bool vibrator = false;
    std::string clipboard;
    bool clipboardControls = false;
    std::vector<int> vibrations;  // pulse lengths in ms, patterns flattened to their pulses
    std::vector<std::string> urls;
    int backgroundRequests = 0;
    std::filesystem::path data;
    bool textInput = false;  // the last request for typed text
    bool textInputSecret = false;
    std::vector<std::string> announcements;
    std::function<void(const std::string&)> onAnnounce;  // besides keeping them
    struct SharedPicture {
        std::vector<uint8_t> png;
        std::string fileName, text;
    };
    std::vector<SharedPicture> sharedPictures;
    std::function<std::optional<Image>(const Scene&)> drawer;  // the harness's canvas

    Vec2 screen{540, 960};

    Vec2 screenSize() const override { return screen; }
    std::string modelName() const override { return model; }
    std::string clipboardText() const override { return clipboard; }
    bool setClipboardText(const std::string& text) override {
        clipboard = text;
        return true;
    }
    bool wantsClipboardControls() const override { return clipboardControls; }
    bool hasVibrator() const override { return vibrator; }
    void vibrate(int ms) override {
        if (vibrator) vibrations.push_back(ms);
    }
    void vibratePattern(const std::vector<int>& p) override {
        for (std::size_t i = 1; i < p.size(); i += 2) vibrate(p[i]);
    }
    void moveToBackground() override { ++backgroundRequests; }
    bool openUrl(const std::string& url) override {
        urls.push_back(url);
        return true;
    }
    std::filesystem::path dataDir() const override { return data; }
    void setTextInput(bool on, bool secret) override {
        textInput = on;
        textInputSecret = secret;
    }
    std::optional<Image> drawPicture(const Scene& scene) override {
        return drawer ? drawer(scene) : std::nullopt;
    }
    std::string sharePicture(const std::vector<uint8_t>& png, const std::string& fileName,
                             const std::string& text) override {
        sharedPictures.push_back({png, fileName, text});
        return "saved to " + fileName;
    }
    void announce(const std::string& line) override {
        announcements.push_back(line);
        if (onAnnounce) onAnnounce(line);
    }
};

struct HeadlessOptions {
    Vec2 screen{540, 960};
    std::filesystem::path assetsDir;  // empty: looked up as the game does (findAssetsDir)
    float frameSeconds = 1.f / 60.f;
};

class HeadlessHarness {
  public:
    explicit HeadlessHarness(HeadlessOptions options = {});
    explicit HeadlessHarness(Vec2 screen) : HeadlessHarness(optionsFor(screen)) {}
    ~HeadlessHarness();

    Scene& scene() { return *scene_; }
    RecordingAudio& audio() { return audio_; }
    RecordingDevice& device() { return device_; }
    const std::filesystem::path& assetsDir() const { return assetsDir_; }

    // One frame of `seconds` (default: the options' frame length).
    void step(std::optional<float> seconds = std::nullopt);
    // Frames of the default length until `seconds` have passed (the last one shorter).
    void advance(float seconds);

    // Touches at world points; each call is followed by one frame so handlers run.
    void touchDown(Vec2 world, int finger = 0, bool mouse = false);
    void touchMove(Vec2 world, int finger = 0);
    void touchUp(Vec2 world, int finger = 0);
    void tap(Vec2 world, int finger = 0);
    // Taps the centre of the object's collider; false when it has none.
    bool tapObject(GameObject& obj, int finger = 0);
    void pressKey(int key);  // press and release over two frames
    void typeText(const std::string& utf8);  // typed in one frame
    // Ctrl+key pressed and released between two frames, as a fast typist or a script does.
    void pressShortcut(int key);

    // Read-back helpers by object name; nothing when the object or part is missing.
    std::optional<Vec2> positionOf(const std::string& name) const;
    std::optional<std::string> textOf(const std::string& name) const;
    std::optional<Color> colorOf(const std::string& name) const;

    // Draws the current scene at the scene's screen size; nothing only if drawing is impossible.
    std::optional<Image> render();
    bool screenshot(const std::filesystem::path& png);

  private:
    static HeadlessOptions optionsFor(Vec2 screen) {
        HeadlessOptions o;
        o.screen = screen;
        return o;
    }
    Vec2 toScreen(Vec2 world) const;
    struct Surface;

    HeadlessOptions options_;
    std::filesystem::path assetsDir_;
    RecordingAudio audio_;
    RecordingDevice device_;
    std::unique_ptr<Surface> surface_;
    std::unique_ptr<Scene> scene_;
};

}  // namespace askew
