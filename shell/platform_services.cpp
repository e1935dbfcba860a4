#include "shell/platform_services.h"

#include "platform/log.h"

namespace askew {

void StandInSignIn::InitializeAsync(bool, std::function<void()> done) {
    log("sign-in: no platform service yet, playing offline");
    // Called at once, so a start-up waiting for sign-in can go on.
    if (done) done();
}

void StandInSignIn::signIn() {
    log("sign-in: no platform service yet, nothing to sign in to");
}

void StandInSignIn::showLeaderboards() {
    log("leaderboards: no platform service yet, nothing to show");
}

void StandInReviews::build(const ReviewPromptSettings& settings) {
    log("review prompts: no review service yet (store page " + settings.storePage + ")");
}

void StandInCloudSaves::Initialize(const CloudSaveSettings&) {
    log("cloud saves: no cloud service yet, saving on this device only");
}

ShellServices ShellServices::withStandIns() const {
    static StandInSignIn signInStandIn;
    static StandInReviews reviewsStandIn;
    static StandInCloudSaves cloudStandIn;
    return {signIn ? signIn : &signInStandIn, reviews ? reviews : &reviewsStandIn,
            cloud ? cloud : &cloudStandIn};
}

}  // namespace askew
