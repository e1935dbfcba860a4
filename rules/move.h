#pragma once
// Piece codes, squares and the move record shared by the rules, the engine and the game.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/checked.h"

namespace askew {

// Piece code: magnitude is the kind, sign the colour (positive white).
enum Piece : int8_t {
    Empty = 0,
    Pawn = 1,
    Rook = 2,
    Knight = 3,
    Bishop = 4,
    Queen = 5,
    King = 6,
};

// The kind of a piece code, whatever its colour.
constexpr int kindOf(int8_t code) {
    return code < 0 ? -code : code;
}

// Squares run row by row from rank 8: a8 = 0, h8 = 7, a1 = 56, h1 = 63.
constexpr uint8_t NoSquare = 65;
constexpr int BoardSize = 64;

constexpr int fileOf(int sq) {
    return sq & 7;
}
constexpr int rowOf(int sq) {
    return sq >> 3;
}

enum class MoveKind : uint8_t { Simple, Castling, EnPassant };

// One value-type record for all three kinds of move. `cgSimpleMove`,
// `cgCastlingMove` and `cgEnPassantMove` build it; `kind` tells them apart.
struct cgMove {
    uint8_t from = NoSquare;
    uint8_t to = NoSquare;
    int8_t capturedType = 0;   // written by cgBoard::move
    int8_t positionalVal = 0;  // ordering weight from the generator
    int32_t val = 0;           // search score of a candidate
    bool queened = false;      // written by cgBoard::move
    MoveKind kind = MoveKind::Simple;
    uint8_t secondFrom = 0;       // castling: the rook's origin
    uint8_t secondTo = 0;         // castling: the rook's destination
    uint8_t attackingSquare = 0;  // en passant: the pawn the capture removes
    uint8_t padding_[3] = {};     // whole 16 bytes, so a copy is one vector move

    bool isPass() const { return to == NoSquare; }
    bool isCastling() const { return kind == MoveKind::Castling; }
    bool isEnPassant() const { return kind == MoveKind::EnPassant; }
};

constexpr cgMove cgSimpleMove(uint8_t from, uint8_t to, int8_t posVal) {
    cgMove m;
    m.from = from;
    m.to = to;
    m.positionalVal = posVal;
    return m;
}

constexpr cgMove cgCastlingMove(uint8_t from, uint8_t to, int8_t posVal, uint8_t secondFrom,
                                uint8_t secondTo) {
    cgMove m = cgSimpleMove(from, to, posVal);
    m.kind = MoveKind::Castling;
    m.secondFrom = secondFrom;
    m.secondTo = secondTo;
    return m;
}

constexpr cgMove cgEnPassantMove(uint8_t from, uint8_t to, int8_t posVal, uint8_t attackSquare) {
    cgMove m = cgSimpleMove(from, to, posVal);
    m.kind = MoveKind::EnPassant;
    m.attackingSquare = attackSquare;
    return m;
}

static_assert(sizeof(cgMove) == 16);

// The first eight bytes of a plain move: origin, target and weight, nothing captured yet. The
// other eight are zero for a plain move (val 0, not queened, a simple move, no second squares).
using MoveWord = uint64_t;

constexpr int MoveWordWeightShift = std::endian::native == std::endian::little ? 24 : 32;
static_assert(offsetof(cgMove, from) == 0 && offsetof(cgMove, to) == 1 &&
              offsetof(cgMove, capturedType) == 2 && offsetof(cgMove, positionalVal) == 3);
static_assert(MoveKind::Simple == MoveKind{0});

constexpr MoveWord simpleMoveWord(uint8_t from, uint8_t to, int8_t posVal) {
    constexpr bool little = std::endian::native == std::endian::little;
    return MoveWord{from} << (little ? 0 : 56) | MoveWord{to} << (little ? 8 : 48) |
           MoveWord{static_cast<uint8_t>(posVal)} << MoveWordWeightShift;
}

// The same move with another weight.
constexpr MoveWord withWeight(MoveWord word, int8_t posVal) {
    return (word & ~(MoveWord{0xFF} << MoveWordWeightShift)) |
           MoveWord{static_cast<uint8_t>(posVal)} << MoveWordWeightShift;
}

// Writes a plain move to `out` as two 8-byte stores. Built field by field and then copied, the
// record would make the processor wait for the small stores before the wide copy could read
// them, and the move generator writes tens of millions of these a second.
inline void writeMoveWord(cgMove* out, MoveWord low) {
    const uint64_t high = 0;
    auto* bytes = reinterpret_cast<unsigned char*>(out);
    std::memcpy(bytes, &low, 8);
    std::memcpy(bytes + 8, &high, 8);
}

inline void writeSimpleMove(cgMove* out, uint8_t from, uint8_t to, int8_t posVal) {
    writeMoveWord(out, simpleMoveWord(from, to, posVal));
}

// The move a side without any move plays: recorded, but changes nothing.
constexpr cgMove passMove() {
    return cgSimpleMove(NoSquare, NoSquare, 0);
}

// A fixed-capacity list filled in place; move generation never allocates.
// 16 pieces of one side can't reach this many pseudo-legal moves.
class MoveList {
  public:
    static constexpr int Capacity = 320;

    void clear() { size_ = 0; }
    int size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void push_back(const cgMove& m) {
        if (size_ < Capacity) items_[size_++] = m;
    }
    MoveList() {}
    MoveList(const MoveList& o) : size_(o.size_) { std::copy(o.begin(), o.end(), items_); }
    MoveList& operator=(const MoveList& o) {
        size_ = o.size_;
        std::copy(o.begin(), o.end(), items_);
        return *this;
    }
    // Room left at the end; a generator writes up to that many moves at tail() and then
    // tells the list where it stopped.
    int room() const { return Capacity - size_; }
    cgMove* tail() { return items_ + size_; }
    void grewTo(const cgMove* end) {
        ASKEW_ASSERT(end >= items_ + size_ && end <= items_ + Capacity, "a list grows within its room");
        size_ = static_cast<int>(end - items_);
    }
    void erase(int index) {
        ASKEW_ASSERT(index >= 0 && index < size_, "erase inside the list");
        for (int i = index; i + 1 < size_; ++i) items_[i] = items_[i + 1];
        --size_;
    }
    cgMove& operator[](int i) {
        ASKEW_ASSERT(i >= 0 && i < size_, "index inside the list");
        return items_[i];
    }
    const cgMove& operator[](int i) const {
        ASKEW_ASSERT(i >= 0 && i < size_, "index inside the list");
        return items_[i];
    }
    cgMove* begin() { return items_; }
    cgMove* end() { return items_ + size_; }
    const cgMove* begin() const { return items_; }
    const cgMove* end() const { return items_ + size_; }

  private:
    // Left uninitialised: a list is built on the stack at every search node.
    union {
        cgMove items_[Capacity];
    };
    int size_ = 0;
};

}  // namespace askew
