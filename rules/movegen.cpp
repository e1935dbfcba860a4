// Legal moves and check: a fast, approximate generator with optional exact king checks.

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "rules/board.h"

namespace askew {

namespace {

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

// Room for the moves of one piece, left uninitialised: no piece has more than 27 moves, and a
// generator may write two entries past the moves it keeps.
struct PieceMoves {
    PieceMoves() {}
    union {
        cgMove moves[64];
    };
};

// Ascending by weight, stable, then reversed: highest weight first and equal weights in
// reverse generation order, the same on every platform. The order WeightOrder walks, placed by
// counting: each weight rank gets its run of places, the earliest generated move its last.

// For lists of any length, with 16-bit counters.
void orderLongList(const MoveTemplates& templates, const MoveList& generated, MoveList& out) {
    const int n = generated.size();
    uint8_t rank[MoveList::Capacity];
    std::array<uint16_t, MoveTemplates::MaxWeightRanks> place{};
    for (int i = 0; i < n; ++i) {
        rank[i] = templates.weightRank(generated[i].positionalVal);
        ++place[rank[i]];
    }
    uint16_t start = 0;
    for (int r = 0; r < templates.weightRanks(); ++r) {
        start = static_cast<uint16_t>(start + place[r]);
        place[r] = start;  // one past the run of rank r, filled backwards
    }
    out.clear();
    out.grewTo(out.begin() + n);
    for (int i = 0; i < n; ++i) out[--place[rank[i]]] = generated[i];
}

// Up to 255 moves, nearly every list: byte counters, summed eight at a time by one multiply.
// Each move's rank and its count so far are kept as a 16-bit key, four to a word, so that
// placing a move waits on nothing written for an earlier one: a counter counted down while
// placing made every move of a weight wait for the one before.
void orderByWeight(const MoveTemplates& templates, const MoveList& generated, MoveList& out) {
    const int n = generated.size();
    if (n > 255) return orderLongList(templates, generated, out);
    static_assert(MoveTemplates::MaxWeightRanks == 64);
    alignas(8) uint8_t count[64] = {};
    alignas(8) uint8_t upTo[64];  // the moves of this rank and the ones before
    uint64_t keys[64];
    const cgMove* in = generated.begin();
    auto key = [&](int i) -> uint64_t {
        const unsigned r = templates.weightRank(in[i].positionalVal);
        return r | unsigned{++count[r]} << 8;
    };
    const int groups = n >> 2;
    for (int q = 0; q < groups; ++q) {
        const uint64_t k0 = key(4 * q), k1 = key(4 * q + 1), k2 = key(4 * q + 2),
                       k3 = key(4 * q + 3);
        keys[q] = k0 | k1 << 16 | k2 << 32 | k3 << 48;
    }
    keys[groups] = 0;
    for (int i = 4 * groups; i < n; ++i) keys[groups] |= key(i) << (16 * (i & 3));

    const int words = (std::max(templates.weightRanks(), 1) + 7) / 8;
    if constexpr (std::endian::native == std::endian::little) {
        constexpr uint64_t Ones = 0x0101010101010101;
        uint64_t before = 0;
        for (int w = 0; w < words; ++w) {
            uint64_t eight;
            std::memcpy(&eight, count + 8 * w, 8);
            const uint64_t sums = eight * Ones;  // byte b: the ranks 8w to 8w + b, never past 255
            const uint64_t total = sums + before * Ones;
            std::memcpy(upTo + 8 * w, &total, 8);
            before += sums >> 56;
        }
    } else {
        unsigned sum = 0;
        for (int r = 0; r < 8 * words; ++r) upTo[r] = static_cast<uint8_t>(sum += count[r]);
    }

    out.clear();
    out.grewTo(out.begin() + n);
    cgMove* const o = out.begin();
    auto place = [&](uint64_t k, int i) { o[upTo[k & 63] - ((k >> 8) & 255)] = in[i]; };
    for (int q = 0; q < groups; ++q) {
        const uint64_t word = keys[q];
        place(word, 4 * q);
        place(word >> 16, 4 * q + 1);
        place(word >> 32, 4 * q + 2);
        place(word >> 48, 4 * q + 3);
    }
    for (int i = 4 * groups; i < n; ++i) place(keys[groups] >> (16 * (i & 3)), i);
}

}  // namespace

namespace {

// The eight lines out of every square, in the queen's template order (-9, -8, -7, -1, 1, 7, 8,
// 9), nearest square first.
struct Lines {
    uint8_t square[64][8][7];
    uint8_t length[64][8];
    uint8_t apart[64][64];      // king steps between two squares
    uint8_t direction[64][64];  // the line from the first square to the second; 8 for none
    Lines() : square{}, length{}, apart{}, direction{} {
        for (auto& row : direction) std::fill(std::begin(row), std::end(row), uint8_t{8});
        static constexpr int df[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
        static constexpr int dr[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
        for (int s = 0; s < 64; ++s)
            for (int d = 0; d < 8; ++d) {
                int f = fileOf(s) + df[d], r = rowOf(s) + dr[d], n = 0;
                for (; f >= 0 && f < 8 && r >= 0 && r < 8; f += df[d], r += dr[d]) {
                    direction[s][8 * r + f] = static_cast<uint8_t>(d);
                    square[s][d][n++] = static_cast<uint8_t>(8 * r + f);
                }
                length[s][d] = static_cast<uint8_t>(n);
            }
        for (int a = 0; a < 64; ++a)
            for (int b = 0; b < 64; ++b)
                apart[a][b] = static_cast<uint8_t>(
                    std::max(std::abs(fileOf(a) - fileOf(b)), std::abs(rowOf(a) - rowOf(b))));
    }
};
const Lines kLines;

constexpr bool isDiagonal(int direction) {
    return direction == 0 || direction == 2 || direction == 5 || direction == 7;
}

// The same lines as square sets, and for each kind of piece the squares it could capture on
// from each square of an empty board: enough to tell at once that a piece has no capture.
struct Masks {
    uint64_t ray[64][8];
    uint64_t reach[7][64];  // by kind; pawns by colour: [0] black, [1] white
    Masks() : ray{}, reach{} {
        for (int s = 0; s < 64; ++s) {
            for (int d = 0; d < 8; ++d) {
                for (int k = 0; k < kLines.length[s][d]; ++k)
                    ray[s][d] |= uint64_t{1} << kLines.square[s][d][k];
                reach[Queen][s] |= ray[s][d];
                (isDiagonal(d) ? reach[Bishop][s] : reach[Rook][s]) |= ray[s][d];
                if (kLines.length[s][d] > 0)
                    reach[King][s] |= uint64_t{1} << kLines.square[s][d][0];
            }
            for (int df : {-2, -1, 1, 2})
                for (int dr : {-2, -1, 1, 2}) {
                    const int f = fileOf(s) + df, r = rowOf(s) + dr;
                    if ((df * dr == 2 || df * dr == -2) && f >= 0 && f < 8 && r >= 0 && r < 8)
                        reach[Knight][s] |= uint64_t{1} << (8 * r + f);
                }
            for (int df : {-1, 1}) {
                const int f = fileOf(s) + df;
                if (f < 0 || f > 7) continue;
                if (rowOf(s) > 0) reach[1][s] |= uint64_t{1} << (s - 8 + df);  // white, upwards
                if (rowOf(s) < 7) reach[0][s] |= uint64_t{1} << (s + 8 + df);
            }
        }
    }
};
const Masks kMasks;

// The rooks and queens, and the bishops and queens, of the side whose codes have this sign: the
// pieces that move along a straight or a diagonal line.
struct LineSliders {
    uint64_t straight;
    uint64_t diagonal;
    LineSliders(const cgBoard::SquareSets& sets, int8_t sign)
        : straight(sets.of(static_cast<int8_t>(sign * Rook)) |
                   sets.of(static_cast<int8_t>(sign * Queen))),
          diagonal(sets.of(static_cast<int8_t>(sign * Bishop)) |
                   sets.of(static_cast<int8_t>(sign * Queen))) {}
    uint64_t along(int direction) const { return isDiagonal(direction) ? diagonal : straight; }
};

// Square sets shifted one step in a direction, dropping what leaves the board at a side. Squares
// run a8 = 0 to h1 = 63, so a step east is one up and a step south eight up.
constexpr uint64_t FileA = 0x0101010101010101;
constexpr uint64_t FileH = 0x8080808080808080;
template <int Step>
constexpr uint64_t shifted(uint64_t set) {
    constexpr uint64_t kept = (Step == 1 || Step == 9 || Step == -7)    ? ~FileA
                              : (Step == -1 || Step == -9 || Step == 7) ? ~FileH
                                                                        : ~uint64_t{0};
    return (Step > 0 ? set << Step : set >> -Step) & kept;
}

// The squares the pieces on `from` reach along one direction over the `empty` squares, up to and
// taking in the first occupied one: three doubling steps cover the seven a line can hold.
template <int Step>
constexpr uint64_t slideFill(uint64_t from, uint64_t empty) {
    uint64_t through = empty & shifted<Step>(~uint64_t{0});  // empty and not across a side
    from |= through & shifted<Step>(from);
    through &= shifted<Step>(through);
    from |= through & shifted<2 * Step>(from);
    through &= shifted<2 * Step>(through);
    from |= through & shifted<4 * Step>(from);
    return shifted<Step>(from);
}

// Every square a piece of the side whose codes have this sign, other than a pawn, has a
// pseudo-legal move onto, or would have if one of the other side's pieces stood there. No
// branch at all: a test square by square would branch on every line.
uint64_t reachedByPieces(const cgBoard::SquareSets& sets, int8_t sign) {
    const uint64_t empty = sets.byCode[0];
    const LineSliders sliders(sets, sign);
    const uint64_t straight = sliders.straight, diagonal = sliders.diagonal;
    const uint64_t knights = sets.of(static_cast<int8_t>(sign * Knight));
    const uint64_t kings = sets.of(static_cast<int8_t>(sign * King));
    const uint64_t oneAside = shifted<1>(knights) | shifted<-1>(knights);
    const uint64_t twoAside = shifted<1>(shifted<1>(knights)) | shifted<-1>(shifted<-1>(knights));
    const uint64_t kingRow = kings | shifted<1>(kings) | shifted<-1>(kings);
    return (oneAside << 16) | (oneAside >> 16) | (twoAside << 8) | (twoAside >> 8) |
           (kingRow << 8) | (kingRow >> 8) | shifted<1>(kings) | shifted<-1>(kings) |
           slideFill<-8>(straight, empty) | slideFill<8>(straight, empty) |
           slideFill<-1>(straight, empty) | slideFill<1>(straight, empty) |
           slideFill<-9>(diagonal, empty) | slideFill<-7>(diagonal, empty) |
           slideFill<7>(diagonal, empty) | slideFill<9>(diagonal, empty);
}

// A template's move turned into the capture of a piece of this code, by the code's low four
// bits: the weight byte is swapped for a capture's (a check when the king is taken) by a mask
// and a table rather than by testing the code.
constexpr MoveWord WeightBits = MoveWord{0xFF} << MoveWordWeightShift;
struct CaptureWeights {
    MoveWord byCode[16];
    constexpr CaptureWeights() : byCode{} {
        for (int code = -6; code <= 6; ++code)
            byCode[code & 15] = withWeight(0, captureWeightOf(static_cast<int8_t>(code)));
    }
};
constexpr CaptureWeights kCaptureWeights;
inline MoveWord asCapture(MoveWord word, int8_t captured) {
    return (word & ~WeightBits) | kCaptureWeights.byCode[captured & 15];
}

// The first square of `set` seen from a line's origin: lines 0 to 3 run towards a8.
inline int nearest(uint64_t set, int direction) {
    return direction < 4 ? 63 - std::countl_zero(set) : std::countr_zero(set);
}

}  // namespace

// A pawn pushes onto an empty square, twice from its first two rows when both squares are empty,
// and captures onto an enemy or the en-passant square. Asked of all the pawns at once, ahead of
// listing them.
cgBoard::PawnSteps cgBoard::pawnSteps(bool white, uint64_t pawns, uint64_t occupied,
                                      uint64_t enemies) const {
    const uint64_t empty = ~occupied;
    const uint64_t passant = _enPassantSquare < 64 ? bit(_enPassantSquare) : 0;
    if (white) {
        const uint64_t once = pawns & (empty << 8);
        return {once, once & (empty << 16) & 0xFFFF000000000000, enemies | passant};
    }
    const uint64_t once = pawns & (empty >> 8);
    return {once, once & (empty >> 16) & 0xFFFF, enemies | passant};
}

// Both pushes are written and kept by count, without a branch on what blocks them; then the
// captures, which few pawns have.
inline cgMove* cgBoard::appendPawnMoves(int8_t type, int from, const PawnSteps& steps,
                                        uint64_t enemies, cgMove* out) const {
    const MoveWord* words = templates_->words(templates_->packed(type, from));
    writeMoveWord(out, words[0]);
    writeMoveWord(out + 1, words[1]);
    out += ((steps.once >> from) & 1) + ((steps.twice >> from) & 1);
    if ((kMasks.reach[type > 0][from] & steps.takeable) == 0) return out;
    return appendPawnCaptures(type, from, enemies, out);
}

// Diagonally onto enemies or the en-passant square.
inline cgMove* cgBoard::appendPawnCaptures(int8_t type, int from, uint64_t enemies,
                                           cgMove* out) const {
    const uint64_t passant = _enPassantSquare < 64 ? bit(_enPassantSquare) : 0;
    if ((kMasks.reach[type > 0][from] & (enemies | passant)) == 0) return out;
    const PackedMoveSet& set = templates_->packed(type, from);
    const uint8_t* targets = templates_->targets(set);
    const auto origin = static_cast<uint8_t>(from);
    for (int i = set.pushes; i < set.count; ++i) {
        const uint8_t t = targets[i];
        if (enemies & bit(t)) {
            writeSimpleMove(out++, origin, t, captureWeight(t));
        } else if (squares_[t] == 0 && t == _enPassantSquare) {
            *out++ = cgEnPassantMove(origin, t, cgValueModifiers::AlphaBeta_Weight_Capture,
                                     _enPassantCapturesOn);
        }
    }
    return out;
}

// Every square of the template without a friendly piece. Every square is written out and the
// write position moves on only for a move: that leaves the branches to the loop, where a random
// board cannot mislead them.
inline cgMove* cgBoard::appendJumperMoves(int kind, int from, uint64_t occupied, uint64_t enemies,
                                          cgMove* out) const {
    const PackedMoveSet& set = templates_->packed(static_cast<int8_t>(kind), from);
    const uint8_t* targets = templates_->targets(set);
    const MoveWord* words = templates_->words(set);
    const int count = set.count;  // read once: to the compiler, the writes below might change it
    const uint64_t open = ~(occupied & ~enemies);
    if ((kMasks.reach[kind][from] & open) == 0) return out;  // hemmed in by its own pieces
    if ((kMasks.reach[kind][from] & enemies) == 0) {
        for (int i = 0; i < count; ++i) {
            writeMoveWord(out, words[i]);
            out += (open >> targets[i]) & 1;
        }
        return out;
    }
    for (int i = 0; i < count; ++i) {
        const uint8_t t = targets[i];
        writeMoveWord(out, (enemies >> t) & 1 ? asCapture(words[i], squares_[t]) : words[i]);
        out += (open >> t) & 1;
    }
    return out;
}

// The pseudo-legal moves of a piece by the template of `type`: sliders stop at the first
// occupied square (taking it when it is an enemy), knights and kings take every square without
// a friendly piece, pawns push onto empty squares only and capture diagonally onto enemies or
// the en-passant square. Writes at most 64 moves. Always inlined into the generator's loop: a
// call per piece cost more than listing a pawn's moves.
[[gnu::always_inline]] inline cgMove* cgBoard::appendPieceMoves(int8_t type, int from,
                                                                uint64_t occupied, uint64_t enemies,
                                                                const PawnSteps& steps,
                                                                cgMove* out) const {
    const int kind = kindOf(type);
    switch (kind) {
        case Pawn:
            return appendPawnMoves(type, from, steps, enemies, out);
        case Knight:
        case King:
            return appendJumperMoves(kind, from, occupied, enemies, out);
        default:
            return appendSliderMoves(kind, from, occupied, enemies, out);
    }
}

void cgBoard::appendMoves(int8_t type, int from, MoveList& out) const {
    const SquareSets& sets = sets_;
    const uint64_t enemies = squares_[from] > 0 ? sets.black() : sets.white();
    const PawnSteps steps = pawnSteps(type > 0, bit(from), sets.occupied(), enemies);
    if (out.room() >= 64) {  // no piece writes more
        out.grewTo(appendPieceMoves(type, from, sets.occupied(), enemies, steps, out.tail()));
        return;
    }
    PieceMoves spill;  // a nearly full list keeps what fits
    const cgMove* end = appendPieceMoves(type, from, sets.occupied(), enemies, steps, spill.moves);
    for (const cgMove* m = spill.moves; m != end; ++m) out.push_back(*m);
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

// The capture along one line of a rook, bishop or queen, if its first piece is an enemy.
template <int Direction>
inline cgMove* takeAlong(int from, uint64_t occupied, uint64_t enemies,
                         const std::array<int8_t, 64>& squares_, cgMove* out) {
    const uint64_t line = kMasks.ray[from][Direction];
    if ((line & enemies) == 0) return out;
    const int t = nearest(line & occupied, Direction);
    writeSimpleMove(out, static_cast<uint8_t>(from), static_cast<uint8_t>(t),
                    captureWeightOf(squares_[t]));
    return out + ((enemies >> t) & 1);
}

template <int... Directions>
inline cgMove* takeAlongAll(int from, uint64_t occupied, uint64_t enemies,
                            const std::array<int8_t, 64>& squares_, cgMove* out) {
    ((out = takeAlong<Directions>(from, occupied, enemies, squares_, out)), ...);
    return out;
}

// What walking the lines out of one square needs, side by side so that one address reaches all
// of it: the lines as square sets, their lengths, where each line's entries begin in the rook's,
// bishop's and queen's template there (indexed by kind - Rook), and the king steps to every
// square.
struct SliderSquare {
    uint64_t ray[8];
    uint8_t apart[64];
    uint8_t length[8];
    uint8_t start[4][8];
};
struct SliderSquares {
    SliderSquare at[64];
    SliderSquares() : at{} {
        for (int s = 0; s < 64; ++s) {
            SliderSquare& sq = at[s];
            std::copy(std::begin(kMasks.ray[s]), std::end(kMasks.ray[s]), sq.ray);
            std::copy(std::begin(kLines.apart[s]), std::end(kLines.apart[s]), sq.apart);
            std::copy(std::begin(kLines.length[s]), std::end(kLines.length[s]), sq.length);
            for (int kind : {Rook, Bishop, Queen}) {
                int first = 0;
                for (int d = 0; d < 8; ++d) {
                    if (kind != Queen && (kind == Bishop) != isDiagonal(d)) continue;
                    sq.start[kind - Rook][d] = static_cast<uint8_t>(first);
                    first += kLines.length[s][d];
                }
            }
        }
    }
};
const SliderSquares kSliderSquares;

// The lines with a first move, as bits by direction, from the squares next to `from` that are on
// the lines and free of our pieces. Turned so that the square nine before `from` is bit 0, the
// eight neighbours sit at bits 0-2, 8, 10 and 16-18. More than half of all lines start at the
// edge or at one of our pieces: skipping them is cheaper than walking them to no move.
inline unsigned liveLines(uint64_t firstSquares, int from) {
    const uint64_t x = std::rotr(firstSquares, (from - 9) & 63);
    return static_cast<unsigned>((x & 7) | ((x >> 5) & 8) | ((x >> 6) & 16) | ((x >> 11) & 0xE0));
}

}  // namespace

// The moves of a rook, bishop or queen a line at a time from the square sets, in template
// order: on each line the moves up to the first piece, then that piece when it is an enemy. Only
// the lines with a first move are walked. May write two entries past the moves it keeps.
inline cgMove* cgBoard::appendSliderMoves(int kind, int from, uint64_t occupied, uint64_t enemies,
                                          cgMove* out) const {
    const uint64_t ours = occupied & ~enemies;
    const uint64_t firsts = kMasks.reach[King][from] & kMasks.reach[kind][from] & ~ours;
    const MoveWord* const words =
        templates_->words(templates_->packed(static_cast<int8_t>(kind), from));
    const SliderSquare& lines = kSliderSquares.at[from];
    const uint8_t* const starts = lines.start[kind - Rook];
    for (unsigned live = liveLines(firsts, from); live != 0; live &= live - 1) {
        const int d = std::countr_zero(live);
        const MoveWord* const line = words + starts[d];
        const uint64_t blockers = lines.ray[d] & occupied;
        // The first two entries are written whether they are moves or not (later writes cover
        // those that are not): a loop exit that varies from line to line costs more.
        writeMoveWord(out, line[0]);
        writeMoveWord(out + 1, line[1]);
        int quiet = lines.length[d];
        bool takes = false;
        if (blockers != 0) {
            const int first = nearest(blockers, d);
            quiet = lines.apart[first] - 1;
            writeMoveWord(out + quiet, asCapture(line[quiet], squares_[first]));
            takes = (enemies >> first) & 1;
        }
        for (int i = 2; i < quiet; ++i) writeMoveWord(out + i, line[i]);
        out += quiet + takes;
    }
    return out;
}

// The captures of the piece `code` on `from`, as appendPieceMoves lists them but looking at the
// squares that matter only: the first occupied square of each line, the enemies a jump away.
cgMove* cgBoard::appendCaptures(int8_t code, int from, uint64_t occupied, uint64_t enemies,
                                cgMove* out) const {
    const int kind = kindOf(code);
    if (kind == Pawn) return appendPawnCaptures(code, from, enemies, out);
    if ((kMasks.reach[kind][from] & enemies) == 0) return out;
    const auto origin = static_cast<uint8_t>(from);
    if (kind == Knight || kind == King) {
        const PackedMoveSet& set = templates_->packed(code, from);
        const uint8_t* targets = templates_->targets(set);
        for (int i = 0; i < set.count; ++i) {
            const uint8_t t = targets[i];
            writeSimpleMove(out, origin, t, captureWeight(t));
            out += (enemies >> t) & 1;
        }
        return out;
    }
    switch (kind) {
        case Rook:
            return takeAlongAll<1, 3, 4, 6>(from, occupied, enemies, squares_, out);
        case Bishop:
            return takeAlongAll<0, 2, 5, 7>(from, occupied, enemies, squares_, out);
        default:
            return takeAlongAll<0, 1, 2, 3, 4, 5, 6, 7>(from, occupied, enemies, squares_, out);
    }
}

// What the filters of a move list need: the pins and checks read off the lines out of the king.
// Every filter keeps or drops a move by itself. Kept out of the generator's loop, which runs
// faster with nothing of it in its registers.
struct cgBoard::MoveFilter {
    MoveFilter(const cgBoard& b, bool white, bool disregard, bool strictly, uint64_t occupiedNow)
        : board(b),
          asWhite(white),
          disregardCheckChecks(disregard),
          strict(strictly),
          ownKing(white ? 6 : -6),
          occupied(occupiedNow) {}
    const cgBoard& board;
    bool asWhite;
    bool disregardCheckChecks;
    bool strict;
    int8_t ownKing;
    uint64_t occupied;
    bool evading = false;      // in check: capture the checker or step between
    uint64_t permitted = 0;    // where a piece other than the king may go then
    uint64_t pinned = 0;       // our pieces pinned to a king
    uint64_t pinnedTo[64];     // where a move from such a square may go; set where pinned is, else
                               // left unwritten: it is built on every move list
    uint64_t unsafe = 0;       // the empty squares next to our kings an opponent piece reaches

    // Does an opponent piece other than a pawn have a move onto square s?
    bool reachedByPiece(int s) const {
        return attacked(s, !asWhite, false, occupied, board.sets_);
    }
    // The king may not step where an opponent piece (not a pawn) could move; only empty
    // squares can be such places, since opponent moves never land on their own pieces.
    bool keep(const cgMove& m) const {
        if ((pinned >> m.from) & 1 && !((pinnedTo[m.from] >> m.to) & 1)) return false;
        const bool kingMove = board.squares_[m.from] == ownKing;
        // A castling's squares were asked about before it was listed.
        if (kingMove && (unsafe >> m.to) & 1) return false;
        if (evading && !kingMove && !((permitted >> m.to) & 1)) return false;
        return !strict || board.kingMoveSafe(m, board.sets_);
    }
    // The moves of [start, end) that keep takes, moved to its front; returns their end. A king's
    // moves, most often the only ones to filter, go by the unsafe squares alone unless strict.
    [[gnu::noinline]] cgMove* apply(cgMove* start, cgMove* end) const {
        if (start != end && !strict && board.squares_[start->from] == ownKing) {
            cgMove* kept = start;
            for (const cgMove* m = start; m != end; ++m) {
                const cgMove move = *m;
                *kept = move;
                kept += !((unsafe >> move.to) & 1);
            }
            return kept;
        }
        return std::remove_if(start, end, [this](const cgMove& m) { return !keep(m); });
    }
};

// A piece's moves when the list may not hold them all: it keeps those that fit as listed,
// before the filters, as if it had been filled first and filtered after.
template <bool CapturesOnly>
cgMove* cgBoard::listIntoFullList(int sq, uint64_t occupied, uint64_t enemies,
                                  const PawnSteps& steps, bool checked, const MoveFilter& filter,
                                  MoveList& own, cgMove* end, int& listed) const {
    PieceMoves spill;
    const int8_t code = squares_[sq];
    const cgMove* spillEnd = CapturesOnly
                                 ? appendCaptures(code, sq, occupied, enemies, spill.moves)
                                 : appendPieceMoves(code, sq, occupied, enemies, steps, spill.moves);
    const int fits =
        std::min(static_cast<int>(spillEnd - spill.moves), MoveList::Capacity - listed);
    listed += fits;
    own.grewTo(end);
    for (int i = 0; i < fits; ++i)
        if (!checked || filter.keep(spill.moves[i])) own.push_back(spill.moves[i]);
    return own.tail();
}

// The opponent's pseudo-legal moves are the picture of attacked squares: checks, pins,
// castling squares and the squares the king may not step on. Rather than listing them, each
// question is asked backwards from the square concerned, which gives the same answers: a
// slider reaches a square when nothing stands between, knights and kings jump, pawns push onto
// empty squares and capture onto our pieces.
void cgBoard::findLegalMoves(bool asWhite, bool disregardCheckChecks, bool /*doAdvancedPinCheck*/,
                             MoveList& out) {
    MoveList generated;
    listMoves<false>(asWhite, disregardCheckChecks, false, generated);
    orderByWeight(*templates_, generated, out);
}

void cgBoard::findLegalMovesUnordered(bool asWhite, bool strict, MoveList& out) {
    listMoves<false>(asWhite, false, strict, out);
}

void cgBoard::findLegalCapturesUnordered(bool asWhite, bool strict, MoveList& out) {
    listMoves<true>(asWhite, false, strict, out);
}

// Does a rook, bishop or queen of that side have a pseudo-legal move onto square `s`? It does
// when it is the first piece on one of its lines out of s.
bool cgBoard::sliderReaches(int s, bool byWhite, uint64_t occupied, const SquareSets& sets) {
    const LineSliders sliders(sets, byWhite ? 1 : -1);
    if ((kMasks.reach[Rook][s] & sliders.straight) == 0 &&
        (kMasks.reach[Bishop][s] & sliders.diagonal) == 0)
        return false;
    for (int d = 0; d < 8; ++d) {
        const uint64_t line = kMasks.ray[s][d];
        const uint64_t candidates = line & sliders.along(d);
        if (candidates != 0 && (candidates >> nearest(line & occupied, d)) & 1) return true;
    }
    return false;
}

// The knights and kings of that side a jump away from `s`, and when asked its pawns that
// capture onto s (diagonally behind it as they see it).
uint64_t cgBoard::jumpersOnto(int s, bool byWhite, bool pawnCaptures, const SquareSets& sets) {
    const int8_t sign = byWhite ? 1 : -1;
    uint64_t found = (kMasks.reach[Knight][s] & sets.of(static_cast<int8_t>(sign * Knight))) |
                     (kMasks.reach[King][s] & sets.of(static_cast<int8_t>(sign * King)));
    // A white pawn captures onto s from where a black pawn on s would capture, and back.
    if (pawnCaptures) found |= kMasks.reach[byWhite ? 0 : 1][s] & sets.of(sign);
    return found;
}

bool cgBoard::attacked(int s, bool byWhite, bool pawnCaptures, uint64_t occupied,
                       const SquareSets& sets) {
    return jumpersOnto(s, byWhite, pawnCaptures, sets) != 0 ||
           sliderReaches(s, byWhite, occupied, sets);
}

template <bool CapturesOnly>
void cgBoard::listMoves(bool asWhite, bool disregardCheckChecks, bool strict, MoveList& own) {
    // En passant is derived from the last move of the history alone.
    _enPassantSquare = NoSquare;
    _enPassantCapturesOn = NoSquare;
    if (!moves.empty()) {
        const cgMove& last = moves.back();
        if (!last.isPass() && kindOf(squares_[last.to]) == Pawn &&
            (last.from - last.to == 16 || last.to - last.from == 16)) {
            _enPassantSquare = static_cast<uint8_t>(last.to <= 31 ? last.from + 8 : last.from - 8);
            _enPassantCapturesOn = last.to;
        }
    }

    const int8_t ownKing = asWhite ? 6 : -6;
    const int8_t theirSign = asWhite ? -1 : 1;
    const SquareSets& sets = sets_;
    const uint64_t ours = asWhite ? sets.white() : sets.black();
    const uint64_t occupied = sets.occupied();
    const uint64_t enemies = occupied & ~ours;
    const uint64_t kings = sets.of(ownKing);

    // Checks: opponent moves that land on our king. Pins: our piece is the only one between an
    // opponent slider and our king; it keeps only the moves along the line and the capture
    // of the pinner. Both are read off the lines out of the king.
    MoveFilter filter(*this, asWhite, disregardCheckChecks, strict, occupied);
    int checkers = 0;
    uint8_t checkerFrom = 0;
    uint64_t checkerLine = 0;  // squares between a sliding checker and the king
    uint64_t pinned = 0;
    uint64_t* const pinnedTo = filter.pinnedTo;
    const LineSliders theirSliders(sets, theirSign);
    for (uint64_t each = kings; each != 0; each &= each - 1) {
        const int king = std::countr_zero(each);
        // Their rooks, bishops and queens on a line out of the king that they move along: a
        // check when nothing stands between, a pin when one of our pieces alone does.
        const uint64_t snipers = (kMasks.reach[Rook][king] & theirSliders.straight) |
                                 (kMasks.reach[Bishop][king] & theirSliders.diagonal);
        for (uint64_t aimed = snipers; aimed != 0; aimed &= aimed - 1) {
            const int sniper = std::countr_zero(aimed);
            const int d = kLines.direction[king][sniper];
            const uint64_t cut = kMasks.ray[king][d] & ~kMasks.ray[sniper][d] & ~bit(sniper);
            const uint64_t between = cut & occupied;
            if (between == 0) {
                ++checkers;
                checkerFrom = static_cast<uint8_t>(sniper);
                checkerLine = cut;
                continue;
            }
            if (disregardCheckChecks || (between & (between - 1)) != 0 ||
                (between & ours & ~kings) == 0)
                continue;
            const int s = std::countr_zero(between);
            pinnedTo[s] = ((pinned >> s) & 1 ? pinnedTo[s] : ~uint64_t{0}) & (cut | bit(sniper));
            pinned |= between;
        }
        const uint64_t jumpers = jumpersOnto(king, !asWhite, true, sets);
        if (jumpers != 0) {
            checkers += std::popcount(jumpers);
            checkerFrom = static_cast<uint8_t>(std::countr_zero(jumpers));
            checkerLine = 0;
        }
    }
    // In check by one piece: capture it or step between; by two or more: only the king moves.
    const bool evading = checkers > 0 && !disregardCheckChecks;
    filter.evading = evading;
    filter.permitted = checkers == 1 ? bit(checkerFrom) | checkerLine : 0;
    filter.pinned = pinned;
    // The king may not step where an opponent piece (not a pawn) could move: only empty squares
    // can be such places, since opponent moves never land on their own pieces, so the rule never
    // drops a capture. One king, nearly always, has its neighbours read without a loop (a loop
    // here measured slower).
    const uint64_t nearKings = kMasks.reach[King][std::countr_zero(kings | uint64_t{1} << 63)];
    if (!CapturesOnly && !disregardCheckChecks && (kings & (kings - 1)) == 0) {
        filter.unsafe = reachedByPieces(sets, theirSign) & nearKings & ~occupied;
    } else if (!CapturesOnly && !disregardCheckChecks) {
        for (uint64_t each = kings; each != 0; each &= each - 1)
            filter.unsafe |= kMasks.reach[King][std::countr_zero(each)];
        filter.unsafe &= reachedByPieces(sets, theirSign) & ~occupied;
    }
    // The pieces whose moves a filter can drop; the others' moves all stand.
    const uint64_t filtered =
        pinned | (evading ? ours : 0) | (filter.unsafe != 0 || strict ? kings : 0);

    // Each piece's moves are listed and filtered in turn. A full list keeps the first moves
    // listed before the filters, as if it had been filled first and filtered after.
    own.clear();
    int listed = 0;
    uint64_t movers = ours;
    if (CapturesOnly) {
        // A piece that reaches no enemy (nor the en-passant square) on an empty board has no
        // capture. Sorted out first, so that the loop below does not branch on every piece.
        const uint64_t takeable = enemies | (_enPassantSquare < 64 ? bit(_enPassantSquare) : 0);
        movers = 0;
        for (uint64_t pieces = ours; pieces != 0; pieces &= pieces - 1) {
            const int sq = std::countr_zero(pieces);
            const uint64_t reach = kMasks.reach[MoveTemplates::slotOf(squares_[sq])][sq];
            movers |= uint64_t{(reach & takeable) != 0} << sq;
        }
    }
    const PawnSteps steps = pawnSteps(asWhite, sets.of(asWhite ? 1 : -1), occupied, enemies);
    cgMove* end = own.begin();  // kept in a register: the list's size is written once, after
    for (uint64_t pieces = movers; pieces != 0; pieces &= pieces - 1) {
        const int sq = std::countr_zero(pieces);
        const bool checked = (filtered >> sq) & 1;
        if (MoveList::Capacity - listed < 64) {  // no piece writes more than 64
            end = listIntoFullList<CapturesOnly>(sq, occupied, enemies, steps, checked, filter,
                                                 own, end, listed);
            continue;
        }
        cgMove* const start = end;
        const int8_t code = squares_[sq];
        end = CapturesOnly ? appendCaptures(code, sq, occupied, enemies, start)
                           : appendPieceMoves(code, sq, occupied, enemies, steps, start);
        listed += static_cast<int>(end - start);
        if (checked) end = filter.apply(start, end);
    }
    own.grewTo(end);
    // Castling and the pass are no captures.
    if (CapturesOnly) return;

    // Castling candidates from the counters and the board; the kings start on e1 and e8.
    const int8_t rook = asWhite ? 2 : -2;
    const int base = asWhite ? 56 : 0;
    const bool neverCastled = asWhite ? !whiteHasCastled : !blackHasCastled;
    const bool kingHome = (asWhite ? _whiteKingMoves : _blackKingMoves) == 0;
    bool longOk = checkers == 0 && kingHome && neverCastled &&
                  (asWhite ? _whiteARookMoves : _blackARookMoves) == 0 && squares_[base] == rook &&
                  squares_[base + 1] == 0 && squares_[base + 2] == 0 && squares_[base + 3] == 0;
    bool shortOk = checkers == 0 && kingHome && neverCastled &&
                   (asWhite ? _whiteHRookMoves : _blackHRookMoves) == 0 &&
                   squares_[base + 7] == rook && squares_[base + 5] == 0 && squares_[base + 6] == 0;
    // Reached by an opponent move, their pawn's push included.
    auto reachedEmpty = [&](int s) {
        const int behind = s + (asWhite ? -8 : 8);  // where their pawn stands to push onto s
        return (behind >= 0 && behind < 64 && squares_[behind] == theirSign) ||
               filter.reachedByPiece(s);
    };
    longOk = longOk && !reachedEmpty(base + 2) && !reachedEmpty(base + 3);
    shortOk = shortOk && !reachedEmpty(base + 5) && !reachedEmpty(base + 6);
    if (longOk) {
        const cgMove m =
            cgCastlingMove(static_cast<uint8_t>(base + 4), static_cast<uint8_t>(base + 2),
                           cgValueModifiers::AlphaBeta_Weight_LongCastle,
                           static_cast<uint8_t>(base), static_cast<uint8_t>(base + 3));
        if (filter.keep(m)) own.push_back(m);
    }
    if (shortOk) {
        const cgMove m =
            cgCastlingMove(static_cast<uint8_t>(base + 4), static_cast<uint8_t>(base + 6),
                           cgValueModifiers::AlphaBeta_Weight_ShortCastle,
                           static_cast<uint8_t>(base + 7), static_cast<uint8_t>(base + 5));
        if (filter.keep(m)) own.push_back(m);
    }

    if (own.empty() && !strict) own.push_back(passMove());
}

MoveList cgBoard::findLegalMoves(bool asWhite, bool disregardCheckChecks, bool doAdvancedPinCheck) {
    MoveList out;
    findLegalMoves(asWhite, disregardCheckChecks, doAdvancedPinCheck, out);
    return out;
}

void cgBoard::findStrictLegalMoves(bool asWhite, bool /*doAdvancedPinCheck*/, MoveList& out) {
    MoveList generated;
    listMoves<false>(asWhite, false, true, generated);
    orderByWeight(*templates_, generated, out);
}

MoveList cgBoard::findStrictLegalMoves(bool asWhite, bool doAdvancedPinCheck) {
    MoveList out;
    findStrictLegalMoves(asWhite, doAdvancedPinCheck, out);
    return out;
}

bool cgBoard::verifyLegality(const cgMove& testMove) {
    if (testMove.isPass()) return false;
    if (kindOf(squares_[testMove.from]) != King) return true;
    return kingMoveSafe(testMove, sets_);
}

bool cgBoard::kingMoveSafe(const cgMove& testMove, const SquareSets& sets) const {
    const int8_t king = squares_[testMove.from];
    if (kindOf(king) != King) return true;
    // Does any reply land on the king's new square? Only a capture can, so only a piece of
    // the side to move after it, by a capture onto an enemy: castling, en passant and pushes
    // never end on an occupied square, and the check filters are off for this question.
    const bool repliesWhite = !_whiteTurnToMove;
    if ((king > 0) == repliesWhite) return true;  // the king's own side replies
    // Asked of the squares as they will be: the king (and a castling rook) moved. The pieces
    // that can reach its new square all stand where they stand now.
    uint64_t occupied = (sets.occupied() & ~bit(testMove.from)) | bit(testMove.to);
    if (testMove.isCastling())
        occupied = (occupied & ~bit(testMove.secondFrom)) | bit(testMove.secondTo);
    return !attacked(testMove.to, repliesWhite, true, occupied, sets);
}

bool cgBoard::isChecked(bool asWhite) {
    MoveList replies;
    findLegalMoves(!asWhite, false, false, replies);
    return std::any_of(replies.begin(), replies.end(), [&](const cgMove& m) {
        return !m.isPass() && kindOf(squares_[m.to]) == King;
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
    const int8_t code = squares_[forMove.from];
    if (isSlider(code)) {
        const std::vector<uint8_t> between =
            _getRayIn(_findMoveSetFor(code, forMove.from), forMove.to);
        out.insert(out.end(), between.begin(), between.end());
    }
    return out;
}

}  // namespace askew
