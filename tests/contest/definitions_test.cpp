/*
 * Pins the fixed facts about the six contests: keys, word lists, allowed bands, log names by date,
 * points and multipliers. Most tests loop over a table of inputs with the expected result beside
 * them, so a rule is changed or added by editing a row. They share nothing but the date constants
 * and can run in any order. Several rows pass raw text with spaces or lower case, which shows
 * whether a function tidies its input itself or leaves that to its caller.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "contest/contest.hpp"

using namespace kyb_wom::contest;

namespace {
// Midnight UTC of a few dates.
constexpr double JAN_5_2024 = 1704412800;
// Last day before March in a leap year: NA-VHF must still get its January name here, and five days
// later the June one.
constexpr double FEB_29_2024 = 1709164800;
constexpr double MAR_5_2024 = 1709596800;
constexpr double AUG_15_2024 = 1723680000;
constexpr double DEC_31_2024 = 1735603200;
}  // namespace

TEST(Contest, KeysNamesAndCqWordsInEnumerationOrder) {
    struct Row {
        Contest c;
        // Doubles as the position in ALL_CONTESTS, so the enumeration and that array have to be
        // reordered together.
        int index;
        const char* key;
        const char* name;
        const char* cq;
        // Agrees with the Multipliers test below: the three contests marked false there give no
        // multiplier even with a full locator or exchange.
        bool multiplies;
    };
    const Row rows[] = {
        {Contest::WW_DIGI, 0, "WW-DIGI", "World Wide Digi", "WW", true},
        {Contest::ARRL_DIGI, 1, "ARRL-DIGI", "ARRL Digital", "TEST", false},
        {Contest::ROUNDUP, 2, "ROUNDUP", "FT / RTTY Roundup", "RU", true},
        {Contest::FIELD_DAY, 3, "FIELD-DAY", "ARRL Field Day", "FD", false},
        {Contest::EU_VHF, 4, "EU-VHF", "VHF Europa", "TEST", false},
        {Contest::NA_VHF, 5, "NA-VHF", "VHF Nord America", "TEST", true},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(r.c.index(), r.index);
        EXPECT_EQ(ALL_CONTESTS[r.index], r.c);
        EXPECT_EQ(r.c.key(), r.key);
        EXPECT_EQ(r.c.display_name(), r.name);
        EXPECT_EQ(r.c.cq_word(), r.cq);
        EXPECT_EQ(r.c.multiplies(), r.multiplies);
        EXPECT_FALSE(r.c.rules().empty());
        EXPECT_EQ(Contest::from_key(r.key), r.c);
        // The round trip means no two contests may share a byte. With from_byte(255) empty, as
        // checked in the next test, 255 stays free to mean "no contest".
        EXPECT_EQ(from_byte(to_byte(r.c)), r.c);
    }
    EXPECT_EQ(Contest(Contest::FIELD_DAY).rules(),
              "Si scambiano classe e sezione (fuori dal Nord America: 1D DX). Due punti a QSO.");
}

TEST(Contest, FromKeyIsExactAndNoContestIsByte255) {
    // Neither case nor spaces are forgiven, and a longer word that starts with a valid key does
    // not match.
    for (const char* bad : {"ww-digi", " WW-DIGI", "WW-DIGI ", "FIELD-DAYS", "", "Nessuno"})
        EXPECT_FALSE(Contest::from_key(bad)) << bad;
    EXPECT_EQ(to_byte(std::nullopt), 255);
    EXPECT_FALSE(from_byte(255));
    // The indices run from 0 to 5, so 6 is the first value past the end and must come back empty
    // rather than as a contest.
    EXPECT_FALSE(from_byte(6));
}

TEST(Contest, StateAndSectionLists) {
    EXPECT_EQ(STATES.size(), 65u);
    EXPECT_EQ(SECTIONS.size(), 86u);
    // A set drops repeats, so reaching the full count again proves that the list holds no
    // duplicate.
    EXPECT_EQ(std::set<std::string_view>(STATES.begin(), STATES.end()).size(), 65u);
    EXPECT_EQ(std::set<std::string_view>(SECTIONS.begin(), SECTIONS.end()).size(), 86u);
    EXPECT_EQ(STATES.front(), "AL");
    EXPECT_EQ(STATES.back(), "DC");
    EXPECT_EQ(SECTIONS.back(), "NB");
    EXPECT_TRUE(is_state("PEI"));
    // The lookup takes the word as it is, so callers have to trim and upper-case typed text first.
    EXPECT_FALSE(is_state("pei"));
    EXPECT_FALSE(is_state(" OH"));
    EXPECT_TRUE(is_section("DX"));
    EXPECT_FALSE(is_section("EMX"));
}

TEST(Contest, BandNumber) {
    // Leading digits are read and the rest is ignored, so "20 m" and "20m" both give 20. No digit
    // at the very start gives 0, as for " 20 m". 4294967295 is the largest value that fits in 32
    // bits; one more gives 0 instead of wrapping round.
    const std::pair<const char*, std::uint32_t> cases[] = {
        {"20 m", 20},      {"20m", 20},  {"160 m", 160},       {"2 m", 2},
        {"m", 0},          {"", 0},      {"99999999999 m", 0}, {"4294967295", 4294967295u},
        {"4294967296", 0}, {" 20 m", 0},
    };
    for (const auto& [band, n] : cases) EXPECT_EQ(band_number(band), n) << band;
}

TEST(Contest, BandOk) {
    struct Case {
        Contest c;
        const char* band;
        bool ok;
    };
    // An empty band is accepted, at least for Field Day, so a contact whose band is not known is
    // not refused. The refused rows sit next to accepted ones: Roundup takes 160 m but not 6 m,
    // EU-VHF takes 6 m but not 20 m.
    const Case cases[] = {
        {Contest::FIELD_DAY, "20 m", true},  {Contest::FIELD_DAY, "30 m", false}, {Contest::FIELD_DAY, "60 m", false},
        {Contest::FIELD_DAY, "12 m", false}, {Contest::FIELD_DAY, "17 m", false}, {Contest::FIELD_DAY, "6 m", true},
        {Contest::FIELD_DAY, "", true},      {Contest::ROUNDUP, "6 m", false},    {Contest::ROUNDUP, "160 m", true},
        {Contest::WW_DIGI, "6 m", false},    {Contest::WW_DIGI, "10 m", true},    {Contest::ARRL_DIGI, "6 m", true},
        {Contest::ARRL_DIGI, "30 m", false}, {Contest::EU_VHF, "2 m", true},      {Contest::EU_VHF, "6 m", true},
        {Contest::EU_VHF, "20 m", false},    {Contest::NA_VHF, "6 m", true},      {Contest::NA_VHF, "70 cm", false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.c.band_ok(c.band), c.ok) << c.c.key() << " " << c.band;
}

TEST(Contest, DefaultNameByMonth) {
    struct Case {
        Contest c;
        double time;
        const char* name;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The month picks the name for two contests. NA-VHF gives JAN in January and February, JUN in
    // March and December, CQ-VHF in August and SEP in September (1727000000 is 22 September 2024).
    // Roundup changes between January and March. The other four are checked on one date, with a
    // name that carries no month.
    const Case cases[] = {
        {Contest::ROUNDUP, JAN_5_2024, "ARRL-RTTY"},    {Contest::ROUNDUP, MAR_5_2024, "FT-ROUNDUP"},
        {Contest::ROUNDUP, 1e300, "ARRL-RTTY"},  // outside the calendar counts as January
        {Contest::NA_VHF, JAN_5_2024, "ARRL-VHF-JAN"},  {Contest::NA_VHF, FEB_29_2024, "ARRL-VHF-JAN"},
        {Contest::NA_VHF, MAR_5_2024, "ARRL-VHF-JUN"},  {Contest::NA_VHF, AUG_15_2024, "CQ-VHF"},
        {Contest::NA_VHF, DEC_31_2024, "ARRL-VHF-JUN"}, {Contest::NA_VHF, nan, "ARRL-VHF-JAN"},  // NaN is 1970-01-01
        {Contest::NA_VHF, 1727000000, "ARRL-VHF-SEP"},  {Contest::WW_DIGI, AUG_15_2024, "WW-DIGI"},
        {Contest::ARRL_DIGI, AUG_15_2024, "ARRL-DIGI"}, {Contest::FIELD_DAY, AUG_15_2024, "ARRL-FD"},
        {Contest::EU_VHF, AUG_15_2024, "IARU-R1-VHF"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.c.default_name(c.time), c.name) << c.c.key() << " " << c.time;
}

TEST(Contest, PointsPerQso) {
    // WW-DIGI and ARRL-DIGI start from 1 point and grow with distance between squares: 3495 km
    // gives 2 and 7, which fits one more point per whole 3000 km and per whole 500 km (1 + 6).
    // EU-VHF counts the started kilometre, so 123.94 km gives 124 and the same locator gives 1. A
    // missing or bad locator still earns 1 in the first two but 0 in EU-VHF.
    struct Case {
        Contest c;
        const char* own;
        const char* other;
        std::uint32_t points;
    };
    // JN35 to IQ25 is 3495 km between square centres, JN35 to FN42 5993 km; JN35AB to JN35RN 123.94 km.
    const Case cases[] = {
        {Contest::WW_DIGI, "JN35", "JN35", 1},     {Contest::WW_DIGI, "JN35", "IQ25", 2},
        {Contest::WW_DIGI, " jn35xx ", "FN42", 2}, {Contest::WW_DIGI, "", "JN35", 1},
        {Contest::WW_DIGI, "JN35AB", "JN35XX", 1}, {Contest::ARRL_DIGI, "JN35", "IQ25", 7},
        {Contest::ARRL_DIGI, "JN35", "FN42", 12},  {Contest::ARRL_DIGI, "JN35", "bad", 1},
        {Contest::ROUNDUP, "JN35", "FN42", 1},     {Contest::FIELD_DAY, "", "", 2},
        {Contest::NA_VHF, "JN35", "FN42", 1},      {Contest::EU_VHF, "JN35AB", "JN35RN", 124},
        {Contest::EU_VHF, "JN35AB", "JN35AB", 1},  {Contest::EU_VHF, "JN35AB", "", 0},
        {Contest::EU_VHF, "", "JN35AB", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.c.points(c.own, c.other), c.points) << c.c.key() << " " << c.own << " " << c.other;
}

TEST(Contest, Multipliers) {
    struct Case {
        Contest c;
        const char* call;
        const char* grid;
        const char* band;
        const char* exchange;
        std::optional<std::string> mult;
    };
    // WW-DIGI joins the first two locator characters to the band number, NA-VHF the first four; a
    // shorter locator gives none. Roundup prefers a state in the exchange. With a serial number it
    // falls back to the country of the call, except for the W, K and VE calls here, which give
    // none. A prefix without a known country is kept up to its last digit, so zd8z1ab gives ZD8Z1,
    // and a call without a digit gives none.
    const Case cases[] = {
        {Contest::WW_DIGI, "I1ABC", "jn35", "20 m", "", "JN 20"},
        {Contest::WW_DIGI, "I1ABC", "J", "20 m", "", std::nullopt},
        {Contest::WW_DIGI, "I1ABC", "12", "40 m", "", "12 40"},  // no locator check
        {Contest::NA_VHF, "W1AW", "fn42", "6 m", "", "FN42 6"},
        {Contest::NA_VHF, "W1AW", "FN4", "6 m", "", std::nullopt},
        {Contest::ROUNDUP, "W1AW", "", "20 m", "  oh ", "OH"},
        {Contest::ROUNDUP, "VE3ABC", "", "20 m", "0012", std::nullopt},
        {Contest::ROUNDUP, "K1ABC", "", "20 m", "0012", std::nullopt},
        {Contest::ROUNDUP, "I1ABC", "", "20 m", "0012", "Italia"},
        {Contest::ROUNDUP, "dl1abc", "", "20 m", "0007", "Germania"},
        {Contest::ROUNDUP, "ZD8ABC", "", "20 m", "0012", "ZD8"},
        {Contest::ROUNDUP, "zd8z1ab", "", "20 m", "0012", "ZD8Z1"},
        {Contest::ROUNDUP, "QABC", "", "20 m", "0012", std::nullopt},
        {Contest::ARRL_DIGI, "I1ABC", "JN35", "20 m", "JN35", std::nullopt},
        {Contest::FIELD_DAY, "W1AW", "", "20 m", "1D EMA", std::nullopt},
        {Contest::EU_VHF, "I1ABC", "JN35AB", "2 m", "0001 JN35AB", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.c.mult(c.call, c.grid, c.band, c.exchange), c.mult) << c.c.key() << " " << c.call;
}
