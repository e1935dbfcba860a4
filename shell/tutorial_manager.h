#pragma once
// First-play help: a short sequence of panels over the dimmed board for each mode the first
// time a board of it is drawn, one about surrender when a game goes badly, the versus help
// on request, and on the very first launch a one-question quiz whose answer picks a short
// introduction before the first ranked game. The save store remembers what was seen.

#include <functional>
#include <string>
#include <vector>

#include "board/hooks.h"
#include "platform/scene.h"

namespace askew {

class ButtonSlider;
class SaveData;
class TutorialIndicator;
class cgChessBoardScript;

class TutorialManager : public Component, public TutorialHooks {
  public:
    static constexpr float kDimAlpha = 0.68f;
    static constexpr float kPromptAlpha = 0.7f;  // "tap anywhere to continue" on the dimming
    static constexpr float kContinueDelay = 1.5f;

    // Scene wiring.
    cgChessBoardScript* manager = nullptr;
    TextRenderer* modeName = nullptr;
    ButtonSlider* menuSlider = nullptr;
    std::vector<GameObject*> rankingTutorial, dailyTutorial, weeklyTutorial, freeplayTutorial,
        versusTutorial, surrenderTutorial;
    float rankingTutorialBitX = 0, dailyTutorialBitX = 0, weeklyTutorialBitX = 0,
          freeplayTutorialBitX = 0;
    SpriteRenderer* tutorialFade = nullptr;  // full screen; a touch on it moves on
    TutorialIndicator* indicator = nullptr;
    GameObject* continueText = nullptr;
    GameObject* versusHelp = nullptr;  // the help control, shown in versus only
    GameObject* quizObject = nullptr;
    GameObject* question = nullptr;
    SpriteRenderer* quizFadeBG = nullptr;
    SpriteRenderer* quizFadeFG = nullptr;  // the curtain; its collider blocks touches
    std::vector<GameObject*> goodAtChess, badAtChess, whatIsChess;
    int responseIndex = 0;
    std::function<void()> startRanked;  // the main menu's

    // Services.
    SaveData* save = nullptr;
    FrameRate* frameRate = nullptr;
    AchievementReporter* achievements = nullptr;

    void awake() override;

    // TutorialHooks.
    void setupTutorialIndicator() override;
    void showSurrenderTutorial() override;

    // Leaving a game for the main menu: hides the marker and ends a tutorial left open.
    void teardownTutorialIndicator();
    void abandonTutorial();
    void showModeTutorial();
    void showVersusTutorial();
    void nextTutorialStep();
    bool tutorialShowing() const { return currentTutorial_ != nullptr; }
    const std::vector<GameObject*>* currentTutorial() const { return currentTutorial_; }
    int currentTutorialStep() const { return step_; }

    // The quiz, when "firstLaunch" is not yet set; call once the save store has loaded.
    void beginFirstLaunch();
    bool quizShowing() const { return quizObject && quizObject->activeSelf(); }
    void showAnswerGood();
    void showAnswerBad();
    void showAnswerWhat();
    void nextGoodStatement();
    void nextBadStatement();
    void nextWhatStatement();

  private:
    std::string mode() const;
    void begin(const std::vector<GameObject*>& panels, std::string saveKey);
    void fadeUp();
    void openPanel(float delay);
    void fadeDown();
    void tutorialDone();

    void fadeCurtainAway(float seconds);
    // The curtain's fades hold the high frame rate between them; a still quiz holds none.
    void holdCurtainRate();
    void releaseCurtainRate();
    void transition(GameObject* from, GameObject* to);
    void answer(const std::vector<GameObject*>& path);
    void nextStatement(const std::vector<GameObject*>& path, bool backToQuestion);
    void closeQuiz();

    const std::vector<GameObject*>* currentTutorial_ = nullptr;
    std::string currentKey_;  // set when the tutorial ends; empty for versus
    int step_ = 0;
    bool stepping_ = false;  // a panel is closing: touches wait for the next one
    bool curtainRateHeld_ = false;
};

}  // namespace askew
