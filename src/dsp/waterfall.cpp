#include "dsp/waterfall.hpp"

#include <algorithm>
#include <cmath>

namespace kyb_wom::dsp {
namespace {

constexpr float PI_F = 3.1415927f;
constexpr float LEVEL_FLOOR_RMS = 1e-9f;
constexpr float POWER_FLOOR = 1e-12f;
// Weights of the old value and of the new one, each written out: 1 - 0.92f is not 0.08f in float.
constexpr float FLOOR_KEEP = 0.92f;
constexpr float FLOOR_NEW = 0.08f;
constexpr float AVG_KEEP = 0.8f;
constexpr float AVG_NEW = 0.2f;
constexpr float LEVEL_KEEP = 0.7f;
constexpr float LEVEL_NEW = 0.3f;

std::array<float, FFT_SIZE> hann_window() {
    std::array<float, FFT_SIZE> w{};
    const float denom = static_cast<float>(FFT_SIZE - 1);
    for (std::size_t i = 0; i < FFT_SIZE; ++i) {
        const float s = std::sin(PI_F * static_cast<float>(i) / denom);
        w[i] = s * s;
    }
    return w;
}

// Root mean square of the block in dBFS. A block with non-finite samples counts as silence here: one
// bad value must not leave the smoothed level stuck at infinity or not-a-number for good.
float block_dbfs(std::span<const float> samples) {
    double sum = 0.0;
    for (float x : samples) sum += static_cast<double>(x) * x;
    float rms = static_cast<float>(std::sqrt(sum / static_cast<double>(samples.size())));
    if (!std::isfinite(rms) || rms < LEVEL_FLOOR_RMS) rms = LEVEL_FLOOR_RMS;
    return 20.0f * std::log10(rms);
}

Bins marker_bins() {
    Bins b;
    b.fill(std::numeric_limits<float>::quiet_NaN());
    return b;
}

}  // namespace

float median_of(const Bins& bins) {
    Bins copy = bins;
    auto nan_last = [](float a, float b) { return std::isnan(a) ? false : (std::isnan(b) || a < b); };
    auto mid = copy.begin() + BINS / 2;
    std::nth_element(copy.begin(), mid, copy.end(), nan_last);
    return *mid;
}

Waterfall::Waterfall() : window_(hann_window()) {}

Waterfall Waterfall::create() { return Waterfall(); }

std::array<float, FFT_SIZE> Waterfall::samples() const {
    std::array<float, FFT_SIZE> out{};
    for (std::size_t j = 0; j < FFT_SIZE; ++j) out[j] = ring_[(ring_head_ + j) % FFT_SIZE];
    return out;
}

void Waterfall::push(std::span<const float> samples, double t0) {
    if (samples.empty()) return;
    level = LEVEL_NEW * block_dbfs(samples) + LEVEL_KEEP * level;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        ring_[ring_head_] = samples[i];
        ring_head_ = (ring_head_ + 1) % FFT_SIZE;
        if (++since_row < hop) continue;
        since_row = 0;
        if (!paused) make_row(t0 + static_cast<double>(i) / SAMPLE_RATE);
    }
}

void Waterfall::make_row(double time) {
    std::complex<float>* buf = fft_.data();
    for (std::size_t j = 0; j < FFT_SIZE; ++j) buf[j] = {ring_[(ring_head_ + j) % FFT_SIZE] * window_[j], 0.0f};
    if (!fft_.forward()) return;

    Row row{time, {}};
    for (std::size_t k = 0; k < BINS; ++k) {
        const float re = buf[k].real();
        const float im = buf[k].imag();
        row.bins[k] = 10.0f * std::log10(re * re + im * im + POWER_FLOOR);
    }
    // The floor follows only finite medians and the average takes in only finite bins, so a burst of
    // bad samples shows in the rows that cover it and then leaves no trace.
    const float median = median_of(row.bins);
    if (std::isfinite(median)) {
        floor = std::isnan(floor) ? median : FLOOR_KEEP * floor + FLOOR_NEW * median;
    }
    for (float& v : row.bins) v -= floor;
    for (std::size_t k = 0; k < BINS; ++k) {
        if (std::isfinite(row.bins[k])) avg[k] = AVG_KEEP * avg[k] + AVG_NEW * row.bins[k];
    }
    put_front(std::move(row));
}

void Waterfall::put_front(Row row) {
    rows.push_front(std::move(row));
    ++rows_added;
    while (rows.size() > MAX_ROWS) rows.pop_back();
    dirty = true;
}

void Waterfall::set_paused(bool pause, double t) {
    if (pause && !paused) {
        put_front(Row{t, marker_bins()});
        put_front(Row{t, marker_bins()});
    }
    paused = pause;
}

std::optional<float> Waterfall::row_of_time(double t) const {
    if (rows.empty()) return std::nullopt;
    const double newest = rows.front().time;
    if (t >= newest) return static_cast<float>(-(t - newest) * SAMPLE_RATE / static_cast<double>(hop));
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
        const double o = rows[i].time;
        const double m = rows[i + 1].time;
        if (!(t >= m)) continue;  // a time that is not a number lies in no span
        const double f = o > m ? std::clamp((o - t) / (o - m), 0.0, 1.0) : 1.0;
        return static_cast<float>(static_cast<double>(i) + f);
    }
    return std::nullopt;
}

void Waterfall::clear() {
    rows.clear();
    avg.fill(0.0f);
    dirty = true;
}

}  // namespace kyb_wom::dsp
