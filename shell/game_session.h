#pragma once
// One run of the game: the save store and settings in the data folder, the device services
// of the UI toolkit, the game scene, and the mode it starts in once the save has loaded.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/game_scene.h"

namespace askew {

class ReviewPrompts;
class OnlinePlatform;

class AudioManager;
class PlainSettingsStore;
class SaveData;
class Clock;
class HighScoreHooks;
class HighscoreReader;
class GamecenterHandler;
class Initialization;
class SettingsStore;

struct GameSessionOptions {
    std::filesystem::path assetsDir;
    std::filesystem::path dataDir;  // empty: nothing is written
    // Empty: the main menu, after the splash; a mode: straight to its board.
    std::string mode;
    bool splash = true;  // the studio's splash before the main menu
    ShellServices shell;
    const Clock* clock = nullptr;  // none: the system clock
    std::function<void()> quitApp;
    // The local high-score lists; none: the board's logging stand-in.
    HighScoreHooks* highScores = nullptr;
    const HighscoreReader* highscoreReader = nullptr;
    // The online scores' bridge, for the leaderboard screen; none: no screen.
    GamecenterHandler* gamecenter = nullptr;
    // The obscured settings store, where older versions kept progress keys: each moves into
    // the save on its first read. None: nothing to move.
    SettingsStore* obscured = nullptr;
    // Set from outside the main loop (a signal, the window system); read once a frame.
    const std::atomic<bool>* stopRequested = nullptr;  // save, then quitApp
    // Runs the first time the main menu shows (for start-up timings).
    std::function<void()> onMainMenuShown;
    // The clock the played time is measured by; empty: the steady clock.
    std::function<std::chrono::steady_clock::time_point()> playClock;
};

class GameSession {
  public:
    GameSession(Scene& scene, GameSessionOptions options);
    ~GameSession();
    GameSession(const GameSession&) = delete;
    GameSession& operator=(const GameSession&) = delete;

    // Empty until the start-up sequence has handed over to the game scene.
    const GameScene& game() const { return game_; }
    Initialization* startup() const { return startup_; }
    SaveData& save() { return *save_; }
    // Sign-in and the cloud copy of the save.
    OnlinePlatform& platform() { return *platform_; }
    // Stores the unfinished board and the progress; called when the app closes.
    void saveOnQuit();
    // The same when the app is paused or sent to the background (KettleHelper's
    // ApplicationPaused); play goes on afterwards.
    void saveOnPause();
    // Ctrl+Q, or a stop asked from outside: save, then leave through quitApp.
    void quit();
    // After the last save: runs the main loop's queued work until the cloud has answered
    // every save, for at most `limit`; false when it had not by then (the save file has
    // everything, and the next start commits it).
    bool finishCloudSaves(std::chrono::milliseconds limit);
    // False (and a line on stderr) for a name that is not a mode.
    static bool validMode(const std::string& mode);

  private:
    class Sounds;
    class Rate;
    class Pulse;
    class Keeper;
    Scene& scene_;
    GameSessionOptions options_;
    std::unique_ptr<const Clock> ownClock_;
    const Clock* clock_ = nullptr;
    std::unique_ptr<PlainSettingsStore> settings_;
    std::unique_ptr<OnlinePlatform> platform_;
    std::unique_ptr<SaveData> save_;
    std::unique_ptr<Sounds> sounds_;
    std::unique_ptr<Rate> rate_;
    std::unique_ptr<Pulse> pulse_;
    std::unique_ptr<ReviewPrompts> reviews_;
    void enterGame();
    bool storeLoaded() const;

    Initialization* startup_ = nullptr;
    GameScene game_;
    bool inGame_ = false;
    bool saved_ = false;
    std::uint64_t pauseSubscription_ = 0, unpauseSubscription_ = 0;
};

}  // namespace askew
