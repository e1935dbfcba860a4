#pragma once
// When the game may ask for a store review: launches, separate play days, the first
// launch, this launch and the last prompt, kept in the plain settings store; and the review
// flow itself, which asks the review service (our own "Enjoying Askew Chess?" pop-up) to
// show.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "persistence/settings_store.h"

namespace askew {

// The review screen. Each step answers an error code: 0 none, 1 error requesting the flow,
// 2 error launching the flow, 3 store not found.
class ReviewFlowService {
  public:
    virtual ~ReviewFlowService() = default;
    virtual void requestReviewFlow(std::function<void(int)> done) = 0;
    virtual void launchReviewFlow(std::function<void(int)> done) = 0;
};

class KettleReviews {
  public:
    using Duration = std::chrono::system_clock::duration;

    static constexpr const char* kLaunchCountKey = "appReviewManager_launchCount";
    static constexpr const char* kSeparateDaysKey = "appReviewManager_separateDaysPlayed";
    static constexpr const char* kFirstLaunchKey = "appReviewManager_firstLaunchDateTime";
    static constexpr const char* kLastLaunchKey = "appReviewManager_lastLaunchDateTime";
    static constexpr const char* kLastPromptKey = "appReviewManager_lastPromptDateTime";

    class Builder {
      public:
        Builder(KettleReviews& reviews, std::string storePageUrl, bool logMetricsAfterInitialization);
        Builder& WithLaunchCountRequirement(int32_t n);
        Builder& WithTimeBetweenPromptsRequirement(Duration t);
        Builder& WithTimeBeforeFirstPromptRequirement(Duration t);
        Builder& WithTimeBeforeFirstSessionPromptRequirement(Duration t);
        Builder& WithSeparateDaysPlayedRequirement(int32_t n);
        // Initializes with `flow`, the review screen.
        void Build(std::unique_ptr<ReviewFlowService> flow);

      private:
        KettleReviews& reviews_;
        bool logMetrics_;
    };

    // `openUrl` opens the store page; `now` is the clock (the system's when empty).
    KettleReviews(SettingsStore& settings, std::function<bool(const std::string&)> openUrl,
                  std::function<std::chrono::system_clock::time_point()> now = {});

    void Initialize(std::unique_ptr<ReviewFlowService> flow);
    std::string RequestInAppReview();
    std::string CanPromptReview();
    void OnRateButtonPressed();
    void OpenStorePage();
    void LogDateTimeMetrics(const std::string& prefix);
    bool isInitialized() const { return initialized_; }

    // The stored form of a time: long date, a blank, long time (to the second).
    static std::string dateText(std::chrono::system_clock::time_point t);
    static std::optional<std::chrono::system_clock::time_point> parseDateText(const std::string& text);
    // [-][d.]hh:mm:ss[.fffffff]
    static std::string durationText(Duration d);

  private:
    std::chrono::system_clock::time_point now() const;
    std::chrono::system_clock::time_point firstLaunch();
    std::optional<std::chrono::system_clock::time_point> stored(const char* key) const;
    void startFlow(bool openStoreOnFailure);
    void flowFailed(int code, bool openStoreOnFailure);

    SettingsStore& settings_;
    std::function<bool(const std::string&)> openUrl_;
    std::function<std::chrono::system_clock::time_point()> now_;
    std::unique_ptr<ReviewFlowService> flow_;
    bool initialized_ = false;
    bool reviewInfo_ = false;  // the flow's first step has answered

    std::string storePageUrl_;
    Duration timeBeforeFirstPrompt_{0}, timeBeforeFirstSessionPrompt_{0}, timeBetweenPrompts_{0};
    int32_t launchCountRequirement_ = 0, separateDaysRequirement_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace askew
