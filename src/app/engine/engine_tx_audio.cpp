// Transmit audio: the planned transmission of the own period becomes samples at the output's rate, handed to
// the sound output once per transmission so that the signal leaves 0.5 s after the period start; every frame
// the output also learns whether to send the steady tune tone, at which frequency and level.

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <system_error>

#include "app/bands.hpp"
#include "app/clock.hpp"
#include "app/kyb_app.hpp"
#include "app/tx_audio.hpp"
#include "app/ui/palette.hpp"
#include "encode/encode.hpp"

namespace kyb_wom::app {

namespace {

constexpr float SPLIT_STEP_HZ = 500.0f;
constexpr float SPLIT_AUDIO_HZ = 1500.0f;
// The fade-in of a late start lasts rate / 200 samples: 5 ms.
constexpr std::uint64_t FADE_IN_DIVISOR = 200;

// A plain function, so that helper threads can run it.
std::vector<float> waveform_of(const encode::Symbols& symbols, std::uint8_t mode, double base_hz, double rate) {
    return encode::waveform(symbols, mode, base_hz, rate);
}

// The split shift applies only while the radio can actually be moved: radio control runs and is connected.
float split_offset(const KybApp& app) {
    const bool active = app.cat_config.cat_split != cat::Split::None && app.cat && app.cat_status.connected;
    return split_offset_hz(app.tx_freq, active);
}

// Synthesises the transmission of the current period and hands it to the output (which exists).
void synthesise(KybApp& app) {
    app.audio_slot = app.slot;
    const double t0 = static_cast<double>(app.slot) * app.period_len();
    std::vector<TxStream> single;
    if (app.multi_plan.empty()) single.emplace_back(app.tx_text, app.tx_freq);
    const std::span<const TxStream> streams = app.multi_plan.empty() ? single : app.multi_plan;

    audio::AudioOut& out = *app.audio_out;
    const double rate = out.rate;
    auto mix = mix_streams(streams, app.mode, split_offset(app), rate);
    if (!mix) {
        app.toast(fmt::format("Messaggio non trasmissibile: {}", mix.error()), RED());
        app.tx_slot.reset();
        app.tx_enabled = false;
        return;
    }
    // The clock is read again after the synthesis, and the output's own latency is taken off, so that the
    // first sample leaves the sound card at the start time rather than that much after it.
    const double delay = t0 + TX_START_AFTER - now_utc() - out.latency;
    if (delay >= 0.0) {
        if (!mix->empty()) out.play(std::move(*mix), delay);
        return;
    }
    std::vector<float> rest = late_part(std::move(*mix), -delay, rate);
    if (!rest.empty()) out.play(std::move(rest), 0.0);
}

}  // namespace

float split_offset_hz(float tx_freq, bool split_active) {
    if (!split_active) return 0.0f;
    return std::floor(tx_freq / SPLIT_STEP_HZ) * SPLIT_STEP_HZ - SPLIT_AUDIO_HZ;
}

float level_factor(float db) { return std::pow(10.0f, db / 20.0f); }

util::Result<std::vector<float>> mix_streams(std::span<const TxStream> streams, std::uint8_t mode, float offset_hz,
                                             double rate) {
    std::vector<encode::Symbols> symbols;
    symbols.reserve(streams.size());
    for (const auto& [text, freq] : streams) {
        auto s = encode::tones(text, mode);
        if (!s) return util::Err{s.error()};
        symbols.push_back(std::move(*s));
    }
    const auto base_of = [&](std::size_t i) {
        return std::max(static_cast<double>(streams[i].second) - offset_hz, TX_LOWEST_HZ);
    };

    // Streams after the first are made on helper threads while this one makes the first; a helper that
    // cannot be started is made here instead.
    std::vector<std::future<std::vector<float>>> helpers;
    std::vector<std::vector<float>> made_here;
    for (std::size_t i = 1; i < symbols.size(); ++i) {
        try {
            helpers.push_back(
                std::async(std::launch::async, waveform_of, std::cref(symbols[i]), mode, base_of(i), rate));
        } catch (const std::system_error&) {
            made_here.push_back(waveform_of(symbols[i], mode, base_of(i), rate));
        }
    }
    std::vector<float> mix = symbols.empty() ? std::vector<float>{} : waveform_of(symbols[0], mode, base_of(0), rate);
    const auto add = [&mix](const std::vector<float>& wave) {
        if (wave.size() > mix.size()) mix.resize(wave.size(), 0.0f);
        for (std::size_t i = 0; i < wave.size(); ++i) mix[i] += wave[i];
    };
    for (auto& h : helpers) add(h.get());
    for (const auto& w : made_here) add(w);

    if (symbols.size() > 1) {
        const float scale = 1.0f / static_cast<float>(symbols.size());
        for (float& s : mix) s *= scale;
    }
    return mix;
}

std::vector<float> late_part(std::vector<float> mix, double late_s, double rate) {
    const double skip = std::floor(late_s * rate);
    if (!(skip >= 0.0) || skip >= static_cast<double>(mix.size())) return {};
    mix.erase(mix.begin(), mix.begin() + static_cast<std::ptrdiff_t>(skip));
    const std::size_t fade =
        std::min<std::size_t>(static_cast<std::size_t>(static_cast<std::uint64_t>(rate) / FADE_IN_DIVISOR), mix.size());
    for (std::size_t i = 0; i < fade; ++i) mix[i] *= static_cast<float>(i) / static_cast<float>(fade);
    return mix;
}

namespace {

// Once the period of a transmission is over, says whether the sound output played late during it: each
// underflow is a gap in the signal, and a transmission full of gaps is decoded by nobody.
void report_underflows(KybApp& app) {
    if (!app.tx_underflow_mark || app.tx_underflow_mark->first == app.slot) return;
    const std::uint64_t before = app.tx_underflow_mark->second;
    app.tx_underflow_mark.reset();
    if (!app.audio_out) return;
    const std::uint64_t now = app.audio_out->underflows();
    if (now > before)
        app.toast(fmt::format("Audio TX interrotto {} volte: scheda audio sovraccarica?", now - before), AMBER());
}

}  // namespace

void KybApp::stop_transmission() {
    tx_enabled = false;
    tune = false;
    tx_slot.reset();
}

void KybApp::tx_audio(double) {
    if (screenshot) return;
    report_underflows(*this);
    const bool keyed = tx_slot == slot;
    bool stop_wave = false;
    if (!(keyed && !tune && audio_slot == slot)) {
        if ((keyed || tune) && !audio_out) {
            set_output(tx_device);
            if (!audio_out) {
                stop_transmission();
                return;
            }
        }
        if (keyed && !tune) {
            synthesise(*this);
            if (audio_out) tx_underflow_mark.emplace(slot, audio_out->underflows());
        } else {
            stop_wave = true;
        }
    }
    if (!audio_out) return;
    if ((stop_wave || tune) && audio_out->playing()) audio_out->stop();
    audio_out->set(tune, tx_freq - split_offset(*this) + mode_info(mode).tune_offset, level_factor(tx_level_db));
}

}  // namespace kyb_wom::app
