// Station switching: receive source, transmit output, radio connection, band and mode, UDP link. Each switch
// takes effect at once and tells the operator what happened in a toast.

#include <fmt/format.h>

#include <cmath>

#include "app/bands.hpp"
#include "app/clock.hpp"
#include "app/format.hpp"
#include "app/kyb_app.hpp"
#include "audio/audio.hpp"
#include "util/numeric.hpp"

namespace kyb_wom::app {

void KybApp::set_source(std::uint8_t kind, std::optional<std::string> device) {
    if (kind == audio_source && (kind == 0 || (device == audio_device && capture))) return;
    audio_device_kept.reset();
    const double now = now_utc();
    capture.reset();
    capture_lost.reset();
    if (kind == 0) {
        audio_source = 0;
        waterfall.clear();
        sim_time = now;
        return;
    }
    if (kind != 1) {
        audio_source = 2;
        waterfall.clear();
        return;
    }
    auto started = audio::start(device);
    if (!started) {
        toast(fmt::format("Scheda audio non disponibile: {}", started.error()), RED());
        if (audio_source == 1) {
            audio_source = 2;
            waterfall.clear();
        }
        return;
    }
    const bool vban = device && audio::vban_target(*device);
    toast("Audio: " + with_rate(started->label, started->rate, vban), ACCENT());
    adopt_capture(std::move(started.value()));
    audio_source = 1;
    audio_device = std::move(device);
    activity.push_back(ActRow{std::string(jt9_found ? "Scheda audio  ·  decodifica reale"
                                                    : "Scheda audio  ·  decodificatore jt9 non trovato "
                                                      "(Impostazioni > Audio)")});
}

void KybApp::adopt_capture(audio::AudioIn in) {
    capture = std::move(in);
    waterfall.clear();
    rx_ring.clear();
    // The period under way is only partly captured: it gets no passes beyond those its index still allows.
    pass_slot = slot;
}

void KybApp::set_output(std::optional<std::string> device) {
    audio_out.reset();
    output_lost.reset();
    auto started = audio::start_output(device);
    if (started) {
        toast(fmt::format("Uscita TX: {} ({} Hz)", started->label, started->rate), ACCENT());
        audio_out.emplace(std::move(started.value()));
    } else {
        toast(fmt::format("Scheda audio TX non disponibile: {}", started.error()), RED());
    }
    tx_device = std::move(device);
}

void KybApp::change_band_or_mode(std::uint64_t new_band, std::uint8_t new_mode) {
    if (new_band == band && new_mode == mode) return;
    if (udp) udp->clear();
    band = new_band;
    mode = new_mode;
    stop_transmission();
    sim.reset(mode);
    waterfall.clear();
    tags.clear();
    // The receive-frequency list belongs to one band and mode; the band activity keeps its rows under a separator.
    rx_list.clear();
    activity.push_back(
        ActRow{fmt::format("{} MHz  ·  {}  ·  {}", fmt_mhz(dial_mhz()), band_name(), mode_info(mode).name)});
    const double now = now_utc();
    // Audio heard before the change belongs to the old band or mode: what is decoded from it is listed only.
    band_changed_at = now;
    if (decoding) run_old_audio = true;
    if (audio_source == 0) {
        backfill(now);
        return;
    }
    slot = util::sat_cast<std::uint64_t>(std::floor(now / period_len()));
    build_schedule(slot);
    sim_time = now;
}

double KybApp::dial_mhz() const {
    if (cat && cat_status.connected && cat_status.dial_hz) {
        const std::uint64_t hz = dial_restore ? *dial_restore : *cat_status.dial_hz;
        return static_cast<double>(hz) / 1e6;
    }
    return table_mhz(band, mode);
}

std::string KybApp::band_name() const { return band_label(band); }

}  // namespace kyb_wom::app
