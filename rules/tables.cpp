/*
 * Works out, by square arithmetic, where each piece kind can go from each square of an empty
 * board, and scores those moves with the piece-square tables. Squares run from 0 (a8) to 63 (h1),
 * so -8 is one rank up the board as white sees it. The step lists of cgMoveGenerator become one
 * cgMoveSet per kind and square; MoveTemplates packs these into flat arrays without the markers,
 * then ranks the weights that occur. The templates are built once, at the first call of
 * instance().
 */
#include "rules/tables.h"

#include <algorithm>
#include <cstdlib>

namespace askew {

namespace {

std::array<std::string, 65> makeSquareNames() {
    std::array<std::string, 65> names;
    for (int i = 0; i < 64; ++i) {
        // Row 0 is rank 8: index 0 gives "a8", index 60 gives "e1".
        names[i] =
            std::string{static_cast<char>('a' + fileOf(i)), static_cast<char>('8' - rowOf(i))};
    }
    names[64] = "Out ouf bounds";
    return names;
}

template <int First>
std::array<int, 16> sixteenFrom() {
    std::array<int, 16> a{};
    for (int i = 0; i < 16; ++i) a[i] = First + i;
    return a;
}

template <class List>
bool contains(const List& list, int value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

const std::array<std::string, 65> cgGlobal::SquareNames = makeSquareNames();
// Two full ranks, not one: 48 to 63 covers ranks 2 and 1. EmulatePawnAt reads these arrays while
// the templates are built, so instance() must not be called first from another file's static
// initializers, which may run before this one's.
const std::array<int, 16> cgGlobal::WhitePawnRow = sixteenFrom<48>();
const std::array<int, 16> cgGlobal::BlackPawnRow = sixteenFrom<0>();

// The search includes entry 64, so that entry's text maps to 64.
uint8_t cgGlobal::IndexFromCellName(std::string_view name) {
    for (int i = 0; i < 65; ++i)
        if (SquareNames[i] == name) return static_cast<uint8_t>(i);
    return 0;
}

bool cgGlobal::IsCellName(std::string_view name) {
    return name.size() == 2 && name[0] >= 'a' && name[0] <= 'h' && name[1] >= '1' && name[1] <= '8';
}

// Written rank 8 first, as white sees the board; black reads the same entries.
const std::array<int8_t, 64> cgValueModifiers::Positions_Pawn = {
    0, 0, 0,  0,  0,  0,  0, 0,  //
    0, 0, 0,  0,  0,  0,  0, 0,  //
    3, 3, 5,  5,  5,  5,  3, 3,  //
    0, 3, 12, 15, 23, 12, 5, 0,  //
    0, 0, 15, 15, 22, 12, 7, 0,  //
    5, 5, 15, 15, 15, 15, 5, 5,  //
    0, 0, 0,  0,  0,  0,  0, 0,  //
    0, 0, 0,  0,  0,  0,  0, 0,
};

// The tables count only as differences between target and origin: a rook going from a1 to d1 gains
// 18 - 0 = 18.
const std::array<int8_t, 64> cgValueModifiers::Positions_Rook = {
    0, 5, 15, 18, 18, 15, 5, 0,  //
    0, 0, 0,  0,  0,  0,  0, 0,  //
    0, 0, 0,  0,  0,  0,  0, 0,  //
    0, 0, 0,  0,  0,  0,  0, 0,  //
    0, 0, 0,  0,  0,  0,  0, 0,  //
    0, 0, 0,  0,  0,  0,  0, 0,  //
    0, 0, 0,  0,  0,  0,  0, 0,  //
    0, 5, 7,  18, 18, 7,  5, 0,
};

const std::array<int8_t, 64> cgValueModifiers::Positions_Knight = {
    0, -5, 0,  0,  0,  0,  -5, 0,  //
    0, 0,  0,  5,  5,  0,  0,  0,  //
    0, 5,  25, 15, 15, 25, 5,  0,  //
    0, 5,  15, 30, 30, 15, 5,  0,  //
    0, 5,  15, 30, 30, 15, 5,  0,  //
    0, 5,  15, 15, 15, 15, 5,  0,  //
    0, 0,  0,  5,  5,  0,  0,  0,  //
    0, -5, 0,  0,  0,  0,  -5, 0,
};

// Entry 0, the -20 of a8, also feeds the queen's scores, so changing it shifts the weight of every
// queen move.
const std::array<int8_t, 64> cgValueModifiers::Positions_Bishop = {
    -20, 0,  0,  0,   0,  0,   0,  -20,  //
    0,   22, 5,  5,   5,  5,   22, 0,    //
    10,  0,  12, 15,  15, 12,  5,  10,   //
    5,   10, 12, 25,  25, 12,  10, 5,    //
    5,   10, 12, 25,  25, 12,  10, 5,    //
    10,  5,  12, 12,  15, 12,  5,  10,   //
    0,   22, 5,  5,   5,  5,   22, 0,    //
    -20, 0,  0,  -10, 0,  -10, 0,  -20,
};

// Without the border tests a step would wrap around: a7 is 8, and -1 would lead to 7, which is h8.
// The tests hold for single steps only, so longer moves have to be walked.
bool cgMoveGenerator::StepRefused(int square, int step) {
    if (contains(cgGlobal::LeftBorder, square) && contains(cgGlobal::LeftDir, step)) return true;
    if (contains(cgGlobal::RightBorder, square) && contains(cgGlobal::RightDir, step)) return true;
    return square + step < 0 || square + step > 63;
}

std::vector<int> cgMoveGenerator::FindMoves(const std::vector<int>& directions, int p) {
    std::vector<int> out;
    for (int d : directions) {
        if (!StepRefused(p, d)) {
            int c = p;
            do {
                c += d;
                out.push_back(c);
            } while (!StepRefused(c, d));
        }
        // Written for an empty ray too, so each direction has exactly one marker: a rook on a8
        // gives -1, -1, 1 to 7, -1, 8 to 56 by eights, -1.
        out.push_back(-1);
    }
    return out;
}

std::vector<int> cgMoveGenerator::EmulateRookAt(int pos) {
    return FindMoves({-8, -1, 1, 8}, pos);
}

std::vector<int> cgMoveGenerator::EmulateBishopAt(int pos) {
    return FindMoves({-9, -7, 7, 9}, pos);
}

std::vector<int> cgMoveGenerator::EmulateQueenAt(int pos) {
    return FindMoves({-9, -8, -7, -1, 1, 7, 8, 9}, pos);
}

std::vector<int> cgMoveGenerator::EmulateKnightAt(int p) {
    // Each jump is split into three king steps for StepRefused. The path stays inside the
    // rectangle between start and target, so a jump is refused just when its target is off the
    // board. From b1 (57), -8, -8, -1 leads to 40, which is a3.
    static constexpr int jumps[8][3] = {{-8, -8, -1}, {-8, -8, 1}, {-1, -1, -8}, {-1, -1, 8},
                                        {8, 8, 1},    {8, 8, -1},  {1, 1, -8},   {1, 1, 8}};
    std::vector<int> out;
    for (const auto& jump : jumps) {
        int c = p;
        bool refused = false;
        for (int step : jump) {
            if (StepRefused(c, step)) {
                refused = true;
                break;
            }
            c += step;
        }
        if (!refused) out.push_back(c);
    }
    return out;
}

std::vector<int> cgMoveGenerator::EmulateKingAt(int p) {
    std::vector<int> out;
    // No markers are needed, as no entry lies behind another. Castling is not among them.
    for (int step : {-9, -8, -7, -1, 1, 7, 8, 9})
        if (!StepRefused(p, step)) out.push_back(p + step);
    return out;
}

std::vector<int> cgMoveGenerator::EmulatePawnAt(int p, bool white) {
    std::vector<int> out;
    const int f = white ? -8 : 8;
    if (!StepRefused(p, f)) out.push_back(p + f);
    // The double push needs no StepRefused, since from these rows it stays on the board. White on
    // e2 (52) yields 44, 36, -1, -2, 45, 43.
    if (contains(white ? cgGlobal::WhitePawnRow : cgGlobal::BlackPawnRow, p)) {
        out.push_back(p + 2 * f);
        out.push_back(-1);
    }
    // Written even when no push or capture exists; pack() counts pushes up to this marker.
    out.push_back(-2);
    for (int step : white ? std::array<int, 2>{-7, -9} : std::array<int, 2>{7, 9})
        if (!StepRefused(p, step)) out.push_back(p + step);
    return out;
}

// from and type are set in the initializer list because _findPositionalValueAt reads them in the
// loop.
cgMoveSet::cgMoveSet(const std::vector<int>& movesp, uint8_t fromp, int8_t typesp)
    : from(fromp), type(typesp) {
    moves.reserve(movesp.size());
    positionalValues.reserve(movesp.size());
    for (int entry : movesp) {
        moves.push_back(static_cast<int8_t>(entry));
        positionalValues.push_back(_findPositionalValueAt(entry));
    }
    rayEnd.resize(moves.size());
    std::size_t end = moves.size();
    // Walks backwards carrying the nearest marker; entries after the last marker get the list's
    // length. The white pawn on e2 gets 2, 2, 2, 3, 6, 6.
    for (std::size_t i = moves.size(); i-- > 0;) {
        if (moves[i] < 0) end = i;
        rayEnd[i] = static_cast<uint8_t>(end);
    }
}

// A knight going from b1 to c3 gains 15 - (-5) = 20. Markers and king moves score 0.
int8_t cgMoveSet::_findPositionalValueAt(int at) const {
    if (at < 0) return 0;
    const std::array<int8_t, 64>* table = nullptr;
    switch (type) {
        case 1:
        case -1:
            table = &cgValueModifiers::Positions_Pawn;
            break;
        case 2:
            table = &cgValueModifiers::Positions_Rook;
            break;
        case 3:
            table = &cgValueModifiers::Positions_Knight;
            break;
        case 4:
            table = &cgValueModifiers::Positions_Bishop;
            break;
        // A queen on d1 scores -20 - (-10) = -10 for each target.
        case 5:
            // The queen has no table of its own: every destination scores like a bishop leaving for
            // a8.
            return static_cast<int8_t>(cgValueModifiers::Positions_Bishop[0] -
                                       cgValueModifiers::Positions_Bishop[from]);
        default:
            return 0;
    }
    return static_cast<int8_t>((*table)[at] - (*table)[from]);
}

MoveTemplates::MoveTemplates() {
    for (int i = 0; i < 64; ++i) {
        const auto sq = static_cast<uint8_t>(i);
        const std::pair<int8_t, std::vector<int>> sets[] = {
            {5, cgMoveGenerator::EmulateQueenAt(i)},
            {2, cgMoveGenerator::EmulateRookAt(i)},
            {4, cgMoveGenerator::EmulateBishopAt(i)},
            {3, cgMoveGenerator::EmulateKnightAt(i)},
            {6, cgMoveGenerator::EmulateKingAt(i)},
            {1, cgMoveGenerator::EmulatePawnAt(i, true)},
            {-1, cgMoveGenerator::EmulatePawnAt(i, false)},
        };
        for (const auto& [type, list] : sets) {
            cgMoveSet& slot = sets_[slotOf(type)][i];
            slot = cgMoveSet(list, sq, type);
            // The map keeps the slot's address, which holds because sets_ is an array inside the
            // object and the object cannot be copied.
            byKey_.emplace(std::to_string(type) + std::to_string(i), &slot);
            pack(slot, packed_[slotOf(type)][i]);
        }
    }
    // The move generator may read two entries past the last template's end.
    words_.resize(words_.size() + 2);
    // Reads the gains of every template, so the loop above must have finished.
    rankWeights();
}

void MoveTemplates::pack(const cgMoveSet& set, PackedMoveSet& out) {
    // targets_ and words_ grow in step, so one index serves both. All templates together hold 4008
    // entries, well within uint16_t.
    out.first = static_cast<uint16_t>(targets_.size());
    bool pushes = set.type == 1 || set.type == -1;
    for (std::size_t i = 0; i < set.moves.size(); ++i) {
        const int8_t t = set.moves[i];
        // Only -2 ends the pushes; the -1 after a double push is merely dropped. White on e2 packs
        // to pushes 2 and count 4.
        if (t == -2) pushes = false;
        if (t < 0) continue;
        if (pushes) ++out.pushes;
        targets_.push_back(static_cast<uint8_t>(t));
        words_.push_back(
            simpleMoveWord(set.from, static_cast<uint8_t>(t), set.positionalValues[i]));
    }
    out.count = static_cast<uint8_t>(targets_.size() - out.first);
}

void MoveTemplates::rankWeights() {
    std::array<bool, 256> used{};
    for (const auto& kind : sets_)
        for (const cgMoveSet& set : kind)
            for (int8_t w : set.positionalValues) used[static_cast<uint8_t>(w)] = true;
    for (int8_t w : {cgValueModifiers::AlphaBeta_Weight_Capture,
                     cgValueModifiers::AlphaBeta_Weight_Check,
                     cgValueModifiers::AlphaBeta_Weight_LongCastle,
                     cgValueModifiers::AlphaBeta_Weight_ShortCastle, int8_t{0}})
        used[static_cast<uint8_t>(w)] = true;
    // w is an int because an int8_t could never fall below -128 and end the loop. 127 gets rank 0
    // and 50 rank 1, as no template gains more than 45. A weight not collected above keeps rank 0,
    // so a new fixed weight must join the list.
    for (int w = 127; w >= -128; --w) {
        const auto byte = static_cast<uint8_t>(static_cast<int8_t>(w));
        if (used[byte]) weightRank_[byte] = static_cast<uint8_t>(weightRanks_++);
    }
    // New table values can add distinct gains, so an edit there may trip this when the templates
    // are built.
    if (weightRanks_ > MaxWeightRanks) std::abort();  // the move generator's buckets
}

const MoveTemplates& MoveTemplates::instance() {
    // If several threads arrive first together, one builds and the others wait.
    static const MoveTemplates templates;
    return templates;
}

const std::map<std::string, const cgMoveSet*>& allHypotheticalMoves() {
    return MoveTemplates::instance().byKey();
}

}  // namespace askew
