// Messages addressed to the station: who becomes the partner, which message goes next, who waits in a queue,
// which late acknowledgements are dropped, and what the operator is told.
#include <gtest/gtest.h>

#include "app/ui/palette.hpp"
#include "engine_support.hpp"

namespace kyb_wom::app {
namespace {

// Feeds decoded messages addressed to Q1KMN into the app, mostly one at a time through
// handle_to_me, and checks the state they leave behind: partner fields, tx_sel, the notice, the
// log and the waiting lists. tx_sel indexes tx_msgs, so a test can compare the step chosen with
// the text that goes out. SetUp fills those texts, and in_qso_with puts the app in the middle of a
// contact, after which another station's call takes the waiting path. ContestAnswer repeats this
// with a contest selected, where callers wait in contest_state.queue instead of callers. Ages are
// counted from the test clock, so the time limits are exact.
struct Answer : EngineTest {
    void SetUp() override {
        EngineTest::SetUp();
        app->gen_msgs();
    }
    // An empty string stands for no notice, so tests that must prove that none was raised compare
    // current_toast with nullopt instead.
    std::string toast_text() const { return app->current_toast ? app->current_toast->text : std::string(); }
    // A log entry of `call` on 20 m that ended `ago` seconds before now.
    void logged(const std::string& call, double ago, std::string band = "20 m") {
        // The entry is pushed straight into the log, past commit_log, so setting up an old contact
        // raises no save notice.
        LogEntry e;
        e.call = call;
        e.band = std::move(band);
        e.time_off = clock.now() - ago;
        app->log.push_back(e);
    }
    void in_qso_with(const std::string& call) {
        app->dx_call = call;
        app->tx_sel = 1;
        // Must come after dx_call is set, because the texts name the partner, as in "QF2RTW Q1KMN
        // -03".
        app->gen_msgs();
    }
};

TEST_F(Answer, NextMessageFollowsThePartnersStep) {
    // One row for each step of a contact: a locator is answered with the report (1), a report with
    // R and report (2), R and report with RR73 (3), RR73 with 73 (4).
    struct Case {
        const char* text;
        std::uint64_t tx_sel;
        const char* report;
    } cases[] = {
        {"Q1KMN QF2RTW JO62", 1, ""},
        {"Q1KMN QF2RTW -07", 2, "-07"},
        {"Q1KMN QF2RTW R-07", 3, "-07"},
        {"Q1KMN QF2RTW RR73", 4, ""},
    };
    for (const Case& c : cases) {
        // Makes every row a first call. dx_report is not cleared here, so the last row also shows
        // that a new partner wipes the "-07" left by the row before it.
        app->dx_call.clear();
        app->tx_sel = 5;
        // The last argument says whether the operator chose the message; false means it simply
        // arrived. The -9 is the strength it was heard at, which becomes the report to send.
        app->handle_to_me(decode_of(c.text, 1000, -9), false);
        EXPECT_EQ(app->dx_call, "QF2RTW") << c.text;
        EXPECT_EQ(app->tx_sel, c.tx_sel) << c.text;
        EXPECT_EQ(app->dx_report, c.report) << c.text;
        EXPECT_EQ(app->report_snr, -9) << c.text;
        EXPECT_EQ(toast_text(), "QF2RTW ti risponde:  " + app->tx_msgs[c.tx_sel]) << c.text;
        EXPECT_EQ(app->current_toast->color, RED());
    }
    EXPECT_EQ(app->dx_grid, "");  // a new partner starts without the locator of an earlier message
}

TEST_F(Answer, NewPartnerGetsItsLocatorStartAndTheOtherHalf) {
    sim::Decode d = decode_of("Q1KMN QF2RTW JO62", 1000, -3);
    // START_SLOT is even, so this caller transmits in odd periods and tx_parity has to turn from 1
    // to 0. With equal parity both stations would transmit at the same time and not hear each
    // other.
    d.period = START_SLOT + 1;  // odd
    app->tx_parity = 1;
    // The counter and the watchdog start from used-up values, so the checks below can pass only if
    // a new partner resets them.
    app->repeat_count = 2;
    app->watchdog_tripped = true;
    app->handle_to_me(d, false);
    EXPECT_EQ(app->dx_grid, "JO62");
    EXPECT_EQ(app->qso_start, clock.now());
    EXPECT_EQ(app->tx_parity, 0u);
    EXPECT_EQ(app->repeat_count, 0u);
    EXPECT_FALSE(app->watchdog_tripped);
    EXPECT_EQ(app->watchdog_start, clock.now());
    EXPECT_EQ(app->tx_msgs[1], "QF2RTW Q1KMN -03");
}

TEST_F(Answer, ReportOfTheSamePartnerKeepsTheSentReportAfterTheExchangeStarted) {
    app->handle_to_me(decode_of("Q1KMN QF2RTW JO62", 1000, -3), false);
    // Heard at -20 this time: taking the newer strength would make the logged report differ from
    // the -03 chosen for the first answer.
    app->handle_to_me(decode_of("Q1KMN QF2RTW R-05", 1000, -20), false);
    EXPECT_EQ(app->report_snr, -3);  // an R and report of the partner does not change what was sent
    EXPECT_EQ(app->dx_grid, "JO62");
}

TEST_F(Answer, SeventyThreeLogsSwitchesTransmittingOffAndGoesBackToCq) {
    // With prompt_log on, the contact would wait in log_draft and the log would stay empty.
    app->prompt_log = false;
    app->tx_enabled = true;
    in_qso_with("QF2RTW");
    app->tx_sel = 4;
    app->handle_to_me(decode_of("Q1KMN QF2RTW 73"), false);
    ASSERT_EQ(app->log.size(), 1u);
    EXPECT_EQ(app->log[0].call, "QF2RTW");
    EXPECT_FALSE(app->tx_enabled);
    EXPECT_EQ(app->tx_sel, 5u);
    EXPECT_EQ(toast_text(), "QSO con QF2RTW completato");
    EXPECT_EQ(app->current_toast->color, GREEN());
}

TEST_F(Answer, LateSeventyThreeIsIgnoredWithinTenMinutesOfTheLog) {
    app->prompt_log = false;
    // 300 s is inside the ten minutes, so the 73 neither brings the partner back nor raises a
    // notice.
    logged("QF2RTW", 300);
    app->handle_to_me(decode_of("Q1KMN QF2RTW 73"), false);
    EXPECT_EQ(app->dx_call, "");
    EXPECT_EQ(app->current_toast, std::nullopt);

    // Eleven minutes on it is a completed QSO again: the recent entry is refreshed rather than doubled.
    app->log.clear();
    // 660 s is past the 600 s that make a 73 late, yet inside the 900 s in which the same call on
    // the same band counts as one contact. That is why the log still holds one entry.
    logged("QF2RTW", 660);
    app->tx_enabled = true;
    app->handle_to_me(decode_of("Q1KMN QF2RTW 73"), false);
    EXPECT_EQ(app->dx_call, "QF2RTW");
    EXPECT_EQ(app->log.size(), 1u);
    EXPECT_FALSE(app->tx_enabled);
    EXPECT_EQ(app->tx_sel, 5u);
}

TEST_F(Answer, ALate73WhileTheQsoWaitsForConfirmationBringsNoPartnerBack) {
    // The RR73 has gone out: the QSO waits in the confirmation window, the partner is let go.
    in_qso_with("QF2RTW");
    app->tx_sel = 3;
    // Stands for an RR73 already transmitted, which is what qso_step_rule needs to move the
    // contact into log_draft and clear the partner.
    app->tx_text = app->tx_msgs[3];
    app->qso_step_rule();
    ASSERT_TRUE(app->log_draft);
    ASSERT_EQ(app->dx_call, "");
    // Removes whatever notice the step rule raised, so that the check below speaks of the 73
    // alone.
    app->current_toast.reset();
    // The log is still empty, so no logged entry can mark this 73 as late; the entry waiting in
    // log_draft has to do it.
    app->add_decodes({decode_of("Q1KMN QF2RTW 73")}, START_SLOT + 1, false);
    EXPECT_EQ(app->dx_call, "");
    EXPECT_EQ(app->tx_sel, 5u);
    EXPECT_EQ(app->current_toast, std::nullopt);
    EXPECT_TRUE(app->log.empty()) << "nothing is logged behind the operator's back";
}

TEST_F(Answer, SeventyThreeOfThePartnerWhileBusyWithItIsNeverLate) {
    app->prompt_log = false;
    // 30 s would make the 73 late, but a message from the current partner is exempt from that
    // rule.
    logged("QF2RTW", 30);
    in_qso_with("QF2RTW");
    app->tx_sel = 4;
    app->handle_to_me(decode_of("Q1KMN QF2RTW 73"), false);
    EXPECT_EQ(app->tx_sel, 5u);
    EXPECT_EQ(toast_text(), "QSO con QF2RTW completato");
}

TEST_F(Answer, SeventyThreeChosenByTheOperatorIsAlwaysTaken) {
    app->prompt_log = false;
    logged("QF2RTW", 60);
    // The same 73 with false as last argument would be dropped, since the contact was logged 60 s
    // ago. The operator's choice overrides the limit.
    app->handle_to_me(decode_of("Q1KMN QF2RTW 73"), true);
    EXPECT_EQ(app->dx_call, "QF2RTW");
    EXPECT_EQ(app->tx_sel, 5u);
}

TEST_F(Answer, WithoutAutomaticSequencingOnlyTheOperatorAnswers) {
    app->auto_seq = false;
    app->handle_to_me(decode_of("Q1KMN QF2RTW -07"), false);
    EXPECT_EQ(app->dx_call, "");
    EXPECT_EQ(toast_text(), "QF2RTW ti chiama");
    EXPECT_EQ(app->current_toast->color, RED());

    // The identical message, now chosen by the operator: it sets the partner, selects R and
    // report, and switches transmitting on.
    app->handle_to_me(decode_of("Q1KMN QF2RTW -07"), true);
    EXPECT_EQ(app->dx_call, "QF2RTW");
    EXPECT_EQ(app->tx_sel, 2u);
    EXPECT_TRUE(app->tx_enabled);
}

TEST_F(Answer, CallersDuringAQsoWaitOnceInTheCallerQueue) {
    in_qso_with("QF2RTW");
    app->handle_to_me(decode_of("Q1KMN Q4NHJ JO62", 700, -4), false);
    // The repeat is ignored, so the strength kept is the first one, -4. The contest queue does the
    // opposite and keeps the newest.
    app->handle_to_me(decode_of("Q1KMN Q4NHJ JO62", 700, -2), false);
    ASSERT_EQ(app->callers.size(), 1u);
    EXPECT_EQ(app->callers[0], (Caller{"Q4NHJ", "JO62", START_SLOT, -4}));
    EXPECT_EQ(toast_text(), "Q4NHJ ti chiama (sei in QSO con QF2RTW)");
    EXPECT_EQ(app->current_toast->color, AMBER());
    EXPECT_EQ(app->dx_call, "QF2RTW");

    // With double_reply on the notice gains a suffix, while callers keeps its one entry.
    app->double_reply = true;
    app->handle_to_me(decode_of("Q1KMN QH2EV -07"), false);  // a report is not queued
    EXPECT_EQ(app->callers.size(), 1u);
    EXPECT_EQ(toast_text(), "QH2EV ti chiama (sei in QSO con QF2RTW) · in coda per la risposta doppia");
}

TEST_F(Answer, InHoundOperationRr73EndsTheQsoOnTx1) {
    app->prompt_log = false;
    app->fh_mode = 2;
    app->tx_enabled = true;
    in_qso_with("QF2RTW");
    app->handle_to_me(decode_of("Q1KMN QF2RTW RR73"), false);
    EXPECT_EQ(app->log.size(), 1u);
    EXPECT_FALSE(app->tx_enabled);
    // A hound calls with Tx1 and does not call CQ, so the end of the contact selects 0 where
    // normal operation selects 5. The RR73 also completes the contact at once instead of leading
    // to a 73.
    EXPECT_EQ(app->tx_sel, 0u);
    EXPECT_EQ(toast_text(), "QSO con QF2RTW completato");
}

TEST_F(Answer, ContestExchangeWithoutAContestOnlyTellsTheOperator) {
    // With no contest selected there is no exchange to send back, so no partner is taken.
    app->handle_to_me(decode_of("Q1KMN QF2RTW R 559 0013"), false);
    EXPECT_EQ(app->dx_call, "");
    EXPECT_EQ(toast_text(), "QF2RTW ti manda uno scambio da contest: scegli il contest in Modo di lavoro");
    EXPECT_EQ(app->current_toast->color, AMBER());
}

struct ContestAnswer : Answer {
    void SetUp() override {
        Answer::SetUp();
        app->set_contest(contest::Contest::WW_DIGI);
        // Drops a notice left by choosing the contest, so tests see those of their own messages.
        app->current_toast.reset();
    }
};

TEST_F(ContestAnswer, LocatorAnswerSkipsToTheRAndExchangeWhereTheLocatorIsTheExchange) {
    app->handle_to_me(decode_of("Q1KMN QF2RTW JO62"), false);
    EXPECT_EQ(app->tx_sel, 2u);
    // Here the locator is not the exchange, so the same message gets the ordinary next step, 1,
    // instead of 2.
    app->set_contest(contest::Contest::ROUNDUP);
    app->handle_to_me(decode_of("Q1KMN QF2RTW JO62"), false);
    EXPECT_EQ(app->tx_sel, 1u);
}

TEST_F(ContestAnswer, ExchangeFillsTheReportTheSecondPartAndTheLocator) {
    app->set_contest(contest::Contest::EU_VHF);
    // "590012" is split after two digits: 59 is the report, and 0012 with the locator forms the
    // second part. The locator is stored in dx_grid as well.
    app->handle_to_me(decode_of("Q1KMN QF2RTW 590012 JO62AB"), false);
    EXPECT_EQ(app->dx_grid, "JO62AB");
    EXPECT_EQ(app->dx_report, "59");
    EXPECT_EQ(app->dx_exchange2, "0012 JO62AB");
    EXPECT_FALSE(app->plain_report);
    EXPECT_EQ(app->tx_sel, 2u);

    app->handle_to_me(decode_of("Q1KMN QF2RTW R-07"), false);  // a plain report in a contest
    EXPECT_EQ(app->dx_report, "-07");
    EXPECT_TRUE(app->plain_report);
}

TEST_F(ContestAnswer, CallersDuringAContestQsoWaitOncePerCall) {
    in_qso_with("QF2RTW");
    app->handle_to_me(decode_of("Q1KMN Q4NHJ JO62", 700, -10), false);
    app->handle_to_me(decode_of("Q1KMN Q4NHJ JO62", 700, -3), false);
    ASSERT_EQ(app->contest_state.queue.size(), 1u);
    EXPECT_EQ(app->contest_state.queue[0].snr, -3);  // the newest call is kept
    EXPECT_EQ(toast_text(), "Q4NHJ ti chiama: in attesa dopo QF2RTW");
    EXPECT_TRUE(app->callers.empty());

    app->current_toast.reset();
    // Makes QH2EV a station already heard, so its 73 is not dropped merely for coming from an
    // unknown one.
    app->contest_state.exchanges["QH2EV"] = {};
    app->handle_to_me(decode_of("Q1KMN QH2EV 73"), false);  // a third station's 73 is dropped silently
    EXPECT_EQ(app->contest_state.queue.size(), 1u);
    EXPECT_EQ(app->current_toast, std::nullopt);
}

TEST_F(ContestAnswer, AcknowledgementFromAStationNeverHeardIsDropped) {
    app->handle_to_me(decode_of("Q1KMN QF2RTW RR73"), false);
    EXPECT_EQ(app->dx_call, "");
    // A known locator is enough to accept the RR73. dx_call ends empty in both cases, so it is the
    // log entry that tells acceptance from dropping.
    app->contest_state.grids["QF2RTW"] = "JO62";
    app->handle_to_me(decode_of("Q1KMN QF2RTW RR73"), false);
    EXPECT_EQ(app->dx_call, "") << "the QSO is logged and finished";
    EXPECT_EQ(app->log.size(), 1u);
}

TEST_F(ContestAnswer, RepeatedExchangeBeforeTheRr73DeadlineSendsRr73Again) {
    app->contest_state.rr73_call = "QF2RTW";
    // A repeated exchange means the partner missed the RR73. It is sent again until this time,
    // tested 60 s before the limit and 1 s after it.
    app->contest_state.rr73_until = clock.now() + 60;
    app->tx_enabled = false;
    app->handle_to_me(decode_of("Q1KMN QF2RTW R JO62"), false);
    EXPECT_EQ(app->tx_sel, 3u);
    EXPECT_TRUE(app->tx_enabled);

    app->tx_enabled = false;
    app->contest_state.rr73_until = clock.now() - 1;
    app->handle_to_me(decode_of("Q1KMN QF2RTW R JO62"), false);
    EXPECT_FALSE(app->tx_enabled);
}

TEST_F(ContestAnswer, Rr73LogsFinishesAndAnswersTheBestWaitingCaller) {
    app->prompt_log = false;
    app->qso_active = true;
    in_qso_with("QF2RTW");
    app->dx_grid = "JO62";
    // Arrives during the contact and is queued. The RR73 below then logs QF2RTW first and takes
    // this caller as the next partner, at step 2 because its locator is the exchange.
    app->handle_to_me(decode_of("Q1KMN Q4NHJ JO40", 700, -3), false);
    app->handle_to_me(decode_of("Q1KMN QF2RTW RR73"), false);
    ASSERT_EQ(app->log.size(), 1u);
    EXPECT_EQ(app->log[0].contest, "WW-DIGI");
    EXPECT_EQ(app->log[0].exch_rcvd, "JO62");
    EXPECT_EQ(app->dx_call, "Q4NHJ");
    EXPECT_EQ(app->tx_sel, 2u);
    EXPECT_TRUE(app->contest_state.queue.empty());
}

}  // namespace
}  // namespace kyb_wom::app
