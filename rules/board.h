#pragma once
// The position: squares, side to move, history, and the bookkeeping that
// castling, en passant, evaluation and take-back need.

#include <array>
#include <bit>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "rules/move.h"
#include "rules/tables.h"

namespace askew {

class cgNotation;
class cgBoard;

// Empty when the squares can stand in a game: one king a side, no pawn on the first or
// last rank, and the side not to move not in check. Else what is wrong, naming the square.
std::string positionProblem(const cgBoard& board);

// What replaying a game record did: how many moves it applied, and why it stopped early.
struct ReplayResult {
    std::size_t applied = 0;
    bool complete = true;
    std::string problem;  // empty when complete
};

// Material plus table entry for every square and code, signed for white. A code's low four
// bits tell the thirteen codes apart (-6 is 10, -1 is 15), so the lookup needs no offset.
struct PieceSquareValues {
    int32_t v[64][16];
    PieceSquareValues();
    static const PieceSquareValues table;
};

// The order findLegalMoves lists moves in, over a list in generation order: highest weight
// first, equal weights the latest generated first. Walked lazily, so a search that stops after
// a few moves does not pay for ordering the rest.
class WeightOrder {
  public:
    explicit WeightOrder(const MoveList& list) {
        const MoveTemplates& templates = MoveTemplates::instance();
        head_.fill(End);
        for (int i = 0; i < list.size(); ++i) {
            const int rank = templates.weightRank(list[i].positionalVal);
            next_[i] = head_[rank];
            head_[rank] = static_cast<uint16_t>(i);
            ranks_ |= uint64_t{1} << rank;
        }
    }

    // Calls visit(index) in order until it returns false.
    template <class Visit>
    void walk(Visit visit) const {
        for (uint64_t ranks = ranks_; ranks != 0; ranks &= ranks - 1)
            for (uint16_t i = head_[std::countr_zero(ranks)]; i != End; i = next_[i])
                if (!visit(static_cast<int>(i))) return;
    }

  private:
    static constexpr uint16_t End = 0xFFFF;
    static_assert(MoveTemplates::MaxWeightRanks <= 64);
    std::array<uint16_t, MoveTemplates::MaxWeightRanks> head_;
    uint16_t next_[MoveList::Capacity];  // the next index of the same weight
    uint64_t ranks_ = 0;                 // the weight ranks present
};

class cgBoard {
  public:
    // The squares as sets, one bit per square with a8 the lowest: each code's squares by the
    // code's low four bits, the empty squares' under 0.
    struct SquareSets {
        uint64_t byCode[16] = {};
        uint64_t of(int8_t code) const { return byCode[code & 15]; }
        uint64_t occupied() const { return ~byCode[0]; }
        uint64_t white() const {
            return byCode[1] | byCode[2] | byCode[3] | byCode[4] | byCode[5] | byCode[6];
        }
        uint64_t black() const {
            return byCode[15] | byCode[14] | byCode[13] | byCode[12] | byCode[11] | byCode[10];
        }
    };

    static const std::array<int8_t, 64> defaultStartPosition;

    // The standard start.
    cgBoard();
    // Up to 64 piece codes in square order, a8 first; squares not given stay empty.
    explicit cgBoard(std::span<const int8_t> positions);

    std::array<int8_t, 64> startingBoardState{};
    // The piece code on each square, a8 first. Only the constructors, move and revert write
    // them, keeping the square sets the move generator reads in step.
    const std::array<int8_t, 64>& squares() const { return squares_; }
    std::vector<cgMove> moves;  // history, oldest first
    int32_t moveCount = 0;
    int32_t revertCount = 0;
    bool whiteHasCastled = false;
    bool blackHasCastled = false;
    uint8_t _enPassantSquare = 0;
    uint8_t _enPassantCapturesOn = 0;
    bool _whiteTurnToMove = true;
    uint8_t _whiteARookMoves = 0;
    uint8_t _whiteHRookMoves = 0;
    uint8_t _blackARookMoves = 0;
    uint8_t _blackHRookMoves = 0;
    uint8_t _whiteKingMoves = 0;
    uint8_t _blackKingMoves = 0;
    uint8_t remainingPieces = 32;
    int32_t seed = -1;
    int32_t targetForGeneration = -99;
    int32_t currentGameSpread = -99;
    int32_t currentGameProxToSpread = -99;

    bool whiteTurnToMove() const { return _whiteTurnToMove; }

    // Copies the position and its bookkeeping, not the history nor the generation fields.
    void copyTo(cgBoard& target) const;

    // Applies `m` without checking it; writes capturedType and queened into `m`.
    void move(cgMove& m);
    // Takes back the last move; returns the player's material score of what it had captured.
    // With an empty history it changes nothing and returns 0.
    int32_t revert();

    bool longCastlingRights(bool white) const;
    bool shortCastlingRights(bool white) const;

    int32_t getBoardKey() const;
    int32_t Evaluate() const;
    // Evaluate is the sum of this over the squares plus castlingTerms: a search can keep the
    // sum up to date from the squares a move changes.
    static int32_t pieceSquareValue(int square, int8_t code) {
        return PieceSquareValues::table.v[square][code & 15];
    }
    // The rights to castle and having castled, from the counters and flags alone.
    int32_t castlingTerms() const;
    // castlingTerms as they will be once `m` is played; the board is left as it was.
    int32_t castlingTermsAfter(const cgMove& m);
    // What will stand on m.to once `m` (not a pass) is played: the moving piece, or the queen
    // it becomes.
    int8_t landingPiece(const cgMove& m) const;

    // Moves of the piece on set.from, in template order.
    void removeIllegalMoves(const cgMoveSet& set, MoveList& out) const;
    MoveList removeIllegalMoves(const cgMoveSet& set) const;

    // Never empty: a side without moves gets the pass move.
    void findLegalMoves(bool asWhite, bool disregardCheckChecks, bool doAdvancedPinCheck,
                        MoveList& out);
    MoveList findLegalMoves(bool asWhite, bool disregardCheckChecks = false,
                            bool doAdvancedPinCheck = false);
    // findLegalMoves without the moves verifyLegality rejects; empty at mate or stalemate.
    void findStrictLegalMoves(bool asWhite, bool doAdvancedPinCheck, MoveList& out);
    MoveList findStrictLegalMoves(bool asWhite, bool doAdvancedPinCheck = false);

    // The same moves in generation order, for a search that walks them by WeightOrder; with
    // `strict`, less those verifyLegality rejects (so never the pass move).
    void findLegalMovesUnordered(bool asWhite, bool strict, MoveList& out);
    // Just the captures of that list (en passant included), in the same order. Every capture
    // outweighs every other move, so they are the list's first moves by WeightOrder: a search
    // that stops among them never builds the rest.
    void findLegalCapturesUnordered(bool asWhite, bool strict, MoveList& out);

    bool verifyLegality(const cgMove& testMove);
    bool isChecked(bool asWhite);

    const cgMoveSet& _findMoveSetFor(int8_t piece, int indexPosition) const {
        return templates_->get(piece, indexPosition);
    }
    // The full ray of a rook, bishop or queen template that holds `includesIndex`; empty if none.
    static std::vector<uint8_t> _getFullRayFor(const cgMoveSet& set, int includesIndex);
    // The squares from the origin up to (not including) `to`; 255 first when not the first ray.
    static std::vector<uint8_t> _getRayIn(const cgMoveSet& mset, int to);
    // Squares on which capturing or interposing ends the check given by `forMove`.
    std::vector<uint8_t> _getBlockAttackSquares(const cgMove& forMove) const;

    // Replays a record move by move, each resolved against the legal moves of the side to
    // move, so that castlings and en-passant captures come out whole. Stops at the first
    // move that is not legal and says so.
    ReplayResult LoadGame(cgNotation& notation);

  private:
    std::array<int8_t, 64> squares_{};
    void init(std::span<const int8_t> positions);
    // The rook and king counters a move changes, by the piece standing where it went (a
    // promoted pawn and a castling rook count nothing); `by` is +1 for a move, -1 back.
    void countMove(int8_t piece, int from, int by);
    // findLegalMoves before its ordering: its filters keep or drop each move by itself, so they
    // are applied to each piece's moves as they are listed, and only to the pieces a filter can
    // touch. With `strict`, also without the moves verifyLegality rejects, and no pass.
    template <bool CapturesOnly>
    void listMoves(bool asWhite, bool disregardCheckChecks, bool strict, MoveList& own);
    struct MoveFilter;
    // Which pawns of one colour can push once and twice, and the squares a pawn can capture on.
    struct PawnSteps {
        uint64_t once;
        uint64_t twice;
        uint64_t takeable;
    };
    template <bool CapturesOnly>
    cgMove* listIntoFullList(int sq, uint64_t occupied, uint64_t enemies, const PawnSteps& steps,
                             bool checked, const MoveFilter& filter, MoveList& own, cgMove* end,
                             int& listed) const;
    // Writes one square and its sets.
    void put(int square, int8_t code);
    // The square sets say what the squares say: the invariant every move and take-back keeps.
    bool setsMatchSquares() const;
    // verifyLegality's answer for a move on the squares as they stand.
    bool kingMoveSafe(const cgMove& testMove, const SquareSets& sets) const;
    // Does a piece of that side have a pseudo-legal move onto the occupied or empty square s
    // (a pawn's only by capture, and only when asked)? `occupied` holds every piece.
    static bool attacked(int s, bool byWhite, bool pawnCaptures, uint64_t occupied,
                         const SquareSets& sets);
    static bool sliderReaches(int s, bool byWhite, uint64_t occupied, const SquareSets& sets);
    static uint64_t jumpersOnto(int s, bool byWhite, bool pawnCaptures, const SquareSets& sets);
    // What capturing the piece on `to` weighs: taking a king is a check.
    int8_t captureWeight(int to) const { return captureWeightOf(squares_[to]); }
    // The pseudo-legal moves of the piece on `from` by the template of `type`, appended.
    void appendMoves(int8_t type, int from, MoveList& out) const;
    PawnSteps pawnSteps(bool white, uint64_t pawns, uint64_t occupied, uint64_t enemies) const;
    cgMove* appendPieceMoves(int8_t type, int from, uint64_t occupied, uint64_t enemies,
                             const PawnSteps& steps, cgMove* out) const;
    cgMove* appendPawnMoves(int8_t type, int from, const PawnSteps& steps, uint64_t enemies,
                            cgMove* out) const;
    cgMove* appendPawnCaptures(int8_t type, int from, uint64_t enemies, cgMove* out) const;
    cgMove* appendJumperMoves(int kind, int from, uint64_t occupied, uint64_t enemies,
                              cgMove* out) const;
    cgMove* appendSliderMoves(int kind, int from, uint64_t occupied, uint64_t enemies,
                              cgMove* out) const;
    // Only the captures of appendPieceMoves, in its order; writes at most eight.
    cgMove* appendCaptures(int8_t code, int from, uint64_t occupied, uint64_t enemies,
                           cgMove* out) const;
    // Held so the move generator skips the one-time-initialisation check on every lookup.
    const MoveTemplates* templates_ = &MoveTemplates::instance();
    SquareSets sets_;
};

}  // namespace askew
