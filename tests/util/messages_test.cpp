/*
 * Checks how decoded radio messages are taken apart and how their parts are turned into facts for
 * the operator. Texts are split into words, and the count, place and shape of these decide who
 * calls, who is addressed and which QSO step is reached. Locators then lead to coordinates,
 * distance and bearing, and call prefixes to a country. Tables of inputs and expected results
 * drive much of it, with the input printed on failure.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "util/util.hpp"

using namespace kyb_wom::util;

namespace {

using Caller = std::optional<std::pair<std::string, std::string>>;
Caller caller(std::string call, std::string grid) { return std::pair{std::move(call), std::move(grid)}; }

}  // namespace

TEST(Messages, CleanCallStripsBracketsOnlyAtTheEnds) {
    EXPECT_EQ(clean_call("<Q1KMN>"), "Q1KMN");
    EXPECT_EQ(clean_call("<<>Q1KMN><"), "Q1KMN");
    EXPECT_EQ(clean_call("Q1<K>MN"), "Q1<K>MN");
    EXPECT_EQ(clean_call("q1kmn"), "q1kmn");
    EXPECT_EQ(clean_call("<>"), "");
    EXPECT_EQ(clean_call(""), "");
}

// The word count decides. With two words the second is the call; with three, the second is the
// call if the third is a locator, otherwise the third is. With four, the third is the call and the
// fourth is taken as locator; five give nothing.
TEST(Messages, CqCallerAcrossCqForms) {
    const std::vector<std::pair<std::string, Caller>> cases = {
        {"CQ Q1KMN JN35", caller("Q1KMN", "JN35")},
        {"CQ DX Q1KMN JN35", caller("Q1KMN", "JN35")},
        {"CQ DX Q1KMN", caller("Q1KMN", "")},
        {"CQ Q1KMN", caller("Q1KMN", "")},
        {"CQ <Q1KMN> JN35", caller("Q1KMN", "JN35")},
        {"  CQ   Q1KMN\tJN35 ", caller("Q1KMN", "JN35")},
        {"CQ POTA Q1KMN XY", caller("Q1KMN", "XY")},  // third word taken without test
        {"CQ Q1KMN RR73", caller("RR73", "")},        // RR73 is no locator
        {"CQ", std::nullopt},
        {"CQ A B C D", std::nullopt},
        {"cq Q1KMN JN35", std::nullopt},
        {"QF2RTW Q1KMN JN35", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(cq_caller(text), want) << text;
}

// The addressee is the first word without its brackets, or none for a CQ. In the "RR73;" form the
// sender is the bracketed call, not the one after the semicolon, which is a second station being
// addressed.
TEST(Messages, AddresseeAndSender) {
    using Opt = std::optional<std::string>;
    const std::vector<std::tuple<std::string, Opt, Opt>> cases = {
        {"CQ Q1KMN JN35", std::nullopt, "Q1KMN"},
        {"<QF2RTW> Q1KMN -08", "QF2RTW", "Q1KMN"},
        {"QF2RTW Q1KMN -08", "QF2RTW", "Q1KMN"},
        {"QF2RTW <Q1KMN> RR73", "QF2RTW", "Q1KMN"},
        {"QF2RTW RR73; Q1KMN <QV6KWRM> -12", "QF2RTW", "QV6KWRM"},
        {"QF2RTW", "QF2RTW", std::nullopt},
        {"CQ", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const auto& [text, to, from] : cases) {
        EXPECT_EQ(addressee(text), to) << text;
        EXPECT_EQ(sender(text), from) << text;
    }
}

TEST(Messages, DxpedForm) {
    EXPECT_EQ(parse_dxped("QF2RTW RR73; Q1KMN <QV6KWRM> -12"), (Dxped{"QF2RTW", "Q1KMN", "QV6KWRM", -12}));
    // The closing bracket may be missing, but the opening one is required, as the list of bad
    // texts shows.
    EXPECT_EQ(parse_dxped("<QF2RTW> RR73; Q1KMN <QV6KWRM +07"), (Dxped{"QF2RTW", "Q1KMN", "QV6KWRM", 7}));
    EXPECT_EQ(parse_dxped("QF2RTW RR73; Q1KMN <QV6KWRM> 2147483647")->report, 2147483647);
    // Written as a subtraction because 2147483648 does not fit an int, so its negative cannot be a
    // plain int literal.
    EXPECT_EQ(parse_dxped("QF2RTW RR73; Q1KMN <QV6KWRM> -2147483648")->report, -2147483647 - 1);
    for (const char* bad :
         {"QF2RTW RR73; Q1KMN <QV6KWRM> -1x", "QF2RTW RR73; Q1KMN <QV6KWRM> 2147483648",
          "QF2RTW RR73; Q1KMN <QV6KWRM> +", "QF2RTW RR73; Q1KMN <QV6KWRM> +-1", "QF2RTW RR73 Q1KMN <QV6KWRM> -12",
          "QF2RTW RR73; Q1KMN QV6KWRM -12", "QF2RTW RR73; Q1KMN <QV6KWRM> -12 X", "RR73; Q1KMN <QV6KWRM> -12"})
        EXPECT_FALSE(parse_dxped(bad)) << bad;
}

TEST(Messages, IsForAddresseeOrNextDxpedCall) {
    const std::string dx = "QF2RTW RR73; Q1KMN <QV6KWRM> -12";
    EXPECT_TRUE(is_for(dx, "QF2RTW"));
    EXPECT_TRUE(is_for(dx, "Q1KMN"));
    EXPECT_FALSE(is_for(dx, "QV6KWRM"));
    // The broken report makes the whole form invalid, so the second call no longer counts as
    // addressed.
    EXPECT_FALSE(is_for("QF2RTW RR73; Q1KMN <QV6KWRM> -1x", "Q1KMN"));
    EXPECT_TRUE(is_for("<QF2RTW> Q1KMN -08", "QF2RTW"));
    EXPECT_FALSE(is_for("QF2RTW Q1KMN -08", "qf2rtw"));
    EXPECT_FALSE(is_for("CQ QF2RTW JN35", "QF2RTW"));
    // A message without addressee is for nobody, even when the own call is empty too.
    EXPECT_FALSE(is_for("", ""));
}

// Steps run from 0 for a CQ to 5 for 73, chosen by the third word: locator 1, report 2, R with
// report 3, RR73 or RRR 4. Two words without CQ count as step 1, so "QF2RTW 73" is not a 73.
// Reports need a sign and exactly two digits, hence no step for -8.
TEST(Messages, MessageStepAcrossMessageForms) {
    const std::vector<std::pair<std::string, std::optional<QsoStep>>> cases = {
        {"CQ Q1KMN JN35", 0},
        {"CQ", 0},
        {"CQ DX", 0},
        {"QF2RTW Q1KMN JN35", 1},
        {"QF2RTW Q1KMN -08", 2},
        {"QF2RTW Q1KMN +15", 2},
        {"QF2RTW Q1KMN R-08", 3},
        {"QF2RTW Q1KMN R+15", 3},
        {"QF2RTW Q1KMN RR73", 4},
        {"QF2RTW Q1KMN RRR", 4},
        {"QF2RTW Q1KMN 73", 5},
        {"QF2RTW Q1KMN", 1},
        {"QF2RTW 73", 1},
        {"QF2RTW", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"QF2RTW Q1KMN -8", std::nullopt},
        {"QF2RTW Q1KMN R+5", std::nullopt},
        {"QF2RTW Q1KMN jn35", std::nullopt},
        {"QF2RTW Q1KMN 74", std::nullopt},
        {"QF2RTW Q1KMN R", std::nullopt},
        {"QF2RTW Q1KMN 559 OH", std::nullopt},
        {"QF2RTW Q1KMN JN35AB", std::nullopt},
        {"QF2RTW Q1KMN -08 EXTRA", 2},  // only the third word decides
        {"QF2RTW RR73; Q1KMN <QV6KWRM> -12", std::nullopt},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(message_step(text), want) << text;
}

// Two capitals from A to R, then two digits. RR73 has that shape but is refused, because in a
// message it is a sign-off.
TEST(Messages, IsGrid) {
    EXPECT_TRUE(is_grid("JN35"));
    EXPECT_TRUE(is_grid("AA00"));
    EXPECT_TRUE(is_grid("RR99"));
    for (const char* w : {"RR73", "jn35", "JN3", "JS35", "JN35A", "J035", "", "ÀN35"}) EXPECT_FALSE(is_grid(w)) << w;
}

TEST(Messages, GridToLatLon) {
    // J is 9 and N is 13, counted from A as 0. Longitude is -180 + 9 * 20 + 3 * 2 = 6, latitude
    // -90 + 13 * 10 + 5 = 45; adding half a square of 2 by 1 degrees gives the centre.
    auto jn35 = grid_to_latlon("JN35");
    ASSERT_TRUE(jn35);
    EXPECT_DOUBLE_EQ(jn35->lat, 45.5);
    EXPECT_DOUBLE_EQ(jn35->lon, 7.0);

    auto sub = grid_to_latlon("  jn35ab \t");
    ASSERT_TRUE(sub);
    EXPECT_DOUBLE_EQ(sub->lat, 45.0625);
    EXPECT_NEAR(sub->lon, 6.0 + 1.0 / 24.0, 1e-12);

    // An incomplete or invalid fifth and sixth character falls back to the centre of the square
    // instead of failing. Y is refused there because subsquares end at X.
    for (const char* square_centre : {"JN35Z9", "JN35A", "JN35AY", "JN35ABCD12"}) {
        auto p = grid_to_latlon(square_centre);
        ASSERT_TRUE(p) << square_centre;
        if (std::string_view(square_centre).size() > 6) {
            EXPECT_DOUBLE_EQ(p->lat, 45.0625) << "characters after the sixth are ignored";
        } else {
            EXPECT_DOUBLE_EQ(p->lat, 45.5) << square_centre;
            EXPECT_DOUBLE_EQ(p->lon, 7.0) << square_centre;
        }
    }

    auto corner = grid_to_latlon("AA00aa");
    ASSERT_TRUE(corner);
    EXPECT_DOUBLE_EQ(corner->lat, -90.0 + 1.0 / 48.0);
    EXPECT_DOUBLE_EQ(corner->lon, -180.0 + 1.0 / 24.0);

    for (const char* bad : {"JN", "", "JN3", "SN35", "J N35", "JNAB"}) EXPECT_FALSE(grid_to_latlon(bad)) << bad;
}

// The distances fit a sphere of 6371 km radius, where one degree of a great circle is 111.195 km.
// Bearings are the initial course, so the way back is not simply 180 degrees more: 89.287 returns
// as 270.713.
TEST(Messages, DistanceAndBearingKnownValues) {
    struct Case {
        const char* from;
        const char* to;
        double km;
        double bearing;
    };
    // Centres: JN35 (45.5 N, 7 E), JN45 (45.5 N, 9 E), JN36 (46.5 N, 7 E), AA00 (89.5 S, 179 W).
    const Case cases[] = {
        {"JN35", "JN35", 0.0, 0.0},
        {"JN35", "JN36", 111.195, 0.0},  // one degree of latitude due north
        {"JN36", "JN35", 111.195, 180.0},
        {"JN35", "JN45", 155.871, 89.287},  // two degrees east at 45.5 N, a little north of east
        {"JN45", "JN35", 155.871, 270.713},
        {"JJ00", "RJ00", 17788.44, 87.167},  // 160 degrees along 0.5 N: the great circle bends north
        {"JN35", "FN42", 5992.54, 296.794},  // Turin square to Boston square
    };
    for (const auto& c : cases) {
        auto r = distance_bearing(c.from, c.to);
        ASSERT_TRUE(r) << c.from << " " << c.to;
        EXPECT_NEAR(r->km, c.km, 0.01) << c.from << " " << c.to;
        EXPECT_NEAR(r->bearing, c.bearing, 0.001) << c.from << " " << c.to;
        EXPECT_GE(r->bearing, 0.0);
        EXPECT_LT(r->bearing, 360.0);
    }
    EXPECT_FALSE(distance_bearing("JN35", ""));
    EXPECT_FALSE(distance_bearing("XX99", "JN35"));
}

// The clamp has to come before any change of sign, since INT32_MIN has no positive counterpart.
TEST(Messages, FmtReportClampsAndPads) {
    const std::pair<int, const char*> cases[] = {{-35, "-30"}, {-30, "-30"},       {-5, "-05"},
                                                 {0, "+00"},   {7, "+07"},         {30, "+30"},
                                                 {45, "+30"},  {INT32_MIN, "-30"}, {INT32_MAX, "+30"}};
    for (const auto& [snr, want] : cases) EXPECT_EQ(fmt_report(snr), want) << snr;
}

TEST(Countries, TableHasEightyTwoFilledRowsWithDistinctPrefixes) {
    std::set<std::string_view> prefixes;
    for (const auto& row : COUNTRIES) {
        EXPECT_FALSE(row.prefix.empty());
        EXPECT_FALSE(row.name.empty());
        prefixes.insert(row.prefix);
    }
    // The set merges repeats, so a prefix entered twice in place of another would leave 81.
    EXPECT_EQ(prefixes.size(), 82u);
    EXPECT_EQ(COUNTRIES.front().prefix, "IS0");
    EXPECT_EQ(COUNTRIES.back().prefix, "AK");
}

// HB0X must find the HB0 entry before a shorter one, whatever the table order. Case is ignored,
// but a leading space is not trimmed and prevents a match.
TEST(Countries, LongestPrefixWinsAndUnknownIsQuestionMark) {
    const std::pair<const char*, const char*> cases[] = {
        {"IS0ABC", "Sardegna"},
        {"I1ABC", "Italia"},
        {"IT9XYZ", "Sicilia"},
        {"IG9A", "Pelagie"},
        {"EA9ZZ", "Ceuta e Melilla"},
        {"EA8AB", "Canarie"},
        {"EA1AB", "Spagna"},
        {"KP4AA", "Porto Rico"},
        {"K1ABC", "Stati Uniti"},
        {"KH6XX", "Hawaii"},
        {"AA1AA", "Stati Uniti"},
        {"AH6A", "?"},
        {"GM4ABC", "Scozia"},
        {"G4ABC", "Inghilterra"},
        {"HB0X", "Liechtenstein"},
        {"HB9X", "Svizzera"},
        {"ve3abc", "Canada"},
        {"is0abc", "Sardegna"},
        {" I1ABC", "?"},
        {"Q1KMN", "?"},
        {"", "?"},
        {"\xff", "?"},
        {"\u0131s0abc", "Sardegna"},  // a dotless i is an I in upper case
    };
    for (const auto& [call, want] : cases) EXPECT_EQ(country_of(call), want) << call;
}
