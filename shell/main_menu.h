#pragma once
// The main menu over the board: the five modes, the options page raised from below, the
// platform leaderboards, and a once-per-install repair of weekly streaks on its first frame.

#include <functional>
#include <string>

#include "platform/scene.h"
#include "shell/platform_services.h"

namespace askew {

class ButtonSlider;
class BoxPopUpController;
class Clock;
class FrameRate;
class Notice;
class SaveData;
class cgChessBoardScript;

// Older versions could lose a running weekly streak into its longest one; gives it back
// once per install, only while the first-launch quiz has not been completed. True when it
// ran (and a save is due).
bool repairWeeklyStreaks(SaveData& save, const Clock& clock);

class MainMenuObject : public Component {
  public:
    static constexpr float kOptionsTweenSeconds = 0.2f;
    static constexpr float kOptionsLowered = -9.f;
    static constexpr float kOptionsLoweredTall = -9.1f;
    static constexpr float kMessageSeconds = 1.5f;
    static constexpr float kReviewAfterSeconds = 1.2f;
    static constexpr const char* kLeaderboardsNeedAServer =
        "Leaderboards are online: no server is set";
    static constexpr const char* kLeaderboardsSigningIn = "Signing in for the leaderboards…";

    GameObject* stuff = nullptr;  // menu root
    cgChessBoardScript* game = nullptr;
    ButtonSlider* buttonSlider = nullptr;
    GameObject* optionsMenu = nullptr;
    GameObject* optionsMenuButton = nullptr;
    bool showing = false;
    BoxPopUpController* popUp = nullptr;
    Notice* notice = nullptr;  // says why the leaderboards did not open
    std::string messageToShow;
    float messageSeconds = 0;
    float messageBegan = 0;

    SaveData* save = nullptr;
    const Clock* clock = nullptr;
    FrameRate* frameRate = nullptr;
    ShellServices services;
    bool tallScreen = false;
    // Whether the first frame shows the menu (false when the game starts straight in a mode).
    bool showAtStart = true;
    // Run after show(), to refresh what the menu says (ranks, dates, captions).
    std::function<void()> onShow;
    // Run as the options page starts to rise, to lay out what it shows now.
    std::function<void()> onOptions;

    void awake() override;
    void update(float dt) override;

    void startRanked() { startMode("ranked"); }
    void startDaily() { startMode("daily"); }
    void startWeekly() { startMode("weekly"); }
    void startFreeplay() { startMode("freeplay"); }
    void startVersus() { startMode("versus"); }
    void goToOptions();
    void hideOptions();
    void showLeaderboards();

    void show();
    void hide();
    void ShowMessage(const std::string& message, float seconds);

    bool optionsRaised() const { return optionsRaised_; }

  private:
    void startMode(const std::string& mode);
    void moveOptions(float y, Ease curve, float delay, std::function<void()> done);

    int frames_ = 0;
    bool optionsRaised_ = false;
    bool optionsMoving_ = false;
};

}  // namespace askew
