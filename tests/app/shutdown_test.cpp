// Closing the station: settings kept outside screenshot mode, a QSO waiting for confirmation logged, the
// sound devices released.
#include <gtest/gtest.h>

#include <chrono>

#include "app/kyb_app.hpp"
#include "platform/clock.hpp"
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

TEST_F(Shutdown, ScreenshotModeWritesNoSettings) {
    auto app = KybApp::create(std::filesystem::path(home.root() / "shot.png"), [](int) {});
    app->my_call = "Q9XYZ";
    app->on_exit();
    EXPECT_FALSE(std::filesystem::exists(ini()));
}

}  // namespace
}  // namespace kyb_wom::app
