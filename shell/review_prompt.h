#pragma once
// The review prompts of the running game: KettleReviews over the plain settings, with our
// own pop-up, "Enjoying Askew Chess?", as the review screen; its rate button opens the store
// page through the device.

#include <chrono>
#include <functional>
#include <memory>

#include "services/kettle_reviews.h"
#include "shell/platform_services.h"

namespace askew {

class Scene;
class BoxPopUpController;

class ReviewPrompts final : public ReviewService {
  public:
    static constexpr const char* kTitle = "Enjoying Askew Chess?";
    static constexpr const char* kText =
        "A rating in the store helps other players find the game.";
    // A touch that starts this soon after the pop-up appears was meant for what was under it:
    // a layer over the pop-up takes the first such touch and does nothing with it.
    static constexpr float kGuardSeconds = 0.8f;

    ReviewPrompts(Scene& scene, SettingsStore& settings,
                  std::function<std::chrono::system_clock::time_point()> now = {});
    ~ReviewPrompts() override;

    // The store page comes from the plain settings ("storePage") unless `settings` names one;
    // with none there is nothing to rate and no prompt.
    static constexpr const char* kStorePageKey = "storePage";
    static constexpr const char* kNoStorePage = "no store page";

    void build(const ReviewPromptSettings& settings) override;
    std::string RequestInAppReview() override;
    KettleReviews& reviews() { return reviews_; }
    // The pop-up, once a prompt has shown it.
    BoxPopUpController* popUp() const { return popUp_; }
    // The layer that takes a touch in the pop-up's first moments, once one was shown.
    GameObject* touchGuard() const { return guard_; }

  private:
    class PopUpFlow;
    void guardFirstTouch();
    Scene& scene_;
    SettingsStore& settings_;
    KettleReviews reviews_;
    bool storePageSet_ = false;
    BoxPopUpController* popUp_ = nullptr;
    GameObject* guard_ = nullptr;
};

}  // namespace askew
