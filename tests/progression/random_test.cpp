/*
 * Pins the exact output of RandomStream and checks its ranges. A stream's state is set by its seed
 * and advanced by each draw, so the results depend on the order of calls as much as on the seed.
 * drawInt leaves out its upper bound, while drawUnit and drawFloat may return theirs. SharedRandom
 * gives access to one global stream, and reseeding it restarts the same sequence.
 */
#include "progression/random.h"

#include <gtest/gtest.h>

#include <bit>
#include <set>
#include <vector>

namespace askew {
namespace {

// Boards are shared by seed between devices and versions: these values must never change.
TEST(RandomStream, FixedSequencesForKnownSeeds) {
    RandomStream a(0);
    // Braces evaluate their items from left to right, so the four draws land in order; function
    // arguments would give no such promise.
    const std::vector<uint32_t> raw = {a.next(), a.next(), a.next(), a.next()};
    EXPECT_EQ(raw, (std::vector<uint32_t>{3737715805u, 2584255861u, 2876756834u, 3286328325u}));

    RandomStream b(20261218);
    std::vector<int32_t> ints;
    for (int i = 0; i < 6; ++i) ints.push_back(b.drawInt(-3, 10));
    EXPECT_EQ(ints, (std::vector<int32_t>{0, 1, 7, 3, -2, 0}));

    RandomStream c(-1);
    EXPECT_EQ(c.drawFloat(3.0f, 5.5f), 0x1.98ad2ep+1f);  // 3.19278502
    EXPECT_EQ(c.drawFloat(3.0f, 5.5f), 0x1.15d052p+2f);  // 4.34083986
}

// Floats are compared bit for bit: a board drawn on one device must be the same on another.
TEST(RandomStream, FloatsAreTheSameToTheLastBit) {
    struct Case {
        int32_t seed;
        float min, max;  // drawFloat's range; both 0: drawUnit
        // Its length also sets how many draws are made from the seed.
        std::vector<float> expected;
    } cases[] = {
        {20261218, 0, 0, {0x1.298dbap-2f, 0x1.7bbe8ap-2f, 0x1.9da4b8p-1f, 0x1.fd4374p-2f}},
        {20261218, 0.35f, 0.75f, {0x1.dd6be4p-2f, 0x1.fe4c38p-2f, 0x1.58a84ap-1f}},
        // The first word of these seeds is the largest or the smallest the unit draw sees.
        {17296265, 0, 0, {1.0f}},
        {17296265, 0.35f, 0.75f, {0.75f}},
        {19333426, 3.0f, 5.5f, {5.5f}},
        {17296265, 0.7f, 1.9f, {1.9f}},  // 0.7 + (1.9 - 0.7) rounds above 1.9: kept at the top
        {3054910, 0, 0, {0.0f}},
        {3054910, 3.0f, 5.5f, {3.0f}},
    };
    for (const Case& c : cases) {
        RandomStream r(c.seed);
        std::vector<float> drawn;
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            drawn.push_back(c.min == c.max ? r.drawUnit() : r.drawFloat(c.min, c.max));
        EXPECT_EQ(drawn, c.expected) << c.seed << " " << c.min << ".." << c.max;
    }
    // And a long mixed run, its bit patterns hashed.
    RandomStream r(4242);
    uint64_t h = 1469598103934665603ull;
    for (int i = 0; i < 10000; ++i) {
        const float f = i % 3 == 0   ? r.drawUnit()
                        : i % 3 == 1 ? r.drawFloat(3.0f, 5.5f)
                                     : r.drawFloat(-0.75f, 0.35f);
        // Hashing the bits tells 0.0 from -0.0, which == does not. Multiplying by an odd number
        // modulo 2^64 loses nothing, so a change in one draw alone must change the final h.
        h = (h ^ std::bit_cast<uint32_t>(f)) * 1099511628211ull;
    }
    EXPECT_EQ(h, 2141639236428443930ull);
}

TEST(RandomStream, ReseedRestartsTheSequence) {
    RandomStream r(42);
    std::vector<float> first;
    for (int i = 0; i < 50; ++i) first.push_back(i % 2 ? r.drawUnit() : float(r.drawInt(0, 1000)));
    r.reseed(7);
    // This draw moves the state away from seed 42, so the second run can match only if reseed sets
    // it fully again.
    r.drawUnit();
    r.reseed(42);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(first[i], i % 2 ? r.drawUnit() : float(r.drawInt(0, 1000))) << i;
    EXPECT_NE(RandomStream(1).next(), RandomStream(2).next());
}

TEST(RandomStream, DrawIntCoversTheHalfOpenRange) {
    struct Case {
        int32_t min, max;
    };
    for (const Case c : {Case{1, 6}, Case{-5, -2}, Case{35, 48}, Case{0, 1}}) {
        RandomStream r(c.min * 31 + c.max);
        std::set<int32_t> seen;
        for (int i = 0; i < 2000; ++i) {
            const int32_t x = r.drawInt(c.min, c.max);
            ASSERT_GE(x, c.min);
            ASSERT_LT(x, c.max);
            seen.insert(x);
        }
        // The bounds are already checked, so a full count means every value came up: 1..6 must
        // give the five values 1 to 5.
        EXPECT_EQ(seen.size(), std::size_t(c.max - c.min)) << c.min << ".." << c.max;
    }
    RandomStream r(3);
    // An empty or reversed range gives back min.
    EXPECT_EQ(r.drawInt(5, 5), 5);
    EXPECT_EQ(r.drawInt(9, 2), 9);
    // The width here is 4294967295, which does not fit in int32_t.
    const int32_t wide = r.drawInt(INT32_MIN, INT32_MAX);
    EXPECT_LT(wide, INT32_MAX);
}

TEST(RandomStream, FloatsStayInTheClosedRange) {
    RandomStream r(11);
    float lo = 10.0f, hi = -10.0f;
    for (int i = 0; i < 20000; ++i) {
        const float u = r.drawUnit();
        ASSERT_GE(u, 0.0f);
        ASSERT_LE(u, 1.0f);
        const float f = r.drawFloat(0.35f, 0.75f);
        ASSERT_GE(f, 0.35f);
        ASSERT_LE(f, 0.75f);
        lo = std::min(lo, u);
        hi = std::max(hi, u);
    }
    // With 20000 draws, a uniform stream has about two chances in a billion to miss the lowest
    // thousandth.
    EXPECT_LT(lo, 0.001f);
    EXPECT_GT(hi, 0.999f);
}

TEST(SharedRandom, IsOneGlobalState) {
    SharedRandom::reseed(99);
    const int32_t first = SharedRandom::drawInt(0, 1 << 30);
    SharedRandom::reseed(99);
    EXPECT_EQ(SharedRandom::stream().drawInt(0, 1 << 30), first);
}

}  // namespace
}  // namespace askew
