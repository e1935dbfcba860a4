/*
 * Replays a game from its journal and judges it, with the scoring, rank and end-of-game rules this
 * needs. startOf draws the board; referee then takes the entries in order, undoing a move or
 * finding it among the legal ones, comparing black's with enginesMove on request, then playing and
 * scoring it. The first entry that cannot be replayed ends the work with a problem in the report.
 * playAgainstEngine goes the other way and makes a journal from live play; findWonGame joins the
 * two and returns the first game that referee confirms as a white win.
 */
#include "referee/referee.h"

#include <algorithm>

#include "progression/army.h"
#include "progression/random.h"

namespace askew {

// The proximity p picks the step, and win and loss divide its range differently: p = -1 gives
// INT_TO_RANKADJUST(2) either way, while p = 0 adds INT_TO_RANKADJUST(3) on a win and takes
// INT_TO_RANKADJUST(1) on a loss. The result is clamped once, after the step, before it is
// narrowed to 32 bits.
int32_t rankAfter(int32_t r, int32_t p, bool won) {
    int64_t n;
    if (won) {
        if (p <= -3)
            n = int64_t{r} + 1;
        else if (p < 0)
            n = int64_t{r} + INT_TO_RANKADJUST(2);
        else if (p <= 1)
            n = int64_t{r} + INT_TO_RANKADJUST(3);
        else
            n = int64_t{r} + INT_TO_RANKADJUST(5);
    } else {
        if (p <= -3)
            n = int64_t{r} - INT_TO_RANKADJUST(3);
        else if (p < 0)
            n = int64_t{r} - INT_TO_RANKADJUST(2);
        else
            n = int64_t{r} - INT_TO_RANKADJUST(1);
    }
    n = std::max<int64_t>(n, INT_TO_RANK(-30));
    return static_cast<int32_t>(std::min<int64_t>(n, INT32_MAX));
}
namespace {

// "entry 7 (black's move 3)": where in the journal, and which move of the game.
std::string place(std::size_t index, bool white, int32_t moveOfSide) {
    return "entry " + std::to_string(index + 1) + " (" + (white ? "white" : "black") +
           "'s move " + std::to_string(moveOfSide) + ")";
}

bool isMode(const std::string& mode) {
    return mode == "ranked" || mode == "daily" || mode == "weekly" || mode == "freeplay" ||
           mode == "versus";
}

}  // namespace

int32_t materialPoints(int8_t code) {
    return getPointValueForPiece(code);
}

// Black codes are negative, so a captured white piece or an empty destination (0) adds nothing.
int32_t materialAddedBy(const cgMove& move) {
    if (move.isEnPassant() || move.capturedType >= 0) return 0;
    return materialPoints(move.capturedType);
}

// Call it after cgBoard::move with the same move object, because that call fills in capturedType.
void countPlayed(const cgMove& move, bool whiteMoved, int32_t& moveScore, int32_t& materialScore) {
    materialScore += materialAddedBy(move);
    if (whiteMoved) ++moveScore;
}

void countTakenBack(const cgMove& move, int32_t& materialScore) {
    materialScore -= materialAddedBy(move);
}

Journal journalOf(const cgBoard& board) {
    Journal j;
    for (const cgMove& m : board.moves) j.move(m.from, m.to);
    return j;
}

// Check is tested first, so 3 means no move and no check. The bare-kings rule holds on white's
// turn only: with black to move and two kings left, play goes on if black has a move. As white is
// then the side to move, resultOf gives such a game to black.
int gameEndCode(cgBoard& board) {
    const bool white = board.whiteTurnToMove();
    const bool inCheck = board.isChecked(white);
    const bool noMove = board.findStrictLegalMoves(white).empty();
    if (inCheck) return noMove ? 2 : 1;
    if (noMove) return 3;
    if (white && board.remainingPieces == 2) return 2;
    return 0;
}

const char* resultName(GameResult result) {
    switch (result) {
        case GameResult::whiteWon: return "white won";
        case GameResult::blackWon: return "black won";
        case GameResult::unfinished: break;
    }
    return "unfinished";
}

GameResult resultOf(cgBoard& board) {
    switch (gameEndCode(board)) {
        case 2:
        case 3:
            // Mated or stalemated, the side to move has lost.
            return board.whiteTurnToMove() ? GameResult::blackWon : GameResult::whiteWon;
        default:
            return GameResult::unfinished;
    }
}

std::optional<cgMove> enginesMove(const cgBoard& board, bool asWhite, const SearchDepths& depths,
                                  std::unique_ptr<PositionCache>* cache) {
    // The request holds the cache while it searches, and takeCache hands it back afterwards, so a
    // caller that passes the same pointer each time carries it from one search to the next.
    cgSearchRequest request(board, asWhite, depths, true, nullptr, nullptr,
                            cache ? std::move(*cache) : nullptr);
    request._processThreadded();
    if (cache) *cache = request.takeCache();
    cgBoard onBoard = board;
    if (request.Moves.empty()) {
        const MoveList legal = onBoard.findStrictLegalMoves(asWhite);
        if (legal.empty()) return std::nullopt;
        return legal[0];
    }
    // Candidates are tried in the search's order. If the board refuses them all the result is
    // empty; the first legal move is used only when the search offered none.
    for (const cgMove& m : request.Moves)
        if (onBoard.verifyLegality(m)) return m;
    return std::nullopt;
}

std::optional<cgBoard> startOf(const std::string& mode, int32_t seed, int32_t target,
                               std::string& why) {
    if (!isMode(mode)) {
        why = "\"" + mode.substr(0, 20) + "\" is not a mode";
        return std::nullopt;
    }
    if (seed == -1) {
        why = "seed -1 asks for a fresh board, not a played one";
        return std::nullopt;
    }
    // A stream of its own, so the draw does not disturb the shared generator's sequence.
    RandomStream stream;
    ArmyContext ac;
    ac.mode = mode;
    ac.difficulty = target;  // freeplay and versus draw at the slider's value
    ac.stream = &stream;
    ac.logged = false;
    cgBoard board = getRandomBoard(ac, seed, mode == "ranked" ? target : -1, 0);
    // Only -1 skips the comparison, and only for these two modes. If a daily seed gives target
    // 1200, then 1200 and -1 are accepted and 1300 is refused.
    const bool ownTarget = mode == "daily" || mode == "weekly";
    if (board.targetForGeneration != target && !(ownTarget && target == -1)) {
        why = "target " + std::to_string(target) + " is not the " + mode + " board's " +
              std::to_string(board.targetForGeneration) + " for seed " + std::to_string(seed);
        return std::nullopt;
    }
    return board;
}

RefereeReport referee(const std::string& mode, int32_t seed, int32_t target,
                      const Journal& journal, const RefereeOptions& options) {
    RefereeReport report;
    std::optional<cgBoard> start = startOf(mode, seed, target, report.problem);
    if (!start) return report;
    cgBoard board = std::move(*start);
    // Set before the replay, so the report carries both even when a later entry turns out illegal.
    report.target = board.targetForGeneration;
    report.proximity = board.currentGameProxToSpread;

    std::unique_ptr<PositionCache> cache;
    int32_t whiteMoves = 0;
    const std::vector<JournalEntry>& entries = journal.entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const JournalEntry& e = entries[i];
        // Handled before the end-of-game test below, so a mating move can be taken back and the
        // game can go on.
        if (e.takeBack) {
            if (board.moves.empty()) {
                report.problem = "entry " + std::to_string(i + 1) + " takes back a move before any";
                return report;
            }
            // Must come before revert, which removes the move from board.moves.
            countTakenBack(board.moves.back(), report.scores.materialScore);
            board.revert();
            continue;
        }
        const bool white = board.whiteTurnToMove();
        // Counts moves made, not moves still standing: in "e2-e4 e7-e5 < < d2-d4 " the last entry
        // is entry 5 and white's move 2.
        const int32_t ofSide = white ? whiteMoves + 1 : report.blackMoves + 1;
        if (gameEndCode(board) >= 2) {
            report.problem = place(i, white, ofSide) + " " + moveText(e.from, e.to) +
                             " comes after the game has ended";
            return report;
        }
        const MoveList legal = board.findStrictLegalMoves(white);
        // The two squares are enough to identify a move, since promotion is always to a queen. The
        // list's own move is played because the journal does not record the extra squares of
        // castling and en passant.
        const cgMove* found = nullptr;
        for (const cgMove& m : legal)
            if (m.from == e.from && m.to == e.to) found = &m;
        if (found == nullptr) {
            report.problem = place(i, white, ofSide) + " " + moveText(e.from, e.to) +
                             " is not a legal move";
            return report;
        }
        cgMove move = *found;
        if (!white) {
            ++report.blackMoves;
            // The search needs the position before the move is played. After the first stray move
            // the flag stops further searches, but the replay goes on: a stray move does not make
            // the game illegal.
            if (options.checkEngine && report.blackMovesAreEngines) {
                const std::optional<cgMove> engine =
                    enginesMove(board, false, options.depths, &cache);
                if (!engine || engine->from != move.from || engine->to != move.to) {
                    report.blackMovesAreEngines = false;
                    report.strayBlackMove =
                        place(i, false, ofSide) + " " + moveText(move.from, move.to) +
                        " is not the engine's " +
                        (engine ? moveText(engine->from, engine->to) : std::string("(none)"));
                }
            }
        } else {
            ++whiteMoves;
        }
        board.move(move);
        countPlayed(move, white, report.scores.moveScore, report.scores.materialScore);
    }
    // Reached by games that were broken off too: legal says that every entry could be replayed,
    // while the result may still be unfinished.
    report.legal = true;
    report.result = resultOf(board);
    report.board = std::move(board);
    return report;
}

// The limit is tested on white's turn, so black still answers white's last move. The chooser's
// move is played without a legality test, and an empty move from either side ends the game early.
Journal playAgainstEngine(cgBoard board, const MoveChooser& white, int32_t whiteMoves,
                          const SearchDepths& depths) {
    Journal journal;
    std::unique_ptr<PositionCache> cache;
    int32_t made = 0;
    while (gameEndCode(board) < 2) {
        const bool whiteToMove = board.whiteTurnToMove();
        if (whiteToMove && made == whiteMoves) break;
        std::optional<cgMove> m = whiteToMove ? white(board) : enginesMove(board, false, depths, &cache);
        if (!m) break;
        cgMove move = *m;
        journal.move(move.from, move.to);
        board.move(move);
        if (whiteToMove) ++made;
    }
    return journal;
}

std::optional<Journal> findWonGame(const std::string& mode, int32_t seed, int32_t target,
                                   int tries) {
    std::string why;
    const std::optional<cgBoard> start = startOf(mode, seed, target, why);
    if (!start) return std::nullopt;
    cgBoard first = *start;
    const MoveList openings = first.findStrictLegalMoves(true);
    if (openings.empty()) return std::nullopt;
    for (int t = 0; t < tries; ++t) {
        // Tries go in pairs that share an opening: 0 and 1 play the first at depths 5 and 4, 6 and
        // 7 the fourth. The default 24 tries reach twelve openings, starting over when there are
        // fewer.
        const cgMove opening = openings[(t / 2) % openings.size()];
        const uint8_t depth = t % 2 == 0 ? 5 : 4;
        const SearchDepths white{depth, depth, static_cast<uint8_t>(depth + 1)};
        std::unique_ptr<PositionCache> cache;
        bool opened = false;
        const Journal j = playAgainstEngine(
            *start,
            [&](cgBoard& b) -> std::optional<cgMove> {
                // The flag belongs to one try, so the fixed opening is white's first move in each
                // game and the search chooses the rest.
                if (!opened) {
                    opened = true;
                    return opening;
                }
                return enginesMove(b, true, white, &cache);
            },
            120);
        // Black's moves have just come from enginesMove, so searching them again would only cost
        // time.
        const RefereeReport r = referee(mode, seed, target, j, {.checkEngine = false});
        if (r.legal && r.result == GameResult::whiteWon) return j;
    }
    return std::nullopt;
}

}  // namespace askew
