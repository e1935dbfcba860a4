/*
 * Runs two separate sequences of pages: tutorials over the dimmed board and the first-launch quiz
 * behind a curtain. A tutorial enters through begin, opens one panel at a time, moves on with
 * nextTutorialStep and ends in tutorialDone, which records it as seen. The quiz swaps its pages
 * while the curtain is opaque and ends by starting a ranked game. Much of the control flow sits in
 * tween completions, so cancelling a tween by its owner also cancels the step that would have
 * followed. High frame-rate requests are paired with low ones along each path.
 */
#include "shell/tutorial_manager.h"

#include "board/chess_board.h"
#include "persistence/save_data.h"
#include "platform/log.h"
#include "shell/button_slider.h"
#include "shell/tutorial_indicator.h"

namespace askew {

namespace {

// The topics that count towards the achievement in tutorialDone, which compares their sum with a
// literal 5; a change here needs one there. Versus has no key.
constexpr const char* kTopicKeys[] = {"seenRankedTutorialBefore", "seenSurrenderTutorialBefore",
                                      "seenDailyTutorialBefore", "seenWeeklyTutorialBefore",
                                      "seenFreeplayTutorialBefore"};

constexpr float kPanelSeconds = 0.3f;
constexpr float kFadeSeconds = 0.5f;

void setAlpha(SpriteRenderer* s, float a) {
    if (s) s->color.a = a;
}

// Fades a sprite's alpha; the tween belongs to the sprite's object.
void fadeAlpha(Scene& scene, SpriteRenderer& s, float to, float seconds, Ease curve,
               std::function<void()> done, float delay = 0) {
    // Starts from the present alpha, so a fade that replaces a cancelled one goes on without a
    // jump.
    scene.tweens().start(Tween::value(s.color.a, to, seconds)
                             .withDelay(delay)
                             .withEase(curve)
                             .withOwner(&s.gameObject())
                             .updated([&s](float a) { s.color.a = a; })
                             .completed(std::move(done)));
}

}  // namespace

void TutorialManager::awake() {
    GameObject& self = gameObject();
    // Wraps a method as a named action on this object and drops the string argument the action
    // receives.
    auto act = [&self](const char* name, std::function<void()> f) {
        self.setAction(name, [f = std::move(f)](const std::string&) { f(); });
    };
    act("showModeTutorial", [this] { showModeTutorial(); });
    act("showVersusTutorial", [this] { showVersusTutorial(); });
    act("nextTutorialStep", [this] { nextTutorialStep(); });
    act("showAnswerGood", [this] { showAnswerGood(); });
    act("showAnswerBad", [this] { showAnswerBad(); });
    act("showAnswerWhat", [this] { showAnswerWhat(); });
    act("nextGoodStatement", [this] { nextGoodStatement(); });
    act("nextBadStatement", [this] { nextBadStatement(); });
    act("nextWhatStatement", [this] { nextWhatStatement(); });
}

std::string TutorialManager::mode() const {
    return modeName ? modeName->text : std::string();
}

// The mode marker.

void TutorialManager::setupTutorialIndicator() {
    const std::string m = mode();
    // Done before the early return, so the help control follows the mode even without a marker or
    // a save store.
    if (versusHelp) versusHelp->setActive(m == "versus");
    if (indicator == nullptr || save == nullptr) return;
    indicator->gameObject().setActive(true);
    auto moveTo = [this](float x) { indicator->transform().localPosition.x = x; };
    if (m == "ranked") {
        moveTo(rankingTutorialBitX);
        // Army generation stores the rank only after this call, so the very first ranked
        // board shows no tutorial and the next one does.
        if (save->GetInt("seenRankedTutorialBefore", 0) == 0 && save->HasKey("playerRank")) {
            showModeTutorial();
            return;
        }
    } else if (m == "daily" || m == "freeplay") {
        moveTo(m == "daily" ? dailyTutorialBitX : freeplayTutorialBitX);
        if (save->GetInt(m == "daily" ? "seenDailyTutorialBefore" : "seenFreeplayTutorialBefore",
                         0) == 0) {
            showModeTutorial();
            return;
        }
    } else if (m == "weekly") {
        moveTo(weeklyTutorialBitX);
        int32_t seen = save->GetInt("seenWeeklyTutorialBefore", 0);
        log("seen" + std::to_string(seen));
        if (seen == 0) {
            showModeTutorial();
            return;
        }
    } else {
        return;
    }
    // Reached unseen only while no playerRank is stored; otherwise the branch above has started
    // the tutorial and returned.
    if (m == "ranked" && save->GetInt("seenRankedTutorialBefore", 0) == 0) {
        // Still to come (the next ranked board brings it): the marker offers it meanwhile.
        if (!indicator->enabled) indicator->setActive(true, 0.3f);
        return;
    }
    // Already seen: -1 removes the marker at once instead of shrinking it on every new board.
    indicator->setActive(false, -1);
}

void TutorialManager::teardownTutorialIndicator() {
    if (indicator) indicator->gameObject().setActive(false);
    if (versusHelp) versusHelp->setActive(false);
    abandonTutorial();
}

void TutorialManager::abandonTutorial() {
    // Left for the menu mid-way: its pages must not go on over the next board. Not marked
    // seen, so it comes again.
    if (currentTutorial_ == nullptr || currentTutorial_ == &surrenderTutorial) return;
    GameObject* shown = (*currentTutorial_)[static_cast<std::size_t>(step_)];
    Tweener& tw = scene().tweens();
    // Drops a closing panel's completion too, which would otherwise use currentTutorial_ after it
    // is cleared below.
    tw.cancelOwner(shown);
    shown->setActive(false);
    // If the last fade was already running, its completion would call tutorialDone and mark the
    // tutorial seen.
    tw.cancelOwner(&tutorialFade->gameObject());
    tutorialFade->gameObject().setActive(false);
    if (continueText) {
        // The prompt owns its own timer, so this also stops one that has yet to appear.
        tw.cancelOwner(continueText);
        continueText->setActive(false);
    }
    currentTutorial_ = nullptr;
    stepping_ = false;
    // Gives back the high rate requested when the tutorial was started.
    if (frameRate) frameRate->requestLow();
}

// Starting a tutorial.

void TutorialManager::showModeTutorial() {
    // Requested before the panels are known, so each way out must return it: below for a mode
    // without panels, in begin when nothing can be shown, otherwise at the end of the tutorial.
    if (frameRate) frameRate->requestHigh();
    const std::string m = mode();
    const std::vector<GameObject*>* panels = nullptr;
    std::string key;
    if (m == "ranked") {
        panels = &rankingTutorial;
        key = "seenRankedTutorialBefore";
    } else if (m == "daily") {
        panels = &dailyTutorial;
        key = "seenDailyTutorialBefore";
    } else if (m == "weekly") {
        panels = &weeklyTutorial;
        key = "seenWeeklyTutorialBefore";
    } else if (m == "freeplay") {
        panels = &freeplayTutorial;
        key = "seenFreeplayTutorialBefore";
    }
    if (panels == nullptr) {  // versus has its own help control
        if (frameRate) frameRate->requestLow();
        return;
    }
    // Delay 0 rather than -1, so the marker shrinks away while the tutorial opens.
    if (indicator && indicator->enabled) indicator->setActive(false, 0);
    begin(*panels, key);
}

void TutorialManager::showSurrenderTutorial() {
    // Shown once per save; with no save store it is not shown at all.
    if (save == nullptr || save->GetInt("seenSurrenderTutorialBefore", 0) != 0) return;
    if (currentTutorial_ == &surrenderTutorial) return;  // already on screen
    if (frameRate) frameRate->requestHigh();
    begin(surrenderTutorial, "seenSurrenderTutorialBefore");
}

void TutorialManager::showVersusTutorial() {
    if (frameRate) frameRate->requestHigh();
    if (indicator && indicator->enabled) indicator->setActive(false, 0);
    // The empty key means nothing is marked seen, so the help can be opened any number of times.
    begin(versusTutorial, "");
}

// Expects the caller to have requested the high rate already. Keeps a pointer to panels, not a
// copy, so it must be one of this object's own lists; the surrender tutorial is later recognised
// by that address.
void TutorialManager::begin(const std::vector<GameObject*>& panels, std::string saveKey) {
    if (currentTutorial_) {
        // Only one at a time: the one on screen gives way, and its frame-rate request goes.
        GameObject* shown = (*currentTutorial_)[static_cast<std::size_t>(step_)];
        scene().tweens().cancelOwner(shown);
        shown->setActive(false);
        if (frameRate) frameRate->requestLow();
        currentTutorial_ = nullptr;
    }
    // Nothing to show or no dimming to show it on: the caller's request is returned and no
    // tutorial becomes current.
    if (panels.empty() || tutorialFade == nullptr) {
        if (frameRate) frameRate->requestLow();
        return;
    }
    currentTutorial_ = &panels;
    currentKey_ = std::move(saveKey);
    step_ = 0;
    stepping_ = false;
    fadeUp();
}

// Panels.

void TutorialManager::fadeUp() {
    GameObject& dim = tutorialFade->gameObject();
    dim.setActive(true);
    if (continueText) continueText->setActive(false);
    tutorialFade->color = Color{0, 0, 0, 0};
    // A tutorial that was replaced while fading out still has a completion waiting here; left
    // alone, it would finish the new tutorial.
    scene().tweens().cancelOwner(&dim);
    fadeAlpha(scene(), *tutorialFade, kDimAlpha, kFadeSeconds, Ease::OutCubic, nullptr);
    openPanel(0.1f);
}

void TutorialManager::openPanel(float delay) {
    GameObject* panel = (*currentTutorial_)[static_cast<std::size_t>(step_)];
    Transform& t = panel->transform();
    // Flattened before it is activated, so the panel does not flash at full height during the
    // delay.
    t.localScale = {1, 0};
    panel->setActive(true);
    Tweener& tw = scene().tweens();
    tw.start(Tween::value(0, 1, kPanelSeconds)
                 .withDelay(delay)
                 .withEase(Ease::OutCirc)
                 .withOwner(panel)
                 .updated([&t](float s) {
                     t.localScale = {1, s};
                 }));
    // Not withdrawn when the panel closes first: the next panel is up by the time it shows.
    if (GameObject* prompt = continueText)
        tw.after(
            kContinueDelay, [prompt] { prompt->setActive(true); }, prompt);
}

void TutorialManager::nextTutorialStep() {
    // stepping_ stays set from the touch until the next panel opens or, after the last panel,
    // until tutorialDone, so extra touches cannot skip a page or end the tutorial twice.
    if (currentTutorial_ == nullptr || stepping_) return;
    stepping_ = true;
    if (continueText) continueText->setActive(false);
    GameObject* panel = (*currentTutorial_)[static_cast<std::size_t>(step_)];
    Transform& t = panel->transform();
    // Stops an opening still under way; the closing then starts from the height reached, say 0.6,
    // instead of jumping to full.
    scene().tweens().cancelOwner(panel);
    scene().tweens().start(Tween::value(t.localScale.y, 0, kPanelSeconds)
                               .withEase(Ease::OutCirc)
                               .withOwner(panel)
                               .updated([&t](float s) {
                                   t.localScale = {1, s};
                               })
                               .completed([this, panel] {
                                   panel->setActive(false);
                                   // With three panels, step_ 2 gives 3 >= 3 and the dimming goes;
                                   // steps 0 and 1 open the next panel.
                                   if (step_ + 1 >= static_cast<int>(currentTutorial_->size())) {
                                       fadeDown();
                                       return;
                                   }
                                   ++step_;
                                   stepping_ = false;
                                   openPanel(0.2f);
                               }));
}

void TutorialManager::fadeDown() {
    // A quick reader can get here while the dimming is still fading in, and both fades would write
    // the same alpha.
    scene().tweens().cancelOwner(&tutorialFade->gameObject());
    fadeAlpha(scene(), *tutorialFade, 0, kFadeSeconds, Ease::OutCubic, [this] { tutorialDone(); });
}

void TutorialManager::tutorialDone() {
    // Read before the pointer is cleared, since the address is the only sign of which tutorial
    // this was.
    const bool surrender = currentTutorial_ == &surrenderTutorial;
    currentTutorial_ = nullptr;
    stepping_ = false;
    if (save) {
        if (!currentKey_.empty()) save->SetInt(currentKey_, 1);
        save->SaveAsync();
    }
    if (surrender && menuSlider) menuSlider->show();
    tutorialFade->gameObject().setActive(false);
    if (frameRate) frameRate->requestLow();
    if (save == nullptr || achievements == nullptr) return;
    // Seen topics are stored as 1, so a sum of 5 means all of them. Once reached, each later
    // tutorial that ends, versus included, reports the achievement again.
    int seen = 0;
    for (const char* key : kTopicKeys) seen += save->GetInt(key, 0);
    if (seen == 5) achievements->achieve("FULLYINFORMED");
}

// The first-launch quiz.

void TutorialManager::beginFirstLaunch() {
    if (quizObject == nullptr || quizFadeFG == nullptr || save == nullptr) return;
    // True means the quiz has been completed, the reverse of what the key suggests; closeQuiz sets
    // it.
    if (save->GetBool("firstLaunch", false)) return;
    quizObject->setActive(true);
    for (auto* path : {&goodAtChess, &badAtChess, &whatIsChess})
        for (GameObject* p : *path) p->setActive(false);
    if (quizFadeBG) {
        quizFadeBG->gameObject().setActive(true);
        // Background and curtain both start opaque, so the question is first seen as the curtain
        // fades over 2 s.
        setAlpha(quizFadeBG, 1);
    }
    quizFadeFG->gameObject().setActive(true);
    setAlpha(quizFadeFG, 1);
    if (BoxCollider* block = quizFadeFG->gameObject().get<BoxCollider>()) block->setEnabled(true);
    if (question) question->setActive(true);
    fadeCurtainAway(2.f);
}

void TutorialManager::holdCurtainRate() {
    // The flag keeps chained fades to a single request: a transition holds it, the fade-away that
    // follows finds it held, and one release ends it.
    if (curtainRateHeld_ || frameRate == nullptr) return;
    curtainRateHeld_ = true;
    frameRate->requestHigh();
}

void TutorialManager::releaseCurtainRate() {
    if (!curtainRateHeld_) return;
    curtainRateHeld_ = false;
    // No null check is needed: the flag is set only when frameRate exists.
    frameRate->requestLow();
}

void TutorialManager::fadeCurtainAway(float seconds) {
    holdCurtainRate();
    SpriteRenderer* curtain = quizFadeFG;
    BoxCollider* block = curtain->gameObject().get<BoxCollider>();
    // Touches go through once the page below reads as ready, not when the last trace of the
    // curtain has gone.
    constexpr float kTouchableBelowAlpha = 0.2f;
    // With this ease a 2 s fade from full drops to 0.2 about 0.83 s in, so touches pass roughly
    // 0.93 s after the call, delay included.
    scene().tweens().start(Tween::value(curtain->color.a, 0, seconds)
                               .withDelay(0.1f)
                               .withEase(Ease::OutCubic)
                               .withOwner(&curtain->gameObject())
                               .updated([curtain, block](float a) {
                                   curtain->color.a = a;
                                   if (block && a <= kTouchableBelowAlpha) block->setEnabled(false);
                               })
                               .completed([this, block] {
                                   if (block) block->setEnabled(false);
                                   releaseCurtainRate();
                               }));
}

// Darkens, swaps the two pages while nothing can be seen, then clears again.
void TutorialManager::transition(GameObject* from, GameObject* to) {
    GameObject& curtain = quizFadeFG->gameObject();
    // Blocks touches from the first moment, so a second tap cannot reach the page that is about to
    // go.
    if (BoxCollider* block = curtain.get<BoxCollider>()) block->setEnabled(true);
    holdCurtainRate();
    // Touches pass before a fade-away has finished, so one may still be running. Its release of
    // the frame rate is cancelled with it, and the next fade-away does that instead.
    scene().tweens().cancelOwner(&curtain);
    fadeAlpha(scene(), *quizFadeFG, 1, 0.25f, Ease::OutCubic, [this, from, to] {
        if (from) from->setActive(false);
        if (to) to->setActive(true);
        fadeCurtainAway(0.75f);
    });
}

void TutorialManager::answer(const std::vector<GameObject*>& path) {
    // An answer without pages leaves the question standing.
    if (path.empty() || quizFadeFG == nullptr) return;
    responseIndex = 0;
    transition(question, path.front());
}

void TutorialManager::showAnswerGood() {
    answer(goodAtChess);
}
void TutorialManager::showAnswerBad() {
    answer(badAtChess);
}
void TutorialManager::showAnswerWhat() {
    answer(whatIsChess);
}

// responseIndex moves on at the tap, not at the swap. On a path of three pages two taps lead to
// index 2; the third returns to the question or closes the quiz. The index is not reset here, as
// answer sets it to 0 for the next choice.
void TutorialManager::nextStatement(const std::vector<GameObject*>& path, bool backToQuestion) {
    if (quizFadeFG == nullptr || responseIndex < 0 ||
        responseIndex >= static_cast<int>(path.size()))
        return;
    GameObject* shown = path[static_cast<std::size_t>(responseIndex)];
    if (responseIndex + 1 < static_cast<int>(path.size())) {
        ++responseIndex;
        transition(shown, path[static_cast<std::size_t>(responseIndex)]);
    } else if (backToQuestion) {
        transition(shown, question);
    } else {
        closeQuiz();
    }
}

void TutorialManager::nextGoodStatement() {
    nextStatement(goodAtChess, false);
}
void TutorialManager::nextBadStatement() {
    nextStatement(badAtChess, false);
}
void TutorialManager::nextWhatStatement() {
    nextStatement(whatIsChess, true);
}

// Ends the quiz under the curtain. The flag is saved only once the background has gone, so leaving
// the game before then brings the quiz back at the next launch.
void TutorialManager::closeQuiz() {
    GameObject& curtain = quizFadeFG->gameObject();
    if (BoxCollider* block = curtain.get<BoxCollider>()) block->setEnabled(true);
    holdCurtainRate();
    scene().tweens().cancelOwner(&curtain);
    fadeAlpha(scene(), *quizFadeFG, 1, 0.5f, Ease::InCubic, [this] {
        // Started while the curtain is opaque, so the change to the ranked game is not seen.
        if (startRanked) startRanked();
        for (auto* path : {&goodAtChess, &badAtChess, &whatIsChess})
            for (GameObject* p : *path) p->setActive(false);
        fadeCurtainAway(0.75f);
        auto finish = [this] {
            if (quizObject) quizObject->setActive(false);
            if (save) {
                save->SetBool("firstLaunch", true);
                save->SaveAsync();
            }
        };
        if (quizFadeBG) {
            // The quiz object is hidden when this fade completes, 0.6 s on; hiding it earlier
            // would cut the fade short.
            fadeAlpha(scene(), *quizFadeBG, 0, 0.5f, Ease::OutCubic, finish, 0.1f);
        } else {
            finish();
        }
    });
}

}  // namespace askew
