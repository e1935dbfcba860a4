#include "engine/position_cache.h"

namespace askew {

PositionCache::PositionCache(int log2Capacity) {
    if (log2Capacity < 4) log2Capacity = 4;
    if (log2Capacity > 30) log2Capacity = 30;
    slots_.assign(std::size_t{1} << log2Capacity, Slot{kEmptyKey, 0});
    mask_ = static_cast<uint32_t>(slots_.size() - 1);
    shift_ = 32 - log2Capacity;
}

void PositionCache::insertIfAbsent(int32_t key, int32_t value) {
    if (key == kEmptyKey) {
        if (!hasEmptyKey_) {
            hasEmptyKey_ = true;
            emptyKeyValue_ = value;
        }
        return;
    }
    for (uint32_t i = slotOf(key);; i = (i + 1) & mask_) {
        Slot& s = slots_[i];
        if (s.key == key) return;
        if (s.key == kEmptyKey) {
            s = Slot{key, value};
            // Keep the table at most half full so probe runs stay short.
            if (++size_ * 2 > slots_.size()) grow();
            return;
        }
    }
}

void PositionCache::clear() {
    for (Slot& s : slots_) s = Slot{kEmptyKey, 0};
    size_ = 0;
    hasEmptyKey_ = false;
    emptyKeyValue_ = 0;
}

void PositionCache::grow() {
    std::vector<Slot> old(slots_.size() * 2, Slot{kEmptyKey, 0});
    old.swap(slots_);
    mask_ = static_cast<uint32_t>(slots_.size() - 1);
    --shift_;
    for (const Slot& s : old) {
        if (s.key == kEmptyKey) continue;
        uint32_t i = slotOf(s.key);
        while (slots_[i].key != kEmptyKey) i = (i + 1) & mask_;
        slots_[i] = s;
    }
}

}  // namespace askew
