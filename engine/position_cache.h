#pragma once
// Board key → score for one search request: open addressing, linear probing, first store wins.

#include <climits>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace askew {

class PositionCache {
  public:
    explicit PositionCache(int log2Capacity = 16);

    bool find(int32_t key, int32_t& value) const {
        if (key == kEmptyKey) {
            if (hasEmptyKey_) value = emptyKeyValue_;
            return hasEmptyKey_;
        }
        for (uint32_t i = slotOf(key);; i = (i + 1) & mask_) {
            const Slot& s = slots_[i];
            if (s.key == key) {
                value = s.value;
                return true;
            }
            if (s.key == kEmptyKey) return false;
        }
    }

    // Keeps the score already stored under `key`, if any.
    void insertIfAbsent(int32_t key, int32_t value);

    void clear();
    std::size_t size() const { return size_ + (hasEmptyKey_ ? 1 : 0); }
    std::size_t capacity() const { return slots_.size(); }

  private:
    // Marks a free slot; a real key with this value lives beside the table.
    static constexpr int32_t kEmptyKey = INT32_MIN;

    struct Slot {
        int32_t key;
        int32_t value;
    };

    uint32_t slotOf(int32_t key) const {
        // Fibonacci hashing spreads keys that differ only in low bits.
        return (static_cast<uint32_t>(key) * 0x9E3779B1u) >> shift_;
    }
    void grow();

    std::vector<Slot> slots_;
    uint32_t mask_ = 0;
    int shift_ = 0;
    std::size_t size_ = 0;
    bool hasEmptyKey_ = false;
    int32_t emptyKeyValue_ = 0;
};

}  // namespace askew
