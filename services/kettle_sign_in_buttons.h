#pragma once
// The scene components that follow the platform's sign-in: the leaderboards button, which
// shows a sign-in picture until the player is signed in and a leaderboards picture after;
// and the older sign-in handler with its button, which also brings the platform's completed
// achievements into the game's list when a sign-in succeeds.

#include <string>

#include "persistence/settings_store.h"
#include "platform/scene.h"
#include "progression/achievements.h"
#include "services/kettle_achievements.h"
#include "services/kettle_social.h"

namespace askew {

class ZButton;

class KettleLeaderboardsButton : public Component {
  public:
    KettleSocial* social = nullptr;
    // The two pictures of each state, for the light and the dark theme.
    GameObject* signInLight = nullptr;
    GameObject* signInDark = nullptr;
    GameObject* leaderboardsLight = nullptr;
    GameObject* leaderboardsDark = nullptr;

    void onEnable() override;
    void onDisable() override;
    void apply(bool authenticated);

  private:
    KettleEvent<bool>::Subscription subscription_ = 0;
};

// A button whose picture and message follow the sign-in: the message names the action of
// `target` a press sends.
class KettleGPGSButton : public Component {
  public:
    GameObject* leaderboards = nullptr;
    GameObject* signin = nullptr;
    ZButton* button = nullptr;
    GameObject* target = nullptr;
    std::string leaderboardsMessage = "showLeaderboards";
    std::string signinMessage = "OpenGooglePlaySignIn";

    void start() override;
    void showLeaderboards(bool signedIn);
    const std::string& message() const { return message_; }

  private:
    std::string message_;
};

class KettleGPGSHandler : public Component {
  public:
    static constexpr const char* kAutoSignInKey = "Auto Sign-In";
    static inline KettleGPGSHandler* instance = nullptr;

    KettleSocial* social = nullptr;
    KettleAchievements* achievements = nullptr;  // the platform's
    AchievementHandler* achievementsList = nullptr;  // the game's
    SettingsStore* settings = nullptr;
    KettleGPGSButton* button = nullptr;

    ~KettleGPGSHandler() override;
    void awake() override;
    void start() override;
    void update(float dt) override;

    void OpenGooglePlaySignIn();
    // What a sign-in, from here or anywhere, brings: the platform's completed achievements
    // earned here, then the ones earned here and missing there unlocked there; `then` once
    // those are answered (never when the platform's states did not arrive).
    void syncAchievements(std::function<void()> then = {});
    void DontAutoSignIn();
    void DoAutoSignIn();
    bool ShouldAutoLogin() const;

    bool isLoggedIn() const;
    std::string getDisplayName() const;
    std::string getUserId() const;
    void Achieve(const std::string& id);

  private:
    bool wasAuthenticated_ = false;
};

}  // namespace askew
