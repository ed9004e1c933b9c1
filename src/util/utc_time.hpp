#pragma once
// Calendar date and time in UTC from seconds since 1970, without the C library's time-zone state,
// valid for every 64-bit second count (proleptic Gregorian calendar).

#include <cstdint>
#include <ctime>
#include <optional>

namespace kyb_wom::util {

struct UtcTime {
    std::int64_t year = 1970;
    unsigned month = 1;  // 1..12
    unsigned day = 1;    // 1..31
    unsigned hour = 0;
    unsigned minute = 0;
    unsigned second = 0;
    unsigned weekday = 4;   // 0 Sunday .. 6 Saturday
    unsigned year_day = 0;  // 0..365
};

UtcTime utc_time(std::int64_t seconds);
// Days since 1970-01-01 of a date (month 1..12, day 1..31), the inverse of utc_time's calendar.
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day);
// 28..31 for a month 1..12 of the year.
unsigned days_in_month(std::int64_t year, unsigned month);
// The same as a std::tm for strftime; none when the year does not fit it.
std::optional<std::tm> to_tm(const UtcTime& t);

}  // namespace kyb_wom::util
