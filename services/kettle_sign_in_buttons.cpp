/*
 * Shows the sign-in state on scene buttons and carries achievements between the platform and the
 * game after a sign-in. One button follows the social facade's change event while it is enabled;
 * the other is told by the handler, which compares the state in its update and acts on a change. A
 * stored flag remembers whether to sign in automatically: a failed attempt or a sign-out sets it,
 * a success deletes it.
 */
#include "services/kettle_sign_in_buttons.h"

#include "persistence/kettle_log.h"
#include "persistence/save_data.h"
#include "platform/log.h"
#include "ui/zbutton.h"

namespace askew {

void KettleLeaderboardsButton::onEnable() {
    if (social == nullptr) return;
    // The lambda holds `this`, so onDisable must end the subscription. A change raised by the
    // IsAuthenticated call below merely applies the same pictures twice.
    subscription_ = social->AuthenticationStatusChanged.subscribe([this](bool ok) { apply(ok); });
    apply(social->IsAuthenticated());
}

void KettleLeaderboardsButton::onDisable() {
    if (social != nullptr && subscription_ != 0) social->AuthenticationStatusChanged.unsubscribe(subscription_);
    subscription_ = 0;
}

void KettleLeaderboardsButton::apply(bool authenticated) {
    for (GameObject* o : {signInLight, signInDark})
        if (o) o->setActive(!authenticated);
    for (GameObject* o : {leaderboardsLight, leaderboardsDark})
        if (o) o->setActive(authenticated);
}

void KettleGPGSButton::start() {
    if (button == nullptr) return;
    // The message is read at the press, so this one action serves both states; before the first
    // showLeaderboards it is empty and a press sends nothing.
    button->AddAction([this] {
        if (target && !message_.empty()) target->send(message_);
    });
}

void KettleGPGSButton::showLeaderboards(bool signedIn) {
    if (leaderboards) leaderboards->setActive(signedIn);
    if (signin) signin->setActive(!signedIn);
    message_ = signedIn ? leaderboardsMessage : signinMessage;
}

KettleGPGSHandler::~KettleGPGSHandler() {
    // A later handler may have taken over `instance` in its awake; that one must stay.
    if (instance == this) instance = nullptr;
}

void KettleGPGSHandler::awake() {
    instance = this;
    // The name matches KettleGPGSButton's default signinMessage, which is how a press reaches this
    // handler when it is sent to this object.
    gameObject().setAction("OpenGooglePlaySignIn", [this](const std::string&) { OpenGooglePlaySignIn(); });
}

void KettleGPGSHandler::start() {
    wasAuthenticated_ = isLoggedIn();
    if (button) button->showLeaderboards(wasAuthenticated_);
}

void KettleGPGSHandler::update(float) {
    const bool now = isLoggedIn();
    if (now == wasAuthenticated_) return;
    wasAuthenticated_ = now;
    if (button) button->showLeaderboards(now);
    // The check spares a second write and save when the flag is already set.
    if (!now && ShouldAutoLogin()) DontAutoSignIn();
}

void KettleGPGSHandler::OpenGooglePlaySignIn() {
    if (social == nullptr) return;
    log("Attempting to Sign in!!!");
    social->Authenticate([this](bool ok) {
        log(std::string("Authenticated: ") + (ok ? "True" : "False"));
        if (!ok) return DontAutoSignIn();
        syncAchievements();
        DoAutoSignIn();
    });
}

void KettleGPGSHandler::syncAchievements(std::function<void()> then) {
    if (achievements == nullptr || achievementsList == nullptr) {
        if (then) then();
        return;
    }
    achievements->UpdateAchievementsInfo([this, then](bool loaded) {
        if (!loaded) {
            // Unknown states would mean sending every unlock: the next sign-in tries again.
            log("The platform's achievements did not arrive: nothing sent");
            return;
        }
        // What the save holds now (earned since the list was built, or merged in).
        achievementsList->reloadFromSave();
        for (const Achievement& a : achievements->LocalAchievements)
            if (a.completed)
                for (const AchievementInfo& mine : achievementsList->achievements)
                    if (mine.androidID == a.id()) achievementsList->achieve(mine.appleID);
        // The platform's states are known now, so only what it lacks goes out; `then` once
        // each of those is answered.
        std::vector<std::string> missing;
        // Runs after the loop above, so what the platform already had completed is not sent back.
        // An achievement the platform does not list counts as missing.
        for (const AchievementInfo& mine : achievementsList->achievements) {
            const Achievement* there = achievements->find(mine.androidID);
            if (mine.achieved && (there == nullptr || !there->completed)) missing.push_back(mine.androidID);
        }
        if (missing.empty()) {
            if (then) then();
            return;
        }
        // The count is complete before the first unlock goes out, so an immediate answer cannot
        // bring it to zero early. With three missing it goes 3, 2, 1, 0 and the third answer runs
        // `then`; refused unlocks count too.
        auto left = std::make_shared<std::size_t>(missing.size());
        for (const std::string& id : missing)
            achievements->UnlockAchievement(id, [left, then](bool) {
                if (--*left == 0 && then) then();
            });
    });
}

void KettleGPGSHandler::DontAutoSignIn() {
    if (settings == nullptr) return;
    // The stored sense is inverted: 1 means no automatic sign-in, and an absent key reads as 0,
    // which allows it.
    settings->setInt(kAutoSignInKey, 1);
    settings->save();
}

void KettleGPGSHandler::DoAutoSignIn() {
    if (settings == nullptr) return;
    settings->deleteKey(kAutoSignInKey);
    settings->save();
}

bool KettleGPGSHandler::ShouldAutoLogin() const {
    return settings == nullptr || settings->getInt(kAutoSignInKey, 0) == 0;
}

bool KettleGPGSHandler::isLoggedIn() const {
    return social != nullptr && social->IsAuthenticated();
}

std::string KettleGPGSHandler::getDisplayName() const {
    auto* impl = social ? social->implementation() : nullptr;
    return impl ? impl->userName() : std::string();
}

std::string KettleGPGSHandler::getUserId() const {
    auto* impl = social ? social->implementation() : nullptr;
    return impl ? impl->userId() : std::string();
}

void KettleGPGSHandler::Achieve(const std::string& id) {
    log("Achieve: " + id);
    if (achievements == nullptr) return;
    achievements->UnlockAchievement(id, [](bool ok) { log(std::string("Success: ") + (ok ? "True" : "False")); });
}

}  // namespace askew
