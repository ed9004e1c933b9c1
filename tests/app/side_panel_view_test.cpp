// What the side panel's QSO cards show and decide, without a window.

#include "app/cards/side_panel_view.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "queue_entries.hpp"

namespace kyb_wom::app {
namespace {

// The destructor sets LIGHT to false rather than to its earlier value, so use these guards one
// after another, not nested: after an inner guard ends, the rest of the outer scope would run with
// the dark look.
struct Light {
    explicit Light(bool on) { LIGHT = on; }
    ~Light() { LIGHT = false; }
};

// The focus rows come through a callback, so partner_heading decides for itself whether it needs
// them. The table checks that decision along with the subtitle and the rows returned.
TEST(PartnerHeading, SubtitleAndFocusRowsByPartnerAndSelection) {
    const std::vector<FocusRow> two = {{"Q9EZ", "EM79", "-07", ""}, {"Q4NHJ", "", "", ""}};
    struct Case {
        std::string dx_call;
        // Counted from zero: 5 is Tx6, the CQ message, and 2 is Tx3. The failure texts add 1 to
        // print the number the operator sees.
        std::uint64_t tx_sel;
        std::vector<FocusRow> focus;
        std::string_view subtitle;
        std::size_t rows;
        bool asked;
    };
    const std::vector<Case> cases = {
        {"", 5, {}, "nessuno", 0, true},
        {"QF2RTW", 5, {}, "in QSO", 0, true},      // CQ selected: the engine is asked, and has none
        {"QF2RTW", 2, two, "in QSO", 0, false},    // working the partner: the engine is not asked
        {"", 5, two, "risposta doppia", 2, true},  // Fox streams or the double reply
        {"QF2RTW", 5, two, "risposta doppia", 2, true},
        {"   ", 2, {}, "in QSO", 0, true},            // blanks count as no partner for the question...
        {"   ", 2, two, "risposta doppia", 2, true},  // ...and as a partner for the subtitle
    };
    for (const Case& c : cases) {
        // The count starts afresh for each case. Comparing it with exactly 0 or 1 catches a
        // needless question to the engine as well as a repeated one.
        int asked = 0;
        const PartnerHeading h = partner_heading(c.dx_call, c.tx_sel, [&] {
            ++asked;
            return c.focus;
        });
        EXPECT_EQ(h.subtitle, c.subtitle) << "'" << c.dx_call << "' Tx" << c.tx_sel + 1;
        EXPECT_EQ(h.rows.size(), c.rows) << "'" << c.dx_call << "' Tx" << c.tx_sel + 1;
        EXPECT_EQ(asked, c.asked ? 1 : 0) << "'" << c.dx_call << "' Tx" << c.tx_sel + 1;
    }
}

// The separator belongs to the received half, not to a join of two parts. With nothing sent, the
// line therefore still begins with the dot, and with nothing received there is no dot at the end.
TEST(PartnerCard, FocusReportsLeaveOutEmptyHalves) {
    EXPECT_EQ(focus_reports("-08", "-12"), "inviato -08  ·  ricevuto -12");
    EXPECT_EQ(focus_reports("-08", ""), "inviato -08");
    EXPECT_EQ(focus_reports("", "+03"), "  ·  ricevuto +03");
    EXPECT_EQ(focus_reports("", ""), "");
}

// An empty call gives the prompt even when both locators are known. Otherwise the country comes
// first, with "?" for an unknown prefix, and distance and azimuth follow when both locators can be
// read. A call of blanks is not empty here: it gets "?" and still shows the 892 km.
TEST(PartnerCard, InformationLine) {
    EXPECT_EQ(partner_info_line("", "JN35", "JO62"), "Doppio clic su una stazione per compilare");
    EXPECT_EQ(partner_info_line("dl1abc", "JN35", "JO62"), "Germania  ·  892 km  ·  azimut 27°");
    EXPECT_EQ(partner_info_line("QF2RTW", "JN35", ""), "?");
    EXPECT_EQ(partner_info_line("   ", "JN35", "JO62"), "?  ·  892 km  ·  azimut 27°");
    EXPECT_EQ(partner_info_line("is0xyz", "JN35", "xx"), "Sardegna");
    EXPECT_EQ(partner_info_line("DL1ABC", "", "JO62"), "Germania");
}

// The tip is an offset in screen coordinates, where y grows downwards, so north is a negative dy
// and south a positive one.
TEST(PartnerCard, CompassNeedlePointsAlongTheBearingFromStraightUp) {
    const auto north = compass_tip("JN35", "JO35");  // same longitude, one field north
    ASSERT_TRUE(north);
    EXPECT_NEAR(north->dx, 0.0f, 1e-3f);
    EXPECT_NEAR(north->dy, -NEEDLE_LENGTH, 1e-3f);
    const auto south = compass_tip("JO35", "JN35");
    ASSERT_TRUE(south);
    EXPECT_NEAR(south->dy, NEEDLE_LENGTH, 1e-3f);
    const auto north_east = compass_tip("JN35", "JO62");  // 27° east of north
    ASSERT_TRUE(north_east);
    EXPECT_NEAR(std::hypot(north_east->dx, north_east->dy), NEEDLE_LENGTH, 1e-3f);
    // The factor turns degrees into radians. The sine of 27.119° is about 0.456, so the tip lies a
    // little under half a needle length to the right.
    EXPECT_NEAR(north_east->dx, NEEDLE_LENGTH * std::sin(27.119f * 0.017453292f), 0.01f);
    EXPECT_GT(north_east->dx, 0.0f);
    // Length and dx alone would also accept a needle 27° east of south, as both have the same
    // horizontal part. The sign of dy tells them apart.
    EXPECT_LT(north_east->dy, 0.0f);
    // Without two valid locators there is no bearing, and the result is empty rather than a needle
    // pointing north. ZZ99 has the right shape, but locator field letters end at R.
    EXPECT_FALSE(compass_tip("JN35", ""));
    EXPECT_FALSE(compass_tip("", "JO62"));
    EXPECT_FALSE(compass_tip("JN35", "ZZ99"));
}

// The last word goes when it is a locator and something stands before it: "0112 JO40QC" becomes
// "0112". A locator that is the whole exchange stays, since dropping it would leave nothing to
// show, and "EMA" stays because it is not a locator.
TEST(PartnerCard, ReceivedLabelDropsATrailingLocatorWord) {
    EXPECT_EQ(received_label("-08", "0112 JO40QC"), "ricevuto -08 0112");
    EXPECT_EQ(received_label("-08", "JO40QC"), "ricevuto -08 JO40QC");
    EXPECT_EQ(received_label("", "1D EMA"), "ricevuto 1D EMA");
    EXPECT_EQ(received_label("-08", ""), "ricevuto -08");
    EXPECT_EQ(received_label("", ""), "");
}

TEST(PartnerCard, CountryIsThatOfTheUpperCasedCall) {
    EXPECT_EQ(country_shown("is0xyz"), "Sardegna");
    EXPECT_EQ(country_shown("i5abc"), "Italia");
    EXPECT_EQ(country_shown("QF2RTW"), "?");
    EXPECT_EQ(country_shown(""), "?");
}

TEST(MessagesCard, HoverTextsInNormalOperationAndInAContest) {
    const std::vector<std::string_view> normal = {"Locatore", "Rapporto", "R + rapporto", "RR73", "73", "CQ"};
    const std::vector<std::string_view> contest = {"Locatore", "Scambio", "R + scambio",
                                                   "RR73",     "73",      "CQ del contest"};
    // The index is that of the message row, from 0 for Tx1 to 5 for Tx6. A contest changes the
    // hints at 1, 2 and 5; the other three must read the same in both lists.
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(message_hint(i, false), normal[i]) << i;
        EXPECT_EQ(message_hint(i, true), contest[i]) << i;
    }
}

TEST(MessagesCard, MultiStreamBoxShownInFoxAndForAnIdleDoubleReply) {
    struct Case {
        // In order, as the cases below use them: operating mode (0 normal, 1 Fox, 2 Hound), double
        // reply on, contest on, selected message counted from zero, partner's call, plan empty,
        // and a hound waiting. The values are positional, so a new field in the middle would shift
        // the meaning of every row.
        MultiBoxInput in;
        bool shown;
        const char* why;
    };
    const std::vector<Case> cases = {
        {{1, false, false, 2, "Q9EZ", true, false}, false, "Fox, empty plan, every hound done"},
        {{1, false, false, 2, "Q9EZ", true, true}, true, "Fox, one hound waiting"},
        {{1, false, false, 2, "", false, false}, true, "Fox, a plan on air"},
        {{0, true, false, 1, "Q9EZ", true, true}, false, "double reply, working a partner with Tx2"},
        {{0, true, false, 5, "Q9EZ", true, true}, true, "double reply, CQ selected"},
        {{0, true, false, 1, "  ", true, true}, true, "double reply, partner cleared"},
        {{0, true, true, 5, "", false, true}, false, "double reply during a contest"},
        {{0, false, false, 5, "", false, true}, false, "normal operation without double reply"},
        {{2, true, false, 5, "", false, true}, false, "Hound"},
    };
    for (const Case& c : cases) EXPECT_EQ(multi_box_shown(c.in), c.shown) << c.why;
    EXPECT_EQ(multi_box_heading(true), "RISPOSTA MULTIPLA · IN TRASMISSIONE");
    EXPECT_EQ(multi_box_heading(false), "RISPOSTA MULTIPLA · ULTIMO PERIODO");
}

// The frequency is cut, not rounded: 1583.99 shows as 1583 Hz, where rounding would give 1584.
// Stream labels start at S1 for the first plan entry, in the order of the plan.
TEST(MessagesCard, PlanRowsAreNumberedWithTheFractionOfTheFrequencyDropped) {
    const auto rows = plan_rows({{"Q9EZ Q1KMN -07", 1523.7f}, {"CQ Q1KMN JN35", 1583.99f}});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (PlanRow{"S1", "Q9EZ Q1KMN -07", "1523 Hz"}));
    EXPECT_EQ(rows[1], (PlanRow{"S2", "CQ Q1KMN JN35", "1583 Hz"}));
}

// Entries keep the order of the queue, and the answered one in the middle is skipped without
// leaving a stray comma. Zero is written as +0, so each report carries a sign.
TEST(MessagesCard, WaitingLineListsTheWaitingEntriesWithSignedSnr) {
    std::vector<Hound> hounds(4);
    hounds[0] = hound("Q9EZ", Hound::Waiting, 3);
    hounds[1] = hound("Q2AB", Hound::Answered, -1);
    hounds[2] = hound("Q4NHJ", Hound::Waiting, -12);
    hounds[3] = hound("Q5ZZ", Hound::Waiting, 0);
    EXPECT_EQ(waiting_line(hounds), "In attesa: Q9EZ (+3), Q4NHJ (-12), Q5ZZ (+0)");
    // With nobody waiting the whole line is empty, not a bare "In attesa:" without names.
    hounds = {hound("Q2AB", Hound::Finished)};
    EXPECT_EQ(waiting_line(hounds), "");
}

// The mark is decided by comparing texts, with no row number involved. Two rows holding the same
// message are therefore both marked while it is being sent.
TEST(MessagesCard, OnAirMarkOnEveryRowWithTheTextBeingSent) {
    EXPECT_TRUE(message_on_air(true, "Q9EZ Q1KMN RR73", "Q9EZ Q1KMN RR73"));
    EXPECT_FALSE(message_on_air(true, "Q9EZ Q1KMN RR73", "Q9EZ Q1KMN 73"));
    EXPECT_FALSE(message_on_air(false, "Q9EZ Q1KMN RR73", "Q9EZ Q1KMN RR73"));  // not an own period
    EXPECT_FALSE(message_on_air(true, "", ""));                                 // nothing sent
    EXPECT_TRUE(transmitting_now(std::uint64_t{7}, 7));
    // A transmit slot left over from the period before must not count as sending now; the slot has
    // to equal the current one.
    EXPECT_FALSE(transmitting_now(std::uint64_t{6}, 7));
    EXPECT_FALSE(transmitting_now(std::nullopt, 7));
}

// The look holds label, text colour, fill and outline, in that order. The outline is derived from
// the fill by brightening each channel, with 255 as the ceiling: for the stop button 0x461e2e
// becomes 0x622a40, that is 70 to 98, 30 to 42 and 46 to 64, a factor of 1.4.
TEST(TransmitCard, SwitchLooksAndTheirBrightenedOutlines) {
    {
        Light dark(false);
        EXPECT_EQ(tx_switch_look(true), (SwitchLook{"TX abilitata", rgb(0xffffff), RED(), rgb(0xff81ab)}));
        EXPECT_EQ(tx_switch_look(false), (SwitchLook{"Abilita TX", TEXT(), CARD2(), rgb(0x243257)}));
        EXPECT_EQ(tune_look(true), (SwitchLook{"♪  Tune", BG(), AMBER(), rgb(0xffff7a)}));
        EXPECT_EQ(tune_look(false).fill, CARD2());
    }
    {
        // The light look is checked against literal colours. A comparison with TEXT() or BG()
        // would agree with itself even if the palette ignored LIGHT.
        Light light(true);
        EXPECT_EQ(tx_switch_look(true).stroke, rgb(0xff3868));
        EXPECT_EQ(tx_switch_look(false).stroke, rgb(0xffffff));
        EXPECT_EQ(tune_look(true).stroke, rgb(0xf69d00));
        EXPECT_EQ(tune_look(true).text_color, rgb(0xecf0f7));
    }
    // Fixed looks, the same in both themes.
    EXPECT_EQ(stop_look(), (SwitchLook{"■  Ferma TX", rgb(0xffb4c3), rgb(0x461e2e), rgb(0x622a40)}));
    EXPECT_EQ(card_log_look().fill, rgb(0x16463c));
    EXPECT_EQ(partner_log_look().stroke, rgb(0x1f7e62));
}

TEST(TransmitCard, AudioFrequenciesAreHeldInRange) {
    EXPECT_EQ(clamp_audio(3000.0f), 2950.0f);
    EXPECT_EQ(clamp_audio(50.0f), 100.0f);
    EXPECT_EQ(clamp_audio(1234.5f), 1234.5f);
    // NaN needs its own check because every ordering comparison with it is false, so a clamp made
    // of plain comparisons could let it through. Here it ends at the lower limit.
    EXPECT_EQ(clamp_audio(NAN), 100.0f);
}

// Contest lies over the operating mode instead of replacing it. While it is on, Contest is the
// selected choice and the mode underneath is not shown as selected, although its number is still
// stored.
TEST(TransmitCard, ModeRowSelectionAndClicks) {
    ModeRow fox{1, false, false};
    EXPECT_TRUE(mode_selected(fox, ModeChoice::Fox));
    EXPECT_FALSE(mode_selected(fox, ModeChoice::Normal));
    EXPECT_FALSE(mode_selected(fox, ModeChoice::Contest));

    const ModeRow contest = click_mode(fox, ModeChoice::Contest);
    EXPECT_EQ(contest, (ModeRow{1, true, true}));  // the mode underneath is kept
    EXPECT_TRUE(mode_selected(contest, ModeChoice::Contest));
    EXPECT_FALSE(mode_selected(contest, ModeChoice::Fox));

    // Clicking the mode that is already underneath still has an effect: it switches the contest
    // off and leaves mode 1 in place.
    EXPECT_EQ(click_mode({1, true, false}, ModeChoice::Fox), (ModeRow{1, false, false}));
    EXPECT_EQ(click_mode({0, false, false}, ModeChoice::Hound), (ModeRow{2, false, false}));
    EXPECT_EQ(mode_label(ModeChoice::Fox), "Fox (DXpedition)");
}

// Fox works below 1000 Hz and Hound above, so a frequency on the wrong side is moved and one on
// the right side is kept. Entering Fox at 1500 gives 300 but 900 stays; entering Hound at 800
// gives 1200 but 1000 stays. The first result field is false when the mode does not change, and
// then frequency and message are left alone too.
TEST(TransmitCard, ModeSwitchMovesTheTransmitFrequencyAndEmptiesTheQueue) {
    struct Case {
        std::uint8_t from, to;
        float tx_freq;
        ModeSwitch want;
    };
    const auto fox = std::optional<std::string_view>("Modo Fox: rispondi a più stazioni insieme, sotto i 1000 Hz");
    const auto hound = std::optional<std::string_view>("Modo Hound: chiama la Fox sopra i 1000 Hz");
    const std::vector<Case> cases = {
        {0, 1, 1500.0f, {true, 300.0f, fox}},   {0, 1, 900.0f, {true, 900.0f, fox}},
        {0, 2, 800.0f, {true, 1200.0f, hound}}, {0, 2, 1000.0f, {true, 1000.0f, hound}},
        {1, 1, 1500.0f, {false, 1500.0f, {}}},  {1, 0, 300.0f, {true, 300.0f, {}}},
        {2, 1, 1200.0f, {true, 300.0f, fox}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mode_switch(c.from, c.to, c.tx_freq), c.want) << int(c.from) << "→" << int(c.to) << " " << c.tx_freq;
}

// Q4NHJ is both a caller and a queue entry and Q7CD is queued twice in different states, yet each
// is listed once, at its first place. Q2AB is left out because its entry is finished, which the
// last check repeats for a queue holding nothing else.
TEST(TransmitCard, DoubleReplyQueueListsCallersThenUnfinishedEntriesOnce) {
    const std::vector<Caller> callers = {caller("Q9EZ"), caller("Q4NHJ")};
    std::vector<Hound> hounds(4);
    hounds[0] = hound("Q4NHJ", Hound::Answered);
    hounds[1] = hound("Q2AB", Hound::Finished);
    hounds[2] = hound("Q7CD", Hound::Waiting);
    hounds[3] = hound("Q7CD", Hound::Acknowledged);
    const auto calls = queue_calls(callers, hounds);
    EXPECT_EQ(calls, (std::vector<std::string>{"Q9EZ", "Q4NHJ", "Q7CD"}));
    EXPECT_EQ(join_calls(calls), "Q9EZ, Q4NHJ, Q7CD");
    EXPECT_TRUE(queue_calls({}, {hound("Q2AB", Hound::Finished)}).empty());
}

// States are passed as plain numbers, so their order is part of the contract: a state inserted in
// the middle would give the later ones the wrong text and colour. The Fox line cuts the frequency
// like the plan rows do, 300.9 to 300.
TEST(TransmitCard, HoundStatesAndFoxLine) {
    Light dark(false);
    EXPECT_EQ(hound_state_look(0), (HoundStateLook{"in attesa", AMBER()}));
    EXPECT_EQ(hound_state_look(1), (HoundStateLook{"rapporto inviato", ACCENT()}));
    EXPECT_EQ(hound_state_look(2), (HoundStateLook{"R ricevuto", GREEN()}));
    EXPECT_EQ(hound_state_look(3), (HoundStateLook{"fatto", MUTED()}));
    EXPECT_EQ(fox_line(300.9f), "TX da 300 Hz, un segnale ogni 60 Hz. Abilita TX: la Fox risponde da sola alla coda.");
    EXPECT_EQ(signed_snr(0), "+0");
    EXPECT_EQ(signed_snr(-12), "-12");
}

}  // namespace
}  // namespace kyb_wom::app
