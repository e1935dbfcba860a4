// The move pipeline of the controller: a move applied to the position and the views, the
// engine's answer, and the tests for the end of the game.

#include <algorithm>

#include "board/chess_board.h"
#include "board/game_over.h"
#include "board/spoken.h"
#include "persistence/save_data.h"

namespace askew {

namespace {
// Gives the sign of the distance, and 0 once the coordinate has arrived, so a walk along one axis
// or a diagonal stops exactly on its target.
int stepToward(int from, int to) {
    return from < to ? 1 : (from > to ? -1 : 0);
}
}  // namespace

// Carries one accepted move through the rules board, the announcement, the sounds, the journal,
// the piece views, the save and the end test, in that order. The rules board moves well before the
// piece views do, and several lookups below depend on that gap.
void cgChessBoardScript::_makeMove(cgMove move) {
    hideHelpBubble();
    const std::string mode = modeNameText();
    const bool versus = mode == "versus";
    // Must be read before the board moves, since the origin square no longer holds the piece
    // afterwards.
    const int8_t moverCode = _abstractBoard.squares()[move.from];
    // This member still names the side making the move; it is brought up to date from the board
    // further down.
    if (whiteTurnToMove && mode != "freeplay" && !versus) {
        if (move.isEnPassant()) ctx_.achievements->achieve("ENPASSANTED");
        if (move.isCastling()) ctx_.achievements->achieve("CASTLED");
        // Indexes 0 to 7 are the eighth rank, where a white pawn promotes.
        if (move.to <= 7 && moverCode == Pawn) ctx_.achievements->achieve("PAWNPROMOTED");
    }
    // Looked up before any view moves, while the target square can still hold the captured piece.
    // An en passant pawn stands on another square and is found later through attackingSquare.
    cgChessPieceScript* taken = _getPieceOn(numToPlace(move.to));
    if (takenReferencePiece) {
        takenReferencePiece->hide();
        takenReferencePiece->show(move, taken, false);
    }
    _abstractBoard.move(move);
    announce(spoken::move(moverCode, move, _abstractBoard));
    // The views have not moved yet, so the mover is still found on its old square although the
    // rules board has moved on.
    cgChessPieceScript* mover = _getPieceOn(numToPlace(move.from));
    const bool moverWhite = mover ? mover->white : moverCode > 0;
    const bool takenWhite = taken && taken->white;
    if (versus) orientViews();

    if (!moverWhite) {
        // The ordinary move sound is left out when the move gives check, because _checkGameOver
        // plays the sound for check or checkmate later in this call.
        if (!_abstractBoard.isChecked(true)) {
            if (takenWhite) {
                ctx_.sounds->PlayComputerMoveTakeSound();
            } else {
                if (hapticAmt > 0) ctx_.haptics->Weak();
                ctx_.sounds->PlayComputerMoveSound();
            }
        }
        if (facesShown() && move.capturedType != 0) {
            // Drops the colour sign, so a captured queen coded -5 or 5 compares equal to Queen.
            int kind = move.capturedType < 0 ? -move.capturedType : move.capturedType;
            setFaceText(kind == Rook || kind == Queen ? "g" : "f");
        }
    } else if (!_abstractBoard.isChecked(false)) {
        if (taken)
            ctx_.sounds->PlayMovePieceTakeSound();
        else
            ctx_.sounds->PlayMovePieceSound();
    }

    journal_.move(move.from, move.to);
    countPlayed(move, moverWhite, moveScore, materialScore);
    if (taken) _setDeadPiece(*taken);
    updateInfoText();
    cgSquareScript* dest = _getSquare(numToPlace(move.to));
    if (mover) mover->moveToSquare(dest);
    // The rules board already holds the new queen, so its sign gives the colour. The view is
    // changed only while it still shows a pawn.
    if (mover && move.queened && (mover->code() == Pawn || mover->code() == -Pawn)) {
        mover->SetType(static_cast<int8_t>(_abstractBoard.squares()[move.to] > 0 ? Queen : -Queen),
                       true);
    }
    // The king has already been moved as the mover; the second pair of squares belongs to the
    // rook.
    if (move.isCastling()) {
        if (cgChessPieceScript* rook = _getPieceOn(numToPlace(move.secondFrom)))
            rook->moveToSquare(_getSquare(numToPlace(move.secondTo)));
    } else if (move.isEnPassant()) {
        // Laid in the captured rows by the next frame's upkeep.
        if (cgChessPieceScript* pawn = _getPieceOn(numToPlace(move.attackingSquare)))
            pawn->dead = true;
    }
    // From here on the member names the side to reply, which the end test's follow-up and the
    // highlight colour rely on.
    whiteTurnToMove = _abstractBoard.whiteTurnToMove();
    // Has to come before the end test and the highlight, or it would wipe the check mark on the
    // king's square and the path of this move.
    resetAllSquareColors();
    // Kept after every move, so a closed tab or a killed app loses nothing; before the
    // game-over check, whose own handling of the stored board (removed, or the day's board
    // kept) comes last.
    saveProgress();
    _checkGameOver();
    // The engine has answered: the player's move again, unless the game has just ended.
    if (!(gameOverManager && gameOverManager->showing) && playerCanMove() &&
        Mode != BoardMode::PlayerVsPlayer)
        announce(spoken::kYourTurn);

    cgSquareScript* destSq = _getSquare(numToPlace(move.to));
    if (destSq == nullptr) return;
    // The turn has already passed, so white to move means black has just played and gets the
    // recent-move colour; a white move gets the selected-piece colour.
    Color highlight = whiteTurnToMove ? destSq->recentMoveColor : destSq->selectedPieceColor;
    highlightMovePath(move, highlight);
}

// Expects a board on which the move has been made, because the kind of piece is read from the
// target square.
void cgChessBoardScript::highlightMovePath(const cgMove& move, Color highlight) {
    cgSquareScript* destSq = _getSquare(numToPlace(move.to));
    cgSquareScript* originSq = _getSquare(numToPlace(move.from));
    int8_t onDest = _abstractBoard.squares()[move.to];
    // A knight does not travel in a line: stepping from b1 to c3 would colour c2, which it never
    // visited. For a knight just the two end squares are coloured.
    if (onDest != Knight && onDest != -Knight) {
        BoardXY p = toXY(move.from), target = toXY(move.to);
        while (p.x != target.x || p.y != target.y) {
            // Both coordinates advance together, so a diagonal is walked square by square. The
            // step comes before the colouring, which leaves the origin to the last line of the
            // method.
            p.x += stepToward(p.x, target.x);
            p.y += stepToward(p.y, target.y);
            if (cgSquareScript* sq = _getSquare(numToPlace(toByte(p)))) sq->changeColor(highlight);
        }
    }
    if (destSq) destSq->changeColor(move.capturedType != 0 ? destSq->tookPieceColor : highlight);
    if (originSq) originSq->changeColor(highlight);
}

// Plays the engine's move if the rules accept it, otherwise tries the remaining candidates from
// the front of the list. With A and B listed and both rejected, A is erased, B is tried and
// erased, and the end test runs on the unchanged position. An answer that arrives when the player
// may move is ignored.
void cgChessBoardScript::_engineCallback(cgMove move) {
    if (playerCanMove()) return;
    // Rejected candidates are dropped one by one; with none left the position decides.
    for (;;) {
        if (_abstractBoard.verifyLegality(move)) {
            _makeMove(move);
            break;
        }
        auto& cands = _engine.Moves;
        auto it = std::find_if(cands.begin(), cands.end(), [&](const cgMove& c) {
            return c.from == move.from && c.to == move.to;
        });
        if (it != cands.end()) {
            cands.erase(it);
        } else if (!cands.empty()) {
            // A rejected move that is not in the list still costs one candidate, so each failed
            // pass shortens the list and the loop must end.
            cands.erase(cands.begin());
        }
        if (cands.empty()) {
            _checkGameOver();
            break;
        }
        move = cands.front();
    }
    // Read after the loop, since the move just played may have ended the game and opened the
    // panel.
    bool panelShowing = gameOverManager && gameOverManager->showing;
    if (!panelShowing && _deadWhitePieces > 12 && modeNameText() != "versus") {
        ctx_.tutorial->showSurrenderTutorial();
    }
}

int cgChessBoardScript::isTheGameOver() {
    return gameEndCode(_abstractBoard);
}

// Acts on the result code: 1 is check, 2 checkmate and 3 stalemate, the same numbers spoken::move
// puts into words. The side to move is the one in check, mated or stalemated.
void cgChessBoardScript::_checkGameOver() {
    bool whiteToMove = _abstractBoard.whiteTurnToMove();
    switch (isTheGameOver()) {
        case 1: {
            if (whiteToMove)
                ctx_.sounds->PlayComputerMoveCheckSound();
            else
                ctx_.sounds->PlayMovePieceCheckSound();
            cgChessPieceScript* king = liveKing(whiteToMove);
            if (king && king->square) king->square->checkColor();
            failedTaps = 0;
            // The flag is saved as soon as the hint has been shown, so the hint appears at the
            // first check and not again.
            if (!save().GetBool("playerSeenCheckTutorial", false)) {
                showHelpBubbleAt(king, 0);
                save().SetBool("playerSeenCheckTutorial", true);
                save().SaveAsync();
            }
            break;
        }
        case 3:
            // Both branches hand on the same result, a loss for the side to move; the branch
            // decides just the sound.
            if ((Mode == BoardMode::PlayerVsPlayer || Mode == BoardMode::PlayerVsEngine) &&
                whiteToMove) {
                ctx_.sounds->PlayLossSound();
                _gameOver(false, true);
            } else {
                ctx_.sounds->PlayWinSound();
                // The stalemated side loses, also when the engine plays white.
                _gameOver(!whiteToMove, whiteToMove);
            }
            break;
        case 2: {
            _gameOver(!whiteToMove, whiteToMove);
            // Judged from the human's seat: against a black engine the human wins when black is
            // mated, against a white engine when white is. With two players a checkmate gets the
            // winning sound whichever side won.
            bool win = Mode == BoardMode::PlayerVsPlayer ||
                       (Mode == BoardMode::PlayerVsEngine && !whiteToMove) ||
                       (Mode == BoardMode::EngineVsPlayer && whiteToMove);
            if (win)
                ctx_.sounds->PlayWinSound();
            else
                ctx_.sounds->PlayLossSound();
            break;
        }
        default:
            break;
    }
}

// The game-over scoring removes the mode's saved board, except the daily one: it stays so
// that the attempts blocker can offer the day's retry.
void cgChessBoardScript::_gameOver(bool whiteWins, bool) {
    // The result codes are 2 for a white win and 1 for a black win; Surrender passes 0.
    handleGameOver(whiteWins ? 2 : 1);
}

void cgChessBoardScript::Surrender() {
    // Once a game has ended there is nothing left to give up; a second result would be
    // scored twice.
    bool ended = gameOverManager && gameOverManager->showing;
    // The menu is closed even when the game has already ended, so the early return comes after
    // this block.
    if (menu) {
        if (menu->hasAction("hide"))
            menu->send("hide");
        else
            menu->setActive(false);
    }
    if (ended) return;
    ctx_.sounds->PlaySurrenderSound();
    handleGameOver(0);
}

void cgChessBoardScript::updateHapticButtonText() {
    if (hapticsButtonText == nullptr) return;
    static const char* labels[] = {"Haptic Feedback (off)", "Haptic Feedback (some)",
                                   "Haptic Feedback (a lot)"};
    // The clamp keeps the index inside the three labels: a stored 7 would show the last one.
    hapticsButtonText->text = labels[std::clamp(hapticAmt, 0, 2)];
}

void cgChessBoardScript::toggleHaptics() {
    // Cycles downwards from strongest to off and round again: 2, 1, 0, 2.
    hapticAmt = hapticAmt == 0 ? 2 : hapticAmt - 1;
    updateHapticButtonText();
    save().SetInt("hapticAmt", hapticAmt);
    save().SaveAsync();
}

void cgChessBoardScript::toggleFaceMode() {
    faceMode = !faceMode;
    if (faceModeButtonText)
        faceModeButtonText->text = faceMode ? "• Face Mode (on)" : "• Face Mode (off)";
    save().SetBool("FaceModeActive", faceMode);
    save().SaveAsync();
}

// The first nine taps are just counted; the tenth reveals the toggle. This does not switch the
// mode on: being visible and being active are saved under separate keys.
void cgChessBoardScript::faceModeActivate() {
    ++faceModeTaps;
    if (faceModeTaps < 10) return;
    ctx_.sounds->PlayNotificatonSound();
    if (faceModeActivator) faceModeActivator->setActive(false);
    if (faceModeButton) faceModeButton->setActive(true);
    if (notify) notify(kFaceModeFoundNote);  // the toggle appears elsewhere: say where
    save().SetBool("FaceModeVisible", true);
    save().SaveAsync();
}

}  // namespace askew
