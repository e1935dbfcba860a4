#include "shell/platform_link.h"

#include "board/chess_board.h"
#include "services/gamecenter_handler.h"
#include "services/kettle_leaderboards.h"
#include "services/kettle_sign_in_buttons.h"
#include "services/kettle_social.h"

namespace askew {

PlatformLink::~PlatformLink() {
    *alive_ = false;
}

void PlatformLink::follow(KettleEvent<>& signedIn) {
    // The platform may go before the scene does, so the link never unsubscribes; a sign-in
    // after the link is gone does nothing.
    signedIn.subscribe([this, alive = std::weak_ptr<bool>(alive_)] {
        if (!alive.expired()) onSignedIn();
    });
}

void PlatformLink::start() {
    if (!hookRan_ && signedIn()) onSignedIn();
}

void PlatformLink::onSignedIn() {
    hookRan_ = true;
    // Read before writing: the platform's achievements first, then only the unlocks it
    // lacks, then (once those are answered, as the count needs them) the bests that are
    // better than its own. A player whose platform has everything sends three reads.
    const auto pushBests = [this, alive = std::weak_ptr<bool>(alive_)] {
        if (!alive.expired() && gamecenter) gamecenter->signInOutcome(true);
    };
    if (gamecenter) {
        if (auto* impl = social ? social->implementation() : nullptr)
            gamecenter->useAccount(impl->userId(), impl->userName(), accessToken);
    }
    if (gpgs) {
        gpgs->syncAchievements(pushBests);
    } else {
        pushBests();
    }
    if (gamecenter) refreshFriends();
    setupGCShowingButtons();
}

void PlatformLink::refreshFriends(std::function<void(bool)> done) {
    if (social == nullptr) {
        if (done) done(false);
        return;
    }
    social->LoadFriends([this, alive = std::weak_ptr<bool>(alive_), done = std::move(done)](
                            const std::optional<std::vector<std::string>>& loaded) {
        if (alive.expired()) return;
        if (loaded && gamecenter)
            if (auto* impl = social->implementation()) gamecenter->usePlatformFriends(impl->friendNames());
        if (done) done(loaded.has_value());
    });
}

void PlatformLink::reportScore(const std::string& leaderboard, int64_t score) {
    if (leaderboards) leaderboards->ReportScore(score, leaderboard);
}

bool PlatformLink::signedIn() {
    return social != nullptr && social->IsAuthenticated();
}

void PlatformLink::setupGCShowingButtons() {
    if (!signedIn() || board == nullptr) return;
    if (board->modeNameText() == "ranked" && board->scoresButton) board->scoresButton->setActive(true);
}

}  // namespace askew
