#pragma once
// The board's calls into neighbours that are built elsewhere or later: sounds, frame-rate
// requests, haptics, the menu controls, tutorials, challenges, achievements, score lists,
// platform reports and the score screens. Each has a small interface here and a stand-in that
// does the least sensible thing (usually: log the call), so the board works on its own.

#include <cstdint>
#include <string>

#include "platform/services.h"
#include "progression/achievements.h"
#include "progression/random.h"

namespace askew {

class Scene;

// One-shot sound cues of the board.
class BoardSounds {
  public:
    virtual ~BoardSounds() = default;
    virtual void PlayPickUpPieceSound() = 0;
    virtual void PlayMovePieceSound() = 0;
    virtual void PlayMovePieceTakeSound() = 0;
    virtual void PlayMovePieceCheckSound() = 0;
    virtual void PlayComputerMoveSound() = 0;
    virtual void PlayComputerMoveTakeSound() = 0;
    virtual void PlayComputerMoveCheckSound() = 0;
    virtual void PlayWinSound() = 0;
    virtual void PlayLossSound() = 0;
    virtual void PlaySurrenderSound() = 0;
    virtual void PlayNotificatonSound() = 0;
    virtual void PlayUITapSound() = 0;
};

// Plays the game's clips straight through the scene's audio.
class SceneSounds final : public BoardSounds {
  public:
    explicit SceneSounds(Scene& scene) : scene_(scene) {}
    void PlayPickUpPieceSound() override;
    void PlayMovePieceSound() override { play("Sounds/playerMove"); }
    void PlayMovePieceTakeSound() override { play("Sounds/playerTake"); }
    void PlayMovePieceCheckSound() override { play("Sounds/playerCheck"); }
    void PlayComputerMoveSound() override { play("Sounds/computerMove"); }
    void PlayComputerMoveTakeSound() override { play("Sounds/computerTake"); }
    void PlayComputerMoveCheckSound() override { play("Sounds/computerCheck"); }
    void PlayWinSound() override { play("Sounds/playerWin"); }
    void PlayLossSound() override { play("Sounds/computerWin"); }
    void PlaySurrenderSound() override { play("Sounds/lossSolo"); }
    void PlayNotificatonSound() override { play("Sounds/notification"); }
    void PlayUITapSound() override { play("Sounds/clackHard"); }

  private:
    void play(const char* path, float pitch = 1);
    Scene& scene_;
    RandomStream pitch_{0x5eed};  // its own stream: the shared one belongs to the armies
};

// The 30/60 fps governor: every animation brackets itself with one high and one low request.
class FrameRate {
  public:
    virtual ~FrameRate() = default;
    virtual void requestHigh() = 0;
    virtual void requestLow() = 0;
};

// Counts open requests and sets the scene's target rate from them.
class SceneFrameRate final : public FrameRate {
  public:
    explicit SceneFrameRate(Scene& scene);
    void requestHigh() override;
    void requestLow() override;
    int openRequests() const { return open_; }

  private:
    Scene& scene_;
    int open_ = 0;
};

class Haptics {
  public:
    virtual ~Haptics() = default;
    virtual void Weak() = 0;  // one short pulse
};

class DeviceHaptics final : public Haptics {
  public:
    explicit DeviceHaptics(Scene& scene) : scene_(scene) {}
    void Weak() override;

  private:
    Scene& scene_;
};

// The freeplay and versus difficulty control.
class DifficultyControl {
  public:
    virtual ~DifficultyControl() = default;
    virtual void setVisible(bool visible) = 0;
    virtual void setWorldY(float y) = 0;
    virtual float worldY() const = 0;
    virtual void setMaxDifficulty(int32_t maxDifficulty) = 0;
    virtual void setDifficultyInt(int32_t difficulty) = 0;
    virtual int32_t curDifficulty() const = 0;
};

// The sliding control strip.
class ControlStrip {
  public:
    virtual ~ControlStrip() = default;
    virtual void hide() = 0;
    virtual void setEnableSliding(bool enable) = 0;
};

// First-play tutorials.
class TutorialHooks {
  public:
    virtual ~TutorialHooks() = default;
    virtual void setupTutorialIndicator() = 0;
    virtual void showSurrenderTutorial() = 0;
};

// Daily and weekly challenge bookkeeping.
class ChallengeHooks {
  public:
    virtual ~ChallengeHooks() = default;
    // The new longest streak when this win set a record, else -1.
    virtual int32_t updateStreakWithWin() = 0;
    virtual void setDailyTag() = 0;
    virtual void clearDailyTag() = 0;
    virtual bool didDailyGameOver() = 0;
    virtual int32_t getDailyAttemptsRemaining() = 0;
    virtual void updateDailyAttemptsRemaining() = 0;
    virtual void updateStreakText() = 0;
    virtual void updateRemainingAttemptsText() = 0;
};

// Local high-score lists of the daily and weekly boards.
class HighScoreHooks {
  public:
    virtual ~HighScoreHooks() = default;
    virtual std::string localUserName() = 0;
    // -1 when there is no score.
    virtual int32_t getBestScoreForName(const std::string& user, const std::string& family,
                                        const std::string& seed) = 0;
    // `journal`: the won game's moves and take-backs, published with the score.
    virtual void submitScore(int32_t score, const std::string& user, const std::string& family,
                             const std::string& seed, const std::string& journal) = 0;
    // A ranked game's end: its board (seed and target), the rank change the game gave it and
    // its journal, which the service replays to keep the player's rank from checked games.
    virtual void publishRankedResult(int32_t /*seed*/, int32_t /*target*/, int32_t /*rankChange*/,
                                     const std::string& /*journal*/) {}
};

// Platform leaderboards, sign-in and the leaderboard handler's buttons.
class PlatformHooks {
  public:
    virtual ~PlatformHooks() = default;
    virtual void reportScore(const std::string& leaderboard, int64_t score) = 0;
    virtual void setupGCShowingButtons() = 0;
    virtual bool signedIn() = 0;
};

// The score screens: the platform's own leaderboard view and the in-game leaderboard panel.
class LeaderboardScreens {
  public:
    virtual ~LeaderboardScreens() = default;
    virtual void showPlatformLeaderboard(const std::string& leaderboard) = 0;
    virtual void showGameLeaderboard(const std::string& family) = 0;
};

// Every stand-in logs what it was asked and answers "nothing there".
class LoggingHooks final : public ControlStrip,
                           public TutorialHooks,
                           public ChallengeHooks,
                           public AchievementReporter,
                           public HighScoreHooks,
                           public PlatformHooks,
                           public LeaderboardScreens {
  public:
    void hide() override;
    void setEnableSliding(bool enable) override;
    void setupTutorialIndicator() override;
    void showSurrenderTutorial() override;
    int32_t updateStreakWithWin() override;
    void setDailyTag() override;
    void clearDailyTag() override;
    bool didDailyGameOver() override;
    int32_t getDailyAttemptsRemaining() override;
    void updateDailyAttemptsRemaining() override;
    void updateStreakText() override;
    void updateRemainingAttemptsText() override;
    void achieve(const std::string& id) override;
    std::string localUserName() override;
    int32_t getBestScoreForName(const std::string& user, const std::string& family,
                                const std::string& seed) override;
    void submitScore(int32_t score, const std::string& user, const std::string& family,
                     const std::string& seed, const std::string& journal) override;
    void reportScore(const std::string& leaderboard, int64_t score) override;
    void setupGCShowingButtons() override;
    bool signedIn() override;
    void showPlatformLeaderboard(const std::string& leaderboard) override;
    void showGameLeaderboard(const std::string& family) override;

    bool slidingEnabled = true;
};

}  // namespace askew
