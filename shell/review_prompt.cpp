#include "shell/review_prompt.h"

#include "platform/scene.h"
#include "ui/box_popup.h"

namespace askew {

// Shows the pop-up; like a store's review screen it counts as a finished flow once shown,
// whichever button the player takes.
class ReviewPrompts::PopUpFlow final : public ReviewFlowService {
  public:
    explicit PopUpFlow(ReviewPrompts& owner) : owner_(owner) {}
    void requestReviewFlow(std::function<void(int)> done) override { done(0); }
    void launchReviewFlow(std::function<void(int)> done) override {
        if (owner_.popUp_ == nullptr) owner_.popUp_ = &makeBoxPopUp(owner_.scene_, "ReviewPopUp", 900);
        BoxPopUpController* box = owner_.popUp_;
        KettleReviews* reviews = &owner_.reviews_;
        box->Open(
            kTitle, kText, "Rate",
            [box, reviews] {
                reviews->OnRateButtonPressed();
                box->Close();
            },
            "Later", [box] { box->Close(); }, 0);
        done(0);
    }

  private:
    ReviewPrompts& owner_;
};

ReviewPrompts::ReviewPrompts(Scene& scene, SettingsStore& settings,
                             std::function<std::chrono::system_clock::time_point()> now)
    : scene_(scene),
      settings_(settings),
      reviews_(settings, [&scene](const std::string& url) { return scene.device().openUrl(url); },
               std::move(now)) {}

ReviewPrompts::~ReviewPrompts() = default;

std::string ReviewPrompts::RequestInAppReview() {
    if (!storePageSet_) return kNoStorePage;
    return reviews_.RequestInAppReview();
}

void ReviewPrompts::build(const ReviewPromptSettings& s) {
    const std::string page = s.storePage.empty() ? settings_.getString(kStorePageKey, "") : s.storePage;
    storePageSet_ = !page.empty();
    if (!storePageSet_) return;
    KettleReviews::Builder(reviews_, page, false)
        .WithTimeBeforeFirstPromptRequirement(s.timeBeforeFirstPrompt)
        .WithTimeBeforeFirstSessionPromptRequirement(s.timeBeforeFirstSessionPrompt)
        .WithTimeBetweenPromptsRequirement(s.timeBetweenPrompts)
        .Build(std::make_unique<PopUpFlow>(*this));
}

}  // namespace askew
