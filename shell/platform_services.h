#pragma once
// The platform services the shell brings up and calls: sign-in (with the platform's
// leaderboards), in-app review prompts and cloud saves. Each is reached through a small
// interface; until those services exist, stand-ins that complete at once and log take
// their place.

#include <chrono>
#include <functional>
#include <string>

#include "persistence/save_data.h"

namespace askew {

class SignInService {
  public:
    virtual ~SignInService() = default;
    // Brings sign-in up; `done` runs (on the main loop) when it has settled.
    virtual void InitializeAsync(bool interactive, std::function<void()> done) = 0;
    virtual bool isSignedIn() const = 0;
    virtual void signIn() = 0;
    virtual void showLeaderboards() = 0;
    // One line for the options page: who is signed in, or how to sign in.
    virtual std::string statusLine() const = 0;
};

struct ReviewPromptSettings {
    std::string storePage;
    std::chrono::minutes timeBeforeFirstPrompt{10};
    std::chrono::minutes timeBeforeFirstSessionPrompt{5};
    std::chrono::minutes timeBetweenPrompts{10};
};

class ReviewService {
  public:
    virtual ~ReviewService() = default;
    virtual void build(const ReviewPromptSettings& settings) = 0;
    // Asks for a review when the time requirements allow; returns a note of what happened.
    virtual std::string RequestInAppReview() = 0;
};

enum class CloudConflictResolution { UseLongestPlaytime };
enum class CloudEditorBehaviour { SimulateSuccess };

struct CloudSaveSettings {
    std::function<SaveMetadata()> metadata;
    CloudConflictResolution resolution = CloudConflictResolution::UseLongestPlaytime;
    CloudEditorBehaviour editorBehaviour = CloudEditorBehaviour::SimulateSuccess;
};

class CloudSaveService {
  public:
    virtual ~CloudSaveService() = default;
    virtual void Initialize(const CloudSaveSettings& settings) = 0;
};

// Offline stand-ins: nothing to sign in to, no prompts, no cloud.
class StandInSignIn final : public SignInService {
  public:
    void InitializeAsync(bool interactive, std::function<void()> done) override;
    bool isSignedIn() const override { return false; }
    void signIn() override;
    void showLeaderboards() override;
    std::string statusLine() const override { return "Not signed in (offline)"; }
};

class StandInReviews final : public ReviewService {
  public:
    void build(const ReviewPromptSettings& settings) override;
    std::string RequestInAppReview() override { return ""; }
};

class StandInCloudSaves final : public CloudSaveService {
  public:
    void Initialize(const CloudSaveSettings& settings) override;
};

// The three the shell talks to; empty ones are served by process-wide stand-ins.
struct ShellServices {
    SignInService* signIn = nullptr;
    ReviewService* reviews = nullptr;
    CloudSaveService* cloud = nullptr;

    ShellServices withStandIns() const;
};

}  // namespace askew
