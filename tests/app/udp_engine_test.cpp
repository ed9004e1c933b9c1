// The UDP link driven by the engine: messages over a real loopback socket to a companion's port, and the
// effect of each request on the station.
#include <gtest/gtest.h>

#include <thread>

#include "app/engine_support.hpp"
#include "support/udp_listener.hpp"

namespace kyb_wom::app {
namespace {

using testing::Datagram;
using testing::UdpListener;

// The companion's socket is a member, so it exists before SetUp asks for its port. The base SetUp
// must run first, since it provides the application whose link is configured here.
struct UdpEngine : EngineTest {
    UdpListener peer;

    void SetUp() override {
        EngineTest::SetUp();
        app->udp_config.port = peer.port();
        app->udp_apply();
        ASSERT_TRUE(app->udp.has_value());
    }
    // Frames until `t`, with what the companion heard and at what time.
    std::vector<std::pair<double, Datagram>> heard_until(double t, double step = 0.05) {
        std::vector<std::pair<double, Datagram>> out;
        while (clock.now() < t) {
            // The last step is shortened so that the clock ends at `t` and not beyond it. Draining
            // after each frame gives every datagram the time of the frame in which it was heard,
            // so times are exact to one step.
            clock.advance(std::min(step, t - clock.now()));
            gui.frame(*app, frame);
            for (auto& d : peer.drain()) out.emplace_back(clock.now(), std::move(d));
        }
        return out;
    }
    // Steps through the Status body up to the partner's call: the two u32 reads pass the 64-bit
    // dial frequency, and the first text is the mode. A missing text gives "?", which no expected
    // call matches.
    static std::string status_dx(const Datagram& d) {
        udp::Reader r(d.bytes, d.header.body);
        r.u32();
        r.u32();
        r.utf8();
        return r.utf8().value_or("?");
    }
    void send(const udp::Msg& m) {
        peer.send_to(app->udp->local_port(), m);
        // Delivery over the socket takes a moment, so frames run until the datagram is counted, 50
        // at most. The wait is for the first one of a test; after that the count is already above
        // zero, and a test sending again has to wait for its own number.
        for (int i = 0; i < 50 && app->udp->stats().received == 0; ++i) gui.frame(*app, frame);
    }
    LogEntry entry(std::string call) {
        LogEntry e;
        e.call = std::move(call);
        e.mode = "FT8";
        e.band = "20 m";
        e.freq_mhz = 14.0755;
        e.time_on = clock.now() - 60;
        e.time_off = clock.now();
        e.rst_sent = "-10";
        return e;
    }
};

TEST_F(UdpEngine, OpensWithAHeartbeatAndSendsAStatusOnTheNextFrame) {
    // This heartbeat comes from udp_apply in SetUp, before any frame has run. The Status needs a
    // frame.
    EXPECT_EQ(UdpListener::types(peer.drain()), std::vector<std::uint32_t>{udp::HEARTBEAT});
    gui.frame(*app, frame);
    EXPECT_EQ(UdpListener::types(peer.drain()), std::vector<std::uint32_t>{udp::STATUS});
    EXPECT_EQ(app->udp->stats().sent, 2u);
    // Nothing changes: no Status until 15 s have passed, then a heartbeat and a Status.
    auto quiet = heard_until(clock.now() + 14.0, 0.5);
    EXPECT_TRUE(quiet.empty());
    auto later = heard_until(clock.now() + 2.0, 0.5);
    ASSERT_EQ(later.size(), 2u);
    EXPECT_EQ(later[0].second.header.type, udp::HEARTBEAT);
    EXPECT_EQ(later[1].second.header.type, udp::STATUS);
}

// A Status naming the logged call goes first; QSO Logged and Logged ADIF follow 0.3 s later when the last
// Status already named it, 1.5 s otherwise; the normal Status returns when the 2.5 s hold is over.
TEST_F(UdpEngine, ALoggedQsoIsAnnouncedStatusFirstThenLoggedThenHeld) {
    for (const auto& [partner_in_status, delay] : {std::pair{false, 1.5}, std::pair{true, 0.3}}) {
        SCOPED_TRACE(partner_in_status);
        app->dx_call = partner_in_status ? "QX7TR" : "QA1AA";
        // These frames let a Status with the current partner go out first. That makes it the last
        // one sent, which is what the choice between 1.5 s and 0.3 s looks at.
        heard_until(clock.now() + 0.2);
        app->commit_log(entry("QX7TR"));
        // Covers the delay, the 2.5 s hold and a little more: 4.3 s in the first round, where the
        // closing Status is due after about 4.0 s. Heartbeats may fall into this window and are
        // left out below.
        auto heard = heard_until(clock.now() + delay + 2.8, 0.1);
        std::vector<std::pair<double, const Datagram*>> seen;
        for (const auto& [t, d] : heard)
            if (d.header.type != udp::HEARTBEAT) seen.emplace_back(t, &d);
        ASSERT_EQ(seen.size(), 4u);
        EXPECT_EQ(seen[0].second->header.type, udp::STATUS);
        EXPECT_EQ(status_dx(*seen[0].second), "QX7TR");
        EXPECT_EQ(seen[1].second->header.type, udp::QSO_LOGGED);
        EXPECT_GE(seen[1].first - seen[0].first, delay - 1e-6);
        // A message leaves in the first frame at or after its due time, so with 0.1 s steps it can
        // be one step late. The closing Status is allowed two steps, as both its ends fall on
        // frames.
        EXPECT_LE(seen[1].first - seen[0].first, delay + 0.11);
        EXPECT_EQ(seen[2].second->header.type, udp::LOGGED_ADIF);
        EXPECT_EQ(seen[2].first, seen[1].first);
        EXPECT_EQ(seen[3].second->header.type, udp::STATUS);
        EXPECT_EQ(status_dx(*seen[3].second), app->dx_call);
        EXPECT_GE(seen[3].first - seen[1].first, 2.5 - 1e-6);
        EXPECT_LE(seen[3].first - seen[1].first, 2.5 + 0.21);
    }
}

// Both calls are committed before a frame runs, so the second has to wait in the queue until the
// first has been announced. 6.5 s leaves time for both.
TEST_F(UdpEngine, TwoQsosOfOneFrameAreAnnouncedOneAfterTheOther) {
    heard_until(clock.now() + 0.2);
    app->commit_log(entry("QX7TR"));
    app->commit_log(entry("QB2BB"));
    std::vector<std::string> order;
    for (const auto& [t, d] : heard_until(clock.now() + 6.5, 0.25)) {
        if (d.header.type == udp::QSO_LOGGED) {
            udp::Reader r(d.bytes, d.header.body);
            // These three reads skip the end time that opens the message: 8 bytes of day number, 4
            // of milliseconds and 1 of time specification. f64 serves merely to pass 8 bytes; its
            // value means nothing here.
            r.f64();
            r.u32();
            r.u8();
            order.push_back(r.utf8().value_or(""));
        }
    }
    EXPECT_EQ(order, (std::vector<std::string>{"QX7TR", "QB2BB"}));
}

TEST_F(UdpEngine, DecodesClearAndReplay) {
    peer.drain();
    sim::Decode own{"080000", "CQ Q1KMN JN35", START_SLOT, 0, 0.0f, 1500.0f, true};
    sim::Decode other{"080000", "CQ QX7TR JO62", START_SLOT, -7, 0.2f, 1200.0f, false};
    // No frame is run before draining, so the decode must be sent from within this call. The
    // station's own transmission is in the same batch and must not reach the companion.
    app->add_decodes({other, own}, START_SLOT, false);
    auto got = peer.drain();
    ASSERT_EQ(UdpListener::types(got), std::vector<std::uint32_t>{udp::DECODE});
    udp::Reader r(got[0].bytes, got[0].header.body);
    // The first field marks a decode as new. It is true here and false in the replay below, which
    // lets a companion tell old rows from live ones.
    EXPECT_EQ(r.boolean(), true);
    EXPECT_EQ(r.u32(), 8u * 3600 * 1000);  // 08:00:00
    EXPECT_EQ(r.i32(), -7);

    app->change_band_or_mode(4, app->mode);
    EXPECT_EQ(UdpListener::types(peer.drain()), std::vector<std::uint32_t>{udp::CLEAR});

    // 250 decode rows, every fifth the station's own: the newest 100 are replayed without the own ones.
    app->activity.clear();
    for (std::uint64_t i = 0; i < 250; ++i) {
        // Separators stand between the decodes to show that they do not use up places among the
        // newest 100.
        app->activity.push_back(ActRow{"sep"});
        app->activity.push_back(
            ActRow{sim::Decode{"080000", "CQ QX7TR JO62", START_SLOT + i, 0, 0.0f, static_cast<float>(i), i % 5 == 0}});
    }
    app->udp_request(udp::Replay{});
    auto replay = peer.drain();
    // Rows 150 to 249 contain 20 multiples of five, the own ones, so 100 − 20 leaves 80. The own
    // rows are taken out after the 100 are chosen, not made up for with older ones.
    ASSERT_EQ(replay.size(), 80u);
    udp::Reader first(replay[0].bytes, replay[0].header.body);
    EXPECT_EQ(first.boolean(), false);
    first.u32();
    first.i32();
    first.f64();
    EXPECT_EQ(first.u32(), 151u);  // rows 150..249, the first of them (150) being an own one
}

TEST_F(UdpEngine, RequestsChangeTheStation) {
    app->tune = true;
    app->tx_enabled = true;
    app->contest_state.rr73_call = "QX7TR";
    app->udp_request(udp::HaltTx{true});
    EXPECT_FALSE(app->tx_enabled);
    EXPECT_TRUE(app->tune);  // the automatic-only halt leaves the tune tone
    EXPECT_FALSE(app->contest_state.rr73_call);
    EXPECT_EQ(app->current_toast->text, "TX fermata da un altro programma");
    // A pending transmit slot is set so that the full halt can be seen to drop it, along with the
    // tune tone.
    app->tx_slot = app->slot;
    app->udp_request(udp::HaltTx{false});
    EXPECT_FALSE(app->tune);
    EXPECT_FALSE(app->tx_slot);

    const std::string tx5 = app->tx_msgs[4];
    // Blank text keeps the stored message, but the request to send still selects Tx5 and enables
    // transmission. The next request has text and no send flag, and its text is trimmed and put in
    // capitals.
    app->udp_request(udp::FreeText{"  ", true});
    EXPECT_EQ(app->tx_msgs[4], tx5);
    EXPECT_EQ(app->tx_sel, 4u);
    EXPECT_TRUE(app->tx_enabled);
    app->udp_request(udp::FreeText{" tnx fer qso ", false});
    EXPECT_EQ(app->tx_msgs[4], "TNX FER QSO");

    // Two letters are too short for a locator, so the station keeps its own; the valid one after
    // it is trimmed and put in capitals.
    app->udp_request(udp::Location{"jo"});
    EXPECT_EQ(app->my_grid, "JN35");
    app->udp_request(udp::Location{" jo62qm "});
    EXPECT_EQ(app->my_grid, "JO62QM");

    app->udp_request(udp::HighlightCallsign{" qx7tr ", udp::Rgb{255, 0, 0}, std::nullopt, false});
    ASSERT_TRUE(app->highlights.count("QX7TR"));
    // A highlight request without either colour removes the entry for that call.
    app->udp_request(udp::HighlightCallsign{"QX7TR", std::nullopt, std::nullopt, false});
    EXPECT_FALSE(app->highlights.count("QX7TR"));

    // The mode name is matched with its case: "ft4" leaves mode 0, while "FT4" below selects mode
    // 1. The other fields still apply, with 50 Hz raised to the 100 Hz limit and the call and
    // locator trimmed and capitalised.
    app->udp_request(udp::Configure{"ft4", 50, " qx7tr ", " jo62 ", false});
    EXPECT_EQ(app->mode, 0);
    EXPECT_EQ(app->rx_freq, 100.0f);
    EXPECT_EQ(app->dx_call, "QX7TR");
    EXPECT_EQ(app->dx_grid, "JO62");
    const auto started = app->qso_start;
    // Time has to pass here, or a start time wrongly set again would equal the old one and go
    // unnoticed.
    clock.advance(5);
    app->udp_request(udp::Configure{"FT4", 3000, "QX7TR", "", true});
    EXPECT_EQ(app->mode, 1);
    EXPECT_EQ(app->rx_freq, 2950.0f);
    EXPECT_EQ(app->qso_start, started);  // the same partner
    EXPECT_EQ(app->tx_sel, 0u);

    app->activity = {ActRow{"sep"}};
    app->rx_list = {sim::Decode{}};
    app->udp_request(udp::Clear{3});
    EXPECT_EQ(app->activity.size(), 1u);
    app->udp_request(udp::Clear{1});
    EXPECT_TRUE(app->rx_list.empty());
    app->udp_request(udp::Clear{0});
    EXPECT_TRUE(app->activity.empty());
}

TEST_F(UdpEngine, AQsoStartedByConfigureKeepsItsStartTimeForTheLog) {
    udp::Msg configure = udp::Msg::create(udp::CONFIGURE, "WSJT-X");
    configure.utf8("FT8").u32(20).utf8("").boolean(false).u32(15).u32(0xFFFFFFFF).utf8("QX7TR").utf8("JO62");
    configure.boolean(true);
    // Acceptance must be on before the datagram is read; a request that arrives while it is off is
    // counted but changes nothing.
    app->udp_config.accept = true;
    send(configure);
    ASSERT_EQ(app->dx_call, "QX7TR");
    ASSERT_TRUE(app->qso_start);
    const double started = *app->qso_start;
    frames_until(clock.now() + 95.0, 0.5);  // the frames' end must not drop the start as stale
    EXPECT_EQ(app->draft_entry().time_on, started);
}

// The row is at 1201.5 Hz: 1200 is 1.5 Hz away and matches, 1204 is 2.5 Hz away and does not. A
// match takes the report from the row (-3), otherwise the request's own -15 is used. The request
// says 08:00:00 and the row 08:00:15, so a difference in time does not prevent a match.
TEST_F(UdpEngine, ReplyAnswersTheListedRowOnlyWithin2Hz) {
    const sim::Decode row{"080015", "CQ QX7TR JO62", START_SLOT + 1, -3, 0.1f, 1201.5f, false};
    for (const auto& [df, listed] : {std::pair{1200u, true}, std::pair{1204u, false}}) {
        app->activity = {ActRow{row}};
        app->udp_request(udp::Reply{8 * 3600 * 1000, -15, 0.4, df, "~", "CQ QX7TR JO62"});
        EXPECT_EQ(app->dx_call, "QX7TR");
        EXPECT_EQ(app->report_snr, listed ? -3 : -15);
        EXPECT_EQ(app->tx_parity, listed ? 0u : 1u);  // the row's odd period, or the request's even one
    }
}

TEST_F(UdpEngine, OnlyTheConfiguredPeerSteersAndOnlyWhileAccepted) {
    app->tx_enabled = true;
    udp::Msg halt = udp::Msg::create(udp::HALT_TX, "WSJT-X");
    halt.boolean(true);
    app->udp_config.accept = false;
    send(halt);
    EXPECT_TRUE(app->tx_enabled);
    EXPECT_EQ(app->udp->stats().received, 1u);
    app->udp_config.accept = true;
    // Also a loopback address, but not the configured one, so the sender's address alone decides
    // the refusal.
    UdpListener intruder("127.0.0.2");
    intruder.send_to(app->udp->local_port(), halt);
    for (int i = 0; i < 50 && app->udp->stats().refused < 1; ++i) gui.frame(*app, frame);
    EXPECT_TRUE(app->tx_enabled);
    EXPECT_EQ(app->udp->stats().refused, 1u);
    EXPECT_EQ(app->udp->stats().received, 1u);  // a refused sender's datagram is not read
    send(halt);
    for (int i = 0; i < 50 && app->udp->stats().received < 2; ++i) gui.frame(*app, frame);
    EXPECT_FALSE(app->tx_enabled);
}

TEST_F(UdpEngine, ExitAnnouncesWhatIsWaitingThenCloses) {
    peer.drain();
    // The queue is filled directly, without a frame, so both contacts are still unannounced when
    // the program leaves.
    app->udp_log_queue = {entry("QX7TR"), entry("QB2BB")};
    int pauses = 0;
    app->udp_announce_at_exit([&] { ++pauses; });
    // One pause for each waiting contact. The callback stands in for the real wait, so the test
    // takes no time over it.
    EXPECT_EQ(pauses, 2);
    EXPECT_FALSE(app->udp);
    const auto got = peer.drain();
    EXPECT_EQ(UdpListener::types(got),
              (std::vector<std::uint32_t>{udp::STATUS, udp::QSO_LOGGED, udp::LOGGED_ADIF, udp::STATUS, udp::QSO_LOGGED,
                                          udp::LOGGED_ADIF, udp::CLOSE}));
    // The second contact gets a Status of its own, so its call is named before its QSO Logged
    // message.
    EXPECT_EQ(status_dx(got[3]), "QB2BB");
}

TEST_F(UdpEngine, AHostNameIsLookedUpOffTheFrameAndQueuedQsosSurviveTheReopen) {
    app->udp_log_queue = {entry("QX7TR")};
    app->udp_config.host = "localhost";
    app->udp_apply();
    EXPECT_FALSE(app->udp);
    EXPECT_TRUE(app->udp_lookup);
    for (int i = 0; i < 200 && !app->udp; ++i) {
        // The lookup runs beside the frames in real time, which the test clock cannot hurry. Hence
        // real pauses of 5 ms, for 1 s at most.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        gui.frame(*app, frame);
    }
    ASSERT_TRUE(app->udp) << app->udp_open_error;
    bool logged = false;
    for (const auto& [t, d] : heard_until(clock.now() + 3.0)) logged |= d.header.type == udp::QSO_LOGGED;
    EXPECT_TRUE(logged);

    // Names under .invalid are reserved and do not resolve, so the lookup has to fail. Failing can
    // take a resolver longer, hence up to 10 s here.
    app->udp_config.host = "no-such-host.invalid";
    app->udp_apply();
    for (int i = 0; i < 2000 && app->udp_lookup; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        gui.frame(*app, frame);
    }
    EXPECT_FALSE(app->udp);
    // rfind with position 0 tests for a beginning: it gives 0 when the text starts with these
    // words. What follows them may vary.
    EXPECT_EQ(app->udp_open_error.rfind("indirizzo non valido", 0), 0u) << app->udp_open_error;
}

}  // namespace
}  // namespace kyb_wom::app
