/*
 * Pins the seeds, week numbers, titles and hashtags that MyRandom derives from a date, and the ISO
 * date parsing and formatting beside them. Static calls such as getWeeklySeed take a date
 * directly, while the member calls count days or weeks back from what a FixedClock reports. The
 * object follows its clock after construction, so a test can move time with clock.set. The
 * expected numbers are exact: a change in how a date becomes a seed shows up here.
 */
#include "progression/my_random.h"

#include <gtest/gtest.h>

namespace askew {
namespace {

// The hour defaults to 12, so a date alone means noon; a test that needs midnight must pass the
// zeros itself.
LocalDateTime at(int32_t y, int32_t m, int32_t d, int32_t hh = 12, int32_t mm = 0, int32_t ss = 0,
                 int32_t ms = 0) {
    return LocalDateTime{y, m, d, hh, mm, ss, ms};
}

TEST(MyRandom, WeeklySeedsAndWeekNumbersAroundTheYearEnd) {
    struct Case {
        LocalDateTime date;
        // Ten million plus the year and week of the day's Monday: 10000000 + 2026 * 10000 + 51 =
        // 30260051.
        int32_t weeklySeed;
        int32_t weekNumber;
    };
    const Case cases[] = {
        {at(2025, 12, 29), 30250053, 53},  // Monday that ISO would call week 1 of 2026
        {at(2026, 1, 1), 30250053, 1},     // the title uses the day, the seed its Monday
        {at(2026, 1, 4), 30250053, 1},     // Sunday belongs to the Monday six days before
        {at(2026, 1, 5), 30260002, 2},     // the Monday after week 53 is week 2
        {at(2026, 12, 14), 30260051, 51}, {at(2026, 12, 18), 30260051, 51},
        {at(2027, 1, 1), 30260053, 53},  // before week 1: last week of 2026
        {at(2024, 12, 30), 30240053, 53}, {at(2021, 1, 3), 30200053, 53},
        {at(2021, 1, 4), 30210001, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MyRandom::getWeeklySeed(c.date), c.weeklySeed) << formatIsoDateTime(c.date);
        EXPECT_EQ(MyRandom::getWeekNumber(c.date), c.weekNumber) << formatIsoDateTime(c.date);
    }
}

TEST(MyRandom, ConsecutiveMondaysGiveStrictlyIncreasingSeeds) {
    LocalDateTime monday = at(2000, 1, 3);
    ASSERT_EQ(monday.weekdayIndex(), 0);
    int32_t previous = MyRandom::getWeeklySeed(monday);
    for (int week = 0; week < 52 * 100; ++week) {
        monday = monday.plusDays(7);
        const int32_t seed = MyRandom::getWeeklySeed(monday);
        // At a year's end the week falls back but the year adds 10000, as in 30250053 to 30260002,
        // so the order holds.
        ASSERT_GT(seed, previous) << formatIsoDateTime(monday);
        // Each day of the week shares its Monday's seed.
        for (int d = 1; d < 7; ++d) ASSERT_EQ(MyRandom::getWeeklySeed(monday.plusDays(d)), seed);
        // The first Monday of 2026 is 5 January and already week 2, so no seed of that year ends
        // in 01.
        if (monday.year == 2026) {
            EXPECT_NE(seed % 100, 1);
        }
        previous = seed;
    }
}

TEST(MyRandom, TitlesSeedsAndHashtagsOfAPinnedDay) {
    FixedClock clock(at(2026, 12, 18, 9, 30));
    const MyRandom r(clock);
    EXPECT_EQ(r.getDailySeed(0), 20261218);
    EXPECT_EQ(r.getDailySeed(18), 20261130);
    EXPECT_EQ(r.getWeeklySeed(0), 30260051);
    EXPECT_EQ(r.getWeeklySeed(1), 30260050);
    EXPECT_EQ(r.getWeekNumber(0), 51);
    EXPECT_EQ(r.getWeekTitle(0), "2026 - Week 51");
    EXPECT_EQ(r.getDayTitle(0), "Friday, 18 Dec 2026");
    EXPECT_EQ(r.getDayTitle(17), "Tuesday, 1 Dec 2026");
    EXPECT_EQ(r.getDayHashtag(20261218), "#askewchess20261218");
    EXPECT_EQ(r.getDayHashtag(20261212), "#askewchess20261212");  // six days back still matches
    EXPECT_EQ(r.getDayHashtag(20261211), "#askewchess20261218");  // seven days back falls back
    EXPECT_EQ(r.getWeekHashtag(30260051), "#askewchess202651");
    EXPECT_EQ(r.getWeekHashtag(30260049), "#askewchess202649");
    // 12345 matches no week, so the tag falls back to the current week, 51.
    EXPECT_EQ(r.getWeekHashtag(12345), "#askewchess202651");
}

TEST(MyRandom, NewYearDays) {
    FixedClock clock(at(2026, 1, 1));
    const MyRandom r(clock);
    EXPECT_EQ(r.getWeekTitle(0), "2026 - Week 1");
    EXPECT_EQ(r.getWeeklySeed(0), 30250053);
    EXPECT_EQ(r.getDayTitle(0), "Thursday, 1 Jan 2026");
    EXPECT_EQ(r.getDailySeed(1), 20251231);
    // The seed carries 2025 and week 53, but the tag shows the same year and week as the title:
    // 2026 and 1.
    EXPECT_EQ(r.getWeekHashtag(30250053), "#askewchess20261");

    clock.set(at(2027, 1, 1));
    EXPECT_EQ(r.getWeekNumber(0), 53);
    EXPECT_EQ(r.getWeekTitle(0), "2027 - Week 53");
    EXPECT_EQ(r.getWeeklySeed(0), 30260053);
    EXPECT_EQ(r.getWeekNumber(1), 52);  // 25 December 2026, the date itself
}

TEST(MyRandom, DailySeedChangesAtLocalMidnight) {
    FixedClock clock(at(2026, 2, 28, 23, 59, 59, 999));
    const MyRandom r(clock);
    EXPECT_EQ(r.getDailySeed(0), 20260228);
    clock.set(at(2026, 3, 1, 0, 0, 0, 0));
    EXPECT_EQ(r.getDailySeed(0), 20260301);
    EXPECT_EQ(r.getDailySeed(1), 20260228);
    // 2028 is a leap year, so one day before 1 March is the 29th.
    clock.set(at(2028, 3, 1, 0, 0));
    EXPECT_EQ(r.getDailySeed(1), 20280229);
}

TEST(MyRandom, ClockSeedWrapsInThirtyTwoBits) {
    // (2026 + 0) * 1e6 + 352 * 1000 + 9 + 30 + 15 - 2.016e9
    EXPECT_EQ(MyRandom::clockSeed(at(2026, 12, 18, 9, 30, 15, 0)), 10352054);
    // (2026 + 500) * 1e6 overflows 32 bits on the way; the wrapped result is still exact.
    EXPECT_EQ(MyRandom::clockSeed(at(2026, 12, 18, 9, 30, 15, 500)), 510352054);
    // (2026 + 999) * 1e6 is 3025000000, above the 32-bit maximum of 2147483647; adding 1 * 1000
    // and taking off 2.016e9 leaves 1009001000.
    EXPECT_EQ(MyRandom::clockSeed(at(2026, 1, 1, 0, 0, 0, 999)), 1009001000);
    FixedClock clock(at(2026, 12, 18, 9, 30, 15, 500));
    const MyRandom r(clock);
    EXPECT_EQ(r.getRandomSeed(), r.getRandomSeed());
}

TEST(LocalDateTime, ParsesIsoMomentsAndRejectsOthers) {
    EXPECT_EQ(parseIsoDateTime("2026-12-18"), at(2026, 12, 18, 0, 0));
    EXPECT_EQ(parseIsoDateTime("2026-12-18T09:30"), at(2026, 12, 18, 9, 30));
    EXPECT_EQ(parseIsoDateTime("2026-12-18 09:30:15.250"), at(2026, 12, 18, 9, 30, 15, 250));
    // Rejected here are, among others, month 13, 29 February outside a leap year, hour 24, a
    // one-digit hour and a zone suffix.
    for (const char* bad : {"", "2026-13-01", "2026-02-29", "2026-12-18T24:00", "2026-12-18T9:30",
                            "2026/12/18", "2026-12-18T09:30:15Z", "20261218"})
        EXPECT_FALSE(parseIsoDateTime(bad)) << bad;
    EXPECT_TRUE(parseIsoDateTime("2028-02-29"));
    EXPECT_EQ(formatIsoDateTime(at(2026, 1, 2, 3, 4, 5, 6)), "2026-01-02T03:04:05.006");
    EXPECT_TRUE(SystemClock().now().valid());
}

}  // namespace
}  // namespace askew
