// Transmit audio: one playback stream that runs while the output is open and plays what the Synth makes.

#include <cmath>

#include "audio/device_layer.hpp"
#include "audio/synth.hpp"
#include "util/numeric.hpp"

namespace kyb_wom::audio {

namespace {

// on_playback casts to this type without a check, which holds because start_output passes it to
// the device together with make_state, and make_state builds nothing else.
struct PlaybackState final : device::CallbackState {
    explicit PlaybackState(OutputRenderer r) : renderer(std::move(r)) {}
    OutputRenderer renderer;
};

void on_playback(const float*, float* output, unsigned long frames, device::CallbackState& state) noexcept {
    if (output != nullptr) static_cast<PlaybackState&>(state).renderer.render(output, frames);
}

// Leading silence in whole samples, rounded down: 48000 Hz with a delay of 0.25 s gives 12000.
std::uint64_t lead_samples(double rate, double delay_s) {
    if (!(delay_s > 0.0)) return 0;  // negative or not a number: at once
    return util::sat_cast<std::uint64_t>(std::floor(rate * delay_s));
}

}  // namespace

AudioOut::AudioOut(std::string label_, std::uint32_t rate_, double latency_, std::shared_ptr<OutState> state,
                   std::shared_ptr<WaveSlot> wave, std::unique_ptr<Running> stream)
    : label(std::move(label_)),
      rate(rate_),
      latency(latency_),
      state_(std::move(state)),
      wave_(std::move(wave)),
      stream_(std::move(stream)) {}

// The three stores are independent, so one block may pair a new tone with an old level;
// Synth::fill reads them afresh for the next. Each call also frees a wave that has ended, work the
// callback leaves to this side.
void AudioOut::set(bool tune, float tone_hz, float level) {
    state_->tune.store(tune, std::memory_order_relaxed);
    state_->tone_hz.store(tone_hz, std::memory_order_relaxed);
    state_->level.store(level, std::memory_order_relaxed);
    release_finished();
}

// Replaces whatever the slot holds, even a wave still sounding. The new wave is complete before
// the lock is taken, so the callback waits only for a pointer swap.
void AudioOut::play(std::vector<float> samples, double delay_s) {
    auto fresh = std::make_unique<TxWave>();
    fresh->samples = std::move(samples);
    fresh->lead = lead_samples(rate, delay_s);
    {
        std::lock_guard lock(wave_->mutex);
        fresh.swap(wave_->wave);
    }
    // `fresh` now holds the replaced wave, freed here outside the lock.
}

void AudioOut::stop() {
    std::unique_ptr<TxWave> old;
    std::lock_guard lock(wave_->mutex);
    old.swap(wave_->wave);
    // The lock guard goes before `old`, so the wave is freed after the callback may go on.
}

// `finished` is set once a block runs past the last sample: a 512-sample wave without lead exactly
// fills a 512-frame block and still counts as playing until the next one.
bool AudioOut::playing() const {
    std::lock_guard lock(wave_->mutex);
    return wave_->wave != nullptr && !wave_->wave->finished;
}

void AudioOut::release_finished() {
    std::unique_ptr<TxWave> done;
    std::lock_guard lock(wave_->mutex);
    if (wave_->wave != nullptr && wave_->wave->finished) done.swap(wave_->wave);
}

util::Result<AudioOut> start_output(const std::optional<std::string>& device) {
    auto state = std::make_shared<OutState>();
    auto wave = std::make_shared<WaveSlot>();
    const device::StateFactory make_state =
        [&](const device::Chosen& dev) -> util::Result<std::unique_ptr<device::CallbackState>> {
        // Shares `state` and `wave` with the returned AudioOut, which is how set, play and stop
        // reach the callback. The Synth takes the device rate unrounded; the handle counts lead
        // silence from the rounded one.
        Synth synth{state, wave, dev.rate};
        return std::unique_ptr<device::CallbackState>(
            std::make_unique<PlaybackState>(OutputRenderer(std::move(synth), dev.channels)));
    };
    const device::Texts texts{"uscita audio", "nessuna uscita audio trovata", "audio out: "};
    auto opened = device::open(device, device::Direction::Playback, texts, make_state, on_playback);
    if (!opened) return util::Err{opened.error()};
    return AudioOut(opened->device.label, util::sat_round<std::uint32_t>(opened->device.rate), opened->latency,
                    std::move(state), std::move(wave), std::move(opened->stream));
}

}  // namespace kyb_wom::audio
