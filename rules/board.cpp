/*
 * Keeps a chess position, plays and takes back moves on it, and scores it. squares_ holds a code
 * per square and sets_ the same facts as a bit set per code; setup, moves and take-backs change
 * both through put, so they stay in step. move notes in the cgMove what it captured and whether it
 * queened, then stores it; revert works from that record, so moves come back newest first.
 * Counters of king and rook moves, raised by one and lowered by the other, decide the castling
 * rights, which Evaluate adds to the piece values.
 */
#include "rules/board.h"

#include "rules/notation.h"

namespace askew {

// Index 0 is a8 and 63 is h1. White codes are positive and black negative: 1 pawn, 2 rook, 3
// knight, 4 bishop, 5 queen, 6 king; 0 is an empty square.
const std::array<int8_t, 64> cgBoard::defaultStartPosition = {
    -2, -3, -4, -5, -6, -4, -3, -2,  //
    -1, -1, -1, -1, -1, -1, -1, -1,  //
    0,  0,  0,  0,  0,  0,  0,  0,   //
    0,  0,  0,  0,  0,  0,  0,  0,   //
    0,  0,  0,  0,  0,  0,  0,  0,   //
    0,  0,  0,  0,  0,  0,  0,  0,   //
    1,  1,  1,  1,  1,  1,  1,  1,   //
    2,  3,  4,  5,  6,  4,  3,  2,
};

cgBoard::cgBoard() {
    init(defaultStartPosition);
}

cgBoard::cgBoard(std::span<const int8_t> positions) {
    init(positions);
}

// A span shorter than 64 leaves the remaining squares empty, and anything past 64 is ignored.
void cgBoard::init(std::span<const int8_t> positions) {
    const std::size_t n = positions.size() < 64 ? positions.size() : 64;
    for (std::size_t i = 0; i < 64; ++i) {
        put(static_cast<int>(i), i < n ? positions[i] : int8_t{0});
        startingBoardState[i] = squares_[i];
    }
    moves.reserve(256);
}

// The move list is not copied, nor are the generation target and proximity. A newly built target
// can therefore take back only moves made on it after the copy. A new field that affects play or
// scoring has to be added here by hand.
void cgBoard::copyTo(cgBoard& target) const {
    target.startingBoardState = startingBoardState;
    target.squares_ = squares_;
    target.sets_ = sets_;
    target.moveCount = moveCount;
    target.revertCount = revertCount;
    target.whiteHasCastled = whiteHasCastled;
    target.blackHasCastled = blackHasCastled;
    target._enPassantSquare = _enPassantSquare;
    target._enPassantCapturesOn = _enPassantCapturesOn;
    target._whiteTurnToMove = _whiteTurnToMove;
    target._whiteARookMoves = _whiteARookMoves;
    target._whiteHRookMoves = _whiteHRookMoves;
    target._blackARookMoves = _blackARookMoves;
    target._blackHRookMoves = _blackHRookMoves;
    target._whiteKingMoves = _whiteKingMoves;
    target._blackKingMoves = _blackKingMoves;
    target.remainingPieces = remainingPieces;
}

void cgBoard::move(cgMove& m) {
    ++moveCount;
    // A pass is only recorded: no piece moves and the turn flag stays as it is. revert removes it
    // without touching the turn either.
    if (m.to == NoSquare) {
        moves.push_back(m);
        return;
    }
    // Read before put overwrites the destination. The move is the caller's object, so the caller
    // sees the capture as well.
    m.capturedType = squares_[m.to];
    if (m.capturedType != 0) --remainingPieces;

    put(m.to, squares_[m.from]);
    put(m.from, 0);

    // Promotion is always to a queen.
    if (m.to <= 7 && squares_[m.to] == 1) {
        put(m.to, 5);
        m.queened = true;
    } else if (m.to >= 56 && squares_[m.to] == -1) {
        put(m.to, -5);
        m.queened = true;
    }

    if (m.isCastling()) {
        put(m.secondTo, squares_[m.secondFrom]);
        put(m.secondFrom, 0);
        (_whiteTurnToMove ? whiteHasCastled : blackHasCastled) = true;
    } else if (m.isEnPassant()) {
        // The destination was empty, so the capture test above counted nothing; the pawn taken
        // stands on attackingSquare and is recorded and counted here.
        m.capturedType = squares_[m.attackingSquare];
        put(m.attackingSquare, 0);
        --remainingPieces;
    }

    // Uses the piece as it landed; a new queen has no counter. The rook's part in castling is not
    // counted, since the king's own count already ends both rights.
    countMove(squares_[m.to], m.from, +1);
    _whiteTurnToMove = !_whiteTurnToMove;
    moves.push_back(m);
    ASKEW_ASSERT(setsMatchSquares(), "a move keeps the square sets in step");
}

// `code & 15` turns a signed code into an index: 1 to 6 for white, 15 down to 10 for black (-1
// gives 15, -6 gives 10), and 0 for the set of empty squares. The old bit is found through
// squares_, so squares_ must be written last.
void cgBoard::put(int square, int8_t code) {
    const uint64_t bit = uint64_t{1} << square;
    sets_.byCode[squares_[square] & 15] &= ~bit;
    sets_.byCode[code & 15] |= bit;
    squares_[square] = code;
}

bool cgBoard::setsMatchSquares() const {
    SquareSets rebuilt;
    for (int s = 0; s < 64; ++s) rebuilt.byCode[squares_[s] & 15] |= uint64_t{1} << s;
    return std::equal(std::begin(rebuilt.byCode), std::end(rebuilt.byCode),
                      std::begin(sets_.byCode));
}

// A rook counts only when it leaves a corner: 63 is h1, 56 a1, 7 h8 and 0 a8. Taking back passes
// the same origin with -1, so each counter returns to its earlier value.
void cgBoard::countMove(int8_t piece, int from, int by) {
    const auto step = static_cast<uint8_t>(by);  // -1 wraps, as the counters do
    switch (piece) {
        case 2:
            if (from == 63) _whiteHRookMoves = static_cast<uint8_t>(_whiteHRookMoves + step);
            if (from == 56) _whiteARookMoves = static_cast<uint8_t>(_whiteARookMoves + step);
            break;
        case -2:
            if (from == 7) _blackHRookMoves = static_cast<uint8_t>(_blackHRookMoves + step);
            if (from == 0) _blackARookMoves = static_cast<uint8_t>(_blackARookMoves + step);
            break;
        case 6:
            _whiteKingMoves = static_cast<uint8_t>(_whiteKingMoves + step);
            break;
        case -6:
            _blackKingMoves = static_cast<uint8_t>(_blackKingMoves + step);
            break;
        default:
            break;
    }
}

// Reads the origin square, so it must be asked before the move is played.
int8_t cgBoard::landingPiece(const cgMove& m) const {
    const int8_t piece = squares_[m.from];
    if (piece == 1 && m.to <= 7) return 5;
    if (piece == -1 && m.to >= 56) return -5;
    return piece;
}

// Gives the castling part of the score after a move without moving any piece. Only one counter and
// the castled flag change, and both are restored before returning. If `move` ever treats castling
// state differently, this has to follow.
int32_t cgBoard::castlingTermsAfter(const cgMove& m) {
    if (m.isPass()) return castlingTerms();
    // Count the move as `move` would, read the terms, and count it back.
    const int8_t landed = landingPiece(m);
    bool& castled = _whiteTurnToMove ? whiteHasCastled : blackHasCastled;
    const bool wasCastled = castled;
    countMove(landed, m.from, +1);
    castled = castled || m.isCastling();
    const int32_t terms = castlingTerms();
    countMove(landed, m.from, -1);
    castled = wasCastled;
    return terms;
}

namespace {

// The player (white) scores only black material.
int32_t capturedScore(int8_t code) {
    switch (code) {
        case -1:
            return 1;
        case -3:
        case -4:
            return 3;
        case -2:
            return 5;
        case -5:
            return 9;
        default:
            return 0;
    }
}

}  // namespace

int32_t cgBoard::revert() {
    if (moves.empty()) return 0;  // nothing to take back; the caller checks first
    const cgMove m = moves.back();

    int32_t value = 0;
    if (m.capturedType != 0) {
        ++remainingPieces;
        // For the caller's use only. An en-passant pawn gives 1 here but 0 in the referee's
        // materialAddedBy, so the two values are not interchangeable.
        value = capturedScore(m.capturedType);
    }
    ++revertCount;
    if (m.to == NoSquare) {
        moves.pop_back();
        return 0;
    }

    // The piece goes home first; restoring the captured piece to the destination before that would
    // overwrite it.
    put(m.from, squares_[m.to]);
    if (m.isEnPassant()) {
        // The pawn returns to the square it was taken from, and the destination becomes empty
        // again.
        put(m.attackingSquare, m.capturedType);
        put(m.to, 0);
    } else {
        put(m.to, m.capturedType);
    }
    // The piece just put back is a queen, so it becomes a pawn again. The origin tells the colour:
    // white promotes from squares 8 to 15 and black from 48 to 55, on either side of 30.
    if (m.queened) put(m.from, m.from <= 30 ? 1 : -1);

    countMove(squares_[m.from], m.from, -1);

    // The turn has not been flipped back yet, so the side that castled is the one not to move.
    if (m.isCastling()) {
        put(m.secondFrom, squares_[m.secondTo]);
        put(m.secondTo, 0);
        (_whiteTurnToMove ? blackHasCastled : whiteHasCastled) = false;
    }
    moves.pop_back();
    _whiteTurnToMove = !_whiteTurnToMove;
    ASKEW_ASSERT(setsMatchSquares(), "a take-back keeps the square sets in step");
    return value;
}

// Rights depend on the counters and the castled flag alone. They do not look at the squares, so
// they say nothing about a free path or a rook still in its corner.
bool cgBoard::longCastlingRights(bool white) const {
    return white ? (_whiteKingMoves == 0 && _whiteARookMoves == 0 && !whiteHasCastled)
                 : (_blackKingMoves == 0 && _blackARookMoves == 0 && !blackHasCastled);
}

bool cgBoard::shortCastlingRights(bool white) const {
    return white ? (_whiteKingMoves == 0 && _whiteHRookMoves == 0 && !whiteHasCastled)
                 : (_blackKingMoves == 0 && _blackHRookMoves == 0 && !blackHasCastled);
}

// Only the squares go into the key: positions that differ just in side to move, castling rights or
// en passant get the same one.
int32_t cgBoard::getBoardKey() const {
    // FNV-1a over the codes, then a final mix; signed 32-bit arithmetic with wrap-around.
    uint32_t h = 2166136261u;
    for (int8_t code : squares_) {
        h ^= static_cast<uint32_t>(static_cast<int32_t>(code));
        h *= 16777619u;
    }
    // Shifts with the sign, as signed arithmetic does: 0x80000000 by 7 gives 0xFF000000, where an
    // unsigned shift would give 0x01000000 and so a different key.
    auto sar = [](uint32_t v, int n) {
        return static_cast<uint32_t>(static_cast<int32_t>(v) >> n);
    };
    h += h << 13;
    h ^= sar(h, 7);
    h += h << 3;
    h ^= sar(h, 17);
    h += h << 5;
    return static_cast<int32_t>(h);
}

PieceSquareValues::PieceSquareValues() : v{} {
    using V = cgValueModifiers;
    for (int sq = 0; sq < 64; ++sq) {
        const int32_t white[7] = {0,
                                  V::Value_Pawn + V::Positions_Pawn[sq],
                                  V::Value_Rook + V::Positions_Rook[sq],
                                  V::Value_Knight + V::Positions_Knight[sq],
                                  V::Value_Bishop + V::Positions_Bishop[sq],
                                  V::Value_Queen,
                                  V::Value_King};
        // Black's slots use the same `& 15` index as put, and hold white's value negated. Slot 0
        // stays zero, so an empty square adds nothing to a sum.
        for (int k = 1; k <= 6; ++k) {
            v[sq][k & 15] = white[k];
            v[sq][-k & 15] = -white[k];
        }
    }
}

const PieceSquareValues PieceSquareValues::table;

// Positive favours white. The sum is the same for either side to move.
int32_t cgBoard::Evaluate() const {
    // Four sums, so the additions do not wait on one another.
    int32_t a = 0, b = 0, c = 0, d = 0;
    for (int sq = 0; sq < 64; sq += 4) {
        a += pieceSquareValue(sq, squares_[sq]);
        b += pieceSquareValue(sq + 1, squares_[sq + 1]);
        c += pieceSquareValue(sq + 2, squares_[sq + 2]);
        d += pieceSquareValue(sq + 3, squares_[sq + 3]);
    }
    return a + b + c + d + castlingTerms();
}

// The castled flag ends both rights, so a side earns either the terms for its rights or the one
// for having castled, not both together.
int32_t cgBoard::castlingTerms() const {
    int32_t score = 0;
    using V = cgValueModifiers;
    if (longCastlingRights(true)) score += V::Value_CastlingLongRights;
    if (longCastlingRights(false)) score -= V::Value_CastlingLongRights;
    if (shortCastlingRights(true)) score += V::Value_CastlingShortRights;
    if (shortCastlingRights(false)) score -= V::Value_CastlingShortRights;
    if (blackHasCastled) score -= V::Value_Castle;
    if (whiteHasCastled) score += V::Value_Castle;
    return score;
}

// Returns the first problem found, or an empty string. Pawns are tested during the scan, so a
// misplaced pawn is reported before a wrong number of kings.
std::string positionProblem(const cgBoard& board) {
    int kings[2] = {0, 0};  // white, black
    for (int sq = 0; sq < 64; ++sq) {
        const int8_t code = board.squares()[static_cast<std::size_t>(sq)];
        if (code == King || code == -King) ++kings[code > 0 ? 0 : 1];
        // Armies stand on their two home ranks, so a pawn may start on its own first rank;
        // only the rank it promotes on is out of reach.
        if ((code == Pawn && sq < 8) || (code == -Pawn && sq >= 56))
            return std::string(code > 0 ? "a white" : "a black") + " pawn stands on " +
                   cgGlobal::SquareNames[sq] + ", its promotion rank";
    }
    for (int side = 0; side < 2; ++side) {
        const char* name = side == 0 ? "white" : "black";
        if (kings[side] != 1)
            return std::string(name) + " has " + std::to_string(kings[side]) + " kings, not one";
    }
    cgBoard copy = board;
    // The side to move may stand in check, but the other side may not: its last move would have
    // left its own king open to capture.
    const bool waiting = !board.whiteTurnToMove();  // the side that just moved
    if (copy.isChecked(waiting))
        return std::string(waiting ? "white" : "black") + "'s king is in check with " +
               (waiting ? "black" : "white") + " to move";
    return {};
}

}  // namespace askew
