// The review pop-up in a headless scene: shown once the waits are over, its rate button
// opens the store page, and a picture of it for people to look at.

#include "shell/review_prompt.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "persistence/settings_store.h"
#include "platform/headless/headless.h"
#include "ui/box_popup.h"

namespace askew {
namespace {

using namespace std::chrono_literals;

// A headless scene with a camera, a settings store and a clock the test moves.
class ReviewPopUp : public ::testing::Test {
  protected:
    ReviewPopUp() {
        GameObject& cam = h.scene().create("cam");
        cam.tag = "MainCamera";
        cam.add<Camera>();
    }
    std::unique_ptr<ReviewPrompts> promptsWith(const ReviewPromptSettings& s) {
        auto prompts = std::make_unique<ReviewPrompts>(h.scene(), settings, [this] { return now; });
        prompts->build(s);
        return prompts;
    }
    static ReviewPromptSettings withStorePage() {
        ReviewPromptSettings s;
        s.storePage = "https://askew-chess.example/store";
        return s;
    }

    HeadlessHarness h;
    MemorySettingsStore settings;
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now();
};

TEST_F(ReviewPopUp, ShowsAfterTheWaitsAndTheRateButtonOpensTheStorePage) {
    auto prompts = promptsWith(withStorePage());
    EXPECT_EQ(prompts->RequestInAppReview(), "first");
    EXPECT_EQ(prompts->popUp(), nullptr);

    now += 11min;
    EXPECT_EQ(prompts->RequestInAppReview(), "shown");
    ASSERT_NE(prompts->popUp(), nullptr);
    EXPECT_TRUE(prompts->popUp()->isOpen);
    h.advance(0.5f);
    EXPECT_EQ(*h.textOf("ReviewPopUpTitle"), ReviewPrompts::kTitle);
    if (const char* dir = std::getenv("ASKEW_SCREENSHOT_DIR"); dir && *dir) {
        EXPECT_TRUE(h.screenshot(std::filesystem::path(dir) / "review-popup.png"));
    }
    // Asked again right away: the time between prompts->
    EXPECT_EQ(prompts->RequestInAppReview().rfind("time ", 0), 0u);

    prompts->popUp()->button1->ButtonAction.front()();
    EXPECT_EQ(h.device().urls, std::vector<std::string>{"https://askew-chess.example/store"});
}

// A click meant for the menu that lands just as the pop-up appears is taken by the layer over
// it and presses nothing; the next touch works, and the layer goes by itself when untouched.
TEST_F(ReviewPopUp, TheFirstTouchInItsFirstMomentsIsSwallowed) {
    ReviewPromptSettings s = withStorePage();
    s.timeBetweenPrompts = 1min;
    auto prompts = promptsWith(s);
    prompts->RequestInAppReview();
    now += 11min;
    ASSERT_EQ(prompts->RequestInAppReview(), "shown");
    h.advance(0.3f);  // open, its buttons in place
    GameObject& rate = prompts->popUp()->button1->gameObject();
    EXPECT_TRUE(h.tapObject(rate));
    EXPECT_TRUE(h.device().urls.empty()) << "the stray click pressed nothing";
    EXPECT_TRUE(prompts->popUp()->isOpen);
    EXPECT_TRUE(h.tapObject(rate));
    EXPECT_EQ(h.device().urls.size(), 1u) << "a second touch is meant";

    h.advance(1.f);
    now += 2h;
    ASSERT_EQ(prompts->RequestInAppReview(), "shown");
    h.advance(ReviewPrompts::kGuardSeconds + 0.1f);
    ASSERT_NE(prompts->touchGuard(), nullptr);
    EXPECT_FALSE(prompts->touchGuard()->activeSelf()) << "gone by itself";
    EXPECT_TRUE(h.tapObject(prompts->popUp()->button1->gameObject()));
    EXPECT_EQ(h.device().urls.size(), 2u) << "a touch after the first moments acts at once";
}

// The store page is a setting: without one nothing is prompted; the stored one is opened.
TEST_F(ReviewPopUp, TheStorePageIsASettingAndWithoutOneNothingIsPrompted) {
    now -= 1h;
    {
        auto prompts = promptsWith(ReviewPromptSettings{});
        now += 20min;
        EXPECT_EQ(prompts->RequestInAppReview(), ReviewPrompts::kNoStorePage);
        EXPECT_EQ(prompts->popUp(), nullptr);
    }
    settings.setString(ReviewPrompts::kStorePageKey, "https://store.test/askew");
    auto prompts = promptsWith(ReviewPromptSettings{});
    EXPECT_EQ(prompts->RequestInAppReview(), "first");
    now += 11min;
    ASSERT_EQ(prompts->RequestInAppReview(), "shown");
    h.advance(0.5f);
    prompts->popUp()->button1->ButtonAction.front()();
    EXPECT_EQ(h.device().urls, std::vector<std::string>{"https://store.test/askew"});
}

}  // namespace
}  // namespace askew
