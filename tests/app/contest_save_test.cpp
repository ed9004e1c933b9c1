// Saving a contest session: where each file goes beside the chosen name, which existing files may be replaced,
// and whole saves of WW-DIGI and EU-VHF sessions read back by the readers of the formats.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/contest_ui/contest_ui.hpp"
#include "engine_support.hpp"
#include "logbook/logbook.hpp"
#include "support/contest_readers.hpp"
#include "support/fake_zenity.hpp"
#include "support/scratch_dir.hpp"

namespace kyb_wom::app {
namespace {

using contest_ui::write_files;
using testing::read_text;
using testing::write_text;

// Both texts contain "KYB-WOM", the mark by which a save recognises a file as its own and may
// replace it. The first item is the file the user names, the second its companion.
const std::vector<NamedText> CBR_ADI = {{".cbr", "cabrillo KYB-WOM"}, {".adi", "adif KYB-WOM"}};

TEST(ContestFiles, WhereEachFileOfASaveGoes) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> before;  // files already there
        std::string chosen;
        std::vector<std::string> names;
    };
    // Companions take the chosen name without its extension. A name is free if no file has it or
    // if the file there carries our mark, otherwise -2, -3 and so on are tried for that file
    // alone. When mylog.adi is chosen, the Cabrillo text goes there and bears the mark too, so the
    // mark alone would let the ADIF overwrite it. Names already used in the same save must
    // therefore be excluded, which gives mylog-2.adi.
    const Case cases[] = {
        {"name with the first suffix", {}, "mylog.cbr", {"mylog.cbr", "mylog.adi"}},
        {"another extension is kept for the first file", {}, "mylog.txt", {"mylog.txt", "mylog.adi"}},
        {"no extension", {}, "mylog", {"mylog.cbr", "mylog.adi"}},
        {"a foreign companion is numbered",
         {{"mylog.adi", "another program"}},
         "mylog.cbr",
         {"mylog.cbr", "mylog-2.adi"}},
        {"an own numbered file is replaced",
         {{"mylog.adi", "another program"}, {"mylog-2.adi", "old KYB-WOM contest log"}},
         "mylog.cbr",
         {"mylog.cbr", "mylog-2.adi"}},
        {"our own files are replaced",
         {{"mylog.cbr", "KYB-WOM"}, {"mylog.adi", "KYB-WOM"}},
         "mylog.cbr",
         {"mylog.cbr", "mylog.adi"}},
        {"the chosen file is used whatever it holds",
         {{"mylog.cbr", "foreign"}},
         "mylog.cbr",
         {"mylog.cbr", "mylog.adi"}},
        {"no file of a save replaces another of it", {}, "mylog.adi", {"mylog.adi", "mylog-2.adi"}},
        {"without extension the first file is checked too",
         {{"mylog.cbr", "foreign"}},
         "mylog",
         {"mylog-2.cbr", "mylog.adi"}},
    };
    for (const Case& c : cases) {
        // Each case gets its own home and folder, since files left by one case would change the
        // numbering in the next.
        testing::TempHome home;
        testing::ScratchDir dir;
        for (const auto& [name, text] : c.before) write_text(dir / name, text);
        auto names = write_files(CBR_ADI, dir / c.chosen);
        ASSERT_TRUE(names) << c.what << ": " << names.error();
        EXPECT_EQ(*names, c.names) << c.what;
        // The returned names follow the order of the texts, so the first name must hold the
        // Cabrillo text even where its extension says otherwise.
        EXPECT_EQ(read_text(dir / c.names[0]), "cabrillo KYB-WOM") << c.what;
        EXPECT_EQ(read_text(dir / c.names[1]), "adif KYB-WOM") << c.what;
        // Files that were there before and are not among the returned names must keep their
        // content, which catches a companion written over a foreign file.
        for (const auto& [name, text] : c.before) {
            if (std::find(c.names.begin(), c.names.end(), name) == c.names.end()) {
                EXPECT_EQ(read_text(dir / name), text) << c.what << ": " << name << " was replaced";
            }
        }
    }
}

TEST(ContestFiles, TheStationFilesAreNeverATarget) {
    testing::TempHome home;
    const auto folder = home.base();
    write_text(folder / "kyb-wom-log.adi", "KYB-WOM log\n");
    write_text(folder / "settings.ini", "settings_ver=2\n");
    // Chosen: refused.
    for (const char* name : {"kyb-wom-log.adi", "settings.ini", "kyb-wom-log-recovered.adi"}) {
        // The recovered log does not exist in this folder, so the refusal goes by the name and not
        // by what is on disk.
        auto r = write_files(CBR_ADI, folder / name);
        ASSERT_FALSE(r) << name;
        EXPECT_EQ(r.error(), std::string(name) + " è un file di KYB-WOM, scegli un altro nome");
    }
    // As a companion (it holds "KYB-WOM"): numbered instead.
    auto r = write_files(CBR_ADI, folder / "kyb-wom-log.cbr");
    ASSERT_TRUE(r) << r.error();
    // The station log bears the mark and would count as replaceable, so its name has to be ruled
    // out before the content is looked at. The contest ADIF moves on to -2.
    EXPECT_EQ(*r, (std::vector<std::string>{"kyb-wom-log.cbr", "kyb-wom-log-2.adi"}));
    EXPECT_EQ(read_text(folder / "kyb-wom-log.adi"), "KYB-WOM log\n");
    EXPECT_EQ(read_text(folder / "settings.ini"), "settings_ver=2\n");
}

// The plain name and the numbers 2 to 999 are all taken by foreign files, so no name is left for
// the companion. The Cabrillo file is written before that is found out and is not removed again.
TEST(ContestFiles, NumberingEndsAfter999AndWriteErrorsStopTheSave) {
    testing::TempHome home;
    testing::ScratchDir dir;
    write_text(dir / "mylog.adi", "foreign");
    for (int n = 2; n <= 999; ++n) write_text(dir / ("mylog-" + std::to_string(n) + ".adi"), "foreign");
    auto r = write_files(CBR_ADI, dir / "mylog.cbr");
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("nessun nome libero per mylog.adi")) << r.error();
    EXPECT_EQ(read_text(dir / "mylog.cbr"), "cabrillo KYB-WOM") << "what was written before stays";

    // A missing folder is reported as an error and not created.
    auto missing = write_files(CBR_ADI, dir / "no-such-folder" / "x.cbr");
    EXPECT_FALSE(missing);
}

TEST(ContestFiles, BaseNameAndThousands) {
    // The call is trimmed and put in upper case, its slash becomes a hyphen, and the day comes
    // from the time given.
    EXPECT_EQ(contest_ui::base_name("WW-DIGI", " q1kmn/p ", 1739629930.0), "WW-DIGI-Q1KMN-P-20250215");
    // Each unsuitable character turns into one hyphen and runs are not merged: the colon and the
    // blank after it give two.
    EXPECT_EQ(contest_ui::base_name("MY TEST: 2\\B", "Q1KMN", 1739629930.0), "MY-TEST--2-B-Q1KMN-20250215");
    // The last case is the largest 64-bit value: 20 digits in seven groups, the first of them with
    // only two.
    const std::pair<std::uint64_t, const char*> cases[] = {{0, "0"},
                                                           {999, "999"},
                                                           {1000, "1.000"},
                                                           {1234567, "1.234.567"},
                                                           {18446744073709551615ull, "18.446.744.073.709.551.615"}};
    for (const auto& [n, text] : cases) EXPECT_EQ(contest_ui::thousands(n), text);
}

// 2025-02-15 14:32:10 UTC, the day the saves are made.
constexpr double T0 = 1739629930.0;

struct Save : EngineTest {
    testing::ScratchDir out;

    void SetUp() override {
        EngineTest::SetUp();
        clock.set(T0 + 3600.0);
    }
    // The one report is used for both directions. Left empty, it suits contests whose exchange is
    // the locator alone.
    LogEntry entry(std::string call, std::string grid, std::string band, double mhz, double t, std::string key,
                   std::string sent, std::string rcvd, std::string rst = "") {
        LogEntry e;
        e.call = std::move(call);
        e.grid = std::move(grid);
        e.band = std::move(band);
        e.mode = "FT8";
        e.freq_mhz = mhz;
        e.time_on = t - 60;
        e.time_off = t;
        e.contest = std::move(key);
        e.exch_sent = std::move(sent);
        e.exch_rcvd = std::move(rcvd);
        e.rst_sent = rst;
        e.rst_rcvd = rst;
        return e;
    }
    // Saves with the dialog answering `name` in the scratch folder; returns zenity's proposed name.
    std::string save(std::uint8_t what, const std::string& name) {
        testing::FakeZenity zenity("echo '" + (out / name).string() + "'");
        app->save_contest(what);
        // The wait is limited to ten seconds, so a job that hangs fails the check after the loop
        // instead of stalling the run. Frames are drawn meanwhile, as in the running program.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (app->file_job && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            gui.frame(*app, frame);
        }
        EXPECT_FALSE(app->file_job);
        EXPECT_EQ(zenity.arg("--title="), "Salva il log del contest");
        EXPECT_EQ(zenity.arg("--file-filter="), "");
        const std::string proposed = zenity.arg("--filename=");
        // Drops the folder from the proposal. Without a slash, npos + 1 wraps to 0 and the whole
        // text is returned.
        return proposed.substr(proposed.rfind('/') + 1);
    }
    std::string toast() const { return app->current_toast ? app->current_toast->text : ""; }
};

TEST_F(Save, WwDigiSessionAsCabrilloAndAdif) {
    // Entries 0 and 2 form the session. The QSO between them has no contest key and a call with a
    // non-ASCII letter, and it must reach neither file nor split the session.
    app->log = {entry("QJ5VN", "JO40", "20 m", 14.0755, T0, "WW-DIGI", "JN35", "JO40"),
                entry("Q2ÀBC", "", "20 m", 14.0755, T0 + 60, "", "", ""),  // a normal QSO between
                entry("Q2ABC", "FN42", "40 m", 7.0755, T0 + 120, "WW-DIGI", "JN35", "FN42")};
    EXPECT_EQ(save(0, "WW-DIGI-Q1KMN-20250215.cbr"), "WW-DIGI-Q1KMN-20250215.cbr");
    EXPECT_EQ(toast(), "2 QSO salvati in WW-DIGI-Q1KMN-20250215.cbr e WW-DIGI-Q1KMN-20250215.adi");

    const auto cbr = testing::read_cabrillo(read_text(out / "WW-DIGI-Q1KMN-20250215.cbr"), 1);
    ASSERT_EQ(cbr.error, "");
    ASSERT_EQ(cbr.qsos.size(), 2u);
    EXPECT_EQ(cbr.qsos[1].call, "Q2ABC");
    const std::string adi = read_text(out / "WW-DIGI-Q1KMN-20250215.adi");
    // The ADIF is compared byte for byte: the header, then the records of entries 0 and 2, each on
    // a line of its own.
    EXPECT_EQ(adi, std::string(contest_ui::CONTEST_ADIF_HEADER) + app->adif_record(app->log[0]) + "\n" +
                       app->adif_record(app->log[2]) + "\n");

    // Saved again into the same folder: both files are replaced, as this program wrote them.
    save(0, "WW-DIGI-Q1KMN-20250215.cbr");
    EXPECT_EQ(toast(), "2 QSO salvati in WW-DIGI-Q1KMN-20250215.cbr e WW-DIGI-Q1KMN-20250215.adi");
    // ADIF only.
    EXPECT_EQ(save(2, "solo.adi"), "WW-DIGI-Q1KMN-20250215.adi");
    // An ADIF saved alone must equal the companion written with the Cabrillo file. Its proposed
    // name has the .adi ending, and the name chosen in the dialog is the one used.
    EXPECT_EQ(read_text(out / "solo.adi"), adi);
}

TEST_F(Save, EuVhfGetsOneEdiFilePerBand) {
    app->contest_config.kind = contest::Contest::EU_VHF;
    app->my_grid = "JN45EL";
    // The log has 2 m before 6 m, but the files are expected with 50 MHz first, so they follow the
    // bands and not the log.
    app->log = {entry("I0ABC", "JN61FV", "2 m", 144.174, T0, "EU-VHF", "0001 JN45EL", "0042 JN61FV", "59"),
                entry("S51AB", "JN76AA", "6 m", 50.313, T0 + 60, "EU-VHF", "0002 JN45EL", "0009 JN76AA", "59"),
                entry("DL1XYZ", "JO40KC", "20 m", 14.080, T0 + 120, "EU-VHF", "0003 JN45EL", "0007 JO40KC", "59")};
    // The first suffix here is "-50.edi", band included. It is taken off the chosen name before
    // the others are added, so the second file ends in "-144.edi" and not in "-50-144.edi".
    EXPECT_EQ(save(0, "IARU-R1-VHF-Q1KMN-20250215-50.edi"), "IARU-R1-VHF-Q1KMN-20250215-50.edi");
    EXPECT_EQ(toast(),
              "3 QSO salvati in IARU-R1-VHF-Q1KMN-20250215-50.edi e IARU-R1-VHF-Q1KMN-20250215-144.edi e "
              "IARU-R1-VHF-Q1KMN-20250215.adi");
    const auto six = testing::read_edi(read_text(out / "IARU-R1-VHF-Q1KMN-20250215-50.edi"));
    const auto two = testing::read_edi(read_text(out / "IARU-R1-VHF-Q1KMN-20250215-144.edi"));
    ASSERT_EQ(six.error, "");
    ASSERT_EQ(two.error, "");
    EXPECT_EQ(six.key("PBand"), "50 MHz");
    EXPECT_EQ(two.key("PBand"), "144 MHz");
    ASSERT_EQ(two.records.size(), 1u) << "the 20 m entry is in no EDI file";
    // The ADIF holds the whole session, including the 20 m entry that no EDI file takes.
    EXPECT_EQ(logbook::parse_adif(read_text(out / "IARU-R1-VHF-Q1KMN-20250215.adi")).size(), 3u);

    // Only 2 m (and the stray 20 m entry): one file named .edi.
    app->log.erase(app->log.begin() + 1);
    // With a single VHF band left, the proposed name carries no band number.
    EXPECT_EQ(save(1, "vhf.edi"), "IARU-R1-VHF-Q1KMN-20250215.edi");
    EXPECT_EQ(toast(), "2 QSO salvati in vhf.edi");
    // No QSO on 6 m or 2 m: no EDI file and no dialog.
    app->log.erase(app->log.begin());
    app->save_contest(1);
    // Only the 20 m entry remains. The save ends inside the call, before a job exists, so it is
    // made directly and not through the helper, which expects a dialog.
    EXPECT_FALSE(app->file_job);
    EXPECT_EQ(toast(), "Nessun QSO su 6 m o 2 m: nessun file EDI");
    EXPECT_EQ(app->current_toast->color, AMBER());
}

TEST_F(Save, NoSessionNoDialog) {
    // An empty log has no session to pick, so this too ends with a toast before any dialog.
    app->save_contest(0);
    EXPECT_FALSE(app->file_job);
    EXPECT_EQ(toast(), "Nessun QSO di contest nel registro");
}

TEST_F(Save, AWriteErrorIsTheSavesError) {
    app->log = {entry("QJ5VN", "JO40", "20 m", 14.0755, T0, "WW-DIGI", "JN35", "JO40")};
    // The dialog succeeds and the writing fails, as the folder does not exist. The error comes
    // back through the finished job and is shown as a red toast.
    save(0, "no-such-folder/x.cbr");
    EXPECT_TRUE(toast().starts_with("Impossibile salvare: ")) << toast();
    EXPECT_EQ(app->current_toast->color, RED());
}

}  // namespace
}  // namespace kyb_wom::app
