// The review pop-up in a headless scene: shown once the waits are over, its rate button
// opens the store page, and a picture of it for people to look at.

#include "shell/review_prompt.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "persistence/settings_store.h"
#include "platform/headless/headless.h"
#include "ui/box_popup.h"

namespace askew {
namespace {

using namespace std::chrono_literals;

TEST(ReviewPopUp, ShowsAfterTheWaitsAndTheRateButtonOpensTheStorePage) {
    HeadlessHarness h;
    GameObject& cam = h.scene().create("cam");
    cam.tag = "MainCamera";
    cam.add<Camera>();
    MemorySettingsStore settings;
    auto now = std::chrono::system_clock::now();
    ReviewPrompts prompts(h.scene(), settings, [&now] { return now; });
    ReviewPromptSettings s;
    s.storePage = "https://askew-chess.example/store";
    prompts.build(s);
    EXPECT_EQ(prompts.RequestInAppReview(), "first");
    EXPECT_EQ(prompts.popUp(), nullptr);

    now += 11min;
    EXPECT_EQ(prompts.RequestInAppReview(), "shown");
    ASSERT_NE(prompts.popUp(), nullptr);
    EXPECT_TRUE(prompts.popUp()->isOpen);
    h.advance(0.5f);
    EXPECT_EQ(*h.textOf("ReviewPopUpTitle"), ReviewPrompts::kTitle);
    if (const char* dir = std::getenv("ASKEW_SCREENSHOT_DIR"); dir && *dir) {
        EXPECT_TRUE(h.screenshot(std::filesystem::path(dir) / "review-popup.png"));
    }
    // Asked again right away: the time between prompts.
    EXPECT_EQ(prompts.RequestInAppReview().rfind("time ", 0), 0u);

    prompts.popUp()->button1->ButtonAction.front()();
    EXPECT_EQ(h.device().urls, std::vector<std::string>{"https://askew-chess.example/store"});
}

// The store page is a setting: without one nothing is prompted; the stored one is opened.
TEST(ReviewPopUp, TheStorePageIsASettingAndWithoutOneNothingIsPrompted) {
    HeadlessHarness h;
    h.scene().create("cam").add<Camera>();
    MemorySettingsStore settings;
    auto now = std::chrono::system_clock::now() - 1h;
    {
        ReviewPrompts prompts(h.scene(), settings, [&now] { return now; });
        prompts.build(ReviewPromptSettings{});
        now += 20min;
        EXPECT_EQ(prompts.RequestInAppReview(), ReviewPrompts::kNoStorePage);
        EXPECT_EQ(prompts.popUp(), nullptr);
    }
    settings.setString(ReviewPrompts::kStorePageKey, "https://store.test/askew");
    ReviewPrompts prompts(h.scene(), settings, [&now] { return now; });
    prompts.build(ReviewPromptSettings{});
    EXPECT_EQ(prompts.RequestInAppReview(), "first");
    now += 11min;
    ASSERT_EQ(prompts.RequestInAppReview(), "shown");
    h.advance(0.5f);
    prompts.popUp()->button1->ButtonAction.front()();
    EXPECT_EQ(h.device().urls, std::vector<std::string>{"https://store.test/askew"});
}

}  // namespace
}  // namespace askew
