// The ADIF export by date range: the periods, the window's count, and the export through a file dialog that a
// stand-in zenity answers while the frame loop keeps running.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/clock.hpp"
#include "app/format.hpp"
#include "app/windows/adif_export_view.hpp"
#include "engine_support.hpp"
#include "logbook/logbook.hpp"
#include "support/fake_zenity.hpp"

namespace kyb_wom::app {
namespace {

// Checks the ADIF export in three stages: AdifExport turns a period kind or typed dates into time
// bounds or an error text, export_view counts the log entries within them, and export_adif asks
// for a file and writes the entries. The first two are called directly with a fixed moment, so the
// expected values are plain sums on MAR14. The Export tests run the whole app: export_adif starts
// file_job, answer_dialog draws frames until the reply is taken up, and then file, toast and
// adif_last_export are compared. The fake zenity has to be in place before the export is
// requested.
constexpr double DAY = 86400.0;
constexpr double MAR14 = 1741910400.0;  // 14/03/2025 00:00 UTC
constexpr double NOW = MAR14 + 1800.0;  // 00:30 UTC

AdifExport of_kind(std::uint8_t kind, std::string from = "", std::string to = "") {
    AdifExport s;
    s.kind = kind;
    s.from_text = std::move(from);
    s.to_text = std::move(to);
    return s;
}

using Bounds = AdifExport::Bounds;

// range() gives either two bounds or a message for the operator. The lower bound belongs to the
// period and the upper one does not, so a whole day runs from its midnight up to the next. A bound
// without a value leaves that side open.
TEST(AdifExportRange, KindsAndTypedDates) {
    struct Case {
        AdifExport state;
        double last_export;
        std::variant<Bounds, std::string> want;
    };
    const std::string bad_start = "La data \"5/3\" di inizio non è valida (scrivi gg/mm/aaaa)";
    // Kind 3 starts six days back because today is the seventh day, and kind 4 thirteen days back
    // for fourteen. Kind 5 takes everything while the last export is 0; after one at 1000.0 it
    // starts a millisecond later, so a QSO that ended at that very moment is not exported twice.
    // For kind 6 the typed end day counts in full: 5 March ends at 6 March 00:00, which is MAR14 -
    // 8 * DAY.
    const Case cases[] = {
        {of_kind(0), 0, Bounds{}},
        {of_kind(1), 0, Bounds{MAR14, std::nullopt}},
        {of_kind(2), 0, Bounds{MAR14 - DAY, MAR14}},
        {of_kind(3), 0, Bounds{MAR14 - 6 * DAY, std::nullopt}},
        {of_kind(4), 0, Bounds{MAR14 - 13 * DAY, std::nullopt}},
        {of_kind(5), 0, Bounds{}},
        {of_kind(5), 1000.0, Bounds{1000.001, std::nullopt}},
        {of_kind(6, "5/3/25", "05-03-2025"), 0, Bounds{MAR14 - 9 * DAY, MAR14 - 8 * DAY}},
        {of_kind(6, " 05.03.2025 ", "2025/3/5"), 0, Bounds{MAR14 - 9 * DAY, MAR14 - 8 * DAY}},
        {of_kind(6, "", "10/03/2025"), 0, Bounds{std::nullopt, MAR14 - 3 * DAY}},
        {of_kind(6, "", ""), 0, Bounds{}},
        {of_kind(6, "5/3", ""), 0, bad_start},
        {of_kind(6, "1/3/2025", "5/3/2025/1"), 0,
         std::string("La data \"5/3/2025/1\" di fine non è valida (scrivi gg/mm/aaaa)")},
        {of_kind(6, "31/4/2025", ""), 0,
         std::string("La data \"31/4/2025\" di inizio non è valida (scrivi gg/mm/aaaa)")},
        {of_kind(6, "6/3/2025", "5/3/2025"), 0, std::string("La data di inizio è dopo quella di fine")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.state.range(NOW, c.last_export), c.want) << int(c.state.kind) << " " << c.state.from_text;
    }
    // A clock value that is not a number has no midnight to count back from, so the answer is a
    // message and not a pair of bounds.
    EXPECT_EQ(of_kind(4).range(std::numeric_limits<double>::quiet_NaN(), 0),
              (std::variant<Bounds, std::string>{std::string("data non valida")}));
}

// The filled dates name the first and last day, both included, unlike the bounds: kind 2 shows
// 13/03 twice although its range ends at 14/03 00:00. The x and y put in first show that kinds 0
// and 5 empty the fields and do not just leave them alone.
TEST(AdifExportRange, FilledDatesOfEachKind) {
    const double today = MAR14 + 12 * 3600.0;
    const std::pair<const char*, const char*> want[] = {{"", ""},
                                                        {"14/03/2025", "14/03/2025"},
                                                        {"13/03/2025", "13/03/2025"},
                                                        {"08/03/2025", "14/03/2025"},
                                                        {"01/03/2025", "14/03/2025"},
                                                        {"", ""}};
    for (std::uint8_t k = 0; k < 6; ++k) {
        AdifExport s = of_kind(k, "x", "y");
        s.fill_dates(today, 0);
        EXPECT_EQ(s.from_text, want[k].first) << int(k);
        EXPECT_EQ(s.to_text, want[k].second) << int(k);
    }
    AdifExport since = of_kind(5);
    // The last export lies at 12/03 00:01, so that day becomes the first date, and the open end
    // leaves the second one empty.
    since.fill_dates(today, MAR14 - 2 * DAY + 60);
    EXPECT_EQ(since.from_text, "12/03/2025");
    EXPECT_EQ(since.to_text, "");
}

// The QSO ends at t and starts a minute earlier. With a midnight as t it begins on the day before,
// which lets a test tell selection by end time from selection by start time.
LogEntry ended(double t, std::string call = "Q2AB", std::string contest = "") {
    LogEntry e;
    e.call = std::move(call);
    e.mode = "FT8";
    e.band = "20 m";
    e.freq_mhz = 14.0755;
    e.time_on = t - 60;
    e.time_off = t;
    e.contest = std::move(contest);
    return e;
}

TEST(AdifExportView, CountsByEndTimeAndSaysWhy) {
    // One QSO ends a second before midnight, one exactly on it and one ten minutes after. Today
    // therefore counts 2 and yesterday 1, and the middle entry, begun on 13/03, goes with the day
    // it ended.
    const std::vector<LogEntry> log = {ended(MAR14 - 1), ended(MAR14), ended(MAR14 + 600)};
    struct Case {
        AdifExport state;
        double last_export;
        std::size_t count;
        std::string line;
        Color color;
    };
    const Case cases[] = {
        {of_kind(1), 0, 2, "2 QSO da esportare (su 3 nel registro)", GREEN()},  // d0 itself is today
        {of_kind(2), 0, 1, "1 QSO da esportare (su 3 nel registro)", GREEN()},
        {of_kind(5), MAR14 + 600, 0, "0 QSO da esportare (su 3 nel registro)", AMBER()},  // not exported again
        {of_kind(6, "x", ""), 0, 0, "La data \"x\" di inizio non è valida (scrivi gg/mm/aaaa)", RED()},
    };
    for (const Case& c : cases) {
        const ExportView v = export_view(c.state, NOW, c.last_export, log);
        EXPECT_EQ(v.count, c.count) << c.line;
        EXPECT_EQ(v.count_line, (Shown{c.line, c.color}));
        EXPECT_FALSE(v.any_contest);
    }
    // The note comes with kind 5 and is absent for kind 0. A last export of 0 means none was made
    // yet; MAR14 + 600 is shown as 00:10.
    EXPECT_EQ(export_view(of_kind(5), NOW, 0, log).last_export_note,
              "Nessun export ancora fatto: vengono esportati tutti i QSO.");
    EXPECT_EQ(export_view(of_kind(5), NOW, MAR14 + 600, log).last_export_note, "Ultimo export: 14/03/2025 00:10 UTC.");
    EXPECT_EQ(export_view(of_kind(0), NOW, 0, log).last_export_note, std::nullopt);
    EXPECT_TRUE(export_view(of_kind(0), NOW, 0, {ended(NOW, "Q3X", "WW-DIGI")}).any_contest);
}

struct Export : EngineTest {
    // Frames (on a clock that moves with real time) until the open dialog has been answered.
    void answer_dialog() {
        // The limit is taken from the steady clock because the zenity script runs in real time.
        // Each round sleeps 5 ms to let that process get on, then moves the test clock by the same
        // amount before drawing.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (app->file_job && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            clock.advance(0.005);
            gui.frame(*app, frame);
        }
        // ASSERT leaves this helper only, so after a timeout the calling test still goes on to its
        // own checks.
        ASSERT_FALSE(app->file_job) << "the dialog was not answered";
    }
    std::filesystem::path target() const { return home.root() / "export.adi"; }
};

TEST_F(Export, WritesTheChosenFileAndRemembersTheMoment) {
    testing::FakeZenity zenity("echo '" + target().string() + "'");
    // À takes two bytes in UTF-8, so the second call comes back whole only if the field lengths
    // written agree with the way parse_adif reads them.
    app->log = {ended(ENGINE_START - 3 * DAY), ended(ENGINE_START - 2 * DAY + 7, "Q3ÀB")};
    app->export_adif(std::nullopt, std::nullopt);
    answer_dialog();
    EXPECT_EQ(zenity.arg("--title="), "Esporta il registro in un file ADIF");
    // Without bounds the proposed name carries today's date alone, although the two QSOs ended two
    // and three days earlier.
    EXPECT_TRUE(zenity.arg("--filename=").ends_with("/kyb-wom-log-" + fmt_time(now_utc(), "%Y%m%d") + ".adi"))
        << zenity.arg("--filename=");
    EXPECT_EQ(zenity.arg("--file-filter="), "ADIF | *.adi *.adif *.ADI *.ADIF");
    const auto args = zenity.args();
    EXPECT_NE(std::find(args.begin(), args.end(), "--save"), args.end());
    EXPECT_NE(std::find(args.begin(), args.end(), "--confirm-overwrite"), args.end());

    const std::string text = testing::read_text(target());
    EXPECT_TRUE(text.starts_with(logbook::HEADER));
    const auto records = logbook::parse_adif(text);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].at("CALL"), "Q3ÀB");
    EXPECT_EQ(text, std::string(logbook::HEADER) + app->adif_record(app->log[0]) + "\n" +
                        app->adif_record(app->log[1]) + "\n");
    // The clock is not advanced after the frame that closes the job, so the stored moment can be
    // compared with now_utc() itself.
    EXPECT_DOUBLE_EQ(app->adif_last_export, now_utc());
    ASSERT_TRUE(app->current_toast);
    EXPECT_EQ(app->current_toast->text, "2 QSO esportati in " + target().string());
}

TEST_F(Export, ProposedNameFollowsTheSelectedQsos) {
    // The cancel closes each dialog without a file; just the name proposed to zenity matters here.
    testing::FakeZenity zenity("exit 1");
    const double d = std::floor(ENGINE_START / DAY) * DAY;
    // Both QSOs end 5 s after a midnight and began 55 s before it, so a name built from start
    // times would show the day before. Two different days give a name with both dates, a single
    // day gives one date.
    app->log = {ended(d - 6 * DAY + 5), ended(d + 5)};
    app->export_adif(d - 6 * DAY, std::nullopt);
    answer_dialog();
    EXPECT_TRUE(
        zenity.arg("--filename=")
            .ends_with(fmt::format("kyb-wom-log-{}-{}.adi", fmt_time(d - 6 * DAY, "%Y%m%d"), fmt_time(d, "%Y%m%d"))));
    app->export_adif(d, std::nullopt);
    answer_dialog();
    EXPECT_TRUE(zenity.arg("--filename=").ends_with(fmt::format("kyb-wom-log-{}.adi", fmt_time(d, "%Y%m%d"))));
}

TEST_F(Export, EveryFailureOfTheDialogIsAnErrorAndWritesNothing) {
    struct Case {
        const char* script;
        std::optional<std::string> toast;  // none: a plain cancel, silent
    };
    // Exit code 1 alone is the operator's cancel, but the same code with text on the error output
    // is a failure. The 137 is the shell's way to report a process ended by signal 9: 128 + 9.
    const Case cases[] = {
        {"exit 1", std::nullopt},
        {"echo 'cannot open display: :99' >&2; exit 1",
         "Impossibile aprire la finestra dei file: zenity non può aprire lo schermo (cannot open display: :99)"},
        {"exit 5", "Impossibile aprire la finestra dei file: zenity è uscito con il codice 5"},
        {"kill -9 $$", "Impossibile aprire la finestra dei file: zenity è uscito con il codice 137"},
    };
    app->log = {ended(ENGINE_START - 60)};
    for (const Case& c : cases) {
        testing::FakeZenity zenity(c.script);
        // A toast left by the case before would otherwise be taken for this one's, above all in a
        // silent cancel.
        app->current_toast.reset();
        app->export_adif(std::nullopt, std::nullopt);
        answer_dialog();
        EXPECT_EQ(app->current_toast ? std::optional(app->current_toast->text) : std::nullopt, c.toast) << c.script;
        EXPECT_EQ(app->adif_last_export, 0.0) << c.script;
    }
    // No zenity at all.
    const std::string path = ::getenv("PATH");
    ::setenv("PATH", home.root().c_str(), 1);
    // PATH now holds just the home folder, where there is no zenity, so the program cannot even be
    // started. The old PATH is put back before the checks, which may leave the test early.
    app->export_adif(std::nullopt, std::nullopt);
    answer_dialog();
    ::setenv("PATH", path.c_str(), 1);
    ASSERT_TRUE(app->current_toast);
    EXPECT_TRUE(
        app->current_toast->text.starts_with("Impossibile aprire la finestra dei file: impossibile avviare zenity"))
        << app->current_toast->text;
    EXPECT_EQ(app->adif_last_export, 0.0);
}

TEST_F(Export, TheStationsOwnFilesAreRefused) {
    ASSERT_TRUE(app->save_log());  // an empty station log on disk
    ASSERT_TRUE(app->wait_log_saved(std::chrono::seconds(10)));
    const auto log_file = *logbook::path();
    const std::string before = testing::read_text(log_file);
    // The log in memory now differs from the empty one on disk, so an export that did overwrite
    // the station log would show up in the comparison with the text read before.
    app->log = {ended(ENGINE_START - 60)};
    for (const std::string name : {"kyb-wom-log.adi", "settings.ini", "kyb-wom-log.adi.tmp"}) {
        testing::FakeZenity zenity("echo '" + (log_file.parent_path() / name).string() + "'");
        app->export_adif(std::nullopt, std::nullopt);
        answer_dialog();
        ASSERT_TRUE(app->current_toast);
        EXPECT_EQ(app->current_toast->text,
                  "Impossibile salvare il log: " + name + " è un file di KYB-WOM, scegli un altro nome");
    }
    EXPECT_EQ(testing::read_text(log_file), before);
    EXPECT_EQ(app->adif_last_export, 0.0);
}

TEST_F(Export, AWriteErrorKeepsTheLastExport) {
    // The parent folder does not exist, so the dialog succeeds and the failure comes from opening
    // the file. Just the start of the toast is compared, as the rest depends on the error.
    testing::FakeZenity zenity("echo '" + (home.root() / "no-such-folder/x.adi").string() + "'");
    app->log = {ended(ENGINE_START - 60)};
    app->export_adif(std::nullopt, std::nullopt);
    answer_dialog();
    ASSERT_TRUE(app->current_toast);
    EXPECT_TRUE(app->current_toast->text.starts_with("Impossibile salvare il log: ")) << app->current_toast->text;
    EXPECT_EQ(app->adif_last_export, 0.0);
}

TEST_F(Export, TheStationRunsOnWhileTheDialogIsOpen) {
    // The operator takes a while to choose; meanwhile a transmission starts on time and the QSO it ends is
    // closed at the end of its period.
    testing::FakeZenity zenity("sleep 2; echo '" + target().string() + "'");
    app->log = {ended(ENGINE_START - 60)};
    app->export_adif(std::nullopt, std::nullopt);
    ASSERT_TRUE(app->file_job);
    // An output that plays nowhere, so that the transmit audio step keeps the planned transmissions.
    app->audio_out.emplace("nowhere", 48000, 0.0, std::make_shared<audio::OutState>(),
                           std::make_shared<audio::WaveSlot>(), nullptr);
    app->tx_enabled = true;
    // The script's two seconds pass in real time while these frames move the test clock, so whole
    // periods go by before zenity answers. The 0.05 puts the last frame just inside the period.
    frames_until(period_start(START_SLOT + 2) + 0.05, 0.25);
    EXPECT_EQ(app->tx_slot, START_SLOT + 2) << "the transmission started in its period";
    // The message is changed to a closing 73 while its period is running; at the next period start
    // the app has to end transmitting and open the draft of the log entry.
    app->tx_sel = 4;
    app->tx_text = "QH2EV Q1KMN 73";
    app->dx_call = "QH2EV";
    app->qso_active = true;
    frames_until(period_start(START_SLOT + 3) + 0.05, 0.25);
    EXPECT_FALSE(app->tx_enabled) << "the 73 ended the transmission";
    EXPECT_TRUE(app->log_draft);
    EXPECT_TRUE(app->file_job) << "still waiting for the operator";
    answer_dialog();
    EXPECT_TRUE(std::filesystem::exists(target()));
    // One dialog at a time: a second request while one is open opens none.
    testing::FakeZenity slow("sleep 5");
    app->export_adif(std::nullopt, std::nullopt);
    // The request is turned down with false, and the dialog already open keeps its place in
    // file_job.
    EXPECT_FALSE(app->open_file_dialog({}, ImportPickJob{}));
    app->file_job.reset();  // dropping the dialog ends it
}

}  // namespace
}  // namespace kyb_wom::app
