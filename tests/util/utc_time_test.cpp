/*
 * Checks the conversion between Unix seconds and the UTC calendar. utc_time splits seconds into
 * date and time, to_tm hands these on as a C tm where the year fits, and days_from_civil leads
 * from a date back to the day number.
 */
#include <gtest/gtest.h>

#include <limits>

#include "util/util.hpp"

using namespace kyb_wom::util;

TEST(UtcTime, KnownDatesWeekdaysAndYearDays) {
    struct Case {
        std::int64_t secs;
        std::int64_t year;
        unsigned month, day, hour, minute, second, weekday, year_day;
    };
    // Weekdays count from Sunday as 0 and year days from 0, so the last day of leap year 2024 is
    // 365. Second -1 must round down to the day before, giving 23:59:59.
    const Case cases[] = {
        {0, 1970, 1, 1, 0, 0, 0, 4, 0},
        {-1, 1969, 12, 31, 23, 59, 59, 3, 364},
        {951782400, 2000, 2, 29, 0, 0, 0, 2, 59},
        {1700000000, 2023, 11, 14, 22, 13, 20, 2, 317},
        {1735689599, 2024, 12, 31, 23, 59, 59, 2, 365},
        {-62135596800, 1, 1, 1, 0, 0, 0, 1, 0},
    };
    for (const auto& c : cases) {
        const UtcTime t = utc_time(c.secs);
        EXPECT_EQ(t.year, c.year) << c.secs;
        EXPECT_EQ(t.month, c.month) << c.secs;
        EXPECT_EQ(t.day, c.day) << c.secs;
        EXPECT_EQ(t.hour, c.hour) << c.secs;
        EXPECT_EQ(t.minute, c.minute) << c.secs;
        EXPECT_EQ(t.second, c.second) << c.secs;
        EXPECT_EQ(t.weekday, c.weekday) << c.secs;
        EXPECT_EQ(t.year_day, c.year_day) << c.secs;
        ASSERT_TRUE(to_tm(t));
        EXPECT_EQ(to_tm(t)->tm_year, c.year - 1900);
    }
}

// 64-bit seconds reach years in the hundreds of billions, beyond the int that tm_year holds.
TEST(UtcTime, EndsOfTheRangeGiveADateButNoTm) {
    for (std::int64_t s : {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()}) {
        const UtcTime t = utc_time(s);
        EXPECT_GE(t.month, 1u);
        EXPECT_LE(t.month, 12u);
        EXPECT_LT(t.hour, 24u);
        EXPECT_FALSE(to_tm(t));
    }
}

// The calendar repeats after 400 years, so this range covers every kind of leap and century year.
TEST(UtcTime, DaysFromCivilIsTheInverseOfTheCalendar) {
    // Every day from 1600 to 2400, across leap and century years.
    const std::int64_t first = days_from_civil(1600, 1, 1), last = days_from_civil(2400, 12, 31);
    for (std::int64_t day = first; day <= last; ++day) {
        const UtcTime t = utc_time(day * 86400);
        ASSERT_EQ(days_from_civil(t.year, t.month, t.day), day) << t.year << "-" << t.month << "-" << t.day;
        ASSERT_LE(t.day, days_in_month(t.year, t.month));
    }
    EXPECT_EQ(days_from_civil(1970, 1, 1), 0);
    EXPECT_EQ(days_in_month(1900, 2), 28u);
    EXPECT_EQ(days_in_month(2000, 2), 29u);
    EXPECT_EQ(days_in_month(2024, 2), 29u);
    EXPECT_EQ(days_in_month(2023, 4), 30u);
}
