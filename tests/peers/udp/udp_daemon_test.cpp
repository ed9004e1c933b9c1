// WSJT-X's udp_daemon as the companion program: it hears everything the station sends, and the Replay it
// asks for is answered.
#include "support/udp_daemon.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "app/engine_support.hpp"

namespace kyb_wom::app {
namespace {

using std::chrono::milliseconds;

struct UdpDaemonPeer : EngineTest {
    // Real frames: the daemon answers in real time, so the test clock moves with the wall clock.
    void frames_for(double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(milliseconds(30));
            clock.advance(0.03);
            gui.frame(*app, frame);
        }
    }
};

TEST_F(UdpDaemonPeer, HearsTheStationAndHasItsReplayAnswered) {
    testing::UdpDaemon daemon;
    ASSERT_TRUE(daemon.started());
    // Decodes already listed before the link opens are what the daemon's Replay brings back.
    app->activity.push_back(ActRow{sim::Decode{"075945", "CQ QR1PLY JO40", START_SLOT - 1, -12, 0.1f, 900.0f, false}});
    app->udp_config.port = daemon.port();
    app->udp_apply();
    ASSERT_TRUE(app->udp);
    frames_for(1.0);
    ASSERT_TRUE(daemon.wait_for("Discovered WSJT-X instance: WSJT-X - KYB-WOM")) << daemon.transcript();
    EXPECT_TRUE(daemon.wait_for("v2.7.0 (kyb-wom)")) << daemon.transcript();
    EXPECT_TRUE(daemon.wait_for("Dial frequency changed to 14074000")) << daemon.transcript();
    ASSERT_TRUE(daemon.wait_for("Decoded CQ QR1PLY JO40")) << daemon.transcript();
    EXPECT_GE(daemon.count("new: false"), 1u) << daemon.transcript();
    EXPECT_GE(app->udp->stats().received, 2u);  // its Heartbeat and its Replay
    EXPECT_FALSE(app->udp->stats().refused);

    app->add_decodes({sim::Decode{"080000", "CQ QX7TR JO62", START_SLOT, -7, 0.2f, 1200.0f, false}}, START_SLOT, false);
    EXPECT_TRUE(daemon.wait_for("Decoded CQ QX7TR JO62")) << daemon.transcript();
    EXPECT_GE(daemon.count("new: true"), 1u) << daemon.transcript();

    LogEntry e;
    e.call = "QX7TR";
    e.grid = "JO62";
    e.mode = "FT8";
    e.band = "20 m";
    e.freq_mhz = 14.0755;
    e.time_on = ENGINE_START - 60.5;
    e.time_off = ENGINE_START + 0.5;
    e.rst_sent = "-07";
    e.rst_rcvd = "-10";
    app->log_draft.reset();
    app->commit_log(e);
    frames_for(2.5);
    EXPECT_TRUE(daemon.wait_for("Logged QX7TR grid: JO62")) << daemon.transcript();
    EXPECT_TRUE(daemon.wait_for("08:00:10.500 UTC")) << daemon.transcript();  // the half second is kept
    EXPECT_TRUE(daemon.wait_for("ADIF:")) << daemon.transcript();
    EXPECT_TRUE(daemon.wait_for("<call:5>QX7TR") || daemon.wait_for("<CALL:5>QX7TR")) << daemon.transcript();

    app->udp_announce_at_exit([] {});
    EXPECT_TRUE(daemon.wait_for("Removed WSJT-X instance: WSJT-X - KYB-WOM")) << daemon.transcript();
}

// JTAlert is told to listen on the loopback interface; the group's datagrams must leave through it.
TEST_F(UdpDaemonPeer, HearsTheStationOnTheMulticastGroupOverLoopback) {
    testing::UdpDaemon daemon({"-g", "239.255.0.0", "-i", "lo"});
    ASSERT_TRUE(daemon.started());
    app->udp_config.host = "239.255.0.0";
    app->udp_config.port = daemon.port();
    app->udp_apply();
    ASSERT_TRUE(app->udp);
    frames_for(1.0);
    EXPECT_TRUE(daemon.wait_for("Discovered WSJT-X instance: WSJT-X - KYB-WOM")) << daemon.transcript();
    // Its answers come from this machine, so they are obeyed.
    EXPECT_GE(app->udp->stats().received, 1u);
    EXPECT_EQ(app->udp->stats().refused, 0u);
}

}  // namespace
}  // namespace kyb_wom::app
