#pragma once
// Local date and time, read from one injectable clock so that seeds and titles can be pinned
// to any moment in tests and tools.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace askew {

// A local wall-clock moment on the Gregorian calendar.
struct LocalDateTime {
    int32_t year = 2000;
    int32_t month = 1;  // 1..12
    int32_t day = 1;    // 1..31
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
    int32_t millisecond = 0;

    bool operator==(const LocalDateTime&) const = default;

    // 0 Monday .. 6 Sunday.
    int32_t weekdayIndex() const;
    // 1 for 1 January.
    int32_t dayOfYear() const;
    // The same wall-clock time `days` calendar days later (earlier when negative).
    LocalDateTime plusDays(int64_t days) const;
    // Whether the fields name a real date and time.
    bool valid() const;
};

// Days since 1970-01-01 of a Gregorian date (negative before).
int64_t daysFromCivil(int32_t year, int32_t month, int32_t day);

// Reads "YYYY-MM-DD", "YYYY-MM-DDTHH:MM", "YYYY-MM-DDTHH:MM:SS" or "YYYY-MM-DDTHH:MM:SS.fff"
// (a blank may stand for the T); nothing when the text is not such a moment.
std::optional<LocalDateTime> parseIsoDateTime(std::string_view text);
// "YYYY-MM-DDTHH:MM:SS.fff".
std::string formatIsoDateTime(const LocalDateTime& t);

class Clock {
  public:
    virtual ~Clock() = default;
    virtual LocalDateTime now() const = 0;
};

// The device clock in the local time zone.
class SystemClock final : public Clock {
  public:
    LocalDateTime now() const override;
};

// Always answers the moment it was given; tests move it by hand.
class FixedClock final : public Clock {
  public:
    explicit FixedClock(LocalDateTime t) : t_(t) {}
    LocalDateTime now() const override { return t_; }
    void set(LocalDateTime t) { t_ = t; }

  private:
    LocalDateTime t_;
};

}  // namespace askew
