#pragma once
// The one controller of the game in play: owns the position, the square and piece views and
// the engine; starts modes, reads touches, plays moves, ends games and scores them.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/hooks.h"
#include "board/views.h"
#include "engine/engine.h"
#include "platform/scene.h"
#include "progression/army.h"
#include "progression/my_random.h"
#include "referee/journal.h"
#include "referee/referee.h"
#include "rules/board.h"

namespace askew {

class GameOverManager;
class SaveData;

// The undo button's text when undos are unlimited.
inline constexpr const char* kUndoLabel = "• undo (∞)";

enum class BoardMode {
    PlayerVsPlayer = 0,
    PlayerVsEngine = 1,
    EngineVsPlayer = 2,
    EngineVsEngine = 3
};

// Square index to board coordinates (a8 = (0, 0)) and back, and to its name.
struct BoardXY {
    int x = 0;
    int y = 0;
};
constexpr BoardXY toXY(int index) {
    return {index % 8, index / 8};
}
constexpr int toByte(BoardXY p) {
    return p.y * 8 + p.x;
}
std::string numToPlace(int index);

// A screen counts as tall when narrower than about 0.47 : 1.
bool isTallScreen(float width, float height);


// The services and neighbours the controller talks to; anything left empty gets a stand-in.
struct BoardContext {
    SaveData* save = nullptr;
    const Clock* clock = nullptr;
    BoardSounds* sounds = nullptr;
    FrameRate* frameRate = nullptr;
    Haptics* haptics = nullptr;
    DifficultyControl* difficulty = nullptr;
    ControlStrip* strip = nullptr;
    TutorialHooks* tutorial = nullptr;
    ChallengeHooks* challenges = nullptr;
    AchievementReporter* achievements = nullptr;
    HighScoreHooks* highScores = nullptr;
    PlatformHooks* platform = nullptr;
    LeaderboardScreens* leaderboards = nullptr;
};

// How a sprite renderer looks: the border's two faces for the flip.
struct SpriteLook {
    Shape shape = Shape::Rectangle;
    Color color;
    std::string image;

    void applyTo(SpriteRenderer& r) const;
    bool shownBy(const SpriteRenderer& r) const;
};

// One unfinished game as stored under a mode name, or as pasted.
struct BoardRecord {
    std::string moves;
    int32_t seed = -1;
    int32_t target = -1;
    int32_t moveScore = 0;
    int32_t materialScore = 0;
    bool undoAvailable = true;
    std::string journal;  // empty in records written before games kept one
};

// Reads "moves|seed|target[|moveScore|materialScore[|undo[|journal]]]". Nothing, with the reason in
// `why`, for a text of any other shape. `scoresRequired`: score fields must be integers too.
std::optional<BoardRecord> parseBoardRecord(std::string_view text, bool scoresRequired,
                                            std::string& why);
// The longest text taken as a record; real games are a small fraction of it.
inline constexpr std::size_t kMaxRecordText = 1 << 20;

class cgChessBoardScript : public Component {
  public:
    static cgChessBoardScript* Instance;

    explicit cgChessBoardScript(BoardContext context);
    ~cgChessBoardScript() override;

    // Scene references, wired by the scene builder before the first frame.
    GameObject* chessboard = nullptr;
    SpriteRenderer* border = nullptr;
    // Unset looks are taken from the border on the first frame (the flipped one a shade off).
    std::optional<SpriteLook> borderUnflipped;
    std::optional<SpriteLook> borderFlipped;
    GameObject* flipTarget = nullptr;
    GameObject* fillbar = nullptr;  // the progress bar; its x-scale grows left to right
    float fillbarFullScale = 1;     // x-scale of the bar at the engine's full width
    GameObject* undoButton = nullptr;
    TextRenderer* undoButtonText = nullptr;
    GameObject* undoBackdrop = nullptr;
    GameObject* surrenderButton = nullptr;
    GameObject* scoresButton = nullptr;  // the leaderboards of the mode (showScores)
    GameObject* unTapObject = nullptr;
    GameObject* helpBubble = nullptr;
    TakenReferencePiece* takenReferencePiece = nullptr;
    // The light grounds the captured rows lie on (white's, black's), so a dark piece still
    // reads on a dark background; each covers its row and hides while the row is empty.
    SpriteRenderer* whiteCapturedTray = nullptr;
    SpriteRenderer* blackCapturedTray = nullptr;
    TextRenderer* faceDisplay = nullptr;
    GameObject* faceModeButton = nullptr;
    TextRenderer* faceModeButtonText = nullptr;
    GameObject* faceModeActivator = nullptr;
    GameObject* hapticsButton = nullptr;
    TextRenderer* hapticsButtonText = nullptr;
    TextRenderer* modeName = nullptr;
    TextRenderer* infoText = nullptr;
    GameOverManager* gameOverManager = nullptr;
    GameObject* menu = nullptr;      // the in-game menu
    GameObject* mainMenu = nullptr;  // none until a main menu exists
    // Where the board goes for a mode (the window's layout decides); none: where it was built.
    std::function<void(bool versus)> placeBoard;
    // Board coordinates of the first captured piece of each colour's row, as the layout
    // lines them up, in the engine's modes and in versus.
    struct CapturedRows {
        Vec2 white{-1.88f, -3.29f};
        Vec2 black{-1.88f, -3.89f};
    };
    CapturedRows capturedRows;
    CapturedRows versusCapturedRows{{-1.88f, 2.41f}, {-1.88f, -3.29f}};
    // Puts the captured pieces back in line after the layout moved their rows.
    void relineCapturedPieces();

    // State.
    BoardMode Mode = BoardMode::PlayerVsEngine;
    bool whiteTurnToMove = true;
    bool highlightLastMove = true;
    bool highlightLegalMoves = true;
    cgBoard _abstractBoard;
    std::vector<cgChessPieceScript*> _livePieces;
    std::vector<cgChessPieceScript*> _deadPieces;
    int _deadWhitePieces = 0;
    int _deadBlackPieces = 0;
    std::vector<cgSquareScript*> _squares;
    cgChessPieceScript* _downPiece = nullptr;
    bool tapMoving = false;
    bool dragMoving = false;
    Vec2 moveStartPos;
    // How far a carried piece is drawn from the pointer: above a finger, so the player sees
    // it; none under a mouse.
    Vec2 dragLift;
    int numLegalMoves = 0;
    int failedTaps = 0;
    int32_t materialScore = 0;
    int32_t moveScore = 0;
    int32_t currentlyLoadedSeed = 0;
    bool undoAvailable = false;
    bool faceMode = false;
    int faceModeTaps = 0;
    int hapticAmt = 0;

    // Component.
    void awake() override;
    void start() override;
    void update(float dt) override;

    // Modes and boards.
    void startMode(const std::string& mode);
    void restartMode();
    void ResetBoard();
    void StartGame(BoardMode mode);
    void StartPlayerVsPlayer();
    void StartPlayerVsEngine();
    void StartEngineVsPlayer();
    void _start();
    void _setBoardTo(const cgBoard& board);
    void _placePieces();
    const std::vector<cgChessPieceScript*>& getLivePieces() const { return _livePieces; }
    void hideButtonSlider();
    std::string modeNameText() const;

    bool playerCanMove() const;
    bool _humanPlayerIsWhite() const {
        return Mode == BoardMode::PlayerVsPlayer || Mode == BoardMode::PlayerVsEngine;
    }
    bool _humanPlayerIsBlack() const {
        return Mode == BoardMode::PlayerVsPlayer || Mode == BoardMode::EngineVsPlayer;
    }

    // Input.
    void _pieceDown(cgChessPieceScript& piece);
    void _pieceUp(cgChessPieceScript& piece);
    void _squareDown(cgSquareScript& square);
    void unTap();
    cgSquareScript* _findSquareAt(Vec2 position) const;
    cgSquareScript* _getSquare(const std::string& name) const;
    cgChessPieceScript* _getPieceOn(const std::string& name) const;

    // Turn flow.
    void _makeMove(cgMove move);
    void _engineCallback(cgMove move);
    int isTheGameOver();
    void _checkGameOver();
    void _gameOver(bool whiteWins, bool blackWins);
    void Surrender();
    void toggleHaptics();
    void updateHapticButtonText();
    void toggleFaceMode();
    void faceModeActivate();

    // Views.
    void _setDeadPiece(cgChessPieceScript& view);
    Vec2 capturedPlace(bool white, int n) const;
    void resetAllSquareColors();

    // Scoring and info line.
    void handleGameOver(int32_t result);
    static std::string getRankColor(int32_t rank, const std::string& altText);
    void updateInfoText();

    // Undo, suggestion and flip.
    void undo();
    int32_t RevertLastMove();
    void updateUndosAvailable(int32_t numToAdd, bool notifiyPlayer);
    void hideUndoButton();
    void SuggestMove();
    void _engineSuggestion(cgMove move);
    void FlipBoard();
    bool flipped() const { return flipped_; }

    // Saved boards and the clipboard.
    void saveBoard(const std::string& tag);
    void loadBoard(const std::string& tag, int32_t movesBack);
    void clearSave(const std::string& tag);
    bool saveExists(const std::string& tag) const;
    void saveProgress();
    void saveTest();
    void loadTest();
    void setBoardToDailyBack(int32_t back);
    // The record text of the current game: the five fields of the clipboard, and for the save
    // also the undo flag and the journal.
    std::string boardRecordText(bool withUndoFlag) const;
    // Every move and take-back of the game on the board since its start, as the referee
    // replays it: what a published score carries.
    const Journal& journal() const { return journal_; }
    bool _copyGameToClipboard();
    static constexpr const char* kNotAGameNote = "not a game: nothing changed";
    static constexpr const char* kFaceModeFoundNote = "Face Mode found: switch it on in the options";
    // False, with a note on screen, when the clipboard holds no game.
    bool _pasteGameFromClipboard();
    // Says a short line on screen (a refused paste); empty: said only in the log.
    std::function<void(const std::string&)> notify;
    // Replaces the current game by a pasted record; false (game untouched) when it is not one.
    bool pasteGame(const std::string& text);
    // Says a line for a player who does not see the board (through the device).
    void announce(const std::string& line);
    // A line typed by such a player: a move in algebraic or coordinate notation, or a command
    // that reads the board out. Every answer is announced; a refused move leaves the game as
    // it was. True when a move was played.
    bool typedLine(std::string_view line);
    static constexpr std::size_t kMaxTypedLine = 64;
    void checkAchievements();
    void showScores();

    // The face display is in use: face mode on, and a mode that shows faces.
    bool facesShown() const;
    void setFaceText(const std::string& text);

    cgEngine& engine() { return _engine; }
    SaveData& save();
    const MyRandom& myRandom() const { return *myRandom_; }
    ChallengeHooks& challenges() { return *ctx_.challenges; }
    BoardSounds& sounds() { return *ctx_.sounds; }
    const BoardContext& context() const { return ctx_; }
    // The game on the board is the current mode's own (not a placeholder, nor a pasted board
    // that mode does not count): what the mode's save key, scores and attempts follow.
    bool boardCountsForMode() const { return !boardOwner_.empty() && boardOwner_ == modeNameText(); }
    // The world point under the pointer, last known.
    Vec2 pointerWorld() const { return pointer_; }

  private:
    // Seconds on this board while no menu held the game (a long frame counts a second): the
    // play time an ended game adds to its mode's records.
    float boardSeconds_ = 0;
    void startEngineFor(bool moveAsWhite);
    void startSearch(bool moveAsWhite, EngineCallback callback);
    void setUndoEnabled(bool enabled);
    void refreshUndoButton();
    // A board of the current mode from a seed and target (-1: the mode's own).
    cgBoard generateBoard(int32_t seed, int32_t target, int32_t back, ArmyStats* stats);
    // A record's starting armies with its moves replayed; nothing when they do not replay.
    std::optional<cgBoard> replayRecord(const BoardRecord& record, std::string& why);
    void restoreJournal(const BoardRecord& record, const cgBoard& board);
    // The journal as a published score carries it; empty beyond what can be sent.
    std::string sentJournal() const;
    void showCheckOnKing(bool whiteKing);
    bool typedMove(const std::string& text);
    std::string algebraicRefusal(const std::string& token);
    void clearSelection();
    void showHelpBubbleAt(const cgChessPieceScript* king, float rotation);
    void hideHelpBubble();
    void showFaceForMode();
    void orientViews();
    void highlightMovePath(const cgMove& move, Color highlight);
    void capturedRowUpkeep();
    void layCapturedTrays();
    void readPointer();
    Vec2 liftFor(const cgChessPieceScript& piece) const;
    bool tryPlayerMove(uint8_t from, uint8_t to);
    cgChessPieceScript* liveKing(bool whiteKing) const;
    bool galleryVersion() const;
    void setLabel(GameObject* obj, TextRenderer* label, const std::string& text);

    BoardContext ctx_;
    std::unique_ptr<SceneSounds> ownSounds_;
    std::unique_ptr<SceneFrameRate> ownFrameRate_;
    std::unique_ptr<DeviceHaptics> ownHaptics_;
    std::unique_ptr<LoggingHooks> logging_;
    std::unique_ptr<SaveData> ownSave_;
    std::unique_ptr<SystemClock> ownClock_;
    std::unique_ptr<MyRandom> myRandom_;
    class BarAdaptor;
    std::unique_ptr<BarAdaptor> bar_;
    class FaceAdaptor;
    std::unique_ptr<FaceAdaptor> face_;
    class TutorialAdaptor;
    std::unique_ptr<TutorialAdaptor> tutorialAdaptor_;
    cgEngine _engine;
    Vec2 pointer_;
    bool pointerIsMouse_ = false;
    bool rotationLocked_ = false;
    bool searchHoldsHighRate_ = false;
    // The one move the engine could not offer (see startSearch), played on the next frame.
    EngineCallback onlyMoveReply_;
    cgMove onlyMove_{};
    std::size_t onlyMoveAtPly_ = 0;
    bool flipped_ = false;
    std::string boardOwner_;       // the mode whose game is on the board; empty for none
    bool pastedUnscored_ = false;  // the board is a pasted one its mode does not score
    Journal journal_;
    uint64_t boardSerial_ = 0;  // counts boards set, so a late suggestion skips a new game
    // The position a suggestion is being searched or played for: one at a time, so presses
    // made while it is on its way do not queue up more moves.
    struct SuggestionFor {
        uint64_t serial = 0;
        std::size_t ply = 0;
        bool pending = false;
    } suggestionFor_;
    bool suggestionInFlight() const {
        return suggestionFor_.pending && suggestionFor_.serial == boardSerial_ &&
               suggestionFor_.ply == _abstractBoard.moves.size();
    }
    RandomStream suggestionDelay_{0x5a66};
};

}  // namespace askew
