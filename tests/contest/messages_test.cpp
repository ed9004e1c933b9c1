/*
 * Checks the six texts that messages() builds for a contest contact, and that step() reads them
 * back as the right stage of that contact. The first test walks a table of contests, calls and
 * exchanges and compares all six slots at once. The second builds the texts for each entry of
 * ALL_CONTESTS and passes them straight to step(). A change to the wording of a slot must
 * therefore satisfy both the fixed texts here and the reader.
 */
#include <gtest/gtest.h>

#include "contest/contest.hpp"

using namespace kyb_wom::contest;

namespace {

using Six = std::array<std::string, 6>;

// The members from own_call to ordinary are passed to messages() in this order. Report and
// exchange stay separate because the contest decides how they join: Roundup puts a space between
// them ("579 OH"), while EU VHF runs 59 and 0003 together into "590003".
struct Case {
    const char* what;
    Contest contest;
    const char* own_call;
    const char* own_grid;
    const char* other_call;
    const char* report;
    const char* exchange;
    // When set, this takes the place of both report and exchange in Tx2 and Tx3. "-08" then gives
    // "R-08" without a space after the R, unlike the contest form "R 579 OH".
    std::optional<std::string_view> ordinary;
    Six want;  // Tx1 .. Tx6
};

}  // namespace

// A six-character own locator is cut to four in Tx1 and in the CQ, so JN35AB is sent as JN35. The
// exchange text is passed on as given, which is why EU VHF still shows JN35AB there.
TEST(ContestMessages, SixSlotsPerContestInTxOrder) {
    // Angle brackets mark a call sent as a hash. With HB9/Q1KMN as the own call the brackets move:
    // the own call carries them in Tx1 to Tx3, the partner in Tx4 and Tx5, and the CQ loses both
    // its contest word and its locator.
    const Case cases[] = {
        {"roundup",
         Contest::ROUNDUP,
         "Q1KMN",
         "JN35AB",
         "QF2RTW",
         "579",
         "OH",
         std::nullopt,
         {"QF2RTW Q1KMN JN35", "QF2RTW Q1KMN 579 OH", "QF2RTW Q1KMN R 579 OH", "QF2RTW Q1KMN RR73", "QF2RTW Q1KMN 73",
          "CQ RU Q1KMN JN35"}},
        {"ww-digi sends the square",
         Contest::WW_DIGI,
         "Q1KMN",
         "JN35AB",
         "QF2RTW",
         "",
         "JN35",
         std::nullopt,
         {"QF2RTW Q1KMN JN35", "QF2RTW Q1KMN JN35", "QF2RTW Q1KMN R JN35", "QF2RTW Q1KMN RR73", "QF2RTW Q1KMN 73",
          "CQ WW Q1KMN JN35"}},
        {"arrl-digi",
         Contest::ARRL_DIGI,
         "K1ABC",
         "FN42",
         "W9XYZ",
         "",
         "FN42",
         std::nullopt,
         {"W9XYZ K1ABC FN42", "W9XYZ K1ABC FN42", "W9XYZ K1ABC R FN42", "W9XYZ K1ABC RR73", "W9XYZ K1ABC 73",
          "CQ TEST K1ABC FN42"}},
        {"na-vhf",
         Contest::NA_VHF,
         "K1ABC",
         "FN42",
         "W9XYZ",
         "",
         "FN42",
         std::nullopt,
         {"W9XYZ K1ABC FN42", "W9XYZ K1ABC FN42", "W9XYZ K1ABC R FN42", "W9XYZ K1ABC RR73", "W9XYZ K1ABC 73",
          "CQ TEST K1ABC FN42"}},
        {"field day: a portable partner is hashed in the exchange",
         Contest::FIELD_DAY,
         "Q1KMN",
         "JN35",
         "QF2RTW/P",
         "",
         "1D DX",
         std::nullopt,
         {"QF2RTW/P Q1KMN JN35", "<QF2RTW/P> Q1KMN 1D DX", "<QF2RTW/P> Q1KMN R 1D DX", "QF2RTW/P Q1KMN RR73",
          "QF2RTW/P Q1KMN 73", "CQ FD Q1KMN JN35"}},
        {"eu-vhf hashes both calls in the exchange",
         Contest::EU_VHF,
         "Q1KMN",
         "JN35AB",
         "QF2RTW",
         "59",
         "0003 JN35AB",
         std::nullopt,
         {"QF2RTW Q1KMN JN35", "<QF2RTW> <Q1KMN> 590003 JN35AB", "<QF2RTW> <Q1KMN> R 590003 JN35AB",
          "QF2RTW Q1KMN RR73", "QF2RTW Q1KMN 73", "CQ TEST Q1KMN JN35"}},
        {"ordinary report replaces the exchange",
         Contest::ROUNDUP,
         "Q1KMN",
         "JN35",
         "QF2RTW",
         "579",
         "OH",
         "-08",
         {"QF2RTW Q1KMN JN35", "QF2RTW Q1KMN -08", "QF2RTW Q1KMN R-08", "QF2RTW Q1KMN RR73", "QF2RTW Q1KMN 73",
          "CQ RU Q1KMN JN35"}},
        {"non-standard partner",
         Contest::WW_DIGI,
         "Q1KMN",
         "JN35",
         "HB9/QF2RTW",
         "",
         "JN35",
         std::nullopt,
         {"<HB9/QF2RTW> Q1KMN JN35", "<HB9/QF2RTW> Q1KMN JN35", "<HB9/QF2RTW> Q1KMN R JN35", "<HB9/QF2RTW> Q1KMN RR73",
          "<HB9/QF2RTW> Q1KMN 73", "CQ WW Q1KMN JN35"}},
        {"non-standard own call: hashed in the exchange, the partner hashed at the sign-off",
         Contest::WW_DIGI,
         "HB9/Q1KMN",
         "JN35",
         "QF2RTW",
         "",
         "JN35",
         std::nullopt,
         {"QF2RTW <HB9/Q1KMN> JN35", "QF2RTW <HB9/Q1KMN> JN35", "QF2RTW <HB9/Q1KMN> R JN35", "<QF2RTW> HB9/Q1KMN RR73",
          "<QF2RTW> HB9/Q1KMN 73", "CQ HB9/Q1KMN"}},
        {"roundup with a non-standard own call keeps its single brackets",
         Contest::ROUNDUP,
         "HB9/Q1KMN",
         "JN35",
         "QF2RTW",
         "579",
         "0012",
         std::nullopt,
         {"QF2RTW <HB9/Q1KMN> JN35", "QF2RTW <HB9/Q1KMN> 579 0012", "QF2RTW <HB9/Q1KMN> R 579 0012",
          "<QF2RTW> HB9/Q1KMN RR73", "<QF2RTW> HB9/Q1KMN 73", "CQ HB9/Q1KMN"}},
        {"no partner: only the CQ",
         Contest::EU_VHF,
         "Q1KMN",
         "JN35AB",
         "",
         "59",
         "0003 JN35AB",
         std::nullopt,
         {"", "", "", "", "", "CQ TEST Q1KMN JN35"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(messages(c.contest, c.own_call, c.own_grid, c.other_call, c.report, c.exchange, c.ordinary), c.want)
            << c.what;
    }
}

// The expected step is the slot number, except that the CQ in the last slot reads as 0.
TEST(ContestMessages, MessagesReadBackAsTheirOwnSteps) {
    // What one station sends must be read by the other side as the step of its slot.
    for (Contest contest : ALL_CONTESTS) {
        // Each contest needs an exchange of its own form, or its second and third texts would not
        // be recognised. The last branch gives a plain locator to the contests not named here.
        const std::string exchange = contest == Contest::ROUNDUP     ? "OH"
                                     : contest == Contest::FIELD_DAY ? "1D EMA"
                                     : contest == Contest::EU_VHF    ? "0003 JN35AB"
                                                                     : "JN35";
        // The report comes from contest_rst(), so it has the form this contest uses. Passing
        // nullopt keeps the contest exchange in slots 2 and 3.
        const auto six =
            messages(contest, "Q1KMN", "JN35AB", "QF2RTW", contest_rst(contest, -10), exchange, std::nullopt);
        EXPECT_EQ(step(six[0]), 1) << contest.key();
        EXPECT_EQ(step(six[3]), 4) << contest.key();
        EXPECT_EQ(step(six[4]), 5) << contest.key();
        EXPECT_EQ(step(six[5]), 0) << contest.key();
        // Only the R in front of the exchange tells slot 3 from slot 2, so this holds for the
        // locator contests too.
        EXPECT_EQ(step(six[2]), 3) << contest.key() << " " << six[2];
        // With a locator as the exchange, Tx1 and Tx2 can be the very same text, such as "QF2RTW
        // Q1KMN JN35", and step() can give just one answer for both.
        if (contest == Contest::ROUNDUP || contest == Contest::FIELD_DAY || contest == Contest::EU_VHF)
            EXPECT_EQ(step(six[1]), 2) << contest.key() << " " << six[1];
        else  // the locator contests' first exchange looks like a first answer
            EXPECT_EQ(step(six[1]), 1) << contest.key();
    }
}
