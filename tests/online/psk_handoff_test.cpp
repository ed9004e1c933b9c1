// The reporter follows the settings, and decode intake hands it the spots of real receive audio.

#include <gtest/gtest.h>

#include "app/engine_support.hpp"
#include "platform/udp_socket.hpp"
#include "support/ipfix_reader.hpp"

namespace kyb_wom::app {
namespace {

// Stands in for the collector on a loopback socket. Port 0 lets the system pick a free port, which
// SetUp reads back into the settings. A test then draws a frame so that the reporter is made,
// feeds it through add_decodes, and reads the datagrams with drop_and_collect.
struct PskHandoff : EngineTest {
    platform::UdpSocket collector = platform::UdpSocket::bind("127.0.0.1", 0).value();

    // The base SetUp goes first because app is used right after it. The settings must be in place
    // before the first frame, which builds the reporter from them.
    void SetUp() override {
        EngineTest::SetUp();
        app->psk_collector = {"127.0.0.1", collector.local_port()};
        app->psk_enabled = true;
        app->audio_source = 1;
    }
    // What the reporter sends when it is dropped.
    std::vector<testing::IpfixDatagram> drop_and_collect() {
        // The reset must come before the reading: spots still waiting go out only when the
        // reporter is dropped.
        app->reporter.reset();
        std::vector<testing::IpfixDatagram> got;
        // The first datagram gets two seconds, later ones 200 ms each. A test that expects nothing
        // therefore takes the full two seconds.
        EXPECT_TRUE(collector.set_recv_timeout(std::chrono::milliseconds(2000)).ok());
        for (;;) {
            // Larger than any UDP payload, so no datagram is cut short.
            std::vector<std::byte> buf(65536);
            auto r = collector.receive(buf);
            // Both a socket error and a timeout with nothing received end the collection.
            if (!r || !*r) break;
            std::vector<std::uint8_t> bytes;
            for (std::size_t i = 0; i < (*r)->size; ++i) bytes.push_back(static_cast<std::uint8_t>(buf[i]));
            got.push_back(testing::read_ipfix(bytes));
            EXPECT_TRUE(collector.set_recv_timeout(std::chrono::milliseconds(200)).ok());
        }
        return got;
    }
    // Only text, audio frequency and the own flag vary; the SNR of -12 and the slot are what the
    // spots are checked against.
    sim::Decode decode(std::string text, float freq, bool own = false) {
        return {"080000", std::move(text), START_SLOT, -12, 0.2f, freq, own};
    }
};

TEST_F(PskHandoff, EligibleDecodesBecomeSpotsWithTheirLocators) {
    // Blanks and lower case are put in on purpose: the key below holds the trimmed, upper-cased
    // call, while the antenna is trimmed but keeps its case.
    app->my_call = " q1kmn ";
    app->psk_antenna = " Dipolo ";
    gui.frame(*app, frame);
    ASSERT_TRUE(app->reporter);
    EXPECT_EQ(app->psk_key, "Q1KMN|JN35|Dipolo");
    // Only the first two may become spots. The others are a call in angle brackets, an own
    // transmission, free text and a call with a dot in it.
    app->add_decodes(
        {decode("CQ QH2EV JO62", 1234.4f), decode("Q4NHJ QX7TR JN45", 1500.0f), decode("Q1KMN <QV6KWRM> RR73", 1600.0f),
         decode("CQ QQ9OWN JO62", 1700.0f, true), decode("TNX FER QSO 73", 1800.0f), decode("CQ Q1.AB JO62", 1900.0f)},
        START_SLOT, false);
    EXPECT_EQ(app->spot_grids["QX7TR"], "JN45");
    // The antenna changes while spots are waiting. They must survive that and leave in a single
    // datagram that already names the new antenna.
    app->psk_antenna = "verticale";
    gui.frame(*app, frame);
    EXPECT_EQ(app->psk_key, "Q1KMN|JN35|verticale");
    const auto got = drop_and_collect();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].receiver, (std::vector<std::string>{"Q1KMN", "JN35", "KYB-WOM 1.0.19", "verticale"}));
    ASSERT_EQ(got[0].spots.size(), 2u);
    EXPECT_EQ(got[0].spots[0].call, "QH2EV");
    // The audio offset is added to the dial frequency: 14074000 + 1234.4 gives 14075234 in whole
    // Hz.
    EXPECT_EQ(got[0].spots[0].freq_hz, 14075234u);
    EXPECT_EQ(got[0].spots[0].grid, "JO62");
    EXPECT_EQ(got[0].spots[0].snr, -12);
    EXPECT_EQ(got[0].spots[0].mode, "FT8");
    // A slot lasts 15 seconds, so the slot number times 15 is the spot's time in seconds.
    EXPECT_EQ(got[0].spots[0].time, static_cast<std::uint32_t>(START_SLOT * 15));
    EXPECT_EQ(got[0].spots[1].call, "QX7TR");
    EXPECT_EQ(got[0].spots[1].grid, "JN45");
}

TEST_F(PskHandoff, TheSimulatedBandAndTheReplaySendNoSpots) {
    gui.frame(*app, frame);
    // Each condition is tried alone: first the flag with the real audio source, then source 0
    // without the flag.
    app->add_decodes({decode("CQ QH2EV JO62", 1234.4f)}, START_SLOT, true);
    app->audio_source = 0;
    app->add_decodes({decode("CQ Q4NHJ JO62", 1234.4f)}, START_SLOT, false);
    EXPECT_TRUE(drop_and_collect().empty());
}

TEST_F(PskHandoff, TheReporterFollowsTheSetting) {
    gui.frame(*app, frame);
    ASSERT_TRUE(app->reporter);
    ASSERT_TRUE(app->psk_status);
    EXPECT_EQ(app->psk_status->sent, 0u);
    app->psk_enabled = false;
    // The change takes effect with the next frame, which drops the reporter and its status
    // together.
    gui.frame(*app, frame);
    EXPECT_FALSE(app->reporter);
    EXPECT_FALSE(app->psk_status);
}

TEST(PskHandoffScreenshot, NoReporterInScreenshotMode) {
    testing::TempHome home;
    platform::ScopedTestClock clock{ENGINE_START};
    testing::Headless gui;
    testing::FakeFrame frame;
    // The picture path given to create is what selects screenshot mode, so this test builds its
    // own app instead of using the fixture.
    auto app = KybApp::create(home.root() / "shot.png", [](int) {});
    // Everything else a reporter needs is set, so only the mode can keep it away.
    app->psk_enabled = true;
    app->psk_collector = {"127.0.0.1", 9};
    gui.frame(*app, frame);
    EXPECT_FALSE(app->reporter);
}

}  // namespace
}  // namespace kyb_wom::app
