#pragma once
// The start-up sequence behind the splash: fades the studio's mark in and out, brings the
// platform services up one after another, loads the save store, and hands over to the game
// scene once the store is loaded and the splash is over (or skipped). Nothing of the game
// runs before the store has loaded.

#include <functional>
#include <string>

#include "platform/scene.h"
#include "shell/platform_services.h"

namespace askew {

class SaveData;

class Initialization : public Component {
  public:
    SpriteRenderer* kettleSplashSpriteRenderer = nullptr;  // none: no splash to wait for
    float fadeInTime = 0.35f;
    float stayTime = 1.5f;
    float fadeOutTime = 0.25f;
    bool wantsToSkip = false;
    bool firstLaunch = false;

    SaveData* save = nullptr;
    ShellServices services;
    // Replaces the start-up scene by the game scene; called once.
    std::function<void()> loadGameScene;

    void start() override;
    void update(float dt) override;
    void onDestroy() override;

    bool introDone() const { return introDone_; }
    bool initialized() const { return initialized_; }
    bool handedOver() const { return handedOver_; }

  private:
    void playSplash();
    void bringUpServices();
    void saveLoaded();

    bool introDone_ = false;
    bool initialized_ = false;
    bool handedOver_ = false;
    bool rateHeld_ = false;  // the splash's high frame-rate request
};

}  // namespace askew
