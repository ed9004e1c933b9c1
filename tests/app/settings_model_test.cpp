// The settings model on the real application state: settings.ini applied at start, the 96 pairs written back,
// the autosave of the frame loop and the station log file.
#include <gtest/gtest.h>

#include "app/kyb_app.hpp"
#include "logbook/log_file.hpp"
#include "platform/clock.hpp"
#include "settings/settings.hpp"
#include "support/headless.hpp"
#include "support/temp_home.hpp"

namespace kyb_wom::app {
namespace {

using testing::read_text;
using testing::write_text;

constexpr double START = 1'800'000'007.5;

struct SettingsModel : ::testing::Test {
    testing::TempHome home;
    platform::ScopedTestClock clock{START};
    testing::Headless gui;
    testing::FakeFrame frame;

    // A start of the program: the state applies settings.ini and reads the station log.
    std::unique_ptr<KybApp> start() { return KybApp::create(std::nullopt, [](int) {}); }
    std::filesystem::path ini() const { return home.base() / "settings.ini"; }
    void TearDown() override { LIGHT = false; }
};

TEST_F(SettingsModel, NoFileGivesEveryDefaultInFileOrder) {
    auto app = start();
    auto values = app->settings_values();
    ASSERT_EQ(values.size(), settings::KEYS.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(values[i].first, settings::KEYS[i].key);
        if (values[i].first != "audio_source") {
            EXPECT_EQ(values[i].second, settings::KEYS[i].fallback) << values[i].first;
        }
    }
    EXPECT_TRUE(app->udp_config.enabled);  // a file without settings_ver has the UDP link on
    EXPECT_FALSE(app->cat_config.cat_enabled);
}

TEST_F(SettingsModel, ValuesAreAppliedByTheirRules) {
    write_text(ini(),
               "my_call = Q9XYZ\nmode=FT2\nband=+3\nrx_freq=1500.7\ntx_freq=5000\npalette=Grigio\ntheme=light\n"
               "tx_power_w=-5\ndecode_depth=300\nfox_streams=9\nprompt_log=TRUE\nremote_port=0\nvban_port=0\n"
               "udp_port=0\ncontest=EU-VHF\ncontest_kind=ROUNDUP\ncontest_serial=0\nfh_mode=hound\n"
               "tx_watchdog_min=250\nsettings_ver=1\nudp_enabled=false\ncat_launch=false\ncloudlog_key=PLAIN\n"
               "unknown_key=1\n");
    auto app = start();
    EXPECT_EQ(app->my_call, "Q9XYZ");
    EXPECT_EQ(app->mode, 2);
    EXPECT_EQ(app->band, 3u);
    EXPECT_FLOAT_EQ(app->rx_freq, 1500.7f);
    EXPECT_FLOAT_EQ(app->tx_freq, 2950.0f);
    EXPECT_EQ(app->palette, 3);
    EXPECT_TRUE(app->theme);
    EXPECT_EQ(app->tx_power_w, 0u);
    EXPECT_EQ(app->decode_depth, 3);
    EXPECT_EQ(app->fox_streams, 5u);
    EXPECT_FALSE(app->prompt_log);
    EXPECT_EQ(app->remote_port, 8073);
    EXPECT_EQ(app->vban_port, 6980);
    EXPECT_EQ(app->udp_config.port, 0);
    EXPECT_EQ(contest::from_byte(app->contest), contest::Contest::EU_VHF);
    EXPECT_EQ(app->sim.contest, contest::Contest::EU_VHF);
    EXPECT_EQ(app->contest_config.kind, contest::Contest::ROUNDUP);
    EXPECT_EQ(app->contest_config.serial, 1u);
    EXPECT_EQ(app->fh_mode, 2);
    EXPECT_EQ(app->tx_watchdog_min, 99u);
    EXPECT_TRUE(app->udp_config.enabled);  // settings_ver 1: switched on once
    EXPECT_EQ(app->cat_config.cat_backend, cat::Backend::HamlibNet);
    EXPECT_EQ(app->cloudlog_config.key, "PLAIN");

    settings::save(app->settings_values());
    std::string text = read_text(ini());
    EXPECT_NE(text.find("\nrx_freq=1500\n"), std::string::npos);
    EXPECT_NE(text.find("\nsettings_ver=2\nudp_enabled=true\n"), std::string::npos);
    EXPECT_NE(text.find("\ncat_backend=hamlib_net\n"), std::string::npos);
    EXPECT_EQ(text.find("cat_launch"), std::string::npos);
    EXPECT_EQ(text.find("unknown_key"), std::string::npos);
    EXPECT_EQ(text.find("PLAIN"), std::string::npos);
    EXPECT_EQ(settings::parse(text).size(), 96u);
}

TEST_F(SettingsModel, UdpLinkOffFromAVersion2File) {
    write_text(ini(), "settings_ver=2\nudp_enabled=false\n");
    auto app = start();
    EXPECT_FALSE(app->udp_config.enabled);
}

// The saved decoder folder is searched first, before the usual install folders.
TEST_F(SettingsModel, DecoderIsSearchedWithTheSavedPath) {
    const auto dir = home.root() / "altrove";
    write_text(dir / "jt9", "#!/bin/sh\n");
    write_text(ini(), "jt9_path=" + dir.string() + "\n");
    auto app = start();
    EXPECT_EQ(app->jt9_found, (dir / "jt9").string());
}

// A setting applied after the snapshot of the start (here the Fox streams) differs from its default, so the
// first frame rewrites the file whole: completed with every key, unknown and legacy keys gone.
TEST_F(SettingsModel, FirstFrameCompletesAnOlderFile) {
    write_text(ini(), "settings_ver=2\nfox_streams=4\ncat_ptt=true\nold_key=1\n");
    auto app = start();
    gui.frame(*app, frame);
    const auto written = settings::parse(read_text(ini()));
    EXPECT_EQ(written.size(), settings::KEYS.size());
    EXPECT_EQ(written.at("fox_streams"), "4");
    EXPECT_EQ(written.at("cat_ptt_method"), "cat");
    EXPECT_FALSE(written.contains("cat_ptt"));
    EXPECT_FALSE(written.contains("old_key"));
}

TEST_F(SettingsModel, CaptureDeviceThatCannotOpenKeepsItsName) {
    write_text(ini(), "audio_device=Scheda che non esiste\n");
    auto app = start();  // the default input may capture meanwhile, where there is one
    auto values = app->settings_values();
    EXPECT_EQ(values[8], (std::pair<std::string, std::string>{"audio_device", "Scheda che non esiste"}));
}

// Change a value, let the frame loop run past its 2 s check, start again: the value is applied.
TEST_F(SettingsModel, AutosaveWritesWithinTwoSecondsOnlyOnChangeAndTheNextStartAppliesIt) {
    {
        auto app = start();
        // The first check writes the file only when something applied at start differs from the
        // snapshot (e.g. a sound card that opened); either way the later checks start from here.
        gui.frame(*app, frame);
        std::filesystem::remove(ini());
        clock.advance(2.5);
        gui.frame(*app, frame);
        EXPECT_FALSE(std::filesystem::exists(ini())) << "nothing changed, nothing written";
        app->my_call = "Q7NEW";
        clock.advance(0.5);
        gui.frame(*app, frame);
        EXPECT_FALSE(std::filesystem::exists(ini())) << "checked at most every 2 s";
        clock.advance(2.0);
        gui.frame(*app, frame);
        ASSERT_TRUE(std::filesystem::exists(ini()));
    }
    auto again = start();
    EXPECT_EQ(again->my_call, "Q7NEW");
}

TEST_F(SettingsModel, ScreenshotModeNeverWrites) {
    auto app = KybApp::create(home.root() / "shot.png", [](int) {});
    gui.frame(*app, frame);
    clock.advance(3.0);
    app->my_call = "Q7NEW";
    gui.frame(*app, frame);
    EXPECT_FALSE(std::filesystem::exists(ini()));
    EXPECT_TRUE(app->save_log());
    EXPECT_FALSE(std::filesystem::exists(*logbook::path()));
}

TEST_F(SettingsModel, LoggedEntriesSurviveARestartByteForByte) {
    std::string first;
    {
        auto app = start();
        LogEntry e;
        e.call = "QJ5VN";
        e.mode = "FT4";
        e.band = "20 m";
        e.freq_mhz = 14.0815;
        e.time_on = 1741774350;
        e.time_off = 1741774395;
        e.name = "Zoë";
        e.uploaded = true;
        app->log.push_back(e);
        ASSERT_TRUE(app->save_log());
        ASSERT_TRUE(app->wait_log_saved(std::chrono::seconds(10)));
        EXPECT_FALSE(app->log_save_error);
        first = read_text(*logbook::path());
        EXPECT_NE(first.find(app->adif_record(e) + "\n"), std::string::npos);
    }
    auto again = start();
    ASSERT_EQ(again->log.size(), 1u);
    EXPECT_EQ(again->log[0].name, "Zoë");
    ASSERT_TRUE(again->save_log());
    ASSERT_TRUE(again->wait_log_saved(std::chrono::seconds(10)));
    EXPECT_EQ(read_text(*logbook::path()), first);
}

TEST_F(SettingsModel, UnreadableLogIsKeptAndAnnounced) {
    std::filesystem::create_directories(*logbook::path());  // exists, cannot be read as a file
    auto app = start();
    EXPECT_EQ(*logbook::save_path(), home.base() / "kyb-wom-log-recovered.adi");
    // The warning outlasts the notices of the rest of the start, such as the capture device's.
    ASSERT_TRUE(app->current_toast);
    EXPECT_NE(app->current_toast->text.find("kyb-wom-log-recovered.adi"), std::string::npos)
        << app->current_toast->text;
    EXPECT_EQ(app->current_toast->color, RED());
    LogEntry e;
    e.call = "Q2AB";
    app->log.push_back(e);
    ASSERT_TRUE(app->save_log());
    ASSERT_TRUE(app->wait_log_saved(std::chrono::seconds(10)));
    EXPECT_TRUE(std::filesystem::is_directory(*logbook::path()));
    EXPECT_TRUE(std::filesystem::exists(home.base() / "kyb-wom-log-recovered.adi"));
}

}  // namespace
}  // namespace kyb_wom::app
