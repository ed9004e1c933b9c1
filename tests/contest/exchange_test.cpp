/*
 * Follows the contest exchange in both directions. The first half turns the settings into the text
 * to send, the problem to report, the log name and the signal report; the second half takes
 * received messages apart and finds which step of the contact they stand for. Typed settings are
 * trimmed and upper-cased before they are checked, while the word checks underneath, fd_class and
 * is_grid6, are strict about case. The tests keep no shared state.
 */
#include <gtest/gtest.h>

#include "contest/contest.hpp"

using namespace kyb_wom::contest;

namespace {

// Starts from fresh defaults and applies the edit to that copy, so a table row names just the
// settings it depends on and cannot affect another row.
Config config_with(auto&& edit) {
    Config c = Config::defaults();
    edit(c);
    return c;
}

}  // namespace

TEST(ContestConfig, DefaultsMatchTheSettingsTable) {
    const Config c = Config::defaults();
    EXPECT_EQ(c.kind, Contest::WW_DIGI);
    EXPECT_EQ(c.serial, 1u);
    EXPECT_EQ(c.start, 0.0);
    EXPECT_EQ(c.state, "");
    EXPECT_EQ(c.fd_class, "1D");
    EXPECT_EQ(c.section, "DX");
    EXPECT_TRUE(c.auto_log);
    EXPECT_EQ(c.name, "");
    EXPECT_EQ(c.operator_, "SINGLE-OP");
    EXPECT_FALSE(c.assisted);
    EXPECT_EQ(c.power, "LOW");
    EXPECT_EQ(c.location, "DX");
    // Walks the text settings through pointers to members. A new text setting has to be added here
    // by hand to have its default checked.
    for (const auto* text : {&c.club, &c.op_name, &c.address, &c.city, &c.email, &c.operators, &c.soapbox})
        EXPECT_EQ(*text, "");
    // A plain Config{} must equal defaults(), because other tests build their settings that way.
    EXPECT_EQ(c, Config{});
}

TEST(ContestConfig, MyExchangeAndProblem) {
    // Exchange and problem are asked for separately: my_exchange still returns a text when problem
    // reports an error, so a caller cannot take a non-empty exchange as proof that the settings
    // are valid.
    struct Case {
        Contest contest;
        Config config;
        const char* grid;
        const char* exchange;
        std::optional<std::string> problem;
    };
    // The messages are compared in full, so a change of wording has to be made here as well.
    const std::string bad_state = "Stato o provincia non validi: dall'Italia lascia la casella vuota.";
    const std::string bad_class = "Classe non valida: un numero da 1 a 32 e una lettera, es. 1D.";
    const std::string bad_section = "Sezione non valida: dall'Italia scrivi DX.";
    const std::string need_grid6 = "Serve il locatore a 6 caratteri (es. JN35AB): completalo nella scheda Stazione.";
    // Serial numbers are padded to four digits and held in range: 0 becomes 0001, 9000 becomes
    // 7999 in Roundup, 5000 becomes 2047 in EU-VHF. EU-VHF needs six locator characters; JN35 and
    // the invalid JN35ZZ are both sent as JN35MM, together with the request for a full locator.
    // WW-DIGI, ARRL-DIGI and NA-VHF send four characters, and an empty locator gives an empty
    // exchange without a problem.
    const Case cases[] = {
        {Contest::ROUNDUP, config_with([](Config& c) { c.state = " oh "; }), "JN35", "OH", std::nullopt},
        {Contest::ROUNDUP, config_with([](Config& c) { c.serial = 0; }), "JN35", "0001", std::nullopt},
        {Contest::ROUNDUP, config_with([](Config& c) { c.serial = 12; }), "JN35", "0012", std::nullopt},
        {Contest::ROUNDUP, config_with([](Config& c) { c.serial = 9000; }), "JN35", "7999", std::nullopt},
        {Contest::ROUNDUP, config_with([](Config& c) {
             // An unknown state is not sent; the serial number takes its place while the problem
             // is reported. A state of blanks counts as empty and raises no problem.
             c.state = "XX";
             c.serial = 5;
         }),
         "JN35", "0005", bad_state},
        {Contest::ROUNDUP, config_with([](Config& c) { c.state = "   "; }), "JN35", "0001", std::nullopt},
        {Contest::EU_VHF, config_with([](Config& c) { c.serial = 3; }), " jn35ab ", "0003 JN35AB", std::nullopt},
        {Contest::EU_VHF, config_with([](Config& c) { c.serial = 3; }), "JN35", "0003 JN35MM", need_grid6},
        {Contest::EU_VHF, config_with([](Config& c) { c.serial = 5000; }), "JN35AB", "2047 JN35AB", std::nullopt},
        {Contest::EU_VHF, config_with([](Config& c) { c.serial = 0; }), "JN35ZZ", "0001 JN35MM", need_grid6},
        {Contest::FIELD_DAY, config_with([](Config& c) {
             // Lower case is accepted here although fd_class("1d") fails further down, so the
             // setting must be upper-cased before it is checked.
             c.fd_class = "1d";
             c.section = "ema";
         }),
         "JN35", "1D EMA", std::nullopt},
        {Contest::FIELD_DAY, Config::defaults(), "JN35", "1D DX", std::nullopt},
        {Contest::FIELD_DAY, config_with([](Config& c) { c.fd_class = "0D"; }), "JN35", "0D DX", bad_class},
        {Contest::FIELD_DAY, config_with([](Config& c) { c.fd_class = "33A"; }), "JN35", "33A DX", bad_class},
        {Contest::FIELD_DAY, config_with([](Config& c) { c.fd_class = "1I"; }), "JN35", "1I DX", bad_class},
        {Contest::FIELD_DAY, config_with([](Config& c) { c.fd_class = "D"; }), "JN35", "D DX", bad_class},
        {Contest::FIELD_DAY, config_with([](Config& c) {
             // With both values wrong, the class is reported and the section has to wait until the
             // class is right.
             c.fd_class = "0D";
             c.section = "emx";
         }),
         "JN35", "0D EMX", bad_class},
        {Contest::FIELD_DAY, config_with([](Config& c) { c.section = "emx"; }), "JN35", "1D EMX", bad_section},
        {Contest::WW_DIGI, Config::defaults(), " jn35ab", "JN35", std::nullopt},
        {Contest::ARRL_DIGI, Config::defaults(), "", "", std::nullopt},
        {Contest::NA_VHF, Config::defaults(), "FN42", "FN42", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.config.my_exchange(c.contest, c.grid), c.exchange) << c.contest.key() << " " << c.exchange;
        EXPECT_EQ(c.config.problem(c.contest, c.grid), c.problem) << c.contest.key() << " " << c.exchange;
    }
}

TEST(ContestConfig, NameForPrefersTheTypedNameOfTheSameContest) {
    const Config typed = config_with([](Config& c) {
        c.kind = Contest::ROUNDUP;
        c.name = "  my test ";
    });
    // The date is 5 March 2024, when the default would be FT-ROUNDUP, so the result shows that the
    // typed name wins, trimmed and upper-cased.
    EXPECT_EQ(typed.name_for(Contest::ROUNDUP, 1709596800), "MY TEST");
    // The typed name belongs to Roundup alone; another contest gets its default for the date, here
    // 15 August.
    EXPECT_EQ(typed.name_for(Contest::NA_VHF, 1723680000), "CQ-VHF");
    const Config blank = config_with([](Config& c) {
        c.kind = Contest::ROUNDUP;
        c.name = "  ";
    });
    // A name of blanks counts as not typed, so January gives the default again.
    EXPECT_EQ(blank.name_for(Contest::ROUNDUP, 1704412800), "ARRL-RTTY");
}

TEST(ContestRst, ReportDigitClampedToTwoToNine) {
    struct Case {
        Contest c;
        int snr;
        const char* rst;
    };
    // The digit fits (snr + 36) / 6 held between 2 and 9: -18 gives 3, 0 gives 6, and 20 gives 56
    // / 6 = 9. Roundup puts it between 5 and 9, EU-VHF sends just 5 and the digit, and the other
    // contests send no report. The two extreme integers make sure that the arithmetic does not
    // overflow before the limits apply.
    const Case cases[] = {
        {Contest::ROUNDUP, -24, "529"},
        {Contest::ROUNDUP, 0, "569"},
        {Contest::ROUNDUP, 20, "599"},
        {Contest::ROUNDUP, -40, "529"},
        {Contest::ROUNDUP, -41, "529"},
        {Contest::ROUNDUP, -18, "539"},
        {Contest::ROUNDUP, INT32_MAX, "599"},
        {Contest::ROUNDUP, INT32_MIN, "529"},
        {Contest::EU_VHF, -12, "54"},
        {Contest::EU_VHF, 30, "59"},
        {Contest::WW_DIGI, 0, ""},
        {Contest::FIELD_DAY, 0, ""},
        {Contest::ARRL_DIGI, 0, ""},
        {Contest::NA_VHF, 0, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(contest_rst(c.c, c.snr), c.rst) << c.c.key() << " " << c.snr;
}

TEST(ContestWords, FieldDayClassAndSixCharacterLocator) {
    const auto d1 = fd_class("1D");
    // Stops the test here if the class was refused, because the next lines read through the
    // optional.
    ASSERT_TRUE(d1);
    EXPECT_EQ(d1->transmitters, 1u);
    // Letters count from zero: A is 0, D is 3 and H, the last one accepted, is 7.
    EXPECT_EQ(d1->letter, 3u);
    // Leading zeros do not matter; the value has to lie between 1 and 32.
    const auto a32 = fd_class("032A");
    ASSERT_TRUE(a32);
    EXPECT_EQ(a32->transmitters, 32u);
    EXPECT_EQ(a32->letter, 0u);
    EXPECT_EQ(fd_class("12H")->letter, 7u);
    // The last entry has more digits than an integer can hold and must be refused, not wrapped
    // into the valid range.
    for (const char* bad : {"0D", "33A", "1I", "D", "1d", "", "1 D", "99999999999999999999A"})
        EXPECT_FALSE(fd_class(bad)) << bad;

    EXPECT_TRUE(is_grid6("JN35AB"));
    // The highest locator there is: the first pair runs from A to R and the last from A to X,
    // which is why JN35AY fails. RR73AB is refused although its letters are in range, since RR73
    // is a sign-off in these messages.
    EXPECT_TRUE(is_grid6("RR99XX"));
    for (const char* bad : {"RR73AB", "JN35ab", "JN35AY", "JN35A", "JN35ABC", "jn35AB", "JN35"})
        EXPECT_FALSE(is_grid6(bad)) << bad;
}

TEST(ContestExchange, RecognisedAndRejected) {
    // Exchange holds the report, the remaining text and whether an R came before it. 590003 is
    // split into report 59 and serial 0003. The text keeps its case, so "oh" stays "oh" and later
    // users must fold it. A locator counts as an exchange just after R; without it, the message is
    // an ordinary call with a locator. The class has to be upper-case already, but the section
    // does not.
    const std::pair<const char*, std::optional<Exchange>> cases[] = {
        {"Q1KMN QF2RTW 559 OH", Exchange{"559", "OH", false}},
        {"Q1KMN QF2RTW R 559 0012", Exchange{"559", "0012", true}},
        {"TU; Q1KMN QF2RTW 559 OH", Exchange{"559", "OH", false}},
        {"  Q1KMN   QF2RTW 559 oh ", Exchange{"559", "oh", false}},
        {"Q1KMN QF2RTW 590003 JN35AB", Exchange{"59", "0003 JN35AB", false}},
        {"Q1KMN QF2RTW R 570012 JN35AB", Exchange{"57", "0012 JN35AB", true}},
        {"Q1KMN QF2RTW 1D EMA", Exchange{"", "1D EMA", false}},
        {"<Q1KMN> <QF2RTW/P> R 12A DX", Exchange{"", "12A DX", true}},
        {"Q1KMN QF2RTW R JN35", Exchange{"", "JN35", true}},
        {"Q1KMN QF2RTW JN35", std::nullopt},
        {"Q1KMN QF2RTW R RR73", std::nullopt},
        {"Q1KMN QF2RTW 579 O-H", std::nullopt},
        {"CQ QF2RTW 559 OH", std::nullopt},
        {"TU; CQ QF2RTW 559 OH", std::nullopt},
        {"TU; TU; Q1KMN QF2RTW 559 OH", std::nullopt},  // only one "TU;" is dropped
        {"Q1KMN QF2RTW 549 OH EXTRA", std::nullopt},
        {"Q1KMN QF2RTW 590003 JN35", std::nullopt},
        {"Q1KMN QF2RTW 1D ema", Exchange{"", "1D ema", false}},  // the section list is read upper-cased
        {"Q1KMN QF2RTW 1D EMX", std::nullopt},
        {"Q1KMN QF2RTW 0D EMA", std::nullopt},
        {"Q1KMN QF2RTW 1d EMA", std::nullopt},
        {"Q1KMN QF2RTW -08", std::nullopt},
        {"Q1KMN QF2RTW R", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(parse_exchange(text), want) << text;
}

TEST(ContestStep, ExchangesThenOrdinarySteps) {
    // The steps run from 0 for CQ, 1 for a locator and 2 for a report to 3 for R with a report, 4
    // for RR73 and 5 for 73. A contest exchange takes the place of the report, so "559 OH" gives
    // 2, and R JN35 gives 3 where plain JN35 gives 1. Unlike parse_exchange with an exchange, the
    // closing 73 is still found after two "TU;".
    const std::pair<const char*, std::optional<std::uint8_t>> cases[] = {
        {"Q1KMN QF2RTW 559 OH", 2},
        {"Q1KMN QF2RTW R 1D EMA", 3},
        {"Q1KMN QF2RTW R JN35", 3},
        {"Q1KMN QF2RTW JN35", 1},
        {"TU; Q1KMN QF2RTW RR73", 4},
        {"TU; CQ TEST QF2RTW JN35", 0},
        {"  TU; TU; QF2RTW Q1KMN 73", 5},
        {"TU;  QF2RTW Q1KMN 73", 5},
        {"QF2RTW Q1KMN -08", 2},
        {"QF2RTW Q1KMN R-08", 3},
        {"TU;", std::nullopt},
        {"", std::nullopt},
        {"QF2RTW Q1KMN 579 O-H", std::nullopt},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(step(text), want) << text;
}
