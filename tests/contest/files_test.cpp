// The Cabrillo and EDI files, read back with readers written from the public formats.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <vector>

#include "contest/contest.hpp"
#include "support/contest_readers.hpp"

namespace kyb_wom::contest {
namespace {

using testing::read_cabrillo;
using testing::read_edi;

// 2025-02-15 14:32:10 UTC.
constexpr double T0 = 1739629930.0;

// The arguments pair each report with its exchange, first sent and then received, with frequency
// before time. Qso stores both reports first, then both exchanges, and time before frequency, so
// the order changes on the way through.
Qso qso(std::string call, std::string grid, std::string band, double mhz, double time, std::string rst_sent = "",
        std::string sent = "", std::string rst_rcvd = "", std::string rcvd = "") {
    // Filled by position. Neighbouring members have the same type, so swapping two of them would
    // still compile and quietly mix up the values.
    return Qso{std::move(call),
               std::move(grid),
               std::move(band),
               std::move(rst_sent),
               std::move(rst_rcvd),
               std::move(sent),
               std::move(rcvd),
               time,
               mhz};
}

// The third contact repeats the first station on the same band twenty minutes later, which gives
// the tests a duplicate to carry through.
std::vector<Qso> ww_digi_session() {
    return {qso("QJ5VN", "JO40", "20 m", 14.0745, T0, "", "JN35", "", "JO40"),
            qso("Q2ABC", "FN42", "20 m", 14.0752, T0 + 600, "", "JN35", "", "FN42"),
            qso("QJ5VN", "JO40", "20 m", 14.0745, T0 + 1200, "", "JN35", "", "JO40")};
}

TEST(Cabrillo, WwDigiSessionReadsBackWhole) {
    Config cfg;
    cfg.kind = Contest::WW_DIGI;
    const auto session = ww_digi_session();
    // The call is passed with spaces and in lower case and the locator with six characters, to
    // show that the writer tidies both: Q1KMN and JN35 are expected below.
    const std::string text = cabrillo(Contest::WW_DIGI, cfg, " q1kmn ", "jn35ab", session);
    const auto log = read_cabrillo(text, testing::cabrillo_exchange_words("WW-DIGI"));
    ASSERT_EQ(log.error, "") << text;

    const std::vector<std::string> order = {"CREATED-BY",        "CONTEST",          "CALLSIGN",
                                            "GRID-LOCATOR",      "LOCATION",         "CATEGORY-OPERATOR",
                                            "CATEGORY-ASSISTED", "CATEGORY-BAND",    "CATEGORY-MODE",
                                            "CATEGORY-POWER",    "CATEGORY-STATION", "CATEGORY-TRANSMITTER",
                                            "CLAIMED-SCORE",     "OPERATORS"};
    // Comparing the whole list also proves that empty settings such as club, name and soapbox
    // leave no line behind.
    EXPECT_EQ(log.tag_order, order);
    // Holds the program version as text, as does the end line in the EDI test, so both change with
    // a new version.
    EXPECT_EQ(log.tag("CREATED-BY"), "KYB-WOM v1.0.19");
    EXPECT_EQ(log.tag("CONTEST"), "WW-DIGI");
    EXPECT_EQ(log.tag("CALLSIGN"), "Q1KMN");
    EXPECT_EQ(log.tag("GRID-LOCATOR"), "JN35");
    EXPECT_EQ(log.tag("CATEGORY-BAND"), "20M");
    // The expected value comes from the program's own score function. This ties the header to the
    // score but does not check the score itself.
    EXPECT_EQ(log.tag("CLAIMED-SCORE"), std::to_string(score(Contest::WW_DIGI, "jn35ab", session).total));
    // No operators were typed, so the station's own call is written instead.
    EXPECT_EQ(log.tag("OPERATORS"), "Q1KMN");

    // The session rebuilt from the QSO lines, duplicate included.
    ASSERT_EQ(log.qsos.size(), session.size());
    for (std::size_t i = 0; i < session.size(); ++i) {
        const auto& q = log.qsos[i];
        EXPECT_EQ(q.call, session[i].call);
        EXPECT_EQ(q.rcvd, std::vector<std::string>{session[i].exch_rcvd});
        EXPECT_EQ(q.sent, std::vector<std::string>{"JN35"});
        EXPECT_EQ(q.mode, "DG");
        EXPECT_EQ(q.my_call, "Q1KMN");
        // The log keeps minutes and drops seconds, so 14:32:10 reads back as 1432.
        EXPECT_EQ(q.date + " " + q.time, fmt(session[i].time, "%Y-%m-%d %H%M"));
    }
    // 14.0745 MHz is written as 14074 kHz: the half kilohertz is cut, not rounded up. The exact
    // spacing fixes the columns, which the reader's split into words would not notice.
    EXPECT_NE(text.find("QSO: 14074 DG 2025-02-15 1432 Q1KMN         JN35        QJ5VN         JO40\r\n"),
              std::string::npos)
        << text;
}

TEST(Cabrillo, HeaderRules) {
    struct Case {
        const char* what;
        // Edits the settings or the contacts before the file is written, so a row describes one
        // departure from the plain session.
        std::function<void(Config&, std::vector<Qso>&)> change;
        const char* tag;
        std::optional<std::string> want;  // none: the line is absent
    };
    // CATEGORY-BAND names the band when the contacts share one, and is ALL for several bands or
    // for none. CHECKLOG removes the assisted line in exactly that spelling; lower case leaves it
    // in. Accented letters such as à and ú lose their accent, while Å and Ñ turn into a question
    // mark. A value of blanks counts as empty: location falls back to DX and soapbox disappears.
    const Case cases[] = {
        {"one band", [](Config&, std::vector<Qso>&) {}, "CATEGORY-BAND", "20M"},
        {"a 40 m QSO added",
         [](Config&, std::vector<Qso>& s) { s.push_back(qso("Q3X", "JN45", "40 m", 7.074, T0 + 1800)); },
         "CATEGORY-BAND", "ALL"},
        {"no QSO", [](Config&, std::vector<Qso>& s) { s.clear(); }, "CATEGORY-BAND", "ALL"},
        {"CHECKLOG", [](Config& c, std::vector<Qso>&) { c.operator_ = "CHECKLOG"; }, "CATEGORY-ASSISTED", std::nullopt},
        {"checklog in lower case", [](Config& c, std::vector<Qso>&) { c.operator_ = "checklog"; }, "CATEGORY-ASSISTED",
         "NON-ASSISTED"},
        {"assisted", [](Config& c, std::vector<Qso>&) { c.assisted = true; }, "CATEGORY-ASSISTED", "ASSISTED"},
        {"empty location", [](Config& c, std::vector<Qso>&) { c.location = "  "; }, "LOCATION", "DX"},
        {"typed location", [](Config& c, std::vector<Qso>&) { c.location = "ITA"; }, "LOCATION", "ITA"},
        {"operators typed", [](Config& c, std::vector<Qso>&) { c.operators = "Q1KMN Q1ZZZ"; }, "OPERATORS",
         "Q1KMN Q1ZZZ"},
        {"name typed for this contest", [](Config& c, std::vector<Qso>&) { c.name = "  ww digi "; }, "CONTEST",
         "WW DIGI"},
        {"name typed for another contest",
         [](Config& c, std::vector<Qso>&) {
             // The typed name counts just for the contest in kind. With kind set to Roundup, a
             // WW-DIGI file ignores it and uses its default name.
             c.name = "altro";
             c.kind = Contest::ROUNDUP;
         },
         "CONTEST", "WW-DIGI"},
        {"accents folded", [](Config& c, std::vector<Qso>&) { c.club = "Città di Castello"; }, "CLUB",
         "Citta di Castello"},
        {"letters without a base letter", [](Config& c, std::vector<Qso>&) { c.op_name = "Åsa Ñandú"; }, "NAME",
         "?sa ?andu"},
        {"blank soapbox", [](Config& c, std::vector<Qso>&) { c.soapbox = "   "; }, "SOAPBOX", std::nullopt},
        {"empty club", [](Config&, std::vector<Qso>&) {}, "CLUB", std::nullopt},
    };
    for (const Case& c : cases) {
        // Settings and session are built anew for each row, so an edit cannot leak into the next
        // one.
        Config cfg;
        auto session = ww_digi_session();
        c.change(cfg, session);
        const std::string text = cabrillo(Contest::WW_DIGI, cfg, "Q1KMN", "JN35", session);
        const std::string line = std::string(c.tag) + ": ";
        // The line end in front ties the tag to the start of a line, so the same words inside a
        // value do not match.
        const auto at = text.find("\r\n" + line);
        if (!c.want) {
            EXPECT_EQ(at, std::string::npos) << c.what;
            continue;
        }
        ASSERT_NE(at, std::string::npos) << c.what;
        // Skips the two line-end characters and the tag with its colon and space; the value then
        // runs up to the next line end.
        const auto start = at + 2 + line.size();
        EXPECT_EQ(text.substr(start, text.find("\r\n", start) - start), *c.want) << c.what;
    }
}

TEST(Cabrillo, FrequencyFieldAndWideValues) {
    struct Case {
        Qso q;
        const char* starts;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The frequency decides the unit, not the contest: 14.074 and 7.0745 MHz are written in
    // kilohertz, 50.313 and 144.174 as whole megahertz. The field is five characters wide and
    // right-aligned. NaN has to become 0, because converting it to an integer is undefined.
    const Case cases[] = {
        {qso("Q2A", "JN45", "6 m", 50.313, T0), "QSO:    50 DG "},
        {qso("Q2A", "JN45", "2 m", 144.174, T0), "QSO:   144 DG "},
        {qso("Q2A", "JN45", "20 m", 14.074, T0), "QSO: 14074 DG "},
        {qso("Q2A", "JN45", "40 m", 7.0745, T0), "QSO:  7074 DG "},
        {qso("Q2A", "JN45", "40 m", nan, T0), "QSO:     0 DG "},
    };
    for (const Case& c : cases) {
        const std::string text = cabrillo(Contest::NA_VHF, Config{}, "Q1KMN", "JN35", std::vector{c.q});
        EXPECT_NE(text.find(std::string("\r\n") + c.starts), std::string::npos) << text;
    }
    // A 14-character call pushes the rest of the line one column to the right.
    const std::string wide =
        cabrillo(Contest::ROUNDUP, Config{}, "Q1KMN", "JN35",
                 std::vector{qso("Q1ABCDEFGHIJKL", "", "20 m", 14.080, T0, "599", "0012", "599", "oh")});
    EXPECT_NE(wide.find("QSO: 14080 DG 2025-02-15 1432 Q1KMN         599 0012    Q1ABCDEFGHIJKL 599 OH\r\n"),
              std::string::npos)
        << wide;
}

TEST(Cabrillo, QsoValuesStayOnOneAsciiLine) {
    // An edited or imported log entry may carry line ends and letters outside ASCII.
    const auto session = std::vector{qso("Q2ÄB", "", "20 m", 14.080, T0, "599", "0012\r\nQSO: 1", "599", "oh\nçà")};
    const std::string text = cabrillo(Contest::ROUNDUP, Config{}, "Q1KMN", "JN35", session);
    std::string error;
    // Splits the text at its line ends and reports trouble through error, so a failure here shows
    // what was wrong.
    const auto lines = testing::crlf_lines(text, error);
    ASSERT_TRUE(lines) << error;
    // The sent exchange contains a line end followed by "QSO: ". If it were written as it stands,
    // the log would gain a second contact line.
    EXPECT_EQ(std::count_if(lines->begin(), lines->end(), [](const std::string& l) { return l.starts_with("QSO: "); }),
              1);
    // Carriage return and line feed each become a space, hence the two spaces after 0012. Ä and ç
    // turn into question marks, while à folds to a and is then upper-cased with the rest of the
    // exchange.
    EXPECT_NE(text.find("Q1KMN         599 0012  QSO: 1 Q2?B          599 OH ?A\r\n"), std::string::npos) << text;
}

// ---- EDI

constexpr const char* OWN_GRID = "JN45EL";

// Each contact after the first two brings a special case: a lower-case locator in a square already
// worked, a duplicate call in lower case, a call with no locator and an unlisted prefix, and a
// contact on 6 m that a 2 m file must leave out.
std::vector<Qso> eu_vhf_session() {
    return {
        qso("I0ABC", "JN61FV", "2 m", 144.174, T0, "59", "0001 JN45EL", "57", "0042 JN61FV"),
        qso("DL1XYZ", "JO40KC", "2 m", 144.174, T0 + 300, "59", "0002 JN45EL", "59", "0007 JO40KC"),
        qso("DL2AA", "jo40aa", "2 m", 144.174, T0 + 600, "59", "0003 JN45EL", "55", "0100 JO40AA"),
        qso("i0abc", "JN61FV", "2 m", 144.174, T0 + 900, "59", "0004 JN45EL", "57", "0043 JN61FV"),
        qso("Q7NOWHERE", "", "2 m", 144.174, T0 + 1200, "59", "0005 JN45EL", "51", "0001"),
        qso("S51AB", "JN76", "6 m", 50.313, T0 + 1500, "59", "0006 JN45EL", "59", "0009 JN76AA"),
    };
}

TEST(Edi, BandFileReadsBackWithItsClaims) {
    Config cfg;
    cfg.kind = Contest::EU_VHF;
    cfg.soapbox = "Bel contest";
    const auto session = eu_vhf_session();
    const std::string text = edi(cfg, "q1kmn", OWN_GRID, 2, "50", session);
    const auto file = read_edi(text);
    ASSERT_EQ(file.error, "") << text;
    EXPECT_EQ(file.end_line, "[END;KYB-WOM 1.0.19]");
    EXPECT_EQ(file.remarks, std::vector<std::string>{"Bel contest"});
    EXPECT_EQ(file.key("TName"), "IARU-R1-VHF");
    // First and last day of the contacts; here both fall on the same date.
    EXPECT_EQ(file.key("TDate"), "20250215;20250215");
    EXPECT_EQ(file.key("PCall"), "Q1KMN");
    EXPECT_EQ(file.key("PWWLo"), "JN45EL");
    EXPECT_EQ(file.key("PBand"), "144 MHz");
    EXPECT_EQ(file.key("PSect"), "SINGLE");
    EXPECT_EQ(file.key("SPowe"), "50");
    ASSERT_EQ(file.records.size(), 5u);  // the 6 m QSO belongs to the other file

    // Recompute every claim from the records, points from the IARU distance between locator centres.
    std::uint64_t counted = 0, sum = 0, new_squares = 0, new_countries = 0;
    // Holds what has been seen so far, so the first contact with a call or square is the new one
    // and later ones are not.
    std::set<std::string> calls, squares;
    std::string odx = ";;";
    std::uint64_t best = 0;
    for (const auto& r : file.records) {
        const auto& f = r.f;
        // insert reports false when the call is already there. This finds i0abc as a duplicate
        // because the file writes calls in upper case.
        const bool dupe = !calls.insert(f[2]).second;
        EXPECT_EQ(f[14], dupe ? "D" : "") << f[2];
        EXPECT_EQ(f[3], "7");
        const std::uint64_t points = std::stoull(f[10]);
        if (dupe) {
            EXPECT_EQ(points, 0u);
            // A duplicate earns no points and stays out of the counts, squares and best distance
            // below.
            continue;
        }
        const auto km = testing::iaru_km(OWN_GRID, f[9]);
        if (km) {
            // The program and the reader compute the distance separately. Near a whole kilometre a
            // tiny rounding difference could move the result by a point, so such locators are not
            // allowed in the session.
            ASSERT_GT(std::fmod(*km, 1.0), 0.05) << "fixture near a whole km: " << f[9];
            ASSERT_LT(std::fmod(*km, 1.0), 0.95) << "fixture near a whole km: " << f[9];
        }
        // Whole kilometres plus one, as in the points test; without a usable locator the contact
        // earns 0 but still counts.
        EXPECT_EQ(points, km ? static_cast<std::uint64_t>(std::floor(*km)) + 1 : 0) << f[2];
        // The length is tested first, so an empty locator never enters the set. JO40KC is new, and
        // JO40AA is not, because both lie in JO40.
        const bool new_square = f[9].size() >= 4 && squares.insert(f[9].substr(0, 4)).second;
        EXPECT_EQ(f[12], new_square ? "N" : "") << f[2];
        new_squares += new_square;
        // The country marks are taken from the file rather than worked out here, which is why
        // their number is checked against 3 below.
        new_countries += f[13] == "N";
        ++counted;
        sum += points;
        // Strictly greater, so the earlier of two equal distances stays and a contact with 0
        // points never becomes the best one.
        if (points > best) {
            best = points;
            odx = f[2] + ";" + f[9] + ";" + std::to_string(points);
        }
    }
    // Four contacts count: five records less the duplicate, with the one that has no locator
    // included.
    EXPECT_EQ(file.key("CQSOs"), std::to_string(counted) + ";1");
    EXPECT_EQ(file.key("CQSOP"), std::to_string(sum));
    // The total equals the sum of points, since this contest has no multiplier.
    EXPECT_EQ(file.key("CToSc"), std::to_string(sum));
    EXPECT_EQ(file.key("CWWLs"), std::to_string(new_squares) + ";0;1");
    EXPECT_EQ(file.key("CDXCs"), std::to_string(new_countries) + ";0;1");
    EXPECT_EQ(new_countries, 3u);  // Italy, Germany, and the unlisted prefix Q7
    EXPECT_EQ(file.key("CODXC"), odx);
    // The record fields as written.
    EXPECT_EQ(file.records[0].f[0], "250215");
    EXPECT_EQ(file.records[0].f[1], "1432");
    // The exchange "0001 JN45EL" is taken apart: the serial numbers go to their own fields and the
    // received locator to field 9.
    EXPECT_EQ(file.records[0].f[5], "0001");
    EXPECT_EQ(file.records[0].f[7], "0042");
    EXPECT_EQ(file.records[2].f[9], "JO40AA");
    EXPECT_EQ(file.records[3].f[2], "I0ABC");
}

TEST(Edi, EmptyBandAndSettings) {
    Config cfg;
    // Gives MULTI although the text begins with SINGLE-OP, so the section does not follow from the
    // start of the word.
    cfg.operator_ = "SINGLE-OP-ASSISTED";
    const auto file = read_edi(edi(cfg, "Q1KMN", "JN45", 6, "50", std::vector<Qso>{}));
    ASSERT_EQ(file.error, "");
    // Without contacts there is no first or last day, and the value stays empty while the key is
    // still present.
    EXPECT_EQ(file.key("TDate"), "");
    EXPECT_EQ(file.key("CQSOs"), "0;1");
    EXPECT_EQ(file.key("CODXC"), ";;");
    EXPECT_EQ(file.key("PSect"), "MULTI");
    EXPECT_EQ(file.key("PBand"), "50 MHz");
    EXPECT_TRUE(file.remarks.empty());
    EXPECT_TRUE(file.records.empty());
}

TEST(Edi, OnlyInvalidLocatorsLeaveNoOdx) {
    // One locator is empty and the other uses Z, beyond the last valid letter R. Both contacts are
    // counted, but with 0 points neither can be the best distance.
    const auto file = read_edi(edi(Config{}, "Q1KMN", "JN45", 2, "50",
                                   std::vector{qso("Q2A", "", "2 m", 144.1, T0, "59", "0001"),
                                               qso("Q2B", "ZZ99", "2 m", 144.1, T0, "59", "0002")}));
    ASSERT_EQ(file.error, "");
    EXPECT_EQ(file.key("CODXC"), ";;");
    EXPECT_EQ(file.key("CQSOP"), "0");
    EXPECT_EQ(file.key("CQSOs"), "2;1");
}

TEST(Edi, ValuesKeepTheFileAsciiWithFifteenFields) {
    Config cfg;
    cfg.soapbox = "Tutto ok; più\r\nriga";
    cfg.address = "Via Città 1";
    // Semicolons separate the fields of a record and line ends separate records, so either one
    // inside a value would break the layout.
    const auto session = std::vector{qso("Q2;X", "JN61FV", "2 m", 144.1, T0, "5;9", "00;1", "5\n7", "12;3 JN61FV")};
    const std::string text = edi(cfg, "Q1KMÑ", "jn45elxx", 2, "50", session);
    const auto file = read_edi(text);
    ASSERT_EQ(file.error, "") << text;
    EXPECT_EQ(file.key("PCall"), "Q1KM?");
    EXPECT_EQ(file.key("RCall"), "Q1KM?");
    // The own locator is upper-cased and cut to six characters.
    EXPECT_EQ(file.key("PWWLo"), "JN45EL");
    EXPECT_EQ(file.key("PAdr1"), "Via Citta 1");
    // Remarks are free text, so the semicolon stays; the carriage return and the line feed each
    // become a space, which keeps the remark on one line.
    EXPECT_EQ(file.remarks, std::vector<std::string>{"Tutto ok; piu  riga"});
    ASSERT_EQ(file.records.size(), 1u);
    // Inside a record the semicolon is replaced by a question mark, and a line end by a space, so
    // the later fields keep their positions.
    EXPECT_EQ(file.records[0].f[2], "Q2?X");
    EXPECT_EQ(file.records[0].f[4], "5?9");
    EXPECT_EQ(file.records[0].f[6], "5 7");
}

}  // namespace
}  // namespace kyb_wom::contest
