// QSO logging and completion: the prepared entry, the same QSO logged twice, the confirm window's entries,
// the one door into the log and its file, the end of a QSO, and the worked-before index.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/ui/palette.hpp"
#include "engine_support.hpp"
#include "logbook/logbook.hpp"

namespace kyb_wom::app {
namespace {

// Takes contacts into the log by its different ways in and checks the entries in memory, the file
// and the notices. log_qso either logs the current contact or, with prompt_log on, leaves it in
// log_draft, with later ones queued in log_drafts until close_log_draft or on_exit deals with
// them. Saving is done by a separate writer, so a test has to wait through saved() or
// file_entries() before it looks at the file or the confirmation. The fixture starts with
// confirmation off and QF2RTW as partner. Finish adds the end of a contact, and Worked reuses the
// fixture for the worked-before index.
struct Log : EngineTest {
    void SetUp() override {
        EngineTest::SetUp();
        app->prompt_log = false;
        partner("QF2RTW", "JO62", "-11");
    }
    std::string toast_text() const { return app->current_toast ? app->current_toast->text : std::string(); }
    // Puts a contact in place that began 90 s ago. report_snr is fixed at -7, which is why the
    // tests expect "-07" as the report sent.
    void partner(const std::string& call, const std::string& grid, const std::string& report) {
        app->dx_call = call;
        app->dx_grid = grid;
        app->dx_report = report;
        app->report_snr = -7;
        // The start is stored together with its call; a draft uses it only while dx_call still
        // names that station.
        app->start_qso(call, clock.now() - 90);
    }
    std::filesystem::path log_file() const { return home.base() / "kyb-wom-log.adi"; }
    // The file once the log writer has written every save asked for.
    std::vector<LogEntry> file_entries() const {
        // EXPECT, because a gtest ASSERT cannot be used in a function that returns a value. After
        // a timeout the file is therefore read anyway and the test has already failed.
        EXPECT_TRUE(app->wait_log_saved(std::chrono::seconds(10)));
        return logbook::read_log_file(log_file()).entries;
    }
    // A failed ASSERT here leaves only this helper; the calling test goes on with its next line.
    void saved() const { ASSERT_TRUE(app->wait_log_saved(std::chrono::seconds(10))); }
    // Builds an entry without logging it. time_text and the id are left unset, for commit_log to
    // fill in.
    LogEntry entry(const std::string& call, double ago, std::string band = "20 m") const {
        LogEntry e;
        e.call = call;
        e.band = std::move(band);
        e.time_off = clock.now() - ago;
        return e;
    }
};

TEST_F(Log, DraftDescribesTheCurrentQso) {
    app->tx_freq = 1234;
    app->tx_power_w = 100;
    // Blanks and lower case, as an operator might type them; the draft trims and capitalises, and
    // still recognises the start stored for QF2RTW.
    app->dx_call = " qf2rtw ";
    app->dx_grid = "jo62ab";
    const LogEntry e = app->draft_entry();
    EXPECT_EQ(e.call, "QF2RTW");
    EXPECT_EQ(e.grid, "JO62AB");
    EXPECT_EQ(e.band, "20 m");
    EXPECT_EQ(e.mode, "FT8");
    // The audio offset of 1234 Hz is 0.001234 MHz, added to the band's 14.074 to give 14.075234.
    EXPECT_DOUBLE_EQ(e.freq_mhz, 14.074 + 0.001234);
    EXPECT_EQ(e.time_off, clock.now());
    EXPECT_EQ(e.time_on, clock.now() - 90);
    EXPECT_EQ(e.time_text, "15/01/2027 08:00");
    EXPECT_EQ(e.rst_sent, "-07");
    EXPECT_EQ(e.rst_rcvd, "-11");
    EXPECT_EQ(e.power, "100");
    EXPECT_EQ(e.contest, "");
    EXPECT_EQ(e.uploaded, std::nullopt);
}

TEST_F(Log, QsoStartOlderThanHalfAnHourIsNotBelieved) {
    app->qso_start = clock.now() - 20 * 60;
    EXPECT_EQ(app->draft_entry().time_on, clock.now() - 20 * 60);
    // 31 minutes is 1860 s, over the limit of 1800, so the draft assumes a start 60 s before the
    // end. A missing start gets the same assumption.
    app->qso_start = clock.now() - 31 * 60;
    EXPECT_EQ(app->draft_entry().time_on, clock.now() - 60);
    app->qso_start.reset();
    EXPECT_EQ(app->draft_entry().time_on, clock.now() - 60);
}

TEST_F(Log, AQsoStartBelongsToItsPartner) {
    // The two starts differ by 30 s, so the result shows which of them the draft used.
    const double started = clock.now() - 90, assumed = clock.now() - 60;
    app->dx_call = "IK2ABC";  // not yet forgotten: the draft still asks whose start it is
    EXPECT_EQ(app->draft_entry().time_on, assumed);
    app->dx_call = " qf2rtw ";
    EXPECT_EQ(app->draft_entry().time_on, started);
    // The comparison ignores blanks and case, so " qf2rtw " keeps the start of QF2RTW.
    app->forget_stale_qso_start();
    EXPECT_EQ(app->qso_start, started);
    app->dx_call = "IK2ABC";
    // Unlike the draft, which merely passes over a start that is not the partner's, this erases
    // it, so typing the first call again cannot bring it back.
    app->forget_stale_qso_start();
    app->dx_call = "QF2RTW";  // back to the first partner: its start is gone for good
    EXPECT_EQ(app->draft_entry().time_on, assumed);
    app->start_qso("QF2RTW", started);
    // An empty call counts as another partner, so clearing the field forgets the start too.
    app->dx_call.clear();
    app->forget_stale_qso_start();
    EXPECT_EQ(app->qso_start, std::nullopt);
}

TEST_F(Log, SameQsoWithinFifteenMinutesOnTheSameBandUpdatesItsEntry) {
    // The first entry is logged without a locator, so the second pass shows that an update also
    // fills in what was missing.
    app->dx_grid.clear();
    app->log_qso();
    ASSERT_EQ(app->log.size(), 1u);
    const double first_end = app->log[0].time_off;
    clock.advance(30);
    app->dx_report = "-05";
    app->dx_grid = "JO62";
    app->log_qso();
    ASSERT_EQ(app->log.size(), 1u);
    EXPECT_EQ(app->log[0].rst_rcvd, "-05");
    EXPECT_EQ(app->log[0].grid, "JO62");
    // The update changes the report and the locator but not the end time, so repeated logging
    // cannot keep pushing the 900 s window forward.
    EXPECT_EQ(app->log[0].time_off, first_end);
    const auto saved = file_entries();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].rst_rcvd, "-05") << "the update is written";

    app->band = 3;  // another band
    app->log_qso();
    EXPECT_EQ(app->log.size(), 2u);
    app->band = 5;
    // Together with the 30 s above, the 20 m entry now ended 931 s ago. It is outside the window,
    // and a third entry is added.
    clock.advance(901);
    app->log_qso();
    EXPECT_EQ(app->log.size(), 3u) << "after 900 s";
}

TEST_F(Log, OnlyTheTenNewestEntriesAreSearched) {
    // This entry matches by call, band and age, but the ten that follow make it the eleventh from
    // the end. The new contact is therefore added: 1 + 10 + 1 = 12.
    app->log.push_back(entry("QF2RTW", 60));
    for (int i = 0; i < 10; ++i) app->log.push_back(entry("QA" + std::to_string(i) + "AA", 30));
    app->log_qso();
    EXPECT_EQ(app->log.size(), 12u);
}

TEST_F(Log, CommitNormalisesWritesAndTellsTheOperator) {
    LogEntry e = entry(" qf2rtw ", 0);
    e.grid = "jo62";
    // 1,800,000,000 s is 20,833 days and 8 hours after the epoch, which is 08:00 UTC on 15 January
    // 2027. time_text is made from this value, in UTC.
    e.time_off = 1'800'000'000.0;
    // Logging a contact is a sign of the operator's presence or progress as far as the app's state
    // goes: commit_log clears the tripped watchdog.
    app->watchdog_tripped = true;
    app->commit_log(e);
    ASSERT_EQ(app->log.size(), 1u);
    EXPECT_EQ(app->log[0].call, "QF2RTW");
    EXPECT_EQ(app->log[0].grid, "JO62");
    EXPECT_EQ(app->log[0].time_text, "15/01/2027 08:00");
    EXPECT_FALSE(app->watchdog_tripped);
    EXPECT_EQ(app->worked_status("QF2RTW"), 2);
    EXPECT_EQ(toast_text(), "") << "a QSO counts as saved only when the writer says so";
    saved();
    EXPECT_EQ(toast_text(), "QSO con QF2RTW registrato nel log");
    EXPECT_EQ(app->current_toast->color, GREEN());
    const auto on_disk = file_entries();
    ASSERT_EQ(on_disk.size(), 1u);
    EXPECT_EQ(on_disk[0].call, "QF2RTW");
    EXPECT_EQ(on_disk[0].time_off, 1'800'000'000.0);

    app->commit_log(entry("QH2EV", 0));
    // Raised after the commit but before the writer's answer is taken in by saved(), the moment at
    // which the confirmation would otherwise take its place.
    app->toast("Cloudlog: errore", RED());
    saved();
    EXPECT_EQ(toast_text(), "Cloudlog: errore") << "a newer notice is not covered by the save's confirmation";
}

TEST_F(Log, CommitOfABlankCallLogsNothing) {
    // The call is judged after trimming, so three blanks count as no call at all.
    app->commit_log(entry("   ", 0));
    EXPECT_TRUE(app->log.empty());
    EXPECT_EQ(toast_text(), "Manca il nominativo: QSO non registrato");
    EXPECT_EQ(app->current_toast->color, RED());
}

TEST_F(Log, EntriesOfOneSecondHaveDistinctIdsAndKeepTheirEndTime) {
    app->log.push_back(entry("QA1AA", 100));  // read back at start, not numbered yet
    for (const char* call : {"QB1BB", "QC1CC", "QD1DD"}) app->commit_log(entry(call, 0));
    std::vector<std::uint64_t> ids;
    for (const LogEntry& e : app->log) ids.push_back(e.id);
    // Id 0 means not numbered. The entry pushed by hand must have been given a number along with
    // the three committed ones.
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 0u), 0);
    // adjacent_find sees equal neighbours only, so the ids are sorted before the search for
    // duplicates.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
    EXPECT_EQ(app->log[1].time_off, app->log[3].time_off);
    EXPECT_EQ(app->log_index_of(app->log[2].id), 2u);
    // 0 is not a usable key, even though unnumbered entries carry it.
    EXPECT_EQ(app->log_index_of(0), std::nullopt);
    LogEntry unnumbered = app->log[2];
    unnumbered.id = 0;
    EXPECT_EQ(logbook::adif_record(app->log[2], {}), logbook::adif_record(unnumbered, {})) << "the id stays in memory";
}

TEST_F(Log, FailedSaveIsReportedKeptAndRetried) {
    std::filesystem::create_directories(log_file());  // a folder where the file should be: every write fails
    app->commit_log(entry("QF2RTW", 0));
    // The wait succeeds although the write failed: it ends when the writer has answered, and
    // log_save_error tells how it went.
    saved();
    ASSERT_EQ(app->log.size(), 1u) << "kept in memory";
    EXPECT_TRUE(app->log_save_error);
    ASSERT_TRUE(app->current_toast);
    EXPECT_EQ(app->current_toast->color, RED());
    EXPECT_NE(toast_text().find("QF2RTW"), std::string::npos);
    EXPECT_NE(toast_text().find(*app->log_save_error), std::string::npos) << toast_text();

    std::filesystem::remove_all(log_file());
    // A save writes the whole log, so QF2RTW reaches the file with this commit and the stored
    // error is cleared.
    app->commit_log(entry("QH2EV", 0));
    saved();
    EXPECT_EQ(toast_text(), "QSO con QH2EV registrato nel log");
    EXPECT_FALSE(app->log_save_error);
    EXPECT_EQ(file_entries().size(), 2u) << "the next commit wrote the earlier QSO as well";
}

// A burst of QSOs, each write taken in after the next QSO was logged: the confirmation on show names the
// newest QSO written, not one of the first.
TEST_F(Log, TheConfirmationOfABurstNamesTheNewestQso) {
    for (int i = 0; i < 20; ++i) {
        app->commit_log(entry("QB" + std::to_string(i) + "BB", 0));
        // Waits for the writer alone, without taking its answers into the app as saved() does.
        ASSERT_TRUE(app->log_writer->wait_idle(std::chrono::seconds(10)));
        // Answers are taken in here after the fifth contact, so an early confirmation can already
        // be on show. The one for QB19BB has to replace it.
        if (i == 4) app->log_saves();
    }
    saved();
    EXPECT_EQ(toast_text(), "QSO con QB19BB registrato nel log");
    EXPECT_EQ(file_entries().size(), 20u);
}

TEST_F(Log, FailedSaveIsRetriedAtExit) {
    std::filesystem::create_directories(log_file());
    app->commit_log(entry("QF2RTW", 0));
    saved();
    ASSERT_TRUE(app->log_save_error);
    std::filesystem::remove_all(log_file());
    // No new contact follows the failure, so the exit path itself has to write the entry still
    // held in memory.
    app->log_at_exit();
    EXPECT_FALSE(app->log_save_error);
    EXPECT_EQ(file_entries().size(), 1u);
}

TEST_F(Log, ConfirmationWaitsUnlessAContestLogsByItself) {
    app->prompt_log = true;
    app->log_qso();
    EXPECT_TRUE(app->log.empty());
    ASSERT_TRUE(app->log_draft);
    EXPECT_EQ(app->log_draft->call, "QF2RTW");

    app->log_draft.reset();
    // prompt_log is still on; the contest overrides it and the contact goes straight into the log.
    app->set_contest(contest::Contest::WW_DIGI);
    // The report is left empty because in this contest the locator is the exchange, and it ends up
    // in exch_rcvd.
    partner("QF2RTW", "JO62", "");
    app->log_qso();
    ASSERT_EQ(app->log.size(), 1u) << "automatic contest logging";
    EXPECT_EQ(app->log[0].contest, "WW-DIGI");
    EXPECT_EQ(app->log[0].exch_rcvd, "JO62");
    EXPECT_FALSE(app->log_draft);
}

TEST_F(Log, ContestQsoOnABandTheContestDoesNotCountIsANormalQso) {
    app->set_contest(contest::Contest::FIELD_DAY);
    // The contest stays selected and the band alone decides: the draft drops the contest name and
    // its exchange and carries the ordinary report.
    app->band = 4;  // 30 m
    partner("QF2RTW", "JO62", "-11");
    const LogEntry e = app->draft_entry();
    EXPECT_EQ(e.contest, "");
    EXPECT_EQ(e.rst_sent, "-07");
    EXPECT_EQ(e.exch_sent, "");
}

TEST_F(Log, WaitingEntriesAreRefreshedAndKeptInOrder) {
    app->prompt_log = true;
    app->log_qso();
    clock.advance(20);
    app->dx_report = "-03";
    app->log_qso();  // the same QSO again: the waiting entry is refreshed
    ASSERT_TRUE(app->log_draft);
    EXPECT_EQ(app->log_draft->rst_rcvd, "-03");
    // An entry still waiting takes the new end time, unlike one already logged, which keeps its
    // first.
    EXPECT_EQ(app->log_draft->time_off, clock.now());
    EXPECT_TRUE(app->log_drafts.empty());

    partner("QH2EV", "JO40", "-09");
    app->log_qso();
    partner("Q4NHJ", "", "-01");
    app->log_qso();
    EXPECT_EQ(app->log_draft->call, "QF2RTW") << "the entry on show is not replaced";
    ASSERT_EQ(app->log_drafts.size(), 2u);
    EXPECT_EQ(app->log_drafts[0].call, "QH2EV");

    // QH2EV is second in line behind the entry on show. It is updated in place, so it keeps its
    // turn ahead of Q4NHJ.
    partner("QH2EV", "JO40", "+02");
    app->log_qso();
    EXPECT_EQ(app->log_drafts[0].rst_rcvd, "+02") << "a queued entry is refreshed too";

    // exchange empties log_draft before the call, which leaves the place free for the next waiting
    // entry, QH2EV, while the confirmed one is handed over for logging.
    app->close_log_draft(*std::exchange(app->log_draft, std::nullopt));  // confirmed
    ASSERT_EQ(app->log.size(), 1u);
    EXPECT_EQ(app->log[0].call, "QF2RTW");
    ASSERT_TRUE(app->log_draft);
    EXPECT_EQ(app->log_draft->call, "QH2EV");
    app->log_draft.reset();
    // nullopt means there is nothing to log; the queue still moves on, and Q4NHJ comes up.
    app->close_log_draft(std::nullopt);  // discarded
    EXPECT_EQ(app->log.size(), 1u);
    EXPECT_EQ(app->log_draft->call, "Q4NHJ");
    EXPECT_TRUE(app->log_drafts.empty());
}

TEST_F(Log, WaitingEntriesAreLoggedAtExit) {
    app->prompt_log = true;
    app->log_qso();
    partner("QH2EV", "JO40", "-09");
    app->log_qso();
    // Logs the entry on show first and then the queued one, without asking, so unconfirmed
    // contacts are not lost on closing.
    app->on_exit();
    ASSERT_EQ(app->log.size(), 2u);
    EXPECT_EQ(app->log[0].call, "QF2RTW");
    EXPECT_EQ(app->log[1].call, "QH2EV");
    EXPECT_FALSE(app->log_draft);
    EXPECT_EQ(file_entries().size(), 2u);
}

TEST_F(Log, ShownReportColumn) {
    // With a report present, the locator after the serial number is left out of the column. An
    // empty report or exchange adds no stray blank.
    EXPECT_EQ(LogEntry::shown("59", "0003 JN35AB"), "59 0003");
    EXPECT_EQ(LogEntry::shown("559", "OH"), "559 OH");
    EXPECT_EQ(LogEntry::shown("", "1D EMA"), "1D EMA");
    EXPECT_EQ(LogEntry::shown("-08", ""), "-08");
}

struct Finish : Log {
    void SetUp() override {
        Log::SetUp();
        // Switched on for the whole fixture, so tests of the plain ending have to turn it off
        // again.
        app->double_reply = true;
        app->tx_sel = 3;
    }
};

TEST_F(Finish, DoubleReplyMovesTheWaitingCallersIntoTheQueue) {
    // Worked 300 s ago, so QB1BB is dropped from the waiting callers instead of being answered
    // again.
    app->log.push_back(entry("QB1BB", 300));
    // QC1CC is already in the queue as finished and must not be added a second time. Of the four
    // callers two are left, which makes 1 + 2 = 3 hounds.
    app->hounds = {Hound{"QC1CC", "", "", "", 0.0, 0, Hound::Finished, 0}};
    app->callers = {Caller{"QA1AA", "JO40", START_SLOT, -4}, Caller{"QB1BB", "", START_SLOT, 0},
                    Caller{"QC1CC", "", START_SLOT, 0}, Caller{"QD1DD", "", START_SLOT, 2}};
    app->qso_active = true;
    app->finish_qso("QSO con QF2RTW completato");
    EXPECT_EQ(app->dx_call, "");
    EXPECT_EQ(app->dx_grid, "");
    EXPECT_EQ(app->dx_report, "");
    EXPECT_EQ(app->qso_start, std::nullopt);
    EXPECT_EQ(app->tx_sel, 5u);
    // The texts are made anew once the partner is cleared, so the selected message is a CQ.
    EXPECT_EQ(app->tx_msgs[5], "CQ Q1KMN JN35");
    EXPECT_TRUE(app->callers.empty());
    ASSERT_EQ(app->hounds.size(), 3u);
    // The locator and strength come from the caller, while the time is that of the move into the
    // queue.
    EXPECT_EQ(app->hounds[1], (Hound{"QA1AA", "JO40", "", "", clock.now(), -4, Hound::Waiting, 0}));
    EXPECT_EQ(app->hounds[2].call, "QD1DD");
    EXPECT_EQ(toast_text(), "QSO con QF2RTW completato: rispondo a chi è in coda");
    EXPECT_EQ(app->current_toast->color, GREEN());
}

TEST_F(Finish, CallersStayOutsideNormalOperationWithoutContest) {
    // Three cases, all with double_reply on: fh_mode 1, fh_mode 2, and a contest with fh_mode 0.
    // In none of them may the callers move into hounds.
    for (int variant = 0; variant < 3; ++variant) {
        app->callers = {Caller{"QA1AA", "", START_SLOT, 0}};
        app->fh_mode = variant == 0 ? 1 : variant == 1 ? 2 : 0;
        app->contest = variant == 2 ? contest::to_byte(contest::Contest::WW_DIGI) : NO_CONTEST;
        app->finish_qso("x");
        EXPECT_EQ(app->callers.size(), 1u) << variant;
        EXPECT_TRUE(app->hounds.empty()) << variant;
    }
}

TEST_F(Finish, WithoutARunningCqTransmittingStops) {
    app->double_reply = false;
    app->tx_enabled = true;
    // Says that no CQ run is in progress, so the end of the contact switches transmitting off; the
    // next test sets it and transmitting goes on.
    app->qso_active = false;
    app->finish_qso("QSO con QF2RTW completato");
    EXPECT_FALSE(app->tx_enabled);
    EXPECT_EQ(toast_text(), "QSO con QF2RTW completato");
}

TEST_F(Finish, RunningCqGoesBackToCq) {
    app->double_reply = false;
    app->tx_enabled = true;
    app->qso_active = true;
    // A finished hound is not waiting for an answer, so the notice must speak of CQ and not of the
    // queue.
    app->hounds = {Hound{"QC1CC", "", "", "", 0.0, 0, Hound::Finished, 0}};
    app->finish_qso("QF2RTW non risponde più");
    EXPECT_TRUE(app->tx_enabled);
    EXPECT_EQ(toast_text(), "QF2RTW non risponde più: torno a chiamare CQ");
}

TEST_F(Finish, ContestAnswersTheBestFreshCallerWithoutANotice) {
    app->set_contest(contest::Contest::WW_DIGI);
    app->qso_active = true;
    // The stale caller is the stronger one, +10 against -10, so a choice by strength alone would
    // take it. Its call is six periods old, and that rules it out.
    sim::Decode old = decode_of("Q1KMN QA1AA JO40", 700, 10);
    old.period = START_SLOT - 6;
    app->contest_state.queue = {old, decode_of("Q1KMN QB1BB JO62", 800, -10)};
    app->current_toast.reset();
    app->finish_qso("QSO con QF2RTW completato");
    EXPECT_EQ(app->dx_call, "QB1BB");
    EXPECT_TRUE(app->contest_state.queue.empty()) << "the stale caller is gone too";
    EXPECT_NE(toast_text().find("QB1BB ti risponde"), std::string::npos) << "only the answer's own notice";

    // The queue is empty by now, so this ending goes back to CQ.
    app->finish_qso("QSO con QB1BB completato");
    EXPECT_EQ(toast_text(), "QSO con QB1BB completato: torno a chiamare CQ");
}

using Worked = Log;

TEST_F(Worked, StatusByBandImportAndOnlineAnswers) {
    app->log.push_back(entry("QF2RTW", 100));
    // Imported calls may be in lower case and their bands are written "40m", while log entries say
    // "20 m". Both forms have to meet in the index.
    app->b4_worked["q1kmn"] = {"40m"};
    app->b4_worked["DL1ABC"] = {"15m"};
    // Needed because the entries were put in by hand, past commit_log, which updates the index
    // itself.
    app->rebuild_worked();
    // 2 is worked on the current band, 1 on another band, 0 not at all. The band here is 20 m.
    EXPECT_EQ(app->worked_status("QF2RTW"), 2);
    EXPECT_EQ(app->worked_status("Q1KMN"), 1);
    EXPECT_EQ(app->worked_status("QH2EV"), 0);
    EXPECT_EQ(app->worked_countries, (BandSets{{"Germania", {"15m"}}})) << "calls of no country add nothing";
    // Moving to 40 m swaps the two results: QF2RTW was worked on 20 m, Q1KMN on 40 m.
    app->band = 3;
    EXPECT_EQ(app->worked_status(" qf2rtw "), 1);
    EXPECT_EQ(app->worked_status("Q1KMN"), 2);

    // The online logbook can only tell more than the local index.
    app->lookup_results[{"QF2RTW", "40m"}] = 2;
    app->lookup_results[{"Q1KMN", "40m"}] = 0;
    app->lookup_results[{"QH2EV", "40m"}] = 0;
    // The online answer raises the local 1 to 2, while the online 0 for Q1KMN leaves its local 2
    // alone.
    EXPECT_EQ(app->worked_status("QF2RTW"), 2);
    EXPECT_EQ(app->worked_status("Q1KMN"), 2);
    EXPECT_EQ(app->worked_status("QH2EV"), 0);

    app->cloudlog_config.enabled = true;
    app->cloudlog_config.url = "https://log.example";
    app->cloudlog_config.key = "k";
    // 255 stands for not known yet. QH2EV gets 0 instead, because its online answer has already
    // come.
    EXPECT_EQ(app->worked_status("QJ5VN"), 255) << "a look-up may still answer";
    EXPECT_EQ(app->worked_status("QH2EV"), 0);
    // With the online check off no answer can be expected, so an unknown call is 0 and not 255.
    app->b4_cloudlog = false;
    EXPECT_EQ(app->worked_status("QJ5VN"), 0);
}

TEST_F(Worked, ACallOnSeveralBandsHoldsEachBandOnce) {
    app->log.push_back(entry("DL1ABC", 300, "20 m"));
    // Lower case on purpose: it must join the entry of DL1ABC and not open a second one.
    app->log.push_back(entry("dl1abc", 200, "15 m"));
    app->log.push_back(entry("DL1ABC", 100, "20 m"));
    app->b4_worked["DL1ABC"] = {"40m", "15m"};
    app->rebuild_worked();
    ASSERT_EQ(app->worked_calls.count("DL1ABC"), 1u);
    // Five mentions, 20, 15 and 20 m from the log and 40 and 15 m from the import, come down to
    // three bands.
    EXPECT_EQ(app->worked_calls.at("DL1ABC").size(), 3u);
    EXPECT_EQ(app->worked_countries, (BandSets{{"Germania", {"15m", "20m", "40m"}}}));
    // Also three bands but one of them different, which proves that the comparison looks at the
    // bands and not just at their number.
    EXPECT_NE(app->worked_countries, (BandSets{{"Germania", {"15m", "20m", "10m"}}}));
    for (std::uint64_t on : {7, 5, 3}) {  // 15, 20 and 40 m
        app->band = on;
        EXPECT_EQ(app->worked_status("DL1ABC"), 2) << band_label(on);
    }
    app->band = 9;  // 10 m
    EXPECT_EQ(app->worked_status("DL1ABC"), 1);
}

TEST_F(Worked, ContestCountsOnlyItsCurrentSession) {
    // Five days back and on 40 m, the band checked first. If earlier sessions counted, the status
    // would be 2.
    LogEntry earlier = entry("QF2RTW", 5 * 86400.0, "40 m");
    earlier.contest = "WW-DIGI";
    earlier.grid = "JO62";
    earlier.exch_rcvd = "JO62";
    app->log.push_back(earlier);
    app->set_contest(contest::Contest::WW_DIGI);
    app->band = 3;
    EXPECT_EQ(app->worked_status("QF2RTW"), 0) << "worked in an earlier session only";

    LogEntry now = entry("QF2RTW", 10, "20 m");
    now.contest = "WW-DIGI";
    now.grid = "JO62";
    app->commit_log(now);
    // The new 20 m contact gives 1 on 40 m. It would be 2 if the old 40 m entry had slipped into
    // the count.
    EXPECT_EQ(app->worked_status("QF2RTW"), 1);
    app->band = 5;
    EXPECT_EQ(app->worked_status("QF2RTW"), 2);
}

}  // namespace
}  // namespace kyb_wom::app
