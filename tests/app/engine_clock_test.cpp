// Work around the period clock: the simulated band's decodes at each period end, missed periods, the own
// rows and the QSO step of the message sent, the Fox log, the transmit decision and its late window, the
// watchdog, the transmit history with the waterfall pause, and the expiry of the waterfall labels.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine_support.hpp"

namespace kyb_wom::app {
namespace {

using Clock = EngineTest;

TEST_F(Clock, SimulatedBandHandsEachEndedPeriodItsDecodesAndFillsTheWaterfall) {
    app->set_source(0, std::nullopt);
    // The copy has to be made before the frames run, because the simulation moves on to the next
    // period and its own transmissions when this one ends.
    const sim::Sim twin = app->sim;  // the transmissions scheduled for the period under way
    const auto rows_before = app->waterfall.rows.size();
    // Decodes are handed over when the following period has begun, so the frames run 0.1 s past
    // the border.
    frames_until(period_start(START_SLOT + 1) + 0.1);
    const auto rows = activity_decodes();
    EXPECT_EQ(separators(), (std::vector<std::string>{"08:00:00  ·  20 m  ·  FT8"}));
    ASSERT_GE(rows.size(), 5u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Rows carry the label and number of the period that ended, not of the one in which they
        // arrive, and come in rising frequency.
        EXPECT_EQ(rows[i].label, "080000");
        EXPECT_EQ(rows[i].period, START_SLOT);
        if (i > 0) {
            EXPECT_LE(rows[i - 1].freq, rows[i].freq);
        }
        EXPECT_TRUE(
            std::any_of(twin.transmissions.begin(), twin.transmissions.end(),
                        [&](const sim::Transmission& t) { return t.text == rows[i].text && t.freq == rows[i].freq; }))
            << rows[i].text << " was not on the air";
    }
    EXPECT_EQ(app->last_period_decodes, rows.size());
    EXPECT_EQ(app->slot, START_SLOT + 1);
    // The simulation must follow the app's period number, or the next decodes would belong to the
    // wrong period. The cast avoids comparing signed with unsigned.
    EXPECT_EQ(app->sim.period, static_cast<std::int64_t>(START_SLOT + 1));
    // 5.1 s of band audio at one row per 0.1 s.
    EXPECT_GE(app->waterfall.rows.size(), rows_before + 50);
    // 5.1 s make 51 rows; one row either way is allowed for where the frames fall between two
    // rows.
    EXPECT_LE(app->waterfall.rows.size(), rows_before + 52);

    frames_until(period_start(START_SLOT + 2) + 0.1);
    EXPECT_EQ(separators().size(), 2u);
}

TEST_F(Clock, WithoutTheSimulatedBandNoPeriodGetsSimulatedDecodes) {
    frames_until(period_start(START_SLOT + 1) + 0.1);
    EXPECT_TRUE(app->activity.empty());
    // The period number advances without any band, so the clock does not depend on decodes coming
    // in.
    EXPECT_EQ(app->slot, START_SLOT + 1);
}

TEST_F(Clock, TwoMissedPeriodsAreWorkedInOrderAndFiveAreAJump) {
    app->audio_source = 0;
    // The clock step is called directly with a time two periods ahead, as after a stalled frame.
    // Each missed period is worked under its own start time, the older first.
    app->period_clock(period_start(START_SLOT + 2) + 5);
    EXPECT_EQ(separators(), (std::vector<std::string>{"08:00:00  ·  20 m  ·  FT8", "08:00:15  ·  20 m  ·  FT8"}));
    EXPECT_EQ(app->slot, START_SLOT + 2);

    // A transmission is pending so that the jump has something to drop: it belongs to a period
    // whose end will not be worked.
    app->tx_slot = START_SLOT + 2;
    // From +2 to +7 are five periods. The app then only takes over the new number, and the
    // simulation is set to it as well.
    app->period_clock(period_start(START_SLOT + 7) + 1);
    EXPECT_EQ(separators().size(), 2u) << "no work for a jump";
    EXPECT_EQ(app->slot, START_SLOT + 7);
    EXPECT_FALSE(app->tx_slot);
    EXPECT_EQ(app->sim.period, static_cast<std::int64_t>(START_SLOT + 7));

    app->period_clock(period_start(START_SLOT + 3));  // clock set back
    // A step back is accepted at once and works nothing. Otherwise the app would stand still until
    // the time had caught up with the old number.
    EXPECT_EQ(app->slot, START_SLOT + 3);
    EXPECT_EQ(separators().size(), 2u);
}

TEST_F(Clock, AnOwnTransmissionIsListedAndItsStepCounted) {
    // tx_slot names the period the message is on the air in. When that period ends, the clock step
    // lists the message, takes the QSO step for it and clears the field, so nothing is counted
    // twice.
    app->tx_slot = START_SLOT;
    app->tx_text = "CQ Q1KMN JN35";
    app->tx_freq = 1234.0f;
    app->period_clock(period_start(START_SLOT + 1) + 0.01);
    ASSERT_EQ(app->rx_list.size(), 1u);
    // An own row has zero as report and offset, the transmit frequency and the own flag set.
    EXPECT_EQ(app->rx_list[0], (sim::Decode{"080000", "CQ Q1KMN JN35", START_SLOT, 0, 0.0f, 1234.0f, true}));
    EXPECT_TRUE(app->qso_active);
    EXPECT_FALSE(app->tx_slot);
}

TEST_F(Clock, EveryStreamOfAMultiStreamTransmissionIsListed) {
    app->tx_slot = START_SLOT;
    // The plan holds one text and one frequency for each stream, while tx_text joins them into one
    // line. The rows must come from the plan, since only there does the second stream have its
    // 1060 Hz.
    app->multi_plan = {{"QH2EV Q1KMN -08", 1000.0f}, {"CQ Q1KMN JN35", 1060.0f}};
    app->tx_text = "QH2EV Q1KMN -08  |  CQ Q1KMN JN35";
    app->period_clock(period_start(START_SLOT + 1) + 0.01);
    ASSERT_EQ(app->rx_list.size(), 2u);
    EXPECT_EQ(app->rx_list[1].text, "CQ Q1KMN JN35");
    EXPECT_EQ(app->rx_list[1].freq, 1060.0f);
    EXPECT_TRUE(app->qso_active);
}

TEST_F(Clock, SendingA73LogsTheQsoAndSwitchesTransmittingOff) {
    app->dx_call = "QH2EV";
    app->dx_grid = "JO62";
    app->tx_enabled = true;
    // The selection counts from zero: 4 is the 73 sent here, and 5, to which it returns
    // afterwards, is the CQ.
    app->tx_sel = 4;
    app->tx_slot = START_SLOT;
    app->tx_text = "QH2EV Q1KMN 73";
    app->period_clock(period_start(START_SLOT + 1) + 0.01);
    EXPECT_FALSE(app->tx_enabled);
    EXPECT_EQ(app->tx_sel, 5u);
    ASSERT_TRUE(app->log_draft);  // waits for the operator's confirmation
    EXPECT_EQ(app->log_draft->call, "QH2EV");
}

TEST_F(Clock, ThreeUnansweredReportsEndTheQso) {
    app->qso_active = true;
    app->dx_call = "QH2EV";
    // Each turn takes two periods: the first step ends the own transmission, the second ends the
    // partner's period without an answer. Three turns cover START_SLOT, +2 and +4.
    for (std::uint64_t p = START_SLOT; p < START_SLOT + 6; p += 2) {
        // The slot has to be set again in each turn because the end of the period clears it.
        app->tx_slot = p;
        app->tx_text = "QH2EV Q1KMN -08";
        app->period_clock(period_start(p + 1) + 0.01);
        app->period_clock(period_start(p + 2) + 0.01);
    }
    EXPECT_TRUE(app->dx_call.empty());
    ASSERT_TRUE(app->current_toast);
    EXPECT_NE(app->current_toast->text.find("QH2EV non risponde più"), std::string::npos);
}

TEST_F(Clock, InAContestOnlyRepeatsToThePartnerCountAndItsRr73OpensTheGrace) {
    app->contest = 0;  // WW-DIGI
    app->qso_active = true;
    app->dx_call = "QF2RTW";
    auto sent = [&](const std::string& text) {
        // The message goes out in the current period and the step then moves one period on, so
        // successive calls need no slot numbers of their own.
        app->tx_slot = app->slot;
        app->tx_text = text;
        app->period_clock(period_start(app->slot + 1) + 0.01);
    };
    sent("QX9ZZ Q1KMN R JN35");  // an exchange to another station does not count
    sent("QF2RTW Q1KMN R JN35");
    sent("QF2RTW Q1KMN R JN35");
    // Three messages were sent, but only the two to the partner are counted.
    EXPECT_EQ(app->repeat_count, 2u);
    EXPECT_EQ(app->dx_call, "QF2RTW");
    sent("QF2RTW Q1KMN R JN35");
    EXPECT_TRUE(app->dx_call.empty()) << "the third unanswered exchange ends the QSO";

    app->mode = FT4;
    // FT4 periods are shorter, so the same moment has a different number. Without this the next
    // step would see a huge jump and drop the message instead of working it.
    app->slot = static_cast<std::uint64_t>(clock.now() / app->period_len());
    app->qso_active = true;
    app->dx_call = "QF2RTW";
    app->dx_grid = "JO62";
    sent("TU; QF2RTW Q1KMN RR73");
    EXPECT_EQ(app->contest_state.rr73_call, "QF2RTW");
    // The partner is released at once, yet its call is remembered for 60 s, counted from the clock
    // and not from the period's end.
    EXPECT_NEAR(app->contest_state.rr73_until, clock.now() + 60.0, 1e-6);
    EXPECT_TRUE(app->dx_call.empty());
    // Either result is accepted, as the QSO may wait as a draft or be logged directly.
    EXPECT_TRUE(app->log_draft || !app->log.empty()) << "the QSO went to the log";
}

TEST_F(Clock, FoxLogUpdatesARecentEntryAndAddsALaterOne) {
    app->fh_mode = 1;
    LogEntry old;
    old.call = "QH2EV";
    old.band = "20 m";
    // The entry is ten minutes old, which still counts as the same QSO, and it lacks the reports
    // and the locator.
    old.time_off = clock.now() - 600;
    app->log.push_back(old);
    auto finish = [&](const char* call, std::uint64_t p) {
        // The finished station brings all that the log needs: locator, sent and received report,
        // and a time that becomes time_on. The RR73 half of the message below is the one that
        // concerns it.
        app->hounds_done = {Hound{call, "JO62", "-08", "-11", clock.now() - 60, -8, Hound::Finished, 1}};
        app->tx_slot = p;
        app->tx_text = std::string(call) + " RR73; QB1TMW <Q1KMN> -05";
        app->multi_plan = {{app->tx_text, 1000.0f}};
        app->period_clock(period_start(p + 1) + 0.01);
    };
    finish("QH2EV", START_SLOT);
    ASSERT_EQ(app->log.size(), 1u);
    EXPECT_EQ(app->log[0].rst_rcvd, "-11");
    EXPECT_EQ(app->log[0].grid, "JO62");
    // The finished list is emptied once it is logged, or the next period end would log the station
    // again.
    EXPECT_TRUE(app->hounds_done.empty());

    clock.advance(16 * 60);
    // 16 minutes are 64 periods, so this is a jump without work. It brings app->slot to the
    // present, which finish needs for its period number.
    app->period_clock(clock.now());
    finish("QH2EV", app->slot);
    ASSERT_EQ(app->log.size(), 2u);
    const LogEntry& added = app->log.back();
    EXPECT_EQ(added.comment, "Fox");
    EXPECT_EQ(added.rst_sent, "-08");
    EXPECT_EQ(added.rst_rcvd, "-11");
    EXPECT_EQ(added.mode, "FT8");
    EXPECT_EQ(added.band, "20 m");
    EXPECT_EQ(added.power, "50");
    EXPECT_NEAR(added.freq_mhz, 14.0755, 1e-9);  // dial plus transmit audio frequency
    EXPECT_EQ(added.time_on, clock.now() - 60);
}

TEST_F(Clock, APlannedHoundListComesBackWhenTheTransmissionDidNotHappen) {
    const std::vector<Hound> before{Hound{"QH2EV", "JO62", "", "", 0, -8, Hound::Waiting, 0}};
    // This is the list as the plan left it, with a report marked as sent. No tx_slot is set, so
    // that report never went on the air, and the list in the snapshot is the true one.
    app->hounds = {Hound{"QH2EV", "JO62", "-08", "", 0, -8, Hound::Answered, 1}};
    app->hounds_done = {Hound{"Q9EZ", "", "-01", "-03", 0, -1, Hound::Finished, 1}};
    app->hound_snapshot = {static_cast<std::int64_t>(START_SLOT), before};
    app->period_clock(period_start(START_SLOT + 1) + 0.01);
    EXPECT_EQ(app->hounds, before);
    // The finished station goes too and is not logged, because its last message was part of the
    // transmission that did not happen.
    EXPECT_TRUE(app->hounds_done.empty());
    EXPECT_TRUE(app->log.empty());
    EXPECT_FALSE(app->hound_snapshot.second);
}

TEST_F(Clock, TransmissionStartsAtTheFirstFrameOfAnOwnPeriodOrLateWithinItsWindow) {
    // An output that plays nowhere, so that the transmit audio step keeps the planned transmissions.
    app->audio_out.emplace("nowhere", 48000, 0.0, std::make_shared<audio::OutState>(),
                           std::make_shared<audio::WaveSlot>(), nullptr);
    app->tx_enabled = true;  // message ready (the CQ), parity 0: even periods
    frames_until(period_start(START_SLOT + 1) + 0.5);
    EXPECT_FALSE(app->tx_slot) << "10 s into the even period: past its 6 s window";
    frames_until(period_start(START_SLOT + 2) + 0.05);
    EXPECT_EQ(app->tx_slot, START_SLOT + 2);
    EXPECT_EQ(app->tx_text, app->tx_msgs[5]);

    app->tx_enabled = false;
    // Two periods are skipped to reach the next even one, and transmitting stays off until the
    // wanted moment so that only the late start is tested.
    frames_until(period_start(START_SLOT + 4) + 4.0);
    app->tx_enabled = true;
    // A few more frames are needed for the transmit decision to see the switch.
    frames_until(clock.now() + 0.1);
    EXPECT_EQ(app->tx_slot, START_SLOT + 4) << "switched on 4 s into the period";

    app->tx_enabled = false;
    frames_until(period_start(START_SLOT + 6) + 7.0);
    app->tx_enabled = true;
    frames_until(clock.now() + 0.1);
    EXPECT_FALSE(app->tx_slot) << "7 s is too late";
}

TEST_F(Clock, HoundTransmitFrequencyStaysAbove1000Hz) {
    app->tx_freq = 800.0f;
    app->hound_tx_floor();
    EXPECT_EQ(app->tx_freq, 800.0f);
    // The limit applies to a Hound alone. It raises a lower frequency to 1000 Hz, while in normal
    // operation 800 Hz stays as the operator set it.
    app->fh_mode = 2;
    app->hound_tx_floor();
    EXPECT_EQ(app->tx_freq, 1000.0f);
}

TEST_F(Clock, WatchdogSwitchesTransmittingOffAfterItsMinutesExceptForTheFox) {
    const double t0 = clock.now();
    app->tx_enabled = true;
    // The first call with transmitting on arms the watchdog and starts its time; later calls
    // measure from there.
    app->tx_watchdog(t0);
    EXPECT_TRUE(app->watchdog_armed);
    app->tx_watchdog(t0 + 360.0);
    EXPECT_TRUE(app->tx_enabled) << "exactly six minutes";
    // A transmission under way is set up so that the trip can be seen to cancel it as well as the
    // switch.
    app->tx_slot = app->slot;
    app->tx_watchdog(t0 + 360.1);
    EXPECT_FALSE(app->tx_enabled);
    EXPECT_FALSE(app->tx_slot);
    EXPECT_TRUE(app->watchdog_tripped);
    EXPECT_FALSE(app->watchdog_armed);
    ASSERT_TRUE(app->current_toast);
    EXPECT_EQ(app->current_toast->text, "Watchdog: trasmissione fermata dopo 6 minuti senza risposte né clic");
    EXPECT_EQ(app->current_toast->color, AMBER());

    app->tx_enabled = true;
    app->tx_watchdog(t0 + 400);
    EXPECT_FALSE(app->watchdog_tripped) << "re-armed";
    app->fh_mode = 1;
    // An hour has passed since the last arming, far beyond the limit, and the Fox still goes on.
    app->tx_watchdog(t0 + 4000);
    EXPECT_TRUE(app->tx_enabled);
    app->fh_mode = 0;
    // Zero minutes turns the watchdog off; it does not mean an immediate stop.
    app->tx_watchdog_min = 0;
    app->tx_watchdog(t0 + 8000);
    EXPECT_TRUE(app->tx_enabled);
}

TEST_F(Clock, EachTransmissionEntersTheHistoryOnceAndPausesTheWaterfall) {
    const double start = period_start(START_SLOT);
    app->tx_slot = START_SLOT;
    app->tx_text = "CQ Q1KMN JN35";
    // The entry takes the time of the first step that sees the transmission, here 10 s into the
    // period. The second step finds the same slot and adds nothing.
    app->tx_history_step(start + 10.0);
    app->tx_history_step(start + 13.4);
    ASSERT_EQ(app->tx_history.size(), 1u);
    EXPECT_EQ(app->tx_history[0], (std::pair<double, std::string>{start + 10.0, "TX  CQ Q1KMN JN35"}));
    EXPECT_TRUE(app->waterfall.paused);
    // The waterfall is still paused at 13.4 s and runs again at 13.45 s, although tx_slot is still
    // set. The pause follows the length of the signal and not the slot.
    app->tx_history_step(start + 13.45);
    EXPECT_FALSE(app->waterfall.paused);

    app->tune = true;
    app->tx_history_step(start + 14.0);
    EXPECT_EQ(app->tx_history.back().second, "TUNE");
    app->tune = false;
    // This step lets the history see the tuning stop, so that the next one enters as a new event.
    app->tx_history_step(start + 14.1);
    app->tune = true;
    app->tx_history_step(start + 913.0);
    // At 913 s the message of 10 s is 903 s old and goes, the first tuning of 14 s is 899 s old
    // and stays, and the second tuning is added.
    ASSERT_EQ(app->tx_history.size(), 2u) << "entries of 900 s ago and older are dropped";
    EXPECT_EQ(app->tx_history[0].first, start + 14.0);
}

TEST_F(Clock, LabelsGoTwoMinutesAfterTheirTransmissionEnds) {
    app->tags = {Tag{"QH2EV", 1000.0, 500.0f, RED()}, Tag{"Q9EZ", 1000.5, 700.0f, RED()}};
    // 1120 - 1000 = 120 s is already too old, while 1120 - 1000.5 = 119.5 s is not. The second
    // field is the end of the transmission, so a label outlives its signal by two minutes.
    app->expire_tags(1120.0);
    ASSERT_EQ(app->tags.size(), 1u);
    EXPECT_EQ(app->tags[0].text, "Q9EZ");
}

}  // namespace
}  // namespace kyb_wom::app
