/*
 * Converts seconds since 1970 to a UTC calendar date and back to day counts with integer
 * arithmetic alone. utc_time splits the seconds into whole days and a rest within the day, and
 * civil_from_days turns the days into a date. Both calendar directions count years from 1 March,
 * which puts the leap day at the end of the year and makes the month lengths follow one formula.
 */
#include "util/utc_time.hpp"

#include <array>
#include <limits>

namespace kyb_wom::util {

namespace {

constexpr std::int64_t SECONDS_PER_DAY = 86400;

struct Civil {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

// Date of a day count from 1970-01-01 (Howard Hinnant's algorithms, here and in days_from_civil).
Civil civil_from_days(std::int64_t z) {
    // Moves day 0 from 1970-01-01 to 0000-03-01.
    z += 719468;
    // An era is 400 years, or 146097 days. The adjustment rounds down for negative days: -1
    // belongs to era -1, not 0.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    // January and February close a year that began in March, so they belong to the next calendar
    // year.
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0);
    return {y, m, d};
}

bool is_leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned day_of_year(const Civil& c) {
    static constexpr std::array<unsigned, 12> BEFORE{0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    return BEFORE[c.month - 1] + c.day - 1 + (c.month > 2 && is_leap(c.year) ? 1 : 0);
}

}  // namespace

std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // The unsigned -3 wraps round to the right result: March becomes 0, January 10. For 1 April
    // the month is 1 and 155 / 5 gives 31 days.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

unsigned days_in_month(std::int64_t y, unsigned m) {
    static constexpr std::array<unsigned, 12> DAYS{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be 1 to 12, as it indexes the table unchecked.
    return m == 2 && is_leap(y) ? 29 : DAYS[m - 1];
}

UtcTime utc_time(std::int64_t seconds) {
    // Split without overflow even at the ends of the 64-bit range.
    std::int64_t days = seconds / SECONDS_PER_DAY;
    std::int64_t rest = seconds % SECONDS_PER_DAY;
    // Division truncates towards zero, so second -1 gives day 0 and rest -1; this makes it day -1,
    // 23:59:59.
    if (rest < 0) {
        rest += SECONDS_PER_DAY;
        --days;
    }
    const Civil c = civil_from_days(days);
    UtcTime t;
    t.year = c.year;
    t.month = c.month;
    t.day = c.day;
    t.hour = static_cast<unsigned>(rest / 3600);
    t.minute = static_cast<unsigned>(rest % 3600 / 60);
    t.second = static_cast<unsigned>(rest % 60);
    // 1970-01-01 was a Thursday.
    t.weekday = static_cast<unsigned>((days % 7 + 11) % 7);
    t.year_day = day_of_year(c);
    return t;
}

std::optional<std::tm> to_tm(const UtcTime& t) {
    const std::int64_t tm_year = t.year - 1900;
    // A 64-bit second count reaches years far beyond an int.
    if (tm_year < std::numeric_limits<int>::min() || tm_year > std::numeric_limits<int>::max()) return std::nullopt;
    std::tm tm{};
    tm.tm_year = static_cast<int>(tm_year);
    tm.tm_mon = static_cast<int>(t.month) - 1;
    tm.tm_mday = static_cast<int>(t.day);
    tm.tm_hour = static_cast<int>(t.hour);
    tm.tm_min = static_cast<int>(t.minute);
    tm.tm_sec = static_cast<int>(t.second);
    tm.tm_wday = static_cast<int>(t.weekday);
    tm.tm_yday = static_cast<int>(t.year_day);
    tm.tm_isdst = 0;
    return tm;
}

}  // namespace kyb_wom::util
