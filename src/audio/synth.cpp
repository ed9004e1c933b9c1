#include "audio/synth.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kyb_wom::audio {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr float kGlide = 0.002f;  // tune-tone amplitude step per sample: about 500 samples to 63 %
constexpr std::size_t kScratchFrames = 4096;

// Level as played: 0..1; a level that is not a number plays silence.
float clamp_level(float level) { return level > 0.0f ? (level < 1.0f ? level : 1.0f) : 0.0f; }

// Plays the wave's leading silence and samples; true when the block ran past its last sample.
bool play_wave(TxWave& w, std::span<float> out, float level) {
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (w.lead > 0) {
            out[i] = 0.0f;
            --w.lead;
        } else if (w.pos < w.samples.size()) {
            out[i] = w.samples[w.pos++] * level;
        } else {
            std::fill(out.begin() + static_cast<std::ptrdiff_t>(i), out.end(), 0.0f);
            return true;
        }
    }
    return false;
}

}  // namespace

void Synth::fill(std::span<float> out) noexcept {
    const bool tune = state->tune.load(std::memory_order_relaxed);
    const float tone_hz = state->tone_hz.load(std::memory_order_relaxed);
    const float level = clamp_level(state->level.load(std::memory_order_relaxed));

    std::lock_guard lock(wave->mutex);
    TxWave* w = wave->wave.get();
    if (w != nullptr && !w->finished) {
        if (play_wave(*w, out, level)) w->finished = true;  // freed later by the GUI thread
        gain = 0.0f;
        return;
    }
    const float target = tune ? level : 0.0f;
    double delta = kTwoPi * static_cast<double>(tone_hz) / rate;
    if (!std::isfinite(delta)) delta = 0.0;  // a bad tone must not leave the phase not-a-number for good
    for (float& sample : out) {
        gain += (target - gain) * kGlide;
        phase += delta;
        if (phase > kTwoPi) phase -= kTwoPi;
        sample = std::sin(static_cast<float>(phase)) * gain;
    }
}

OutputRenderer::OutputRenderer(Synth synth, unsigned channels)
    : synth_(std::move(synth)), channels_(channels == 0 ? 1 : channels), scratch_(kScratchFrames) {}

void OutputRenderer::render(float* interleaved, std::size_t frames) noexcept {
    std::size_t done = 0;
    while (done < frames) {
        const std::size_t n = std::min(frames - done, scratch_.size());
        synth_.fill({scratch_.data(), n});
        for (std::size_t i = 0; i < n; ++i) {
            std::fill_n(interleaved + (done + i) * channels_, channels_, scratch_[i]);
        }
        done += n;
    }
}

}  // namespace kyb_wom::audio
