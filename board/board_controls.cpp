// The board's own controls: taking back the last move pair, the engine's suggestion played
// through the touch handlers, and turning the board half a turn.

#include <cmath>

#include "board/chess_board.h"
#include "persistence/save_data.h"

namespace askew {

namespace {

float turned(float degrees) {
    return std::fmod(degrees + 180.f, 360.f);
}
}  // namespace

void cgChessBoardScript::clearSelection() {
    _downPiece = nullptr;
    tapMoving = false;
    dragMoving = false;
    if (unTapObject) unTapObject->setActive(false);
}

void cgChessBoardScript::updateUndosAvailable(int32_t, bool) {
    refreshUndoButton();
}

void cgChessBoardScript::undo() {
    hideHelpBubble();
    const std::string mode = modeNameText();
    if (faceDisplay) {
        bool show = faceMode && mode != "freeplay";
        faceDisplay->gameObject().setActive(show);
        faceDisplay->text = show ? "a" : "";
    }
    if (takenReferencePiece) takenReferencePiece->hide();
    if (mode != "freeplay") {
        if (undoButtonText) undoButtonText->text = kUndoLabel;
        hideUndoButton();
    }
    undoAvailable = false;
    setUndoEnabled(false);
    // Black to move: the engine is still thinking, nothing to take back from it. White to
    // move: only a suggestion can be searching, and it belongs to the position left behind.
    const bool replied = _abstractBoard.whiteTurnToMove();
    _engine.cancel();
    if (replied) RevertLastMove();
    if (!_abstractBoard.moves.empty()) {
        countTakenBack(_abstractBoard.moves.back(), materialScore);
        RevertLastMove();
    }
    if (_abstractBoard.isChecked(true)) showCheckOnKing(true);
    updateInfoText();
    // Stored at once like a move: a reload must not bring back the moves or the undo.
    saveProgress();
}

int32_t cgChessBoardScript::RevertLastMove() {
    resetAllSquareColors();
    if (!_abstractBoard.moves.empty()) journal_.takeBack();
    int32_t points = _abstractBoard.revert();
    _setBoardTo(_abstractBoard);
    orientViews();
    return points;
}

void cgChessBoardScript::SuggestMove() {
    // The bar stays on when nothing starts, so the engine's own search keeps animating it.
    if (!playerCanMove()) return;
    // A daily board behind the attempts blocker is over for today; its pieces take no
    // touches, and the hint, which sits outside the blocker, plays nothing either.
    if (modeNameText() == "daily" &&
        (ctx_.challenges->getDailyAttemptsRemaining() < 0 || ctx_.challenges->didDailyGameOver()))
        return;
    if (suggestionInFlight()) return;
    suggestionFor_ = {boardSerial_, _abstractBoard.moves.size(), true};
    _engine.updateLoadBar = false;
    startSearch(whiteTurnToMove, [this](cgMove m) { _engineSuggestion(m); });
}

void cgChessBoardScript::_engineSuggestion(cgMove move) {
    _engine.updateLoadBar = true;
    cgChessPieceScript* view = _getPieceOn(numToPlace(move.from));
    if (view == nullptr) return;
    _pieceDown(*view);
    const uint64_t serial = boardSerial_;
    const uint8_t to = move.to;
    Tweener& tw = scene().tweens();
    tw.after(
        0.1f,
        [this, view, serial, to] {
            if (serial != boardSerial_) {
                // Another game is on the board by now; the pick-up's frame-rate request ends.
                ctx_.frameRate->requestLow();
                return;
            }
            _pieceUp(*view);
            float wait = suggestionDelay_.drawFloat(0.35f, 0.75f);
            scene().tweens().after(
                wait,
                [this, serial, to] {
                    if (serial != boardSerial_) return;
                    suggestionFor_.pending = false;
                    if (cgSquareScript* sq = _getSquare(numToPlace(to))) _squareDown(*sq);
                },
                this);
        },
        this);
}

void cgChessBoardScript::FlipBoard() {
    if (flipTarget) {
        // About the board's own centre: the board does not sit at the world origin here.
        flipTarget->transform().localRotation = turned(flipTarget->transform().localRotation);
        flipped_ = !flipped_;
        for (cgChessPieceScript* p : _livePieces)
            p->transform().localRotation = turned(p->transform().localRotation);
        // The captured rows stay beside the board where they were, upright.
        for (cgChessPieceScript* p : _deadPieces) {
            Transform& t = p->transform();
            t.localRotation = turned(t.localRotation);
            t.localPosition = {-t.localPosition.x, -t.localPosition.y};
        }
        layCapturedTrays();
        if (takenReferencePiece) {
            Transform& t = takenReferencePiece->transform();
            t.localRotation = turned(t.localRotation);
        }
        // The file letters and rank digits stay readable too.
        for (const auto& child : flipTarget->children()) {
            const std::string& n = child->name;
            if (n.rfind("file_", 0) == 0 || n.rfind("rank_", 0) == 0)
                child->transform().localRotation = turned(child->transform().localRotation);
        }
    }
    if (border && borderUnflipped && borderFlipped) {
        if (borderUnflipped->shownBy(*border))
            borderFlipped->applyTo(*border);
        else
            borderUnflipped->applyTo(*border);
    }
}

}  // namespace askew
