// The six transmit messages, the transmit plan of an own period (single message, double reply, streams) and
// the operator's actions that start or change a transmission.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/ui/palette.hpp"
#include "engine_support.hpp"

namespace kyb_wom::app {
namespace {

using Msgs = std::array<std::string, 6>;

// Drives the transmit side by setting engine fields and calling its methods directly; only the
// example-call test runs frames. gen_msgs builds tx_msgs from the calls, locator and level, and
// plan_tx then turns the selected message or the queue into tx_text and multi_plan, so gen_msgs
// has to run first wherever a plan takes its text from tx_msgs. plan_tx also changes the queues it
// reads, which is why tests copy or rebuild them. Refresh starts from a transmission under way,
// Click from known frequencies.
struct Tx : EngineTest {
    std::string toast_text() const { return app->current_toast ? app->current_toast->text : std::string(); }
    // The report argument is the one we sent; the locator and the other station's report stay
    // empty, and the queue time is 0.
    Hound hound(std::string call, std::int32_t snr, std::uint8_t state, std::uint32_t sends = 0,
                std::string report = "") {
        return Hound{std::move(call), "", std::move(report), "", 0.0, snr, state, sends};
    }
    std::vector<std::string> plan_texts() const { return app->multi_replan(); }
    std::vector<float> plan_freqs() const {
        std::vector<float> out;
        for (const auto& s : app->multi_plan) out.push_back(s.second);
        return out;
    }
};

TEST_F(Tx, TheExampleCallTransmitsOnlyOnTheSimulatedBand) {
    // Source 0 is the simulated band, where the example call may go on air; a different call may
    // go on air from source 1 too. The spaced lower-case call shows that the comparison ignores
    // case and surrounding blanks.
    struct Case {
        std::uint8_t source;
        const char* call;
        bool tune;
        bool on_air;
    } cases[] = {
        {1, "Q1KMN", false, false}, {1, " q1kmn ", true, false}, {2, "Q1KMN", false, false},
        {0, "Q1KMN", false, true},  {1, "IK2ABC", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "source " << int(c.source) << " " << c.call << (c.tune ? " tune" : ""));
        app->example_call = "Q1KMN";
        app->audio_source = c.source;
        app->my_call = c.call;
        // The cases share one engine, so an old toast must not satisfy the check of the next case.
        app->current_toast.reset();
        if (c.tune) {
            app->tune = true;
        } else {
            // A double click on a CQ switches TX on, as the operator's answer does.
            app->on_double_click(sim::Decode{"080000", "CQ QX7TR JO62", START_SLOT + 1, -5, 0.1f, 1200.0f, false});
            ASSERT_TRUE(app->tx_enabled);
        }
        // The refusal happens inside the frame: it switches TX or tune off again and puts its own
        // toast in place of the one raised by the double click.
        gui.frame(*app, frame);
        EXPECT_EQ(app->tx_enabled || app->tune, c.on_air);
        if (!c.on_air) {
            EXPECT_FALSE(app->tx_slot);
            EXPECT_EQ(toast_text(), "Non trasmetto come Q1KMN: scrivi il tuo nominativo in Impostazioni › Stazione");
        }
        // Leftover transmit state would let the next case pass or fail for the wrong reason.
        app->tx_enabled = false;
        app->tune = false;
        app->tx_slot.reset();
    }
}

// The six slots are locator, report, R plus report, RR73, 73 and CQ. When one call is not
// standard, a message carries only one call in full and the other in angle brackets: QV6KWRM is
// bracketed in its own first three messages, but sent in full in RR73 and 73, where the partner is
// bracketed instead. Locators are cut to four characters and levels limited to -30 and +30.
// Without a partner only the CQ is filled.
TEST_F(Tx, MessagesByWhichCallIsStandard) {
    struct Case {
        const char* own;
        const char* grid;
        const char* dx;
        std::int32_t snr;
        Msgs want;
    } cases[] = {
        {"Q1KMN", "jn35ab", "", -7, {"", "", "", "", "", "CQ Q1KMN JN35"}},
        {"Q1KMN",
         "JN35",
         "Q9EZ",
         -7,
         {"Q9EZ Q1KMN JN35", "Q9EZ Q1KMN -07", "Q9EZ Q1KMN R-07", "Q9EZ Q1KMN RR73", "Q9EZ Q1KMN 73", "CQ Q1KMN JN35"}},
        {"QV6KWRM",
         "JN35",
         "Q1WDL",
         0,
         {"Q1WDL <QV6KWRM>", "Q1WDL <QV6KWRM> +00", "Q1WDL <QV6KWRM> R+00", "<Q1WDL> QV6KWRM RR73",
          "<Q1WDL> QV6KWRM 73", "CQ QV6KWRM"}},
        {"Q1KMN",
         "JN35",
         "QV6KWRM",
         45,
         {"<QV6KWRM> Q1KMN", "<QV6KWRM> Q1KMN +30", "<QV6KWRM> Q1KMN R+30", "<QV6KWRM> Q1KMN RR73",
          "<QV6KWRM> Q1KMN 73", "CQ Q1KMN JN35"}},
        {"Q1KMN",
         "",
         "Q9EZ",
         -50,
         {"Q9EZ Q1KMN ", "Q9EZ Q1KMN -30", "Q9EZ Q1KMN R-30", "Q9EZ Q1KMN RR73", "Q9EZ Q1KMN 73", "CQ Q1KMN "}},
        {" q1kmn ",
         "JN35",
         "  q9ez ",
         3,
         {"Q9EZ Q1KMN JN35", "Q9EZ Q1KMN +03", "Q9EZ Q1KMN R+03", "Q9EZ Q1KMN RR73", "Q9EZ Q1KMN 73", "CQ Q1KMN JN35"}},
    };
    for (const Case& c : cases) {
        app->my_call = c.own;
        app->my_grid = c.grid;
        app->dx_call = c.dx;
        app->report_snr = c.snr;
        // These two values are markers: gen_msgs may rewrite the texts but must leave the
        // selection and the message being played alone.
        app->tx_sel = 2;
        app->tx_text = "playing";
        app->gen_msgs();
        EXPECT_EQ(app->tx_msgs, c.want) << c.own << " / " << c.dx;
        EXPECT_EQ(app->tx_sel, 2u);
        EXPECT_EQ(app->tx_text, "playing");
    }
}

TEST_F(Tx, ContestMessagesComeFromTheContestRulesWithOrWithoutPartner) {
    app->contest = contest::to_byte(contest::Contest::ROUNDUP);
    app->contest_config.state = "OH";
    app->report_snr = -5;
    for (const char* dx : {"", "QF2RTW"}) {
        app->dx_call = dx;
        app->gen_msgs();
        // The expected texts are built from the same contest_sent values, so the test checks that
        // the engine passes them on, not the wording of the contest rules.
        const auto [rst, exchange] = app->contest_sent(contest::Contest::ROUNDUP, dx);
        EXPECT_EQ(app->tx_msgs,
                  contest::messages(contest::Contest::ROUNDUP, "Q1KMN", "JN35", dx, rst, exchange, std::nullopt))
            << dx;
    }
    // With plain_report the level of -5 is handed over as an extra report, where the loop above
    // had nullopt. dx_call is still QF2RTW from the last pass.
    app->plain_report = true;
    app->gen_msgs();
    const auto [rst, exchange] = app->contest_sent(contest::Contest::ROUNDUP, "QF2RTW");
    EXPECT_EQ(app->tx_msgs, contest::messages(contest::Contest::ROUNDUP, "Q1KMN", "JN35", "QF2RTW", rst, exchange,
                                              std::string_view("-05")));
}

TEST_F(Tx, SinglePlanSendsTheSelectedMessage) {
    app->dx_call = "Q9EZ";
    app->gen_msgs();
    app->tx_sel = 1;
    EXPECT_TRUE(app->plan_tx());
    EXPECT_EQ(app->tx_text, "Q9EZ Q1KMN -10");
    EXPECT_TRUE(app->multi_plan.empty());

    // On a blank message plan_tx returns false and leaves tx_text at the previous message rather
    // than clearing it.
    app->tx_msgs[1] = "  ";
    app->fh_mode = 2;
    EXPECT_FALSE(app->plan_tx()) << "a blank selected message sends nothing, even in Hound operation";
    EXPECT_EQ(app->tx_text, "Q9EZ Q1KMN -10");
}

TEST_F(Tx, CallersAgeOutAfterEightPeriods) {
    // The caller heard nine periods ago goes and the one heard eight ago stays, so the limit
    // itself still counts as fresh. plan_tx does this removal, so its result is of no interest
    // here.
    app->callers = {Caller{"QA1AA", "", START_SLOT - 9, 0}, Caller{"QB1BB", "", START_SLOT - 8, 0},
                    Caller{"QC1CC", "", START_SLOT, 0}};
    app->plan_tx();
    ASSERT_EQ(app->callers.size(), 2u);
    EXPECT_EQ(app->callers[0].call, "QB1BB");
}

TEST_F(Tx, DoubleReplyClosesTheQsoAndAnswersTheFirstCallerAtOnce) {
    // Without the prompt, the finished QSO goes straight into the log instead of waiting as a
    // draft.
    app->prompt_log = false;
    app->double_reply = true;
    app->dx_call = "Q9EZ";
    app->dx_report = "-11";
    app->gen_msgs();
    app->tx_sel = 3;
    // The first caller is the partner being closed and the second has a call that needs hashing,
    // so neither fits the second half of the combined message. QH2EV is the first that does,
    // although it stands last.
    app->callers = {Caller{"Q9EZ", "EM79", START_SLOT, 0}, Caller{"QV6KWRM", "", START_SLOT, 0},
                    Caller{"QH2EV", "JO62", START_SLOT, 35}};
    EXPECT_TRUE(app->plan_tx());
    EXPECT_EQ(app->tx_text, "Q9EZ RR73; QH2EV <Q1KMN> +30");
    ASSERT_EQ(app->log.size(), 1u);
    EXPECT_EQ(app->log[0].call, "Q9EZ");
    EXPECT_EQ(app->log[0].rst_rcvd, "-11");
    // From here the engine has moved on to the new partner: dx_report is emptied so that Q9EZ's
    // -11 cannot end up in the next log entry, and the QSO start is set anew.
    EXPECT_EQ(app->dx_call, "QH2EV");
    EXPECT_EQ(app->dx_grid, "JO62");
    EXPECT_EQ(app->dx_report, "");
    EXPECT_EQ(app->report_snr, 32);  // the value, while the texts stop at +30
    EXPECT_EQ(app->tx_sel, 1u);
    EXPECT_EQ(app->tx_msgs[1], "QH2EV Q1KMN +30");
    EXPECT_EQ(app->qso_start, clock.now());
    EXPECT_EQ(toast_text(), "Risposta doppia: chiudo con Q9EZ e rispondo a QH2EV");
    EXPECT_EQ(app->callers.size(), 2u) << "the partner's own call and the hashed one stay queued";
}

TEST_F(Tx, FoxStreamsAreLimitedToOneToFive) {
    app->fh_mode = 1;
    // Seven waiting stations are more than the five streams allowed, so the number planned depends
    // on the limit alone: 0 is raised to 1 and 9 is cut to 5.
    for (const auto& [streams, want] : {std::pair<std::uint64_t, std::size_t>{0, 1}, {9, 5}, {3, 3}}) {
        app->fox_streams = streams;
        // Planning changes the states and send counts, so every setting starts from a new queue.
        app->hounds.clear();
        for (int i = 0; i < 7; ++i) app->hounds.push_back(hound("QA" + std::to_string(i) + "AA", -i, Hound::Waiting));
        EXPECT_TRUE(app->plan_tx());
        EXPECT_EQ(app->multi_plan.size(), want) << streams;
    }
}

TEST_F(Tx, StreamFrequenciesStayInsideThePassband) {
    app->fh_mode = 1;
    app->fox_streams = 5;
    struct Case {
        float tx_freq;
        int hounds;
        std::vector<float> want;
    } cases[] = {
        {1000, 3, {1000, 1060, 1120}},
        {2900, 3, {2830, 2890, 2950}},
        {2950, 5, {2710, 2770, 2830, 2890, 2950}},
        {2990, 1, {2950}},
    };
    for (const Case& c : cases) {
        app->tx_freq = c.tx_freq;
        app->hounds.clear();
        for (int i = 0; i < c.hounds; ++i) app->hounds.push_back(hound("QA" + std::to_string(i) + "AA", 0, 0));
        ASSERT_TRUE(app->plan_tx());
        EXPECT_EQ(plan_freqs(), c.want) << c.tx_freq;
    }
}

TEST_F(Tx, FinishingCombinesRr73WithAReportToTheNextWaitingStation) {
    app->fh_mode = 1;
    app->fox_streams = 2;
    app->hounds = {hound("QH2EV", -1, Hound::Acknowledged, 1, "-02"), hound("QA1AA", -3, Hound::Waiting),
                   hound("QB1BB", 7, Hound::Waiting), hound("QC1CC", 7, Hound::Waiting)};
    // plan_tx edits the queue in place, so the copy is needed to check both the finished entry and
    // the snapshot.
    const auto before = app->hounds;
    ASSERT_TRUE(app->plan_tx());
    // Two streams serve three stations, because RR73 and a report share one message. QA1AA's -3 is
    // sent as -04 and QB1BB's 7 as +06, while QC1CC finds no stream left and keeps waiting.
    EXPECT_EQ(plan_texts(), (std::vector<std::string>{"QH2EV RR73; QA1AA <Q1KMN> -04", "QB1BB Q1KMN +06"}));
    // With several streams, tx_text joins their texts with a bar for display, in plan order.
    EXPECT_EQ(app->tx_text, "QH2EV RR73; QA1AA <Q1KMN> -04  |  QB1BB Q1KMN +06");
    ASSERT_EQ(app->hounds_done.size(), 1u);
    EXPECT_EQ(app->hounds_done[0], before[0]) << "the finished station as it was before the plan";
    ASSERT_EQ(app->hounds.size(), 3u) << "the finished station leaves the queue";
    EXPECT_EQ(app->hounds[0].call, "QA1AA");
    EXPECT_EQ(app->hounds[0].state, Hound::Answered);
    EXPECT_EQ(app->hounds[0].sends, 1u);
    EXPECT_EQ(app->hounds[2].state, Hound::Waiting);
    // The snapshot pairs the period with the queue as it stood before planning, including the
    // station that has since left it.
    ASSERT_TRUE(app->hound_snapshot.second);
    EXPECT_EQ(*app->hound_snapshot.second, before);
    EXPECT_EQ(app->hound_snapshot.first, static_cast<std::int64_t>(START_SLOT));
}

TEST_F(Tx, HashedStationGetsAPlainRr73) {
    app->fh_mode = 1;
    app->fox_streams = 1;
    app->hounds = {hound("QV6KWRM", 0, Hound::Acknowledged, 1, "+00"), hound("QA1AA", 0, Hound::Waiting)};
    ASSERT_TRUE(app->plan_tx());
    // A call that needs hashing cannot be put into the combined message, so its RR73 takes the
    // only stream and QA1AA has to wait a period.
    EXPECT_EQ(plan_texts(), (std::vector<std::string>{"QV6KWRM Q1KMN RR73"}));
    // Index 0 is QA1AA now, since the finished station has been removed.
    EXPECT_EQ(app->hounds[0].state, Hound::Waiting);
}

TEST_F(Tx, ReportsAreRepeatedTwiceThenTheStationIsDropped) {
    app->fh_mode = 1;
    app->fox_streams = 1;
    app->hounds = {hound("QA1AA", 0, Hound::Waiting)};
    // The first send and two repeats give three plans with the same text, each adding one to
    // sends. The fourth plan finds sends at 3 and removes the station.
    for (std::uint32_t sends = 1; sends <= 3; ++sends) {
        ASSERT_TRUE(app->plan_tx());
        EXPECT_EQ(plan_texts(), (std::vector<std::string>{"QA1AA Q1KMN +00"}));
        EXPECT_EQ(app->hounds[0].sends, sends);
    }
    // The fallback takes its text from tx_msgs[5], so the messages must be current before the
    // queue runs empty.
    app->gen_msgs();
    ASSERT_TRUE(app->plan_tx());
    EXPECT_EQ(plan_texts(), (std::vector<std::string>{"CQ Q1KMN JN35"})) << "nothing left but the CQ";
    EXPECT_TRUE(app->hounds.empty());
    EXPECT_EQ(app->tx_text, "CQ Q1KMN JN35");
}

TEST_F(Tx, EmptyFoxQueueCallsCqOrSendsNothing) {
    app->fh_mode = 1;
    app->tx_freq = 1234;
    app->gen_msgs();
    ASSERT_TRUE(app->plan_tx());
    // The CQ is planned as a one-stream plan at the operator's own transmit frequency.
    EXPECT_EQ(app->multi_plan, (std::vector<std::pair<std::string, float>>{{"CQ Q1KMN JN35", 1234.0f}}));

    app->tx_msgs[5] = " ";
    app->tx_text = "before";
    EXPECT_FALSE(app->plan_tx());
    EXPECT_EQ(app->tx_text, "before");
    // The old stream plan is cleared even though nothing is sent and tx_text keeps its value.
    EXPECT_TRUE(app->multi_plan.empty());
}

TEST_F(Tx, DoubleReplyQueueIsServedWhileCallingCq) {
    app->double_reply = true;
    app->gen_msgs();
    app->hounds = {hound("QA1AA", 0, Hound::Waiting), hound("QB1BB", 0, Hound::Waiting),
                   hound("QC1CC", 0, Hound::Waiting)};
    ASSERT_TRUE(app->plan_tx());
    // Outside Fox operation the double reply serves two stations at a time, so the third has to
    // wait.
    EXPECT_EQ(app->multi_plan.size(), 2u);
    app->contest = contest::to_byte(contest::Contest::WW_DIGI);
    app->gen_msgs();
    // There is still something to send, but now as a single message, so the stream plan of the
    // call before must be gone.
    ASSERT_TRUE(app->plan_tx());
    EXPECT_TRUE(app->multi_plan.empty()) << "no double reply in a contest";
}

// Starts each test in the middle of an own transmission to Q9EZ: tx_slot marks the period as
// transmitting and audio_slot marks its audio as started. The messages are generated after dx_call
// is set, because they contain it. into() turns seconds within the period into clock time.
struct Refresh : Tx {
    void SetUp() override {
        Tx::SetUp();
        app->dx_call = "Q9EZ";
        app->gen_msgs();
        app->tx_slot = app->slot;
        app->audio_slot = app->slot;
    }
    double into(double s) const { return period_start(START_SLOT) + s; }
};

TEST_F(Refresh, NowReplacesThePlayingMessageInsideTheStartWindowOnly) {
    app->tx_text = app->tx_msgs[1];
    app->tx_sel = 2;
    // The start window is open below 6.0 s: at 5.9 s the text changes, and at 6.0 s it no longer
    // does. Emptying audio_slot marks the audio as not started, so the new text can be played.
    app->refresh_tx_now(into(5.9));
    EXPECT_EQ(app->tx_text, "Q9EZ Q1KMN R-10");
    EXPECT_EQ(app->audio_slot, std::nullopt);

    app->tx_text = app->tx_msgs[1];
    // The refresh above emptied audio_slot, so it is set again to look like a running
    // transmission.
    app->audio_slot = app->slot;
    app->refresh_tx_now(into(6.0));
    EXPECT_EQ(app->tx_text, "Q9EZ Q1KMN -10");

    app->fh_mode = 1;
    app->refresh_tx_now(into(1.0));
    EXPECT_EQ(app->tx_text, "Q9EZ Q1KMN -10") << "never in Fox operation";
    app->fh_mode = 0;
    app->tx_slot.reset();
    app->refresh_tx_now(into(1.0));
    EXPECT_EQ(app->tx_text, "Q9EZ Q1KMN -10") << "not an own transmitting period";
}

TEST_F(Refresh, AutoNeverSwitchesATransmissionToAnotherStation) {
    app->tx_text = "Q9EZ Q1KMN -07";
    app->tx_sel = 3;
    // The playing text and the selected one both address Q9EZ, so moving from the report to RR73
    // is allowed.
    app->refresh_tx_auto(into(2.0));
    EXPECT_EQ(app->tx_text, "Q9EZ Q1KMN RR73");

    app->tx_text = "QH2EV Q1KMN -07";
    // Needed for the check to mean anything: with audio_slot empty the audio counts as not
    // started, and the text could be replaced even for another station.
    app->audio_slot = app->slot;
    app->refresh_tx_auto(into(2.0));
    EXPECT_EQ(app->tx_text, "QH2EV Q1KMN -07");

    app->tx_text = "  CQ Q1KMN JN35";
    app->refresh_tx_auto(into(2.0));
    EXPECT_EQ(app->tx_text, "Q9EZ Q1KMN RR73") << "a CQ gives way";

    // The combined text also names Q9EZ, but replacing it would take the RR73 away from QH2EV in
    // mid-message.
    app->tx_text = "QH2EV RR73; Q9EZ <Q1KMN> -07";
    app->audio_slot = app->slot;
    app->refresh_tx_auto(into(2.0));
    EXPECT_EQ(app->tx_text, "QH2EV RR73; Q9EZ <Q1KMN> -07") << "a combined message goes on";

    app->audio_slot.reset();
    app->refresh_tx_auto(into(2.0));
    EXPECT_EQ(app->tx_text, "Q9EZ Q1KMN RR73") << "audio not started yet";
}

// Both frequencies start at 1500 Hz so that each test can tell which of them a click moved.
// gen_msgs fills the CQ before a partner is chosen.
struct Click : Tx {
    void SetUp() override {
        Tx::SetUp();
        app->gen_msgs();
        app->rx_freq = 1500;
        app->tx_freq = 1500;
    }
};

TEST_F(Click, OwnRowsChangeNothingAndTheOwnCqOnlyMovesTheFrequencies) {
    sim::Decode own = decode_of("CQ Q1KMN JN35", 800);
    own.own = true;
    app->on_double_click(own);
    EXPECT_EQ(app->rx_freq, 1500.0f);

    // This row holds the own call but is not marked own, as when the own signal is received.
    // Releasing the hold lets the transmit frequency follow too.
    app->tx_hold = false;
    app->on_double_click(decode_of("CQ Q1KMN JN35", 800));
    EXPECT_EQ(app->rx_freq, 800.0f);
    EXPECT_EQ(app->tx_freq, 800.0f);
    EXPECT_EQ(app->dx_call, "");
    EXPECT_FALSE(app->tx_enabled);
}

TEST_F(Click, CqStartsTheQsoOnTx1OrTx2) {
    sim::Decode d = decode_of("CQ QH2EV JO62", 900, -12);
    d.period = START_SLOT + 1;
    // The station is put into both queues and a QSO is marked active, to show that a click clears
    // all three: once called directly, the station must not also be served from a queue.
    app->hounds = {hound("QH2EV", 0, 0)};
    app->callers = {Caller{"QH2EV", "", START_SLOT, 0}};
    app->qso_active = true;
    app->on_double_click(d);
    EXPECT_EQ(app->rx_freq, 900.0f);
    EXPECT_EQ(app->tx_freq, 1500.0f) << "the transmit frequency is held";
    EXPECT_EQ(app->dx_call, "QH2EV");
    EXPECT_EQ(app->dx_grid, "JO62");
    EXPECT_EQ(app->report_snr, -12);
    EXPECT_EQ(app->tx_sel, 0u);
    // The reply goes out in periods of the other parity than the one the CQ was heard in,
    // START_SLOT + 1.
    EXPECT_EQ(app->tx_parity, 0u);
    EXPECT_TRUE(app->tx_enabled);
    EXPECT_FALSE(app->qso_active);
    EXPECT_TRUE(app->hounds.empty());
    EXPECT_TRUE(app->callers.empty());
    EXPECT_EQ(toast_text(), "Chiamo QH2EV:  QH2EV Q1KMN JN35");
    EXPECT_EQ(app->current_toast->color, ACCENT());

    app->skip_tx1 = true;
    app->on_double_click(d);
    EXPECT_EQ(app->tx_sel, 1u);
    app->on_double_click(decode_of("Q4NHJ QH2EV JO62"));
    EXPECT_EQ(app->tx_sel, 0u) << "only a CQ skips Tx1";
}

TEST_F(Click, LocatorOfOtherMessages) {
    // RR73 has the letter and digit pattern of a locator, so it must be ruled out by name or it
    // would be stored as the station's grid.
    const std::pair<const char*, const char*> cases[] = {
        {"Q4NHJ Q9EZ RR73", ""}, {"Q4NHJ Q9EZ EM79", "EM79"}, {"Q4NHJ Q9EZ -12", ""}};
    for (const auto& [text, grid] : cases) {
        app->on_double_click(decode_of(text));
        EXPECT_EQ(app->dx_call, "Q9EZ") << text;
        EXPECT_EQ(app->dx_grid, grid) << text;
    }
}

TEST_F(Click, MessageToTheStationIsAnsweredAsTheOperatorsChoice) {
    // Even with automatic sequencing off, the click itself picks the fitting answer: a locator
    // sent to us is answered with the report, Tx2.
    app->auto_seq = false;
    app->on_double_click(decode_of("Q1KMN Q9EZ EM79"));
    EXPECT_EQ(app->dx_call, "Q9EZ");
    EXPECT_EQ(app->tx_sel, 1u);
    EXPECT_TRUE(app->tx_enabled);
}

TEST_F(Click, StationWorkedOnTheBandNeedsASecondClickWithinEightSeconds) {
    app->worked_calls["QH2EV"] = {"20m"};
    app->on_double_click(decode_of("CQ QH2EV JO62"));
    EXPECT_EQ(app->dx_call, "");
    EXPECT_EQ(toast_text(), "QH2EV è già collegata su 20 m: doppio clic di nuovo per chiamarla comunque");
    EXPECT_EQ(app->current_toast->color, AMBER());

    // Nine seconds is past the limit, so this click only warns again and the eight seconds start
    // over. The next click comes 16 s after the first warning but 7 s after the second, and is
    // accepted.
    clock.advance(9);
    app->on_double_click(decode_of("CQ QH2EV JO62"));
    EXPECT_EQ(app->dx_call, "") << "too late: warned again";
    clock.advance(7);
    app->on_double_click(decode_of("CQ QH2EV JO62"));
    EXPECT_EQ(app->dx_call, "QH2EV");
    EXPECT_EQ(app->worked_warning, std::nullopt);
}

TEST_F(Click, ContestSelectsTheFirstMessageOfTheContest) {
    // Field Day opens with the second message and WW Digi with the first, even when skip_tx1 is
    // set, so the contest's choice comes before the operator's setting.
    app->set_contest(contest::Contest::FIELD_DAY);
    app->on_double_click(decode_of("CQ FD QH2EV JO62"));
    EXPECT_EQ(app->tx_sel, 1u);
    app->set_contest(contest::Contest::WW_DIGI);
    app->skip_tx1 = true;
    app->on_double_click(decode_of("CQ WW QH2EV JO62"));
    EXPECT_EQ(app->tx_sel, 0u);
}

TEST_F(Click, CallGoesOutInTheCurrentOwnPeriodWhenItsStartWindowIsOpen) {
    // The clock stands 2 s into an own period already sending a CQ, early enough to replace it.
    // slot is set by hand because no frame runs to derive it from the clock.
    clock.set(period_start(START_SLOT + 1) + 2.0);
    app->slot = START_SLOT + 1;
    app->tx_slot = START_SLOT + 1;
    app->tx_text = "CQ Q1KMN JN35";
    app->audio_slot = START_SLOT + 1;
    app->on_double_click(decode_of("CQ QH2EV JO62"));
    EXPECT_EQ(app->tx_text, "QH2EV Q1KMN JN35");
    EXPECT_EQ(app->audio_slot, std::nullopt);
}

}  // namespace
}  // namespace kyb_wom::app
