// Two stations on one sound server, each playing into its own virtual cable (a null sink) and listening to
// the other's: the way two programs, a software radio or a remote rig share a PulseAudio server. Station A
// calls CQ; station B answers the CQ it heard; both run the QSO to its end through real audio and jt9,
// with the program's own sound settings, and both log it, while a further program records each cable.
//
// The two stations share this process, and so the decoder's fixed-named working folder: they transmit in
// opposite periods, so that each decodes only the periods in which the other one sends.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <iostream>
#include <thread>

#include "app/clock.hpp"
#include "app/kyb_app.hpp"
#include "decoder/decoder.hpp"
#include "platform/clock.hpp"
#include "support/headless.hpp"
#include "support/pulse_suite.hpp"

using namespace kyb_wom;
namespace kt = kyb_wom::testing;
using namespace std::chrono_literals;

namespace {

constexpr double FT8_PERIOD = 15.0;
constexpr std::uint64_t FIRST = 120'000'002;  // an even period: A's first CQ

class TwoStations : public kt::PulseSuite {
protected:
    void TearDown() override { platform::reset_clock_for_tests(); }
};

std::unique_ptr<app::KybApp> station(const std::string& call, const std::string& grid, const char* listen_to,
                                     float tx_freq) {
    auto s = app::KybApp::create(std::nullopt, [](int) {});
    s->clock_auto = false;
    s->prompt_log = false;
    s->my_call = call;
    s->my_grid = grid;
    s->mode = 0;  // FT8
    s->tx_freq = tx_freq;
    s->rx_freq = tx_freq;
    s->set_source(1, std::string(listen_to));
    s->gen_msgs();
    return s;
}

// The newest decode of `app` that holds `part`, if any.
std::optional<sim::Decode> heard(const app::KybApp& app, const std::string& part) {
    for (auto it = app.activity.rbegin(); it != app.activity.rend(); ++it)
        if (const sim::Decode* d = it->decode(); d != nullptr && !d->own && d->text.find(part) != std::string::npos)
            return *d;
    return std::nullopt;
}

}  // namespace

TEST_F(TwoStations, EachRecordingTheOthersCableTheyCompleteAQsoWithTheDefaultSoundSettings) {
    ASSERT_TRUE(decoder::find_jt9("").has_value()) << "jt9 (package wsjtx) is needed";
    const double t0 = static_cast<double>(FIRST) * FT8_PERIOD;
    const auto steady_at = std::chrono::steady_clock::now();
    platform::set_clock_for_tests([t0, steady_at] {
        return t0 - 6.0 + std::chrono::duration<double>(std::chrono::steady_clock::now() - steady_at).count();
    });

    // A second program records each cable as well (a recorder, a second decoder, a skimmer).
    kt::PulseServer::Recorder reader_a(server(), kt::kPulseSink), reader_b(server(), kt::kPulseSink2);
    ASSERT_TRUE(reader_a.error().empty() && reader_b.error().empty()) << reader_a.error() << reader_b.error();

    kt::Headless gui;
    kt::FakeFrame frame;
    // Both listen before either opens its output, as two programs started one after the other do.
    auto a = station("IK2ABC", "JN45", kt::kPulseRxDevice2, 1200.0f);
    auto b = station("IZ9XYZ", "JM78", kt::kPulseRxDevice, 1500.0f);
    a->set_output(std::string(kt::kPulseTxDevice));
    b->set_output(std::string(kt::kPulseTxDevice2));
    ASSERT_TRUE(a->capture && b->capture && a->audio_out && b->audio_out)
        << (a->current_toast ? a->current_toast->text : "") << " / "
        << (b->current_toast ? b->current_toast->text : "");
    a->tx_sel = 5;  // CQ in the even periods
    a->tx_parity = 0;
    a->tx_enabled = true;

    // B picked up A's CQ of an earlier even period and answers it in the odd ones.
    sim::Decode cq;
    cq.text = "CQ IK2ABC JN45";
    cq.period = FIRST - 2;
    cq.freq = 1200.0f;
    cq.snr = -5;
    b->on_double_click(cq);
    ASSERT_EQ(b->tx_parity, 1u);
    ASSERT_EQ(b->dx_call, "IK2ABC");

    const auto logged = [](const app::KybApp& s, const std::string& call) {
        for (const auto& e : s.log)
            if (e.call == call) return true;
        return false;
    };
    // Reply, report, R-report, RR73, 73: five transmissions from A's first CQ; two periods to spare.
    const double until = t0 + 8 * FT8_PERIOD;
    while (app::now_utc() < until && !(logged(*a, "IZ9XYZ") && logged(*b, "IK2ABC"))) {
        gui.frame(*a, frame);
        gui.frame(*b, frame);
        std::this_thread::sleep_for(15ms);
    }
    const auto a_heard = heard(*a, "IK2ABC IZ9XYZ");
    const auto b_heard = heard(*b, "IZ9XYZ IK2ABC");
    if (a_heard) std::cout << "A heard \"" << a_heard->text << "\" DT " << a_heard->dt << " s\n";
    if (b_heard) std::cout << "B heard \"" << b_heard->text << "\" DT " << b_heard->dt << " s\n";
    std::cout << "output underflows: A " << a->audio_out->underflows() << ", B " << b->audio_out->underflows()
              << "; output latency " << a->audio_out->latency * 1000.0 << " ms\n";
    EXPECT_TRUE(logged(*a, "IZ9XYZ")) << "A did not log the QSO";
    EXPECT_TRUE(logged(*b, "IK2ABC")) << "B did not log the QSO";
    ASSERT_TRUE(a_heard && b_heard);
    EXPECT_LE(std::fabs(a_heard->dt), 0.2);
    EXPECT_LE(std::fabs(b_heard->dt), 0.2);
}
