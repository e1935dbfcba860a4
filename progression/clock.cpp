/*
 * Works out dates through a single day count: daysFromCivil turns a date into days since
 * 1970-01-01 and civilFromDays turns it back, so weekdays, days of the year and day offsets become
 * integer sums. Text is read by small helpers that advance a shared position, and the result is
 * checked against the calendar before it is returned. The system clock fills the same struct from
 * local time. No state is kept between calls.
 */
#include "progression/clock.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace askew {
namespace {

bool isLeap(int32_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// m must be 1 to 12 because it indexes the table, so valid() has to test the month before calling
// here.
int32_t daysInMonth(int32_t y, int32_t m) {
    static constexpr int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

// Reads exactly `count` digits at `pos`.
bool readDigits(std::string_view s, std::size_t& pos, std::size_t count, int32_t& out) {
    if (pos + count > s.size()) return false;
    int32_t v = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = s[pos + i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    // The position and the output change only on success; a failed read leaves both as they were.
    pos += count;
    out = v;
    return true;
}

bool expect(std::string_view s, std::size_t& pos, char c) {
    if (pos >= s.size() || s[pos] != c) return false;
    ++pos;
    return true;
}

}  // namespace

int64_t daysFromCivil(int32_t year, int32_t month, int32_t day) {
    // Era-based count (400-year cycles), exact for every Gregorian date.
    const int64_t y = static_cast<int64_t>(year) - (month <= 2 ? 1 : 0);
    // Division truncates toward zero, so a negative year is shifted first to round down: year -1
    // falls in era -1 and yoe stays within 0..399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // Months count from March as 0, which puts the leap day at the end of the counted year.
    const int64_t mp = (month + 9) % 12;
    const int64_t doy = (153 * mp + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01, era is 4, yoe 369, doy 306 and doe 135080, so 584388 + 135080 - 719468 gives
    // 0.
    return era * 146097 + doe - 719468;
}

namespace {

void civilFromDays(int64_t z, int32_t& year, int32_t& month, int32_t& day) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Takes the leap days out before dividing by 365. On the last day of a cycle, doe 146096, the
    // final term keeps the result at 399 instead of 400.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    year = static_cast<int32_t>(yoe + era * 400 + (m <= 2 ? 1 : 0));
    month = static_cast<int32_t>(m);
    day = static_cast<int32_t>(d);
}

}  // namespace

int32_t LocalDateTime::weekdayIndex() const {
    // 1970-01-01 was a Thursday (index 3).
    const int64_t d = daysFromCivil(year, month, day);
    // A negative count leaves a negative remainder, hence the added 7: 1969-12-28 has d = -4,
    // which gives -1 and then 6, a Sunday.
    return static_cast<int32_t>(((d + 3) % 7 + 7) % 7);
}

int32_t LocalDateTime::dayOfYear() const {
    return static_cast<int32_t>(daysFromCivil(year, month, day) - daysFromCivil(year, 1, 1) + 1);
}

LocalDateTime LocalDateTime::plusDays(int64_t days) const {
    LocalDateTime out = *this;
    civilFromDays(daysFromCivil(year, month, day) + days, out.year, out.month, out.day);
    return out;
}

bool LocalDateTime::valid() const {
    return month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month) && hour >= 0 &&
           hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59 &&
           millisecond >= 0 && millisecond <= 999;
}

std::optional<LocalDateTime> parseIsoDateTime(std::string_view s) {
    LocalDateTime t;
    std::size_t pos = 0;
    if (!readDigits(s, pos, 4, t.year) || !expect(s, pos, '-') || !readDigits(s, pos, 2, t.month) ||
        !expect(s, pos, '-') || !readDigits(s, pos, 2, t.day))
        return std::nullopt;
    // Each further part may be absent, but an hour without minutes fails.
    if (pos < s.size()) {
        if (s[pos] != 'T' && s[pos] != ' ') return std::nullopt;
        ++pos;
        if (!readDigits(s, pos, 2, t.hour) || !expect(s, pos, ':') ||
            !readDigits(s, pos, 2, t.minute))
            return std::nullopt;
        if (pos < s.size()) {
            if (!expect(s, pos, ':') || !readDigits(s, pos, 2, t.second)) return std::nullopt;
            if (pos < s.size()) {
                if (!expect(s, pos, '.') || !readDigits(s, pos, 3, t.millisecond))
                    return std::nullopt;
            }
        }
    }
    // Trailing characters and impossible dates such as 2023-02-29 are refused here.
    if (pos != s.size() || !t.valid()) return std::nullopt;
    return t;
}

std::string formatIsoDateTime(const LocalDateTime& t) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second, t.millisecond);
    return buf;
}

LocalDateTime SystemClock::now() const {
    using namespace std::chrono;
    const auto nowPoint = system_clock::now();
    const std::time_t secs = system_clock::to_time_t(nowPoint);
    std::tm local{};
    localtime_r(&secs, &local);
    const auto ms = duration_cast<milliseconds>(nowPoint.time_since_epoch()).count() % 1000;
    LocalDateTime t;
    t.year = local.tm_year + 1900;
    t.month = local.tm_mon + 1;
    t.day = local.tm_mday;
    t.hour = local.tm_hour;
    t.minute = local.tm_min;
    t.second = local.tm_sec > 59 ? 59 : local.tm_sec;  // a leap second reads as :59
    t.millisecond = static_cast<int32_t>(ms < 0 ? ms + 1000 : ms);
    return t;
}

}  // namespace askew
