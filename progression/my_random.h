#pragma once
// Seeds, week numbers, titles and share hashtags from the local clock and calendar.

#include <array>
#include <cstdint>
#include <string>

#include "progression/clock.h"

namespace askew {

// Day and month names for the day title; English unless the device language says otherwise.
struct CalendarNames {
    std::array<std::string, 7> weekdays;  // Monday first
    std::array<std::string, 12> months;   // abbreviated, January first

    static const CalendarNames& english();
};

// Stateless apart from the clock it reads and the names it writes; every call reads "now".
class MyRandom {
  public:
    explicit MyRandom(const Clock& clock, const CalendarNames& names = CalendarNames::english())
        : clock_(&clock), names_(&names) {}

    int32_t getRandomSeed() const;
    int32_t getDailySeed(int32_t backDay) const;
    int32_t getWeeklySeed(int32_t backWeek) const;
    int32_t getWeekNumber(int32_t backWeek) const;
    std::string getWeekTitle(int32_t backWeek) const;
    std::string getDayTitle(int32_t backDay) const;
    std::string getDayHashtag(int32_t forSeed) const;
    std::string getWeekHashtag(int32_t forSeed) const;

    // The same rules on a given moment.
    static int32_t clockSeed(const LocalDateTime& t);
    static int32_t dailySeed(const LocalDateTime& t);
    static int32_t getWeeklySeed(const LocalDateTime& t);
    static int32_t getWeekNumber(const LocalDateTime& t);

  private:
    LocalDateTime daysBack(int32_t backDay) const;
    LocalDateTime weeksBack(int32_t backWeek) const;

    const Clock* clock_;
    const CalendarNames* names_;
};

}  // namespace askew
