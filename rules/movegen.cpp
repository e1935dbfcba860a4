// Legal moves and check: a fast, approximate generator with optional exact king checks.

#include <algorithm>
#include <bit>
#include <cstring>

#include "rules/board.h"

namespace askew {

namespace {

constexpr bool isWhite(int8_t code) {
    return code > 0;
}
constexpr bool opposite(int8_t a, int8_t b) {
    return (a > 0 && b < 0) || (a < 0 && b > 0);
}
constexpr bool isSlider(int8_t code) {
    const int k = kindOf(code);
    return k == Rook || k == Bishop || k == Queen;
}
constexpr uint64_t bit(int sq) {
    return uint64_t{1} << sq;
}

// Bounds [start, end) of the ray holding template entry `at`, between -1 markers.
struct Ray {
    int start;
    int end;
};

Ray rayAround(const cgMoveSet& set, int at) {
    int start = at;
    while (start > 0 && set.moves[start - 1] != -1) --start;
    int end = at;
    const int n = static_cast<int>(set.moves.size());
    while (end < n && set.moves[end] != -1) ++end;
    return {start, end};
}

int findEntry(const cgMoveSet& set, int square) {
    const auto it = std::find(set.moves.begin(), set.moves.end(), static_cast<int8_t>(square));
    return it == set.moves.end() ? -1 : static_cast<int>(it - set.moves.begin());
}

// Ascending by weight, stable, then reversed: highest weight first and equal weights in
// reverse generation order, the same on every platform.
void sortByWeight(MoveList& list) {
    if (list.size() < 2) return;
    const WeightOrder order(list);
    MoveList sorted;
    order.walk([&](int i) {
        sorted.push_back(list[i]);
        return true;
    });
    list = sorted;
}

}  // namespace

// Eight squares at a time: the top bit of each byte of `x` is set where the code is not 0.
uint64_t cgBoard::sideMask(bool white) const {
    constexpr uint64_t high = 0x8080808080808080ull;
    uint64_t mask = 0;
    for (int row = 0; row < 8; ++row) {
        uint64_t x;
        std::memcpy(&x, squares.data() + 8 * row, 8);
        const uint64_t occupied = (((x & ~high) + ~high) | x) & high;
        const uint64_t side = white ? occupied & ~x : x & high;  // black codes are negative
        // Gathers the eight top bits into the top byte, square order kept.
        const uint64_t bits = ((side >> 7) * 0x0102040810204080ull) >> 56;
        mask |= bits << (8 * row);
    }
    return mask;
}

// One walk per kind of template, each giving exactly what the general rule gives: sliders stop
// at the first occupied square (taking it when it is an enemy), knights and kings take every
// square without a friendly piece, pawns push onto empty squares only and capture diagonally
// onto enemies or the en-passant square. Writes at most set.count moves from `out`.
cgMove* cgBoard::appendMoves(const PackedMoveSet& set, int kind, int from, cgMove* out) const {
    const bool white = squares[from] > 0;
    const PackedMoveSet::Entry* e = templates_->entries(set);
    const int n = set.count;
    const auto origin = static_cast<uint8_t>(from);
    // Every square looked at is written out; the write position moves on only for a move.
    // That leaves the branches to the loops, where a random board cannot mislead them.
    auto emit = [&](const PackedMoveSet::Entry& entry, int8_t code) {
        const bool enemy = white ? code < 0 : code > 0;
        const int8_t captureWeight = kindOf(code) == King
                                         ? cgValueModifiers::AlphaBeta_Weight_Check
                                         : cgValueModifiers::AlphaBeta_Weight_Capture;
        writeSimpleMove(out, origin, entry.to, code == 0 ? entry.weight : captureWeight);
        out += code == 0 || enemy;
    };
    switch (kind) {
        case Knight:
        case King:
            for (int i = 0; i < n; ++i) emit(e[i], squares[e[i].to]);
            return out;
        case Pawn: {
            // Pushes first; any piece in front blocks the double step too.
            for (int i = 0; i < set.pushes && squares[e[i].to] == 0; ++i)
                writeSimpleMove(out++, origin, e[i].to, e[i].weight);
            for (int i = set.pushes; i < n; ++i) {
                const uint8_t t = e[i].to;
                const int8_t code = squares[t];
                if (code == 0) {
                    if (t == _enPassantSquare)
                        *out++ = cgEnPassantMove(origin, t,
                                                 cgValueModifiers::AlphaBeta_Weight_Capture,
                                                 _enPassantCapturesOn);
                } else {
                    emit(e[i], code);  // a capture, or nothing onto a friend
                }
            }
            return out;
        }
        default:
            for (int i = 0; i < n;) {
                const int8_t code = squares[e[i].to];
                emit(e[i], code);
                i = code == 0 ? i + 1 : e[i].nextRay;  // the blocker hides the rest of the ray
            }
            return out;
    }
}

void cgBoard::appendMoves(int8_t type, int from, MoveList& out) const {
    const PackedMoveSet& set = templates_->packed(type, from);
    if (out.room() >= set.count) {
        out.grewTo(appendMoves(set, kindOf(type), from, out.tail()));
        return;
    }
    cgMove spill[64];  // a nearly full list keeps what fits
    const cgMove* end = appendMoves(set, kindOf(type), from, spill);
    for (const cgMove* m = spill; m != end; ++m) out.push_back(*m);
}

void cgBoard::removeIllegalMoves(const cgMoveSet& set, MoveList& out) const {
    appendMoves(set.type, set.from, out);
}

MoveList cgBoard::removeIllegalMoves(const cgMoveSet& set) const {
    MoveList out;
    removeIllegalMoves(set, out);
    return out;
}

namespace {

// The eight lines out of every square, in the queen's template order (-9, -8, -7, -1, 1, 7, 8,
// 9), nearest square first.
struct Lines {
    uint8_t square[64][8][7];
    uint8_t length[64][8];
    Lines() : square{}, length{} {
        static constexpr int df[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
        static constexpr int dr[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
        for (int s = 0; s < 64; ++s)
            for (int d = 0; d < 8; ++d) {
                int f = fileOf(s) + df[d], r = rowOf(s) + dr[d], n = 0;
                for (; f >= 0 && f < 8 && r >= 0 && r < 8; f += df[d], r += dr[d])
                    square[s][d][n++] = static_cast<uint8_t>(8 * r + f);
                length[s][d] = static_cast<uint8_t>(n);
            }
    }
};
const Lines kLines;

constexpr bool isDiagonal(int direction) {
    return direction == 0 || direction == 2 || direction == 5 || direction == 7;
}

// A slider of this code moves along this line.
constexpr bool slidesAlong(int8_t code, int direction) {
    const int k = kindOf(code);
    return k == Queen || (k == Rook && !isDiagonal(direction)) ||
           (k == Bishop && isDiagonal(direction));
}

}  // namespace

// The opponent's pseudo-legal moves are the picture of attacked squares: checks, pins,
// castling squares and the squares the king may not step on. Rather than listing them, each
// question is asked backwards from the square concerned, which gives the same answers: a
// slider reaches a square when nothing stands between, knights and kings jump, pawns push onto
// empty squares and capture onto our pieces.
void cgBoard::findLegalMoves(bool asWhite, bool disregardCheckChecks, bool /*doAdvancedPinCheck*/,
                             MoveList& out) {
    listMoves(asWhite, disregardCheckChecks, out);
    sortByWeight(out);
}

void cgBoard::findLegalMovesUnordered(bool asWhite, MoveList& out) {
    listMoves(asWhite, false, out);
}

void cgBoard::findStrictLegalMovesUnordered(bool asWhite, MoveList& out) {
    listMoves(asWhite, false, out);
    out.keepIf([&](const cgMove& m) { return verifyLegality(m); });
}

// Calls found(from, between) for every piece of that side with a pseudo-legal move onto the
// occupied or empty square `s` (a pawn's only by capture, and only when asked), `between`
// holding the squares between a sliding piece and s. Stops, returning false, as soon as
// found returns false.
template <class Found>
bool cgBoard::forEachAttacker(int s, bool byWhite, bool pawnCaptures, Found found) const {
    auto theirs = [byWhite](int8_t code) { return byWhite ? code > 0 : code < 0; };
    for (int d = 0; d < 8; ++d) {
        const uint8_t* line = kLines.square[s][d];
        uint64_t between = 0;
        for (int k = 0; k < kLines.length[s][d]; ++k) {
            const int8_t code = squares[line[k]];
            if (code == 0) {
                between |= bit(line[k]);
                continue;
            }
            if (theirs(code) && slidesAlong(code, d) && !found(line[k], between)) return false;
            break;
        }
    }
    const int8_t knight = byWhite ? 3 : -3;
    const int8_t king = byWhite ? 6 : -6;
    for (int8_t t : _findMoveSetFor(Knight, s).moves)
        if (squares[t] == knight && !found(t, 0)) return false;
    for (int8_t t : _findMoveSetFor(King, s).moves)
        if (squares[t] == king && !found(t, 0)) return false;
    if (!pawnCaptures) return true;
    // Their pawns capture towards s: diagonally behind it as they see it.
    const int8_t pawn = byWhite ? 1 : -1;
    for (int step : {byWhite ? 7 : -7, byWhite ? 9 : -9}) {
        const int p = s + step;
        if (p < 0 || p > 63 || squares[p] != pawn) continue;
        const cgMoveSet& set = _findMoveSetFor(pawn, p);
        const auto marker = std::find(set.moves.begin(), set.moves.end(), int8_t{-2});
        if (std::find(marker, set.moves.end(), static_cast<int8_t>(s)) != set.moves.end() &&
            !found(p, 0))
            return false;
    }
    return true;
}

void cgBoard::listMoves(bool asWhite, bool disregardCheckChecks, MoveList& own) {
    // En passant is derived from the last move of the history alone.
    _enPassantSquare = NoSquare;
    _enPassantCapturesOn = NoSquare;
    if (!moves.empty()) {
        const cgMove& last = moves.back();
        if (!last.isPass() && kindOf(squares[last.to]) == Pawn &&
            (last.from - last.to == 16 || last.to - last.from == 16)) {
            _enPassantSquare = static_cast<uint8_t>(last.to <= 31 ? last.from + 8 : last.from - 8);
            _enPassantCapturesOn = last.to;
        }
    }

    const int8_t ownKing = asWhite ? 6 : -6;
    const int8_t theirPawn = asWhite ? -1 : 1;
    auto theirs = [asWhite](int8_t code) { return asWhite ? code < 0 : code > 0; };

    own.clear();
    uint8_t kings[64];
    int kingCount = 0;
    for (uint64_t pieces = sideMask(asWhite); pieces != 0; pieces &= pieces - 1) {
        const int sq = std::countr_zero(pieces);
        const int8_t code = squares[sq];
        if (code == ownKing) kings[kingCount++] = static_cast<uint8_t>(sq);
        appendMoves(code, sq, own);
    }

    // Does an opponent piece other than a pawn have a move onto square s?
    auto reachedByPiece = [&](int s) {
        return !forEachAttacker(s, !asWhite, false, [](int, uint64_t) { return false; });
    };
    // The same for an empty square, pawn pushes included.
    auto reachedEmpty = [&](int s) {
        const int behind = s + (asWhite ? -8 : 8);  // where their pawn stands to push onto s
        return (behind >= 0 && behind < 64 && squares[behind] == theirPawn) || reachedByPiece(s);
    };

    // Checks: opponent moves that land on our king.
    int checkers = 0;
    uint8_t checkerFrom = 0;
    uint64_t checkerLine = 0;  // squares between a sliding checker and the king
    for (int n = 0; n < kingCount; ++n) {
        forEachAttacker(kings[n], !asWhite, true, [&](int from, uint64_t between) {
            ++checkers;
            checkerFrom = static_cast<uint8_t>(from);
            checkerLine = between;
            return true;
        });
    }

    // Pins: our piece is the only one between an opponent slider and our king. Such a piece
    // keeps only the moves along the line and the capture of the pinner.
    if (!disregardCheckChecks) {
        for (int n = 0; n < kingCount; ++n) {
            const int king = kings[n];
            for (int d = 0; d < 8; ++d) {
                const uint8_t* line = kLines.square[king][d];
                const int length = kLines.length[king][d];
                int k = 0;
                while (k < length && squares[line[k]] == 0) ++k;
                if (k == length) continue;
                const int8_t first = squares[line[k]];
                if (theirs(first) || kindOf(first) == King) continue;
                int j = k + 1;
                while (j < length && squares[line[j]] == 0) ++j;
                if (j == length || !theirs(squares[line[j]]) || !slidesAlong(squares[line[j]], d))
                    continue;
                uint64_t cut = 0;
                for (int i = 0; i < j; ++i) cut |= bit(line[i]);
                const uint8_t pinner = line[j];
                own.keepIf([&](const cgMove& m) {
                    return !(cut & bit(m.from)) || (cut & bit(m.to)) || m.to == pinner;
                });
            }
        }
    }

    // Castling candidates from the counters and the board; the kings start on e1 and e8.
    const int8_t rook = asWhite ? 2 : -2;
    const int base = asWhite ? 56 : 0;
    const bool neverCastled = asWhite ? !whiteHasCastled : !blackHasCastled;
    const bool kingHome = (asWhite ? _whiteKingMoves : _blackKingMoves) == 0;
    bool longOk = checkers == 0 && kingHome && neverCastled &&
                  (asWhite ? _whiteARookMoves : _blackARookMoves) == 0 && squares[base] == rook &&
                  squares[base + 1] == 0 && squares[base + 2] == 0 && squares[base + 3] == 0;
    bool shortOk = checkers == 0 && kingHome && neverCastled &&
                   (asWhite ? _whiteHRookMoves : _blackHRookMoves) == 0 &&
                   squares[base + 7] == rook && squares[base + 5] == 0 && squares[base + 6] == 0;
    longOk = longOk && !reachedEmpty(base + 2) && !reachedEmpty(base + 3);
    shortOk = shortOk && !reachedEmpty(base + 5) && !reachedEmpty(base + 6);
    if (longOk)
        own.push_back(cgCastlingMove(static_cast<uint8_t>(base + 4), static_cast<uint8_t>(base + 2),
                                     cgValueModifiers::AlphaBeta_Weight_LongCastle,
                                     static_cast<uint8_t>(base), static_cast<uint8_t>(base + 3)));
    if (shortOk)
        own.push_back(cgCastlingMove(static_cast<uint8_t>(base + 4), static_cast<uint8_t>(base + 6),
                                     cgValueModifiers::AlphaBeta_Weight_ShortCastle,
                                     static_cast<uint8_t>(base + 7),
                                     static_cast<uint8_t>(base + 5)));

    // The king may not step where an opponent piece (not a pawn) could move; only empty
    // squares can be such places, since opponent moves never land on their own pieces.
    if (!disregardCheckChecks) {
        own.keepIf([&](const cgMove& m) {
            return squares[m.from] != ownKing || squares[m.to] != 0 || !reachedByPiece(m.to);
        });
    }
    if (own.empty()) own.push_back(passMove());

    if (checkers > 0 && !disregardCheckChecks) {
        // One checker: capture it or step between; two or more: only the king may move.
        const uint64_t permitted = checkers == 1 ? bit(checkerFrom) | checkerLine : 0;
        own.keepIf([&](const cgMove& m) {
            return m.isPass() || (permitted & bit(m.to)) || squares[m.from] == ownKing;
        });
        if (own.empty()) own.push_back(passMove());
    }
}

MoveList cgBoard::findLegalMoves(bool asWhite, bool disregardCheckChecks, bool doAdvancedPinCheck) {
    MoveList out;
    findLegalMoves(asWhite, disregardCheckChecks, doAdvancedPinCheck, out);
    return out;
}

void cgBoard::findStrictLegalMoves(bool asWhite, bool /*doAdvancedPinCheck*/, MoveList& out) {
    findLegalMoves(asWhite, false, false, out);
    out.keepIf([&](const cgMove& m) { return verifyLegality(m); });
}

MoveList cgBoard::findStrictLegalMoves(bool asWhite, bool doAdvancedPinCheck) {
    MoveList out;
    findStrictLegalMoves(asWhite, doAdvancedPinCheck, out);
    return out;
}

bool cgBoard::verifyLegality(const cgMove& testMove) {
    if (testMove.isPass()) return false;
    if (kindOf(squares[testMove.from]) != King) return true;
    cgMove m = testMove;
    move(m);
    // Does any reply land on the king's new square? Only a capture can, so only a piece of
    // the replying side, by a capture onto an enemy: castling, en passant and pushes never end
    // on an occupied square, and the check filters are off for this question.
    const bool repliesWhite = _whiteTurnToMove;
    const bool enemyKing = (squares[testMove.to] > 0) != repliesWhite;
    const bool attacked =
        enemyKing &&
        !forEachAttacker(testMove.to, repliesWhite, true, [](int, uint64_t) { return false; });
    revert();
    return !attacked;
}

bool cgBoard::isChecked(bool asWhite) {
    MoveList replies;
    findLegalMoves(!asWhite, false, false, replies);
    return std::any_of(replies.begin(), replies.end(), [&](const cgMove& m) {
        return !m.isPass() && kindOf(squares[m.to]) == King;
    });
}

std::vector<uint8_t> cgBoard::_getFullRayFor(const cgMoveSet& set, int includesIndex) {
    std::vector<uint8_t> out;
    if (!isSlider(set.type)) return out;
    const int at = findEntry(set, includesIndex);
    if (at < 0) return out;
    const Ray ray = rayAround(set, at);
    for (int i = ray.start; i < ray.end; ++i) out.push_back(static_cast<uint8_t>(set.moves[i]));
    return out;
}

std::vector<uint8_t> cgBoard::_getRayIn(const cgMoveSet& mset, int to) {
    std::vector<uint8_t> out;
    const int at = findEntry(mset, to);
    if (at < 0) return out;
    // A ray after the first begins with its leading marker, which reads as 255.
    const int start = rayAround(mset, at).start;
    for (int i = start > 0 ? start - 1 : 0; i < at; ++i)
        out.push_back(static_cast<uint8_t>(mset.moves[i]));
    return out;
}

std::vector<uint8_t> cgBoard::_getBlockAttackSquares(const cgMove& forMove) const {
    std::vector<uint8_t> out{forMove.from};
    const int8_t code = squares[forMove.from];
    if (isSlider(code)) {
        const std::vector<uint8_t> between =
            _getRayIn(_findMoveSetFor(code, forMove.from), forMove.to);
        out.insert(out.end(), between.begin(), between.end());
    }
    return out;
}

}  // namespace askew
