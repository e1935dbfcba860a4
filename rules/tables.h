#pragma once
// Static tables of the rules core: square names, step lists, the piece-square
// tables and the per-piece move templates. All are built once and then only read.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "rules/move.h"

namespace askew {

struct cgGlobal {
    static const std::array<std::string, 65> SquareNames;  // "a8" … "h1", then "Out ouf bounds"
    static constexpr std::array<int, 3> LeftDir{-9, -1, 7};
    static constexpr std::array<int, 3> RightDir{-7, 1, 9};
    static constexpr std::array<int, 8> LeftBorder{0, 8, 16, 24, 32, 40, 48, 56};
    static constexpr std::array<int, 8> RightBorder{7, 15, 23, 31, 39, 47, 55, 63};
    static const std::array<int, 16> WhitePawnRow;  // 48 … 63
    static const std::array<int, 16> BlackPawnRow;  // 0 … 15

    // First index whose name equals `name`; 0 when none does (as for "a8").
    static uint8_t IndexFromCellName(std::string_view name);
    // True when `name` is one of the 64 square names.
    static bool IsCellName(std::string_view name);
};

struct cgValueModifiers {
    static constexpr int32_t Value_Pawn = 1000;
    static constexpr int32_t Value_Rook = 5000;
    static constexpr int32_t Value_Knight = 3000;
    static constexpr int32_t Value_Bishop = 3050;
    static constexpr int32_t Value_Queen = 9000;
    static constexpr int32_t Value_King = 50000;
    static constexpr int16_t Value_CastlingLongRights = 15;
    static constexpr int16_t Value_CastlingShortRights = 22;
    static constexpr int8_t Value_Castle = 85;

    static constexpr int8_t AlphaBeta_Weight_Capture = 127;
    static constexpr int8_t AlphaBeta_Weight_LongCastle = 30;
    static constexpr int8_t AlphaBeta_Weight_ShortCastle = 30;
    static constexpr int8_t AlphaBeta_Weight_Check = 50;

    static const std::array<int8_t, 64> Positions_Pawn;
    static const std::array<int8_t, 64> Positions_Rook;
    static const std::array<int8_t, 64> Positions_Knight;
    static const std::array<int8_t, 64> Positions_Bishop;
};

// What capturing a piece of this code weighs: taking a king is a check.
constexpr int8_t captureWeightOf(int8_t code) {
    return kindOf(code) == King ? cgValueModifiers::AlphaBeta_Weight_Check
                                : cgValueModifiers::AlphaBeta_Weight_Capture;
}

// Stateless geometry: destination lists of a piece on an empty board.
// -1 ends a ray; in pawn lists, entries after -2 are capture-only.
struct cgMoveGenerator {
    static bool StepRefused(int square, int step);
    static std::vector<int> FindMoves(const std::vector<int>& directions, int indexPosition);
    static std::vector<int> EmulateRookAt(int pos);
    static std::vector<int> EmulateBishopAt(int pos);
    static std::vector<int> EmulateQueenAt(int pos);
    static std::vector<int> EmulateKnightAt(int indexPosition);
    static std::vector<int> EmulateKingAt(int indexPosition);
    static std::vector<int> EmulatePawnAt(int indexPosition, bool white);
};

// One template: a piece kind on one square, with a positional gain per entry.
struct cgMoveSet {
    uint8_t from = 0;
    std::vector<int8_t> moves;
    int8_t type = 0;  // 1 / -1 white / black pawn, 2 … 6 the other kinds
    std::vector<int8_t> positionalValues;
    // For each entry, the index of the next marker: where a blocked ray resumes.
    std::vector<uint8_t> rayEnd;

    cgMoveSet() = default;
    cgMoveSet(const std::vector<int>& movesp, uint8_t fromp, int8_t typesp);
    int8_t _findPositionalValueAt(int at) const;
};

// A template laid out for the move generator: its entries without markers, in order, each as
// its target square and as the move the generator writes for it.
struct PackedMoveSet {
    uint16_t first = 0;  // where its entries begin in MoveTemplates' entry arrays
    uint8_t count = 0;   // entries
    uint8_t pushes = 0;  // pawns: how many entries are pushes, before the captures
};

// The 448 templates, reachable by array index for the move generator.
class MoveTemplates {
  public:
    // Slot of a piece code: -1 → 0 (black pawn), 1 … 6 → 1 … 6; other black codes use their kind.
    static constexpr int slotOf(int8_t piece) {
        return piece == -1 ? 0 : (piece < 0 ? -piece : piece);
    }

    static const MoveTemplates& instance();
    const cgMoveSet& get(int8_t piece, int square) const { return sets_[slotOf(piece)][square]; }

    const PackedMoveSet& packed(int8_t piece, int square) const {
        return packed_[slotOf(piece)][square];
    }
    const uint8_t* targets(const PackedMoveSet& set) const { return targets_.data() + set.first; }
    const MoveWord* words(const PackedMoveSet& set) const { return words_.data() + set.first; }

    // Every weight a generated move can carry (template values and the fixed weights), ranked
    // from the highest: ordering a list needs only as many buckets as there are ranks.
    static constexpr int MaxWeightRanks = 64;
    uint8_t weightRank(int8_t weight) const { return weightRank_[static_cast<uint8_t>(weight)]; }
    int weightRanks() const { return weightRanks_; }

    // The text-keyed view: "560" is the queen on e1, "-148" the black pawn on a2.
    const std::map<std::string, const cgMoveSet*>& byKey() const { return byKey_; }

    MoveTemplates(const MoveTemplates&) = delete;
    MoveTemplates& operator=(const MoveTemplates&) = delete;

  private:
    MoveTemplates();  // builds all templates in dictionary order
    void pack(const cgMoveSet& set, PackedMoveSet& out);
    void rankWeights();

    std::array<std::array<cgMoveSet, 64>, 7> sets_;
    std::array<std::array<PackedMoveSet, 64>, 7> packed_;
    std::vector<uint8_t> targets_;
    std::vector<MoveWord> words_;
    std::array<uint8_t, 256> weightRank_{};  // by the weight's byte
    int weightRanks_ = 0;
    std::map<std::string, const cgMoveSet*> byKey_;
};

// The process-wide template dictionary, keyed by type code then square index.
const std::map<std::string, const cgMoveSet*>& allHypotheticalMoves();

}  // namespace askew
