// Decode intake: cleaning, separators, the receive-frequency rule, labels, heard calls, learnt locators,
// look-ups, routing and the list limits.
#include <gtest/gtest.h>

#include "app/ui/palette.hpp"
#include "engine_support.hpp"

namespace kyb_wom::app {
namespace {

using Intake = EngineTest;

TEST_F(Intake, TuPrefixIsDroppedAndAShortTextStays) {
    // The prefix goes only when a message follows it. A lone "TU;" is kept whole, as the row would
    // otherwise be empty. The last argument marks a replay.
    app->add_decodes({decode_of("TU; Q1WDL Q1KMN R 559 0013", 900), decode_of("TU;", 950)}, START_SLOT, false);
    const auto rows = activity_decodes();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].text, "Q1WDL Q1KMN R 559 0013");
    EXPECT_EQ(rows[1].text, "TU;");
}

TEST_F(Intake, OneSeparatorOpensEachPeriodAndAnEmptyGroupWritesNone) {
    // The separator is written with the first decode and not with the period, so silent periods
    // leave no bare headings.
    app->add_decodes({}, START_SLOT, false);
    EXPECT_TRUE(app->activity.empty());
    app->add_decodes({decode_of("CQ QH2EV JO62")}, START_SLOT, false);
    // A second group for the same period is added under the existing separator. That is why five
    // rows come from three decodes and two separators, with the separators at 0 and 3.
    app->add_decodes({decode_of("CQ Q9EZ EM79")}, START_SLOT, false);
    app->add_decodes({decode_of("CQ QB1TMW PM95")}, START_SLOT + 1, false);
    EXPECT_EQ(separators(), (std::vector<std::string>{"08:00:00  ·  20 m  ·  FT8", "08:00:15  ·  20 m  ·  FT8"}));
    ASSERT_EQ(app->activity.size(), 5u);
    EXPECT_TRUE(app->activity[0].separator());
    EXPECT_TRUE(app->activity[3].separator());
    // The app remembers the last period that got a separator and compares the next group with it.
    EXPECT_EQ(app->separator_period, START_SLOT + 1);
}

TEST_F(Intake, ReceiveFrequencyListTakesNearbyDecodesMessagesToTheStationAndThePartner) {
    // The window is 60 Hz to each side with its borders included: 1440 and 1560 are listed, 1561
    // is not. The last three cases lie far outside it, so only the calls can bring them in.
    app->rx_freq = 1500.0f;
    struct Case {
        const char* text;
        float freq;
        bool listed;
    } cases[] = {
        {"CQ QH2EV JO62", 1560.0f, true},      // 60 Hz away
        {"CQ Q9EZ EM79", 1440.0f, true},       // 60 Hz below
        {"CQ QB1TMW PM95", 1561.0f, false},    // beyond the window
        {"Q1KMN QJ5VN JO40", 2400.0f, true},   // to the station
        {"QN2FH QF2RTW -12", 300.0f, true},    // from the partner
        {"QF2RTW QN2FH R-05", 300.0f, false},  // to the partner, from another station
    };
    for (const Case& c : cases) {
        // Each case starts from an empty list and the same partner. The group is passed as a
        // replay, so the message to the station is listed without being answered.
        app->rx_list.clear();
        app->dx_call = "QF2RTW";
        app->add_decodes({decode_of(c.text, c.freq)}, START_SLOT, true);
        EXPECT_EQ(app->rx_list.size(), c.listed ? 1u : 0u) << c.text << " at " << c.freq;
    }
}

TEST_F(Intake, LabelsCarryTheSenderColourAndTheEndOfTheTransmission) {
    app->add_decodes({decode_of("Q1KMN QH2EV -05", 500, -5, 0.2f), decode_of("CQ QJ5VN JO40", 800, -5, -0.1f),
                      decode_of("QB1TMW Q9EZ RR73", 1100, -5, 0.0f), decode_of("CQDX", 1400)},
                     START_SLOT, false);
    ASSERT_EQ(app->tags.size(), 4u);
    const double start = period_start(START_SLOT);
    EXPECT_EQ(app->tags[0].text, "QH2EV");
    EXPECT_EQ(app->tags[0].color, RED());
    // The end is the period start plus 0.5 s, the decode's own offset and the signal length: 0.5 +
    // 0.2 + 12.64 = 13.34 s. The tolerance covers the offset being a float.
    EXPECT_NEAR(app->tags[0].until, start + 0.5 + 0.2 + 12.64, 1e-4);
    EXPECT_EQ(app->tags[0].freq, 500.0f);
    // Red marks a message to the station, green a CQ and the neutral colour a message between
    // others.
    EXPECT_EQ(app->tags[1].color, GREEN());
    EXPECT_EQ(app->tags[2].color, rgb(0xc8d2eb));
    EXPECT_EQ(app->tags[3].text, "");  // no sender, still labelled

    LIGHT = true;  // the colours of the look in force when the decode arrives
    app->add_decodes({decode_of("Q1KMN QH2EV R-05")}, START_SLOT, false);
    EXPECT_EQ(app->tags.back().color, RED());
    // A label stores its colour when it is made. Switching the look therefore changes new labels
    // only, and old ones are not recoloured.
    EXPECT_NE(app->tags.back().color, app->tags[0].color);
    EXPECT_EQ(app->tags[2].color, rgb(0xc8d2eb));
}

TEST_F(Intake, Ft4LabelsLastFiveSeconds) {
    app->mode = FT4;
    // 240,000,000 x 7.5 s = 1,800,000,000 s, so the number counts FT4 periods. A number counted in
    // 15 s periods would give a time twice as late.
    app->add_decodes({decode_of("CQ QJ5VN JO40", 800, -5, 0.0f)}, 240'000'000, false);
    // The label ends 0.5 + 5.04 = 5.54 s after the period start, the shorter FT4 signal in place
    // of the 12.64 s of FT8.
    EXPECT_NEAR(app->tags[0].until, 240'000'000 * 7.5 + 0.5 + 5.04, 1e-3);
}

TEST_F(Intake, HeardCallsKeepOnlyCallsNewestLast) {
    // The texts cover what surrounds a call: a directed CQ, a portable suffix, an unresolved hash
    // that names nobody, a resolved one whose brackets come off, a semicolon at the end and a QRZ.
    // The repeated pair must not give second entries.
    app->add_decodes({decode_of("CQ DX Q1KMN/P JN35"), decode_of("QH2EV QJ5VN -05"), decode_of("QH2EV QJ5VN R-05"),
                      decode_of("QB1TMW <...> 73"), decode_of("QB1TMW <QV6KWRM> RR73;"), decode_of("Q9EZ QN2FH JN35AB"),
                      decode_of("QRZ Q4DWR")},
                     START_SLOT, false);
    std::vector<std::string> calls;
    for (const auto& [call, t] : app->heard_calls) calls.push_back(call);
    // Within a message the addressed station comes before the sender, and the list keeps that
    // order.
    EXPECT_EQ(calls, (std::vector<std::string>{"Q1KMN/P", "QH2EV", "QJ5VN", "QB1TMW", "QV6KWRM", "Q9EZ", "QN2FH",
                                               "JN35AB", "Q4DWR"}));

    sim::Decode own = decode_of("CQ QM2LS GG66");
    own.own = true;
    // Time moves on so that the new stamp can be told from the first one.
    clock.advance(10);
    app->add_decodes({own, decode_of("QJ5VN QH2EV RR73")}, START_SLOT + 1, false);
    ASSERT_GE(app->heard_calls.size(), 2u);
    // Hearing a known call again moves it to the end with a new time instead of adding a copy. The
    // list thus stays in order of age, and its oldest entries are at the front.
    EXPECT_EQ(app->heard_calls[app->heard_calls.size() - 2].first, "QJ5VN");
    EXPECT_EQ(app->heard_calls.back().first, "QH2EV");
    EXPECT_EQ(app->heard_calls.back().second, clock.now());
    for (const auto& h : app->heard_calls) EXPECT_NE(h.first, "QM2LS");  // own transmissions are not heard
}

TEST_F(Intake, HeardCallsAgeAndStayAtFourHundred) {
    std::vector<sim::Decode> group;
    // The calls run from Q1000AB to Q1400AB, one more than the list holds. The first one heard is
    // dropped, which leaves Q1001AB in front.
    for (int i = 0; i < 401; ++i) group.push_back(decode_of("CQ Q" + std::to_string(1000 + i) + "AB"));
    app->add_decodes(group, START_SLOT, false);
    ASSERT_EQ(app->heard_calls.size(), 400u);
    EXPECT_EQ(app->heard_calls.front().first, "Q1001AB");
    // An entry goes once it is 1800 s old, that age included. 1800 s are also 120 FT8 periods,
    // hence the period number in the next call.
    clock.advance(1800);
    app->add_decodes({decode_of("CQ Q9EZ EM79")}, START_SLOT + 120, false);
    ASSERT_EQ(app->heard_calls.size(), 1u);
    EXPECT_EQ(app->heard_calls[0].first, "Q9EZ");
}

TEST_F(Intake, ListsDropABlockOfTheirOldestRowsPastTheirLimits) {
    struct Case {
        std::size_t activity_before, rx_before, activity_after, rx_after;
    } cases[] = {{2999, 999, 3000, 1000}, {3000, 1000, 2501, 801}};
    // The limits are 3000 and 1000 rows. A list may be exactly full; one row more drops 500 or 200
    // at once: 3001 - 500 = 2501 and 1001 - 200 = 801. Dropping in blocks spares moving the whole
    // list for each decode.
    for (const Case& c : cases) {
        app->activity.assign(c.activity_before, ActRow{std::string("old")});
        app->rx_list.assign(c.rx_before, decode_of("old"));
        // The period counts as already opened, so no separator is added and the count grows by
        // exactly one.
        app->separator_period = START_SLOT;
        // The message is addressed to the station, so it enters both lists whatever the receive
        // frequency is.
        app->add_decodes({decode_of("Q1KMN QH2EV -05", 1500)}, START_SLOT, false);
        EXPECT_EQ(app->activity.size(), c.activity_after);
        EXPECT_EQ(app->rx_list.size(), c.rx_after);
        EXPECT_EQ(activity_decodes().back().text, "Q1KMN QH2EV -05");
    }
}

TEST_F(Intake, LocatorsAndExchangesAreLearntFromEveryMessage) {
    // A six-character locator is known already. The message brings only its first four characters,
    // which must not overwrite the finer one.
    app->contest_state.grids["QH2EV"] = "JO62AB";
    app->add_decodes({decode_of("CQ QH2EV JO62"), decode_of("Q1KMN QJ5VN JO40"), decode_of("QB1TMW QM2LS 579 0047"),
                      decode_of("Q1KMN Q4DWR R 590205 IO91WM"), decode_of("Q1KMN QN2FH -08")},
                     START_SLOT, true);
    const auto& grids = app->contest_state.grids;
    EXPECT_EQ(grids.at("QH2EV"), "JO62AB");  // the known sub-square of the same square stays
    EXPECT_EQ(grids.at("QJ5VN"), "JO40");
    EXPECT_EQ(grids.at("Q4DWR"), "IO91WM");
    // A signal report is not taken for a locator, so this sender leaves no entry at all.
    EXPECT_FALSE(grids.contains("QN2FH"));
    // "579 0047" is a contest exchange and is kept under its sender, although no contest was
    // chosen. Learning works on replays too, as this whole group is one.
    ASSERT_TRUE(app->contest_state.exchanges.contains("QM2LS"));
    EXPECT_EQ(app->contest_state.exchanges.at("QM2LS").report, "579");
    EXPECT_TRUE(app->spot_grids.empty());  // reception reports come only from real audio, never from a replay
}

TEST_F(Intake, SpotLocatorsAreLearntFromRealAudioOnly) {
    app->add_decodes({decode_of("CQ QH2EV JO62")}, START_SLOT, false);
    EXPECT_TRUE(app->spot_grids.empty());
    // Source 1 is real audio. The same CQ gave no entry before, so the source alone makes the
    // difference.
    app->audio_source = 1;
    app->add_decodes({decode_of("CQ QH2EV JO62"), decode_of("QJ5VN Q9EZ EM79"), decode_of("Q9EZ QJ5VN -05")},
                     START_SLOT, false);
    // The locator belongs to the sender, so EM79 goes to Q9EZ and not to the station it calls. A
    // message without a locator adds nothing.
    EXPECT_EQ(app->spot_grids, (std::unordered_map<std::string, std::string>{{"QH2EV", "JO62"}, {"Q9EZ", "EM79"}}));
}

TEST_F(Intake, LookUpsAreQueuedOncePerCallAndBandWithTheLogbookOn) {
    app->add_decodes({decode_of("CQ QH2EV JO62")}, START_SLOT, false);
    EXPECT_TRUE(app->lookup_queue.empty());
    app->cloudlog_config.enabled = true;
    app->cloudlog_config.url = "https://log.example";
    // A key of blanks counts as no key, so switching the logbook on is not enough to start
    // look-ups.
    app->cloudlog_config.key = "  ";
    app->add_decodes({decode_of("CQ QH2EV JO62")}, START_SLOT, false);
    EXPECT_TRUE(app->lookup_queue.empty()) << "blank key";
    app->cloudlog_config.key = "k";
    // This result is already known, so the CQ of QJ5VN in the next group must not be queued again.
    app->lookup_results[{"QJ5VN", "20m"}] = 2;
    // QH2EV comes twice, once in lower case, and must give one upper-case entry. The last three
    // senders do not pass as calls: one is too short, one has no digit and one contains a dot.
    app->add_decodes({decode_of("CQ qh2ev JO62"), decode_of("Q1KMN QH2EV -05"), decode_of("CQ QJ5VN JO40"),
                      decode_of("CQ QB"), decode_of("CQ ABCD"), decode_of("Q1KMN <Q9E.Z> 73")},
                     START_SLOT, false);
    EXPECT_EQ(app->lookup_queue, (std::deque<CallBand>{{"QH2EV", "20m"}}));
    // The call is also marked as pending, under the same key of call and squeezed band name.
    EXPECT_TRUE(app->lookup_pending.contains(CallBand{"QH2EV", "20m"}));
    app->add_decodes({decode_of("CQ QM2LS GG66")}, START_SLOT, true);
    EXPECT_EQ(app->lookup_queue.size(), 1u) << "the replay asks nothing";
}

TEST_F(Intake, MessagesToTheStationInFoxOperationGoToTheQueueAndRestartTheWatchdog) {
    app->fh_mode = 1;
    // The tripped flag serves as a marker here: only a message that is really handled clears it
    // and restarts the time.
    app->watchdog_tripped = true;
    app->add_decodes({decode_of("Q1KMN QH2EV JO62")}, START_SLOT, true);
    EXPECT_TRUE(app->watchdog_tripped) << "a replay is listed, not answered";
    app->add_decodes({decode_of("Q1KMN QH2EV JO62")}, START_SLOT, false);
    EXPECT_FALSE(app->watchdog_tripped);
    EXPECT_EQ(app->watchdog_start, clock.now());
}

TEST_F(Intake, AMessageToTheStationIsAnsweredButNotWhenReplayed) {
    // The replay comes first because it must leave no trace. In the other order the partner would
    // already be set and the check would prove nothing.
    app->add_decodes({decode_of("Q1KMN QH2EV JO62")}, START_SLOT, true);
    EXPECT_TRUE(app->dx_call.empty());
    app->add_decodes({decode_of("Q1KMN QH2EV JO62")}, START_SLOT, false);
    EXPECT_EQ(app->dx_call, "QH2EV");
    EXPECT_EQ(app->dx_grid, "JO62");
}

TEST_F(Intake, AMultiStreamMessageIsAnsweredInTheFormThatConcernsTheStation) {
    app->fh_mode = 2;  // Hound: handed to the QSO state machine
    // The station takes the call in the second half of the message. The first half, an RR73 to
    // Q1KMN, then concerns somebody else and must not be acted on.
    app->my_call = "Q4NHJ";
    app->add_decodes({decode_of("Q1KMN RR73; Q4NHJ <QV6KWRM> -07")}, START_SLOT, false);
    // The message is read as if it were "Q4NHJ QV6KWRM -07", with the sender's brackets removed.
    EXPECT_EQ(app->dx_call, "QV6KWRM");
    EXPECT_EQ(app->dx_report, "-07");

    // The sender's hash not resolved: the partner is taken for it.
    app->dx_report.clear();
    app->add_decodes({decode_of("Q1KMN RR73; Q4NHJ <...> -09")}, START_SLOT + 1, false);
    EXPECT_EQ(app->dx_call, "QV6KWRM");
    EXPECT_EQ(app->dx_report, "-09");
}

TEST_F(Intake, UnderTheDoubleReplyACallerGoesToTheMultiStreamQueue) {
    app->double_reply = true;
    app->add_decodes({decode_of("Q1KMN QH2EV JO62", 1200, -7)}, START_SLOT, false);
    ASSERT_EQ(app->hounds.size(), 1u);
    EXPECT_EQ(app->hounds[0].call, "QH2EV");
    EXPECT_TRUE(app->dx_call.empty()) << "queued, not answered one by one";

    // Selection 0 is a message to a partner, so a QSO is running. With the CQ at 5 the same call
    // could have gone to the queue.
    app->tx_sel = 0;  // busy with the partner: its messages go to the state machine
    app->dx_call = "QJ5VN";
    app->add_decodes({decode_of("Q1KMN QJ5VN -05")}, START_SLOT, false);
    EXPECT_EQ(app->hounds.size(), 1u);
    EXPECT_EQ(app->dx_report, "-05");
}

// Which road a message to the station takes under the double reply: the multi-stream queue restarts the
// watchdog and tells the operator nothing; the state machine either tells the operator or drops the message.
TEST_F(Intake, DoubleReplyRulesDecideInTheirOrder) {
    // Selection 5 means calling CQ and a lower one busy in a QSO. The order matters: a 73 shortly
    // after logging is taken by the queue even from the partner, then the partner's other messages
    // go to the state machine while busy, and only then do the rules for recently logged stations
    // and new callers apply.
    struct Case {
        const char* what;
        const char* text;
        const char* dx_call;
        std::uint64_t tx_sel;
        std::uint8_t hound_state;  // 255: QH2EV not in the queue
        double logged_ago;         // < 0: not in the log
        // True if the queue takes the message, false if the state machine gets it, even when that
        // does nothing with it.
        bool queued;
    } cases[] = {
        {"queued station, RR73", "Q1KMN QH2EV RR73", "", 5, Hound::Answered, -1, true},
        {"finished station, RR73", "Q1KMN QH2EV RR73", "", 5, Hound::Finished, -1, false},
        {"queued partner while busy with it", "Q1KMN QH2EV RR73", "QH2EV", 2, Hound::Answered, -1, false},
        {"queued partner while calling CQ", "Q1KMN QH2EV RR73", "QH2EV", 5, Hound::Answered, -1, true},
        {"73 within 180 s", "Q1KMN QH2EV 73", "", 5, 255, 100, true},
        {"73 within 180 s of the partner while busy", "Q1KMN QH2EV 73", "QH2EV", 4, 255, 60, true},
        {"73 after 180 s", "Q1KMN QH2EV 73", "", 5, 255, 200, false},
        {"partner's locator while busy", "Q1KMN QH2EV JO62", "QH2EV", 1, 255, -1, false},
        {"queued partner in brackets while busy", "Q1KMN <QH2EV> RR73", " qh2ev ", 1, Hound::Answered, -1, false},
        {"R and report within 600 s while calling CQ", "Q1KMN QH2EV R-05", "QJ5VN", 5, 255, 300, true},
        {"R and report within 600 s while busy", "Q1KMN QH2EV R-05", "QJ5VN", 1, 255, 300, false},
        {"R and report after 600 s while calling CQ", "Q1KMN QH2EV R-05", "", 5, 255, 700, false},
        {"locator while busy with another station", "Q1KMN QH2EV JO62", "QJ5VN", 1, 255, -1, false},
        {"locator while busy with no partner", "Q1KMN QH2EV JO62", "", 1, 255, -1, true},
        {"report while calling CQ after a QSO", "Q1KMN QH2EV -05", "QJ5VN", 5, 255, -1, true},
        {"RR73 of a stranger while calling CQ", "Q1KMN QH2EV RR73", "", 5, 255, -1, false},
    };
    app->double_reply = true;
    app->prompt_log = false;
    for (const Case& c : cases) {
        // Every case rebuilds queue, log, partner and selection, because handling the previous
        // message may have changed any of them.
        app->hounds.clear();
        if (c.hound_state != 255)
            app->hounds.push_back(Hound{"QH2EV", "", "-08", "", clock.now(), -9, c.hound_state, 1});
        app->log.clear();
        if (c.logged_ago >= 0) {
            LogEntry e;
            e.call = "QH2EV";
            e.band = "20 m";
            // The age is set back from the present clock, so 100 and 200 s lie on both sides of
            // the 180 s limit, and 300 and 700 s on both sides of the 600 s one.
            e.time_off = clock.now() - c.logged_ago;
            app->log.push_back(e);
        }
        app->dx_call = c.dx_call;
        app->tx_sel = c.tx_sel;
        // The messages are made from the partner's call, so they are built again after it changes.
        app->gen_msgs();
        // Watchdog and toast are cleared first, so whatever they show afterwards was caused by
        // this one message.
        app->watchdog_start = 0.0;
        app->current_toast.reset();
        app->add_decodes({decode_of(c.text, 1200, -7)}, START_SLOT, false);
        // Both signs are needed: the state machine may restart the watchdog too, but then it shows
        // a toast, and a dropped message does neither.
        const bool queued = app->watchdog_start == clock.now() && !app->current_toast;
        EXPECT_EQ(queued, c.queued) << c.what;
    }

    // Outside normal operation, or with a contest running, every message goes to the state machine.
    app->log.clear();
    // The queue is cleared, so a station found in it could only come from this call. The selection
    // is the CQ, where a new caller would be queued in normal operation.
    app->hounds.clear();
    app->dx_call.clear();
    app->tx_sel = 5;
    app->fh_mode = 2;
    app->add_decodes({decode_of("Q1KMN QH2EV JO62")}, START_SLOT, false);
    EXPECT_TRUE(app->hounds.empty());
    EXPECT_EQ(app->dx_call, "QH2EV");
}

TEST_F(Intake, ANewCallerEarlyInAnOwnPeriodIsAddedToTheTransmissionOnAir) {
    app->double_reply = true;
    app->tx_enabled = true;
    app->audio_out.emplace("nowhere", 48000, 0.0, std::make_shared<audio::OutState>(),
                           std::make_shared<audio::WaveSlot>(), nullptr);
    frames_until(period_start(START_SLOT + 2) + 1.0);  // the CQ goes out in the next even period
    ASSERT_EQ(app->tx_slot, START_SLOT + 2);
    // The message is chosen and its audio is made for the same period. Only then is a transmission
    // on the air that a new caller could join.
    ASSERT_EQ(app->audio_slot, START_SLOT + 2);
    const std::string cq = app->tx_text;
    ASSERT_TRUE(cq.starts_with("CQ ")) << cq;
    // The decode belongs to the period before and arrives 1 s into the own one, early enough to
    // change what is being sent.
    app->add_decodes({decode_of("Q1KMN QH2EV JO62", 1200, -7)}, START_SLOT + 1, false);
    EXPECT_FALSE(app->audio_slot) << "the audio is made again";
    // What began as a single CQ has become a multi-stream plan, and the text is rebuilt from it so
    // that list and history show what is really sent.
    ASSERT_FALSE(app->multi_plan.empty());
    EXPECT_NE(app->tx_text.find("QH2EV"), std::string::npos) << app->tx_text;
}

TEST_F(Intake, ARePlanThatWouldMoveAStreamOnAirIsUndone) {
    // Near the top of the passband a second stream pushes the first one down: the station already hears
    // its report at the old frequency, so the new caller waits for the next period.
    app->fh_mode = 1;
    app->fox_streams = 2;
    // With streams 60 Hz apart the second one would land on 3000 Hz if the first stayed at 2940
    // Hz. A plan for two therefore has to move the first.
    app->tx_freq = 2940.0f;
    app->tx_enabled = true;
    app->hounds = {Hound{"QH2EV", "JO62", "", "", clock.now(), -10, Hound::Waiting, 0}};
    app->audio_out.emplace("nowhere", 48000, 0.0, std::make_shared<audio::OutState>(),
                           std::make_shared<audio::WaveSlot>(), nullptr);
    frames_until(period_start(START_SLOT + 2) + 1.0);
    ASSERT_EQ(app->audio_slot, START_SLOT + 2);
    // Plan and text are copied, because the intake below may rewrite both before it goes back to
    // them.
    const auto plan = app->multi_plan;
    const std::string text = app->tx_text;
    // The report is the caller's signal strength of -10 taken from the queue, and a lone stream
    // sits exactly on the transmit frequency.
    ASSERT_EQ(plan, (std::vector<std::pair<std::string, float>>{{"QH2EV Q1KMN -10", 2940.0f}}));

    app->add_decodes({decode_of("Q1KMN QJ5VN JO40", 1200, -2)}, START_SLOT + 1, false);
    EXPECT_EQ(app->multi_plan, plan);
    EXPECT_EQ(app->tx_text, text);
    EXPECT_EQ(app->audio_slot, START_SLOT + 2) << "the audio on air stays";
    ASSERT_EQ(app->hounds.size(), 2u);
    // Undoing must restore this state too. Back at Waiting, the station would get its first report
    // a second time.
    EXPECT_EQ(app->hounds[0].state, Hound::Answered);
    EXPECT_EQ(app->hounds[1].call, "QJ5VN") << "the new caller is served by the next plan";
}

TEST(PinRunning, PinnedStreamsKeepTheirPlaceAndThePoolFillsTheRest) {
    // The arguments are the streams already on the air by position, the texts still to be placed,
    // and the lowest frequency. Position i lies at the base plus 60 Hz x i, so B RR73 at position
    // 1 stays on 1260 Hz while C 73 and D -05 fill positions 0 and 2 in their order.
    const auto plan = pin_running({std::nullopt, std::string("B RR73"), std::nullopt}, {"C 73", "D -05"}, 1200.0f);
    ASSERT_EQ(plan.size(), 3u);
    EXPECT_EQ(plan[0], (std::pair<std::string, float>{"C 73", 1200.0f}));
    EXPECT_EQ(plan[1], (std::pair<std::string, float>{"B RR73", 1260.0f}));
    EXPECT_EQ(plan[2], (std::pair<std::string, float>{"D -05", 1320.0f}));
    const auto short_pool = pin_running({std::nullopt, std::nullopt}, {"A"}, 500.0f);
    // When the texts run out, the position is kept with an empty text. Removing it would shift the
    // later streams to other frequencies.
    EXPECT_EQ(short_pool[1], (std::pair<std::string, float>{"", 560.0f}));
}

TEST(BandKey, DropsWhiteSpaceAndLowerCases) {
    // The list label "20 m" and the key "20m" must name the same band, since look-up results are
    // stored under the key. Tabs and outer blanks go as well.
    EXPECT_EQ(band_key("20 m"), "20m");
    EXPECT_EQ(band_key(" 2\tM "), "2m");
    EXPECT_EQ(band_label(0), "160 m");
    EXPECT_EQ(band_label(11), "2 m");
}

}  // namespace
}  // namespace kyb_wom::app
