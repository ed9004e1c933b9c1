// The sound server going away under a listening, tuning station and coming back: the operator is told which
// device stopped and the tune ends, the same devices are tried again every few seconds, and once the server
// is back the station says so and hears its own tone again.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "app/kyb_app.hpp"
#include "support/headless.hpp"
#include "support/pulse_suite.hpp"

using namespace kyb_wom;
namespace kt = kyb_wom::testing;
using namespace std::chrono_literals;

namespace {

class LostStream : public kt::PulseSuite {};

bool any_holds(const std::set<std::string>& texts, const std::string& part) {
    for (const auto& t : texts)
        if (t.find(part) != std::string::npos) return true;
    return false;
}

}  // namespace

TEST_F(LostStream, ALostSoundServerIsToldEndsTheTuneAndIsReopenedWhenBack) {
    kt::Headless gui;
    kt::FakeFrame frame;
    auto station = app::KybApp::create(std::nullopt, [](int) {});
    station->clock_auto = false;
    station->my_call = "IK2ABC";  // the example call never goes on air
    station->set_source(1, std::string(kt::kPulseRxDevice));
    ASSERT_TRUE(station->capture.has_value()) << station->current_toast->text;
    station->set_output(std::string(kt::kPulseTxDevice));
    ASSERT_TRUE(station->audio_out.has_value()) << station->current_toast->text;
    station->tx_level_db = 0.0f;
    station->tune = true;

    std::set<std::string> toasts;
    const auto run_until = [&](const std::function<bool()>& done, std::chrono::seconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done() && std::chrono::steady_clock::now() < end) {
            gui.frame(*station, frame);
            if (station->current_toast) toasts.insert(station->current_toast->text);
            std::this_thread::sleep_for(20ms);
        }
        return done();
    };
    // The station hears its own tune tone through the sink's monitor.
    const auto hears_itself = [&] { return station->waterfall.level > -40.0f; };
    ASSERT_TRUE(run_until(hears_itself, 10s)) << "level " << station->waterfall.level;

    server().kill_server();
    ASSERT_TRUE(run_until([&] { return station->capture_lost && station->output_lost; }, 15s));
    EXPECT_EQ(station->capture_lost->label, kt::kPulseRxDevice);
    EXPECT_EQ(station->output_lost->label, kt::kPulseTxDevice);
    EXPECT_FALSE(station->tune);
    EXPECT_FALSE(station->tx_enabled);
    EXPECT_TRUE(any_holds(toasts, "Audio RX \"kyb_rx\": il flusso audio si è interrotto; riprovo ogni 3 s"));
    EXPECT_TRUE(any_holds(
        toasts, "Uscita TX \"kyb_tx\": il flusso audio si è interrotto, trasmissione interrotta; riprovo ogni 3 s"));
    // While the server is away the tries fail quietly and the source stays chosen.
    run_until([] { return false; }, 7s);
    EXPECT_TRUE(station->capture_lost && station->output_lost);
    EXPECT_EQ(station->audio_source, 1);
    EXPECT_EQ(station->audio_device, kt::kPulseRxDevice);
    EXPECT_EQ(station->tx_device, kt::kPulseTxDevice);

    ASSERT_TRUE(server().restart());
    ASSERT_TRUE(run_until([&] { return !station->capture_lost && !station->output_lost; }, 20s));
    EXPECT_TRUE(station->capture.has_value());
    EXPECT_TRUE(station->audio_out.has_value());
    EXPECT_TRUE(any_holds(toasts, "Audio RX di nuovo attivo: kyb_rx"));
    EXPECT_TRUE(any_holds(toasts, "Uscita TX di nuovo attiva: kyb_tx"));
    station->tune = true;
    station->waterfall.level = -120.0f;
    EXPECT_TRUE(run_until(hears_itself, 10s)) << "level " << station->waterfall.level;
}
