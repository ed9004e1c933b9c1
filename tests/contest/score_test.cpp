/*
 * Checks how a contest log turns into a score, how times are written for log files and how text is
 * folded to ASCII. The score table builds small logs with qso() and compares the whole Score, so a
 * wrong count of duplicates or multipliers shows up even when the total happens to agree. The
 * other two tests are plain tables of input and expected text.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "contest/contest.hpp"

using namespace kyb_wom::contest;

namespace {

// Only these four fields are set; the rest of Qso keeps its defaults.
Qso qso(std::string call, std::string grid, std::string band, std::string exch_rcvd = "") {
    Qso q;
    q.call = std::move(call);
    q.grid = std::move(grid);
    q.band = std::move(band);
    q.exch_rcvd = std::move(exch_rcvd);
    return q;
}

// The total comes before the points in this argument list, so the two are easily swapped. In
// make_score(2, 0, 2, 8, 4), 4 points times 2 multipliers give the total of 8.
Score make_score(std::uint64_t qsos, std::uint64_t dupes, std::uint64_t mults, std::uint64_t total,
                 std::uint32_t points) {
    return Score{qsos, dupes, mults, total, points};
}

}  // namespace

TEST(ContestScore, DupesAndMultipliers) {
    struct Case {
        const char* what;
        Contest contest;
        const char* own_grid;
        std::vector<Qso> log;
        Score want;
    };
    // Ten different calls, W0AW to W9AW, so that none counts as a duplicate.
    std::vector<Qso> field_day;
    for (int i = 0; i < 10; ++i) field_day.push_back(qso("W" + std::to_string(i) + "AW", "", "20 m", "1D EMA"));

    // Bands are compared by meaning: "20 m" and "20m" are the same band, so the second K1ABC is a
    // duplicate and its new field IQ25 earns nothing. In the Roundup row "OH" and "oh" make one
    // multiplier and the German call another, so 3 points times 2 give 6. Contests without
    // multipliers report 0 for them and use the points as the total.
    const Case cases[] = {
        {"empty log", Contest::WW_DIGI, "JN35", {}, make_score(0, 0, 0, 0, 0)},
        {"same call twice on 20 m: points and multiplier only from the first",
         Contest::WW_DIGI,
         "JN35",
         {qso("K1ABC", "FN42", "20 m"), qso("K1ABC", "IQ25", "20m")},
         make_score(1, 1, 1, 2, 2)},
        {"same call on 20 m and 40 m: two QSOs, one field per band",
         Contest::WW_DIGI,
         "JN35",
         {qso("K1ABC", "FN42", "20 m"), qso("K1ABC", "FN42", "40 m")},
         make_score(2, 0, 2, 8, 4)},
        {"calls differing in case are dupes",
         Contest::WW_DIGI,
         "JN35",
         {qso("k1abc", "FN42", "20 m"), qso("K1ABC", "FN42", "20 m")},
         make_score(1, 1, 1, 2, 2)},
        {"every locator empty: a point each, no multiplier, total 0",
         Contest::WW_DIGI,
         "",
         {qso("K1ABC", "", "20 m"), qso("W9XYZ", "", "20 m")},
         make_score(2, 0, 0, 0, 2)},
        {"field day: 10 QSOs of 2 points", Contest::FIELD_DAY, "JN35", field_day, make_score(10, 0, 0, 20, 20)},
        {"roundup: two OH stations and a German call give two multipliers",
         Contest::ROUNDUP,
         "JN35",
         {qso("W8AA", "", "20 m", "OH"), qso("K8BB", "", "40 m", "oh"), qso("DL1ABC", "", "20 m", "0012")},
         make_score(3, 0, 2, 6, 3)},
        {"roundup multipliers count once for the whole contest",
         Contest::ROUNDUP,
         "JN35",
         {qso("DL1ABC", "", "20 m", "0012"), qso("DL1ABC", "", "40 m", "0013"), qso("DK2XY", "", "80 m", "0001")},
         make_score(3, 0, 1, 3, 3)},
        {"arrl-digi: the points alone",
         Contest::ARRL_DIGI,
         "JN35",
         {qso("K1ABC", "FN42", "20 m"), qso("I1ABC", "JN35", "20 m")},
         make_score(2, 0, 0, 13, 13)},
        {"eu-vhf: kilometres plus one, the points alone",
         Contest::EU_VHF,
         "JN35AB",
         {qso("I1ABC", "JN35RN", "2 m"), qso("I2ABC", "", "2 m")},
         make_score(2, 0, 0, 124, 124)},
        {"na-vhf: a locator per band",
         Contest::NA_VHF,
         "FN42",
         {qso("W1AW", "FN31", "6 m"), qso("W2AW", "fn31", "6 m"), qso("W1AW", "FN31", "2 m")},
         make_score(3, 0, 2, 6, 3)},
    };
    for (const auto& c : cases) EXPECT_EQ(score(c.contest, c.own_grid, c.log), c.want) << c.what;
}

TEST(ContestFmt, UtcTimesWithStrftimePatterns) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double time;
        const char* pattern;
        const char* text;
    };
    // Fractions of a second are dropped, and a time that is not a number is written as time 0.
    // Times before 1970 count backwards, so -1 is the last second of 1969. The leap day in 2000 is
    // day 31 + 29 = 060.
    const Case cases[] = {
        {1700000000, "%Y%m%d", "20231114"},
        {1700000000.9, "%Y-%m-%d %H%M%S", "2023-11-14 221320"},
        {1739629920, "%Y-%m-%d %H%M", "2025-02-15 1432"},
        {1739629920, "%y%m%d;%H%M", "250215;1432"},
        {0, "%Y-%m-%d %H:%M:%S %a %j", "1970-01-01 00:00:00 Thu 001"},
        {nan, "%Y%m%d", "19700101"},
        {-1, "%Y-%m-%d %H:%M:%S", "1969-12-31 23:59:59"},
        {951782400, "%Y-%m-%d %j %A", "2000-02-29 060 Tuesday"},
        {1709164800, "%d/%m/%Y", "29/02/2024"},
        {1e300, "%Y", ""},  // saturates far beyond any calendar year of std::tm
        {-1e300, "%Y", ""},
        {1700000000, "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(fmt(c.time, c.pattern), c.text) << c.time << " " << c.pattern;
}

// One question mark stands for one character, not for one byte: the two bytes of "ç" give a single
// "?", and so does a lone 0xff. Control characters become spaces first, which is why the newline
// after Perugia is trimmed away. A no-break space is not treated as a space and becomes "?".
TEST(ContestAscii, FoldsAccentsAndControlsForContestFiles) {
    const std::pair<const char*, const char*> cases[] = {
        {"Città di Castello", "Citta di Castello"},
        {"José", "Jose"},
        {"Ñandú", "?andu"},
        {"ç", "?"},
        {"a\tb", "a b"},
        {"  Perugia \n", "Perugia"},
        {"ÀÈÉÌÒÙ", "AEEIOU"},
        {"àáâäèéêëìíîïòóôöùúûü", "aaaaeeeeiiiioooouuuu"},
        {"Ç ß €", "? ? ?"},
        {"a\x7f"
         "b\u0085c",
         "a b c"},
        {"x\u00a0y", "x?y"},
        {"bad\xff"
         "byte",
         "bad?byte"},
        {"~ !", "~ !"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(ascii(in), out) << in;
}
