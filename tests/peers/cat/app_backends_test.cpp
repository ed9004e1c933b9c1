// The station transmitting a CQ with split through each of the other radio programs, and leaving the radio
// unkeyed at the exit: HRD, DX Lab Commander and OmniRig through their stand-ins, flrig the real one.

#include <gtest/gtest.h>

#include "app/engine_support.hpp"
#include "cat/keyed.hpp"
#include "cat/stands.hpp"
#include "peers/cat/flrig_support.hpp"
#include "support/eventually.hpp"

namespace kyb_wom::app {
namespace {

using namespace std::chrono_literals;

struct FlrigStand : testing::Stand {
    testing::Flrig flrig;
    cat::CatConfig config() const override {
        cat::CatConfig c;
        c.cat_backend = cat::Backend::Flrig;
        c.cat_flrig_port = flrig.port();
        return c;
    }
    std::string label() const override { return "FLRig · NONE"; }
    bool keyed() const override { return flrig.ask("rig.get_ptt") == "1"; }
    bool got_split(std::uint64_t tx_hz) const override { return flrig.ask("rig.get_vfoB") == std::to_string(tx_hz); }
    std::string break_it() override { return {}; }
};

struct AppBackends : EngineTest, ::testing::WithParamInterface<cat::BackendValue> {
    template <typename Pred>
    bool steps_until(Pred pred, std::chrono::milliseconds limit = 8s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            app->radio_step(clock.now());
            if (pred()) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
};

TEST_P(AppBackends, ACqWithSplitKeysTheRadioAndTheExitReleasesIt) {
    cat::keyed_carry() = false;
    std::unique_ptr<testing::Stand> stand;
    if (GetParam() == cat::Backend::Flrig) {
        auto f = std::make_unique<FlrigStand>();
        ASSERT_EQ(f->flrig.error(), "");
        ASSERT_EQ(f->flrig.ask("rig.set_vfo", "<param><value><double>14074000</double></value></param>"), "");
        stand = std::move(f);
    } else {
        stand = testing::make_stand(GetParam());
    }
    app->cat_config = stand->config();
    app->cat_config.cat_ptt_method = cat::PttMethod::Cat;
    app->cat_config.cat_split = cat::Split::Rig;  // HRD retunes all the same
    app->tx_freq = 2200.0f;                       // 500 Hz above the flat part of the filter
    app->cat_connect();
    ASSERT_TRUE(steps_until([&] { return app->cat_status.connected && app->cat_status.dial_hz; }))
        << app->cat_status.message;
    EXPECT_EQ(app->cat_status.message, "Collegato a " + stand->label());

    app->ptt_test = true;  // keys the radio as a transmission does
    ASSERT_TRUE(steps_until([&] { return stand->keyed() && stand->got_split(14074500); }));
    app->on_exit();
    EXPECT_FALSE(app->cat);
    EXPECT_TRUE(testing::eventually([&] { return !stand->keyed(); }, 2s)) << "the exit unkeys the radio";
}

INSTANTIATE_TEST_SUITE_P(Programs, AppBackends,
                         ::testing::Values(cat::BackendValue::Hrd, cat::BackendValue::Dxlab, cat::BackendValue::Flrig,
                                           cat::BackendValue::Omnirig1),
                         [](const auto& info) { return std::string(cat::Backend(info.param).key()); });

}  // namespace
}  // namespace kyb_wom::app
