/*
 * Decides whether a store review may be asked for and runs the two-step review flow. The Builder
 * writes its requirements straight into KettleReviews and ends in Build, which hands over the flow
 * and calls Initialize, where this launch is counted. RequestInAppReview refuses to work before
 * that, puts the stored counts and times through CanPromptReview, and starts the flow if no
 * requirement objects. A finished flow stores the prompt time, which the next check reads back.
 * Times are kept in the settings as local date text in whole seconds, written by dateText and read
 * by parseDateText.
 */
#include "services/kettle_reviews.h"

#include <time.h>

#include <ctime>

#include "persistence/kettle_log.h"
#include "persistence/save_data.h"

namespace askew {
namespace {

constexpr const char* kFacade = "KettleReviews";

void info(const char* op, const std::string& text) {
    kettleLog(LogLevel::Info, kFacade, op, text);
}

// Breaks a time down in the device's time zone, so day counts and stored texts follow the player's
// local clock. localtime_r fills our own tm rather than the buffer localtime shares.
std::tm localOf(std::chrono::system_clock::time_point t) {
    const std::time_t s = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    localtime_r(&s, &tm);
    return tm;
}

}  // namespace

// Holds a reference, so the KettleReviews must outlive the builder. The store page is set here
// already, before Build; the last line logged is the heading for the lines the With methods add.
KettleReviews::Builder::Builder(KettleReviews& reviews, std::string storePageUrl,
                                bool logMetricsAfterInitialization)
    : reviews_(reviews), logMetrics_(logMetricsAfterInitialization) {
    reviews_.storePageUrl_ = std::move(storePageUrl);
    info("Builder", "Initializing KettleReviews...");
    info("Builder", "Store page: " + reviews_.storePageUrl_);
    info("Builder", "Validation requirements:");
}

// This launch counts too, because Initialize has added it before RequestInAppReview checks: with n
// = 3 the third launch passes. Left at 0, the requirement holds nothing back.
KettleReviews::Builder& KettleReviews::Builder::WithLaunchCountRequirement(int32_t n) {
    reviews_.launchCountRequirement_ = n;
    info("WithLaunchCountRequirement", "- " + std::to_string(n) + " app launches");
    return *this;
}

KettleReviews::Builder& KettleReviews::Builder::WithTimeBetweenPromptsRequirement(Duration t) {
    reviews_.timeBetweenPrompts_ = t;
    info("WithTimeBetweenPromptsRequirement", "- " + durationText(t) + " between prompts");
    return *this;
}

KettleReviews::Builder& KettleReviews::Builder::WithTimeBeforeFirstPromptRequirement(Duration t) {
    reviews_.timeBeforeFirstPrompt_ = t;
    info("WithTimeBeforeFirstPromptRequirement",
         "- Min. time of " + durationText(t) + " passed since first play");
    return *this;
}

// Measured from the last-launch time, which Initialize overwrites with the start of this session.
KettleReviews::Builder& KettleReviews::Builder::WithTimeBeforeFirstSessionPromptRequirement(Duration t) {
    reviews_.timeBeforeFirstSessionPrompt_ = t;
    info("WithTimeBeforeFirstSessionPromptRequirement",
         "- Min. time of " + durationText(t) + " passed since session launched");
    return *this;
}

KettleReviews::Builder& KettleReviews::Builder::WithSeparateDaysPlayedRequirement(int32_t n) {
    reviews_.separateDaysRequirement_ = n;
    info("WithSeparateDaysPlayedRequirement", "- Play on " + std::to_string(n) + " separate days");
    return *this;
}

// Comes last in the chain: the metrics compare against the requirements set so far, and
// LogDateTimeMetrics turns away an object that isn't initialized.
void KettleReviews::Builder::Build(std::unique_ptr<ReviewFlowService> flow) {
    info("Build", "Initialization complete!");
    reviews_.Initialize(std::move(flow));
    if (logMetrics_) reviews_.LogDateTimeMetrics("[Metrics]");
}

KettleReviews::KettleReviews(SettingsStore& settings,
                             std::function<bool(const std::string&)> openUrl,
                             std::function<std::chrono::system_clock::time_point()> now)
    : settings_(settings), openUrl_(std::move(openUrl)), now_(std::move(now)) {}

std::chrono::system_clock::time_point KettleReviews::now() const {
    return now_ ? now_() : std::chrono::system_clock::now();
}

std::string KettleReviews::dateText(std::chrono::system_clock::time_point t) {
    // The long date and long time forms of the device's (English) locale:
    // "Wednesday, December 23, 2026 9:00:00 AM".
    const std::tm tm = localOf(t);
    char date[64], time[16];
    std::strftime(date, sizeof date, "%A, %B ", &tm);
    std::strftime(time, sizeof time, ":%M:%S %p", &tm);
    const int hour = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
    return date + std::to_string(tm.tm_mday) + ", " + std::to_string(tm.tm_year + 1900) + " " +
           std::to_string(hour) + time;
}

// Reverses dateText. The whole text must match: a foreign day name, a missing part or trailing
// characters give none.
std::optional<std::chrono::system_clock::time_point> KettleReviews::parseDateText(const std::string& text) {
    std::tm tm{};
    const char* end = strptime(text.c_str(), "%A, %B %d, %Y %I:%M:%S %p", &tm);
    if (end == nullptr || *end != '\0') return std::nullopt;
    // A negative value makes mktime work out whether daylight saving applied on that date; the
    // zero from tm{} would claim it didn't and shift summer times by an hour.
    tm.tm_isdst = -1;
    const std::time_t s = std::mktime(&tm);
    if (s == -1) return std::nullopt;
    return std::chrono::system_clock::from_time_t(s);
}

std::string KettleReviews::durationText(Duration d) {
    return formatPlayTime(std::chrono::duration_cast<PlayTime>(d));
}

// A stored time that no longer reads (the device's language changed) counts as missing.
std::optional<std::chrono::system_clock::time_point> KettleReviews::stored(const char* key) const {
    if (!settings_.hasKey(key)) return std::nullopt;
    return parseDateText(settings_.getString(key));
}

// The first call without a readable stored time makes now the first launch and saves it, so the
// waiting time before the first prompt starts there.
std::chrono::system_clock::time_point KettleReviews::firstLaunch() {
    if (const auto t = stored(kFirstLaunchKey)) return *t;
    const auto t = now();
    settings_.setString(kFirstLaunchKey, dateText(t));
    settings_.save();
    log("[KettleReviews] Could not find first launch, setting to " + dateText(t));
    // Goes through the text so that this answer equals what later calls read back, without the
    // fraction of a second the text drops.
    return *parseDateText(dateText(t));
}

// Counts the launch once per object; a second call changes nothing and drops the flow it was
// given.
void KettleReviews::Initialize(std::unique_ptr<ReviewFlowService> flow) {
    if (initialized_) {
        kettleLog(LogLevel::Warning, kFacade, "Initialize", "Review manager has already been initialized!");
        return;
    }
    initialized_ = true;
    flow_ = std::move(flow);
    const auto t = now();
    // Must be read before the new launch time is stored below, or the launch would be compared
    // with itself and no further day would be counted.
    const auto last = stored(kLastLaunchKey);
    // No readable last launch counts as a new day, so a first run gives 1. With a last launch on
    // February 1 (tm_yday 31) and this one on February 2 (32) the count goes up; a second launch
    // later on February 2 leaves it alone.
    if (!last || localOf(*last).tm_yday != localOf(t).tm_yday)
        settings_.setInt(kSeparateDaysKey, settings_.getInt(kSeparateDaysKey, 0) + 1);
    settings_.setString(kLastLaunchKey, dateText(t));
    settings_.setInt(kLaunchCountKey, settings_.getInt(kLaunchCountKey, 0) + 1);
    settings_.save();
}

// An empty answer means a prompt is allowed; otherwise the text names the first requirement that
// failed, in the order days, launches, first launch, session, last prompt. With 2 days played and
// 3 required it is "days 2 !< 3". A value equal to its requirement passes.
std::string KettleReviews::CanPromptReview() {
    const int32_t days = settings_.getInt(kSeparateDaysKey, 0);
    if (days < separateDaysRequirement_)
        return "days " + std::to_string(days) + " !< " + std::to_string(separateDaysRequirement_);
    const int32_t count = settings_.getInt(kLaunchCountKey, 0);
    if (count < launchCountRequirement_)
        return "count " + std::to_string(count) + " !< " + std::to_string(launchCountRequirement_);
    const auto t = now();
    if (t - firstLaunch() < timeBeforeFirstPrompt_) return "first";
    // Without a readable last launch the elapsed time is taken as zero, so a positive session
    // requirement blocks the prompt rather than letting it through.
    if (t - stored(kLastLaunchKey).value_or(t) < timeBeforeFirstSessionPrompt_) return "session";
    const auto lastPrompt = stored(kLastPromptKey);
    // Never prompted: the earliest time there is.
    if (lastPrompt && t - *lastPrompt < timeBetweenPrompts_)
        return "time " + durationText(t - *lastPrompt) + " !< " + durationText(timeBetweenPrompts_);
    return "";
}

// Answers "not init", the reason from CanPromptReview, or "shown". The last says that the flow was
// started: its result comes through the callbacks in startFlow and shows up in the log and the
// stored prompt time.
std::string KettleReviews::RequestInAppReview() {
    log("[KettleReviews] In-app review requested");
    if (!initialized_) {
        logError("[KettleReviews] Review manager has not been initialized yet!");
        return "not init";
    }
    if (std::string why = CanPromptReview(); !why.empty()) return why;
    startFlow(false);
    return "shown";
}

// Falls back to the store page if the caller asked for it, except on code 3: the store wasn't
// found, so there is no page to open.
void KettleReviews::flowFailed(int code, bool openStoreOnFailure) {
    kettleLog(LogLevel::Error, kFacade, "ReviewFlow", "Review flow error " + std::to_string(code));
    if (openStoreOnFailure && code != 3) {
        info("ReviewFlow", "Opening store page");
        OpenStorePage();
    }
}

// Requests the flow, then launches it from inside the first callback, so a failed request never
// reaches the launch. No flow at all is reported as a request error, code 1.
void KettleReviews::startFlow(bool openStoreOnFailure) {
    if (!flow_) return flowFailed(1, openStoreOnFailure);
    info("ReviewFlow", "Starting Android review request flow...");
    flow_->requestReviewFlow([this, alive = std::weak_ptr<bool>(alive_), openStoreOnFailure](int code) {
        // The callback may come after this object is gone. alive_ dies with the object, so this
        // test has to come before any use of a member.
        if (alive.expired()) return;
        if (code != 0) return flowFailed(code, openStoreOnFailure);
        info("ReviewFlow", "Successfully finished review request flow.");
        reviewInfo_ = true;
        info("ReviewFlow", "Starting Android launch in-app review flow...");
        flow_->launchReviewFlow([this, alive, openStoreOnFailure](int launched) {
            if (alive.expired()) return;
            reviewInfo_ = false;
            if (launched != 0) return flowFailed(launched, openStoreOnFailure);
            info("ReviewFlow", "Android in-app review flow successfully finished!");
            // Stamped after a successful launch alone: a failed flow doesn't start the wait
            // between prompts, and a later request may try again.
            settings_.setString(kLastPromptKey, dateText(now()));
            settings_.save();
        });
    });
}

// The player asked for this, so it skips CanPromptReview and the review flow and goes straight to
// the store page.
void KettleReviews::OnRateButtonPressed() {
    if (!initialized_) {
        kettleLog(LogLevel::Error, kFacade, "OnRateButtonPressed", "Review manager has not been initialized yet!");
        return;
    }
    info("OnRateButtonPressed", "Rate button pressed...");
    OpenStorePage();
}

void KettleReviews::OpenStorePage() {
    if (!initialized_) {
        kettleLog(LogLevel::Error, kFacade, "OpenStorePage", "Review manager has not been initialized yet!");
        return;
    }
    info("OpenStorePage", "Opening store page...");
    if (openUrl_) openUrl_(storePageUrl_);
}

// Logs each stored value next to its requirement. It can also write: firstLaunch stores the
// present time if there is no readable one.
void KettleReviews::LogDateTimeMetrics(const std::string& prefix) {
    if (!initialized_) {
        kettleLog(LogLevel::Warning, kFacade, "LogDateTimeMetrics", "Review manager has not been initialized yet.");
        return;
    }
    const auto t = now();
    const auto first = firstLaunch();
    const auto lastPrompt = stored(kLastPromptKey);
    const auto line = [&](const std::string& text) { info("LogDateTimeMetrics", prefix + " " + text); };
    line("First launch: " + dateText(first));
    // Printed as stored, without parsing, so a text that parseDateText would reject still shows in
    // the log.
    line("Last launch: " + settings_.getString(kLastLaunchKey));
    line("Last prompt: " + (lastPrompt ? dateText(*lastPrompt) : std::string("never")));
    line("Launch count: " + std::to_string(settings_.getInt(kLaunchCountKey, 0)) + " / " +
         std::to_string(launchCountRequirement_));
    line("Time since last prompt: " + (lastPrompt ? durationText(t - *lastPrompt) : std::string("never")) +
         " / " + durationText(timeBetweenPrompts_));
    line("Time since first launch: " + durationText(t - first) + " / " + durationText(timeBeforeFirstPrompt_));
    line("Separate days launched: " + std::to_string(settings_.getInt(kSeparateDaysKey, 0)) + " / " +
         std::to_string(separateDaysRequirement_));
}

}  // namespace askew
