#include "progression/random.h"

namespace askew {
namespace {

uint64_t splitMix64(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

uint32_t rotl(uint32_t x, int k) {
    return (x << k) | (x >> (32 - k));
}

}  // namespace

void RandomStream::reseed(int32_t seed) {
    uint64_t x = static_cast<uint32_t>(seed);
    const uint64_t a = splitMix64(x);
    const uint64_t b = splitMix64(x);
    s_ = {static_cast<uint32_t>(a), static_cast<uint32_t>(a >> 32), static_cast<uint32_t>(b),
          static_cast<uint32_t>(b >> 32)};
    // SplitMix64 never yields two zero words in a row, so the state is never all zero.
}

uint32_t RandomStream::next() {
    const uint32_t result = rotl(s_[1] * 5u, 7) * 9u;
    const uint32_t t = s_[1] << 9;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 11);
    return result;
}

int32_t RandomStream::drawInt(int32_t min, int32_t max) {
    if (max <= min) return min;
    const uint64_t range = static_cast<uint64_t>(static_cast<int64_t>(max) - min);
    const uint64_t offset = (static_cast<uint64_t>(next()) * range) >> 32;
    return static_cast<int32_t>(static_cast<int64_t>(min) + static_cast<int64_t>(offset));
}

float RandomStream::drawUnit() {
    // Both operands are exact in single precision and IEEE division rounds correctly, so
    // every platform gets the same float; 8388607 / 8388607 is exactly 1.
    const float k = static_cast<float>(next() >> 9);
    return k / 8388607.0f;
}

float RandomStream::drawFloat(float min, float max) {
    const float t = drawUnit();
    // Separate statements and -ffp-contract=off on this file keep the multiply and the add
    // from fusing into one differently rounded operation.
    const float span = max - min;
    const float scaled = span * t;
    float x = min + scaled;
    if (min <= max) {
        if (x < min) x = min;
        if (x > max) x = max;
    }
    return x;
}

RandomStream& SharedRandom::stream() {
    static RandomStream shared;
    return shared;
}

}  // namespace askew
