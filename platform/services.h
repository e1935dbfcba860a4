#pragma once
// The outside world as the game sees it: time, sound, the device, and the queue that
// brings work from other threads back to the main loop.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/image.h"
#include "platform/math.h"

namespace askew {

class Scene;

struct Time {
    float delta = 0;      // seconds since the previous frame
    double now = 0;       // seconds since the scene began
    long long frame = 0;  // frames run so far
    int targetFps = 60;   // the loop sleeps to keep to this
    // The rate asked for while nothing animates; at or below it an unchanged frame may sleep
    // until the next event.
    static constexpr int idleFps = 30;
};

using ClipId = int;
inline constexpr ClipId kNoClip = -1;

// Maps "Sounds/playerMove" to "sounds/playerMove.wav" under the assets folder; empty for
// paths that try to leave it.
std::string soundFileFor(std::string_view resourcePath);

class Audio {
  public:
    virtual ~Audio() = default;
    // A clip by resource path ("Sounds/playerMove"); kNoClip (and a log line) when missing.
    virtual ClipId load(std::string_view resourcePath) = 0;
    // One-shot playback; volume is scaled by the global volume.
    virtual void play(ClipId clip, float pitch = 1, float volume = 1) = 0;
    virtual void setVolume(float volume) = 0;
    virtual float volume() const = 0;
    void play(std::string_view resourcePath, float pitch = 1, float volume = 1) {
        play(load(resourcePath), pitch, volume);
    }
};

class Device {
  public:
    virtual ~Device() = default;
    // The game's drawable area in pixels (the window on desktops).
    virtual Vec2 screenSize() const = 0;
    virtual std::string modelName() const = 0;
    virtual std::string clipboardText() const = 0;
    virtual bool setClipboardText(const std::string& text) = 0;
    // The clipboard's text where reading it may take a while or the player's leave (a page
    // asks the browser); `done` gets nothing when there is no text to be had. It may be
    // called at once, or later on the main thread between frames.
    virtual void readClipboardText(std::function<void(std::optional<std::string>)> done) {
        done(clipboardText());
    }
    // Whether menus offer copy and paste controls, for players with no keys to press.
    virtual bool wantsClipboardControls() const { return false; }
    virtual bool hasVibrator() const = 0;
    virtual void vibrate(int milliseconds) = 0;
    // Alternating waits and pulses in milliseconds, starting with a wait; played once.
    virtual void vibratePattern(const std::vector<int>& waitsAndPulses) = 0;
    virtual void moveToBackground() = 0;
    virtual bool openUrl(const std::string& url) = 0;
    virtual std::filesystem::path dataDir() const = 0;
    // Asks for typed text (on a phone: shows the on-screen keyboard) or stops asking. A secret
    // entry (a password) asks the keyboard not to suggest, correct or learn what is typed.
    virtual void setTextInput(bool /*on*/, bool /*secret*/) {}
    // A scene made to be a picture (its own camera, at its own screen size) drawn off screen
    // by the game's renderers; nothing where the platform cannot draw one.
    virtual std::optional<Image> drawPicture(const Scene& /*scene*/) { return std::nullopt; }
    // Gives a picture the game made to the player, with a text to go with it: saved where the
    // platform keeps pictures, or handed to the system's sharing. Says where it went, in a
    // short line for the screen; empty when it went nowhere.
    virtual std::string sharePicture(const std::vector<uint8_t>& /*png*/, const std::string& /*fileName*/,
                                     const std::string& /*text*/) {
        return {};
    }
    // A line for a player who does not see the screen (a move, a turn, a result): the page's
    // live region, the desktop's announcement log and speech.
    virtual void announce(const std::string& /*line*/) {}
    // The page's screen-reader mode (an accessible document beside the canvas): whether the
    // device has one, and switching it.
    virtual bool hasScreenReaderMode() const { return false; }
    virtual bool screenReaderMode() const { return false; }
    virtual void setScreenReaderMode(bool /*on*/) {}
};

// Stand-ins used until a backend installs real ones; they do nothing and never fail.
class NullAudio : public Audio {
  public:
    using Audio::play;
    ClipId load(std::string_view) override { return kNoClip; }
    void play(ClipId, float, float) override {}
    void setVolume(float v) override { volume_ = v; }
    float volume() const override { return volume_; }

  private:
    float volume_ = 1;
};

// Work posted from any thread, run on the main loop once per frame in posting order.
class MainThreadQueue {
  public:
    void post(std::function<void()> work);
    // Called after every post, from the posting thread: lets a sleeping loop wake up.
    void setWakeUp(std::function<void()> wake);
    // Runs what was queued before the call; work posted meanwhile waits for the next drain.
    std::size_t drain();
    std::size_t pending() const;
    // Drops what is queued, unrun, and every later post: the loop that would run it is gone.
    // Queued work often holds the objects that post to this queue, so keeping it would keep
    // them all alive for ever.
    void close();

  private:
    mutable std::mutex mutex_;
    bool closed_ = false;
    std::vector<std::function<void()>> queue_;
    std::function<void()> wake_;
};

}  // namespace askew
