// Start-up of the running station: screenshot mode on defaults without reading files, the demonstration band
// replayed into the lists, the station log read back, the demonstration contest, and the replay itself.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "engine_support.hpp"
#include "logbook/log_file.hpp"

namespace kyb_wom::app {
namespace {

// Pins what KybApp::create builds from three inputs: the saved files, the KYB_ environment
// variables, and whether a screenshot path is given. Files and variables must be in place before
// make() runs, because the tests look at the finished state without driving a frame. The clock
// inherited from EngineTest stands at 08:00:10 UTC, so slots, replayed periods and log times can
// be compared with exact values. In screenshot mode the station keeps its defaults, which lets the
// demonstration variables give the same lists on each run.
struct Startup : EngineTest {
    // Skipping the base SetUp leaves the inherited app pointer null, so the tests here work on
    // their own local app.
    void SetUp() override {}  // each test builds its own state, with its own variables
    // Environment variables belong to the whole process, so one left set would change the start-up
    // of the tests that follow. A variable newly used in a test has to be added to this list.
    void TearDown() override {
        for (const char* v : {"KYB_DEMO_BAND", "KYB_DEMO_TX", "KYB_DEMO_CONTEST", "KYB_DEMO_LOG", "KYB_SHOW_CLOCK",
                              "KYB_SHOW_ABOUT", "KYB_SHOW_LOG", "KYB_DEMO_CAT", "KYB_JT_ERR", "KYB_SETTINGS_TAB"})
            ::unsetenv(v);
        EngineTest::TearDown();
    }
    // The presence of a path, not its content, selects screenshot mode; nullopt gives an ordinary
    // start that reads the files in the temporary home.
    std::unique_ptr<KybApp> make(bool shot) {
        return KybApp::create(shot ? std::optional<std::filesystem::path>(home.root() / "shot.png") : std::nullopt,
                              [](int) {});
    }
    // The call Q7SVD and mode FT4 differ from the defaults Q1KMN and FT8, so a test can tell
    // whether the files were read.
    void write_settings_and_log() {
        testing::write_text(home.base() / "settings.ini", "settings_ver=2\nmy_call=Q7SVD\nmode=FT4\n");
        testing::write_text(home.base() / "kyb-wom-log.adi",
                            std::string(logbook::HEADER) +
                                "<CALL:5>QH2EV <QSO_DATE:8>20270115 <TIME_ON:6>075500 <TIME_OFF:6>075600 "
                                "<BAND:3>20M <MODE:3>FT8 <EOR>\n");
    }
};

// The files are written first on purpose: the defaults must win although readable settings and a
// log lie in the home.
TEST_F(Startup, ScreenshotModeRunsOnDefaultsAndReadsNoFile) {
    write_settings_and_log();
    auto app = make(true);
    EXPECT_EQ(app->my_call, "Q1KMN");
    EXPECT_EQ(app->my_grid, "JN35");
    EXPECT_EQ(app->band, 5u);
    EXPECT_EQ(app->mode, FT8);
    EXPECT_TRUE(app->log.empty());
    EXPECT_FALSE(app->udp);
    EXPECT_FALSE(app->remote);
    EXPECT_FALSE(app->cat);
    EXPECT_EQ(app->slot, START_SLOT);
    EXPECT_EQ(app->tx_msgs[5], "CQ Q1KMN JN35");
}

TEST_F(Startup, TheSavedSettingsAndTheStationLogAreReadBack) {
    write_settings_and_log();
    auto app = make(false);
    EXPECT_EQ(app->my_call, "Q7SVD");
    EXPECT_EQ(app->mode, FT4);
    // FT4 periods last 7.5 s, so 1 800 000 010 / 7.5 = 240 000 001.33 and the cast cuts it to 240
    // 000 001, about twice the FT8 slot number.
    EXPECT_EQ(app->slot, static_cast<std::uint64_t>(ENGINE_START / 7.5));
    ASSERT_EQ(app->log.size(), 1u);
    EXPECT_EQ(app->log[0].call, "QH2EV");
    EXPECT_EQ(app->log[0].band, "20 m");
    // The settings file names no locator, so JN35 is still the default one beside the restored
    // call.
    EXPECT_EQ(app->tx_msgs[5], "CQ Q7SVD JN35");
    EXPECT_EQ(app->worked_status("QH2EV"), 2) << "the worked-before index holds the log read back";
}

TEST_F(Startup, AContestRestoredFromTheSettingsKnowsTheQsosOfItsSession) {
    testing::write_text(home.base() / "settings.ini", "settings_ver=2\nmy_call=Q7SVD\ncontest=WW-DIGI\n");
    // The record carries the same contest name as the settings, and its exchange in SRX_STRING.
    // That lets start-up count it in the restored session, giving one QSO in the score.
    testing::write_text(home.base() / "kyb-wom-log.adi",
                        std::string(logbook::HEADER) +
                            "<CALL:5>QH2EV <GRIDSQUARE:4>JO40 <QSO_DATE:8>20270115 <TIME_ON:6>075500 "
                            "<TIME_OFF:6>075600 <BAND:3>20m <MODE:3>FT8 <APP_KYBWOM_CONTEST:7>WW-DIGI "
                            "<SRX_STRING:4>JO40 <EOR>\n");
    auto app = make(false);
    ASSERT_EQ(app->contest, contest::to_byte(contest::Contest::WW_DIGI));
    EXPECT_EQ(app->worked_status("QH2EV"), 2) << "a dupe of the running session";
    EXPECT_EQ(app->contest_state.score.qsos, 1u);
}

TEST_F(Startup, DemoBandFillsTheListsWithTheLast36Seconds) {
    ::setenv("KYB_DEMO_BAND", "1", 1);
    auto app = make(true);
    EXPECT_EQ(app->audio_source, 0);
    EXPECT_EQ(app->slot, START_SLOT);
    EXPECT_EQ(app->sim_time, ENGINE_START);
    EXPECT_EQ(app->sim.period, static_cast<std::int64_t>(START_SLOT));
    std::vector<std::string> seps;
    std::size_t decodes = 0;
    for (const ActRow& r : app->activity) {
        if (auto s = r.separator()) seps.push_back(*s);
        if (r.decode()) ++decodes;
    }
    // 36 s before 08:00:10 reach back into the period of 07:59:30.
    EXPECT_EQ(seps, (std::vector<std::string>{"07:59:30  ·  20 m  ·  FT8", "07:59:45  ·  20 m  ·  FT8"}));
    EXPECT_GT(decodes, 5u);
    // Without KYB_DEMO_TX the replay is reception only, and the calls it decodes must not queue
    // lookups either.
    EXPECT_TRUE(app->tx_history.empty());
    // The waterfall holds the 36 s of audio: one row per 0.1 s.
    EXPECT_GE(app->waterfall.rows.size(), 355u);
    // 36 s at ten rows a second make 360 rows; the bounds leave room for a few rows lost or gained
    // at the edges.
    EXPECT_LE(app->waterfall.rows.size(), 361u);
    EXPECT_TRUE(app->lookup_queue.empty());
}

TEST_F(Startup, DemoTransmissionTakesTheLastReplayedPeriod) {
    ::setenv("KYB_DEMO_BAND", "1", 1);
    ::setenv("KYB_DEMO_TX", "1", 1);
    auto app = make(true);
    ASSERT_EQ(app->tx_history.size(), 1u);
    // 1 799 999 985 is 15 s before 08:00:00, the start of the 07:59:45 period. That is why the
    // separator of this period is missing from the list below.
    EXPECT_EQ(app->tx_history[0], (std::pair<double, std::string>{1'799'999'985.0, "TX  CQ Q1KMN JN35"}));
    std::vector<std::string> seps;
    for (const ActRow& r : app->activity)
        if (auto s = r.separator()) seps.push_back(*s);
    EXPECT_EQ(seps, (std::vector<std::string>{"07:59:30  ·  20 m  ·  FT8"})) << "no decodes in the own period";
    // A NaN in the first bin marks a row where reception was paused. NaN compares unequal even to
    // itself, so the count needs isnan.
    const auto paused = std::count_if(app->waterfall.rows.begin(), app->waterfall.rows.end(),
                                      [](const dsp::Row& r) { return std::isnan(r.bins[0]); });
    EXPECT_EQ(paused, 2);
}

TEST_F(Startup, EuVhfDemoContestLogsSevenQsosWithSerialsAndSixCharacterLocators) {
    ::setenv("KYB_DEMO_CONTEST", "EU-VHF", 1);
    ::setenv("KYB_DEMO_LOG", "1", 1);
    auto app = make(true);
    EXPECT_EQ(app->band, 11u);
    EXPECT_EQ(app->my_grid, "JN35AB");
    EXPECT_EQ(app->contest, contest::Contest::EU_VHF);
    EXPECT_EQ(app->left_tab, LeftTab::Log);
    ASSERT_EQ(app->log.size(), 7u);
    EXPECT_EQ(app->log[0].exch_rcvd, "0010 EM79MM");
    EXPECT_EQ(app->log[1].exch_rcvd, "0011 JO40QC");
    EXPECT_EQ(app->log[6].exch_rcvd, "0016 EM79MM");
    EXPECT_EQ(app->log[2].mode, "FT4");
    // The first contact ends 3000 s before the clock and the last one 1800 s later, which fits six
    // steps of 300 s. The start checked on the next line lies 60 s before that last end.
    EXPECT_EQ(app->log[0].time_off, ENGINE_START - 3000.0);
    EXPECT_EQ(app->log[6].time_on, ENGINE_START - 3000.0 + 1800.0 - 60.0);
    EXPECT_EQ(app->log[0].band, "2 m");
    // Filling the log must leave no trace in the operating state: no call still entered and no
    // message on screen.
    EXPECT_TRUE(app->dx_call.empty());
    EXPECT_FALSE(app->current_toast);
}

// Contest and band demonstration are set up in the same start. A band replayed twice without
// clearing would show as a second transmission, repeated separators, surplus labels or too many
// waterfall rows, so each of these is checked.
TEST_F(Startup, DemoContestOnTheDemoBandReplaysTheBandOnceIntoEmptyViews) {
    ::setenv("KYB_DEMO_BAND", "1", 1);
    ::setenv("KYB_DEMO_TX", "1", 1);
    ::setenv("KYB_DEMO_CONTEST", "WW-DIGI", 1);
    auto app = make(true);
    EXPECT_EQ(app->tx_history.size(), 1u);
    std::vector<std::string> seps;
    for (const ActRow& r : app->activity)
        if (auto s = r.separator()) seps.push_back(*s);
    EXPECT_EQ(seps, (std::vector<std::string>{"07:59:30  ·  20 m  ·  FT8"}));
    // Each activity row is either a separator or a decode, so the difference is the number of
    // decodes.
    const auto decodes = app->activity.size() - seps.size();
    EXPECT_EQ(app->tags.size(), decodes) << "one waterfall label for each replayed decode";
    ASSERT_FALSE(app->waterfall.rows.empty());
    EXPECT_LE(app->waterfall.rows.size(), 361u);
    for (std::size_t i = 1; i < app->waterfall.rows.size(); ++i)
        ASSERT_LE(app->waterfall.rows[i].time, app->waterfall.rows[i - 1].time) << "newest first, row " << i;
}

TEST_F(Startup, DemoLogWithoutAContestAndAnUnknownContestDoNothing) {
    ::setenv("KYB_DEMO_LOG", "1", 1);
    auto plain = make(true);
    // KYB_DEMO_LOG alone does not even switch the left tab; it takes effect only together with a
    // known contest.
    EXPECT_EQ(plain->left_tab, LeftTab::BandActivity);
    ::setenv("KYB_DEMO_CONTEST", "ww-digi", 1);
    // Contest names are matched with their case: "ww-digi" is not "WW-DIGI" and leaves the station
    // without a contest.
    auto unknown = make(true);
    EXPECT_EQ(unknown->contest, NO_CONTEST);
    EXPECT_EQ(unknown->left_tab, LeftTab::BandActivity);
    EXPECT_TRUE(unknown->log.empty());
}

TEST_F(Startup, WindowVariablesOpenTheirWindows) {
    ::setenv("KYB_SHOW_CLOCK", "1", 1);
    ::setenv("KYB_SHOW_ABOUT", "1", 1);
    ::setenv("KYB_SHOW_LOG", "1", 1);
    ::setenv("KYB_DEMO_CAT", "flrig", 1);
    ::setenv("KYB_JT_ERR", "boh", 1);
    auto app = make(true);
    EXPECT_TRUE(app->show_clock);
    EXPECT_EQ(app->clock_manual, 1.5f);
    EXPECT_TRUE(app->show_about);
    ASSERT_TRUE(app->log_draft);
    EXPECT_EQ(app->log_draft->call, "QF2RTW");
    EXPECT_EQ(app->log_draft->rst_rcvd, "-08");
    EXPECT_EQ(app->cat_config.cat_backend, cat::Backend::Flrig);
    EXPECT_EQ(app->cat_config.cat_split, cat::Split::Fake);
    EXPECT_EQ(app->cat_config.cat_ptt_method, cat::PttMethod::Dtr);
    // The radio settings are filled in for display only; control stays off, so no connection is
    // attempted.
    EXPECT_FALSE(app->cat_config.cat_enabled);
    // The toast pointer is tested first, since having no toast at all is also a pass.
    EXPECT_FALSE(app->current_toast && app->current_toast->text.starts_with("JTAlert")) << "not in screenshot mode";
}

TEST_F(Startup, AnEmptyValueCountsAsSetAndOneThatIsNoUnicodeAsUnset) {
    ::setenv("KYB_SHOW_ABOUT", "", 1);
    ::setenv("KYB_SETTINGS_TAB", "", 1);
    ::setenv("KYB_SHOW_CLOCK", "\xff\xfe", 1);
    // The bytes FF FE are not valid UTF-8, so KYB_SHOW_CLOCK counts as unset, while the two empty
    // values still open their windows.
    auto app = make(true);
    EXPECT_TRUE(app->show_about);
    EXPECT_TRUE(app->show_settings);
    EXPECT_EQ(app->settings_tab, 0u);
    EXPECT_FALSE(app->show_clock);
    EXPECT_EQ(app->clock_manual, 0.0f);
}

TEST_F(Startup, SettingsTabVariableOpensTheSettingsOnItsTab) {
    struct Case {
        const char* value;
        std::uint8_t tab;
    } cases[] = {{"radio", 2}, {"contest", 6}, {"Audio", 0}, {"x", 0}};
    // The variable is read at creation, so each value needs a new app. An unknown name such as "x"
    // still opens the settings, on tab 0.
    for (const Case& c : cases) {
        ::setenv("KYB_SETTINGS_TAB", c.value, 1);
        auto app = make(true);
        EXPECT_TRUE(app->show_settings) << c.value;
        EXPECT_EQ(app->settings_tab, c.tab) << c.value;
    }
}

TEST_F(Startup, GenerateRangeFeedsQuarterSecondBlocks) {
    auto app = make(true);
    // A fresh waterfall makes the row counts below start from zero.
    app->waterfall = dsp::Waterfall::create();
    app->generate_range(100.0, 100.0);
    EXPECT_TRUE(app->waterfall.rows.empty());
    app->generate_range(100.0, 101.0);
    // One second gives ten rows of 0.1 s. A block of 0.25 s covers 2.5 rows, so the remainder has
    // to carry over between blocks; dropping it would give only 8.
    EXPECT_EQ(app->waterfall.rows.size(), 10u);
    // The newest row is at the front and bears the time of the last sample, 100 s + 11999/12000 s,
    // not the end of the range.
    EXPECT_NEAR(app->waterfall.rows.front().time, 101.0 - 1.0 / 12000, 1e-6);
}

}  // namespace
}  // namespace kyb_wom::app
