/*
 * Runs the chess board on screen: it sets up services, starts modes, lays out piece views and
 * turns taps, drags and engine answers into moves. awake must come first, since it fills the
 * service pointers the rest uses; startMode then loads or deals a game. Loaded, pasted and new
 * positions go through _setBoardTo, which rebuilds the views from _abstractBoard. A press runs
 * from _pieceDown through update to _pieceUp or _squareDown, sharing _downPiece, tapMoving and
 * dragMoving, and reaches tryPlayerMove, which starts the engine's reply. update has to run per
 * frame to drive the engine and drags.
 */
#include "board/chess_board.h"

#include <algorithm>
#include <cmath>

#include "board/game_over.h"
#include "board/spoken.h"
#include "persistence/save_data.h"
#include "platform/log.h"
#include "rules/notation.h"

namespace askew {

cgChessBoardScript* cgChessBoardScript::Instance = nullptr;

// Index 0 is a8 and 63 is h1, row by row from the top. For 52 the file is 52 % 8 = 4, an e, and
// the rank is 8 - 52 / 8 = 2, giving "e2". The index must lie in 0 to 63; it is not checked.
std::string numToPlace(int index) {
    std::string s;
    s += static_cast<char>('a' + index % 8);
    s += static_cast<char>('0' + 8 - index / 8);
    return s;
}

// True for a width below about 0.47 of the height: 1170 by 2532 gives 0.462 and passes, 9 by 16
// gives 0.5625 and does not. A height of zero or less answers false before the division.
bool isTallScreen(float width, float height) {
    if (height <= 0) return false;
    return width / height - 0.46f < 0.01f;
}

namespace {
// The index of a square name "a1".."h8", or -1.
int indexOfName(const std::string& name) {
    if (name.size() != 2) return -1;
    int file = name[0] - 'a', rank = name[1] - '0';
    if (file < 0 || file > 7 || rank < 1 || rank > 8) return -1;
    // Reverses numToPlace: "e2" has file 4 and rank 2, so (8 - 2) * 8 + 4 = 52.
    return (8 - rank) * 8 + file;
}

// A view that is null or has no square name gives -1, so callers test for a negative index before
// narrowing it to uint8_t.
int squareIndex(const cgSquareScript* sq) {
    return sq ? indexOfName(sq->uniqueName) : -1;
}

const char* kUndoLabelMode = "  • undo (∞)";
}  // namespace

// The engine's progress bar is the x-scale of the bar object, in the engine's own units.
class cgChessBoardScript::BarAdaptor final : public EngineLoadBar {
  public:
    explicit BarAdaptor(cgChessBoardScript& c) : c_(c) {}
    float width() const override {
        if (c_.fillbar == nullptr) return 0;
        // Undoes the conversion of setScale, so the engine reads back the width it set. With a
        // full scale of 2 and a complete width of 4 the factor is 0.5: a width of 3 is stored as
        // 1.5 and read as 3 again.
        return c_.fillbar->transform().localScale.x / factor();
    }
    void setScale(float x, float, float) override {
        if (c_.fillbar) c_.fillbar->transform().localScale.x = x * factor();
    }

  private:
    float factor() const {
        float full = c_._engine.loadBarCompleteWidth;
        // A complete width that is not positive would make the division meaningless, so the
        // engine's units are then used unchanged.
        return full > 0 ? c_.fillbarFullScale / full : 1;
    }
    cgChessBoardScript& c_;
};

// Lets the engine set the face without knowing the controller. faceMode asks facesShown at the
// time of the call, so a change of mode or setting needs no message to the engine.
class cgChessBoardScript::FaceAdaptor final : public EngineFaceHost {
  public:
    explicit FaceAdaptor(cgChessBoardScript& c) : c_(c) {}
    bool faceMode() const override { return c_.facesShown(); }
    void setFaceText(std::string text) override { c_.setFaceText(text); }

  private:
    cgChessBoardScript& c_;
};

// Narrows the tutorial hooks to the one call army generation is given through ArmyContext.
class cgChessBoardScript::TutorialAdaptor final : public TutorialIndicatorHook {
  public:
    explicit TutorialAdaptor(TutorialHooks& t) : t_(t) {}
    void setupTutorialIndicator() override { t_.setupTutorialIndicator(); }

  private:
    TutorialHooks& t_;
};

cgChessBoardScript::cgChessBoardScript(BoardContext context) : ctx_(context) {}

cgChessBoardScript::~cgChessBoardScript() {
    // The search is stopped first, because its callback holds this controller. The engine's
    // pointers lead to adaptors the controller owns, so they are cleared before those go.
    _engine.cancel();
    _engine.manager = nullptr;
    _engine.LoadBar = nullptr;
    // A newer controller may have taken the place in its own awake; that one must stay.
    if (Instance == this) Instance = nullptr;
}

SaveData& cgChessBoardScript::save() {
    return *ctx_.save;
}

// Supplies a default for each service the context left null and keeps those it was given. The own*
// members hold the defaults, while ctx_ carries plain pointers to them, so the rest of the class
// need not ask where a service came from.
void cgChessBoardScript::awake() {
    Instance = this;
    // Made first because several of the fallbacks below point into this one object.
    logging_ = std::make_unique<LoggingHooks>();
    if (ctx_.sounds == nullptr) {
        ownSounds_ = std::make_unique<SceneSounds>(scene());
        ctx_.sounds = ownSounds_.get();
    }
    if (ctx_.frameRate == nullptr) {
        ownFrameRate_ = std::make_unique<SceneFrameRate>(scene());
        ctx_.frameRate = ownFrameRate_.get();
    }
    if (ctx_.haptics == nullptr) {
        ownHaptics_ = std::make_unique<DeviceHaptics>(scene());
        ctx_.haptics = ownHaptics_.get();
    }
    if (ctx_.save == nullptr) {
        ownSave_ = std::make_unique<SaveData>();
        ctx_.save = ownSave_.get();
    }
    if (ctx_.clock == nullptr) {
        ownClock_ = std::make_unique<SystemClock>();
        ctx_.clock = ownClock_.get();
    }
    if (ctx_.strip == nullptr) ctx_.strip = logging_.get();
    if (ctx_.tutorial == nullptr) ctx_.tutorial = logging_.get();
    if (ctx_.challenges == nullptr) ctx_.challenges = logging_.get();
    if (ctx_.achievements == nullptr) ctx_.achievements = logging_.get();
    if (ctx_.highScores == nullptr) ctx_.highScores = logging_.get();
    if (ctx_.platform == nullptr) ctx_.platform = logging_.get();
    if (ctx_.leaderboards == nullptr) ctx_.leaderboards = logging_.get();
    // The clock and tutorial pointers are dereferenced here, so both lines must stay below the
    // fallbacks that fill them.
    myRandom_ = std::make_unique<MyRandom>(*ctx_.clock);
    tutorialAdaptor_ = std::make_unique<TutorialAdaptor>(*ctx_.tutorial);

    if (chessboard == nullptr) chessboard = &gameObject();
    // Emptied so that collecting again does not list the squares twice.
    _squares.clear();
    collectInChildren(gameObject(), _squares);
    for (cgSquareScript* sq : _squares) {
        sq->SetCallback([this](cgSquareScript& s) { _squareDown(s); });
    }
    face_ = std::make_unique<FaceAdaptor>(*this);
    bar_ = std::make_unique<BarAdaptor>(*this);
    _engine.manager = face_.get();
    // Without a bar object the engine gets a null bar instead of an adaptor with nothing to draw.
    _engine.LoadBar = fillbar ? bar_.get() : nullptr;

    // Controls reach the controller by name.
    GameObject& self = gameObject();
    // startMode alone uses the text a control sends; the others ignore it. The names are matched
    // as strings, so renaming one here means renaming it in the controls too.
    self.setAction("startMode", [this](const std::string& m) { startMode(m); });
    self.setAction("restartMode", [this](const std::string&) { restartMode(); });
    self.setAction("ResetBoard", [this](const std::string&) { ResetBoard(); });
    self.setAction("Surrender", [this](const std::string&) { Surrender(); });
    self.setAction("unTap", [this](const std::string&) { unTap(); });
    self.setAction("toggleHaptics", [this](const std::string&) { toggleHaptics(); });
    self.setAction("toggleFaceMode", [this](const std::string&) { toggleFaceMode(); });
    self.setAction("faceModeActivate", [this](const std::string&) { faceModeActivate(); });
    self.setAction("checkAchievements", [this](const std::string&) { checkAchievements(); });
    self.setAction("saveProgress", [this](const std::string&) { saveProgress(); });
    self.setAction("undo", [this](const std::string&) { undo(); });
    self.setAction("SuggestMove", [this](const std::string&) { SuggestMove(); });
    self.setAction("FlipBoard", [this](const std::string&) { FlipBoard(); });
    self.setAction("saveTest", [this](const std::string&) { saveTest(); });
    self.setAction("loadTest", [this](const std::string&) { loadTest(); });
    self.setAction("showScores", [this](const std::string&) { showScores(); });
}

void cgChessBoardScript::start() {
    // Only tablets may turn to landscape; the window is portrait anyway.
    rotationLocked_ = scene().device().modelName().find("iPad") == std::string::npos;
    faceModeTaps = 0;
    faceMode = save().GetBool("FaceModeActive", false);
    if (faceModeButtonText)
        faceModeButtonText->text = faceMode ? "• Face Mode (on)" : "• Face Mode (off)";
    // The toggle and its activator exclude each other: one is shown exactly when the other is
    // hidden.
    bool toggleVisible = save().GetBool("FaceModeVisible", false);
    if (faceModeButton) faceModeButton->setActive(toggleVisible);
    if (faceModeActivator) faceModeActivator->setActive(!toggleVisible);
    if (hapticsButton) hapticsButton->setActive(false);
    hapticAmt = 0;
    updateHapticButtonText();
    updateUndosAvailable(0, false);
    if (border) {
        // A look set beforehand is kept; otherwise the border as it stands in the scene becomes
        // the unflipped look.
        if (!borderUnflipped) {
            borderUnflipped = SpriteLook{border->shape, border->color, border->image};
        }
        if (!borderFlipped) {
            SpriteLook f = *borderUnflipped;
            // A quarter of the way to black, so a channel of 0.8 becomes 0.6. The blend touches
            // alpha as well, hence the original alpha is put back.
            f.color = lerp(f.color, Color::black(), 0.25f).withAlpha(f.color.a);
            borderFlipped = f;
        }
    }
}

// The label's text is the mode itself, not a copy of it. Saving, army generation and the rules for
// views all read it, so changing the label changes the mode; without a label the mode is empty.
std::string cgChessBoardScript::modeNameText() const {
    return modeName ? modeName->text : std::string();
}

bool cgChessBoardScript::playerCanMove() const {
    // Asks whether the side to move is played by a person: black in PlayerVsPlayer and
    // EngineVsPlayer, white in PlayerVsPlayer and PlayerVsEngine. It relies on whiteTurnToMove,
    // the controller's copy of the board's turn.
    bool black = (Mode == BoardMode::PlayerVsPlayer || Mode == BoardMode::EngineVsPlayer) &&
                 !whiteTurnToMove;
    bool white =
        (Mode == BoardMode::PlayerVsPlayer || Mode == BoardMode::PlayerVsEngine) && whiteTurnToMove;
    return black || white;
}

// The setting alone is not enough: freeplay and versus show no face even when it is on.
bool cgChessBoardScript::facesShown() const {
    std::string m = modeNameText();
    return faceMode && m != "freeplay" && m != "versus";
}

void cgChessBoardScript::setFaceText(const std::string& text) {
    if (faceDisplay) faceDisplay->text = text;
}

bool cgChessBoardScript::galleryVersion() const {
    return scene().findWithTag("GALLERYVERSION") != nullptr;
}

void cgChessBoardScript::hideButtonSlider() {
    ctx_.strip->hide();
}

void cgChessBoardScript::resetAllSquareColors() {
    for (cgSquareScript* sq : _squares) sq->resetColor();
}

void cgChessBoardScript::showFaceForMode() {
    if (faceDisplay == nullptr) return;
    if (facesShown()) {
        faceDisplay->gameObject().setActive(true);
        faceDisplay->text = "a";
    } else {
        faceDisplay->gameObject().setActive(false);
        faceDisplay->text.clear();
    }
}

void cgChessBoardScript::setLabel(GameObject*, TextRenderer* label, const std::string& text) {
    if (label) label->text = text;
}

// Modes and boards.

void cgChessBoardScript::startMode(const std::string& mode) {
    const bool versus = mode == "versus";
    if (chessboard && galleryVersion()) chessboard->transform().localPosition.y = -1.74f;
    if (fillbar) fillbar->setActive(!versus);
    // Holds for each mode but versus, which changes it below. It must be settled before loadBoard,
    // because a new game is started from Mode.
    Mode = BoardMode::PlayerVsEngine;
    if (modeName) modeName->text = mode;  // facesShown reads the mode from the label
    showFaceForMode();
    if (takenReferencePiece) takenReferencePiece->hide();
    int32_t plays = save().GetInt("numPlaysTotal", 0);
    // plays is the count before this start, so sliding comes on at the third: the first two see 0
    // and 1.
    ctx_.strip->setEnableSliding(plays > 1);
    save().SetInt("numPlaysTotal", plays + 1);
    save().SaveAsync();
    resetAllSquareColors();
    if (undoButton) undoButton->setActive(true);
    if (mode == "freeplay") {
        if (ctx_.difficulty) {
            ctx_.difficulty->setVisible(true);
            ctx_.difficulty->setMaxDifficulty(-1);
        }
        if (undoButtonText) undoButtonText->text = kUndoLabelMode;
        if (undoBackdrop) {
            // hideUndoButton sets the same widths and offsets for freeplay and for the other
            // modes, so the numbers must be changed in both places.
            undoBackdrop->transform().localScale.x = 0.435f;
            undoBackdrop->transform().localPosition.x = 0.22f;
        }
    } else if (versus) {
        Mode = BoardMode::PlayerVsPlayer;
        if (ctx_.difficulty) {
            ctx_.difficulty->setVisible(true);
            ctx_.difficulty->setMaxDifficulty(100);
        }
        if (undoButton) undoButton->setActive(false);
    } else {
        if (ctx_.difficulty) ctx_.difficulty->setVisible(false);
        if (undoButtonText) undoButtonText->text = kUndoLabelMode;
        if (undoBackdrop) {
            undoBackdrop->transform().localScale.x = 0.465f;
            undoBackdrop->transform().localPosition.x = 0.15f;
        }
    }
    // After the difficulty control is shown, so the layout places it beside the board.
    if (placeBoard) placeBoard(versus);
    // The mode name is also the save key: an unfinished game resumes, and otherwise loadBoard
    // deals a new one.
    loadBoard(mode, 0);
    // In ranked these buttons wait until the tutorial has been marked as seen.
    if (mode != "ranked" || save().GetInt("seenRankedTutorialBefore", 0) != 0) {
        ctx_.platform->setupGCShowingButtons();
    }
    ctx_.challenges->updateRemainingAttemptsText();
}

// Goes through the store again, so a saved game of the mode is resumed rather than replaced;
// ResetBoard is the call that deals a new one.
void cgChessBoardScript::restartMode() {
    startMode(modeNameText());
}

// Starts a new game in the current mode without writing to the store. Scores, owner and the
// unscored flag are set before StartGame, since it ends in _setBoardTo, which draws the info line.
void cgChessBoardScript::ResetBoard() {
    showFaceForMode();
    if (takenReferencePiece) takenReferencePiece->hide();
    _engine.cancel();
    resetAllSquareColors();
    materialScore = 0;
    moveScore = 0;
    boardOwner_ = modeNameText();
    pastedUnscored_ = false;
    StartGame(Mode);
    if (modeNameText() == "versus") {
        for (cgChessPieceScript* p : _livePieces) p->transform().localRotation = 0;
    }
}

void cgChessBoardScript::StartGame(BoardMode mode) {
    switch (mode) {
        case BoardMode::PlayerVsPlayer:
            StartPlayerVsPlayer();
            break;
        case BoardMode::PlayerVsEngine:
            StartPlayerVsEngine();
            break;
        case BoardMode::EngineVsPlayer:
            StartEngineVsPlayer();
            break;
        // Other modes start nothing and leave the position on the board as it is.
        default:
            break;
    }
}

void cgChessBoardScript::StartPlayerVsPlayer() {
    Mode = BoardMode::PlayerVsPlayer;
    _start();
}

void cgChessBoardScript::StartPlayerVsEngine() {
    Mode = BoardMode::PlayerVsEngine;
    _start();
}

void cgChessBoardScript::StartEngineVsPlayer() {
    Mode = BoardMode::EngineVsPlayer;
    _start();
}

// A recorded game needs its own seed and target here, while _start passes -1 for both to get a new
// one. Mode and difficulty come from the controls at the time of the call, which is why loadBoard
// sets the control before replaying. stats may be null.
cgBoard cgChessBoardScript::generateBoard(int32_t seed, int32_t target, int32_t back,
                                          ArmyStats* stats) {
    ArmyContext ac;
    ac.mode = modeNameText();
    ac.save = ctx_.save;
    ac.clock = ctx_.clock;
    ac.difficulty = ctx_.difficulty ? ctx_.difficulty->curDifficulty() : 0;
    ac.tutorial = tutorialAdaptor_.get();
    return getRandomBoard(ac, seed, target, back, stats);
}

void cgChessBoardScript::_start() {
    ArmyStats stats;
    cgBoard board = generateBoard(-1, -1, 0, &stats);
    if (stats.currentlyLoadedSeed) currentlyLoadedSeed = *stats.currentlyLoadedSeed;
    // The weekly share text names the week by this seed too.
    if (modeNameText() == "weekly") currentlyLoadedSeed = board.seed;
    // Cleared together with the board change, so the journal of the previous game cannot be
    // carried into this one.
    journal_.clear();
    _setBoardTo(board);
    // When the side to move is the engine's, nobody would make the first move, so the search is
    // started at once.
    if (Mode == BoardMode::EngineVsPlayer && _abstractBoard.whiteTurnToMove()) startEngineFor(true);
    if (Mode == BoardMode::PlayerVsEngine && !_abstractBoard.whiteTurnToMove())
        startEngineFor(false);
}

// Replaces the position and rebuilds what is derived from it: the selection, the live and captured
// lists, the turn and the views. Scores and journal are left to the caller, and the scores must be
// set before, as the info line is drawn here.
void cgChessBoardScript::_setBoardTo(const cgBoard& board) {
    ++boardSerial_;
    boardSeconds_ = 0;
    clearSelection();
    // The controller's own board may be passed in to redraw it; copying it onto itself is then
    // skipped.
    if (&board != &_abstractBoard) _abstractBoard = board;
    _livePieces.clear();
    _deadPieces.clear();
    // The counts choose the slot of each captured piece, so they must be zero before _placePieces
    // fills the rows again.
    _deadWhitePieces = 0;
    _deadBlackPieces = 0;
    whiteTurnToMove = _abstractBoard.whiteTurnToMove();
    _placePieces();
    // _setDeadPiece lays the trays as pieces are added; with nothing captured it does not run, and
    // this call hides the trays of the last board.
    layCapturedTrays();
    updateInfoText();
    announce(spoken::newBoard(modeNameText(), whiteTurnToMove, playerCanMove()));
}

// Reuses the piece views under the board instead of creating any. Views are taken from the back of
// the pool for the pieces on the squares first, then for the captured ones, and what is left is
// hidden.
void cgChessBoardScript::_placePieces() {
    std::vector<cgChessPieceScript*> pool;
    collectInChildren(gameObject(), pool);
    for (cgChessPieceScript* v : pool) {
        v->gameObject().setActive(true);
        v->transform().localScale = {v->defaultScale, v->defaultScale};
        // Old callbacks are dropped from all views and given back at the end to the live ones, so
        // captured pieces do not answer to presses.
        v->SetCallbacks(nullptr, nullptr);
    }
    for (int i = 0; i < 64 && !pool.empty(); ++i) {
        int8_t code = _abstractBoard.squares()[static_cast<std::size_t>(i)];
        if (code == 0) continue;
        cgChessPieceScript* v = pool.back();
        pool.pop_back();
        v->StartAtSquare(_getSquare(numToPlace(i)));
        _livePieces.push_back(v);
        v->dead = false;
        v->SetType(code, true);
    }
    if (!pool.empty()) {
        // What was captured is not stored: it is worked out as the starting pieces minus those
        // still on the board.
        std::vector<int8_t> remaining;
        for (int8_t c : _abstractBoard.startingBoardState)
            if (c != 0) remaining.push_back(c);
        // A promoted pawn lives on as a queen: count it as one from the start, so that a
        // queen captured after a promotion still finds its entry and goes to the rows.
        for (const cgMove& m : _abstractBoard.moves) {
            if (!m.queened) continue;
            // White promotes on the top row, indexes 0 to 7, and black on the bottom row, 56 to
            // 63, so the limit of 30 tells them apart.
            int8_t pawn = m.to < 30 ? 1 : -1;
            auto it = std::find(remaining.begin(), remaining.end(), pawn);
            if (it != remaining.end()) *it = static_cast<int8_t>(pawn * Queen);
        }
        for (cgChessPieceScript* v : _livePieces) {
            auto it = std::find(remaining.rbegin(), remaining.rend(), v->code());
            // next(it).base() is the forward iterator to the very element the reverse iterator
            // stands on. With 1, 1, 4 left and a live 1, the second 1 goes and 1, 4 remain. One
            // entry is removed per live piece, so duplicates stay counted.
            if (it != remaining.rend()) remaining.erase(std::next(it).base());
        }
        for (int8_t c : remaining) {
            if (pool.empty()) break;
            cgChessPieceScript* v = pool.back();
            pool.pop_back();
            v->SetType(c, true);
            _setDeadPiece(*v);
        }
    }
    // Armies smaller than the pool leave views over; they stay out of sight.
    for (cgChessPieceScript* v : pool) {
        v->StartAtSquare(nullptr);
        v->dead = true;
        v->gameObject().setActive(false);
    }
    for (cgChessPieceScript* v : _livePieces) {
        v->SetCallbacks([this](cgChessPieceScript& p) { _pieceDown(p); },
                        [this](cgChessPieceScript& p) { _pieceUp(p); });
    }
}

// Searches by name and skips squares whose object has been destroyed. No match gives null, which
// callers have to expect.
cgSquareScript* cgChessBoardScript::_getSquare(const std::string& name) const {
    for (cgSquareScript* sq : _squares) {
        if (sq != nullptr && !sq->gameObject().destroyed() && sq->uniqueName == name) return sq;
    }
    return nullptr;
}

cgChessPieceScript* cgChessBoardScript::_getPieceOn(const std::string& name) const {
    for (cgChessPieceScript* p : _livePieces) {
        // A captured piece can stay in _livePieces until capturedRowUpkeep runs, so the dead flag
        // has to be checked as well.
        if (!p->dead && p->square != nullptr && p->square->uniqueName == name) return p;
    }
    return nullptr;
}

cgChessPieceScript* cgChessBoardScript::liveKing(bool whiteKing) const {
    // Piece codes carry the colour in their sign: 6 is the white king and -6 the black one.
    int8_t want = static_cast<int8_t>(whiteKing ? 6 : -6);
    for (cgChessPieceScript* p : _livePieces) {
        if (!p->dead && p->code() == want) return p;
    }
    return nullptr;
}

// Views.

Vec2 cgChessBoardScript::capturedPlace(bool white, int n) const {
    const bool versus = modeNameText() == "versus";
    const CapturedRows& rows = versus ? versusCapturedRows : capturedRows;
    Vec2 p = white ? rows.white : rows.black;
    // n counts from 0 within the colour, so the third captured piece stands 0.48 to the right of
    // the row's start.
    p.x += static_cast<float>(n) * 0.24f;
    if (galleryVersion()) p.y += 0.6f;
    // On a turned board the rows keep their place on the screen.
    return flipped_ ? Vec2{-p.x, -p.y} : p;
}

void cgChessBoardScript::_setDeadPiece(cgChessPieceScript& view) {
    view.dead = true;
    view.square = nullptr;
    // A view already in the rows returns here, so calling this again for one piece neither counts
    // it twice nor moves it.
    if (std::find(_deadPieces.begin(), _deadPieces.end(), &view) != _deadPieces.end()) return;
    // Read before the count goes up: the number of pieces already there is the index of the next
    // free place.
    int n = view.white ? _deadWhitePieces : _deadBlackPieces;
    if (modeNameText() == "versus")
        view.transform().localRotation = (view.white ? 180.f : 0.f) + (flipped_ ? 180.f : 0.f);
    view.transform().localPosition = capturedPlace(view.white, n);
    view.transform().z = 0;
    // Later captures are drawn over earlier ones: with four pieces in the rows the next gets layer
    // 8.
    view.setLayer(2 * static_cast<int>(_deadPieces.size()));
    _deadPieces.push_back(&view);
    if (view.white)
        ++_deadWhitePieces;
    else
        ++_deadBlackPieces;
    layCapturedTrays();
}

void cgChessBoardScript::layCapturedTrays() {
    // A captured piece's glyph is about this wide and tall where the rows draw it.
    constexpr float kPieceSpan = 0.36f;
    constexpr float kMargin = 0.05f;
    // Each tray spans from the leftmost to the rightmost piece of its colour. Pieces at x 0 and
    // 0.48 give a centre of 0.24, a width of 0.48 + 0.36 + 0.1 = 0.94 and a height of 0.46. A
    // colour without captures has its tray hidden.
    for (bool white : {true, false}) {
        SpriteRenderer* tray = white ? whiteCapturedTray : blackCapturedTray;
        if (tray == nullptr) continue;
        float left = 0, right = 0, y = 0;
        bool any = false;
        for (const cgChessPieceScript* p : _deadPieces) {
            if (p->white != white) continue;
            const Vec2 at = p->transform().localPosition;
            left = any ? std::min(left, at.x) : at.x;
            right = any ? std::max(right, at.x) : at.x;
            y = at.y;
            any = true;
        }
        tray->gameObject().setActive(any);
        if (!any) continue;
        tray->transform().localPosition = {(left + right) / 2, y};
        tray->size = {right - left + kPieceSpan + 2 * kMargin, kPieceSpan + 2 * kMargin};
    }
}

// Walks the pieces in the order they were captured and counts the colours apart, so each gets the
// place number it had. Needed when capturedPlace gives other positions, as after the board is
// turned.
void cgChessBoardScript::relineCapturedPieces() {
    int whites = 0, blacks = 0;
    for (cgChessPieceScript* p : _deadPieces)
        p->transform().localPosition = capturedPlace(p->white, p->white ? whites++ : blacks++);
}

// Other code marks a view dead; this brings it to the rows and then takes it off the live list.
// The order matters: the second step removes just those already in _deadPieces, so no captured
// view is lost between the lists.
void cgChessBoardScript::capturedRowUpkeep() {
    for (std::size_t i = 0; i < _livePieces.size(); ++i) {
        cgChessPieceScript* p = _livePieces[i];
        if (p->dead && std::find(_deadPieces.begin(), _deadPieces.end(), p) == _deadPieces.end()) {
            _setDeadPiece(*p);
        }
    }
    std::erase_if(_livePieces, [this](cgChessPieceScript* p) {
        return std::find(_deadPieces.begin(), _deadPieces.end(), p) != _deadPieces.end();
    });
}

void cgChessBoardScript::orientViews() {
    bool versus = modeNameText() == "versus";
    // In versus the pieces turn towards the player to move: 180 on black's turn, 0 on white's. A
    // turned board swaps the two.
    float r = versus && !_abstractBoard.whiteTurnToMove() ? 180.f : 0.f;
    // On a turned board the views turn back, so they stay upright for the viewer.
    if (flipped_) r = r == 0.f ? 180.f : 0.f;
    for (cgChessPieceScript* p : _livePieces) p->transform().localRotation = r;
    if (takenReferencePiece) takenReferencePiece->transform().localRotation = r;
}

// Per frame.

void cgChessBoardScript::readPointer() {
    const Input& in = scene().input();
    const Touch* t = in.touch(0);
    // Touch 0 is preferred, then the first one there is. With none, pointer_ keeps its last value,
    // so a release can still be placed after the finger has gone.
    if (t == nullptr && !in.touches().empty()) t = &in.touches().front();
    Camera* cam = scene().mainCamera();
    if (t && cam) {
        pointer_ = cam->screenToWorld(t->screen);
        pointerIsMouse_ = t->mouse;
    }
}

// A square and a half above the fingertip, as the piece's own view stands (a piece turned
// for the far player of versus lifts towards them).
Vec2 cgChessBoardScript::liftFor(const cgChessPieceScript& piece) const {
    constexpr float kLiftSquares = 1.5f;
    if (pointerIsMouse_) return {};
    const cgSquareScript* a1 = _getSquare("a1");
    const cgSquareScript* a2 = _getSquare("a2");
    if (a1 == nullptr || a2 == nullptr) return {};
    // Measured between two neighbouring squares in the world, so the lift follows the board's
    // size: squares 0.6 apart give 0.9. Without both squares there is no lift.
    float lift = kLiftSquares * (a2->transform().position() - a1->transform().position()).length();
    bool turned = std::fabs(piece.transform().localRotation - 180.f) < 1.f;
    return {0.f, turned ? -lift : lift};
}

// Advances the engine, then any waiting reply, and moves a carried piece by the pointer just read.
// Captures are put in their rows last, so those made earlier in the frame are included.
void cgChessBoardScript::update(float dt) {
    _engine.update(dt);
    // The menus that cover the board hold the engine.
    const bool covered = _engine.paused || _engine.paused2 || (gameOverManager && gameOverManager->showing);
    // Capped so that one long stall adds a single second at most: a dt of 5 counts as 1.
    if (!covered) boardSeconds_ += std::min(dt, 1.f);
    if (onlyMoveReply_) {
        // Taken out of the member before it is called, because the reply may lead to another
        // search that stores a new one; clearing afterwards would wipe that.
        EngineCallback reply = std::move(onlyMoveReply_);
        onlyMoveReply_ = nullptr;
        // Only for the position it was found in: an undo or a new board in between drops it.
        if (_abstractBoard.moves.size() == onlyMoveAtPly_) reply(onlyMove_);
    }
    // The flag pairs one request for the low rate with the high one made in startSearch, however
    // the search ended.
    if (searchHoldsHighRate_ && !_engine.searching()) {
        searchHoldsHighRate_ = false;
        ctx_.frameRate->requestLow();
    }
    readPointer();
    if (_downPiece != nullptr && !tapMoving) {
        Vec2 p = pointer_;
        if (dragMoving) {
            // Runs from the frame after the drag began. Until the pointer has moved more than 0.05
            // on either axis the press still counts as a tap, so a slightly unsteady finger does
            // not pick the piece up.
            _downPiece->transform().setPosition(p + dragLift);
        } else if (std::fabs(p.x - moveStartPos.x) > 0.05f ||
                   std::fabs(p.y - moveStartPos.y) > 0.05f) {
            tapMoving = false;
            dragMoving = true;
            // Fixed once at the start of the drag, so the piece keeps its distance from the
            // finger.
            dragLift = liftFor(*_downPiece);
            _downPiece->setLayer(40);  // a carried piece passes over the others
        }
    }
    const Input& in = scene().input();
    for (int i = in.shortcutPresses('c'); i > 0; --i) _copyGameToClipboard();
    for (int i = in.shortcutPresses('v'); i > 0; --i) _pasteGameFromClipboard();
    capturedRowUpkeep();
}

// Input.

bool cgChessBoardScript::tryPlayerMove(uint8_t from, uint8_t to) {
    // A list to match the squares against; the move picked from it must still pass verifyLegality
    // before it is played. If several entries share both squares, the last one is used.
    MoveList moves = _abstractBoard.findLegalMoves(whiteTurnToMove, false, false);
    const cgMove* found = nullptr;
    for (const cgMove& m : moves) {
        if (m.from == from && m.to == to) found = &m;
    }
    if (found == nullptr) return false;
    cgMove move = *found;
    if (!_abstractBoard.verifyLegality(move)) return false;
    // Each accepted move of the player makes undo available again.
    undoAvailable = true;
    setUndoEnabled(true);
    _makeMove(move);
    // The engine answers as the side the player does not have: black in PlayerVsEngine, white in
    // EngineVsPlayer. In PlayerVsPlayer no search starts.
    if (Mode == BoardMode::PlayerVsEngine) startEngineFor(false);
    if (Mode == BoardMode::EngineVsPlayer) startEngineFor(true);
    return true;
}

void cgChessBoardScript::startEngineFor(bool moveAsWhite) {
    _engine.updateLoadBar = true;  // a suggestion left unfinished may have switched it off
    startSearch(moveAsWhite, [this](cgMove m) { _engineCallback(m); });
}

// The callback belongs to the position on the board now. If the engine does not start and there is
// no legal move either, it is not called at all, so callers cannot count on an answer.
void cgChessBoardScript::startSearch(bool moveAsWhite, EngineCallback callback) {
    _engine.MakeMove(_abstractBoard, moveAsWhite, callback);
    if (!_engine.searching()) {
        // The engine's copy starts without history, so it cannot see an en-passant capture.
        // When that is the only move there is, play it on the next frame instead of waiting
        // for an answer that never comes.
        MoveList onBoard = _abstractBoard.findStrictLegalMoves(moveAsWhite);
        if (!onBoard.empty()) {
            onlyMoveReply_ = std::move(callback);
            onlyMove_ = onBoard[0];
            // update compares this with the length of the move list before it plays the stored
            // move.
            onlyMoveAtPly_ = _abstractBoard.moves.size();
        }
        return;
    }
    // The progress bar is an animation like any other: full frame rate while it runs.
    if (_engine.searching() && !searchHoldsHighRate_) {
        searchHoldsHighRate_ = true;
        ctx_.frameRate->requestHigh();
    }
}

// With nothing held, a press picks up a piece of the side to move. With a piece already chosen by
// a tap, pressing an enemy piece tries to capture it, pressing the same piece lays it down, and
// pressing another own piece switches to that one.
void cgChessBoardScript::_pieceDown(cgChessPieceScript& piece) {
    readPointer();
    for (cgSquareScript* sq : _squares) sq->changeColor(sq->startColor);
    hideButtonSlider();
    const bool versus = modeNameText() == "versus";
    if (_downPiece != nullptr) {
        if (unTapObject) unTapObject->setActive(false);
        // A black piece on white's turn is an enemy in any mode; a white piece on black's turn is
        // one in versus alone.
        bool enemy =
            (!piece.white && whiteTurnToMove) || (piece.white && !whiteTurnToMove && versus);
        if (enemy) {
            // A capture is a move to the enemy's square, so it takes the same path as a tap on
            // that square.
            if (piece.square) _squareDown(*piece.square);
            return;
        }
        tapMoving = false;
        for (cgSquareScript* sq : _squares) sq->changeColor(sq->startColor);
        cgChessPieceScript* held = _downPiece;
        _downPiece = nullptr;
        if (held == &piece) return;
    }
    bool own = (piece.white && whiteTurnToMove) || (!piece.white && !whiteTurnToMove && versus);
    if (!own) return;
    ctx_.sounds->PlayPickUpPieceSound();
    ctx_.frameRate->requestHigh();
    tapMoving = false;
    dragMoving = false;
    moveStartPos = pointer_;
    // Stays 0 when highlightLegalMoves is off, and _pieceUp then does not keep the piece chosen,
    // which leaves dragging as the way to move.
    numLegalMoves = 0;
    int from = squareIndex(piece.square);
    if (highlightLegalMoves && from >= 0) {
        cgSquareScript* origin = piece.square;
        MoveList moves = _abstractBoard.findStrictLegalMoves(whiteTurnToMove, true);
        int count = 0;
        for (const cgMove& m : moves) {
            if (m.from != from) continue;
            ++count;
            if (cgSquareScript* dest = _getSquare(numToPlace(m.to)))
                dest->changeColor(origin->legalMoveToColor);
        }
        numLegalMoves = count;
        // Counts tries with pieces that cannot answer a check. The comparison is with exactly 3,
        // so the bubble comes up once until showCheckOnKing restarts the count.
        if (count == 0 && _abstractBoard.isChecked(whiteTurnToMove)) {
            ++failedTaps;
            if (failedTaps == 3)
                showHelpBubbleAt(liveKing(whiteTurnToMove), whiteTurnToMove ? 0.f : 180.f);
        }
    }
    _downPiece = &piece;
    if (piece.square) piece.square->changeColor(piece.square->selectedPieceColor);
}

// Ends a press in one of two ways: a drag tries its move and lets go, while a tap on a piece with
// legal moves keeps it in _downPiece and waits for a target square.
void cgChessBoardScript::_pieceUp(cgChessPieceScript& piece) {
    ctx_.frameRate->requestLow();
    if (highlightLastMove && dragMoving) {
        for (cgSquareScript* sq : _squares) sq->changeColor(sq->startColor);
    }
    // The press picked nothing up or laid the piece down, so its view is just put back on its
    // square.
    if (_downPiece == nullptr) {
        piece.moveToSquare(piece.square);
        _downPiece = nullptr;
        return;
    }
    cgChessPieceScript* held = _downPiece;
    if (dragMoving) held->SetType(held->code(), true);  // back to its usual drawing order
    if (!playerCanMove()) {
        piece.moveToSquare(piece.square);
    } else {
        if (dragMoving || numLegalMoves <= 0) {
            if (held->square) held->square->changeColor(held->square->startColor);
        } else {
            tapMoving = true;
            if (unTapObject) unTapObject->setActive(true);
        }
        // A carried piece lands on the square under the pointer, wherever it is drawn.
        if (dragMoving) readPointer();
        // A tapped piece has not left its place, so the nearest square is its own, from equals to,
        // and no move is tried.
        cgSquareScript* target =
            _findSquareAt(dragMoving ? pointer_ : held->transform().position());
        int from = squareIndex(held->square), to = squareIndex(target);
        bool moved = from >= 0 && to >= 0 && from != to &&
                     tryPlayerMove(static_cast<uint8_t>(from), static_cast<uint8_t>(to));
        if (!moved) piece.moveToSquare(piece.square);
    }
    dragMoving = false;
    // A tap leaves _downPiece set on purpose: _squareDown needs it for the second tap.
    if (tapMoving) return;
    _downPiece = nullptr;
}

void cgChessBoardScript::_squareDown(cgSquareScript& square) {
    hideButtonSlider();
    // Squares matter just while a tapped piece waits for its target; other presses on them stop
    // here.
    if (!tapMoving) return;
    for (cgSquareScript* sq : _squares) sq->changeColor(sq->startColor);
    cgChessPieceScript* held = _downPiece;
    int from = held ? squareIndex(held->square) : -1, to = squareIndex(&square);
    bool moved =
        from >= 0 && to >= 0 && tryPlayerMove(static_cast<uint8_t>(from), static_cast<uint8_t>(to));
    if (!moved && held) held->moveToSquare(held->square);
    // The choice ends whether the move was played or refused, so the next tap starts from a clean
    // state.
    tapMoving = false;
    _downPiece = nullptr;
    if (unTapObject) unTapObject->setActive(false);
}

// Drops a tapped piece without a move. Its view needs no moving back, since a tap does not carry
// it off its square.
void cgChessBoardScript::unTap() {
    if (_downPiece == nullptr || !tapMoving) return;
    tapMoving = false;
    _downPiece = nullptr;
    if (unTapObject) unTapObject->setActive(false);
    for (cgSquareScript* sq : _squares) sq->changeColor(sq->startColor);
}

// Picks the square whose centre is nearest, with no limit on the distance, so a release beyond the
// edge counts for the closest edge square. Null means there are no squares.
cgSquareScript* cgChessBoardScript::_findSquareAt(Vec2 position) const {
    cgSquareScript* best = nullptr;
    float bestD = 0;
    for (cgSquareScript* sq : _squares) {
        float d = (sq->transform().position() - position).length();
        if (best == nullptr || d < bestD) {
            best = sq;
            bestD = d;
        }
    }
    return best;
}

// Help bubble.

void cgChessBoardScript::showHelpBubbleAt(const cgChessPieceScript* king, float rotation) {
    // A missing king is accepted, so callers can pass what liveKing returns without testing it.
    if (helpBubble == nullptr || king == nullptr) return;
    helpBubble->setActive(true);
    helpBubble->transform().setPosition(king->transform().position());
    // On a turned board the bubble turns back, like the pieces.
    helpBubble->transform().localRotation = flipped_ ? rotation + 180.f : rotation;
    if (auto* f = helpBubble->get<FloatyObject>()) f->enableWithFramerateManager();
}

void cgChessBoardScript::hideHelpBubble() {
    if (helpBubble == nullptr) return;
    // Matches the enable call in showHelpBubbleAt, and is made while the bubble is still active.
    if (auto* f = helpBubble->get<FloatyObject>()) f->disableWithFramerateManager();
    helpBubble->setActive(false);
}

// Undo control.

void cgChessBoardScript::setUndoEnabled(bool enabled) {
    if (undoButton == nullptr) return;
    // Switching the collider off stops the presses while the button stays in view, faded to 0.35.
    if (auto* c = undoButton->get<BoxCollider>()) c->setEnabled(enabled);
    if (undoButtonText) undoButtonText->color.a = enabled ? 1.f : 0.35f;
}

// Sets the width and offset of the backdrop for the current mode; the button itself stays visible.
void cgChessBoardScript::hideUndoButton() {
    if (undoBackdrop == nullptr) return;
    std::string m = modeNameText();
    bool free = m == "freeplay";
    undoBackdrop->transform().localScale.x = free ? 0.435f : 0.465f;
    undoBackdrop->transform().localPosition.x = free ? 0.22f : 0.15f;
}

// Brings back kUndoLabel in place of the label startMode put there, then sizes the backdrop and
// matches the control to undoAvailable.
void cgChessBoardScript::refreshUndoButton() {
    if (undoButtonText) undoButtonText->text = kUndoLabel;
    hideUndoButton();
    setUndoEnabled(undoAvailable);
}

void cgChessBoardScript::checkAchievements() {
    // Whatever the display ends on, the next-game button may now be pressed.
    if (gameOverManager && gameOverManager->button) {
        if (auto* c = gameOverManager->button->gameObject().get<BoxCollider>()) c->setEnabled(true);
    }
    // Gathers the finished game into plain values, so achievementsEarnedBy needs no access to the
    // board or its views.
    FinishedGame game;
    game.mode = modeNameText();
    game.gameOverState = isTheGameOver();
    game.blackToMove = !whiteTurnToMove;
    game.movesOnList = static_cast<int>(_abstractBoard.moves.size());
    game.deadWhitePieces = _deadWhitePieces;
    // The last move exists just when the list is not empty; calling back() on an empty list would
    // be undefined, so the field then keeps its default.
    if (!_abstractBoard.moves.empty())
        game.onLastDestination = _abstractBoard.squares()[_abstractBoard.moves.back().to];
    for (const std::string& id : achievementsEarnedBy(game, save())) ctx_.achievements->achieve(id);
}

}  // namespace askew
