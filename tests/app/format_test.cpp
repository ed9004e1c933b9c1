/*
 * Checks the exact text that the formatters give for frequencies, shortened names, times, dates
 * and sample rates, and the dates that the day parser takes or refuses. The tests pass literal
 * values and share only one reference midnight, so they need no order and no set-up. Results are
 * compared whole, so a changed blank, bracket or ellipsis fails.
 */
#include "app/format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kyb_wom::app {
namespace {

// 16 December 2026, 00:00 UTC.
constexpr double DEC_16_2026 = 1797379200.0;

TEST(FmtMhz, SixDecimalsWithABlankBeforeTheLastThree) {
    EXPECT_EQ(fmt_mhz(14.074), "14.074 000");
    EXPECT_EQ(fmt_mhz(144.174), "144.174 000");
    EXPECT_EQ(fmt_mhz(0.0), "0.000 000");
    EXPECT_EQ(fmt_mhz(7.0475), "7.047 500");
}

TEST(ShortText, CountsCharactersNotBytes) {
    // The limit counts the characters kept, and the ellipsis comes on top: 12 characters cut at 10
    // give 11 in the result.
    EXPECT_EQ(short_text("Scheda città", 10), "Scheda cit…");  // 12 characters, one accented
    EXPECT_EQ(short_text("Scheda citt", 11), "Scheda citt");
    EXPECT_EQ(short_text("Altoparlan", 10), "Altoparlan");  // exactly 10: unchanged
    EXPECT_EQ(short_text("àèìòùàèìòùà", 10), "àèìòùàèìòù…");
    EXPECT_EQ(short_text("", 3), "");
}

TEST(FmtTime, WholeSecondsInUtc) {
    EXPECT_EQ(fmt_time(0.0, "%H:%M"), "00:00");
    EXPECT_EQ(fmt_time(59.9, "%H%M%S"), "000059");
    EXPECT_EQ(fmt_time(DEC_16_2026 + 3723.5, "%d/%m/%Y %H:%M"), "16/12/2026 01:02");
    // Half a second before 1970 belongs to the last second of 1969: the time is rounded down, not
    // towards zero.
    EXPECT_EQ(fmt_time(-0.5, "%Y%m%d %H%M%S"), "19691231 235959");
    // Not-a-number is shown as time zero, unlike the out-of-range times below, which give an empty
    // text.
    EXPECT_EQ(fmt_time(std::nan(""), "%H%M%S"), "000000");
    // A huge time saturates to a date the calendar cannot hold: empty, no crash.
    EXPECT_EQ(fmt_time(1e300, "%Y"), "");
    EXPECT_EQ(fmt_time(-std::numeric_limits<double>::infinity(), "%Y"), "");
}

TEST(ItalianDate, DayMonthAbbreviationYear) {
    EXPECT_EQ(italian_date(0.0), "1 gen 1970");
    EXPECT_EQ(italian_date(DEC_16_2026 + 86399.0), "16 dic 2026");
    // Day 350 of 2026 less 200 is day 150, 30 May.
    EXPECT_EQ(italian_date(DEC_16_2026 - 200 * 86400.0), "30 mag 2026");
    EXPECT_EQ(italian_date(1e300), "");
}

// The start-up toast of a VBAN source: one pair of brackets, not "(porta 6980) (48000 Hz)".
TEST(WithRate, TheRateGoesInsideTheProgramsOwnBracket) {
    EXPECT_EQ(with_rate("Rete VBAN (porta 6980)", 48000, true), "Rete VBAN (porta 6980, 48000 Hz)");
    EXPECT_EQ(with_rate("Rete VBAN \"radio\" (porta 6981)", 44100, true), "Rete VBAN \"radio\" (porta 6981, 44100 Hz)");
    EXPECT_EQ(with_rate("USB Audio CODEC (hw:1,0)", 48000, false), "USB Audio CODEC (hw:1,0) (48000 Hz)")
        << "a device's own name is left as it is";
    EXPECT_EQ(with_rate("pulse", 44100, false), "pulse (44100 Hz)");
}

TEST(ParseDay, AcceptedForms) {
    for (const char* text : {"16/12/26", "16-12-2026", "16.12.2026", " 16 / 12 / 26 ", "2026-12-16", "16/12/2026"}) {
        const auto t = parse_day(text);
        ASSERT_TRUE(t.has_value()) << text;
        EXPECT_EQ(*t, DEC_16_2026) << text;
    }
    // A valid day may be 0.0, so callers must test for a value and not for a nonzero number.
    EXPECT_EQ(parse_day("1/1/1970"), 0.0);
    EXPECT_EQ(parse_day("29/02/2024"), 1709164800.0);
}

TEST(ParseDay, RejectedForms) {
    // These fail on the calendar (31 February, 29 February outside a leap year, day 0, month 13),
    // on the number of fields, on an empty field, on a letter or sign, and on a number too large
    // for a day.
    for (const char* text : {"31/02/2026", "16/12", "16/12/2026/1", "1a/12/26", "16//26", "", "29/02/2026", "0/1/2026",
                             "1/13/2026", "+1/12/2026", "99999999999/12/2026"}) {
        EXPECT_FALSE(parse_day(text).has_value()) << text;
    }
}

}  // namespace
}  // namespace kyb_wom::app
