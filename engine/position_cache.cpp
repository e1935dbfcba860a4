#include "engine/position_cache.h"

#include <algorithm>
#include <random>

namespace askew {

const Zobrist::Table Zobrist::table_;

Zobrist::Table::Table() : entry{} {
    // The standard fixes this generator's sequence, so every platform scores alike.
    std::mt19937_64 random(0x41736B6577ull);
    for (auto& square : entry) {
        // Piece codes are told apart by their low four bits; 0 (empty) keeps a zero entry.
        for (int code = 1; code < 16; ++code) {
            square[code].main = random();
            square[code].check = static_cast<uint32_t>(random() >> 40);
        }
    }
}

PlacementKey Zobrist::of(const std::array<int8_t, 64>& squares) {
    PlacementKey key;
    for (int sq = 0; sq < 64; ++sq) toggle(key, sq, squares[sq]);
    return key;
}

PositionCache::PositionCache(int log2Initial, int log2Max) {
    log2Max_ = std::clamp(log2Max, 4, 30);
    const int initial = std::clamp(log2Initial, 4, log2Max_);
    slots_.assign(std::size_t{1} << initial, Slot{});
    mask_ = slots_.size() - 1;
    shift_ = 64 - initial;
}

void PositionCache::insertIfAbsent(const PlacementKey& key, int32_t value) {
    const bool atMax = slots_.size() >= maxCapacity();
    if (atMax && (size_ + 1) * 4 > slots_.size() * 3) return;  // full: the bound holds
    const uint32_t tag = key.check & kTagMask;
    for (std::size_t i = slotOf(key);; i = (i + 1) & mask_) {
        Slot& s = slots_[i];
        if (s.stamp() != generation_) {
            s = Slot{key.main, tag | (generation_ << 24), value};
            markHeld(key);
            // Below the bound, keep the table at most half full so probe runs stay short.
            if (++size_ * 2 > slots_.size() && !atMax) grow();
            return;
        }
        if (s.main == key.main && s.tag() == tag) return;
    }
}

void PositionCache::clear() {
    size_ = 0;
    std::fill(filter_.begin(), filter_.end(), 0);
    if (++generation_ < 256) return;
    // The stamp has run through its 8 bits: wipe the slots once and start again.
    std::fill(slots_.begin(), slots_.end(), Slot{});
    generation_ = 1;
}

void PositionCache::grow() {
    std::vector<Slot> old(slots_.size() * 2, Slot{});
    old.swap(slots_);
    mask_ = slots_.size() - 1;
    --shift_;
    for (const Slot& s : old) {
        if (s.stamp() != generation_) continue;
        std::size_t i = static_cast<std::size_t>(s.main >> shift_);
        while (slots_[i].stamp() == generation_) i = (i + 1) & mask_;
        slots_[i] = s;
    }
}

}  // namespace askew
