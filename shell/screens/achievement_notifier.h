#pragma once
// The notification that slides in at the top of the screen for each newly earned
// achievement (and for unlocked pro streaks), one after the other from the handler's queue.
// It owns the scene's achievement handler, whose queue it drains.

#include <memory>

#include "board/hooks.h"
#include "platform/scene.h"
#include "progression/achievements.h"
#include "progression/challenges.h"
#include "shell/screens/builder.h"

namespace askew {

class AchievementNotifier : public Component {
  public:
    // Null services get logging stand-ins.
    AchievementNotifier(SaveData& save, AchievementPlatform* platform,
                        PlatformLeaderboardReporter* leaderboards);

    // Local heights of the notification: waiting above the screen, shown, leaving.
    static constexpr float kWaitingY = 3.f;
    static constexpr float kShownY = 1.9f;
    static constexpr float kGoneY = 3.15f;
    static constexpr float kSlideSeconds = 0.35f;
    static constexpr float kShowSeconds = 5.f;

    // A child of the notifier's object, so its tweens go with the notifier.
    GameObject* notification = nullptr;
    TextRenderer* notificationText = nullptr;
    BoardSounds* sounds = nullptr;
    FrameRate* frameRate = nullptr;

    AchievementHandler& handler() { return *handler_; }
    bool showingNotifier() const { return showing_; }

    void update(float dt) override;
    void showNotifier(int number);
    void notifierShown();
    // Dismisses the notification early (a touch on it).
    void hideNotifier();
    void hidNotifier();

  private:
    void slideTo(float y, float seconds, Ease curve, std::function<void()> then);

    std::unique_ptr<LoggingAchievementPlatform> ownPlatform_;
    std::unique_ptr<LoggingLeaderboardReporter> ownLeaderboards_;
    std::unique_ptr<AchievementHandler> handler_;
    bool showing_ = false;
    bool leaving_ = false;
};

// Builds the notifier and its notification under `game`, hidden above the window's top edge.
AchievementNotifier& buildAchievementNotifier(SceneBuilder& b, GameObject& game, SaveData& save,
                                              AchievementPlatform* platform,
                                              PlatformLeaderboardReporter* leaderboards);
// Keeps the notification under the window's top edge (world y `visibleTop`).
void fitAchievementNotifier(AchievementNotifier& notifier, float visibleTop);

}  // namespace askew
