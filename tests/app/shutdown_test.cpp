// Closing the station: settings kept outside screenshot mode, a QSO waiting for confirmation logged, the
// sound devices released.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/kyb_app.hpp"
#include "platform/clock.hpp"
#include "platform/termination.hpp"
#include "support/headless.hpp"
#include "support/temp_home.hpp"

namespace kyb_wom::app {
namespace {

constexpr double START = 1'800'000'007.5;

struct Shutdown : ::testing::Test {
    testing::TempHome home;
    platform::ScopedTestClock clock{START};
    testing::Headless gui;
    std::filesystem::path ini() const { return home.base() / "settings.ini"; }
    void TearDown() override { LIGHT = false; }
};

TEST_F(Shutdown, ExitSavesTheSettingsAndLogsTheWaitingQso) {
    auto app = KybApp::create(std::nullopt, [](int) {});
    app->my_call = "Q9XYZ";
    LogEntry waiting;
    waiting.call = "K1ABC";
    waiting.band = "20 m";
    waiting.mode = "FT8";
    waiting.time_on = START - 60;
    waiting.time_off = START;
    app->log_draft = waiting;
    app->on_exit();

    EXPECT_FALSE(app->log_draft.has_value());
    ASSERT_EQ(app->log.size(), 1u);
    EXPECT_EQ(app->log.back().call, "K1ABC");
    EXPECT_FALSE(app->capture.has_value());
    EXPECT_FALSE(app->audio_out.has_value());
    std::string text = testing::read_text(ini());
    EXPECT_NE(text.find("my_call=Q9XYZ\n"), std::string::npos);
}

// Without a UDP link every QSO still waiting for its announcement costs its pause and is dropped, and a running
// PSK Reporter gets its flush wait. Only lower bounds: on a loaded machine the settings write may take long.
TEST_F(Shutdown, PendingAnnouncementsPauseEachAndAreDropped) {
    using std::chrono::milliseconds;
    LogEntry e;
    e.call = "K1ABC";
    e.time_off = START;
    const auto exit_time = [&](bool held_sent, bool reporter) {
        auto app = KybApp::create(std::nullopt, [](int) {});
        app->udp_log_held = HeldLog{e, START, held_sent, START + 1};
        app->udp_log_queue = {e};
        // A reporter with nothing queued sends nothing, wherever it points.
        if (reporter)
            app->reporter.emplace(
                pskreporter::Reporter::start({}, {"127.0.0.1", 9}, pskreporter::SEND_INTERVAL).value());
        const auto t0 = std::chrono::steady_clock::now();
        app->on_exit();
        const auto spent = std::chrono::steady_clock::now() - t0;
        EXPECT_FALSE(app->udp_log_held.has_value());
        EXPECT_TRUE(app->udp_log_queue.empty());
        EXPECT_FALSE(app->reporter.has_value());
        return spent;
    };
    EXPECT_GE(exit_time(true, false), milliseconds(300));
    EXPECT_GE(exit_time(false, true), milliseconds(400 + 2 * 300));
}

// A settings file that cannot be written: one red notice while it goes on, a retry at the next change and
// at exit, and an exit that still fails says so.
TEST_F(Shutdown, AFailedSettingsSaveIsToldOnceAndRetried) {
    auto app = KybApp::create(std::nullopt, [](int) {});
    std::vector<std::string> told;
    app->exit_notice = [&](const std::string& text) { told.push_back(text); };
    double now = START;
    const auto change_and_check = [&](const std::string& call) {
        app->my_call = call;
        now += 3.0;
        app->settings_autosave(now);
    };
    change_and_check("Q9AAA");
    ASSERT_NE(testing::read_text(ini()).find("my_call=Q9AAA\n"), std::string::npos);

    std::filesystem::remove(ini());
    std::filesystem::create_directories(ini() / "blocked");  // a folder where the file should be
    app->current_toast.reset();
    change_and_check("Q9BBB");
    ASSERT_TRUE(app->current_toast);
    EXPECT_EQ(app->current_toast->text,
              "impostazioni non salvate: al posto del file c'è una cartella (" + ini().string() + ")");
    EXPECT_EQ(app->current_toast->color, RED());
    app->current_toast.reset();
    change_and_check("Q9CCC");
    EXPECT_FALSE(app->current_toast) << "the same failure is told once";

    std::filesystem::remove_all(ini());
    change_and_check("Q9DDD");
    EXPECT_NE(testing::read_text(ini()).find("my_call=Q9DDD\n"), std::string::npos);

    std::filesystem::remove(ini());
    std::filesystem::create_directories(ini() / "blocked");
    app->on_exit();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], "impostazioni non salvate: al posto del file c'è una cartella (" + ini().string() + ")");
}

// With VOX a message or the tune tone still playing keys the radio: both stop before the exit's waits.
TEST_F(Shutdown, TransmitAudioIsSilencedBeforeTheWaits) {
    auto state = std::make_shared<audio::OutState>();
    auto slot = std::make_shared<audio::WaveSlot>();
    auto app = KybApp::create(std::nullopt, [](int) {});
    app->audio_out.emplace("prova", 48000, 0.0, state, slot, nullptr);
    app->audio_out->set(true, 1500.0f, 0.5f);
    app->audio_out->play(std::vector<float>(48000, 0.25f), 0.0);
    app->tune = true;
    LogEntry e;
    e.call = "K1ABC";
    app->udp_log_queue = {e, e};  // two pauses of 0.3 s after the radio step
    ASSERT_TRUE(state->tune.load());

    bool tune_during_wait = true, wave_during_wait = true;
    std::thread watcher([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        tune_during_wait = state->tune.load() || state->level.load() > 0.0f;
        std::lock_guard lock(slot->mutex);
        wave_during_wait = slot->wave != nullptr;
    });
    app->on_exit();
    watcher.join();
    EXPECT_FALSE(tune_during_wait);
    EXPECT_FALSE(wave_during_wait);
    EXPECT_FALSE(app->tune);
}

// A termination request (here SIGTERM to this process) closes the window at the end of the next frame, so the
// exit runs as after the operator's click.
TEST_F(Shutdown, ATerminationRequestClosesTheWindow) {
    platform::reset_termination_for_tests();
    platform::install_termination_handler();
    auto app = KybApp::create(std::nullopt, [](int) {});
    testing::FakeFrame frame;
    gui.frame(*app, frame);
    EXPECT_FALSE(frame.closed);
    ::raise(SIGTERM);
    EXPECT_TRUE(platform::termination_requested());
    gui.frame(*app, frame);
    EXPECT_TRUE(frame.closed);
    platform::reset_termination_for_tests();
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::signal(sig, SIG_DFL);
}

// Whatever hangs, the process is gone at the bound: 3 s plus 0.3 s per QSO still to be announced.
TEST(ShutdownBound, EndsAHangingProcessAtTheLimit) {
    EXPECT_EQ(exit_bound(0), std::chrono::milliseconds(3000));
    EXPECT_EQ(exit_bound(3), std::chrono::milliseconds(3900));
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            end_process_after(std::chrono::milliseconds(200));
            std::this_thread::sleep_for(std::chrono::seconds(20));
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "");
}

TEST_F(Shutdown, ScreenshotModeWritesNoSettings) {
    auto app = KybApp::create(std::filesystem::path(home.root() / "shot.png"), [](int) {});
    app->my_call = "Q9XYZ";
    app->on_exit();
    EXPECT_FALSE(std::filesystem::exists(ini()));
}

}  // namespace
}  // namespace kyb_wom::app
