#pragma once
// The waterfall's data: spectrum rows of the receive audio with the noise floor removed, an averaged
// spectrum and a smoothed input level. The main window draws from these fields.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <span>

#include "dsp/fft.hpp"

namespace kyb_wom::dsp {

inline constexpr std::size_t BINS = 512;      // 0..3000 Hz
inline constexpr std::size_t MAX_ROWS = 480;  // 48 s of history
inline constexpr std::uint64_t HOP = 1200;    // samples between rows: 0.1 s
inline constexpr double SAMPLE_RATE = 12000.0;
inline constexpr float BIN_HZ = 12000.0f / static_cast<float>(FFT_SIZE);  // 5.859375 Hz
inline constexpr float LEVEL_START = -90.0f;

using Bins = std::array<float, BINS>;

// One spectrum row: the time of its newest sample and its bins in dB above the noise floor.
// A row of not-a-number bins marks a transmit pause.
struct Row {
    double time = 0.0;
    Bins bins{};
};

class Waterfall {
public:
    // The window computed, the FFT planned, the sample ring full of zeros, no rows.
    static Waterfall create();

    // Updates the level, appends the samples (t0: time of the first one, seconds since 1970) and makes
    // a row after every HOP samples unless paused.
    void push(std::span<const float> samples, double t0);
    // Entering a pause inserts two marker rows at time t; resuming inserts nothing.
    void set_paused(bool paused, double t);
    // Fractional row index of a time: 0 is the newest row, negative above it, none outside the history.
    std::optional<float> row_of_time(double t) const;
    // Removes every row and zeroes the average; samples, floor and level stay.
    void clear();

    std::deque<Row> rows;                                   // newest first
    std::uint64_t rows_added = 0;                           // rows put in front since the start, never reset
    Bins avg{};                                             // averaged spectrum, dB above the floor
    float floor = std::numeric_limits<float>::quiet_NaN();  // noise floor in dB; not-a-number until the first row
    float level = LEVEL_START;                              // smoothed input level, dBFS
    bool dirty = true;  // rows or avg changed: the picture must be rebuilt (the drawer clears it)
    bool paused = false;
    std::uint64_t since_row = 0;  // samples since the last row (or the last skipped one while paused)
    std::uint64_t hop = HOP;

    // The analysis window: symmetric Hann over FFT_SIZE points.
    const std::array<float, FFT_SIZE>& window() const { return window_; }
    // The ring of the last FFT_SIZE samples, oldest first.
    std::array<float, FFT_SIZE> samples() const;

private:
    Waterfall();
    void make_row(double time);
    void put_front(Row row);

    std::array<float, FFT_SIZE> window_{};
    std::array<float, FFT_SIZE> ring_{};
    std::size_t ring_head_ = 0;  // index of the oldest sample
    FftBuffer fft_;
};

// The median the floor follows: the 257th smallest of the 512 bins. Not-a-number values order after
// every number, so a row with bad samples still yields a value.
float median_of(const Bins& bins);

}  // namespace kyb_wom::dsp
