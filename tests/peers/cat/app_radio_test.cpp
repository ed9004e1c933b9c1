// The station keying, shifting and releasing hamlib's dummy radio: the frame's radio step, reconnecting,
// disconnecting, following the radio's band, band and keying changes while on the air, and the exit.

#include <gtest/gtest.h>

#include "app/engine_support.hpp"
#include "cat/keyed.hpp"
#include "peers/cat/rigctld_support.hpp"

namespace kyb_wom::app {
namespace {

using namespace std::chrono_literals;

struct AppRadio : EngineTest {
    testing::DummyRig rig;

    void SetUp() override {
        EngineTest::SetUp();
        cat::keyed_carry() = false;
        app->cat_config.cat_backend = cat::Backend::HamlibNet;
        app->cat_config.cat_port = rig.port();
        app->cat_config.cat_ptt_method = cat::PttMethod::Cat;
        app->cat_config.cat_split = cat::Split::Fake;
        app->tx_freq = 2200.0f;  // 500 Hz above the flat part of the filter: the dial moves up 500 Hz
        ASSERT_EQ(rig.ask("F 14074000"), "RPRT 0");
        app->cat_connect();
        ASSERT_TRUE(steps_until([&] { return app->cat_status.connected && app->cat_status.dial_hz; }));
    }

    // The radio tuned to `hz` by hand, and the frames until the station has read it back.
    void tune_radio(const std::string& hz) {
        ASSERT_EQ(rig.ask("F " + hz), "RPRT 0");
        ASSERT_TRUE(steps_until([&] { return app->cat_status.dial_hz == std::stoull(hz); })) << hz;
    }

    // Radio steps of the frame (10 ms apart on the wall clock) until `pred` holds.
    template <typename Pred>
    bool steps_until(Pred pred, std::chrono::milliseconds limit = 5s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            app->radio_step(clock.now());
            if (pred()) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    void key_up() {
        app->ptt_test = true;
        ASSERT_TRUE(steps_until([&] { return rig.ask("t") == "1"; }));
        EXPECT_EQ(rig.ask("f"), "14074500");
        EXPECT_EQ(app->dial_restore, 14074000u);
    }

    // The radio as the release must leave it: unkeyed and back on `hz`.
    void expect_released(const char* hz = "14074000") {
        EXPECT_EQ(rig.ask("t"), "0");
        EXPECT_EQ(rig.ask("f"), hz);
        EXPECT_FALSE(app->dial_restore);
    }

    static double held_ms(const std::function<void()>& f) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
};

TEST_F(AppRadio, ExitUnkeysRestoresTheDialAndStops) {
    std::vector<std::string> notices;
    std::optional<int> code;
    app->exit_notice = [&](const std::string& text) { notices.push_back(text); };
    app->exit_with = [&](int c) { code = c; };
    key_up();
    app->on_exit();
    EXPECT_FALSE(app->cat);
    expect_released();
    EXPECT_TRUE(notices.empty());
    EXPECT_FALSE(code) << "a radio that confirmed the unkeying ends the exit quietly";
}

TEST_F(AppRadio, ReconnectAndDisconnectReleaseTheRadioWithoutHoldingTheFrame) {
    key_up();
    app->ptt_test = false;  // the station would otherwise key the new connection again
    EXPECT_LT(held_ms([&] { app->cat_connect(); }), 150.0);
    EXPECT_TRUE(app->cat.has_value());
    EXPECT_FALSE(app->dial_restore);
    ASSERT_TRUE(steps_until([&] { return app->cat_status.connected; }));
    expect_released();

    app->ptt_applied = false;  // a fresh transmission
    key_up();
    EXPECT_LT(held_ms([&] { app->cat_disconnect(); }), 150.0);
    EXPECT_FALSE(app->cat_config.cat_enabled);
    EXPECT_EQ(app->cat_status.message, "Radio scollegata");
    EXPECT_TRUE(steps_until([&] { return rig.ask("t") == "0"; }, 3s));
    expect_released();
}

TEST_F(AppRadio, ABandChangeWhileKeyedDoesNotTakeTheRadioBack) {
    key_up();
    app->change_band_or_mode(3, app->mode);
    app->cat_tune_band(clock.now());
    app->ptt_test = false;
    ASSERT_TRUE(steps_until([&] { return rig.ask("t") == "0"; }));
    std::this_thread::sleep_for(100ms);
    app->radio_step(clock.now());
    EXPECT_EQ(rig.ask("f"), "7074000");
    EXPECT_EQ(app->band, 3u);
}

TEST_F(AppRadio, TheStationFollowsTheRadiosBandButNotWithinTheHoldOfItsOwnChange) {
    constexpr std::uint8_t M40 = 3, M20 = 5;
    tune_radio("7074000");
    app->radio_step(clock.now());
    EXPECT_EQ(app->band, M40);
    tune_radio("14500000");
    app->radio_step(clock.now());
    EXPECT_EQ(app->band, M40) << "outside every band nothing changes";
    tune_radio("14030000");
    app->radio_step(clock.now());
    EXPECT_EQ(app->band, M20) << "40 m to 20 m";

    // The station's own change tunes the radio; a report of the old band within 2.5 s does not take it back.
    tune_radio("14074000");
    app->change_band_or_mode(M40, app->mode);
    app->cat_tune_band(clock.now());
    ASSERT_TRUE(steps_until([&] { return rig.ask("f") == "7074000"; }));
    tune_radio("14074000");
    clock.advance(2.4);
    app->radio_step(clock.now());
    EXPECT_EQ(app->band, M40) << "within the hold";
    clock.advance(0.2);
    app->radio_step(clock.now());
    EXPECT_EQ(app->band, M20) << "after the hold";
}

TEST_F(AppRadio, SwitchingKeyingToVoxWhileKeyedUnkeys) {
    key_up();
    app->cat_config.cat_ptt_method = cat::PttMethod::Vox;
    EXPECT_TRUE(steps_until([&] { return rig.ask("t") == "0"; }));
}

TEST_F(AppRadio, ThePttTestSwitchesItselfOffAfterAMinute) {
    key_up();
    clock.advance(59.0);
    app->radio_step(clock.now());
    EXPECT_TRUE(app->ptt_test);
    clock.advance(1.0);
    ASSERT_TRUE(steps_until([&] { return rig.ask("t") == "0"; }));
    EXPECT_FALSE(app->ptt_test);
    ASSERT_TRUE(app->current_toast);
    EXPECT_EQ(app->current_toast->text, "Prova PTT spenta dopo 60 s");
    EXPECT_EQ(rig.ask("f"), "14074000");
}

}  // namespace
}  // namespace kyb_wom::app
