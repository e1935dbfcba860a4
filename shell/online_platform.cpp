/*
 * Joins sign-in, cloud saves, leaderboards and achievements to one server connection, or plays
 * offline when no server is set, which a null askew_ marks. With a server, a per-frame update()
 * polls the sign-in state, turns changes into events and reconnects after an outage. In the
 * start-up sequence InitializeAsync() comes before Initialize(), which gives the cloud its
 * implementation.
 */
#include "shell/online_platform.h"

#include "persistence/kettle_log.h"
#include "persistence/save_data.h"
#include "platform/scene.h"
#include "services/askew_cloud.h"
#include "services/askew_online_social.h"
#include "services/http_transport.h"
#include "services/kettle_achievements.h"
#include "services/kettle_leaderboards.h"

namespace askew {
namespace {

constexpr const char* kClass = "OnlinePlatform";

// The sign-in events follow the platform from frame to frame.
class PlatformUpkeep final : public Component {
  public:
    // The scene holds the component, which refers back to the platform, so the platform must stay
    // alive for as long as the scene updates it.
    explicit PlatformUpkeep(OnlinePlatform& platform) : platform_(platform) {}
    void update(float) override { platform_.update(); }

  private:
    OnlinePlatform& platform_;
};

}  // namespace

// Members are initialised in the order the class declares them, and that order matters here:
// transport_ reads options_, askew_ dereferences transport_, and cloud_ tests askew_. An empty
// server leaves transport_ null, that leaves askew_ null, and cloud_ then gets empty callbacks.
OnlinePlatform::OnlinePlatform(Scene& scene, OnlinePlatformOptions options)
    : options_(std::move(options)),
      transport_(options_.server.empty() ? nullptr
                                         : makeHttpTransport(scene.dispatchHandle())),
      askew_(transport_ ? std::make_shared<KettleSocialAskewImplementation>(
                              *transport_, options_.server,
                              options_.obscured ? *options_.obscured : memoryObscured_)
                        : nullptr),
      social_(std::make_unique<KettleSocial>(options_.settings ? *options_.settings
                                                               : memorySettings_)),
      cloud_(askew_ ? KettleCloud::Authenticate(
                          [this](std::function<void(bool)> done) { social_->Authenticate(std::move(done)); })
                    : KettleCloud::Authenticate{},
             askew_ ? KettleCloud::EnsureSignedIn([this](std::function<void()> retry,
                                                         std::function<void()> failure) {
                 return social_->Authenticate("GetGameDataFilenames", std::move(retry),
                                              std::move(failure));
             })
                    : KettleCloud::EnsureSignedIn{}) {
    if (askew_) {
        // Starts from the stored account, so update() can tell a different player even at the
        // first sign-in of a run.
        account_ = (options_.obscured ? *options_.obscured : memoryObscured_)
                       .getString(KettleSocialAskewImplementation::kAccountKey);
        leaderboards_ = std::make_unique<KettleLeaderboards>(*social_, *transport_, askew_->endpoint());
        achievements_ = std::make_unique<KettleAchievements>(*social_, *transport_, askew_->endpoint());
        achievements_->Initialize(gameAchievements());
    }
    scene.create("OnlinePlatform").add<PlatformUpkeep>(*this);
}

OnlinePlatform::~OnlinePlatform() = default;

void OnlinePlatform::InitializeAsync(bool interactive, std::function<void()> done) {
    if (!askew_) {
        kettleLog(LogLevel::Info, kClass, "InitializeAsync",
                  "No Askew Online server in the settings (\"onlineServer\"): playing offline, "
                  "with the cloud copy of the save in the data folder");
        if (done) done();
        return;
    }
    social_->InitializeAsync(askew_, interactive);
    // The sign-ins started above run one at a time; this hears the last of them.
    social_->Authenticate([this](bool ok) {
        if (!ok)
            kettleLog(LogLevel::Warning, kClass, "InitializeAsync",
                      "Askew Online at " + options_.server +
                          " did not sign the player in: playing offline until it does");
    });
    // Does not wait for the answer: start-up goes on to load the save while the sign-in may still
    // be running.
    if (done) done();
}

bool OnlinePlatform::isSignedIn() const {
    return askew_ && social_->IsAuthenticated();
}

void OnlinePlatform::signIn() {
    if (!askew_) {
        kettleLog(LogLevel::Info, kClass, "signIn",
                  "No Askew Online server in the settings: nothing to sign in to");
        return;
    }
    // No callback is given: update() sees the result on a later frame and raises SignedIn.
    social_->SignIn(std::function<void(bool)>{});
}

void OnlinePlatform::showLeaderboards() {
    if (openLeaderboards) return openLeaderboards();
    kettleLog(LogLevel::Info, kClass, "showLeaderboards", "No platform leaderboard screen here");
}

std::string OnlinePlatform::statusLine() const {
    if (!askew_) return kNoServerLine;
    if (isSignedIn()) return "Signed in to Askew Online as " + askew_->userName();
    return askew_->lastFailureRefused() ? kSignedOutLine : kOfflineLine;
}

void OnlinePlatform::Initialize(const CloudSaveSettings& settings) {
    if (askew_) {
        auto implementation = KettleCloudAskewImplementation::Builder(settings.metadata)
                                  .WithAutoResolution(settings.resolution)
                                  .Build(*transport_, askew_->endpoint(),
                                         [this] { return askew_->accountId(); });
        // Taken before the move hands ownership to cloud_; keptCopies() uses this plain pointer,
        // which is good only while cloud_ keeps the object.
        askewCloud_ = implementation.get();
        cloud_.Initialize(std::move(implementation), settings.editorBehaviour);
        return;
    }
    if (options_.dataDir.empty()) return;  // nothing kept at all: the store answers "no data"
    cloud_.Initialize(std::make_unique<KettleCloudLocalImplementation>(options_.dataDir),
                      settings.editorBehaviour);
}

void OnlinePlatform::keptCopies(std::function<void(std::vector<KeptCopy>)> done) {
    if (!askewCloud_) return done({});
    askewCloud_->FetchKeptCopies(SaveData::Filename, std::move(done));
}

void OnlinePlatform::retryWhenDue() {
    const bool unreachable = askew_->unreachable();
    const auto now = RetrySchedule::Clock::now();
    // Starts the schedule on the change from reachable to unreachable; starting it in every frame
    // of an outage would keep beginning the wait anew.
    if (unreachable && !wasUnreachable_) retries_.start(now);
    wasUnreachable_ = unreachable;
    retries_.notBefore(askew_->resumesAt());
    // A player who chose to play offline is not signed in behind their back.
    if (!unreachable || retrying_ || !retries_.due(now) || !social_->ShouldAutoSignIn()) return;
    // Set before the call, so an answer that comes at once still leaves it false; meanwhile it
    // keeps a second reconnect from starting.
    retrying_ = true;
    // Answers die with askew_, which this platform owns.
    askew_->reconnect([this](bool ok, const std::string& why) {
        retrying_ = false;
        if (ok) {
            kettleLog(LogLevel::Info, kClass, "update", "Askew Online answers again: signed in");
            return retries_.succeeded();
        }
        // The time is read afresh because the answer may come long after the frame that asked. The
        // wait is read after both adjustments below, so the log gives the one that applies.
        const auto at = RetrySchedule::Clock::now();
        retries_.failed(at);
        retries_.notBefore(askew_->resumesAt());
        const long long wait = retries_.secondsLeft(at);
        kettleLog(LogLevel::Info, kClass, "update",
                  "Askew Online still out of reach (" + why + "): trying again in " +
                      std::to_string(wait) + " s");
    });
}

void OnlinePlatform::update() {
    if (!askew_) return;
    retryWhenDue();
    const bool now = social_->IsAuthenticated();  // raises AuthenticationStatusChanged
    if (now && askew_->accountId() != account_) {
        // From no account to A is recorded silently; from A to B calls onAccountChanged, before
        // SignedIn is raised. Signing out leaves account_ alone, so coming back as B is no change.
        const bool changed = !account_.empty();
        account_ = askew_->accountId();
        if (changed) {
            kettleLog(LogLevel::Info, kClass, "update",
                      "Signed in to another account: its cloud save is merged with this "
                      "device's progress, or taken as it is by a device with none yet");
            if (onAccountChanged) onAccountChanged();
        }
    }
    // Raised on the change alone: signed-in states of no, yes, yes, no, yes over five frames raise
    // it in the second and the fifth.
    if (now && !signedIn_) SignedIn.raise();
    signedIn_ = now;
}

}  // namespace askew
