/*
 * Turns the current local time into integer seeds, week numbers, titles and hashtags. The member
 * functions step back some days or weeks from now and hand that moment to the static functions,
 * which hold the rules and depend only on their argument. The hashtag functions work the other
 * way, searching recent periods for the one whose seed matches. The clock is read again on each
 * call, so calls on either side of midnight can disagree.
 */
#include "progression/my_random.h"

#include <cstdio>

namespace askew {

const CalendarNames& CalendarNames::english() {
    // Built once on first use and kept until the program ends, so a MyRandom may hold its address.
    static const CalendarNames names{
        {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"},
        {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"}};
    return names;
}

int32_t MyRandom::clockSeed(const LocalDateTime& t) {
    // Unsigned arithmetic gives the two's-complement wrap-around without undefined behaviour.
    const uint32_t product =
        (static_cast<uint32_t>(t.year) + static_cast<uint32_t>(t.millisecond)) * 1000000u;
    // Midnight on 1 January 2016 at millisecond 0 gives 1000, and each further millisecond adds
    // 1000000.
    const uint32_t sum = product + static_cast<uint32_t>(t.dayOfYear()) * 1000u +
                         static_cast<uint32_t>(t.hour + t.minute + t.second) - 2016000000u;
    return static_cast<int32_t>(sum);
}

int32_t MyRandom::dailySeed(const LocalDateTime& t) {
    return t.year * 10000 + t.month * 100 + t.day;
}

int32_t MyRandom::getWeekNumber(const LocalDateTime& t) {
    // Week 1 starts on the Monday of the week holding 4 January. Late December keeps
    // counting in its own year (week 53 rather than week 1 of the next).
    LocalDateTime jan4 = t;
    jan4.month = 1;
    jan4.day = 4;
    const int64_t week1Monday = daysFromCivil(t.year, 1, 4) - jan4.weekdayIndex();
    const int64_t day = daysFromCivil(t.year, t.month, t.day);
    // Early January can belong to the previous year's last week. For 2021-01-01 week 1 starts on 4
    // January, so 2020-12-31 is numbered instead: 367 days after 2019-12-30, week 53.
    if (day < week1Monday) {
        LocalDateTime lastOfPrevious = t;
        lastOfPrevious.year = t.year - 1;
        lastOfPrevious.month = 12;
        lastOfPrevious.day = 31;
        return getWeekNumber(lastOfPrevious);
    }
    return static_cast<int32_t>((day - week1Monday) / 7 + 1);
}

int32_t MyRandom::getWeeklySeed(const LocalDateTime& t) {
    // Going through Monday gives the whole week one seed, even across New Year: 2019-12-30 and
    // 2020-01-01 both yield 30190053.
    const LocalDateTime monday = t.plusDays(-t.weekdayIndex());
    return 10000000 + monday.year * 10000 + getWeekNumber(monday);
}

LocalDateTime MyRandom::daysBack(int32_t backDay) const {
    return clock_->now().plusDays(-static_cast<int64_t>(backDay));
}

LocalDateTime MyRandom::weeksBack(int32_t backWeek) const {
    return clock_->now().plusDays(-7 * static_cast<int64_t>(backWeek));
}

int32_t MyRandom::getRandomSeed() const {
    return clockSeed(clock_->now());
}

int32_t MyRandom::getDailySeed(int32_t backDay) const {
    return dailySeed(daysBack(backDay));
}

int32_t MyRandom::getWeeklySeed(int32_t backWeek) const {
    return getWeeklySeed(weeksBack(backWeek));
}

int32_t MyRandom::getWeekNumber(int32_t backWeek) const {
    return getWeekNumber(weeksBack(backWeek));
}

std::string MyRandom::getWeekTitle(int32_t backWeek) const {
    return std::to_string(weeksBack(backWeek).year) + " - Week " +
           std::to_string(getWeekNumber(backWeek));
}

std::string MyRandom::getDayTitle(int32_t backDay) const {
    const LocalDateTime t = daysBack(backDay);
    char year[8];
    std::snprintf(year, sizeof year, "%04d", t.year);
    return names_->weekdays[static_cast<std::size_t>(t.weekdayIndex())] + ", " +
           std::to_string(t.day) + " " + names_->months[static_cast<std::size_t>(t.month - 1)] +
           " " + year;
}

std::string MyRandom::getDayHashtag(int32_t forSeed) const {
    int32_t back = 0;
    // Only today and the six days before it are tried; a seed that matches none of them gets
    // today's date.
    for (int32_t b = 0; b <= 6; ++b) {
        if (getDailySeed(b) == forSeed) {
            back = b;
            break;
        }
    }
    char date[16];
    const LocalDateTime t = daysBack(back);
    std::snprintf(date, sizeof date, "%04d%02d%02d", t.year, t.month, t.day);
    return std::string("#askewchess") + date;
}

std::string MyRandom::getWeekHashtag(int32_t forSeed) const {
    int32_t back = 0;
    for (int32_t b = 0; b <= 6; ++b) {
        if (getWeeklySeed(b) == forSeed) {
            back = b;
            break;
        }
    }
    char year[8];
    std::snprintf(year, sizeof year, "%04d", weeksBack(back).year);
    return std::string("#askewchess") + year + std::to_string(getWeekNumber(back));
}

}  // namespace askew
