/*
 * Drives the menu by switching its root on and off and sliding the options page, with tweens for
 * what is timed. The first two update() calls lead to one show() or hide(); from then on the named
 * actions set in awake() drive it. Starting a mode hands its name to the board and hides the menu.
 * Two tween owners keep the timers apart: the component owns the review prompt, the options page
 * owns its slide.
 */
#include "shell/main_menu.h"

#include "board/chess_board.h"
#include "persistence/save_data.h"
#include "platform/log.h"
#include "progression/my_random.h"
#include "shell/button_slider.h"
#include "shell/widgets.h"
#include "ui/kettle_back_handler.h"

namespace askew {

bool repairWeeklyStreaks(SaveData& save, const Clock& clock) {
    // With firstLaunch set nothing is marked, so a later start can still run the repair;
    // restoredWeekly2022 rules it out for good, even when neither streak met the conditions.
    if (save.GetBool("firstLaunch", false) || save.GetBool("restoredWeekly2022", false))
        return false;
    MyRandom seeds(clock);
    const int32_t lastWeek = seeds.getWeeklySeed(1);
    const int32_t thisWeek = seeds.getWeeklySeed(0);
    auto repair = [&](const std::string& streakKey, const std::string& longestKey,
                      const std::string& lastWinKey, int32_t below) {
        int32_t streak = save.GetInt(streakKey, 0);
        int32_t longest = save.GetInt(longestKey, -1);
        // A streak of 3 with a longest of 20 passes and becomes 23; a streak of 12, or a longest
        // of 12, is left alone. An absent longest reads as -1 and fails too.
        if (!(streak < below && longest > 12)) return;
        save.SetInt(streakKey, streak + longest);
        int32_t lastWin = save.GetInt(lastWinKey, 0);
        // The streak counts as still running.
        if (lastWin != lastWeek && lastWin != thisWeek) save.SetInt(lastWinKey, lastWeek);
    };
    repair("weeklyStreak", "longestweeklyStreak", "weeklyStreakLastWin", 12);
    repair("weeklyProStreak", "longestweeklyProStreak", "weeklyProStreakLastWin", 12);
    save.SetBool("restoredWeekly2022", true);
    return true;
}

void MainMenuObject::awake() {
    if (stuff) stuff->setActive(true);
    GameObject& self = gameObject();
    self.setAction("startRanked", [this](const std::string&) { startRanked(); });
    self.setAction("startDaily", [this](const std::string&) { startDaily(); });
    self.setAction("startWeekly", [this](const std::string&) { startWeekly(); });
    self.setAction("startFreeplay", [this](const std::string&) { startFreeplay(); });
    self.setAction("startVersus", [this](const std::string&) { startVersus(); });
    self.setAction("goToOptions", [this](const std::string&) { goToOptions(); });
    self.setAction("hideOptions", [this](const std::string&) { hideOptions(); });
    self.setAction("showLeaderboards", [this](const std::string&) { showLeaderboards(); });
}

void MainMenuObject::update(float) {
    // First frame: note the quiz; the frame after: the repair, then the menu.
    if (frames_ > 1) return;
    // The first call makes frames_ 1 and leaves, the second makes it 2 and goes on, and later
    // calls stop at the line above. The repair comes before show(), so onShow runs with the mended
    // streaks.
    if (++frames_ < 2) return;
    if (save && clock && repairWeeklyStreaks(*save, *clock)) {
        log("restored weekly streaks");
        save->SaveAsync();
    }
    if (showAtStart) {
        show();
    } else {
        hide();
    }
}

void MainMenuObject::startMode(const std::string& mode) {
    if (game) game->startMode(mode);
    hide();
}

void MainMenuObject::show() {
    // A shown menu holds no high frame rate: while nothing on it moves it costs nothing, and
    // each of its animations asks for the rate it needs.
    showing = true;
    if (stuff) stuff->setActive(true);
    // Asked once the menu has settled: a pop-up that rose while its buttons slid in would
    // take the tap meant for a mode.
    if (services.reviews) {
        // Showing twice in a row restarts the wait instead of queuing a second prompt.
        scene().tweens().cancelOwner(this);
        scene().tweens().after(
            kReviewAfterSeconds,
            [this] {
                if (showing) ShowMessage(services.reviews->RequestInAppReview(), kMessageSeconds);
            },
            this);
    }
    if (onShow) onShow();
}

void MainMenuObject::hide() {
    showing = false;
    scene().tweens().cancelOwner(this);  // no review prompt over the board
    if (stuff) stuff->setActive(false);
}

void MainMenuObject::ShowMessage(const std::string& message, float seconds) {
    messageToShow = message;
    messageSeconds = seconds;
    messageBegan = static_cast<float>(scene().time().now);
}

void MainMenuObject::moveOptions(float y, Ease curve, float delay, std::function<void()> done) {
    if (optionsMenu == nullptr) return;
    GameObject* page = optionsMenu;
    // Drops a slide still under way together with its completed step, so a lowering overtaken by
    // goToOptions() cannot switch the page off. The new slide starts from wherever the page stood.
    scene().tweens().cancelOwner(page);
    const float from = page->transform().localPosition.y;
    if (frameRate) frameRate->requestHigh();
    FrameRate* rate = frameRate;
    optionsMoving_ = true;
    scene().tweens().start(Tween::value(0, 1, kOptionsTweenSeconds)
                               .withEase(curve)
                               .withDelay(delay)
                               .withOwner(page)
                               .updated([page, from, y](float t) {
                                   page->transform().localPosition.y = lerp(from, y, t);
                               })
                               .completed([this, rate, done] {
                                   optionsMoving_ = false;
                                   if (rate) rate->requestLow();
                                   if (done) done();
                               }));
}

void MainMenuObject::goToOptions() {
    if (optionsMenu == nullptr || optionsRaised_) return;
    optionsRaised_ = true;
    // The page waits while the buttons leave: a hideTime of 0.3, a hideDelay of 0.05 and 4 buttons
    // would give 0.1 + 0.2 = 0.3 s.
    float delay = 0;
    if (buttonSlider) {
        buttonSlider->hide();
        delay = buttonSlider->hideTime / 3 +
                buttonSlider->hideDelay * static_cast<float>(buttonSlider->slidableButtons.size());
    }
    optionsMenu->setActive(true);
    if (onOptions) onOptions();
    // One push for one raise: optionsRaised_ turns away repeated calls, and hideOptions() pops
    // once to match.
    if (auto* back = KettleBackHandler::backHandlerInstance)
        back->PushToBackStack([this] { hideOptions(); });
    moveOptions(0, Ease::OutCubic, delay, nullptr);
}

void MainMenuObject::hideOptions() {
    if (optionsMenu == nullptr || !optionsRaised_) return;
    // Cleared as the lowering begins, not when it ends, so the page can be raised again halfway
    // down.
    optionsRaised_ = false;
    if (auto* back = KettleBackHandler::backHandlerInstance) back->PopStack();
    GameObject* page = optionsMenu;
    ButtonSlider* strip = buttonSlider;
    moveOptions(tallScreen ? kOptionsLoweredTall : kOptionsLowered, Ease::InCubic, 0,
                [page, strip] {
                    // Lowered out of sight even in the tallest window, and out of reach.
                    page->setActive(false);
                    if (strip) strip->show();
                });
}

void MainMenuObject::showLeaderboards() {
    const auto say = [this](const char* line) {
        if (notice) notice->show(line);
    };
    if (services.signIn == nullptr) {
        log("main menu: no platform sign-in in this scene");
        say(kLeaderboardsNeedAServer);
    } else if (services.signIn->isSignedIn()) {
        log("main menu: opening the platform leaderboards");
        services.signIn->showLeaderboards();
    } else {
        log("main menu: not signed in, starting the platform sign-in");
        // A sign-in service can exist without a server, and its status text is what tells the two
        // cases apart.
        say(services.signIn->statusLine() == SignInService::kNoServerLine ? kLeaderboardsNeedAServer
                                                                           : kLeaderboardsSigningIn);
        // Starts the sign-in and no more; the leaderboards open on a later call, once isSignedIn()
        // is true.
        services.signIn->signIn();
    }
}

}  // namespace askew
