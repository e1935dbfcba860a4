/*
 * Connects the review timing of KettleReviews to a pop-up in the scene. build() has to find a
 * store page first: until it does, a request returns a note and goes no further. When a prompt is
 * due, the flow opens the pop-up and lays a short-lived touch guard over it; both are made on
 * first use and used again afterwards.
 */
#include "shell/review_prompt.h"

#include "platform/scene.h"
#include "ui/box_popup.h"

namespace askew {

namespace {

constexpr int kPopUpOrder = 900;

// Takes one touch and goes.
class TouchSwallow final : public Component {
  public:
    void onTouchDown(const TouchEvent&) override { gameObject().setActive(false); }
};

}  // namespace

// Shows the pop-up; like a store's review screen it counts as a finished flow once shown,
// whichever button the player takes.
class ReviewPrompts::PopUpFlow final : public ReviewFlowService {
  public:
    explicit PopUpFlow(ReviewPrompts& owner) : owner_(owner) {}
    // A local pop-up needs nothing fetched ahead, so this step is answered at once.
    void requestReviewFlow(std::function<void(int)> done) override { done(0); }
    void launchReviewFlow(std::function<void(int)> done) override {
        if (owner_.popUp_ == nullptr)
            owner_.popUp_ = &makeBoxPopUp(owner_.scene_, "ReviewPopUp", kPopUpOrder);
        BoxPopUpController* box = owner_.popUp_;
        KettleReviews* reviews = &owner_.reviews_;
        // The buttons hold the box and the reviews rather than this flow, so a press does not
        // depend on the flow object.
        box->Open(
            kTitle, kText, "Rate",
            [box, reviews] {
                reviews->OnRateButtonPressed();
                box->Close();
            },
            "Later", [box] { box->Close(); }, 0);
        owner_.guardFirstTouch();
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

void ReviewPrompts::guardFirstTouch() {
    if (guard_ == nullptr) {
        guard_ = &scene_.create("ReviewTouchGuard");
        auto& area = guard_->add<BoxCollider>();
        area.size = {1000, 1000};  // the whole screen, wherever the camera looks
        // At 950 against the pop-up's 900, the guard lies over its buttons.
        area.sortingOrder = kPopUpOrder + 50;
        guard_->add<TouchSwallow>();
    }
    GameObject* guard = guard_;
    guard->setActive(true);
    // A timer left from an earlier prompt has to go first. With prompts at 0 and 0.5 seconds, the
    // old one would lift the guard at 0.8, only 0.3 seconds into the second prompt.
    scene_.tweens().cancelOwner(guard);
    scene_.tweens().after(kGuardSeconds, [guard] { guard->setActive(false); }, guard);
}

std::string ReviewPrompts::RequestInAppReview() {
    if (!storePageSet_) return kNoStorePage;
    return reviews_.RequestInAppReview();
}

void ReviewPrompts::build(const ReviewPromptSettings& s) {
    const std::string page = s.storePage.empty() ? settings_.getString(kStorePageKey, "") : s.storePage;
    storePageSet_ = !page.empty();
    // With no page the builder is skipped, and RequestInAppReview() answers kNoStorePage.
    if (!storePageSet_) return;
    KettleReviews::Builder(reviews_, page, false)
        .WithTimeBeforeFirstPromptRequirement(s.timeBeforeFirstPrompt)
        .WithTimeBeforeFirstSessionPromptRequirement(s.timeBeforeFirstSessionPrompt)
        .WithTimeBetweenPromptsRequirement(s.timeBetweenPrompts)
        .Build(std::make_unique<PopUpFlow>(*this));
}

}  // namespace askew
