// Unfinished games kept per mode in the save store, and games passed on through the
// clipboard. A game is kept as the seed and target its armies grow from plus the moves
// played, so loading regenerates the armies and replays the record.

#include <charconv>
#include <string>
#include <vector>

#include "board/chess_board.h"
#include "board/game_over.h"
#include "persistence/save_data.h"
#include "platform/log.h"
#include "rules/notation.h"

namespace askew {

namespace {

// The returned views point into the text passed in, so that text must outlive them. Empty fields
// are kept: "a||b" gives "a", "" and "b", and an empty text gives one empty field, so the result
// holds at least one entry.
std::vector<std::string_view> splitFields(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t bar = s.find('|', start);
        if (bar == std::string_view::npos) {
            out.push_back(s.substr(start));
            return out;
        }
        out.push_back(s.substr(start, bar - start));
        start = bar + 1;
    }
}

// A whole decimal int32: optional minus sign and digits, nothing else.
std::optional<int32_t> wholeNumber(std::string_view s) {
    if (s.empty()) return std::nullopt;
    int32_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars stops at the first character that is not part of the number, so the end pointer
    // must reach the end of the text: "12x" is refused here. A value outside int32, such as
    // "3000000000", fails through ec instead.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// These tags double as mode names. saveBoard checks the board's owner for them; another tag, such
// as "test", takes a board of whichever mode is being played.
bool isModeKey(const std::string& tag) {
    return tag == "ranked" || tag == "daily" || tag == "weekly" || tag == "freeplay" ||
           tag == "versus";
}

// The scores a game's moves earned, as playing them would have.
void scoresOfMoves(const cgBoard& board, int32_t& moveScore, int32_t& materialScore) {
    // The totals start at zero, whatever the caller held. Sides alternate from white, so the
    // record must begin with a move of white's.
    moveScore = materialScore = 0;
    bool white = true;
    for (const cgMove& m : board.moves) {
        countPlayed(m, white, moveScore, materialScore);
        white = !white;
    }
}

// Compares the squares moved between and nothing else. That is enough where both boards grew from
// the same seed and target, as they do in restoreJournal.
bool sameMoves(const cgBoard& a, const cgBoard& b) {
    if (a.moves.size() != b.moves.size()) return false;
    for (std::size_t i = 0; i < a.moves.size(); ++i)
        if (a.moves[i].from != b.moves[i].from || a.moves[i].to != b.moves[i].to) return false;
    return true;
}

// Keeps a log line of a pasted or stored text short and printable.
std::string shown(std::string_view s) {
    std::string out;
    // Works byte by byte, so a character of several UTF-8 bytes shows as several question marks.
    // With the dots the result is at most 63 characters.
    for (char c : s.substr(0, 60)) {
        auto u = static_cast<unsigned char>(c);
        out += (u >= 32 && u < 127) ? c : '?';
    }
    if (s.size() > 60) out += "...";
    return out;
}

}  // namespace

// The fields are moves, seed, target, move score, material score, undo flag and journal, in that
// order, and the first three are required. With "m|5|30|x|2" the bad score rejects the record when
// scoresRequired is set; otherwise the move score becomes 0 and the material score stays 2. On
// failure the reason goes to why, which is left untouched on success.
std::optional<BoardRecord> parseBoardRecord(std::string_view text, bool scoresRequired,
                                            std::string& why) {
    // Checked before splitting, so an oversized text is not cut into fields first.
    if (text.size() > kMaxRecordText) {
        why = "text of " + std::to_string(text.size()) + " bytes is too long for a game";
        return std::nullopt;
    }
    std::vector<std::string_view> f = splitFields(text);
    if (f.size() < 3) {
        why = "fewer than three fields";
        return std::nullopt;
    }
    BoardRecord r;
    std::optional<int32_t> seed = wholeNumber(f[1]), target = wholeNumber(f[2]);
    if (!seed || !target) {
        why = "seed \"" + shown(f[1]) + "\" or target \"" + shown(f[2]) + "\" is not a number";
        return std::nullopt;
    }
    r.moves = std::string(f[0]);
    r.seed = *seed;
    r.target = *target;
    if (f.size() > 3) {
        std::optional<int32_t> moves = wholeNumber(f[3]);
        // A record that ends after the move score counts as having material score 0, even where
        // scores are required.
        std::optional<int32_t> material = f.size() > 4 ? wholeNumber(f[4]) : 0;
        if (scoresRequired && (!moves || !material)) {
            why = "scores are not numbers";
            return std::nullopt;
        }
        r.moveScore = moves.value_or(0);
        r.materialScore = material.value_or(0);
    }
    // Undo counts as available unless the sixth field is exactly "False", so shorter records, such
    // as those from the clipboard, have it.
    r.undoAvailable = !(f.size() > 5 && f[5] == "False");
    // The journal is the seventh field alone. Its text must hold no bar, since whatever follows
    // one would fall into an eighth field that is not read.
    if (f.size() > 6) r.journal = std::string(f[6]);
    return r;
}

void SpriteLook::applyTo(SpriteRenderer& r) const {
    r.shape = shape;
    r.color = color;
    r.image = image;
}

// Compares just what applyTo writes, so a renderer answers true right after applyTo as long as
// nothing else changes its look.
bool SpriteLook::shownBy(const SpriteRenderer& r) const {
    return r.shape == shape && r.image == image && r.color.r == color.r && r.color.g == color.g &&
           r.color.b == color.b && r.color.a == color.a;
}

// Works on a board of its own and changes nothing on screen, so callers can try a record and drop
// it. The armies come from generateBoard, which also reads the mode label and the difficulty
// control; both must already suit the record.
std::optional<cgBoard> cgChessBoardScript::replayRecord(const BoardRecord& record,
                                                        std::string& why) {
    cgBoard board = generateBoard(record.seed, record.target, 0, nullptr);
    // No moves means a game just begun: the generated armies are the whole position.
    if (record.moves.empty()) return board;
    cgNotation notation(&board);
    if (!notation.Read(record.moves)) {
        why = "moves \"" + shown(record.moves) + "\" are not a game record";
        return std::nullopt;
    }
    ReplayResult replay = board.LoadGame(notation);
    if (!replay.complete) {
        why = replay.problem;
        return std::nullopt;
    }
    return board;
}

// A stored journal that replays to the stored moves stands, with the scores it gives; one
// that does not, or none (a record from before journals), leaves the moves as the journal.
void cgChessBoardScript::restoreJournal(const BoardRecord& record, const cgBoard& board) {
    // The journal made from the moves is set first, so each way out below that does not accept the
    // stored one leaves a journal that matches the board.
    journal_ = journalOf(board);
    if (record.journal.empty()) return;
    std::string why;
    std::optional<Journal> stored = Journal::parse(record.journal, why);
    if (stored) {
        RefereeReport replay =
            referee(modeNameText(), record.seed, record.target, *stored, {.checkEngine = false});
        // Being legal is not enough: a legal journal of another line of play would leave journal_
        // and the board telling different games.
        if (replay.legal && sameMoves(replay.board, board)) {
            journal_ = std::move(*stored);
            moveScore = replay.scores.moveScore;
            materialScore = replay.scores.materialScore;
            return;
        }
        why = replay.legal ? "it replays to other moves" : replay.problem;
    }
    log("stored journal not used: " + why);
}

// Writes the fields in the order parseBoardRecord reads them. Seed 7, target 30 and scores 4 and 9
// give the moves followed by "|7|30|4|9"; with the flag, "|True|" or "|False|" and the journal
// come after. A change of order here must be made there too.
std::string cgChessBoardScript::boardRecordText(bool withUndoFlag) const {
    cgNotation record(&_abstractBoard);
    std::string text = record.writeFullNotation(NotationType::Coordinate, FormatType::None) + "|" +
                       std::to_string(_abstractBoard.seed) + "|" +
                       std::to_string(_abstractBoard.targetForGeneration) + "|" +
                       std::to_string(moveScore) + "|" + std::to_string(materialScore);
    if (withUndoFlag) text += (undoAvailable ? "|True|" : "|False|") + journal_.text();
    return text;
}

void cgChessBoardScript::saveBoard(const std::string& tag) {
    if (mainMenu && mainMenu->activeSelf()) return;
    if (boardOwner_.empty()) return;  // a placeholder, or a pasted board the mode ignores
    // A mode's key takes just a board that belongs to that mode, so a call made while another
    // mode's board is up cannot overwrite its unfinished game.
    if (isModeKey(tag) && tag != boardOwner_) {
        log("not saving the " + boardOwner_ + " board under \"" + tag + "\"");
        return;
    }
    save().SetString(tag, boardRecordText(true));
    save().markPlayed();
    save().SaveAsync();
}

void cgChessBoardScript::clearSave(const std::string& tag) {
    save().DeleteKey(tag);
    save().markPlayed();
    // Written at once, so a finished game cannot come back after a crash.
    save().SaveAsync();
}

// Goes to the context directly because save() is not a const method.
bool cgChessBoardScript::saveExists(const std::string& tag) const {
    return ctx_.save->HasKey(tag);
}

void cgChessBoardScript::saveProgress() {
    // While the game-over display is up the board holds a finished game, which must not be stored
    // again as one to resume.
    if (gameOverManager && gameOverManager->showing) return;
    if (mainMenu && mainMenu->activeSelf()) return;
    saveBoard(modeNameText());
}

// "test" is not a mode key, so the owner comparison in saveBoard does not apply; an open menu or
// an ownerless board still stops the write.
void cgChessBoardScript::saveTest() {
    saveBoard("test");
    log("save");
}

void cgChessBoardScript::loadTest() {
    loadBoard("test", 0);
    log("load");
}

void cgChessBoardScript::showCheckOnKing(bool whiteKing) {
    cgChessPieceScript* king = liveKing(whiteKing);
    if (king && king->square) king->square->checkColor();
    // _pieceDown counts fruitless taps and shows the bubble at the third, so the count starts
    // afresh with this check.
    failedTaps = 0;
    // The bubble introduces check once: the flag is stored right away, so later checks just colour
    // the king's square.
    if (!save().GetBool("playerSeenCheckTutorial", false)) {
        showHelpBubbleAt(king, 0);
        save().SetBool("playerSeenCheckTutorial", true);
        save().SaveAsync();
    }
}

// Takes the stored text through parsing, the seed check and the replay before the board is
// touched; if a step fails, a new game is started instead, subject to the attempts left for the
// daily one. movesBack asks for moves to be taken back after loading, and any value but 0 also
// keeps the engine from answering.
void cgChessBoardScript::loadBoard(const std::string& tag, int32_t movesBack) {
    hideHelpBubble();
    _engine.cancel();
    const std::string mode = modeNameText();
    boardOwner_.clear();  // until a game of the mode is on the board
    pastedUnscored_ = false;
    // Read without the store's default-on-miss, so a lookup never creates the key.
    std::string text = save().HasKey(tag) ? save().GetString(tag, "") : std::string();

    std::optional<BoardRecord> record;
    std::optional<cgBoard> board;
    if (!text.empty()) {
        std::string why;
        record = parseBoardRecord(text, true, why);
        // A stored daily game resumes just on its own day. Dropping it leaves why empty, so an
        // outdated record is not filed with the rejected ones below.
        if (record && mode == "daily" && record->seed != myRandom_->getDailySeed(0)) {
            record.reset();  // another day's board
        } else if (record && mode == "weekly" && record->seed != myRandom_->getWeeklySeed(0)) {
            record.reset();
        } else if (record) {
            // The armies of freeplay and versus follow the control: set it before drawing.
            int32_t oldDifficulty = ctx_.difficulty ? ctx_.difficulty->curDifficulty() : 0;
            if (ctx_.difficulty) ctx_.difficulty->setDifficultyInt(record->target);
            if (!record->moves.empty()) log(record->moves);
            board = replayRecord(*record, why);
            if (!board) {
                if (ctx_.difficulty) ctx_.difficulty->setDifficultyInt(oldDifficulty);
                record.reset();
            }
        }
        // why is filled by a failed parse or replay. The text is handed over with its reason here,
        // before the new game below can be saved under the same key.
        if (!why.empty()) save().keepRejected(tag, text, why);
    }

    if (!board) {
        // Reached for an outdated or rejected text as well as for a missing key.
        log("no savefile " + tag + " exists");
        if (tag == "daily") {
            ctx_.challenges->clearDailyTag();
            // Below zero no new daily game starts. The earlier position then stays on the board,
            // and the owner cleared above keeps saveBoard from storing it.
            if (ctx_.challenges->getDailyAttemptsRemaining() >= 0) {
                ctx_.challenges->updateDailyAttemptsRemaining();
                ctx_.challenges->updateRemainingAttemptsText();
                ResetBoard();
                // Has to follow ResetBoard, which names the mode as owner again; before that,
                // saveBoard would refuse.
                saveBoard(mode);
            }
        } else {
            ResetBoard();
        }
    } else {
        if (mode == "daily" || mode == "weekly") currentlyLoadedSeed = record->seed;
        boardOwner_ = mode;
        resetAllSquareColors();
        // The scores first: the info line of _setBoardTo shows them.
        moveScore = record->moveScore;
        materialScore = record->materialScore;
        // Comes after the record's scores because an accepted journal replaces them with its own.
        restoreJournal(*record, *board);
        _setBoardTo(*board);
        for (int32_t back = 0; back < movesBack && _abstractBoard.moveCount > back; ++back) {
            RevertLastMove();
        }
        bool dailyOver = mode == "daily" && ctx_.challenges->didDailyGameOver();
        // The game was left while the engine owed black's reply, so the search is started again.
        // In versus black is a person, and a daily game already over gets no further moves.
        if (!_abstractBoard.whiteTurnToMove() && movesBack == 0 && mode != "versus" && !dailyOver) {
            startEngineFor(false);
        }
        // Taken from the record, so leaving a game and coming back does not renew an undo already
        // spent.
        undoAvailable = record->undoAvailable;
        setUndoEnabled(!_abstractBoard.moves.empty() && undoAvailable);
        updateInfoText();
        if (!_abstractBoard.moves.empty()) {
            const cgMove& last = _abstractBoard.moves.back();
            cgSquareScript* dest = _getSquare(numToPlace(last.to));
            if (_abstractBoard.whiteTurnToMove()) {
                log("white turn to move: True");
                if (_abstractBoard.isChecked(true)) showCheckOnKing(true);
                if (dest) highlightMovePath(last, dest->recentMoveColor);
                if (dailyOver) ctx_.challenges->updateRemainingAttemptsText();
            } else {
                if (dest) highlightMovePath(last, dest->selectedPieceColor);
                if (_abstractBoard.isChecked(false)) showCheckOnKing(false);
            }
        }
    }

    orientViews();
    if (!_abstractBoard.moves.empty() && takenReferencePiece) {
        const cgMove& last = _abstractBoard.moves.back();
        takenReferencePiece->show(last, _getPieceOn(numToPlace(last.to)), true);
    }
}

// Builds the army context by hand with the mode fixed to "daily", where generateBoard would take
// the mode from the label. back is passed on as the number of days to go back, and 0 leaves the
// owner as it was.
void cgChessBoardScript::setBoardToDailyBack(int32_t back) {
    ArmyContext ac;
    ac.mode = "daily";
    ac.save = ctx_.save;
    ac.clock = ctx_.clock;
    _setBoardTo(getRandomBoard(ac, -1, -1, back));
    journal_.clear();
    if (back != 0) boardOwner_.clear();  // an earlier day's board is shown, not played
    if (infoText) {
        infoText->text = "<size=70%>" + myRandom_->getDayTitle(back) + "</size>\n" +
                         "rank: " + getRankColor(_abstractBoard.currentGameSpread, "") + "\n" +
                         "moves: " + std::to_string(moveScore);
    }
}

// Leaves out the undo flag and journal, which suits pasteGame: it rebuilds the journal from the
// moves.
bool cgChessBoardScript::_copyGameToClipboard() {
    return scene().device().setClipboardText(boardRecordText(false));
}

bool cgChessBoardScript::_pasteGameFromClipboard() {
    if (pasteGame(scene().device().clipboardText())) return true;
    if (notify) notify(kNotAGameNote);
    return false;
}

// The text is parsed and replayed in full before the current game is touched, so a false return
// leaves board, scores and save as they were. The armies grow under the mode and difficulty now
// set, since nothing here moves the control to the record's target.
bool cgChessBoardScript::pasteGame(const std::string& text) {
    std::string why;
    std::optional<BoardRecord> record = parseBoardRecord(text, false, why);
    std::optional<cgBoard> board;
    if (record) {
        log("Pasted game from clipboard: " + shown(record->moves));
        board = replayRecord(*record, why);
    }
    if (!board) {
        log("Pasted text is not a game: " + why);
        return false;
    }
    // The game it replaces stays in the store as it was left.
    saveProgress();
    hideHelpBubble();
    _engine.cancel();  // a search of the old position must not play into the new one
    const std::string mode = modeNameText();
    const bool daily = mode == "daily", weekly = mode == "weekly";
    bool counts = true;
    if (daily) {
        // A pasted daily game counts under three conditions together: today's seed, a daily game
        // not yet over, and attempts not below zero. Freeplay and versus boards keep the initial
        // true.
        counts = record->seed == myRandom_->getDailySeed(0) &&
                 !ctx_.challenges->didDailyGameOver() &&
                 ctx_.challenges->getDailyAttemptsRemaining() >= 0;
    } else if (weekly) {
        counts = record->seed == myRandom_->getWeeklySeed(0);
    } else if (mode == "ranked") {
        // Its armies were chosen by whoever wrote the text, not drawn at the player's rank.
        counts = false;
    }
    if (daily || weekly) currentlyLoadedSeed = record->seed;
    if (!counts) log("Pasted board is not the open " + mode + " game: played without scoring");
    // An empty owner makes saveBoard refuse, so an unscored board does not replace the mode's own
    // stored game.
    boardOwner_ = counts ? mode : std::string();
    pastedUnscored_ = !counts;
    // The score fields of the text are ignored and the moves counted again. This comes before
    // _setBoardTo, whose info line shows the scores.
    scoresOfMoves(*board, moveScore, materialScore);
    journal_ = journalOf(*board);
    resetAllSquareColors();
    if (takenReferencePiece) takenReferencePiece->hide();
    _setBoardTo(*board);
    orientViews();
    // Without this a game copied on black's turn would wait forever. Versus runs as PlayerVsPlayer
    // and is left to the players.
    if (!_abstractBoard.whiteTurnToMove() && Mode == BoardMode::PlayerVsEngine)
        startEngineFor(false);
    return true;
}

void cgChessBoardScript::showScores() {
    if (modeNameText() == "ranked") {
        ctx_.leaderboards->showPlatformLeaderboard("RankedModeHighscore");
    } else {
        ctx_.leaderboards->showGameLeaderboard(modeNameText());
    }
}

}  // namespace askew
