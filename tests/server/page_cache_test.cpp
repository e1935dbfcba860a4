// The short-lived cache of leaderboard page answers: what it serves, and when it must not.

#include <gtest/gtest.h>

#include "server/page_cache.h"

namespace askew::server {
namespace {

using std::chrono::milliseconds;
using Clock = PageCache::Clock;

PageCache::Limits limits() {
    PageCache::Limits l;
    l.maxAge = milliseconds(1000);
    l.maxPages = 3;
    l.publisherBypass = milliseconds(60000);
    return l;
}

std::string found(PageCache& cache, const std::string& key, Clock::time_point at) {
    const auto body = cache.find(key, at);
    return body ? *body : "-";
}

TEST(PageCache, ServesAPageUntilItAgesOrItsGameChanges) {
    PageCache cache(limits());
    const Clock::time_point t0{};
    cache.store("top", "askew", "chess", cache.generation("askew", "chess"), "page", t0);
    cache.store("other", "askew", "draughts", cache.generation("askew", "draughts"), "d", t0);
    EXPECT_EQ(found(cache, "top", t0 + milliseconds(999)), "page");
    EXPECT_EQ(found(cache, "top", t0 + milliseconds(1000)), "-");

    cache.store("top", "askew", "chess", cache.generation("askew", "chess"), "page", t0);
    cache.changed({{"askew", "chess"}}, {});
    EXPECT_EQ(found(cache, "top", t0), "-");
    EXPECT_EQ(found(cache, "other", t0), "d");  // another game's change
}

TEST(PageCache, AnAnswerReadBeforeAChangeIsNotKept) {
    PageCache cache(limits());
    const Clock::time_point t0{};
    const uint64_t before = cache.generation("askew", "chess");
    cache.changed({{"askew", "chess"}}, {});  // committed while the page was being read
    cache.store("top", "askew", "chess", before, "old page", t0);
    EXPECT_EQ(found(cache, "top", t0), "-");
}

TEST(PageCache, HoldsAtMostItsPagesAndStaysUsableWhenFull) {
    PageCache cache(limits());
    const Clock::time_point t0{};
    for (const char* key : {"a", "b", "c", "d"})
        cache.store(key, "askew", "chess", 0, key, t0);
    EXPECT_EQ(found(cache, "d", t0), "d");
    int kept = 0;
    for (const char* key : {"a", "b", "c"}) kept += found(cache, key, t0) != "-";
    EXPECT_LT(kept, 3);
    // Aged pages make room before any young one is dropped.
    PageCache aging(limits());
    for (const char* key : {"a", "b"}) aging.store(key, "askew", "chess", 0, key, t0);
    aging.store("c", "askew", "chess", 0, "c", t0 + milliseconds(500));
    aging.store("d", "askew", "chess", 0, "d", t0 + milliseconds(1200));
    EXPECT_EQ(found(aging, "c", t0 + milliseconds(1200)), "c");
    EXPECT_EQ(found(aging, "d", t0 + milliseconds(1200)), "d");
    // Bytes are bounded too: an answer larger than the whole budget is not kept.
    PageCache::Limits small = limits();
    small.maxBytes = 16;
    PageCache tiny(small);
    tiny.store("a", "askew", "chess", 0, std::string(20, 'x'), t0);
    EXPECT_EQ(found(tiny, "a", t0), "-");
    tiny.store("b", "askew", "chess", 0, "page", t0);
    tiny.store("c", "askew", "chess", 0, std::string(12, 'y'), t0);  // over with b: b goes
    EXPECT_EQ(found(tiny, "b", t0), "-");
    EXPECT_EQ(found(tiny, "c", t0), std::string(12, 'y'));
}

TEST(PageCache, APublisherReadsPastItUntilEachOfTheirMessagesIsApplied) {
    PageCache cache(limits());
    const Clock::time_point t0{};
    EXPECT_FALSE(cache.bypasses("alice", t0));
    cache.published("alice", "m1", t0);
    cache.published("alice", "m2", t0);
    cache.published("bob", "m3", t0);
    EXPECT_TRUE(cache.bypasses("alice", t0));
    cache.changed({{"askew", "chess"}}, {"m1", "unknown"});
    EXPECT_TRUE(cache.bypasses("alice", t0));
    cache.changed({}, {"m2"});
    EXPECT_FALSE(cache.bypasses("alice", t0));
    // Applied by another process, which this one never hears of: the bypass ends by time.
    EXPECT_TRUE(cache.bypasses("bob", t0 + milliseconds(59999)));
    EXPECT_FALSE(cache.bypasses("bob", t0 + milliseconds(60000)));
}

}  // namespace
}  // namespace askew::server
