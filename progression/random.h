#pragma once
// The shared seeded generator: one global state, drawn from by army generation and by a few
// cosmetic features on the main loop.
//
// The algorithm is fixed for every build and platform, because boards, saved games and
// leaderboards are shared by seed:
//   - reseed(seed): SplitMix64 of the seed's 32-bit pattern, zero-extended, gives two 64-bit
//     words; their low and high halves (low first) are the four 32-bit words of the state.
//   - next(): xoshiro128** over that state.
//   - drawInt(min, max): min + ((next() * (max - min)) >> 32) in 64-bit unsigned arithmetic;
//     min when max <= min.
//   - drawUnit(): (next() >> 9) / 8388607 in single precision: 2^23 evenly spaced values from
//     0 to 1, both ends reachable.
//   - drawFloat(min, max): min + (max - min) * drawUnit(), each step rounded to single
//     precision, kept within [min, max].
// No standard-library distribution is used: their output differs between implementations.

#include <array>
#include <cstdint>

namespace askew {

// One generator state. SharedRandom wraps one process-wide instance; a value of its own is
// for code that must not disturb the shared sequence (tests, benchmarks).
class RandomStream {
  public:
    explicit RandomStream(int32_t seed = 0) { reseed(seed); }

    void reseed(int32_t seed);
    uint32_t next();
    int32_t drawInt(int32_t min, int32_t max);
    float drawFloat(float min, float max);
    float drawUnit();

  private:
    std::array<uint32_t, 4> s_{};
};

// The game's one global generator. Main loop only.
class SharedRandom {
  public:
    static void reseed(int32_t seed) { stream().reseed(seed); }
    static int32_t drawInt(int32_t min, int32_t max) { return stream().drawInt(min, max); }
    static float drawFloat(float min, float max) { return stream().drawFloat(min, max); }
    static float drawUnit() { return stream().drawUnit(); }

    static RandomStream& stream();
};

}  // namespace askew
