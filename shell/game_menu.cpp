#include "shell/game_menu.h"

#include "board/chess_board.h"
#include "persistence/save_data.h"
#include "platform/log.h"
#include "platform/renderers.h"
#include "shell/main_menu.h"
#include "shell/tutorial_manager.h"
#include "ui/kettle_back_handler.h"

namespace askew {

void GameMenuObject::awake() {
    gameObject().setAction("show", [this](const std::string&) { show(); });
    gameObject().setAction("hide", [this](const std::string&) { hide(); });
    gameObject().setAction("quit", [this](const std::string&) { quit(); });
}

void GameMenuObject::update(float) {
    if (!scene().input().backPressed()) return;
    // A screen opened over the rest (a panel, a pop-up) is closed first, through the back stack.
    if (auto* back = KettleBackHandler::backHandlerInstance; back && back->GetCurrentCount() > 0) {
        back->BackPressed();
        return;
    }
    if (menu && menu->activeSelf() && mainMenu && mainMenu->optionsRaised()) {
        log("Options active close options");
        mainMenu->hideOptions();
    } else if (menu && menu->activeSelf()) {
        log("Menu active ignore escape");
        if (quitApp) quitApp();
    } else if (!showing()) {
        log("In game active show escape menu");
        show();
    } else {
        log("Escape menu active quit");
        quit();
    }
}

void GameMenuObject::show() {
    if (stuff) stuff->setActive(true);
    if (game) game->engine().paused = true;
}

void GameMenuObject::hide() {
    note("");
    if (stuff) stuff->setActive(false);
    if (game) game->engine().paused = false;
}

void GameMenuObject::quit() {
    if (game) {
        game->engine().cancel();
        game->saveProgress();
    }
    // Hiding also lets the next search run: nothing else clears the pause.
    hide();
    if (tutorials) tutorials->teardownTutorialIndicator();
    if (mainMenu) {
        mainMenu->show();
        return;
    }
    if (menu) {
        menu->setActive(true);
        return;
    }
    // No main menu to go back to: leaving the game closes it, with the progress written.
    if (game) game->save().SaveAsync();
    if (quitApp) quitApp();
}

void GameMenuObject::copyGame() {
    if (!game) return;
    note(game->_copyGameToClipboard() ? "game copied" : "the game could not be copied");
}

void GameMenuObject::pasteGame() {
    if (!game) return;
    // The answer may come between frames: it waits for the next one, and goes with the scene.
    std::shared_ptr<MainThreadQueue> queue = scene().dispatchHandle();
    scene().device().readClipboardText([this, queue](std::optional<std::string> text) {
        queue->post([this, text = std::move(text)] { pasted(text); });
    });
}

void GameMenuObject::pasted(const std::optional<std::string>& text) {
    if (!text || text->empty()) {
        log("Nothing to paste");
        note("nothing to paste");
    } else if (!game->pasteGame(*text)) {
        note(cgChessBoardScript::kNotAGameNote);
    } else {
        hide();
    }
}

void GameMenuObject::note(const std::string& text) {
    if (clipboardNote) clipboardNote->text = text;
}

}  // namespace askew
