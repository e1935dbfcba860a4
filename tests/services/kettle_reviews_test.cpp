/*
 * Checks when KettleReviews lets the game ask for a review, by the reason text each request
 * returns. Every `launch` builds a new manager over the same settings store, so what one start
 * records is seen by the next one, as on one installed game. The time comes from `now_`, which
 * `launch` sets before it builds the manager and the tests then move by hand. The review dialog is
 * replaced by InstantFlow, which answers inside the call, so a request's effects can be checked on
 * the very next line.
 */
#include "services/kettle_reviews.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/log_capture.h"

namespace askew {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

// Answers both steps at once with the codes given.
struct InstantFlow : ReviewFlowService {
    int requestCode = 0, launchCode = 0;
    // Points at a counter kept outside, because Build takes the flow over and the test can no
    // longer reach it.
    int* launches = nullptr;
    void requestReviewFlow(std::function<void(int)> done) override { done(requestCode); }
    void launchReviewFlow(std::function<void(int)> done) override {
        if (launches) ++*launches;
        done(launchCode);
    }
};

class KettleReviewsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The expected date texts are UTC, so local time is pinned to it; tzset makes the C
        // library reread the variable.
        setenv("TZ", "UTC", 1);
        tzset();
    }
    // One launch of the game at `at`, built as start-up builds it.
    std::unique_ptr<KettleReviews> launch(Clock::time_point at, int launchCode = 0) {
        now_ = at;
        auto r = std::make_unique<KettleReviews>(
            settings_, [this](const std::string& url) { opened_.push_back(url); return true; },
            [this] { return now_; });
        auto flow = std::make_unique<InstantFlow>();
        flow->launchCode = launchCode;
        flow->launches = &launches_;
        KettleReviews::Builder(*r, "https://store.example/askew-chess", false)
            .WithTimeBeforeFirstPromptRequirement(10min)
            .WithTimeBeforeFirstSessionPromptRequirement(5min)
            .WithTimeBetweenPromptsRequirement(10min)
            .Build(std::move(flow));
        return r;
    }
    MemorySettingsStore settings_;
    Clock::time_point now_;
    std::vector<std::string> opened_;
    int launches_ = 0;
    // 2026-12-23 09:00:00 UTC.
    const Clock::time_point install_ = Clock::from_time_t(1798016400);
};

TEST_F(KettleReviewsTest, TheReasonsInOrderFromInstallationToAShownPrompt) {
    auto r = launch(install_);
    testing::LogCapture logs;
    EXPECT_EQ(r->RequestInAppReview(), "first");
    EXPECT_TRUE(logs.hasPrefix("[KettleReviews] Could not find first launch, setting to Wednesday, December 23, 2026 9:00:00 AM"));
    EXPECT_EQ(settings_.getString(KettleReviews::kFirstLaunchKey), "Wednesday, December 23, 2026 9:00:00 AM");

    // Started again 8 minutes later, asked 3 minutes after that: the session is too young.
    r = launch(install_ + 8min);
    now_ = install_ + 11min;
    EXPECT_EQ(r->RequestInAppReview(), "session");
    now_ = install_ + 14min;
    // Minute 14 is past the 10 minutes since installation, and 6 minutes into the session that
    // began at minute 8.
    EXPECT_EQ(r->RequestInAppReview(), "shown");
    EXPECT_EQ(launches_, 1);
    // Right after a completed flow: the time between prompts, written as durations.
    now_ = install_ + 17min + 12s + 500ms;
    // 17:12.5 less the prompt at 14:00 is 3:12.5, short of 10 minutes.
    EXPECT_EQ(r->RequestInAppReview(), "time 00:03:12.5000000 !< 00:10:00");
    EXPECT_EQ(launches_, 1);
    EXPECT_TRUE(opened_.empty());  // the store page opens only from the rate button
    r->OnRateButtonPressed();
    EXPECT_EQ(opened_, std::vector<std::string>{"https://store.example/askew-chess"});
}

TEST_F(KettleReviewsTest, LaunchesAndSeparateDaysAreCounted) {
    launch(install_);
    launch(install_ + 3h);  // same day
    launch(install_ + 24h);
    EXPECT_EQ(settings_.getInt(KettleReviews::kLaunchCountKey), 3);
    EXPECT_EQ(settings_.getInt(KettleReviews::kSeparateDaysKey), 2);
    // With requirements the counts come first, in this order.
    auto r = launch(install_ + 48h);
    // The fourth launch makes 3 days and 4 launches; the Builder's requirements hold on `r`
    // without a Build call.
    KettleReviews::Builder(*r, "x", false).WithSeparateDaysPlayedRequirement(5).WithLaunchCountRequirement(9);
    EXPECT_EQ(r->CanPromptReview(), "days 3 !< 5");
    // Zero days is met, and the 9 launches from the earlier Builder still apply.
    KettleReviews::Builder(*r, "x", false).WithSeparateDaysPlayedRequirement(0);
    EXPECT_EQ(r->CanPromptReview(), "count 4 !< 9");
}

TEST_F(KettleReviewsTest, AFailedFlowMovesNoPromptTimeAndNothingWorksBeforeInitialization) {
    auto r = launch(install_, /*launchCode=*/2);
    // An hour earlier puts the first launch past the 10-minute rule, so the request reaches the
    // flow.
    settings_.setString(KettleReviews::kFirstLaunchKey, KettleReviews::dateText(install_ - 1h));
    now_ = install_ + 6min;
    // "shown" means the flow was started, not that it succeeded: code 2 leaves the last prompt
    // time unwritten.
    EXPECT_EQ(r->RequestInAppReview(), "shown");
    EXPECT_FALSE(settings_.hasKey(KettleReviews::kLastPromptKey));
    EXPECT_TRUE(opened_.empty());

    KettleReviews fresh(settings_, [this](const std::string& url) { opened_.push_back(url); return true; });
    testing::LogCapture logs;
    EXPECT_EQ(fresh.RequestInAppReview(), "not init");
    fresh.OpenStorePage();
    EXPECT_TRUE(opened_.empty());
    EXPECT_TRUE(logs.has("[KETTLE] (KettleReviews : OpenStorePage) Review manager has not been initialized yet!"));
    // A stored date that no longer reads counts as missing.
    settings_.setString(KettleReviews::kFirstLaunchKey, "mercredi 23 décembre 2026 09:00:00");
    EXPECT_FALSE(KettleReviews::parseDateText(settings_.getString(KettleReviews::kFirstLaunchKey)));
    EXPECT_EQ(r->CanPromptReview(), "first");
}

}  // namespace
}  // namespace askew
