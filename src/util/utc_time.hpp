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
// The same as a std::tm for strftime; none when the year does not fit it.
std::optional<std::tm> to_tm(const UtcTime& t);

}  // namespace kyb_wom::util
