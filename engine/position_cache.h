#pragma once
// Placement → score for one search request: open addressing over a Zobrist key, linear
// probing, first store wins, bounded memory, emptied per request without freeing.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace askew {

// The placement's identity for the cache: 64 bits of one Zobrist table and 24 of a second.
// 88 independent bits put a false hit out of reach: even a million lookups against a
// million stored placements meet one with a chance below 10^-14. The pieces' own 32-bit
// getBoardKey is far too narrow for that; different placements share it every few
// thousand positions.
struct PlacementKey {
    uint64_t main = 0;
    uint32_t check = 0;  // only the low 24 bits are used

    bool operator==(const PlacementKey&) const = default;
};

class Zobrist {
  public:
    // Key of a whole placement; the search builds it once per request and then toggles it.
    static PlacementKey of(const std::array<int8_t, 64>& squares);

    // Adds or removes `code` on `square`; an empty square has no entry.
    static void toggle(PlacementKey& key, int square, int8_t code) {
        const Entry& e = table_.entry[square][code & 15];
        key.main ^= e.main;
        key.check ^= e.check;
    }

  private:
    struct Entry {
        uint64_t main;
        uint32_t check;
    };
    struct Table {
        Entry entry[64][16];
        Table();
    };
    static const Table table_;
};

class PositionCache {
  public:
    // Starts at 2^log2Initial slots and doubles while it fills, up to 2^log2Max slots;
    // beyond three quarters of that it stores nothing more.
    explicit PositionCache(int log2Initial = 16, int log2Max = 20);

    bool find(const PlacementKey& key, int32_t& value) const {
        if (!mayHold(key)) return false;
        for (std::size_t i = slotOf(key);; i = (i + 1) & mask_) {
            const Slot& s = slots_[i];
            if (s.stamp() != generation_) return false;
            if (s.main == key.main && s.tag() == (key.check & kTagMask)) {
                value = s.value;
                return true;
            }
        }
    }

    // Starts loading the slot where a lookup of `key` begins.
    void prefetch(const PlacementKey& key) const { __builtin_prefetch(&slots_[slotOf(key)]); }

    // Keeps the score already stored under `key`, if any.
    void insertIfAbsent(const PlacementKey& key, int32_t value);

    // Forgets every entry, keeping the memory.
    void clear();
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return slots_.size(); }
    std::size_t maxCapacity() const { return std::size_t{1} << log2Max_; }
    std::size_t bytes() const {
        return slots_.size() * sizeof(Slot) + filter_.size() * sizeof(uint64_t);
    }

  private:
    static constexpr uint32_t kTagMask = 0xFFFFFF;

    // The low 24 bits hold the key's check bits, the top 8 the generation that wrote the
    // slot: a slot of another generation is free, so clearing is one increment.
    struct Slot {
        uint64_t main = 0;
        uint32_t tagAndStamp = 0;
        int32_t value = 0;
        uint32_t tag() const { return tagAndStamp & kTagMask; }
        uint32_t stamp() const { return tagAndStamp >> 24; }
    };
    static_assert(sizeof(Slot) == 16);

    std::size_t slotOf(const PlacementKey& key) const {
        return static_cast<std::size_t>(key.main >> shift_);
    }

    // One bit per value of the key's low bits, set for every stored key. Most lookups are for
    // placements never stored, and this small table, unlike the slots, stays in the
    // processor's cache: a clear bit answers them without touching a slot.
    static constexpr int kFilterBits = 19;
    bool mayHold(const PlacementKey& key) const {
        const auto b = static_cast<std::size_t>(key.main & ((uint64_t{1} << kFilterBits) - 1));
        return (filter_[b >> 6] >> (b & 63)) & 1;
    }
    void markHeld(const PlacementKey& key) {
        const auto b = static_cast<std::size_t>(key.main & ((uint64_t{1} << kFilterBits) - 1));
        filter_[b >> 6] |= uint64_t{1} << (b & 63);
    }
    void grow();

    std::vector<Slot> slots_;
    std::vector<uint64_t> filter_ = std::vector<uint64_t>(std::size_t{1} << (kFilterBits - 6));
    std::size_t mask_ = 0;
    int shift_ = 0;
    int log2Max_ = 0;
    std::size_t size_ = 0;
    uint32_t generation_ = 1;  // 0 marks a slot never written
};

}  // namespace askew
