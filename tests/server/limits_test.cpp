// The per-address limits' buckets and the wait a refused caller is told.

#include <gtest/gtest.h>

#include "server/operations.h"

namespace askew::test {
namespace {

TEST(AddressBucket, IPv4ItselfAndIPv6ByItsNetwork) {
    struct Case {
        const char* address;
        const char* bucket;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"203.0.113.7", "203.0.113.7"},
             {"2001:db8:1:2:3:4:5:6", "2001:db8:1:2::/64"},
             {"2001:db8:1:2:ffff::1", "2001:db8:1:2::/64"},  // another address of one network
             {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
             {"::ffff:198.51.100.4", "198.51.100.4"},
             {"not an address", "not an address"},
         })
        EXPECT_EQ(server::addressBucket(c.address), c.bucket) << c.address;
}

TEST(RateLimiter, ARefusalSaysHowLongUntilTheNextRequestAndZeroLetsAllThrough) {
    server::RateLimiter perMinute(1.0 / 60, 2);
    EXPECT_EQ(perMinute.take("a"), 0);
    EXPECT_EQ(perMinute.take("a"), 0);
    const double wait = perMinute.take("a");
    EXPECT_GT(wait, 59);
    EXPECT_LE(wait, 60);
    EXPECT_EQ(perMinute.take("b"), 0);  // each key its own bucket
    server::RateLimiter off(0, 0);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(off.take("a"), 0);
}

}  // namespace
}  // namespace askew::test
