#pragma once
// The platform services the shell brings up and calls: sign-in (with the platform's
// leaderboards), in-app review prompts and cloud saves, each through a small interface
// (OnlinePlatform serves sign-in and cloud saves, ReviewPrompts the reviews).

#include <chrono>
#include <functional>
#include <string>

#include "persistence/save_data.h"
#include "services/askew_cloud.h"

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

    // The options page's lines when nobody is signed in: short and plain, so they stay
    // readable on a narrow phone (the reasons go to the log and the sign-in dialog).
    static constexpr const char* kNoServerLine = "Offline — no server is set";
    static constexpr const char* kOfflineLine = "Offline — scores wait until the server is back";
    static constexpr const char* kSignedOutLine = "Signed out — scores wait for a sign-in";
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

struct CloudSaveSettings {
    std::function<SaveMetadata()> metadata;
    ConflictResolutionStrategy resolution = ConflictResolutionStrategy::UseLongestPlaytime;
    EditorBehaviour editorBehaviour = EditorBehaviour::SimulateSuccess;
};

class CloudSaveService {
  public:
    virtual ~CloudSaveService() = default;
    virtual void Initialize(const CloudSaveSettings& settings) = 0;
};

// The three the shell talks to; any may be missing (a scene built without them).
struct ShellServices {
    SignInService* signIn = nullptr;
    ReviewService* reviews = nullptr;
    CloudSaveService* cloud = nullptr;
};

}  // namespace askew
