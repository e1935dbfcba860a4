#pragma once
// The referee: rebuilds a game's start from its mode, seed and target, replays its journal
// with the rules, and says whether it was legal, how it ended, what it scored as the game
// counts it, and whether every black move was the one the engine plays there. The board
// controller keeps its scores with the same functions, so there is one scoring.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/search.h"
#include "referee/journal.h"
#include "rules/board.h"

namespace askew {

// The game's two scores: moveScore counts white's moves and never goes down, not even when
// one is taken back; materialScore counts the points of the black pieces captured on a move's
// destination square (an en-passant capture adds nothing), and loses them on a take-back.
int32_t materialPoints(int8_t code);
int32_t materialAddedBy(const cgMove& move);
struct GameScores {
    int32_t moveScore = 0;
    int32_t materialScore = 0;
};
void countPlayed(const cgMove& move, bool whiteMoved, int32_t& moveScore, int32_t& materialScore);
void countTakenBack(const cgMove& move, int32_t& materialScore);

// The rank after a ranked game from `rank`, on a board of that proximity; never below 0.
// Wide arithmetic: a save file may hold any rank, and the step must not overflow.
int32_t rankAfter(int32_t rank, int32_t proximity, bool won);

// How the position stands for the side to move: 0 play on, 1 in check with a move, 2 mated
// (or white to move with only the kings left), 3 stalemated (the stalemated side loses).
int gameEndCode(cgBoard& board);

// The journal of a game whose moves were all kept: its history, without take-backs.
Journal journalOf(const cgBoard& board);

enum class GameResult { unfinished, whiteWon, blackWon };
const char* resultName(GameResult result);
// The result of a position against the engine (the engine plays black).
GameResult resultOf(cgBoard& board);

// The move the board controller plays for the engine: the search's best candidate that the
// board (with its history) accepts, or, when the search has none (its copy has no history,
// so it cannot see an only en-passant capture), the first legal move. Nothing without a move.
std::optional<cgMove> enginesMove(const cgBoard& board, bool asWhite, const SearchDepths& depths,
                                  std::unique_ptr<PositionCache>* cache = nullptr);

// The start of a game of `mode` ("ranked", "daily", "weekly", "freeplay", "versus") from
// its seed and target, drawn as the game draws it; nothing (and why) when the target is not
// the one that mode and seed give, or the mode is not one. The daily and weekly boards take
// their target from the seed: -1 there stands for it.
std::optional<cgBoard> startOf(const std::string& mode, int32_t seed, int32_t target,
                               std::string& why);

struct RefereeOptions {
    bool checkEngine = true;  // search every black move's position
    SearchDepths depths{};    // the board's: the engine's own settings
};

struct RefereeReport {
    bool legal = false;
    std::string problem;  // where it went wrong, readable; empty when legal
    GameResult result = GameResult::unfinished;
    GameScores scores;
    int32_t blackMoves = 0;  // black moves made (taken back or not)
    bool blackMovesAreEngines = true;  // with checkEngine; stays true without
    std::string strayBlackMove;        // the first that is not, and what the engine plays
    // From the start: the board's target and its proximity to the drawn spread (ranked's
    // rank change follows it).
    int32_t target = 0;
    int32_t proximity = 0;
    cgBoard board;  // when legal, the position after the last entry
};

// A game as the board plays it against the engine, for tests, benchmarks and tools: white's
// moves come from `white` (nothing stops the game there), black's are the engine's, until
// white has made `whiteMoves` moves or the game has ended.
using MoveChooser = std::function<std::optional<cgMove>(cgBoard& board)>;
Journal playAgainstEngine(cgBoard board, const MoveChooser& white, int32_t whiteMoves,
                          const SearchDepths& depths = {});

// A won game of the board, found by letting a deeper search play white from a few first
// moves (most boards give one within a few tries): what tests and tools publish as a real win.
std::optional<Journal> findWonGame(const std::string& mode, int32_t seed, int32_t target = -1,
                                   int tries = 24);

RefereeReport referee(const std::string& mode, int32_t seed, int32_t target,
                      const Journal& journal, const RefereeOptions& options = {});

}  // namespace askew
