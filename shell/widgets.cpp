#include "shell/widgets.h"

#include <algorithm>

#include "board/chess_board.h"
#include "persistence/save_data.h"
#include "platform/log.h"
#include "progression/army.h"

namespace askew {

void ActionButton::onTouchDown(const TouchEvent&) {
    pressed_ = true;
}

void ActionButton::onTouchUp(const TouchEvent& e) {
    if (!pressed_) return;
    pressed_ = false;
    BoxCollider* c = gameObject().get<BoxCollider>();
    if (c && !c->contains(e.world)) return;  // slid off: no press
    if (sounds) sounds->PlayUITapSound();
    if (onPress) onPress();
}

void UntapObject::onTouchDown(const TouchEvent&) {
    if (board) board->unTap();
}

void InGameMenu::awake() {
    gameObject().setAction("show", [this](const std::string&) { show(); });
    gameObject().setAction("hide", [this](const std::string&) { hide(); });
    gameObject().setAction("quit", [this](const std::string&) { quit(); });
}

void InGameMenu::update(float) {
    if (!scene().input().backPressed()) return;
    if (mainMenu && mainMenu->activeInHierarchy()) {
        logLine("Menu active ignore escape");
        if (quitApp) quitApp();
    } else if (!showing()) {
        logLine("In game active show escape menu");
        show();
    } else {
        logLine("Escape menu active quit");
        quit();
    }
}

void InGameMenu::show() {
    if (root) root->setActive(true);
    if (engine) engine->paused = true;
}

void InGameMenu::hide() {
    if (root) root->setActive(false);
    if (engine) engine->paused = false;
}

void InGameMenu::quit() {
    if (engine) engine->cancel();
    if (board) board->saveProgress();
    hide();
    if (mainMenu) {
        mainMenu->setActive(true);
        return;
    }
    // No main menu yet: leaving the game closes it.
    if (board) board->save().SaveAsync();
    if (quitApp) quitApp();
}

void SimpleDifficultyControl::awake() {
    minDifficulty = INT_TO_RANK(-30);
    if (save) maxDifficulty = save->GetInt("highscoreSpread", INT_TO_RANK(-20));
    curDifficulty_ = minDifficulty;
}

void SimpleDifficultyControl::setVisible(bool visible) {
    if (root == nullptr) return;
    root->setActive(visible);
    // Above the board it shares the row with the info line, so it keeps to the right half;
    // below the versus board it has the row to itself.
    bool versus = board && board->modeNameText() == "versus";
    root->transform().localScale = versus ? Vec2{1, 1} : Vec2{0.7f, 0.7f};
    root->transform().localPosition.x = versus ? 0.f : 0.66f;
}

void SimpleDifficultyControl::setWorldY(float y) {
    GameObject& o = root ? *root : gameObject();
    Vec2 p = o.transform().position();
    o.transform().setPosition({p.x, y});
}

float SimpleDifficultyControl::worldY() const {
    const GameObject& o = root ? *root : gameObject();
    return o.transform().position().y;
}

void SimpleDifficultyControl::setMaxDifficulty(int32_t mD) {
    if (mD == -1) {
        maxDifficulty = save ? save->GetInt("highscoreSpread", INT_TO_RANK(-20)) : INT_TO_RANK(-20);
        // A fresh player has no best rank yet; keep at least a small range to choose from.
        maxDifficulty = std::max(maxDifficulty, minDifficulty);
        setDifficultyInt(std::clamp(curDifficulty_, minDifficulty, maxDifficulty));
    } else {
        maxDifficulty = mD;
        setDifficultyInt(save ? save->GetInt("versusSpread", 50) : 50);
    }
}

void SimpleDifficultyControl::setDifficultyInt(int32_t d) {
    curDifficulty_ = d;
    setText();
}

void SimpleDifficultyControl::step(int32_t delta) {
    setDifficultyInt(
        std::clamp(curDifficulty_ + delta, minDifficulty, std::max(minDifficulty, maxDifficulty)));
}

void SimpleDifficultyControl::setText() {
    if (label == nullptr) return;
    bool versus = board && board->modeNameText() == "versus";
    int32_t v = curDifficulty_;
    if (versus) {
        std::string t = v == 50 ? "even"
                                : (v > 50 ? "black +" + std::to_string(v - 50)
                                          : "white +" + std::to_string(50 - v));
        label->text = "• reset board (" + cgChessBoardScript::getRankColor(v, t) + ")";
        if (save) {
            save->SetInt("versusSpread", v);
            save->SaveAsync();
        }
    } else {
        label->text = "• reset board (rank " + cgChessBoardScript::getRankColor(v, "") + ")";
    }
}

}  // namespace askew
