#include "board/hooks.h"

#include "platform/log.h"
#include "platform/scene.h"

namespace askew {

void SceneSounds::play(const char* path, float pitch) {
    scene_.audio().play(path, pitch);
}

void SceneSounds::PlayPickUpPieceSound() {
    // A new pitch for each pick-up varies the repeated tap; the other cues play at pitch 1.
    play("Sounds/pencilTap", pitch_.drawFloat(0.9f, 1.3f));
}

SceneFrameRate::SceneFrameRate(Scene& scene) : scene_(scene) {
    scene_.time().targetFps = 30;
}

void SceneFrameRate::requestHigh() {
    // Requests nest: after two highs and one low the count is 1 and the rate stays at 60; the
    // second low brings it back to 30.
    ++open_;
    scene_.time().targetFps = 60;
}

void SceneFrameRate::requestLow() {
    // Callers may release more than they asked for (a touch that picked nothing up).
    if (open_ > 0) --open_;
    if (open_ == 0) scene_.time().targetFps = 30;
}

void DeviceHaptics::Weak() {
    scene_.device().vibrate(4);
}

namespace {
void note(const std::string& what) {
    log("[board] " + what + " (not wired yet)");
}
}  // namespace

void LoggingHooks::hide() {}
void LoggingHooks::setEnableSliding(bool enable) {
    slidingEnabled = enable;
}
// A board on its own (the shell builds the tutorials) simply has none.
void LoggingHooks::setupTutorialIndicator() {}
void LoggingHooks::showSurrenderTutorial() {}
int32_t LoggingHooks::updateStreakWithWin() {
    note("updateStreakWithWin");
    // With -1 handleGameOver adds no line about a longest streak.
    return -1;
}
void LoggingHooks::setDailyTag() {
    note("setDailyTag");
}
void LoggingHooks::clearDailyTag() {
    note("clearDailyTag");
}
bool LoggingHooks::didDailyGameOver() {
    return false;
}
int32_t LoggingHooks::getDailyAttemptsRemaining() {
    // Never zero, so handleGameOver does not go on to update the attempts after a daily game.
    return 3;
}
void LoggingHooks::updateDailyAttemptsRemaining() {
    note("updateDailyAttemptsRemaining");
}
void LoggingHooks::updateStreakText() {}
void LoggingHooks::updateRemainingAttemptsText() {}
void LoggingHooks::achieve(const std::string& id) {
    note("achievement " + id);
}
std::string LoggingHooks::localUserName() {
    return "!";  // the local lists' own marker for the player
}
int32_t LoggingHooks::getBestScoreForName(const std::string&, const std::string&,
                                          const std::string&) {
    return -1;
}
void LoggingHooks::submitScore(int32_t score, const std::string&, const std::string& family,
                               const std::string& seed, const std::string&) {
    note("submitScore " + std::to_string(score) + " to " + family + " " + seed);
}
void LoggingHooks::reportScore(const std::string& leaderboard, int64_t score) {
    note("reportScore " + std::to_string(score) + " to " + leaderboard);
}
void LoggingHooks::setupGCShowingButtons() {}
bool LoggingHooks::signedIn() {
    return false;
}
void LoggingHooks::showPlatformLeaderboard(const std::string& leaderboard) {
    note("showPlatformLeaderboard " + leaderboard);
}
void LoggingHooks::showGameLeaderboard(const std::string& family) {
    note("showGameLeaderboard " + family);
}

}  // namespace askew
