/*
 * Shows the handler's queued notifiers one at a time. update() reads the front number and starts
 * the slide in; a timer or a touch starts the slide out, and only at its end is the number popped,
 * which lets update() take the next. showing_ covers that whole run and leaving_ its last part, so
 * the way out starts once. With no notification object the same steps run without the slides.
 */
#include "shell/screens/achievement_notifier.h"

#include "board/spoken.h"

#include "shell/screens/game_over_panel.h"
#include "shell/screens/help_panel.h"
#include "shell/screens/screen_layout.h"
#include "shell/widgets.h"

namespace askew {

AchievementNotifier::AchievementNotifier(SaveData& save, AchievementPlatform* platform,
                                         PlatformLeaderboardReporter* leaderboards) {
    if (platform == nullptr) {
        ownPlatform_ = std::make_unique<LoggingAchievementPlatform>();
        platform = ownPlatform_.get();
    }
    if (leaderboards == nullptr) {
        ownLeaderboards_ = std::make_unique<LoggingLeaderboardReporter>();
        leaderboards = ownLeaderboards_.get();
    }
    handler_ = std::make_unique<AchievementHandler>(save, *platform, *leaderboards);
}

void AchievementNotifier::update(float) {
    if (showing_ || handler_->notifiersToShow.empty()) return;
    showNotifier(handler_->notifiersToShow.front());
}

void AchievementNotifier::slideTo(float y, float seconds, Ease curve, std::function<void()> then) {
    Transform& t = notification->transform();
    // Clears the slide under way or the waiting hide timer, as both belong to the notification.
    // The new slide starts from the present height, so a card touched at 2.4 on its way in leaves
    // from 2.4 without a jump.
    scene().tweens().cancelOwner(notification);
    scene().tweens().start(Tween::value(t.localPosition.y, y, seconds)
                               .withEase(curve)
                               .withOwner(notification)
                               .updated([&t](float v) { t.localPosition.y = v; })
                               .completed(std::move(then)));
}

void AchievementNotifier::showNotifier(int number) {
    if (frameRate) frameRate->requestHigh();
    showing_ = true;
    leaving_ = false;
    if (sounds) sounds->PlayNotificatonSound();
    if (notificationText) notificationText->text = handler_->notifierText(number);
    const auto& all = handler_->achievements;
    // Numbers outside the achievement list have no name to speak, so their notifier text is
    // announced. With 40 achievements, 39 is announced by name and 40 by its text.
    scene().device().announce(
        number >= 0 && number < static_cast<int>(all.size())
            ? spoken::achievementEarned(all[static_cast<std::size_t>(number)].name)
            : spoken::plain(handler_->notifierText(number)));
    if (notification == nullptr) {
        notifierShown();
        return;
    }
    notification->setActive(true);
    notification->transform().localPosition.y = kWaitingY;
    slideTo(kShownY, kSlideSeconds, Ease::OutCubic, [this] { notifierShown(); });
}

// Untouched, a card takes 0.35 seconds in, 5 shown and 0.35 out, 5.7 in all.
void AchievementNotifier::notifierShown() {
    scene().tweens().after(
        kShowSeconds, [this] { hideNotifier(); }, notification);
}

void AchievementNotifier::hideNotifier() {
    // A second touch during the slide out would otherwise start it again from where the card is.
    if (!showing_ || leaving_) return;
    leaving_ = true;
    if (notification == nullptr) {
        hidNotifier();
        return;
    }
    slideTo(kGoneY, kSlideSeconds, Ease::InCubic, [this] { hidNotifier(); });
}

void AchievementNotifier::hidNotifier() {
    // The number stays queued while its card is up, so it is removed here and not in update().
    if (!handler_->notifiersToShow.empty()) handler_->notifiersToShow.pop_front();
    showing_ = false;
    leaving_ = false;
    if (notification) notification->setActive(false);
    if (frameRate) frameRate->requestLow();
}

namespace {
// Local heights count from this far under the window's top edge.
constexpr float kTopEdge = 2.45f;
}  // namespace

// Half the 1.1 high card is 0.55, so at kShownY its top is at 1.9 + 0.55 = 2.45, just at the
// window's edge. At kWaitingY its bottom is at 3 - 0.55 = 2.45, just out of sight.
void fitAchievementNotifier(AchievementNotifier& notifier, float visibleTop) {
    notifier.transform().localPosition = {0, visibleTop - kTopEdge};
}

AchievementNotifier& buildAchievementNotifier(SceneBuilder& b, GameObject& game, SaveData& save,
                                              AchievementPlatform* platform,
                                              PlatformLeaderboardReporter* leaderboards) {
    constexpr Vec2 kCard{4.5f, 1.1f};
    GameObject& root = b.object(&game, "AchievementNotifier", {0, 0});
    auto& notifier = root.add<AchievementNotifier>(save, platform, leaderboards);
    fitAchievementNotifier(notifier, frameFor(b.scene.screenSize()).top());

    GameObject& note = b.object(&root, "notification", {0, AchievementNotifier::kGoneY});
    overlayCard(b, note, kCard, 800, 0.16f);
    b.collider(note, kCard, 800);
    note.add<ActionButton>().onPress = [&notifier] { notifier.hideNotifier(); };
    GameObject& text = b.object(&note, "notificationText", {0, 0});
    notifier.notificationText =
        &b.text(text, "", 0.19f, kOverlayInk, 801, Align::Center, kCard.x - 0.3f);
    notifier.notification = &note;
    // Only the card is switched off; the notifier sits on the root, which stays active so that
    // update() can watch the queue.
    note.setActive(false);
    return notifier;
}

}  // namespace askew
