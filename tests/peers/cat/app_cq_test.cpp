// A CQ through the rigctld the station starts itself for hamlib's dummy radio: the station reads the radio's
// dial, keys it for the transmission with either kind of split, and unkeys it afterwards.

#include <gtest/gtest.h>

#include "app/engine_support.hpp"
#include "cat/keyed.hpp"
#include "peers/cat/rigctld_support.hpp"

namespace kyb_wom::app {
namespace {

using namespace std::chrono_literals;

// The first even period after the start: the station's own.
constexpr std::uint64_t OWN = START_SLOT + 2;

struct AppCq : EngineTest, ::testing::WithParamInterface<cat::SplitValue> {
    std::uint16_t port = testing::free_port();

    void SetUp() override {
        EngineTest::SetUp();
        cat::keyed_carry() = false;
        // An output that plays nowhere, so that the planned transmissions are kept.
        app->audio_out.emplace("nowhere", 48000, 0.0, std::make_shared<audio::OutState>(),
                               std::make_shared<audio::WaveSlot>(), nullptr);
        app->cat_config.cat_backend = cat::Backend::Hamlib;
        app->cat_config.cat_model = cat::DUMMY_MODEL;
        app->cat_config.cat_port = port;
        app->cat_config.cat_ptt_method = cat::PttMethod::Cat;
        app->cat_config.cat_split = GetParam();
        app->tx_freq = 2200.0f;  // 500 Hz above the flat part of the filter
    }

    std::optional<std::string> ask(const std::string& q) const { return testing::ask(port, q); }

    // Whole frames, the test clock moving `step` per frame and the wall clock 10 ms, until `pred` holds.
    template <typename Pred>
    bool frames_while(Pred pred, double step = 0.01, std::chrono::milliseconds limit = 15s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            clock.advance(step);
            gui.frame(*app, frame);
            if (pred()) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
};

TEST_P(AppCq, TheStationsOwnRigctldIsKeyedForTheCqAndUnkeyedAfterIt) {
    app->cat_connect();
    ASSERT_TRUE(frames_while([&] { return app->cat_status.connected; }, 0.0)) << app->cat_status.message;
    EXPECT_EQ(app->cat_status.message, "Collegato a Hamlib Dummy");
    ASSERT_EQ(ask("F 14074000"), "RPRT 0");
    ASSERT_TRUE(frames_while([&] { return app->cat_status.dial_hz == 14074000u; }, 0.0)) << "the dial is read";
    EXPECT_EQ(ask("t"), "0");

    app->tx_enabled = true;
    frames_until(period_start(OWN) + 0.05);
    ASSERT_EQ(app->tx_slot, OWN);
    ASSERT_TRUE(frames_while([&] { return ask("t") == "1"; })) << app->cat_status.message;
    if (GetParam() == cat::Split::Fake) {
        EXPECT_EQ(ask("f"), "14074500");
    } else {
        EXPECT_EQ(ask("s"), "1");
        EXPECT_EQ(ask("i"), "14074500");
        EXPECT_EQ(ask("f"), "14074000");
    }

    // The transmission ends 12.64 s into the period, the keying 0.7 s later.
    frames_until(period_start(OWN) + 13.2);
    EXPECT_EQ(ask("t"), "1");
    ASSERT_TRUE(frames_while([&] { return ask("t") == "0"; }));
    EXPECT_TRUE(frames_while([&] { return ask("f") == "14074000"; })) << "the dial is back for the next period";
}

INSTANTIATE_TEST_SUITE_P(Split, AppCq, ::testing::Values(cat::SplitValue::Fake, cat::SplitValue::Rig),
                         [](const auto& info) { return std::string(cat::Split(info.param).key()); });

}  // namespace
}  // namespace kyb_wom::app
