// Station switching: receive source, transmit output, band and mode, radio connection and the band table.
#include <gtest/gtest.h>

#include "app/format.hpp"
#include "engine_support.hpp"

namespace kyb_wom::app {
namespace {

using Switching = EngineTest;

// Exercises the calls that switch a running station: set_source, set_output, change_band_or_mode
// and cat_connect. Each test starts from the EngineTest state, with no receive source
// (audio_source 2), the clock at 08:00:10 and empty lists, and then reads the fields the call has
// changed. Failures are provoked with this card name, which no sound system is expected to know.
// The tests also pin the calls that must do nothing, since repeating the current choice may not
// disturb reception.
constexpr const char* NO_SUCH_CARD = "Scheda che non esiste";

TEST_F(Switching, ACaptureThatCannotOpenIsToldAndLeavesTheSimulatedBandRunning) {
    app->set_source(0, std::nullopt);
    EXPECT_EQ(app->audio_source, 0);
    app->set_source(1, std::string(NO_SUCH_CARD));
    ASSERT_TRUE(app->current_toast);
    EXPECT_TRUE(app->current_toast->text.starts_with("Scheda audio non disponibile: ")) << app->current_toast->text;
    EXPECT_EQ(app->current_toast->color, RED());
    // The source changes only once the new one has opened, so a failed attempt keeps the simulated
    // band.
    EXPECT_EQ(app->audio_source, 0);
    EXPECT_FALSE(app->capture);
}

TEST_F(Switching, ACaptureThatStopsOpeningLeavesNoInput) {
    // The source is set to capture by hand, with no capture behind it. There is then no working
    // source to fall back on, so the failure ends at 2 and the old waterfall rows go.
    app->audio_source = 1;
    app->waterfall.rows.push_back(dsp::Row{});
    app->set_source(1, std::string(NO_SUCH_CARD));
    EXPECT_EQ(app->audio_source, 2);
    EXPECT_TRUE(app->waterfall.rows.empty());
}

TEST_F(Switching, TheSameCaptureAgainChangesNothingButAFailedOneIsTriedAgain) {
    capture_from(*app, std::make_shared<audio::SampleBuffer>());
    // The request counts as a repeat only if the device name matches and a capture is still open;
    // the second half of the test removes the capture alone.
    app->audio_device = "feeder";
    app->set_source(1, std::string("feeder"));
    EXPECT_FALSE(app->current_toast);
    EXPECT_TRUE(app->capture);

    app->capture.reset();  // it had failed
    app->set_source(1, std::string("feeder"));
    EXPECT_TRUE(app->current_toast);
}

TEST_F(Switching, SimulatedBandAndNoInput) {
    // A value far from the clock shows that choosing the simulated band restarts its time at now.
    app->sim_time = 0.0;
    app->set_source(0, std::nullopt);
    EXPECT_EQ(app->audio_source, 0);
    EXPECT_EQ(app->sim_time, clock.now());
    app->sim_time = 1.0;
    app->set_source(0, std::nullopt);
    EXPECT_EQ(app->sim_time, 1.0) << "already the source: nothing happens";
    // A source number outside the known ones is taken as no input.
    app->set_source(7, std::nullopt);
    EXPECT_EQ(app->audio_source, 2);
}

TEST_F(Switching, AnOutputThatCannotOpenIsToldAndItsNameKept) {
    app->set_output(std::string(NO_SUCH_CARD));
    EXPECT_FALSE(app->audio_out);
    ASSERT_TRUE(app->current_toast);
    EXPECT_TRUE(app->current_toast->text.starts_with("Scheda audio TX non disponibile: "));
    EXPECT_EQ(app->tx_device, NO_SUCH_CARD);
}

// Everything tied to the old period numbering has to go: transmission, tuning, the own slot and
// the waterfall labels. The slot jumps from 120 000 000 to 240 000 001 because FT4 periods are
// half as long, so an old slot number would mean a different time.
TEST_F(Switching, ModeChangeWithoutRadioWritesTheTableFrequencyAndRestartsThePeriodClock) {
    app->tx_enabled = true;
    app->tune = true;
    app->tx_slot = app->slot;
    app->tags.push_back(Tag{"QH2EV", 0, 0, RED()});
    app->change_band_or_mode(5, FT4);
    EXPECT_EQ(separators(), (std::vector<std::string>{"14.080 000 MHz  ·  20 m  ·  FT4"}));
    EXPECT_FALSE(app->tx_enabled);
    EXPECT_FALSE(app->tune);
    EXPECT_FALSE(app->tx_slot);
    EXPECT_TRUE(app->tags.empty());
    EXPECT_EQ(app->sim.mode, FT4);
    EXPECT_EQ(app->slot, static_cast<std::uint64_t>(ENGINE_START / 7.5));
    EXPECT_EQ(app->sim.period, static_cast<std::int64_t>(app->slot));
    EXPECT_EQ(app->sim_time, clock.now());

    app->change_band_or_mode(5, FT4);
    EXPECT_EQ(app->activity.size(), 1u) << "the same band and mode: nothing";
}

TEST_F(Switching, OnTheSimulatedBandANewModeRefillsTheListsWithRecentTraffic) {
    app->set_source(0, std::nullopt);
    app->change_band_or_mode(3, FT4);
    const auto seps = separators();
    // One separator comes from the change itself and at least three from the replayed periods.
    ASSERT_GE(seps.size(), 4u);
    EXPECT_EQ(seps[0], "7.047 500 MHz  ·  40 m  ·  FT4");
    // The first eight characters are the time of the period, HH:MM:SS, which is not checked here.
    EXPECT_EQ(seps[1].substr(8), "  ·  40 m  ·  FT4");  // the replayed FT4 periods
    EXPECT_FALSE(activity_decodes().empty());
}

// The receive-frequency list starts empty on the new band or mode (the band-activity list keeps its rows
// under a separator); the replay of the simulated band then fills it in time order.
TEST_F(Switching, ANewBandOrModeEmptiesTheReceiveFrequencyList) {
    const sim::Decode old{"120000", "CQ Q1OLD JN35", app->slot + 100, -5, 0.1f, 1500.0f, false};
    app->rx_list.push_back(old);
    app->change_band_or_mode(3, FT8);
    EXPECT_TRUE(app->rx_list.empty()) << "no simulated band: nothing replayed";
    EXPECT_FALSE(app->activity.empty());

    app->set_source(0, std::nullopt);
    app->rx_list.push_back(old);
    app->change_band_or_mode(3, FT4);
    // The stale row is recognised by its text. Its FT8 period, 120 000 100, lies below the FT4
    // numbers near 240 000 001, so the order check that follows would not notice it at the head of
    // the list.
    for (const sim::Decode& d : app->rx_list) EXPECT_NE(d.text, old.text);
    for (std::size_t i = 1; i < app->rx_list.size(); ++i)
        EXPECT_LE(app->rx_list[i - 1].period, app->rx_list[i].period) << "the times never run backwards";
}

TEST_F(Switching, TheBandTableGivesTheDialFrequencyAndTheLabel) {
    EXPECT_DOUBLE_EQ(app->dial_mhz(), 14.074);
    EXPECT_EQ(app->band_name(), "20 m");
    // Writing the fields directly is enough here, because dial frequency and label are looked up
    // from band and mode at each call.
    app->band = 3;
    app->mode = FT4;
    EXPECT_DOUBLE_EQ(app->dial_mhz(), 7.0475);
    EXPECT_EQ(fmt_mhz(app->dial_mhz()), "7.047 500");
    EXPECT_DOUBLE_EQ(table_mhz(11, FT2), 144.177);
    EXPECT_DOUBLE_EQ(table_mhz(0, 9), 1.840) << "an unknown mode reads as FT8";
    // An FT8 signal is 79 symbols of 0.16 s, 12.64 s in all; FT4 has 105 of 0.048 s, 5.04 s, and
    // FT2 takes half of that.
    EXPECT_EQ(mode_info(FT8).tx_length(), 12.64f);
    EXPECT_NEAR(mode_info(FT4).tx_length(), 5.04f, 1e-5);
    EXPECT_NEAR(mode_info(FT2).tx_length(), 2.52f, 1e-5);
}

TEST_F(Switching, ConnectingTheRadioSwitchesRadioControlOnAndForgetsTheOldStatus) {
    app->cat_tune_band(clock.now());
    EXPECT_EQ(app->cat_hold_until, 0.0) << "no radio: nothing sent, nothing held";
    // A rigctld that is not there: the worker only tries to connect.
    app->cat_config.cat_backend = cat::Backend::HamlibNet;
    app->cat_config.cat_port = 1;
    // These values stand for a previous connection. If they survived, the station would show a
    // dial frequency the new radio never reported, or believe its PTT command was already sent.
    app->cat_status.connected = true;
    app->cat_status.dial_hz = 7074000;
    app->cat_ptt_sent = true;
    app->cat_connect();
    EXPECT_TRUE(app->cat_config.cat_enabled);
    // The handle exists as soon as the worker is started, while connected stays false until a
    // radio answers.
    EXPECT_TRUE(app->cat.has_value());
    EXPECT_FALSE(app->cat_status.connected);
    EXPECT_FALSE(app->cat_status.dial_hz);
    EXPECT_FALSE(app->cat_ptt_sent);
    app->cat_tune_band(clock.now());
    // With a handle present the hold runs 2.5 s from the time passed in, even though the radio is
    // not connected yet.
    EXPECT_EQ(app->cat_hold_until, clock.now() + 2.5);
}

}  // namespace
}  // namespace kyb_wom::app
