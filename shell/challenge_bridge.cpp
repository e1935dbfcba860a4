/*
 * Feeds the board's mode and move score to the challenge rules and copies the texts and button
 * states they return onto the scene. A null widget pointer is skipped, so a scene may wire up only
 * some of them. Streak reports leave through the board's platform.
 */
#include "shell/challenge_bridge.h"

#include "board/chess_board.h"
#include "ui/twbutton.h"

namespace askew {

// challenges_ is declared last, so the random source and forwarders handed to it are built before
// it and destroyed after it.
ChallengeBridge::ChallengeBridge(SaveData& save, const Clock& clock)
    : random_(clock), challenges_(save, random_, &scores_, &reporter_) {
    reporter_.bridge = this;
}

// The board is looked up at report time, so it may be assigned after construction; without it the
// report is dropped.
void ChallengeBridge::ForwardReporter::ReportScore(int64_t score, const std::string& id) {
    if (bridge->board && bridge->board->context().platform)
        bridge->board->context().platform->reportScore(id, score);
}

std::string ChallengeBridge::mode() const {
    return board ? board->modeNameText() : std::string();
}

void ChallengeBridge::show(const StreakLines& lines) {
    if (streakText) streakText->text = lines.streakText;
    if (proStreakText) proStreakText->text = lines.proStreakText;
    if (proStreakTextInfo) proStreakTextInfo->text = lines.proStreakTextInfo;
}

int32_t ChallengeBridge::updateStreakWithWin() {
    StreakWin w = challenges_.updateStreakWithWin(mode(), board ? board->moveScore : 0);
    show(w.lines);
    return w.longest;
}

void ChallengeBridge::updateStreakText() {
    show(challenges_.updateStreakText(mode()));
}

void ChallengeBridge::updateRemainingAttemptsText() {
    AttemptsDisplay d = challenges_.updateRemainingAttemptsText(mode());
    if (remainingAttemptsText) remainingAttemptsText->text = d.label;
    if (surrenderButton) {
        if (auto* c = surrenderButton->get<BoxCollider>()) c->setEnabled(d.surrenderEnabled);
        if (auto* tw = surrenderButton->get<TWButton>())
            d.surrenderEnabled ? tw->enable() : tw->disable();
    }
    if (attemptsBlocker) attemptsBlocker->setActive(d.blockerShown);
    if (blockerInfo && d.blockerInfo) blockerInfo->text = *d.blockerInfo;
    if (blockerButton) blockerButton->setActive(d.blockerButtonShown);
    if (blockerButtonInfo && d.blockerButtonInfo)
        blockerButtonInfo->text = *d.blockerButtonInfo;
}

}  // namespace askew
