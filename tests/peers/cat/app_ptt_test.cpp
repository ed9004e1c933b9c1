// The station keying radios that refuse: hamlib's dummy without a PTT line refuses to key; a rigctld-protocol
// radio of the test's own refuses to unkey, once or for good; flrig stalls while keyed at the exit.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>

#include "app/engine_support.hpp"
#include "app/windows/cat_tab_logic.hpp"
#include "cat/keyed.hpp"
#include "peers/cat/flrig_support.hpp"
#include "peers/cat/rigctld_support.hpp"
#include "support/line_peer.hpp"

namespace kyb_wom::app {
namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

constexpr const char* REFUSED = "La radio ha rifiutato il comando (errore -1)";
constexpr std::uint64_t OWN = START_SLOT + 2;  // the first even period the tests reach

// A rigctld-protocol radio that keys on "T 1" and unkeys on "T 0" only while it accepts it.
struct StubbornRig {
    std::atomic<bool> keyed{false};
    std::atomic<bool> refuse_off{true};
    testing::LinePeer peer{[this](const std::string& line) -> std::optional<std::string> {
        if (line == "T 1") keyed = true;
        if (line == "T 0") {
            if (refuse_off) return "RPRT -1\n";
            keyed = false;
        }
        if (line == "t") return keyed ? "1\n" : "0\n";
        return testing::dummy_answer(line);
    }};
    long offs() const {
        const auto l = peer.lines();
        return std::count(l.begin(), l.end(), "T 0");
    }
};

struct AppPtt : EngineTest {
    std::shared_ptr<audio::OutState> out_state = std::make_shared<audio::OutState>();
    std::shared_ptr<audio::WaveSlot> out_wave = std::make_shared<audio::WaveSlot>();
    std::vector<std::string> notices;
    std::optional<int> exit_code;

    void SetUp() override {
        EngineTest::SetUp();
        cat::keyed_carry() = false;
        app->audio_out.emplace("prova", 48000, 0.0, out_state, out_wave, nullptr);
        app->exit_notice = [this](const std::string& text) { notices.push_back(text); };
        app->exit_with = [this](int code) { exit_code = code; };
        app->cat_config.cat_backend = cat::Backend::HamlibNet;
        app->cat_config.cat_ptt_method = cat::PttMethod::Cat;
    }
    void TearDown() override {
        app.reset();
        cat::keyed_carry() = false;
        EngineTest::TearDown();
    }

    void connect(cat::CatConfig config) {
        app->cat_config = config;
        app->cat_connect();
        ASSERT_TRUE(frames_until_true([&] { return app->cat_status.connected; }, 10s)) << app->cat_status.message;
    }
    // Whole frames, 10 ms apart on both clocks, until `pred` holds.
    template <typename Pred>
    bool frames_until_true(Pred pred, std::chrono::milliseconds limit = 10s) {
        const auto end = Steady::now() + limit;
        while (Steady::now() < end) {
            clock.advance(0.01);
            gui.frame(*app, frame);
            if (pred()) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    // Connected to the radio on `port` and keyed by the PTT test.
    void key_up(std::uint16_t port) {
        cat::CatConfig c = app->cat_config;
        c.cat_port = port;
        ASSERT_NO_FATAL_FAILURE(connect(c));
        app->ptt_test = true;
        ASSERT_TRUE(frames_until_true([&] { return app->cat_status.transmitting; }));
    }
    bool toast_is(const std::string& text) const { return app->current_toast && app->current_toast->text == text; }
    Shown status_row() const { return cat_status_row(app->cat.has_value(), app->cat_status, app->ptt_refusal); }
};

TEST_F(AppPtt, ATransmissionTheDummyRadioRefusesToKeyIsToldOnceAndStopped) {
    testing::DummyRig rig(false);
    cat::CatConfig c = app->cat_config;
    c.cat_port = rig.port();
    connect(c);

    // A CQ planned for the own period: its first frame keys the radio.
    app->tx_parity = 0;
    app->tx_enabled = true;
    clock.set(period_start(OWN) - 0.05);
    ASSERT_TRUE(frames_until_true([&] { return toast_is(REFUSED); })) << app->cat_status.message;
    EXPECT_EQ(app->current_toast->color, RED());
    EXPECT_FALSE(app->tx_enabled) << "TX is switched off";
    EXPECT_FALSE(app->tx_slot) << "nothing is shown as transmitting";
    EXPECT_FALSE(app->audio_out->playing()) << "no transmit audio into a radio that is not on the air";
    EXPECT_EQ(out_wave->wave, nullptr);
    EXPECT_EQ(status_row(), (Shown{REFUSED, RED()}));

    // Told once: later frames of the same transmission post nothing again.
    const double posted = app->current_toast->time;
    frames_until_true([] { return false; }, 1s);
    ASSERT_TRUE(app->current_toast);
    EXPECT_EQ(app->current_toast->time, posted);

    // The PTT test likewise: the button goes back to "Prova PTT" and the refusal is told again.
    app->current_toast.reset();
    app->ptt_test = true;
    ASSERT_TRUE(frames_until_true([&] { return toast_is(REFUSED); }));
    EXPECT_FALSE(app->ptt_test);
    EXPECT_FALSE(app->tune);
}

TEST_F(AppPtt, ARefusedUnkeyIsRetriedAndShownUntilTheRadioIsOff) {
    StubbornRig rig;
    ASSERT_NO_FATAL_FAILURE(key_up(rig.peer.port()));
    app->ptt_test = false;
    ASSERT_TRUE(frames_until_true([&] { return toast_is(KEYED_UNWANTED); }));
    EXPECT_EQ(app->current_toast->color, RED());
    EXPECT_EQ(status_row(), (Shown{KEYED_UNWANTED, RED()}));
    ASSERT_TRUE(frames_until_true([&] { return rig.offs() >= 3; })) << "asked again";
    clock.advance(6.0);  // longer than any toast lives
    gui.frame(*app, frame);
    EXPECT_TRUE(toast_is(KEYED_UNWANTED)) << "the notice stays while the radio is keyed";

    rig.refuse_off = false;
    const auto accepting = Steady::now();
    ASSERT_TRUE(frames_until_true([&] { return !rig.keyed; }));
    EXPECT_LT(Steady::now() - accepting, 1s);
    EXPECT_TRUE(frames_until_true([&] { return !app->current_toast; })) << "the notice goes with the fault";
    EXPECT_EQ(status_row().color, GREEN());
}

TEST_F(AppPtt, AnExitThatCannotUnkeyTheRadioSaysSoAndFails) {
    StubbornRig rig;
    ASSERT_NO_FATAL_FAILURE(key_up(rig.peer.port()));
    const long before = rig.offs();
    const auto t0 = Steady::now();
    app->on_exit();
    EXPECT_LT(Steady::now() - t0, exit_bound(0));
    EXPECT_GE(rig.offs() - before, 2) << "asked again within the exit";
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("la radio potrebbe essere ancora in trasmissione"), std::string::npos) << notices[0];
    EXPECT_EQ(exit_code, 1);
}

TEST_F(AppPtt, FlrigStalledWhileKeyedAtTheExitIsReported) {
    testing::Flrig flrig;
    ASSERT_EQ(flrig.error(), "");
    cat::CatConfig c = app->cat_config;
    c.cat_backend = cat::Backend::Flrig;
    c.cat_flrig_port = flrig.port();
    connect(c);
    app->ptt_test = true;
    ASSERT_TRUE(frames_until_true([&] { return app->cat_status.transmitting; }));
    ASSERT_EQ(flrig.ask("rig.get_ptt"), "1");
    const auto pid = flrig.flrig_pid();
    ASSERT_TRUE(pid);
    ::kill(*pid, SIGSTOP);
    app->on_exit();
    ::kill(*pid, SIGCONT);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("la radio potrebbe essere ancora in trasmissione"), std::string::npos);
    EXPECT_EQ(exit_code, 1);
}

}  // namespace
}  // namespace kyb_wom::app
