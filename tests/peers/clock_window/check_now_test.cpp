// "Controlla ora" clicked in the clock window in headless frames, against chronyd on loopback: with the PC
// clock 1.4 s behind, the check's result puts the program's time right and the toast names the PC's error.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "app/clock.hpp"
#include "app/os_texts.hpp"
#include "app/panel_support.hpp"
#include "ntp/ntp.hpp"
#include "peers/clock/chronyd_support.hpp"
#include "platform/clock.hpp"

namespace kyb_wom::app {
namespace {

using testing::real_time;

// Frames 10 ms apart on the wall clock until `done` holds, at most 5 s.
template <typename Done>
bool frames_while_waiting(PanelTest& t, Done done) {
    for (int i = 0; i < 500; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        t.frame_once();
    }
    return done();
}

struct CheckNow : PanelTest {
    void SetUp() override {
        PanelTest::SetUp();
        CLOCK_SHIFT_US = 0;
        app->show_clock = true;
        app->clock_servers.clear();  // the check the first frame starts ends at once
        frame_once();
        frame_once();  // a window that sizes itself is laid out before it is shown
        ASSERT_TRUE(frames_while_waiting(*this, [&] { return app->clock_result && !app->clock_rx; }));
    }
    void TearDown() override {
        CLOCK_SHIFT_US = 0;
        PanelTest::TearDown();
    }
};

TEST_F(CheckNow, AgainstChronydPutsTheProgramsTimeRight) {
    ASSERT_EQ(::geteuid(), 0u) << "chronyd runs only as root";
    testing::Chronyd server;
    ASSERT_TRUE(server.process);
    const ntp::Server chronyd[] = {{"127.0.0.1", server.port}};
    bool listening = false;
    for (int i = 0; i < 50 && !listening; ++i) {
        listening = ntp::measure(chronyd).ok();
        if (!listening) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(listening) << "chronyd does not answer";

    app->clock_servers = {chronyd[0]};
    // From here the PC clock runs 1.4 s behind the real time (the fixture's standing clock is set aside).
    platform::set_clock_for_tests([] { return real_time() - 1.4; });
    click(in_window("Orario e sincronizzazione", {"Controlla ora"}));
    ASSERT_TRUE(app->clock_rx) << "the click starts a check";
    ASSERT_TRUE(frames_while_waiting(*this, [&] { return !app->clock_rx; }));

    ASSERT_TRUE(app->clock_result->second.ok()) << app->clock_result->second.error();
    EXPECT_EQ(app->clock_result->second->server, "127.0.0.1");
    EXPECT_NEAR(app->clock_result->second->offset, 1.4, 0.05);
    EXPECT_NEAR(now_utc(), real_time(), 0.05);
    EXPECT_EQ(app->clock_badge().first, "orario corretto");
    ASSERT_TRUE(app->current_toast);
    EXPECT_EQ(app->current_toast->text,
              "L'orologio del PC è sbagliato di -1.4 s: KYB-WOM lo corregge da solo; per gli altri programmi " +
                  expected::SYNC_OTHERS + " (clic sull'orologio)");
}

}  // namespace
}  // namespace kyb_wom::app
